// NetConnection: a local connection (connect(null), what NetStream plays
// through) or remoting calls to a gateway address. The calls a frame makes
// on one connection go together as one AMF0 packet, POSTed (through the
// engine's fetch, so only where a load may go) once the scripts have
// ended; the answer's bodies reach the responders' onResult or onStatus.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptNet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace flash {

namespace {

using Args = std::vector<Value>;

constexpr int kMaxAmfDepth = 64;
constexpr std::size_t kMaxCallsPerPacket = 256;
constexpr std::size_t kMaxAmfItems = std::size_t(1) << 20;

void u8(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
}
void u16(std::string& out, unsigned v)
{
    u8(out, v >> 8);
    u8(out, v);
}
void u32(std::string& out, std::uint32_t v)
{
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
}
void utf(std::string& out, std::string_view s)
{
    s = s.substr(0, 0xFFFF);
    u16(out, static_cast<unsigned>(s.size()));
    out += s;
}
void number(std::string& out, double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    u32(out, static_cast<std::uint32_t>(bits >> 32));
    u32(out, static_cast<std::uint32_t>(bits));
}

bool isIndex(std::string_view name)
{
    return !name.empty() && name.size() < 10
           && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// AMF0, as a movie's values go to a remoting gateway. The packet is held
// as the work of the script that asked: a string met a thousand times is
// written a thousand times, so the bytes written are what is counted.
class AmfWriter {
public:
    explicit AmfWriter(ScriptEngine& e) : m_e(e), m_work(e) {}
    std::string out;

    // What was appended to `out` from outside is counted too.
    void grew() { m_work.holds(std::max(out.size(), out.capacity())); }

    void value(const Value& v, int depth = 0)
    {
        grew();
        switch (v.kind) {
        case Value::Kind::Undefined: return u8(out, 0x06);
        case Value::Kind::Null: return u8(out, 0x05);
        case Value::Kind::Bool: u8(out, 0x01); return u8(out, v.b ? 1 : 0);
        case Value::Kind::Number: u8(out, 0x00); return number(out, v.n);
        case Value::Kind::String: return string(v.str());
        case Value::Kind::Object: break;
        }
        const ObjectPtr& o = v.o;
        if (o->isFunction() || o->type == Object::Type::Clip || depth > kMaxAmfDepth
            || out.size() > m_e.limits().maxStringLength)
            return u8(out, 0x06);
        // One already written is written again as a reference to it (only
        // the first 65536 can be named so).
        const auto [first, isNew] = m_seen.try_emplace(o.get(), m_written);
        if (!isNew && first->second <= 0xFFFF) {
            u8(out, 0x07);
            return u16(out, static_cast<unsigned>(first->second));
        }
        ++m_written;
        if (o->type == Object::Type::Date || (o->proto && o->proto == m_e.dateProto && o->primitive.isNumber())) {
            u8(out, 0x0B);
            number(out, o->primitive.isNumber() ? o->primitive.n : std::nan(""));
            return u16(out, 0);
        }
        if (o->type == Object::Type::Array) {
            ScriptWork copy(m_e);
            const std::vector<Value> elements = elementsOf(o, copy); // a getter below may change them
            const std::vector<std::string> names = ownNames(o);
            if (names.empty()) {
                u8(out, 0x0A);
                u32(out, static_cast<std::uint32_t>(elements.size()));
                for (const Value& element : elements)
                    value(element, depth + 1);
                return;
            }
            // An array with named members: every member by name, the elements first.
            u8(out, 0x08);
            u32(out, static_cast<std::uint32_t>(elements.size()));
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (elements[i].isUndefined())
                    continue;
                utf(out, std::to_string(i));
                value(elements[i], depth + 1);
            }
            members(o, names, depth);
            return;
        }
        const std::string alias = classAlias(o);
        if (alias.empty()) {
            u8(out, 0x03);
        } else {
            u8(out, 0x10);
            utf(out, alias);
        }
        members(o, ownNames(o), depth);
    }

private:
    void string(const std::string& s)
    {
        if (s.size() <= 0xFFFF) {
            u8(out, 0x02);
            return utf(out, s);
        }
        u8(out, 0x0C);
        u32(out, static_cast<std::uint32_t>(s.size()));
        m_work.holds(std::max(out.capacity(), out.size() + s.size()));
        out += s;
    }
    // An array's elements, read before any is written; one whose getter
    // throws is written as undefined.
    std::vector<Value> elementsOf(const ObjectPtr& o, ScriptWork& copy)
    {
        if (!o->spread && o->holesAfter == 0) {
            copy.holds(o->elements.size() * sizeof(Value));
            return o->elements;
        }
        const std::int64_t n =
            std::clamp<std::int64_t>(m_e.arrayLength(*o), 0, static_cast<std::int64_t>(m_e.limits().maxArrayLength));
        copy.holds(static_cast<std::size_t>(n) * sizeof(Value));
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            m_e.checkBudgetStep();
            Value v;
            try {
                v = m_e.get(o, std::to_string(i));
            } catch (const ScriptThrow&) {}
            values.push_back(std::move(v));
        }
        return values;
    }
    // Own enumerable members in the order they were made; an array's elements aside.
    std::vector<std::string> ownNames(const ObjectPtr& o) const
    {
        std::vector<std::string> names;
        for (const auto& [name, p] : o->props)
            if (!(p.flags & Property::DontEnum)
                && !(o->type == Object::Type::Array && (isIndex(name) || name == "length")))
                names.push_back(name);
        return names;
    }
    void members(const ObjectPtr& o, const std::vector<std::string>& names, int depth)
    {
        for (const std::string& name : names) {
            Value v;
            try {
                v = m_e.get(o, name);
            } catch (const ScriptThrow&) {}
            if (v.isObject() && v.o->isFunction())
                continue;
            utf(out, name);
            value(v, depth + 1);
        }
        u16(out, 0);
        u8(out, 0x09);
    }
    // The name Object.registerClass gave the object's class, if any.
    std::string classAlias(const ObjectPtr& o) const
    {
        // The running movie's names first, then the other kind's.
        const ScriptEngine::ClassTable* own = &m_e.registeredClassesOf(m_e.activationMovie());
        const ScriptEngine::ClassTable* other =
            own == &m_e.registeredClasses[0] ? &m_e.registeredClasses[1] : &m_e.registeredClasses[0];
        for (const ScriptEngine::ClassTable* table : {own, other})
            for (const auto& [name, ctor] : *table) {
                const Property* p = ctor ? ctor->findOwn(m_e.key("prototype")) : nullptr;
                if (p && p->value.isObject() && p->value.o == o->proto)
                    return name;
            }
        return {};
    }

    ScriptEngine& m_e;
    ScriptWork m_work;
    // Each object written, by the number it was written as.
    std::unordered_map<const Object*, std::size_t> m_seen;
    std::size_t m_written = 0;
};

// AMF0 back into values; nothing is read past the bytes there.
class AmfReader {
public:
    AmfReader(ScriptEngine& e, std::string_view in) : m_e(e), m_in(in) {}
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_in.size() - m_at; }

    unsigned r8() { return need(1) ? static_cast<unsigned char>(m_in[m_at++]) : 0; }
    unsigned r16()
    {
        const unsigned hi = r8();
        return hi << 8 | r8();
    }
    std::uint32_t r32()
    {
        const std::uint32_t hi = r16();
        return hi << 16 | r16();
    }
    std::string text(std::size_t n)
    {
        if (!need(n))
            return {};
        std::string s(m_in.substr(m_at, n));
        m_at += n;
        return s;
    }
    std::string utf() { return text(r16()); }
    void skip(std::size_t n) { m_at = need(n) ? m_at + n : m_in.size(); }

    Value value(int depth = 0)
    {
        if (!m_ok || depth > kMaxAmfDepth || ++m_items > kMaxAmfItems) {
            m_ok = false;
            return Value();
        }
        switch (r8()) {
        case 0x00: {
            const std::uint64_t bits = static_cast<std::uint64_t>(r32()) << 32 | r32();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case 0x01: return Value(r8() != 0);
        case 0x02: return m_e.checkString(utf());
        case 0x0C: return m_e.checkString(text(r32()));
        case 0x05: return Value::null();
        case 0x06: return Value();
        case 0x07: {
            const unsigned index = r16();
            return index < m_objects.size() ? Value(m_objects[index]) : Value();
        }
        case 0x03:
        case 0x08:
        case 0x10: {
            m_at -= 1;
            const unsigned kind = r8();
            if (kind == 0x10)
                utf();
            if (kind == 0x08)
                r32();
            ObjectPtr o = kind == 0x08 ? m_e.newArray() : m_e.newObject(m_e.objectProto);
            m_objects.push_back(o);
            while (m_ok) {
                const std::string name = utf();
                if (name.empty() && left() >= 1 && static_cast<unsigned char>(m_in[m_at]) == 0x09) {
                    ++m_at;
                    break;
                }
                m_e.put(o, name, value(depth + 1));
            }
            return Value(o);
        }
        case 0x0A: {
            const std::uint32_t n = r32();
            if (n > left()) {
                m_ok = false;
                return Value();
            }
            ObjectPtr a = m_e.newArray();
            m_objects.push_back(a);
            std::vector<Value> items;
            for (std::uint32_t i = 0; i < n && m_ok; ++i)
                items.push_back(value(depth + 1));
            a->elements = std::move(items);
            return Value(a);
        }
        case 0x0B: {
            const std::uint64_t bits = static_cast<std::uint64_t>(r32()) << 32 | r32();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            r16();
            return m_e.construct(m_e.get(m_e.global, "Date"), {Value(d)});
        }
        case 0x0F: // XML document
            return m_e.construct(m_e.get(m_e.global, "XML"), {m_e.checkString(text(r32()))});
        default: m_ok = false; return Value();
        }
    }

private:
    bool need(std::size_t n)
    {
        if (n > m_in.size() - m_at)
            m_ok = false;
        return m_ok;
    }
    ScriptEngine& m_e;
    std::string_view m_in;
    std::size_t m_at = 0;
    std::size_t m_items = 0;
    bool m_ok = true;
    std::vector<ObjectPtr> m_objects;
};

struct PendingCall {
    std::string method;
    Value responder;
    std::vector<Value> args;
};

struct ConnectionData : HostData {
    enum class Kind { None, Local, Remote } kind = Kind::None;
    std::string uri;
    std::vector<PendingCall> pending; // this frame's calls, not yet sent
    struct Header {
        std::string name;
        bool mustUnderstand = false;
        Value value;
    };
    std::vector<Header> headers;
    int nextResponse = 1;
    std::size_t bytes() const override { return sizeof(*this) + uri.size() + pending.size() * 64; }
};

// A subclass's method may call these through `super`: the object is the one it stands for.
ObjectPtr connectionOf(const ObjectPtr& t)
{
    return t && t->isSuper ? t->boundThis.lock() : t;
}

ConnectionData* connectionData(const ObjectPtr& t)
{
    const ObjectPtr self = connectionOf(t);
    return self ? dynamic_cast<ConnectionData*>(self->host.get()) : nullptr;
}

void status(ScriptEngine& e, const ObjectPtr& target, const char* level, const char* code)
{
    ObjectPtr info = e.newObject(e.objectProto);
    e.put(info, "level", Value(level));
    e.put(info, "code", Value(code));
    e.callMethod(Value(target), "onStatus", {Value(info)});
}

// Sends the frame's calls of one connection as one packet.
void sendPending(ScriptEngine& e, const ObjectPtr& self)
{
    ConnectionData* d = connectionData(self);
    if (!d || d->pending.empty() || d->kind != ConnectionData::Kind::Remote)
        return;
    std::vector<PendingCall> calls = std::move(d->pending);
    d->pending.clear();
    const std::string uri = d->uri;
    AmfWriter w(e);
    u16(w.out, 0);
    u16(w.out, static_cast<unsigned>(d->headers.size()));
    const auto headers = d->headers;
    for (const auto& header : headers) {
        utf(w.out, header.name);
        u8(w.out, header.mustUnderstand ? 1 : 0);
        AmfWriter h(e);
        h.value(header.value);
        u32(w.out, static_cast<std::uint32_t>(h.out.size()));
        w.out += h.out;
        w.grew();
    }
    u16(w.out, static_cast<unsigned>(calls.size()));
    std::map<int, Value> responders;
    for (PendingCall& call : calls) {
        const int id = connectionData(self) ? connectionData(self)->nextResponse++ : 0;
        responders[id] = call.responder;
        utf(w.out, call.method);
        std::string target(1, '/');
        target += std::to_string(id);
        utf(w.out, target);
        AmfWriter body(e);
        u8(body.out, 0x0A);
        u32(body.out, static_cast<std::uint32_t>(call.args.size()));
        for (const Value& a : call.args)
            body.value(a);
        u32(w.out, static_cast<std::uint32_t>(body.out.size()));
        w.out += body.out;
        w.grew();
    }
    FetchOptions options;
    options.postBody = std::move(w.out);
    options.contentType = "application/x-amf";
    e.fetch(
        uri,
        [&e, self, responders](FetchResult& r) {
            AmfReader in(e, r.data);
            if (r.ok) {
                in.r16();
                for (unsigned n = in.r16(); n > 0 && in.ok(); --n) { // headers, not used
                    in.utf();
                    in.r8();
                    in.r32();
                    in.value();
                }
            }
            // A gateway that cannot be reached, or answers nonsense: onStatus without an event.
            if (!r.ok || !in.ok()) {
                e.callMethod(Value(self), "onStatus", {});
                return;
            }
            for (unsigned n = in.r16(); n > 0 && in.ok(); --n) {
                const std::string target = in.utf();
                in.utf();
                in.r32();
                const Value v = in.value();
                if (!in.ok())
                    break;
                // "/3/onResult": the answer to call 3.
                const auto slash = target.find('/', 1);
                if (target.empty() || target[0] != '/' || slash == std::string::npos)
                    continue;
                const int id = std::atoi(target.substr(1, slash - 1).c_str());
                const std::string handler = target.substr(slash + 1);
                const auto it = responders.find(id);
                if (it != responders.end() && it->second.isObject() && (handler == "onResult" || handler == "onStatus"))
                    e.callMethod(it->second, handler, {v});
                else if (handler == "onStatus")
                    e.callMethod(Value(self), "onStatus", {v});
            }
        },
        options);
}

// connect(null) opens a local connection at once; connect(address)
// names the gateway later calls go to. Either closes the one before.
Value connectionConnect(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    ConnectionData* d = connectionData(t);
    if (!d || a.empty())
        return Value(false);
    const bool local = a[0].isNullish();
    const std::string uri = local ? std::string() : en.toString(a[0]);
    d = connectionData(t);
    if (!d)
        return Value(false);
    if (!local && !(uri.starts_with("http://") || uri.starts_with("https://") || uri.find("://") == std::string::npos))
        return Value(false);
    const bool wasConnected = d->kind != ConnectionData::Kind::None;
    d->kind = local ? ConnectionData::Kind::Local : ConnectionData::Kind::Remote;
    d->uri = uri;
    d->pending.clear();
    d->headers.clear();
    d->nextResponse = 1;
    if (wasConnected)
        status(en, connectionOf(t), "status", "NetConnection.Connect.Closed");
    if (local)
        status(en, connectionOf(t), "status", "NetConnection.Connect.Success");
    return Value(true);
}

Value connectionClose(ScriptEngine& en, const ObjectPtr& t, Args&)
{
    ConnectionData* d = connectionData(t);
    if (!d || d->kind == ConnectionData::Kind::None)
        return Value();
    const bool gateway = d->kind == ConnectionData::Kind::Remote;
    d->kind = ConnectionData::Kind::None;
    d->pending.clear();
    const ObjectPtr self = connectionOf(t);
    status(en, self, "status", "NetConnection.Connect.Closed");
    // A gateway's line ends as a failed call does: onStatus without an event.
    if (gateway)
        en.callMethod(Value(self), "onStatus", {});
    return Value();
}

// call(method, responder, args...): sent with the frame's other calls.
Value connectionCall(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    ConnectionData* d = connectionData(t);
    if (!d || d->kind != ConnectionData::Kind::Remote || a.empty() || d->pending.size() >= kMaxCallsPerPacket)
        return Value();
    PendingCall call{en.toString(a[0]), a.size() > 1 ? a[1] : Value(),
        std::vector<Value>(a.begin() + std::min<std::size_t>(2, a.size()), a.end())};
    d = connectionData(t);
    if (!d)
        return Value();
    if (d->pending.empty())
        en.postHostEvent([&en, self = connectionOf(t)] { sendPending(en, self); });
    d->pending.push_back(std::move(call));
    return Value();
}

// addHeader(name, mustUnderstand, value): sent with every later packet;
// a name given again takes the new value where it was.
Value connectionAddHeader(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (a.empty() || !connectionData(t))
        return Value();
    ConnectionData::Header header{
        en.toString(a[0]), a.size() > 1 && en.toBool(a[1]), a.size() > 2 ? a[2] : Value::null()};
    ConnectionData* d = connectionData(t);
    if (!d)
        return Value();
    const auto same =
        std::find_if(d->headers.begin(), d->headers.end(), [&](const auto& h) { return h.name == header.name; });
    if (same != d->headers.end()) {
        // Named again without a flag: the flag it had stays.
        if (a.size() < 2)
            header.mustUnderstand = same->mustUnderstand;
        *same = std::move(header);
    } else if (d->headers.size() < 64)
        d->headers.push_back(std::move(header));
    return Value();
}

const ClassMember kConnectionMembers[] = {
    classMethod("connect", connectionConnect),
    classMethod("close", connectionClose),
    classMethod("call", connectionCall),
    classMethod("addHeader", connectionAddHeader),
};

} // namespace

void installNetConnection(ScriptEngine& e)
{
    ObjectPtr proto = e.newObject(e.objectProto);
    ObjectPtr ctor = e.newFunction(
        [](ScriptEngine&, const ObjectPtr& t, Args&) {
            if (t)
                t->host = std::make_shared<ConnectionData>();
            return Value(); // as a script class's constructor: `new` alone answers the object
        },
        proto);
    e.global->setOwn(e.key("NetConnection"), "NetConnection", Value(ctor), Property::DontEnum);
    installMembers(e, proto, kConnectionMembers);
    Property& connected = proto->setOwn(e.key("isConnected"), "isConnected", Value(), Property::DontEnum);
    connected.getter = e.newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) {
        const ConnectionData* d = connectionData(t);
        return Value(d && d->kind == ConnectionData::Kind::Local);
    });
    Property& uri = proto->setOwn(e.key("uri"), "uri", Value(), Property::DontEnum);
    uri.getter = e.newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) {
        const ConnectionData* d = connectionData(t);
        if (!d || d->kind == ConnectionData::Kind::None)
            return Value();
        return d->kind == ConnectionData::Kind::Local ? Value("null") : Value(d->uri);
    });
}

std::string encodeAmf0(ScriptEngine& e, const Value& v)
{
    AmfWriter w(e);
    w.value(v);
    return w.out;
}

Value decodeAmf0(ScriptEngine& e, std::string_view bytes)
{
    AmfReader r(e, bytes);
    Value v = r.value();
    return r.ok() ? v : Value();
}

} // namespace flash
