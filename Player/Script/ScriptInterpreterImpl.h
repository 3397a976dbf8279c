#pragma once
// The interpreter's own types, shared by its dispatch loop and handlers
// (ScriptInterpreter.cpp) and the calls that run script functions
// (ScriptCalls.cpp). Only the files of Player/Script include it.

#include "Player/Script/ScriptEngine.h"

#include "Player/Script/ScriptCode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace flash {

// The engine's rules are those of one movie's version at a time: the one
// whose code runs, put back when that code ends.
struct VersionScope {
    int& version;
    int saved;
    bool savedAnyCase;
    VersionScope(int& v, int now) : version(v), saved(std::exchange(v, now)), savedAnyCase(namesAnyCase)
    {
        namesAnyCase = now < 7;
    }
    ~VersionScope()
    {
        version = saved;
        namesAnyCase = savedAnyCase;
    }
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;
};

// Whether a variable name is a path ("a/b:c", "a.b"): one pass over a
// short name, cheaper than a search per character.
inline bool pathLike(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return c == ':' || c == '/' || c == '.'; });
}

// x % y as fmod answers it. Whole numbers that fit a 64-bit integer take
// the integer remainder, which is the same value (a zero keeps x's sign).
inline double modulo(double x, double y)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (std::fabs(x) < kExact && std::fabs(y) < kExact && y != 0) {
        const auto ix = static_cast<std::int64_t>(x), iy = static_cast<std::int64_t>(y);
        if (static_cast<double>(ix) == x && static_cast<double>(iy) == y) {
            const double r = static_cast<double>(ix % iy);
            return r == 0 ? std::copysign(0.0, x) : r;
        }
    }
    return std::fmod(x, y);
}

// The own member `o` answers for the normalised name `k` when reading it
// is nothing but reading what is stored (what ScriptEngine::get would find
// first); null when o has none, or when get would look elsewhere first
// (clip properties, text fields, array elements, __proto__).
// `clip`: the clip of a clip's object (null when gone).
inline const Property* storedMember(
    const ScriptEngine& e, const Object& o, const std::string& k, const DisplayObject* clip)
{
    if (o.type == Object::Type::Array || o.type == Object::Type::String || o.props.empty())
        return nullptr;
    const Property* p = o.findOwn(k);
    if (!p || p->hiddenIn(e.version()) || std::string_view(k) == "__proto__")
        return nullptr;
    if (o.type == Object::Type::Clip) {
        if (k[0] == '_' || !clip || clip->kind() == DisplayObject::Kind::EditText)
            return nullptr;
    }
    return p;
}

// Spare lists kept with their room between blocks and calls, on each thread:
// scope chains, and argument lists.
std::vector<ObjectPtr> spareScope();
void keepScope(std::vector<ObjectPtr>&& v);
std::vector<Value> spareArgs();
void keepArgs(std::vector<Value>& v);

// `to` takes the value of `from`, an argument about to be thrown away,
// which is left with what `to` held: no reference count changes hands.
inline void takeValue(Value& to, Value& from)
{
    to.kind = from.kind;
    to.b = from.b;
    to.len = from.len;
    to.n = from.n;
    if (to.s || from.s)
        to.s.swap(from.s);
    if (to.o || from.o)
        to.o.swap(from.o);
}

// One more level of calls while it lives.
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The scope chain of a block or a call. A call starts on its function's
// own chain, borrowed (the function outlives the call, as its code and pool
// do): only a call that changes its chain (with, tellTarget, the object of
// its local variables) pays for a copy of its own.
class ScopeChain {
public:
    ScopeChain() = default;
    ~ScopeChain()
    {
        if (m_own.capacity())
            keepScope(std::move(m_own));
    }
    ScopeChain(const ScopeChain&) = delete;
    ScopeChain& operator=(const ScopeChain&) = delete;

    std::size_t size() const { return m_view->size(); }
    const ObjectPtr& operator[](std::size_t i) const { return (*m_view)[i]; }
    const std::vector<ObjectPtr>& chain() const { return *m_view; }

    void borrow(const std::vector<ObjectPtr>& chain)
    {
        m_own.clear();
        m_view = &chain;
    }
    void assign(std::initializer_list<ObjectPtr> chain)
    {
        std::vector<ObjectPtr>& v = own();
        v.assign(chain);
    }
    void set(std::size_t i, ObjectPtr o) { own()[i] = std::move(o); }
    void insert(std::size_t at, ObjectPtr o)
    {
        own().insert(own().begin() + static_cast<std::ptrdiff_t>(at), std::move(o));
    }
    void push_back(ObjectPtr o) { own().push_back(std::move(o)); }
    void pop_back() { own().pop_back(); }

private:
    std::vector<ObjectPtr>& own()
    {
        if (m_view != &m_own) {
            if (!m_own.capacity())
                m_own = spareScope();
            m_own.assign(m_view->begin(), m_view->end());
            m_view = &m_own;
        }
        return m_own;
    }

    std::vector<ObjectPtr> m_own;
    const std::vector<ObjectPtr>* m_view = &m_own;
};

// The registers of a block or a call: the few most functions declare live
// inline, more on the heap. Only the inline registers in use are ever
// made: a call declaring two pays for two.
struct ScriptRegisters {
    static constexpr std::size_t kInline = 8;
    std::vector<Value> large;
    std::size_t count = 0;
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];

    explicit ScriptRegisters(std::size_t n) { assign(n); }
    ~ScriptRegisters() { std::destroy_n(small(), inlineCount()); }
    ScriptRegisters(const ScriptRegisters&) = delete;
    ScriptRegisters& operator=(const ScriptRegisters&) = delete;
    std::size_t size() const { return count; }
    // Every register read and write comes here: where they lie is chosen
    // once, as they are made, not on each access.
    Value& operator[](std::size_t i) { return m_first[i]; }
    void assign(std::size_t n)
    {
        std::destroy_n(small(), inlineCount());
        large.clear();
        count = 0;
        if (n > kInline)
            large.resize(n);
        else
            std::uninitialized_value_construct_n(small(), n);
        count = n;
        m_first = n > kInline ? large.data() : small();
    }

private:
    Value* m_first = nullptr;
    Value* small() { return std::launder(reinterpret_cast<Value*>(raw)); }
    std::size_t inlineCount() const { return count <= kInline ? count : 0; }
};

// The arguments of a call, taken off the stack before the function is
// looked up (a getter that lookup runs works on the same stack): the first
// few stay here, in no list of their own.
class CallArgs {
public:
    static constexpr std::size_t kInline = 6;
    CallArgs() = default;
    ~CallArgs() { std::destroy_n(small(), m_inline); }
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;

    // The top `n` values of `stack` (n within it), the top one first.
    void take(std::vector<Value>& stack, std::size_t n)
    {
        const auto top = stack.end();
        if (n <= kInline) {
            Value* to = small();
            for (std::size_t i = 0; i < n; ++i)
                new (to + i) Value(std::move(*(top - 1 - static_cast<std::ptrdiff_t>(i))));
            m_inline = n;
        } else {
            m_heap = std::make_unique<std::vector<Value>>();
            m_heap->reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                m_heap->push_back(std::move(*(top - 1 - static_cast<std::ptrdiff_t>(i))));
        }
        stack.erase(top - static_cast<std::ptrdiff_t>(n), top);
    }
    std::span<Value> span() { return m_heap ? std::span<Value>(*m_heap) : std::span<Value>(small(), m_inline); }

private:
    Value* small() { return std::launder(reinterpret_cast<Value*>(m_raw)); }
    std::size_t m_inline = 0;
    std::unique_ptr<std::vector<Value>> m_heap; // past kInline (rare): no list to free otherwise
    alignas(Value) unsigned char m_raw[kInline * sizeof(Value)];
};

class ScriptInterpreter {
public:
    struct Result {
        // Next, Goto and Skip stay inside exec: the following instruction, the
        // one at `pc`, or the following one with `pc` actions after it passed over.
        enum Kind { Done, Jump, Return, Next, Goto, Skip } kind = Done;
        std::size_t pc = 0;
    };

    ScriptEngine& e;
    // What the code, its bytes and its pool are held by outlives the run (a
    // call holds the function, a block its own copies): a call pays for no
    // reference counts here.
    DecodedCode* code = nullptr;
    const std::shared_ptr<const void>* keep = nullptr; // owner of the bytes `code` was decoded from
    const std::shared_ptr<const std::vector<Value>>* constants = nullptr;
    ScriptRegisters regs;
    ScopeChain scope;          // [0] is _global
    std::size_t clipScope = 1; // the slot of the timeline in `scope`
    ObjectPtr thisObject;
    // Functions only, made when first needed (a local variable, a closure
    // that keeps the scope): it goes into `scope` at activationSlot.
    ObjectPtr activation;
    bool inFunction = false;
    // The function running, for a call it makes to name as its caller; its
    // caller holds it for the length of the call.
    const ObjectPtr* callee = nullptr;
    std::size_t activationSlot = 0;
    std::shared_ptr<DisplayObject> original; // the timeline the code belongs to
    std::shared_ptr<DisplayObject> target;   // tellTarget's, else `original`
    // One stack for every block and call, as the player has: values a block
    // leaves behind are there for the next.
    std::vector<Value>& stack;
    Value returned;
    int steps = 0;

    explicit ScriptInterpreter(ScriptEngine& engine, std::size_t registers = 4)
        : e(engine), regs(registers), stack(engine.m_stack)
    {}
    // A function's frame: what it runs on and the timeline it works on.
    ScriptInterpreter(
        ScriptEngine& engine, std::size_t registers, const ObjectPtr& self, std::shared_ptr<DisplayObject> timeline)
        : e(engine), regs(registers), thisObject(self), original(std::move(timeline)), target(original),
          stack(engine.m_stack)
    {}
    ScriptInterpreter(const ScriptInterpreter&) = delete;
    ScriptInterpreter& operator=(const ScriptInterpreter&) = delete;

    const ObjectPtr& ensureActivation()
    {
        if (!activation) {
            activation = e.newObject(nullptr);
            const std::size_t at = std::min(activationSlot, scope.size());
            scope.insert(at, activation);
        }
        return activation;
    }

    // A register: past a function's own count, the one of the block running
    // (a function with none works on those alone); null past both.
    Value* reg(std::size_t i)
    {
        if (i < regs.size())
            return &regs[i];
        ScriptRegisters* outer = e.m_globalRegisters;
        if (outer && outer != &regs && i < outer->size())
            return &(*outer)[i];
        return nullptr;
    }

    // Add2, Less2 and Greater on two numbers, where they lie on the stack;
    // false (nothing done) for other operands.
    bool twoNumbers() const
    {
        return stack.size() >= 2 && stack.back().isNumber() && stack[stack.size() - 2].isNumber();
    }
    bool addedNumbers()
    {
        if (!twoNumbers())
            return false;
        const double y = stack.back().n;
        stack.pop_back();
        stack.back().n += y;
        return true;
    }
    bool comparedNumbers(bool greater)
    {
        if (!twoNumbers())
            return false;
        const double y = stack.back().n;
        stack.pop_back();
        const double x = stack.back().n;
        stack.back() = std::isnan(x) || std::isnan(y) ? Value() : Value(greater ? y < x : x < y);
        return true;
    }
    // `to` (a fresh value) as a copy of `from`: numbers and other values
    // that hold no string or object copy without touching a reference count.
    static void copyInto(Value& to, const Value& from)
    {
        to.kind = from.kind;
        to.b = from.b;
        to.len = from.len;
        to.n = from.n;
        if (from.s) [[unlikely]]
            to.s = from.s;
        if (from.o) [[unlikely]]
            to.o = from.o;
    }
    // to = from, where two values without strings or objects copy no
    // reference count.
    static void assignValue(Value& to, const Value& from)
    {
        if (to.s || to.o || from.s || from.o) [[unlikely]] {
            to = from;
            return;
        }
        copyInto(to, from);
    }
    // The text of a String value, without a call for a plain one (the
    // usual name, pushed from the constant pool).
    static const std::string& nameOf(const Value& v) { return v.s && !v.len ? *v.s : v.str(); }
    Value pop()
    {
        if (stack.empty())
            return {};
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    void push(Value v)
    {
        if (stack.size() >= e.m_limits.maxStack)
            e.throwError("stack overflow");
        stack.push_back(std::move(v));
    }
    std::size_t popCount()
    {
        double d = 0;
        if (!stack.empty() && stack.back().isNumber()) {
            d = stack.back().n;
            stack.pop_back();
        } else {
            d = e.toNumber(pop());
        }
        if (!(d > 0))
            return 0;
        return d > static_cast<double>(stack.size()) ? stack.size() : static_cast<std::size_t>(d);
    }
    std::vector<Value> popArgs()
    {
        const std::size_t n = popCount();
        std::vector<Value> args = spareArgs();
        args.reserve(n);
        // The first argument is the top of the stack (popCount keeps n within it).
        const auto top = stack.end();
        for (std::size_t i = 0; i < n; ++i)
            takeValue(args.emplace_back(), *(top - 1 - static_cast<std::ptrdiff_t>(i)));
        stack.erase(top - static_cast<std::ptrdiff_t>(n), top);
        return args;
    }

    DisplayObject* targetClip()
    {
        settleTarget();
        if (target && (target->isOnStage() || !target->parent()))
            return target.get();
        return nullptr;
    }
    ObjectPtr targetObject()
    {
        settleTarget();
        return scope.size() > clipScope ? scope[clipScope] : e.global;
    }
    // A clip removed while it is the target leaves the target on the root
    // of the code's timeline (the code's own timeline removed is another
    // matter: its code ends).
    void settleTarget()
    {
        if (target && target != original && target->detached())
            setTarget(baseRoot());
    }

    // The root of the timeline the code belongs to; the main one for a
    // removed timeline, whose parents may be gone.
    DisplayObject* baseRoot()
    {
        if (!original || !original->isOnStage())
            return e.root();
        return e.rootOf(original.get());
    }

    // An unknown target aims the timeline actions at nothing, while names
    // are looked up on the root.
    void setTarget(DisplayObject* clip)
    {
        target = clip ? e.m_stage.handleOf(*clip) : nullptr;
        if (scope.size() > clipScope)
            scope.set(clipScope, e.clipObject(targetClip() ? targetClip() : baseRoot()));
    }

    // A removed timeline's own code ends at the next call it makes.
    bool baseRemoved() const { return original && original->detached(); }

    // A target named as a string, from the timeline the code belongs to;
    // "this" is no name of it there, but a clip's name like any other.
    void setTargetPath(const std::string& name)
    {
        if (name.empty())
            setTarget(original.get());
        else
            setTarget(e.resolvePath(name, original.get(), false));
    }

    // ---- variables

    // "a/b:c", "/a/b:c", "_root.a.c", "a.b" -> the object that holds the
    // variable and its name; null when the path names nothing.
    bool splitPath(const std::string& name, ObjectPtr& holder, std::string& var, bool reading)
    {
        // The member after `cut`, of the clip the path before it names.
        auto inClip = [&](DisplayObject* clip, std::size_t cut) {
            if (!clip)
                return false;
            holder = e.clipObject(clip);
            var = name.substr(cut + 1);
            return true;
        };
        const auto colon = name.rfind(':');
        if (colon != std::string::npos) {
            // An empty clip path (":v", ".:v") names no clip to read from;
            // ":v" is still written on the target.
            const std::string_view clipPath = std::string_view(name).substr(0, colon);
            if (clipPath.empty() && !reading)
                return inClip(targetClip(), colon) && memberPath(holder, var);
            if (clipPath.empty() || clipPath == ".")
                return false;
            if (!inClip(e.resolvePath(clipPath, targetClip()), colon))
                return false;
            return memberPath(holder, var);
        }
        // Version 4 knows no dotted paths, and a slash path without a colon
        // names a clip, not a variable ("../c" is the parent's clip c). Yet
        // its writes take the last dot for a colon ("a.b/c" is "a:b/c",
        // ".v" is ":v"), while its reads of such names find nothing.
        if (e.version() < 5) {
            const auto dot = name.rfind('.');
            if (reading || dot == std::string::npos)
                return false;
            if (dot == 0)
                return inClip(targetClip(), dot);
            return inClip(e.resolvePath(std::string_view(name).substr(0, dot), targetClip()), dot);
        }
        if (name.find('/') != std::string::npos) {
            // "/a/b.c": the member after the last dot, of the clip before it,
            // even one before the slash ("a.b/c" is the member "b/c" of a);
            // the two dots of a parent are no such dot.
            std::size_t dot = name.size();
            while (dot-- > 0)
                if (name[dot] == '.' && (dot == 0 || name[dot - 1] != '.')
                    && (dot + 1 == name.size() || name[dot + 1] != '.'))
                    break;
            if (dot < name.size() && dot > 0 && dot + 1 < name.size())
                return inClip(e.resolvePath(std::string_view(name).substr(0, dot), targetClip()), dot);
            return false;
        }
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
            return splitDotted(name, holder, var, reading);
        return false;
    }

    // The variable part of a colon path, from the clip before the colon:
    // none names nothing, and a dotted one is a path of members from that
    // clip ("/:a.z" is a's z), which version 4, knowing no dotted paths,
    // finds nowhere.
    bool memberPath(ObjectPtr& holder, std::string& var)
    {
        if (var.empty())
            return false;
        if (var.find('.') == std::string::npos)
            return true;
        if (e.version() < 5)
            return false;
        std::size_t from = 0;
        for (std::size_t dot; (dot = var.find('.', from)) != std::string::npos; from = dot + 1) {
            const Value v = dot > from ? e.get(holder, var.substr(from, dot - from)) : Value();
            if (!v.isObject())
                return false;
            holder = v.o;
        }
        if (from == var.size())
            return false;
        var.erase(0, from);
        return true;
    }

    // "a.b.c": the path is followed from each scope, the innermost first,
    // until one holds an object at every step (and, for a read, the last
    // member too). A path from a magic name (this, _root, _global, _parent,
    // _levelN) starts there alone.
    bool splitDotted(const std::string& name, ObjectPtr& holder, std::string& var, bool reading)
    {
        std::vector<std::string> parts;
        for (std::size_t from = 0;;) {
            const auto dot = name.find('.', from);
            parts.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
            if (dot == std::string::npos)
                break;
            from = dot + 1;
        }
        if (parts.size() < 2 || parts.size() > 64)
            return false;
        for (const auto& p : parts)
            if (p.empty())
                return false;
        // Before version 6 a field's name answers as the clip holding it,
        // yet a path steps into the field itself.
        auto step = [&](const ObjectPtr& o, const std::string& part) {
            if (e.version() < 6)
                if (DisplayObject* c = e.clipOf(o); c && !o->findOwn(e.key(part)))
                    if (DisplayObject* child = e.childNamed(*c, part);
                        child && child->kind() == DisplayObject::Kind::EditText)
                        return Value(e.clipObject(child));
            return e.get(o, part);
        };
        auto walk = [&](ObjectPtr o) {
            for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
                if (!e.hasProperty(o, parts[i]))
                    return false;
                const Value v = step(o, parts[i]);
                if (!v.isObject())
                    return false;
                o = v.o;
            }
            if (reading && !e.hasProperty(o, parts.back()))
                return false;
            holder = std::move(o);
            var = parts.back();
            return true;
        };
        const std::string first = e.key(parts[0]);
        if (first == "this" || first[0] == '_') {
            const Value base = getVariable(parts[0]);
            return base.isObject() && walk(base.o);
        }
        for (std::size_t i = scope.size(); i-- > 0;) {
            const ObjectPtr o = scope[i];
            if (!o || !e.hasProperty(o, parts[0]))
                continue;
            const Value v = step(o, parts[0]);
            if (v.isObject() && walk(v.o))
                return true;
        }
        return false;
    }

    // A clip taken off the stage since a tellTarget or a with made it a
    // scope holds no variables any more; the code's own timeline still
    // reads its own.
    bool removedScope(const ObjectPtr& o) const
    {
        if (o->type != Object::Type::Clip)
            return false;
        const std::shared_ptr<DisplayObject> c = o->clip.lock();
        return c && c->detached() && c != original;
    }

    // `slot`, when given, hears the slot of `scope` the variable was found in.
    Value getVariable(const std::string& name, std::size_t* slot = nullptr)
    {
        if (pathLike(name) && name != "." && name != "..") {
            ObjectPtr holder;
            std::string var;
            if (splitPath(name, holder, var, true))
                return var.empty() ? Value(holder) : e.get(holder, var);
            if (name.find('/') != std::string::npos && name.find(':') == std::string::npos) {
                // A version 4 movie has no clip as a value; nor does a path
                // that climbs to a parent ("../b", "a/b/..") read as one.
                // A path with a colon names a variable or nothing.
                if (name.find("..") != std::string::npos)
                    return {};
                if (DisplayObject* clip = e.resolvePath(name, targetClip()); clip && e.version() >= 5)
                    return e.clipObject(clip);
                return {};
            }
            return {};
        }
        return getPlainVariable(name, slot);
    }

    // The same for a name known to be no path.
    Value getPlainVariable(const std::string& name, std::size_t* slot = nullptr)
    {
        // Most names are none of the magic ones below and are their own key.
        if (!name.empty() && name[0] != '_' && std::string_view(name) != "this"
            && (e.m_version >= 7 || !ScriptEngine::needsFolding(name)))
            return scopeVariable(name, name, slot);
        std::string folded;
        const std::string& k = e.keyOf(name, folded);
        const std::string_view kv = k; // compared by length first
        if (kv == "this") {
            // A function's own `this` (unless suppressed), else the timeline.
            for (std::size_t i = scope.size(); i-- > 1;)
                if (scope[i] && scope[i]->findOwn(k))
                    return e.get(scope[i], name);
            // A function that keeps `this` in a register alone has no such
            // variable: from version 6 the timeline answers for it.
            if (inFunction && e.version() < 6)
                return {};
            if (inFunction)
                return target ? Value(e.clipObject(target.get())) : Value();
            if (thisObject)
                return thisObject;
            return target ? Value(e.clipObject(target.get())) : Value();
        }
        if (!k.empty() && k[0] == '_') {
            // A variable a script stored under a magic name (_root, _global,
            // _parent) is found before what the name stands for.
            for (std::size_t i = scope.size(); i-- > 0;) {
                const ObjectPtr o = scope[i];
                if (const Property* p = o ? o->findOwn(k) : nullptr; p && !p->hiddenIn(e.version()))
                    return p->getter ? e.get(o, name) : p->value; // a getter through get(): it keeps the depth limit
            }
        }
        if (kv == "_global")
            return e.version() >= 6 ? Value(e.global) : Value();
        if (kv == "_root")
            return e.clipObject(e.rootOf(targetClip()));
        // A level's name stands for the level, there or not, before any
        // member a prototype lends; a version 4 movie has no clip as a value.
        if (const std::optional<std::int32_t> n = k[0] == '_' ? levelOfScriptName(k) : std::nullopt) {
            DisplayObject* level = *n >= 0 && e.version() >= 5 ? e.stage().level(*n) : nullptr;
            return level ? Value(e.clipObject(level)) : Value();
        }
        return scopeVariable(name, k, slot);
    }

    // The variable `name` (key `k`) of the innermost scope that has it.
    Value scopeVariable(const std::string& name, const std::string& k, std::size_t* slot)
    {
        settleTarget();
        for (std::size_t i = scope.size(); i-- > 0;) {
            const ObjectPtr& o = scope[i];
            if (!o)
                continue;
            // A timeline's clip, looked up once for both questions.
            std::shared_ptr<DisplayObject> clip;
            if (o->type == Object::Type::Clip) {
                clip = o->clip.lock();
                if (clip && clip->detached() && clip != original)
                    continue; // removed since it became a scope
            }
            if (const Property* p = storedMember(e, *o, k, clip.get())) {
                if (slot)
                    *slot = i;
                return p->getter ? e.get(o, name) : p->value;
            }
            if (e.hasProperty(o, name)) {
                if (slot)
                    *slot = i;
                return e.get(o, name);
            }
        }
        return {};
    }

    void setVariable(const std::string& name, Value v)
    {
        if (pathLike(name)) {
            ObjectPtr holder;
            std::string var;
            if (splitPath(name, holder, var, false)) {
                if (!var.empty())
                    e.put(holder, var, std::move(v));
                return;
            }
            return;
        }
        for (std::size_t i = scope.size(); i-- > 1;) {
            const ObjectPtr& o = scope[i];
            if (o && i != clipScope && e.hasProperty(o, name)) {
                e.put(o, name, std::move(v));
                return;
            }
        }
        ObjectPtr t = targetObject();
        if (t)
            e.put(t, name, std::move(v));
    }

    // ---- execution

    // Comparisons ask objects for valueOf only; a clip compares as NaN. An
    // object answered (a plain object's own valueOf) makes the comparison
    // false, without asking the other operand.
    Value comparable(const Value& v)
    {
        if (!v.isObject() || v.o->type == Object::Type::Date)
            return v.isObject() ? e.toPrimitive(v) : v;
        if (v.o->type == Object::Type::Clip)
            return Value(std::nan(""));
        const Value valueOf = e.get(v.o, "valueOf");
        return valueOf.isObject() ? e.call(valueOf, v.o, {}) : Value();
    }

    Value compareLess(const Value& a0, const Value& b0)
    {
        const Value a = comparable(a0);
        if (a.isObject())
            return Value(false);
        const Value b = comparable(b0);
        if (b.isObject())
            return Value(false);
        if (a.isString() && b.isString())
            return Value(textLess(a.view(), b.view()));
        const double x = e.toNumber(a), y = e.toNumber(b);
        if (std::isnan(x) || std::isnan(y))
            return {};
        return Value(x < y);
    }

    void gotoFrameAction(const Value& frame, bool play, int bias)
    {
        DisplayObject* clip = targetClip();
        if (!target)
            clip = baseRoot();
        if (frame.isString()) {
            const std::string& s = frame.str();
            const auto colon = s.rfind(':');
            if (colon != std::string::npos) {
                clip = e.resolvePath(std::string_view(s).substr(0, colon), clip);
                if (clip)
                    e.gotoFrame(*clip, Value(s.substr(colon + 1)), play, bias, true);
                return;
            }
        }
        if (clip)
            e.gotoFrame(*clip, frame, play, bias, true);
    }

    ObjectPtr makeFunction(const std::shared_ptr<const FunctionDecl>& decl)
    {
        auto f = std::make_shared<ScriptFunction>();
        f->decl = decl;
        f->keep = *keep;
        f->code = code->code().subspan(decl->bodyBegin, decl->bodyEnd - decl->bodyBegin);
        f->constants = *constants;
        if (inFunction)
            ensureActivation(); // the closure keeps this call's variables
        f->scope = scope.chain();
        f->target = original;
        f->version = e.version();
        ObjectPtr fn = e.newObject(e.functionProto);
        fn->type = Object::Type::Function;
        fn->script = std::move(f);
        ObjectPtr proto = e.newObject(e.objectProto);
        proto->setOwn(e.key("constructor"), "constructor", Value(fn), Property::DontEnum);
        fn->setOwn(e.key("prototype"), "prototype", Value(proto), Property::DontEnum | Property::DontDelete);
        return fn;
    }

    // Runs the instructions from byte `begin` until one at or past `end`
    // (a with or try block ends there), a return or a jump out of the range.
    Result exec(std::size_t begin, std::size_t end)
    {
        // Nested with and try blocks recurse here without a call.
        e.checkDepth(false);
        return execLoop(begin, end);
    }
    Result execLoop(std::size_t begin, std::size_t end);

    // ---- the instructions: one member each, found through kHandlers

    using Handler = Result (*)(ScriptInterpreter&, const Instruction&, std::size_t, std::size_t);
    static std::array<Handler, 256> makeHandlers();
    // A member as a plain function: the table's calls go straight to it.
    template <Result (ScriptInterpreter::*Op)(const Instruction&, std::size_t, std::size_t)>
    static Result run(ScriptInterpreter& self, const Instruction& in, std::size_t begin, std::size_t end)
    {
        return (self.*Op)(in, begin, end);
    }

    static Result next() { return {Result::Next, 0}; }
    static Result goTo(std::size_t pc) { return {Result::Goto, pc}; }
    Result opNothing(const Instruction&, std::size_t, std::size_t) { return next(); }
    void stepFrame(int by)
    {
        if (DisplayObject* c = targetClip())
            e.gotoFrameIndex(*c, c->currentFrame() + by, false);
    }

    inline Result opNextFrame(const Instruction&, std::size_t, std::size_t);

    inline Result opPreviousFrame(const Instruction&, std::size_t, std::size_t);

    inline Result opPlay(const Instruction&, std::size_t, std::size_t);

    inline Result opStop(const Instruction&, std::size_t, std::size_t);

    inline Result opToggleQuality(const Instruction&, std::size_t, std::size_t);

    inline Result opStopAllSounds(const Instruction&, std::size_t, std::size_t);

    inline Result opGotoFrame(const Instruction& in, std::size_t, std::size_t);

    inline Result opGoToLabel(const Instruction& in, std::size_t, std::size_t);

    inline Result opGotoFrame2(const Instruction& in, std::size_t, std::size_t);

    inline Result opGetURL(const Instruction& in, std::size_t, std::size_t);

    inline Result opGetURL2(const Instruction& in, std::size_t, std::size_t);

    inline Result opFSCommand2(const Instruction&, std::size_t, std::size_t);

    // Once its movie has all arrived, a timeline counts every frame a movie
    // may have as loaded, those past its end too.
    bool frameLoaded(const DisplayObject* c, double frame)
    {
        constexpr double kMostFrames = 16000;
        if (!c)
            return false;
        if (frame < c->frameCount())
            return true;
        const Movie* movie = c->sourceMovie() ? c->sourceMovie() : &e.stage().movie();
        return movie->isComplete() && frame <= kMostFrames;
    }

    inline Result opWaitForFrame(const Instruction& in, std::size_t, std::size_t);

    inline Result opWaitForFrame2(const Instruction& in, std::size_t, std::size_t);

    inline Result opSetTarget(const Instruction& in, std::size_t, std::size_t);

    inline Result opSetTarget2(const Instruction&, std::size_t, std::size_t);

    inline Result opPush(const Instruction& in, std::size_t, std::size_t);

    // Kept out of opPush, whose one-value path then saves no registers.
    [[gnu::noinline]] Result pushMany(const std::vector<PushItem>& items)
    {
        if (stack.size() + items.size() > e.m_limits.maxStack)
            e.throwError("stack overflow");
        if (stack.capacity() - stack.size() < items.size())
            stack.reserve(std::max(stack.size() + items.size(), stack.capacity() * 2));
        // Each value is copied once, straight into its slot (room made above).
        for (const PushItem& item : items) {
            const Value* from = pushed(item);
            // Copy-constructed in place: an assignment would first release
            // what a fresh slot cannot hold.
            if (from)
                stack.emplace_back(*from);
            else
                stack.emplace_back();
        }
        return next();
    }

    // What a push item stands for now; null for undefined (no such register
    // or pool entry).
    const Value* pushed(const PushItem& item)
    {
        if (item.kind == PushItem::Kind::Register)
            return reg(item.index);
        if (item.kind == PushItem::Kind::Constant) {
            const std::vector<Value>* pool = constants ? constants->get() : nullptr;
            return pool && item.index < pool->size() ? &(*pool)[item.index] : nullptr;
        }
        return &item.literal;
    }

    // Writes its own copy rather than sharing one with pushMany: the shared
    // form changed what the compiler inlines and cost every benchmark
    // program 2-8% more instructions.
    Result pushOne(const PushItem& item)
    {
        if (stack.size() >= e.m_limits.maxStack)
            e.throwError("stack overflow");
        const Value* from = pushed(item);
        if (from)
            stack.push_back(*from);
        else
            stack.emplace_back();
        return next();
    }

    // A Push and the GetMember or CallFunction right after it, run as one
    // where that changes nothing a script can see: a member read from a
    // register's object by a constant name (pushed by this record, or by
    // it and the next one) that no script takes part in, and a call of a
    // function named by a constant. The name and the object are read where
    // they lie rather than copied to the stack and dropped. Answers false,
    // having done nothing, otherwise; else `in` is the last instruction run
    // and `r` its result.
    [[gnu::noinline]] bool fusedPush(const Instruction*& in, std::size_t end, Result& r);
    // A CallFunction of the constant that ends the Push before it.
    bool pushedCall(const Instruction*& in, const Instruction* call, std::size_t end, Result& r);
    // The first `count` items of a push, room checked.
    void pushItems(const std::vector<PushItem>& items, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (const Value* from = pushed(items[i]))
                stack.push_back(*from);
            else
                stack.emplace_back();
        }
    }

    inline Result opPop(const Instruction&, std::size_t, std::size_t);

    inline Result opPushDuplicate(const Instruction&, std::size_t, std::size_t);

    inline Result opStackSwap(const Instruction&, std::size_t, std::size_t);

    inline Result opConstantPool(const Instruction& in, std::size_t, std::size_t);

    inline Result opStoreRegister(const Instruction& in, std::size_t, std::size_t);

    inline Result opJump(const Instruction& in, std::size_t begin, std::size_t end);

    inline Result opIf(const Instruction& in, std::size_t begin, std::size_t end);

    // Where a Jump or a taken If goes: out of the block ends its run.
    Result branch(const Instruction& in, std::size_t begin, std::size_t end)
    {
        const std::int64_t t = static_cast<std::int64_t>(in.next) + in.branch.offset;
        if (t < 0 || t > static_cast<std::int64_t>(code->code().size()))
            return {Result::Return, end};
        const auto dest = static_cast<std::size_t>(t);
        if (dest < begin || dest > end)
            return {Result::Jump, dest};
        return goTo(dest);
    }

    // Add, Subtract, Multiply, Divide and Modulo, each its own instance.
    template <std::uint8_t Op> Result arithmetic()
    {
        // Two numbers convert to themselves: no operand is asked anything,
        // so the result is worked out where the lower one lies.
        if (twoNumbers() && (Op != ActionDivide || e.version() >= 5)) {
            const double y = stack.back().n;
            stack.pop_back();
            double& x = stack.back().n;
            switch (Op) {
            case ActionAdd: x += y; break;
            case ActionSubtract: x -= y; break;
            case ActionMultiply: x *= y; break;
            case ActionDivide: x /= y; break;
            default: x = modulo(x, y); break;
            }
            return next();
        }
        // Add and Multiply ask the lower operand first, the others the top one.
        const Value top = pop();
        const Value below = pop();
        double x = 0, y = 0;
        if constexpr (Op == ActionAdd || Op == ActionMultiply) {
            x = e.toNumber(below);
            y = e.toNumber(top);
        } else {
            y = e.toNumber(top);
            x = e.toNumber(below);
        }
        double v = 0;
        switch (Op) {
        case ActionAdd: v = x + y; break;
        case ActionSubtract: v = x - y; break;
        case ActionMultiply: v = x * y; break;
        case ActionDivide:
            // Version 4 has no infinities: a zero divisor is an error text,
            // while a NaN operand still gives NaN.
            if (y == 0 && e.version() < 5) {
                push(Value("#ERROR#"));
                return next();
            }
            v = x / y;
            break;
        default: v = modulo(x, y); break;
        }
        push(Value(v));
        return next();
    }

    Result opAdd(const Instruction&, std::size_t, std::size_t) { return arithmetic<ActionAdd>(); }
    Result opSubtract(const Instruction&, std::size_t, std::size_t) { return arithmetic<ActionSubtract>(); }
    Result opMultiply(const Instruction&, std::size_t, std::size_t) { return arithmetic<ActionMultiply>(); }
    Result opDivide(const Instruction&, std::size_t, std::size_t) { return arithmetic<ActionDivide>(); }
    Result opModulo(const Instruction&, std::size_t, std::size_t) { return arithmetic<ActionModulo>(); }

    inline Result opAdd2(const Instruction&, std::size_t, std::size_t);

    inline Result opEquals(const Instruction&, std::size_t, std::size_t);

    inline Result opLess(const Instruction&, std::size_t, std::size_t);

    // Both operands are converted, the top one first, before either decides.
    std::pair<bool, bool> popTwoBools()
    {
        const bool y = e.toBool(pop());
        const bool x = e.toBool(pop());
        return {x, y};
    }

    inline Result opAnd(const Instruction&, std::size_t, std::size_t);

    inline Result opOr(const Instruction&, std::size_t, std::size_t);

    inline Result opNot(const Instruction&, std::size_t, std::size_t);

    Result opLess2(const Instruction&, std::size_t, std::size_t) { return lessThan(false); }
    Result opGreater(const Instruction&, std::size_t, std::size_t) { return lessThan(true); }

    // Less2 and Greater: a > b is b < a, asked in the same order.
    Result lessThan(bool greater)
    {
        if (comparedNumbers(greater))
            return next();
        const Value b = pop();
        const Value a = pop();
        push(greater ? compareLess(b, a) : compareLess(a, b));
        return next();
    }

    // Where a nested block's result leads: a return, or a jump out of the
    // code [begin, end] it sits in, passes up; a jump within goes on there;
    // a block that ran to its end goes on at `after`.
    Result afterBlock(const Result& res, std::size_t begin, std::size_t end, std::size_t after)
    {
        if (res.kind == Result::Return)
            return res;
        if (res.kind == Result::Jump)
            return res.pc < begin || res.pc > end ? res : goTo(res.pc);
        return goTo(after);
    }

    // The clip whose property Get/SetProperty reach: as clipNamedBy, with
    // an empty path naming the current target.
    DisplayObject* propertyClip(const Value& v)
    {
        if (DisplayObject* c = e.clipOf(v))
            return c;
        const std::string path = e.toString(v);
        return path.empty() ? targetClip() : e.resolvePath(path, targetClip());
    }

    // The clip a value names: a clip itself, or a path from the current target.
    DisplayObject* clipNamedBy(const Value& v)
    {
        DisplayObject* c = e.clipOf(v);
        return c ? c : e.resolvePath(e.toString(v), targetClip());
    }

    inline Result opEquals2(const Instruction&, std::size_t, std::size_t);

    inline Result opStrictEquals(const Instruction&, std::size_t, std::size_t);

    // The two values on top answer `same(lower, upper)` in their place; values
    // whose comparison may run a script (`inPlace` false) are taken off first.
    template <typename Same> Result replaceTopTwo(bool inPlace, Same same)
    {
        if (const std::size_t size = stack.size(); inPlace && size >= 2) {
            const bool answer = same(stack[size - 2], stack[size - 1]);
            stack.resize(size - 2);
            stack.emplace_back(answer);
            return next();
        }
        const Value b = pop();
        const Value a = pop();
        push(Value(same(a, b)));
        return next();
    }

    // The two strings below the top, the lower first; the top is converted first.
    std::pair<std::string, std::string> popTwoStrings()
    {
        std::string b = e.toString(pop());
        std::string a = e.toString(pop());
        return {std::move(a), std::move(b)};
    }

    inline Result opStringEquals(const Instruction&, std::size_t, std::size_t);

    inline Result opStringLess(const Instruction&, std::size_t, std::size_t);

    inline Result opStringGreater(const Instruction&, std::size_t, std::size_t);

    inline Result opStringAdd(const Instruction&, std::size_t, std::size_t);

    // Both count characters: before version 6 a movie's text is in a
    // single-byte code page, where bytes and characters agree.
    Result opStringLength(const Instruction&, std::size_t, std::size_t) { return pushLength(); }
    Result opMBStringLength(const Instruction&, std::size_t, std::size_t) { return pushLength(); }

    Result pushLength()
    {
        const QString s = QString::fromUtf8(e.toString(pop()));
        push(Value(static_cast<double>(s.size())));
        return next();
    }

    // The strings are kept as characters: the byte and character forms agree.
    Result opStringExtract(const Instruction&, std::size_t, std::size_t) { return extractString(); }
    Result opMBStringExtract(const Instruction&, std::size_t, std::size_t) { return extractString(); }

    Result extractString()
    {
        // Index (from 1) and count are 32-bit integers.
        const std::int32_t count = toInt32(e.toNumber(pop()));
        const std::int32_t index = toInt32(e.toNumber(pop()));
        const QString s = QString::fromUtf8(e.toString(pop()));
        const qsizetype from = std::max(index, 1) - 1;
        const qsizetype n = count < 0 ? s.size() : count;
        push(Value(scriptUtf8(s.mid(from, n))));
        return next();
    }

    Result opCharToAscii(const Instruction&, std::size_t, std::size_t) { return charCode(); }
    Result opMBCharToAscii(const Instruction&, std::size_t, std::size_t) { return charCode(); }

    Result charCode()
    {
        // A character beyond the 16-bit range reads as the replacement character.
        const QString s = QString::fromUtf8(e.toString(pop()));
        push(Value(s.isEmpty() ? 0.0 : s.at(0).isSurrogate() ? 65533.0 : static_cast<double>(s.at(0).unicode())));
        return next();
    }

    Result opAsciiToChar(const Instruction&, std::size_t, std::size_t) { return charFromCode(); }
    Result opMBAsciiToChar(const Instruction&, std::size_t, std::size_t) { return charFromCode(); }

    Result charFromCode()
    {
        auto c = static_cast<char16_t>(toInt32(e.toNumber(pop())) & 0xffff);
        // Half of a pair is no character of its own: it reads as the replacement character.
        if (QChar::isSurrogate(c))
            c = 0xFFFD;
        push(Value(c == 0 ? std::string() : scriptUtf8(QString(QChar(c)))));
        return next();
    }

    inline Result opToInteger(const Instruction&, std::size_t, std::size_t);

    inline Result opToNumber(const Instruction&, std::size_t, std::size_t);

    inline Result opToString(const Instruction&, std::size_t, std::size_t);

    inline Result opIncrement(const Instruction&, std::size_t, std::size_t);

    inline Result opDecrement(const Instruction&, std::size_t, std::size_t);

    // The bitwise and shift actions, each its own instance.
    template <std::uint8_t Op> Result bitwise()
    {
        const std::int32_t y = toInt32(e.toNumber(pop()));
        const std::int32_t x = toInt32(e.toNumber(pop()));
        double v = 0;
        switch (Op) {
        case ActionBitAnd: v = x & y; break;
        case ActionBitOr: v = x | y; break;
        case ActionBitXor: v = x ^ y; break;
        case ActionBitLShift: v = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << (y & 31)); break;
        case ActionBitRShift: v = x >> (y & 31); break;
        default:
            // Version 8 alone leaves the signed value on a shift by nothing
            // (-1 >>> 0 is -1 there; later versions give 4294967295 again).
            v = (y & 31) == 0 && e.version() == 8 ? static_cast<double>(x)
                                                  : static_cast<double>(static_cast<std::uint32_t>(x) >> (y & 31));
            break;
        }
        push(Value(v));
        return next();
    }

    Result opBitAnd(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitAnd>(); }
    Result opBitOr(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitOr>(); }
    Result opBitXor(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitXor>(); }
    Result opBitLShift(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitLShift>(); }
    Result opBitRShift(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitRShift>(); }
    Result opBitURShift(const Instruction&, std::size_t, std::size_t) { return bitwise<ActionBitURShift>(); }

    inline Result opRandomNumber(const Instruction&, std::size_t, std::size_t);

    inline Result opGetTime(const Instruction&, std::size_t, std::size_t);

    inline Result opTrace(const Instruction&, std::size_t, std::size_t);

    inline Result opGetVariable(const Instruction&, std::size_t, std::size_t);

    inline Result opSetVariable(const Instruction&, std::size_t, std::size_t);

    inline Result opDefineLocal(const Instruction&, std::size_t, std::size_t);

    inline Result opDefineLocal2(const Instruction&, std::size_t, std::size_t);

    inline Result opGetProperty(const Instruction&, std::size_t, std::size_t);

    inline Result opSetProperty(const Instruction&, std::size_t, std::size_t);

    inline Result opCloneSprite(const Instruction&, std::size_t, std::size_t);

    inline Result opRemoveSprite(const Instruction&, std::size_t, std::size_t);

    inline Result opStartDrag(const Instruction&, std::size_t, std::size_t);

    inline Result opEndDrag(const Instruction&, std::size_t, std::size_t);

    inline Result opCallFunction(const Instruction&, std::size_t, std::size_t end);
    // CallFunction of `name` (held by the caller for the length of the call).
    inline Result callNamed(const std::string& name, std::size_t end);

    // CallMethod and NewMethod take the method's name, its object and the
    // arguments; an undefined name is no name (the object itself is called).
    struct MethodCall {
        Value object;
        std::string name;
        std::vector<Value> args;
    };
    MethodCall popMethodCall()
    {
        const Value nameV = pop();
        MethodCall call;
        call.object = pop();
        call.args = popArgs();
        if (nameV.isString())
            call.name = nameV.view();
        else if (!nameV.isUndefined())
            call.name = e.toString(nameV);
        return call;
    }

    inline Result opCallMethod(const Instruction&, std::size_t, std::size_t end);

    // A built-in String method called on a primitive string runs on the
    // text itself: nothing can reach the wrapper it would run on, so none
    // is made. Anything else (another method, a count that is not a
    // number) takes the general way.
    bool callOnPrimitiveString()
    {
        const std::size_t size = stack.size();
        if (size < 3 || !stack[size - 1].isString() || !stack[size - 2].isString() || !stack[size - 3].isNumber())
            return false;
        const PrimitiveStringMethod method = e.primitiveStringMethod(stack[size - 1].str());
        if (!method)
            return false;
        // The count, as popCount reads it; no method that runs here reads
        // past its second argument.
        const double count = stack[size - 3].n;
        const std::size_t below = size - 3;
        const std::size_t n = !(count > 0)                         ? 0
                              : count > static_cast<double>(below) ? below
                                                                   : static_cast<std::size_t>(count);
        const std::size_t kept = std::min<std::size_t>(n, 2);
        const std::size_t base = below - n; // where the answer goes
        // What a call of a native does around it.
        e.m_constructNext = false;
        e.checkDepth(true);
        const DepthGuard guard(e.m_depth);
        if (kept == 0 || (!stack[below - 1].isObject() && (kept < 2 || !stack[below - 2].isObject()))) {
            // Arguments that are not objects convert without running a
            // script: the stack stays as it is while the method reads them
            // (and the text) where they lie, the first on top.
            if (kept == 2)
                std::swap(stack[below - 1], stack[below - 2]);
            Value result = method(e, stack[size - 2], std::span<const Value>(stack.data() + below - kept, kept));
            stack.resize(base);
            stack.push_back(std::move(result));
            return true;
        }
        // A conversion may run a script, which uses the stack: the
        // arguments and the text are taken off it first.
        const Value args[2] = {
            kept > 0 ? std::move(stack[below - 1]) : Value(), kept > 1 ? std::move(stack[below - 2]) : Value()};
        const Value text = std::move(stack[size - 2]);
        stack.resize(base);
        push(method(e, text, std::span<const Value>(args, kept)));
        return true;
    }

    inline Result opNewObject(const Instruction&, std::size_t, std::size_t end);

    inline Result opNewMethod(const Instruction&, std::size_t, std::size_t end);

    inline Result opInitArray(const Instruction&, std::size_t, std::size_t);

    inline Result opInitObject(const Instruction&, std::size_t, std::size_t);

    inline Result opGetMember(const Instruction&, std::size_t, std::size_t);

    inline Result opSetMember(const Instruction&, std::size_t, std::size_t);

    inline Result opDelete(const Instruction&, std::size_t, std::size_t);

    inline Result opDelete2(const Instruction&, std::size_t, std::size_t);

    inline Result opTypeOf(const Instruction&, std::size_t, std::size_t);

    inline Result opTargetPath(const Instruction&, std::size_t, std::size_t);

    inline Result opEnumerate(const Instruction&, std::size_t, std::size_t);

    Result opEnumerate2(const Instruction&, std::size_t, std::size_t) { return pushMemberNames(pop()); }

    // An undefined below the names ends the loop that takes them.
    Result pushMemberNames(const Value& v)
    {
        push(Value());
        if (v.isObject()) {
            std::vector<std::string> names = e.enumerate(v.o);
            for (auto& n : names)
                push(Value(std::move(n)));
        }
        return next();
    }

    inline Result opInstanceOf(const Instruction&, std::size_t, std::size_t);

    inline Result opCastOp(const Instruction&, std::size_t, std::size_t);

    inline Result opImplementsOp(const Instruction&, std::size_t, std::size_t);

    inline Result opExtends(const Instruction&, std::size_t, std::size_t);

    inline Result opReturn(const Instruction&, std::size_t, std::size_t end);

    inline Result opThrow(const Instruction&, std::size_t, std::size_t);

    Result opDefineFunction(const Instruction& in, std::size_t, std::size_t end) { return defineFunction(in, end); }
    Result opDefineFunction2(const Instruction& in, std::size_t, std::size_t end) { return defineFunction(in, end); }

    // The header was read with the block: both forms differ only in what a call makes.
    Result defineFunction(const Instruction& in, std::size_t end)
    {
        const std::shared_ptr<const FunctionDecl>& decl = code->function(in.defineFunction.function);
        if (!decl->valid || decl->bodyEnd > end)
            return {Result::Return, end};
        ObjectPtr fn = makeFunction(decl);
        const std::string& name = decl->name;
        if (name.empty())
            push(Value(fn));
        else if (inFunction)
            e.put(ensureActivation(), name, Value(fn));
        else if (ObjectPtr t = targetObject())
            e.put(t, name, Value(fn));
        return next(); // past the body
    }

    inline Result opWith(const Instruction& in, std::size_t begin, std::size_t end);

    inline Result opTry(const Instruction& in, std::size_t begin, std::size_t end);

    inline Result opCall(const Instruction&, std::size_t, std::size_t);
};

} // namespace flash
