// The engine's object model: member access, conversions and comparisons,
// and the objects it makes.

#include "Player/Script/ScriptEngine.h"
#include "Player/Script/ScriptCosts.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace flash {

namespace {

// Getters, setters and watchers of one member nested inside each other.
constexpr int kMaxAccessorNesting = 65;

// The value stored under `k` on o or its prototypes, no getter run.
Value storedValue(const ObjectPtr& o0, const std::string& k)
{
    int guard = 0;
    for (const Object* o = o0.get(); o && guard < kMaxProtoChain; o = o->proto.get(), ++guard)
        if (const Property* p = o->findOwn(k))
            return p->value;
    return {};
}

// Two values trade places: no reference count changes.
void swapValues(Value& a, Value& b)
{
    std::swap(a.kind, b.kind);
    std::swap(a.b, b.b);
    std::swap(a.len, b.len);
    std::swap(a.n, b.n);
    a.s.swap(b.s);
    a.o.swap(b.o);
}

// A string's length in UTF-16 units: its bytes when they are all ASCII.
double utf16Length(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return static_cast<double>(scriptUtf16(text).size()); // a lone half of a pair is one unit
    return static_cast<double>(text.size());
}

} // namespace

// ------------------------------------------------------------ members

std::string ScriptEngine::key(std::string_view name) const
{
    namesAnyCase = m_version < 7;
    return m_version < 7 ? foldCase(name) : std::string(name);
}

bool ScriptEngine::sameName(std::string_view a, std::string_view b) const
{
    return m_version >= 7 ? a == b : sameNameAnyCase(a, b);
}

DisplayObject* ScriptEngine::childNamed(const DisplayObject& parent, std::string_view name) const
{
    if (m_version < 7)
        return parent.childByName(name);
    for (const auto& [depth, c] : parent.children())
        if (c->name() == name)
            return c.get();
    return nullptr;
}

bool ScriptEngine::hasProperty(const ObjectPtr& o0, const std::string& name)
{
    namesAnyCase = m_version < 7;
    std::string folded;
    const std::string& k = keyOf(name, folded);
    if (std::string_view(k) == "__proto__") // by length first
        return o0->proto != nullptr;
    int guard = 0;
    for (Object* o = o0.get(); o; o = o->proto.get(), ++guard) {
        if (guard >= kMaxProtoChain)
            throw ScriptAbort{kScriptRecursionMessage};
        if (const Property* p = o->findOwn(k); p && !p->hiddenIn(m_version))
            return true;
        if (o->type == Object::Type::Array) {
            std::size_t i;
            if (k == "length" || (!o->spread && isArrayIndex(k, i) && i < o->elements.size()))
                return true;
        }
        // A String object's length is its own, as get() answers it.
        if (o == o0.get() && o->type == Object::Type::String && k == "length")
            return true;
        if (o->type == Object::Type::Clip) {
            if (DisplayObject* c = clipOf(o0.get() == o ? o0 : nullptr)) {
                Value dummy;
                // A field's text properties are there before its class lends them (version 5).
                if (m_version < 6 && c->kind() == DisplayObject::Kind::EditText && getTextProperty(*c, k, dummy))
                    return true;
                if (!k.empty() && k[0] == '_' && getClipProperty(*c, k, dummy))
                    return true;
                if (childNamed(*c, name))
                    return true;
            }
        }
    }
    return false;
}

Value ScriptEngine::get(const ObjectPtr& o0, const std::string& name)
{
    if (!o0)
        return {};
    namesAnyCase = m_version < 7;
    // A plain object's own plain member, where names keep their case.
    if (o0->type == Object::Type::Plain && m_version >= 7) {
        if (const Property* p = o0->findOwn(name);
            p && !p->getter && !p->hiddenIn(m_version) && std::string_view(name) != "__proto__")
            return p->value;
    }
    std::string folded;
    const std::string& k = keyOf(name, folded);
    if (std::string_view(k) == "__proto__") {
        // super reads as the parent prototype itself.
        const Object* from = o0->isSuper && o0->proto ? o0->proto.get() : o0.get();
        return from->proto ? Value(from->proto) : Value();
    }
    if (o0->type == Object::Type::Clip) {
        // A reference to a clip that is gone, or was taken off the stage, has
        // no members.
        if (o0->clip.expired() || !clipOf(o0))
            return {};
        if (const std::shared_ptr<DisplayObject> c = heldClip(o0)) {
            Value out;
            if (c->kind() == DisplayObject::Kind::EditText && getTextProperty(*c, k, out))
                return out;
            // A member of its own comes first, then a level's name, then a
            // child of that name, and only then what the name means for
            // every clip.
            if (Property* p = o0->findOwn(k); p && !p->hiddenIn(m_version)) {
                if (!p->getter)
                    return p->value;
                const std::string held = k; // the getter may free the name
                Value result;
                if (runAccessor(o0.get(), held, p->getter, o0, {}, result))
                    return result;
                return o0->findOwn(held) ? o0->findOwn(held)->value : Value();
            }
            if (const std::optional<std::int32_t> n = levelOfScriptName(k)) {
                DisplayObject* level = *n >= 0 ? m_stage.level(*n) : nullptr;
                return level ? Value(clipObject(level)) : Value();
            }
            if (DisplayObject* child = childNamed(*c, name)) {
                // Shapes and static texts answer as the clip that holds them;
                // so does a field the timeline placed before version 6, which
                // has no object of its own there (a path still reaches it as
                // a target). A script's field (no definition id) is its own.
                const auto kind = child->kind();
                if (kind == DisplayObject::Kind::Shape || kind == DisplayObject::Kind::Morph
                    || kind == DisplayObject::Kind::Bitmap || kind == DisplayObject::Kind::Text
                    || (kind == DisplayObject::Kind::EditText && m_version < 6 && child->characterId() != 0))
                    return Value(o0);
                return Value(clipObject(child));
            }
            if (!k.empty() && k[0] == '_' && getClipProperty(*c, k, out))
                return out;
        }
    }
    if (o0->type == Object::Type::Array) {
        if (k == "length")
            return o0->lengthWritten ? o0->primitive : Value(arrayLength(*o0));
        std::size_t i;
        if (!o0->spread && isArrayIndex(k, i) && i < o0->elements.size())
            return o0->elements[i];
    }
    if (o0->type == Object::Type::String && k == "length" && !o0->findOwn(k))
        return Value(utf16Length(o0->primitive.view()));
    int guard = 0;
    for (Object* o = o0.get(); o; o = o->proto.get(), ++guard) {
        if (guard >= kMaxProtoChain)
            throw ScriptAbort{kScriptRecursionMessage};
        if (Property* p = o->findOwn(k); p && !p->hiddenIn(m_version)) {
            Value out;
            if (p->getter && runAccessor(o, k, p->getter, o0, {}, out))
                return out;
            return p->value;
        }
    }
    return {};
}

const Value* ScriptEngine::plainMember(const Object& o0, const std::string& name) const
{
    if (o0.type == Object::Type::Clip || o0.type == Object::Type::Array || o0.type == Object::Type::String)
        return nullptr;
    namesAnyCase = m_version < 7;
    if (m_version < 7 && needsFolding(name))
        return nullptr;
    if (std::string_view(name) == "__proto__")
        return nullptr;
    int guard = 0;
    for (const Object* o = &o0; o && guard < kMaxProtoChain; o = o->proto.get(), ++guard) {
        if (const Property* p = o->findOwn(name); p && !p->hiddenIn(m_version)) {
            // An undefined member may still call on __resolve.
            if (p->getter || p->value.isUndefined())
                return nullptr;
            return &p->value;
        }
    }
    return nullptr;
}

bool ScriptEngine::plainStore(Object& target, const std::string& k, const std::string& name, Value& v)
{
    if (!target.watches.empty() || target.type == Object::Type::Clip || target.type == Object::Type::Array
        || std::string_view(k) == "__proto__")
        return false;
    if (Property* p = target.findOwn(k)) {
        if (p->getter || p->setter || (p->flags & Property::ReadOnly) || p->hiddenIn(m_version))
            return false;
        // The old value stays in `v`: it may hold the object itself.
        swapValues(p->value, v);
        return true;
    }
    // A new member, unless an accessor along the chain takes the name.
    const Property* inherited = nullptr;
    int guard = 0;
    for (const Object* up = target.proto.get(); up && guard < kMaxProtoChain && !inherited;
         up = up->proto.get(), ++guard) {
        inherited = up->findOwn(k);
        if (inherited && inherited->hiddenIn(m_version))
            inherited = nullptr;
    }
    if (inherited && (inherited->setter || inherited->getter))
        return false;
    if (target.props.size() < 1000000) {
        charge(kPropertyCost + 2 * k.size());
        target.addOwn(k, name, std::move(v));
    }
    return true;
}

void ScriptEngine::put(const ObjectPtr& target, const std::string& name, Value v)
{
    if (!target)
        return;
    namesAnyCase = m_version < 7;
    std::string folded;
    const std::string& k = keyOf(name, folded);
    // No script runs: the caller's reference serves.
    if (plainStore(*target, k, name, v))
        return;
    // Watchers and setters run scripts: the caller's reference may not outlive them.
    const ObjectPtr o = target;
    if (std::string_view(k) == "__proto__") {
        if (v.isObject()) {
            // A chain may loop: a lookup that runs round it stops the scripts.
            o->proto = v.o;
        } else {
            o->proto.reset();
        }
        return;
    }
    if (!o->watches.empty()) {
        auto w = o->watches.find(k);
        // A store inside the callback calls it again, nested up to the limit
        // the member's getter and setter share; the one past it stores its
        // value as it is.
        const auto slot = m_accessorsRunning.try_emplace({o.get(), k}, 0).first;
        if (w != o->watches.end() && slot->second < kMaxAccessorNesting) {
            const ObjectPtr cb = w->second.first;
            const Value data = w->second.second;
            Value old = storedValue(o, k);
            // A clip's own property (_x...) shows the watcher its current value.
            if (o->type == Object::Type::Clip && !k.empty() && k[0] == '_')
                if (const std::shared_ptr<DisplayObject> c = heldClip(o))
                    getClipProperty(*c, k, old);
            ++slot->second;
            // The watcher stays, whatever the callback does (unless it set one anew).
            struct Rewatch {
                ScriptEngine& e;
                const ObjectPtr& o;
                const std::string& k;
                const ObjectPtr& cb;
                const Value& data;
                ~Rewatch()
                {
                    o->watches.emplace(k, std::make_pair(cb, data));
                    const auto at = e.m_accessorsRunning.find({o.get(), k});
                    if (at != e.m_accessorsRunning.end() && --at->second <= 0)
                        e.m_accessorsRunning.erase(at);
                }
            } rewatch{*this, o, k, cb, data};
            try {
                v = call(Value(cb), o, {Value(name), old, v, data});
            } catch (const ScriptThrow&) {
                // A watcher that throws leaves the member undefined.
                o->watches.erase(k);
                put(o, name, Value());
                throw;
            }
        } else if (slot->second == 0) {
            m_accessorsRunning.erase(slot);
        }
    }
    if (o->type == Object::Type::Clip) {
        if (const std::shared_ptr<DisplayObject> c = heldClip(o))
            if ((!k.empty() && k[0] == '_' && setClipProperty(*c, k, v))
                || (c->kind() == DisplayObject::Kind::EditText && setTextProperty(*c, k, v)))
                return;
    }
    if (o->type == Object::Type::Array) {
        if (k == "length") {
            const std::int32_t n = toInt32(toNumber(v));
            setArrayLength(o, n);
            if (!v.isNumber() || v.n != static_cast<double>(n)) {
                o->primitive = std::move(v);
                o->lengthWritten = true;
            }
            return;
        }
        std::int32_t index;
        if (wrappedIndex(k, index)) {
            std::size_t i;
            const bool element = isArrayIndex(k, i) && i <= 0x7fffffff;
            if (element && !o->spread && i < o->elements.size()) {
                o->elements[i] = std::move(v);
                return;
            }
            // The next element of a dense array made before any member stays dense.
            if (element && !o->spread && i == o->elements.size() && o->props.empty() && i < m_limits.maxArrayLength) {
                charge(sizeof(Value));
                o->elements.push_back(std::move(v));
                if (o->holesAfter)
                    --o->holesAfter;
                else
                    forgetWrittenLength(*o);
                return;
            }
            if (element)
                spreadArray(*o);
            // A name at or past the length (as 32-bit integers) moves it on.
            if (index >= arrayLength(*o))
                setArrayLength(o, static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + 1u));
        }
    }
    if (Property* p = o->findOwn(k)) {
        if (p->hiddenIn(m_version)) {
            // A member hidden from this version comes into view when written,
            // as a plain value; what guards it against writes and deletes stays.
            if (p->flags & Property::ReadOnly)
                return;
            p->flags &= Property::DontEnum | Property::DontDelete;
            p->getter.reset();
            p->setter.reset();
            p->value = std::move(v);
            return;
        }
        if (p->setter) {
            Value ignored;
            runAccessor(o.get(), k, p->setter, o, {v}, ignored);
            // The value is kept as a plain one as well, once the setter is
            // done (or at once when nested too deep): a getter nested too
            // deep answers it. A setter that made the member plain keeps its own.
            if (Property* again = o->findOwn(k); again && again->setter)
                again->value = std::move(v);
            return;
        }
        if (p->getter)
            return;
        if (p->flags & Property::ReadOnly)
            return;
        p->value = std::move(v);
        return;
    }
    int guard = 0;
    for (Object* p = o->proto.get(); p && guard < kMaxProtoChain; p = p->proto.get(), ++guard) {
        if (Property* q = p->findOwn(k); q && !q->hiddenIn(m_version)) {
            if (q->setter) {
                call(Value(q->setter), o, {v});
                return;
            }
            if (q->getter)
                return;
            break;
        }
    }
    if (o->props.size() >= 1000000)
        return;
    charge(kPropertyCost + 2 * k.size());
    o->setOwn(k, name, std::move(v));
}

bool ScriptEngine::runAccessor(const Object* holder, const std::string& key, const ObjectPtr& fn, const ObjectPtr& self,
    std::vector<Value> args, Value& out)
{
    const auto slot = m_accessorsRunning.try_emplace({holder, key}, 0).first;
    if (slot->second >= kMaxAccessorNesting)
        return false;
    ++slot->second;
    struct Leave {
        std::map<std::pair<const Object*, std::string>, int>& running;
        std::map<std::pair<const Object*, std::string>, int>::iterator slot;
        ~Leave()
        {
            if (--slot->second == 0)
                running.erase(slot);
        }
    } leave{m_accessorsRunning, slot};
    const ObjectPtr held = fn; // the member may be replaced while it runs
    out = call(Value(held), self, std::move(args));
    return true;
}

bool ScriptEngine::deleteMember(const ObjectPtr& o, const std::string& name)
{
    const std::string k = key(name);
    if (Property* p = o->findOwn(k)) {
        if (p->flags & Property::DontDelete)
            return false;
        return o->removeOwn(k);
    }
    if (o->type == Object::Type::Array) {
        std::size_t i;
        if (!o->spread && isArrayIndex(k, i) && i < o->elements.size()) {
            // The last one leaves a hole at the end; any other spreads the array.
            if (i + 1 == o->elements.size()) {
                o->elements.pop_back();
                ++o->holesAfter;
                return true;
            }
            spreadArray(*o);
            return o->removeOwn(k);
        }
    }
    return false;
}

std::vector<std::string> ScriptEngine::enumerate(const ObjectPtr& o0)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    int guard = 0;
    for (Object* o = o0.get(); o && guard < kMaxProtoChain; o = o->proto.get(), ++guard) {
        std::vector<std::string> level;
        // A clip's named children come before its own variables (a for-in
        // loop lists them after).
        if (o == o0.get() && o->type == Object::Type::Clip) {
            if (DisplayObject* c = clipOf(o0))
                for (const auto& [d, child] : c->children())
                    if (!child->name().empty() && !child->numbered() && seen.insert(key(child->name())).second)
                        level.push_back(child->name());
        }
        if (o->type == Object::Type::Array) {
            for (std::size_t i = 0; i < o->elements.size(); ++i)
                level.push_back(std::to_string(i));
        }
        // Members one object holds are all listed, two spellings of one name
        // made by a later movie's code too: what a name hides is a prototype's.
        std::vector<std::string> keys;
        keys.reserve(o->props.size());
        for (const auto& [name, p] : o->props) {
            std::string k = key(name);
            if (seen.count(k))
                continue;
            keys.push_back(std::move(k));
            // A member under the empty name is never listed.
            if (!(p.flags & Property::DontEnum) && !name.empty())
                level.push_back(name);
        }
        for (std::string& k : keys)
            seen.insert(std::move(k));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

Value ScriptEngine::getMember(const Value& object, const std::string& name)
{
    if (object.isObject())
        return get(object.o, name);
    if (object.isString()) {
        std::string folded;
        if (std::string_view(keyOf(name, folded)) == "length")
            return Value(utf16Length(object.view()));
        return get(stringProto, name);
    }
    if (object.isNumber())
        return get(numberProto, name);
    if (object.kind == Value::Kind::Bool)
        return get(booleanProto, name);
    return {};
}

PrimitiveStringMethod ScriptEngine::primitiveStringMethod(const std::string& name)
{
    std::string folded;
    const std::string& k = keyOf(name, folded);
    // A wrapper answers these two itself, before its prototype is asked.
    if (!stringProto || std::string_view(k) == "length" || std::string_view(k) == "__proto__")
        return nullptr;
    const Property* p = stringProto->findOwn(k);
    if (!p || p->getter || !p->value.isObject() || p->hiddenIn(m_version))
        return nullptr;
    const Object* fn = p->value.o.get();
    for (auto it = stringMethods.begin(); it != stringMethods.end(); ++it) {
        if (it->fn.get() != fn)
            continue;
        const PrimitiveStringMethod method = it->call;
        // The methods a movie calls most move to the front.
        if (it != stringMethods.begin())
            std::iter_swap(it, it - 1);
        return method;
    }
    return nullptr;
}

Value ScriptEngine::characterString(char c)
{
    const auto i = static_cast<unsigned char>(c);
    if (i >= 0x80)
        return Value(std::string(1, c));
    if (m_characterStrings.empty()) {
        m_characterStrings.reserve(0x80);
        for (int j = 0; j < 0x80; ++j)
            m_characterStrings.emplace_back(std::string(1, static_cast<char>(j)));
    }
    return m_characterStrings[i];
}

void ScriptEngine::setMember(const Value& object, const std::string& name, Value v)
{
    if (object.isObject())
        put(object.o, name, std::move(v));
}

// ------------------------------------------------------------ conversions

Value ScriptEngine::toPrimitive(const Value& v, bool additionOperand)
{
    if (!v.isObject())
        return v;
    // Held: `v` may sit in an array or property the called methods change.
    const ObjectPtr o = v.o;
    if (o->type == Object::Type::Clip) {
        // Clips compare by identity; as a primitive they are their path,
        // which a removed clip no longer has.
        DisplayObject* c = clipOf(o);
        return Value(c && !c->detached() ? targetOf(c) : std::string());
    }
    // One method is asked: valueOf, or toString for a date added to from
    // version 6 (compared, it is its time). A missing one answers undefined
    // (never __resolve, never the other method); when it answers an object,
    // the object itself stays (an addition then takes its string, a
    // comparison finds it unequal).
    const bool asString = additionOperand && o->type == Object::Type::Date && m_version >= 6;
    const Value method = get(o, asString ? "toString" : "valueOf");
    if (!method.isObject() || !method.o->isFunction())
        return {};
    Value r = call(method, o, {});
    if (!r.isObject())
        return r;
    return Value(o);
}

std::string ScriptEngine::toString(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Undefined: return m_version >= 7 ? "undefined" : "";
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool:
        // Version 4 has booleans, but writes them as numbers.
        if (m_version < 5)
            return v.b ? "1" : "0";
        return v.b ? "true" : "false";
    case Value::Kind::Number: return numberToString(v.n);
    case Value::Kind::String: return std::string(v.view());
    case Value::Kind::Object: {
        if (v.o->type == Object::Type::Clip) {
            DisplayObject* c = clipOf(v.o);
            return c && !c->detached() ? targetOf(c) : std::string();
        }
        // Held: `v` may sit in an array or property the toString method changes.
        const ObjectPtr o = v.o;
        // Only a string answered by a toString the object has counts.
        const Value method = get(o, "toString");
        if (method.isObject() && method.o->isFunction()) {
            const Value r = call(method, o, {});
            if (r.isString())
                return r.str();
        }
        return o->isFunction() ? "[type Function]" : "[type Object]";
    }
    }
    return {};
}

double ScriptEngine::toNumber(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Undefined:
    case Value::Kind::Null: return m_version >= 7 ? std::nan("") : 0.0;
    case Value::Kind::Bool: return v.b ? 1 : 0;
    case Value::Kind::Number: return v.n;
    case Value::Kind::String: return stringToNumber(v.view(), m_version);
    case Value::Kind::Object: {
        if (v.o->type == Object::Type::Clip)
            return std::nan("");
        // A date's number is what its valueOf answers, its own one included.
        const Value p = toPrimitive(v);
        if (p.isObject())
            return std::nan("");
        return toNumber(p);
    }
    }
    return std::nan("");
}

bool ScriptEngine::toBool(const Value& v) const
{
    switch (v.kind) {
    case Value::Kind::Undefined:
    case Value::Kind::Null: return false;
    case Value::Kind::Bool: return v.b;
    case Value::Kind::Number: return v.n != 0 && !std::isnan(v.n);
    case Value::Kind::String:
        if (m_version >= 7)
            return !v.view().empty();
        {
            const double d = stringToNumber(v.view(), m_version);
            return !std::isnan(d) && d != 0;
        }
    case Value::Kind::Object: return true;
    }
    return false;
}

ObjectPtr ScriptEngine::toObject(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Object: return v.o;
    case Value::Kind::String: {
        ObjectPtr o = newObject(stringProto);
        o->type = Object::Type::String;
        o->primitive = v;
        return o;
    }
    case Value::Kind::Number: {
        ObjectPtr o = newObject(numberProto);
        o->type = Object::Type::Number;
        o->primitive = v;
        return o;
    }
    case Value::Kind::Bool: {
        ObjectPtr o = newObject(booleanProto);
        o->type = Object::Type::Boolean;
        o->primitive = v;
        return o;
    }
    default: return nullptr;
    }
}

std::string ScriptEngine::typeOf(const Value& v) const
{
    switch (v.kind) {
    case Value::Kind::Undefined: return "undefined";
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Number: return "number";
    case Value::Kind::String: return "string";
    case Value::Kind::Object:
        if (v.o->isFunction())
            return "function";
        if (v.o->type == Object::Type::Clip) {
            DisplayObject* c = clipOf(v.o);
            if (c && c->kind() != DisplayObject::Kind::Sprite && c->kind() != DisplayObject::Kind::Root)
                return "object";
            return "movieclip";
        }
        return "object";
    }
    return "undefined";
}

bool ScriptEngine::strictEquals(const Value& a, const Value& b) const
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::Undefined:
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.b == b.b;
    case Value::Kind::Number:
        // The player compares numbers so that NaN is the same as itself.
        return a.n == b.n || (std::isnan(a.n) && std::isnan(b.n));
    case Value::Kind::String: return a.view() == b.view();
    case Value::Kind::Object:
        if (a.o == b.o)
            return true;
        // Clips are named by their paths: two handles of one clip, or two
        // clips of one parent under one name, are the same.
        if (a.o->type != Object::Type::Clip || b.o->type != Object::Type::Clip)
            return false;
        if (DisplayObject* x = clipOf(a.o)) {
            DisplayObject* y = clipOf(b.o);
            return x == y
                   || (y && x->parent() && x->parent() == y->parent() && x->isOnStage() && y->isOnStage()
                       && targetOf(x) == targetOf(y));
        }
        return false;
    }
    return false;
}

bool ScriptEngine::looseEquals(const Value& a, const Value& b)
{
    // From version 6 the player's == holds NaN equal to itself.
    if (a.isNumber() && b.isNumber() && std::isnan(a.n) && std::isnan(b.n))
        return m_version >= 6;
    if (m_version <= 5 && a.isObject() && b.isObject() && a.o != b.o) {
        // Version 5 compares two objects by their values, the right one asked first.
        const Value right = toPrimitive(b);
        const Value left = toPrimitive(a);
        if (left.isObject() || right.isObject())
            return left.isObject() && right.isObject() && left.o == right.o;
        return looseEquals(left, right);
    }
    if (a.kind == b.kind)
        return strictEquals(a, b);
    if (a.isNullish() && b.isNullish())
        return true;
    // An object without valueOf is undefined as a primitive, so it equals undefined and null.
    if ((a.isNullish() && !b.isObject()) || (b.isNullish() && !a.isObject()))
        return false;
    if (a.isNumber() && b.isString())
        return a.n == toNumber(b);
    if (a.isString() && b.isNumber())
        return toNumber(a) == b.n;
    if (a.kind == Value::Kind::Bool)
        return looseEquals(Value(a.b ? 1.0 : 0.0), b);
    if (b.kind == Value::Kind::Bool)
        return looseEquals(a, Value(b.b ? 1.0 : 0.0));
    if (a.isObject() && !b.isObject()) {
        const Value other = b; // the conversion may change where `b` lives
        const Value p = toPrimitive(a);
        return !p.isObject() && looseEquals(p, other);
    }
    if (b.isObject() && !a.isObject()) {
        const Value other = a;
        const Value p = toPrimitive(b);
        return !p.isObject() && looseEquals(other, p);
    }
    return false;
}

namespace {

// The object a class keeps as its own "prototype", as stored: instanceof
// neither runs a getter nor looks up the class's own prototypes for it.
const Object* storedPrototype(const Object& ctor, const std::string& key)
{
    const Property* p = ctor.findOwn(key);
    return p && p->value.isObject() && p->value.o->type != Object::Type::Clip ? p->value.o.get() : nullptr;
}

// Whether `proto` declares (or an interface it declares declares) the
// interface whose prototype is `target`; the interfaces' own prototypes are
// not followed.
bool declares(const Object& proto, const Object* target, int depth)
{
    if (depth > 32)
        return false;
    for (const ObjectPtr& ip : proto.interfaces)
        if (ip && (ip.get() == target || declares(*ip, target, depth + 1)))
            return true;
    return false;
}

} // namespace

bool ScriptEngine::instanceOf(const Value& v, const ObjectPtr& ctor)
{
    if (!v.isObject() || !ctor)
        return false;
    const std::string k = key("prototype");
    ObjectPtr held;
    const Object* proto = storedPrototype(*ctor, k);
    if (!proto) {
        // A text as the prototype becomes an object the way `new String`
        // makes one, with whatever class _global.String now is: that class's
        // constructor runs first, and may change what the chain declares.
        const Property* p = ctor->findOwn(k);
        if (!p || !p->value.isString())
            return false;
        const Value made = construct(get(global, "String"), {p->value});
        if (!made.isObject())
            return false;
        held = made.o;
        proto = held.get();
    }
    // No script runs from here: the chain and the interface lists stay as they are.
    int guard = 0;
    for (const Object* o = v.o->proto.get(); o && guard < kMaxProtoChain; o = o->proto.get(), ++guard)
        if (o == proto || declares(*o, proto, 0))
            return true;
    return false;
}

// ------------------------------------------------------------ objects

ObjectPtr ScriptEngine::newObject(const ObjectPtr& proto)
{
    charge(kObjectCost);
    auto o = std::make_shared<Object>();
    o->proto = proto;
    o->nextMade = m_made;
    if (m_made)
        m_made->prevMade = &o->nextMade;
    o->prevMade = &m_made;
    m_made = o.get();
    return o;
}

ObjectPtr ScriptEngine::newArray(std::vector<Value> elements)
{
    ObjectPtr o = newObject(arrayProto);
    o->type = Object::Type::Array;
    if (elements.size() > m_limits.maxArrayLength)
        elements.resize(m_limits.maxArrayLength);
    std::size_t bytes = elements.size() * sizeof(Value);
    for (const Value& v : elements)
        if (v.s)
            bytes += v.s->size() < kSmallString ? v.s->size() + 48 : 0;
    charge(bytes);
    o->elements = std::move(elements);
    return o;
}

ObjectPtr ScriptEngine::newFunction(NativeFunction f, const ObjectPtr& prototype)
{
    ObjectPtr o = newObject(functionProto);
    o->type = Object::Type::Function;
    o->native = std::move(f);
    if (prototype) {
        o->setOwn(key("prototype"), "prototype", Value(prototype), Property::DontEnum | Property::DontDelete);
        prototype->setOwn(key("constructor"), "constructor", Value(o), Property::DontEnum);
    }
    return o;
}

ObjectPtr ScriptEngine::newError(const std::string& message)
{
    ObjectPtr o = newObject(errorProto);
    o->type = Object::Type::Error;
    o->setOwn(key("message"), "message", Value(message));
    return o;
}

} // namespace flash
