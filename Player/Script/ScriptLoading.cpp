// Loading variables (loadVariables, LoadVars) through the engine's one fetch
// step (ScriptFetch.cpp): a movie from disk reads files of its own folder
// and below, a movie from the network asks its own server. What was read
// arrives on a later frame, as from a download.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Platform/FileNames.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <filesystem>

namespace flash {

namespace {

constexpr std::size_t kMaxVariables = 10000;

// "+" is a space and "%" with two hexadecimal digits a byte; a "%" without
// them stays as written. The bytes are UTF-8, a broken one a replacement.
std::string decodePart(const QByteArray& s)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            bytes += c == '+' ? ' ' : c;
        }
    }
    return repairedUtf8(bytes);
}

// Whether every byte reads as Shift-JIS, with at least as many double-byte
// characters as lone half-width ones (Latin-1 letters read as the latter).
bool readsAsShiftJis(const std::string& bytes)
{
    std::size_t doubles = 0, singles = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        if (b >= 0xA1 && b <= 0xDF) {
            ++singles;
            continue;
        }
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 >= bytes.size())
            return false;
        const auto t = static_cast<unsigned char>(bytes[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFC)
            return false;
        ++doubles;
    }
    return doubles > 0 && doubles >= singles;
}

std::string decodedWith(const char* encoding, const std::string& bytes)
{
    QStringDecoder decoder(encoding);
    if (!decoder.isValid())
        return bytes;
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return text.toStdString();
}

} // namespace

std::string loadedTextToUtf8(const std::string& bytes, LoadedTextCodec codec)
{
    if (codec == LoadedTextCodec::Guess) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!utf8.hasError())
            return bytes;
        return decodedWith(readsAsShiftJis(bytes) ? "Shift_JIS" : "windows-1252", bytes);
    }
    return codec == LoadedTextCodec::Windows1252 ? decodedWith("windows-1252", bytes) : bytes;
}

std::vector<std::pair<std::string, std::string>> decodeVariables(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    const QByteArray all = QByteArray::fromStdString(text);
    for (const QByteArray& pair : all.split('&')) {
        if (out.size() >= kMaxVariables)
            break;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const std::string n = decodePart(name);
        if (!n.empty())
            out.emplace_back(n, eq < 0 ? std::string() : decodePart(pair.mid(eq + 1)));
    }
    return out;
}

std::filesystem::path localNameOf(const std::string& url)
{
    QString text = QString::fromStdString(url);
    const QUrl u(text);
    if (u.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return platform::fsPath(platform::pathOfFileUrl(u));
    if (!u.scheme().isEmpty())
        return {}; // another host, or a drive letter: outside the movie's folder either way
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        text.truncate(cut);
    return QUrl::fromPercentEncoding(text.toUtf8()).toStdString();
}

std::string ScriptEngine::resolvedAddress(const std::string& url) const
{
    if (movieAddress.empty() || url.size() > 4096)
        return url;
    const QUrl to(QString::fromStdString(url));
    if (!to.isValid())
        return url;
    return QUrl(QString::fromStdString(movieAddress)).resolved(to).toString().toStdString();
}

std::string ScriptEngine::sandboxedPath(const std::string& url) const
{
    if (loadBaseFolder.empty() || url.empty() || url.size() > 4096)
        return {};
    const std::filesystem::path asked = localNameOf(url);
    // The system reads a name only up to a NUL, so one inside would open
    // another file than the one checked.
    if (asked.empty() || asked.native().find('\0') != std::string::npos)
        return {};
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(loadBaseFolder, ec);
    if (ec)
        return {};
    // Every link is followed before the check, so none leads outside: only a
    // file that exists has them all resolved (a missing step followed by ".."
    // would leave the links after it as they are).
    const std::filesystem::path full = std::filesystem::canonical(asked.is_absolute() ? asked : base / asked, ec);
    if (ec)
        return {};
    const std::filesystem::path rel = full.lexically_relative(base);
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return {};
    if (!std::filesystem::is_regular_file(full, ec))
        return {};
    return full.string();
}

void ScriptEngine::hide(const ObjectPtr& o, const std::string& name, Value v)
{
    if (o)
        o->setOwn(key(name), name, std::move(v), Property::DontEnum);
}

bool ScriptEngine::queueLoad(const ObjectPtr& into, const std::string& url, bool isClip, const FetchOptions& options)
{
    if (!into)
        return false;
    if (!isClip) {
        // What getBytesLoaded/getBytesTotal read: nothing yet, of a size unknown.
        hide(into, "_bytesLoaded", Value(0));
        hide(into, "_bytesTotal", Value());
    }
    // The object waits for its answer even when no script holds it any more.
    return fetch(
        url,
        [this, o = into, isClip](FetchResult& result) {
            if (result.ok) {
                const Value system = get(global, "System");
                const bool codepage = system.isObject() && toBool(get(system.o, "useCodepage"));
                result.data = loadedTextToUtf8(result.data, codepage        ? LoadedTextCodec::Guess
                                                            : m_version < 6 ? LoadedTextCodec::Windows1252
                                                                            : LoadedTextCodec::Utf8);
            }
            if (isClip) {
                // loadVariables: a clip that failed to load hears nothing. The
                // variables' setters may remove it meanwhile.
                const std::shared_ptr<DisplayObject> clip = heldClip(o);
                if (!result.ok || !clip || !clip->isOnStage())
                    return;
                for (auto& [name, value] : decodeVariables(result.data))
                    put(o, name, Value(std::move(value)));
                if (clip->isOnStage())
                    clipHandlers(clip.get(), ClipAction::Data, "onData");
                return;
            }
            if (result.ok) {
                hide(o, "_bytesLoaded", Value(static_cast<double>(result.data.size())));
                hide(o, "_bytesTotal", Value(static_cast<double>(result.data.size())));
            }
            const Value onData = get(o, "onData");
            if (onData.isObject() && onData.o->isFunction())
                // An empty answer is no answer, as the player has it.
                call(onData, o, {result.ok && !result.data.empty() ? Value(std::move(result.data)) : Value()});
        },
        options);
}

std::string ScriptEngine::encodeVariables(const ObjectPtr& o, bool withFunctions)
{
    std::string out;
    // In for..in order; every character but letters and digits escaped.
    auto encode = [](const std::string& s) {
        return QUrl::toPercentEncoding(QString::fromStdString(s), QByteArray(), "-._~").toStdString();
    };
    for (const auto& [name, value] : urlForm(1, o, withFunctions).variables) {
        if (!out.empty())
            out += '&';
        out += encode(name) + '=' + encode(value);
    }
    return out;
}

UrlForm ScriptEngine::urlForm(int method, const ObjectPtr& from, bool withFunctions)
{
    UrlForm form;
    if ((method != 1 && method != 2) || !from)
        return form;
    form.method = method == 2 ? "POST" : "GET";
    std::size_t size = 0;
    const std::vector<std::string> names = enumerate(from);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string& name = *it;
        const Value v = get(from, name);
        if (!withFunctions && v.isObject() && v.o->isFunction())
            continue;
        form.variables.emplace_back(name, toString(v));
        size += name.size() + form.variables.back().second.size();
        if (size > (std::size_t(1) << 20))
            break;
    }
    return form;
}

std::vector<std::pair<std::string, std::string>> ScriptEngine::requestHeaders(const ObjectPtr& o)
{
    std::vector<std::pair<std::string, std::string>> out;
    const Value list = o ? get(o, "_customHeaders") : Value();
    if (!list.isObject() || list.o->type != Object::Type::Array)
        return out;
    const std::vector<Value> items = arrayValues(list.o);
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        out.emplace_back(toString(items[i]), toString(items[i + 1]));
    return out;
}

bool ScriptEngine::loadVariables(
    const ObjectPtr& into, const std::string& url, int method, const ObjectPtr& from, bool isClip)
{
    FetchOptions options;
    if (!isClip)
        options.headers = requestHeaders(from);
    if (method != 1 && method != 2)
        return queueLoad(into, url, isClip, options);
    const std::string vars = encodeVariables(from);
    if (method == 2) {
        options.postBody = vars;
        if (from && !isClip)
            options.contentType = toString(get(from, "contentType"));
        return queueLoad(into, url, isClip, options);
    }
    std::string address = url;
    if (!vars.empty())
        address += (url.find('?') == std::string::npos ? '?' : '&') + vars;
    return queueLoad(into, address, isClip, options);
}

namespace {

Value clipLoadVariables(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (a.empty() || !e.clipOf(t))
        return Value();
    const std::string how = a.size() > 1 ? QString::fromStdString(e.toString(a[1])).toUpper().toStdString() : "";
    e.loadVariables(t, e.toString(a[0]), how == "GET" ? 1 : how == "POST" ? 2 : 0, t);
    return Value();
}

Value loadVarsLoad(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!t || a.empty())
        return Value(false);
    e.hide(t, "loaded", Value(false));
    FetchOptions options;
    options.headers = e.requestHeaders(t);
    return Value(e.queueLoad(t, e.toString(a[0]), false, options));
}

// The default onData: the text's variables onto the object, then onLoad(success).
Value loadVarsOnData(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!t)
        return Value();
    const bool ok = !a.empty() && !a[0].isUndefined();
    // Through the object's decode, which a script may replace.
    const Value decode = ok ? e.get(t, "decode") : Value();
    if (decode.isObject() && decode.o->isFunction())
        e.call(decode, t, {a[0]});
    // Nothing that arrived takes back a load that had arrived before.
    if (ok)
        e.hide(t, "loaded", Value(true));
    const Value onLoad = e.get(t, "onLoad");
    if (onLoad.isObject() && onLoad.o->isFunction())
        e.call(onLoad, t, {Value(ok)});
    return Value();
}

// Bytes of the last load (undefined before one started).
Value loadVarsBytes(ScriptEngine& e, const ObjectPtr& t, const char* field)
{
    return t ? e.get(t, field) : Value();
}

Value loadVarsGetBytesLoaded(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    return loadVarsBytes(e, t, "_bytesLoaded");
}

Value loadVarsGetBytesTotal(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    return loadVarsBytes(e, t, "_bytesTotal");
}

// Scripts replace it; the default hears nothing.
Value loadVarsOnLoad(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value();
}

Value loadVarsDecode(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (t && !a.empty())
        for (auto& [name, value] : decodeVariables(e.toString(a[0])))
            e.put(t, name, Value(std::move(value)));
    return Value();
}

// Unlike a form sent for a clip, the text names functions too.
Value loadVarsToString(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    return e.checkString(e.encodeVariables(t, true));
}

// sendAndLoad(url, target[, method]): this object's variables go to a
// network movie's own server (a movie from disk sends nothing and reads
// the file); the answer reaches `target` as load() would.
Value loadVarsSendAndLoad(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!t || a.size() < 2 || !a[1].isObject())
        return Value(false);
    const std::string how = a.size() > 2 ? QString::fromStdString(e.toString(a[2])).toUpper().toStdString() : "POST";
    e.hide(a[1].o, "loaded", Value(false));
    return Value(e.loadVariables(a[1].o, e.toString(a[0]), how == "GET" ? 1 : 2, t, false));
}

// send(url[, target[, method]]): this object's variables go out as a
// getURL of `target` would send them (POST unless "GET" is asked); the
// owner decides where the answer shows. No answer comes back here.
Value loadVarsSend(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!t || a.empty())
        return Value(false);
    const std::string how = a.size() > 2 ? QString::fromStdString(e.toString(a[2])).toUpper().toStdString() : "POST";
    if (e.onUrl)
        e.onUrl(e.toString(a[0]), a.size() > 1 ? e.toString(a[1]) : std::string(), e.urlForm(how == "GET" ? 1 : 2, t));
    return Value(true);
}

} // namespace

// addRequestHeader(name, value) or addRequestHeader([name, value, ...]):
// kept in the object's _customHeaders for the requests it makes later.
Value ScriptEngine::addRequestHeader(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!t || a.empty())
        return Value();
    std::vector<Value> pairs;
    if (a[0].isObject() && a[0].o->type == Object::Type::Array) {
        const std::vector<Value> items = e.arrayValues(a[0].o);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2)
            if (items[i].isString() && items[i + 1].isString())
                pairs.insert(pairs.end(), {items[i], items[i + 1]});
    } else if (a.size() > 1 && a[0].isString() && a[1].isString()) {
        pairs = {a[0], a[1]};
    }
    if (pairs.empty())
        return Value();
    Value list = e.get(t, "_customHeaders");
    if (!list.isObject() || list.o->type != Object::Type::Array) {
        list = Value(e.newArray());
        t->setOwn(e.key("_customHeaders"), "_customHeaders", list, Property::DontEnum);
    }
    for (const Value& v : pairs) {
        std::vector<Value> one{v};
        e.call(e.get(list.o, "push"), list.o, one);
    }
    return Value();
}

namespace {

const ClassMember kClipLoadingMembers[] = {
    classMethod("loadVariables", clipLoadVariables),
};

const ClassMember kLoadVarsMembers[] = {
    classMethod("load", loadVarsLoad),
    classMethod("onData", loadVarsOnData),
    classMethod("getBytesLoaded", loadVarsGetBytesLoaded),
    classMethod("getBytesTotal", loadVarsGetBytesTotal),
    classMethod("onLoad", loadVarsOnLoad),
    classMethod("decode", loadVarsDecode),
    classMethod("toString", loadVarsToString),
    classMethod("addRequestHeader", ScriptEngine::addRequestHeader),
    classMethod("send", loadVarsSend),
    classMethod("sendAndLoad", loadVarsSendAndLoad),
};

} // namespace

void ScriptEngine::installLoading()
{
    installMembers(*this, clipProto, kClipLoadingMembers);
    const Value klass = get(global, "LoadVars");
    const Value protoValue = klass.isObject() ? get(klass.o, "prototype") : Value();
    if (!protoValue.isObject())
        return;
    installMembers(*this, protoValue.o, kLoadVarsMembers);
    // What a POST says its body is, unless a script says otherwise.
    protoValue.o->setOwn(
        key("contentType"), "contentType", Value("application/x-www-form-urlencoded"), Property::DontEnum);
}

} // namespace flash
