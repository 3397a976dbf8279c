// Loading variables from files (loadVariables, LoadVars.load) inside the
// movie's sandbox: a movie from disk reads files of its own folder and below
// only; nothing else is read and nothing is fetched. What was read arrives
// on the next frame, as it would from a download.

#include "Player/ScriptEngine.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <filesystem>

namespace flash {

namespace {

constexpr qint64 kMaxVariablesBytes = 1 << 20;
constexpr std::size_t kMaxPendingLoads = 64;
constexpr std::size_t kMaxVariables = 10000;

// Plus signs turn into spaces before the percent decoding, so an encoded plus survives: "a+b%2Bc"
// gives "a b+c". The other order would turn that plus into a space too.
std::string decodePart(const QByteArray& s)
{
    QByteArray plus = s;
    plus.replace('+', ' ');
    return QByteArray::fromPercentEncoding(plus).toStdString();
}

} // namespace

// Splits at each '&', then at the first '=' of a pair: "a=1&b=x=y&c" gives a as "1", b as "x=y"
// and c as an empty string. Pairs without a name are dropped; repeated names are all kept in text
// order, so callers put the last one last. Decoding comes after the splitting, so an encoded '&'
// or '=' stays inside its value.
std::vector<std::pair<std::string, std::string>> decodeVariables(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    const QByteArray all = QByteArray::fromStdString(text);
    for (const QByteArray& pair : all.split('&')) {
        if (out.size() >= kMaxVariables)
            break;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        // Trimming covers the name alone, so a line break after '&' does not end up in it, while a
        // value keeps its white space.
        const std::string n = decodePart(name.trimmed());
        if (!n.empty())
            out.emplace_back(n, eq < 0 ? std::string() : decodePart(pair.mid(eq + 1)));
    }
    return out;
}

// Turns what a script asked for into a full path, or an empty string for a refusal. Every form of
// address that gets past the scheme test goes through the same folder check at the end, absolute
// paths and file URLs included.
std::string ScriptEngine::sandboxedPath(const std::string& url) const
{
    if (loadBaseFolder.empty() || url.empty() || url.size() > 4096)
        return {};
    QString text = QString::fromStdString(url);
    const QUrl u(text);
    std::filesystem::path asked;
    if (u.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        asked = u.toLocalFile().toStdString();
    else if (!u.scheme().isEmpty())
        return {}; // another host, or a drive letter: outside the movie's folder either way
    else {
        // The query is cut before the percent decoding, so an encoded question mark remains part
        // of the file name: "a%3Fb.txt?x=1" asks for "a?b.txt".
        const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut >= 0)
            text.truncate(cut);
        asked = QUrl::fromPercentEncoding(text.toUtf8()).toStdString();
    }
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(loadBaseFolder, ec);
    if (ec)
        return {};
    // Links are followed before the check, so none leads outside.
    const std::filesystem::path full = std::filesystem::weakly_canonical(asked.is_absolute() ? asked : base / asked, ec);
    if (ec)
        return {};
    // Compared by path components, not as text: with base /m/movie, /m/movie2/a.txt becomes
    // "../movie2/a.txt" and is refused, though its text starts like the base. An empty result
    // means no relative path exists, and "." is the folder itself.
    const std::filesystem::path rel = full.lexically_relative(base);
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return {};
    if (!std::filesystem::is_regular_file(full, ec))
        return {};
    return full.string();
}

// The result tells whether the path was accepted, not whether the file was read: an oversized file
// gives true, yet arrives with ok false. A refused path is queued as well, so the object still
// hears of the failure. Nothing is queued without a target or when the queue is full.
bool ScriptEngine::queueLoad(const ObjectPtr& into, const std::string& url, bool isClip)
{
    if (!into || m_pendingLoads.size() >= kMaxPendingLoads)
        return false;
    PendingLoad load;
    load.into = into;
    load.isClip = isClip;
    const std::string path = sandboxedPath(url);
    if (!path.empty()) {
        QFile f(QString::fromStdString(path));
        if (f.size() <= kMaxVariablesBytes && f.open(QIODevice::ReadOnly)) {
            load.text = f.read(kMaxVariablesBytes).toStdString();
            load.ok = true;
        }
    }
    m_pendingLoads.push_back(std::move(load));
    return !path.empty();
}

void ScriptEngine::runPendingLoads()
{
    // Handlers called below may queue new loads. Swapping the list out first sends those to the
    // next call and keeps this loop's vector from changing under it.
    std::vector<PendingLoad> loads;
    loads.swap(m_pendingLoads);
    for (PendingLoad& load : loads) {
        ObjectPtr o = load.into.lock();
        if (!o || m_budgetHit)
            continue;
        // Caught per load, so a script error in one handler does not keep the later loads from
        // arriving. An abort sets m_budgetHit, and the remaining loads are then dropped.
        try {
            if (load.isClip) {
                // loadVariables: a clip that failed to load hears nothing.
                DisplayObject* clip = clipOf(o);
                if (!load.ok || !clip || !clip->isOnStage())
                    continue;
                for (auto& [name, value] : decodeVariables(load.text))
                    put(o, name, Value(std::move(value)));
                clipHandlers(clip, ClipAction::Data, "onData");
                continue;
            }
            // Looked up on the object at this moment, so an onData of the movie's own takes the
            // place of the default one. Undefined as its argument stands for a failed load.
            const Value onData = get(o, "onData");
            if (onData.isObject() && onData.o->isFunction())
                call(onData, o, {load.ok ? Value(load.text) : Value()});
        } catch (const ScriptThrow&) {
        } catch (const ScriptAbort&) {
            m_budgetHit = true;
        }
    }
    if (!loads.empty())
        processEnteredFrames();
}

void ScriptEngine::installLoading()
{
    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(key(name), name, Value(newFunction(std::move(f))), Property::DontEnum);
    };
    method(clipProto, "loadVariables", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        if (!a.empty() && e.clipOf(t))
            e.queueLoad(t, e.toString(a[0]), true);
        return Value();
    });

    const Value klass = get(global, "LoadVars");
    const Value protoValue = klass.isObject() ? get(klass.o, "prototype") : Value();
    if (!protoValue.isObject())
        return;
    const ObjectPtr proto = protoValue.o;
    method(proto, "load", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        if (!t || a.empty())
            return Value(false);
        // Reset before queueing, so a script polling "loaded" sees false until the default onData
        // has run.
        e.put(t, "loaded", Value(false));
        return Value(e.queueLoad(t, e.toString(a[0]), false));
    });
    // The default onData: the text's variables onto the object, then onLoad(success).
    method(proto, "onData", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        if (!t)
            return Value();
        // An empty file counts as a success: it arrives as an empty string, not as undefined.
        const bool ok = !a.empty() && !a[0].isUndefined();
        if (ok)
            for (auto& [name, value] : decodeVariables(e.toString(a[0])))
                e.put(t, name, Value(std::move(value)));
        // Set after the variables and before onLoad, so the handler finds both in place.
        e.put(t, "loaded", Value(ok));
        const Value onLoad = e.get(t, "onLoad");
        if (onLoad.isObject() && onLoad.o->isFunction())
            e.call(onLoad, t, {Value(ok)});
        return Value();
    });
    method(proto, "decode", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        if (t && !a.empty())
            for (auto& [name, value] : decodeVariables(e.toString(a[0])))
                e.put(t, name, Value(std::move(value)));
        return Value();
    });
    method(proto, "toString", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
        std::string out;
        if (!t)
            return Value(out);
        for (const std::string& name : e.enumerate(t)) {
            const Value v = e.get(t, name);
            if (v.isObject() && v.o->isFunction())
                continue;
            if (!out.empty())
                out += '&';
            out += QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString() + '='
                   + QUrl::toPercentEncoding(QString::fromStdString(e.toString(v))).toStdString();
            // Tested after each pair is added, so the text can pass the limit by its last pair.
            if (out.size() > (std::size_t(1) << 20))
                break;
        }
        return e.checkString(out);
    });
}

} // namespace flash
