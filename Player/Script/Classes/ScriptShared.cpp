// SharedObject.getLocal: small stores a movie keeps between runs. Each one
// is a JSON file in the movie's own folder of shared objects (set by the
// player; none keeps them in memory only). Names are checked so they can
// only name a file of that folder, and a store is capped in size.

#include "Player/Script/ScriptEngine.h"

#include "Platform/Core/AtomicFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

#include <filesystem>

namespace flash {

namespace {

constexpr std::size_t kMaxStoreBytes = 100 * 1024;
constexpr int kMaxDepth = 32;
constexpr int kMaxNodes = 20000;

// How far a conversion got: nodes made and about the bytes they will write.
// A store is measured as written: a string kept in it a thousand times
// counts a thousand times, and the conversion stops once past `maxBytes`
// (a store that big is never written, and it must not be built first).
struct JsonBudget {
    std::size_t maxBytes = kMaxStoreBytes;
    std::size_t bytes = 0;
    int nodes = 0;
    bool over() const { return bytes > maxBytes || nodes > kMaxNodes; }
};

QJsonValue toJson(ScriptEngine& e, const Value& v, int depth, JsonBudget& budget)
{
    budget.bytes += 8; // a number, a separator, brackets
    if (++budget.nodes > kMaxNodes || depth > kMaxDepth || budget.over())
        return QJsonValue(QJsonValue::Undefined);
    switch (v.kind) {
    case Value::Kind::Null: return QJsonValue(QJsonValue::Null);
    case Value::Kind::Bool: return QJsonValue(v.b);
    case Value::Kind::Number: return std::isfinite(v.n) ? QJsonValue(v.n) : QJsonValue(QJsonValue::Null);
    case Value::Kind::String:
        budget.bytes += v.view().size();
        if (budget.over())
            return QJsonValue(QJsonValue::Undefined);
        return QJsonValue(QString::fromStdString(v.str()));
    case Value::Kind::Object: {
        const Object& o = *v.o;
        if (o.type == Object::Type::Array) {
            QJsonArray a;
            for (const Value& el : e.arrayValues(v.o)) {
                if (budget.over())
                    break;
                const QJsonValue j = toJson(e, el, depth + 1, budget);
                a.append(j.isUndefined() ? QJsonValue(QJsonValue::Null) : j);
            }
            return a;
        }
        if (o.type != Object::Type::Plain)
            return QJsonValue(QJsonValue::Undefined); // functions, clips and the like stay behind
        QJsonObject out;
        for (const auto& [name, p] : o.props) {
            if (p.getter)
                continue;
            if (budget.over())
                break;
            budget.bytes += name.size();
            const QJsonValue j = toJson(e, p.value, depth + 1, budget);
            if (!j.isUndefined())
                out.insert(QString::fromStdString(name), j);
        }
        return out;
    }
    case Value::Kind::Undefined: break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

Value fromJson(ScriptEngine& e, const QJsonValue& j, int depth)
{
    if (depth > kMaxDepth)
        return Value();
    if (j.isBool())
        return Value(j.toBool());
    if (j.isDouble())
        return Value(j.toDouble());
    if (j.isString())
        return Value(j.toString().toStdString());
    if (j.isArray()) {
        std::vector<Value> elements;
        for (const QJsonValue& el : j.toArray())
            elements.push_back(fromJson(e, el, depth + 1));
        return Value(e.newArray(std::move(elements)));
    }
    if (j.isObject()) {
        ObjectPtr o = e.newObject(e.objectProto);
        const QJsonObject obj = j.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            e.put(o, it.key().toStdString(), fromJson(e, it.value(), depth + 1));
        return Value(o);
    }
    return Value::null();
}

} // namespace

std::string sharedObjectFolderFor(const std::string& movieLocation)
{
    // A digest of where the movie came from: no part of an address or path
    // becomes a part of the folder's path.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(movieLocation), QCryptographicHash::Sha1).toHex().left(24);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return (base + QStringLiteral("/Vorlane/Mantaro/SharedObjects/") + QString::fromLatin1(digest)).toStdString();
}

bool sharedObjectNameOk(std::string_view name)
{
    if (name.empty() || name.size() > 100)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return name != "." && name != ".." && name.front() != '.';
}

bool ScriptEngine::flushSharedObject(const std::string& name)
{
    auto it = m_shared.find(name);
    if (it == m_shared.end())
        return false;
    // Read without running getters: this also runs as the engine goes away.
    const Property* p = it->second->findOwn(key("data"));
    const Value data = p && !p->getter ? p->value : Value();
    JsonBudget budget;
    const QJsonValue j = data.isObject() ? toJson(*this, data, 0, budget) : QJsonValue(QJsonObject());
    if (budget.over())
        return false;
    const QByteArray bytes = QJsonDocument(j.isObject() ? j.toObject() : QJsonObject()).toJson(QJsonDocument::Compact);
    if (static_cast<std::size_t>(bytes.size()) > kMaxStoreBytes)
        return false;
    if (sharedObjectFolder.empty())
        return true; // kept for this run only
    std::error_code ec;
    std::filesystem::create_directories(sharedObjectFolder, ec);
    platform::AtomicFile file(std::filesystem::path(sharedObjectFolder) / (name + ".json"));
    return file.open() && file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.commit();
}

void ScriptEngine::flushSharedObjects()
{
    for (const auto& [name, o] : m_shared)
        flushSharedObject(name);
}

void ScriptEngine::installSharedObject()
{
    const Value klass = get(global, "SharedObject");
    if (!klass.isObject())
        return;
    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f) {
        o->setOwn(key(name), name, Value(newFunction(std::move(f))), Property::DontEnum);
    };
    method(klass.o, "getLocal", [method](ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a) {
        const std::string name = a.empty() ? std::string() : e.toString(a[0]);
        if (!sharedObjectNameOk(name))
            return Value::null();
        if (auto it = e.m_shared.find(name); it != e.m_shared.end())
            return Value(it->second);
        if (e.m_shared.size() >= 64)
            return Value::null();
        const Value klassNow = e.get(e.global, "SharedObject");
        const Value proto = klassNow.isObject() ? e.get(klassNow.o, "prototype") : Value();
        ObjectPtr so = e.newObject(proto.isObject() ? proto.o : e.objectProto);
        Value data = Value(e.newObject(e.objectProto));
        if (!e.sharedObjectFolder.empty()) {
            QFile f(QString::fromStdString((std::filesystem::path(e.sharedObjectFolder) / (name + ".json")).string()));
            if (f.size() <= static_cast<qint64>(kMaxStoreBytes) && f.open(QIODevice::ReadOnly)) {
                const QJsonDocument doc = QJsonDocument::fromJson(f.read(static_cast<qint64>(kMaxStoreBytes)));
                if (doc.isObject())
                    data = fromJson(e, doc.object(), 0);
            }
        }
        so->setOwn(e.key("data"), "data", data, Property::DontDelete);
        e.m_shared[name] = so;
        method(so, "flush", [name](ScriptEngine& en, const ObjectPtr&, std::vector<Value>&) {
            return Value(en.flushSharedObject(name));
        });
        method(so, "clear", [name](ScriptEngine& en, const ObjectPtr& t, std::vector<Value>&) {
            if (t)
                en.put(t, "data", Value(en.newObject(en.objectProto)));
            if (!en.sharedObjectFolder.empty()) {
                std::error_code ec;
                std::filesystem::remove(std::filesystem::path(en.sharedObjectFolder) / (name + ".json"), ec);
            }
            return Value();
        });
        method(so, "getSize", [](ScriptEngine& en, const ObjectPtr& t, std::vector<Value>&) {
            // Past what a store may hold the size is only that it is too big.
            JsonBudget budget;
            budget.maxBytes = kMaxStoreBytes * 4;
            const QJsonValue j = t ? toJson(en, en.get(t, "data"), 0, budget) : QJsonValue();
            if (budget.over())
                return Value(static_cast<double>(budget.bytes));
            return Value(j.isObject()
                             ? static_cast<double>(QJsonDocument(j.toObject()).toJson(QJsonDocument::Compact).size())
                             : 0.0);
        });
        return Value(so);
    });
}

} // namespace flash
