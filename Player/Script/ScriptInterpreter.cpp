// The interpreter of the virtual machine, and the calls that run its code.

#include "Player/Script/ScriptEngine.h"

#include "Player/Script/ScriptCode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <pthread.h>

namespace flash {

const char* const kScriptSlowMessage = "A script in this movie was making it run slowly: the movie's scripts were stopped.";
const char* const kScriptRecursionMessage = "More than 256 levels of recursion were reached in one action list (probably an endless loop): the movie's scripts were stopped for this frame.";
const char* const kScriptMemoryMessage = "The scripts of this movie asked for more memory than the player allows a movie: its scripts were stopped for this frame.";

namespace {

// The engine's rules are those of one movie's version at a time: the one
// whose code runs, put back when that code ends.
struct VersionScope {
    int& version;
    int saved;
    VersionScope(int& v, int now) : version(v), saved(std::exchange(v, now)) {}
    ~VersionScope() { version = saved; }
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kFrameGrowth = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr std::size_t kFrameGrowth = 4;
#else
constexpr std::size_t kFrameGrowth = 1;
#endif
#else
constexpr std::size_t kFrameGrowth = 1;
#endif

// The lowest stack address a script level may start below on this thread:
// what lies under it is kept for the work the deepest level still does
// (built-ins, Qt, the allocator). Threads differ (a pool thread may have
// far less than the main one), so each measures its own; sanitizers make
// every frame several times larger.
std::uintptr_t measuredStackFloor()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known || !base)
        return 0;
    const std::size_t reserve =
        std::min(std::clamp<std::size_t>(size / 8, 64 << 10, 512 << 10) * kFrameGrowth, size / 2);
    return reinterpret_cast<std::uintptr_t>(base) + reserve;
}

std::uintptr_t scriptStackFloor()
{
    // Constant-initialised, so every call reads it directly: a dynamically
    // initialised one is reached through a guard on each call.
    constexpr std::uintptr_t kUnmeasured = ~std::uintptr_t(0);
    thread_local std::uintptr_t floor = kUnmeasured;
    if (floor == kUnmeasured) [[unlikely]]
        floor = measuredStackFloor();
    return floor;
}

// Whether a variable name is a path ("a/b:c", "a.b"): one pass over a
// short name, cheaper than a search per character.
bool pathLike(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return c == ':' || c == '/' || c == '.'; });
}

// x % y as fmod answers it. Whole numbers that fit a 64-bit integer take
// the integer remainder, which is the same value (a zero keeps x's sign).
double modulo(double x, double y)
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
const Property* storedMember(const ScriptEngine& e, const Object& o, const std::string& k, const DisplayObject* clip)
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

// A member a script reads that an object lacks comes from the object's
// __resolve function, when it has one (the player's own event lookups never ask it).
Value resolveMissing(ScriptEngine& e, const ObjectPtr& self, const std::string& name, Value found)
{
    if (!found.isUndefined() || !self || e.key(name) == e.key("__resolve") || e.hasProperty(self, name))
        return found;
    const Value resolver = e.get(self, "__resolve");
    if (!resolver.isObject() || !resolver.o->isFunction())
        return found;
    return e.call(resolver, self, {Value(name)});
}

} // namespace

// ------------------------------------------------------------ interpreter

namespace {
// Scope chains of finished blocks and calls, kept with their room: the next
// call copies its function's scope without allocating.
thread_local std::vector<std::vector<ObjectPtr>> t_spareScopes;

// The name and value pairs of the last object initialiser, kept with their room.
thread_local std::vector<std::pair<std::string, Value>> t_sparePairs;

std::vector<ObjectPtr> spareScope()
{
    if (t_spareScopes.empty())
        return {};
    std::vector<ObjectPtr> v = std::move(t_spareScopes.back());
    t_spareScopes.pop_back();
    return v;
}

void keepScope(std::vector<ObjectPtr>&& v)
{
    v.clear();
    if (t_spareScopes.size() < 64 && v.capacity() <= 64)
        t_spareScopes.push_back(std::move(v));
}

// Argument lists of finished calls, kept with their room the same way.
thread_local std::vector<std::vector<Value>> t_spareArgs;

std::vector<Value> spareArgs()
{
    if (t_spareArgs.empty())
        return {};
    std::vector<Value> v = std::move(t_spareArgs.back());
    t_spareArgs.pop_back();
    return v;
}

// `to` takes the value of `from`, an argument about to be thrown away,
// which is left with what `to` held: no reference count changes hands.
void takeValue(Value& to, Value& from)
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

void keepArgs(std::vector<Value>& v)
{
    v.clear();
    if (t_spareArgs.size() < 64 && v.capacity() > 0 && v.capacity() <= 64)
        t_spareArgs.push_back(std::move(v));
}

// One more level of calls while it lives.
struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};
} // namespace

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
    void insert(std::size_t at, ObjectPtr o) { own().insert(own().begin() + static_cast<std::ptrdiff_t>(at), std::move(o)); }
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
    Value& operator[](std::size_t i) { return count <= kInline ? small()[i] : large[i]; }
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
    }

private:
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
    std::span<Value> span()
    {
        return m_heap ? std::span<Value>(*m_heap) : std::span<Value>(small(), m_inline);
    }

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
    ScopeChain scope; // [0] is _global
    std::size_t clipScope = 1;    // the slot of the timeline in `scope`
    ObjectPtr thisObject;
    // Functions only, made when first needed (a local variable, a closure
    // that keeps the scope): it goes into `scope` at activationSlot.
    ObjectPtr activation;
    bool inFunction = false;
    ObjectPtr callee; // the function running, for a call it makes to name as its caller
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
    {
    }
    // A function's frame: what it runs on and the timeline it works on.
    ScriptInterpreter(ScriptEngine& engine, std::size_t registers, const ObjectPtr& self,
        std::shared_ptr<DisplayObject> timeline)
        : e(engine), regs(registers), thisObject(self), original(std::move(timeline)), target(original),
          stack(engine.m_stack)
    {
    }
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
    static const std::string& nameOf(const Value& v)
    {
        return v.s && !v.len ? *v.s : v.str();
    }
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
        if (target && (target->isOnStage() || !target->parent()))
            return target.get();
        return nullptr;
    }
    ObjectPtr targetObject()
    {
        return scope.size() > clipScope ? scope[clipScope] : e.global;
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
    // are looked up on the root; a removed one the same, until a target is
    // set again.
    void setTarget(DisplayObject* clip)
    {
        target = clip ? e.m_stage.handleOf(*clip) : nullptr;
        if (scope.size() > clipScope)
            scope.set(clipScope, e.clipObject(targetClip() ? targetClip() : baseRoot()));
    }

    // A removed timeline's own code ends at the next call it makes.
    bool baseRemoved() const { return original && original->detached(); }

    // A target named as a string, from the timeline the code belongs to.
    void setTargetPath(const std::string& name)
    {
        if (name.empty())
            setTarget(original.get());
        else
            setTarget(e.resolvePath(name, original.get()));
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
        if (colon != std::string::npos)
            return inClip(e.resolvePath(std::string_view(name).substr(0, colon), targetClip()), colon);
        if (name.find('/') != std::string::npos) {
            const auto slash = name.rfind('/');
            // "/a/b.c": the member after the last dot, of the clip before it,
            // even one before the slash ("a.b/c" is the member "b/c" of a);
            // the two dots of a parent are no such dot.
            std::size_t dot = name.size();
            while (dot-- > 0)
                if (name[dot] == '.' && (dot == 0 || name[dot - 1] != '.') && (dot + 1 == name.size() || name[dot + 1] != '.'))
                    break;
            if (dot < name.size() && dot > 0 && dot + 1 < name.size())
                return inClip(e.resolvePath(std::string_view(name).substr(0, dot), targetClip()), dot);
            return inClip(slash == 0 ? e.rootOf(targetClip()) : e.resolvePath(std::string_view(name).substr(0, slash), targetClip()), slash);
        }
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
            return splitDotted(name, holder, var, reading);
        return false;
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
        auto walk = [&](ObjectPtr o) {
            for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
                if (!e.hasProperty(o, parts[i]))
                    return false;
                const Value v = e.get(o, parts[i]);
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
            const Value v = e.get(o, parts[0]);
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
            if (name.find('/') != std::string::npos || name.find(':') != std::string::npos) {
                if (DisplayObject* clip = e.resolvePath(name, targetClip()))
                    return e.clipObject(clip);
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
            && (e.m_nameVersion >= 7 || !ScriptEngine::needsFolding(name)))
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
        // member a prototype lends.
        if (const std::optional<std::int32_t> n = k[0] == '_' ? levelOfScriptName(k) : std::nullopt) {
            DisplayObject* level = *n >= 0 ? e.stage().level(*n) : nullptr;
            return level ? Value(e.clipObject(level)) : Value();
        }
        return scopeVariable(name, k, slot);
    }

    // The variable `name` (key `k`) of the innermost scope that has it.
    Value scopeVariable(const std::string& name, const std::string& k, std::size_t* slot)
    {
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
                    e.gotoFrame(*clip, Value(s.substr(colon + 1)), play, bias);
                return;
            }
        }
        if (clip)
            e.gotoFrame(*clip, frame, play, bias);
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

    Result opNextFrame(const Instruction&, std::size_t, std::size_t)
    {
        stepFrame(1);
        return next();
    }

    Result opPreviousFrame(const Instruction&, std::size_t, std::size_t)
    {
        stepFrame(-1);
        return next();
    }

    Result opPlay(const Instruction&, std::size_t, std::size_t)
    {
        if (DisplayObject* c = targetClip())
            c->play();
        return next();
    }

    Result opStop(const Instruction&, std::size_t, std::size_t)
    {
        if (DisplayObject* c = targetClip())
            c->stop();
        return next();
    }

    // The player has one quality setting of its own: toggling it changes nothing a movie can see.
    Result opToggleQuality(const Instruction&, std::size_t, std::size_t)
    {
        return next();
    }

    Result opStopAllSounds(const Instruction&, std::size_t, std::size_t)
    {
        if (e.onSound) {
            SoundInfo info;
            info.syncStop = true;
            e.onSound(nullptr, info); // no sound: every sound stops
        }
        return next();
    }

    Result opGotoFrame(const Instruction& in, std::size_t, std::size_t)
    {
        if (DisplayObject* c = targetClip())
            e.gotoFrameIndex(*c, in.gotoFrame.frame, false);
        return next();
    }

    Result opGoToLabel(const Instruction& in, std::size_t, std::size_t)
    {
        if (DisplayObject* c = targetClip())
            e.gotoFrame(*c, Value(code->string(in.goToLabel.label)), false);
        return next();
    }

    Result opGotoFrame2(const Instruction& in, std::size_t, std::size_t)
    {
        // Every value names its frame by its string: false and undefined are labels.
        Value frame = pop();
        if (!frame.isString())
            frame = Value(e.toString(frame));
        gotoFrameAction(frame, in.gotoFrame2.play, in.gotoFrame2.sceneBias);
        return next();
    }

    Result opGetURL(const Instruction& in, std::size_t, std::size_t)
    {
        const std::string url = code->string(in.getUrl.url);
        const std::string window = code->string(in.getUrl.target);
        // A "_levelN" window loads a movie into the player, which is never the owner's business.
        if (const int level = levelNumberOf(window); level >= 0)
            e.loadMovie(nullptr, level, url);
        else if (e.onUrl && window.rfind("_level", 0) != 0)
            e.onUrl(url, window, {});
        return next();
    }

    Result opGetURL2(const Instruction& in, std::size_t, std::size_t)
    {
        const GetUrl2Record how = in.getUrl2;
        const auto method = static_cast<int>(how.method);
        const std::string window = e.toString(pop());
        const std::string url = e.toString(pop());
        if (how.loadVariables) {
            // loadVariables: into a clip, or a level's root.
            DisplayObject* c = e.resolvePath(window, targetClip());
            // Methods 1 (GET) and 2 (POST) send the variables of the timeline that asks.
            DisplayObject* from = targetClip();
            if (c)
                e.loadVariables(e.clipObject(c), url, method, from ? e.clipObject(from) : nullptr);
        } else if (how.loadTarget || window.rfind("_level", 0) == 0) {
            // loadMovie into a clip or a level: not the owner's business either.
            if (const int level = levelNumberOf(window); level >= 0)
                e.loadMovie(nullptr, level, url);
            else if (DisplayObject* c = e.resolvePath(window, targetClip()))
                e.loadMovie(c, -1, url);
        } else if (e.onUrl) {
            DisplayObject* from = targetClip();
            e.onUrl(url, window, e.urlForm(method, from ? e.clipObject(from) : nullptr));
        }
        return next();
    }

    Result opFSCommand2(const Instruction&, std::size_t, std::size_t)
    {
        std::vector<Value> args = popArgs();
        std::string rest;
        for (std::size_t i = 1; i < args.size(); ++i)
            rest += (i > 1 ? "," : "") + e.toString(args[i]);
        if (e.onUrl)
            e.onUrl("FSCommand:" + (args.empty() ? std::string() : e.toString(args[0])), rest, {});
        push({});
        return next();
    }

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

    Result opWaitForFrame(const Instruction& in, std::size_t, std::size_t)
    {
        const int frame = in.waitForFrame.frame;
        const int count = in.waitForFrame.skipCount;
        if (!frameLoaded(targetClip(), frame) && count > 0)
            return {Result::Skip, static_cast<std::size_t>(count)};
        return next();
    }

    Result opWaitForFrame2(const Instruction& in, std::size_t, std::size_t)
    {
        const int count = in.waitForFrame2.skipCount;
        // A frame given as an object or a label is asked as a string;
        // a label counts as loaded.
        const Value frame = pop();
        const double f = frame.isNumber() ? frame.n : stringToNumber(e.toString(frame), e.version());
        DisplayObject* c = targetClip();
        if ((!c || (!std::isnan(f) && !frameLoaded(c, std::trunc(f) - 1))) && count > 0)
            return {Result::Skip, static_cast<std::size_t>(count)};
        return next();
    }

    Result opSetTarget(const Instruction& in, std::size_t, std::size_t)
    {
        setTargetPath(code->string(in.setTarget.target));
        return next();
    }

    Result opSetTarget2(const Instruction&, std::size_t, std::size_t)
    {
        // A clip is found again by its path (the first clip of that name wins).
        const Value v = pop();
        if (DisplayObject* c = e.clipOf(v); c && c->isOnStage())
            setTargetPath(e.targetOf(c));
        else
            setTargetPath(e.toString(v));
        return next();
    }

    Result opPush(const Instruction& in, std::size_t, std::size_t)
    {
        const std::vector<PushItem>& items = *in.push.values;
        if (items.size() == 1) // most records push one value: no room to make, no loop
            return pushOne(items.front());
        return pushMany(items);
    }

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

    Result opPop(const Instruction&, std::size_t, std::size_t)
    {
        if (!stack.empty())
            stack.pop_back();
        return next();
    }

    Result opPushDuplicate(const Instruction&, std::size_t, std::size_t)
    {
        push(stack.empty() ? Value() : stack.back());
        return next();
    }

    Result opStackSwap(const Instruction&, std::size_t, std::size_t)
    {
        // Below an empty stack lies undefined.
        while (stack.size() < 2)
            stack.insert(stack.begin(), Value());
        if (stack.size() >= 2)
            std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
        return next();
    }

    Result opConstantPool(const Instruction& in, std::size_t, std::size_t)
    {
        // Made once, when the block was decoded: a push of a constant shares its string.
        constants = &code->pool(in.constantPool.pool);
        return next();
    }

    Result opStoreRegister(const Instruction& in, std::size_t, std::size_t)
    {
        if (Value* v = reg(in.storeRegister.reg)) {
            if (stack.empty())
                *v = Value();
            else
                assignValue(*v, stack.back());
        }
        return next();
    }

    Result opJump(const Instruction& in, std::size_t begin, std::size_t end)
    {
        return branch(in, begin, end);
    }

    Result opIf(const Instruction& in, std::size_t begin, std::size_t end)
    {
        bool taken = false;
        if (!stack.empty()) {
            taken = e.toBool(stack.back());
            stack.pop_back();
        }
        return taken ? branch(in, begin, end) : next();
    }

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
    template <std::uint8_t Op>
    Result arithmetic()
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

    Result opAdd2(const Instruction&, std::size_t, std::size_t)
    {
        if (addedNumbers())
            return next();
        const Value b = e.toPrimitive(pop());
        const Value a = e.toPrimitive(pop());
        // With a string the other side is written out (an object
        // through toString); otherwise an object left is NaN.
        auto number = [this](const Value& v) { return v.isObject() ? std::nan("") : e.toNumber(v); };
        if (a.isString() && b.isString())
            push(e.appendString(a, b.view()));
        else if (a.isString())
            push(e.appendString(a, e.toString(b)));
        else if (b.isString())
            push(e.checkString(joinedText(e.toString(a), e.toString(b))));
        else
            push(Value(number(a) + number(b)));
        return next();
    }

    Result opEquals(const Instruction&, std::size_t, std::size_t)
    {
        const double y = e.toNumber(pop());
        const double x = e.toNumber(pop());
        push(Value(x == y));
        return next();
    }

    Result opLess(const Instruction&, std::size_t, std::size_t)
    {
        const Value top = pop();
        const double x = e.toNumber(pop());
        const double y = e.toNumber(top);
        push(Value(x < y));
        return next();
    }

    // Both operands are converted, the top one first, before either decides.
    std::pair<bool, bool> popTwoBools()
    {
        const bool y = e.toBool(pop());
        const bool x = e.toBool(pop());
        return {x, y};
    }

    Result opAnd(const Instruction&, std::size_t, std::size_t)
    {
        const auto [x, y] = popTwoBools();
        push(Value(x && y));
        return next();
    }

    Result opOr(const Instruction&, std::size_t, std::size_t)
    {
        const auto [x, y] = popTwoBools();
        push(Value(x || y));
        return next();
    }

    Result opNot(const Instruction&, std::size_t, std::size_t)
    {
        if (stack.empty()) {
            push(Value(!e.toBool(Value())));
            return next();
        }
        Value& top = stack.back();
        top = Value(!e.toBool(top));
        return next();
    }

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

    Result opEquals2(const Instruction&, std::size_t, std::size_t)
    {
        // Two values neither of which is an object compare without running
        // a script: where they lie, the lower one taking the answer.
        if (const std::size_t size = stack.size(); size >= 2 && !stack[size - 1].isObject() && !stack[size - 2].isObject()) {
            const bool same = e.looseEquals(stack[size - 2], stack[size - 1]);
            stack.resize(size - 2);
            stack.emplace_back(same);
            return next();
        }
        const Value b = pop();
        const Value a = pop();
        push(Value(e.looseEquals(a, b)));
        return next();
    }

    Result opStrictEquals(const Instruction&, std::size_t, std::size_t)
    {
        if (const std::size_t size = stack.size(); size >= 2) {
            const bool same = e.strictEquals(stack[size - 2], stack[size - 1]);
            stack.resize(size - 2);
            stack.emplace_back(same);
            return next();
        }
        const Value b = pop();
        const Value a = pop();
        push(Value(e.strictEquals(a, b)));
        return next();
    }

    // The two strings below the top, the lower first; the top is converted first.
    std::pair<std::string, std::string> popTwoStrings()
    {
        std::string b = e.toString(pop());
        std::string a = e.toString(pop());
        return {std::move(a), std::move(b)};
    }

    Result opStringEquals(const Instruction&, std::size_t, std::size_t)
    {
        const auto [a, b] = popTwoStrings();
        push(Value(a == b));
        return next();
    }

    Result opStringLess(const Instruction&, std::size_t, std::size_t)
    {
        const auto [a, b] = popTwoStrings();
        push(Value(textLess(a, b)));
        return next();
    }

    Result opStringGreater(const Instruction&, std::size_t, std::size_t)
    {
        const auto [a, b] = popTwoStrings();
        push(Value(textLess(b, a)));
        return next();
    }

    Result opStringAdd(const Instruction&, std::size_t, std::size_t)
    {
        // A string operand is read in place: a long one is not copied first.
        const Value bv = pop();
        std::string converted;
        std::string_view b;
        if (bv.isString())
            b = bv.view();
        else
            b = converted = e.toString(bv);
        const Value a = pop();
        if (a.isString())
            push(e.appendString(a, b));
        else
            push(e.checkString(joinedText(e.toString(a), b)));
        return next();
    }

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
        const auto c = static_cast<char16_t>(toInt32(e.toNumber(pop())) & 0xffff);
        push(Value(c == 0 ? std::string() : scriptUtf8(QString(QChar(c)))));
        return next();
    }

    Result opToInteger(const Instruction&, std::size_t, std::size_t)
    {
        push(Value(static_cast<double>(toInt32(e.toNumber(pop())))));
        return next();
    }

    Result opToNumber(const Instruction&, std::size_t, std::size_t)
    {
        push(Value(e.toNumber(pop())));
        return next();
    }

    Result opToString(const Instruction&, std::size_t, std::size_t)
    {
        push(Value(e.toString(pop())));
        return next();
    }

    Result opIncrement(const Instruction&, std::size_t, std::size_t)
    {
        if (!stack.empty() && stack.back().isNumber()) {
            stack.back().n += 1;
            return next();
        }
        push(Value(e.toNumber(pop()) + 1));
        return next();
    }

    Result opDecrement(const Instruction&, std::size_t, std::size_t)
    {
        if (!stack.empty() && stack.back().isNumber()) {
            stack.back().n -= 1;
            return next();
        }
        push(Value(e.toNumber(pop()) - 1));
        return next();
    }

    // The bitwise and shift actions, each its own instance.
    template <std::uint8_t Op>
    Result bitwise()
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

    Result opRandomNumber(const Instruction&, std::size_t, std::size_t)
    {
        const double max = e.toNumber(pop());
        e.randomState = e.randomState * 1103515245u + 12345u;
        const int m = std::isnan(max) || max < 1 ? 1 : static_cast<int>(std::min(max, 2147483647.0));
        push(Value(static_cast<double>((e.randomState >> 8) % static_cast<std::uint32_t>(m))));
        return next();
    }

    Result opGetTime(const Instruction&, std::size_t, std::size_t)
    {
        push(Value(std::floor(e.nowMs())));
        return next();
    }

    Result opTrace(const Instruction&, std::size_t, std::size_t)
    {
        const Value v = pop();
        std::string line;
        try {
            line = v.isUndefined() ? std::string("undefined") : e.toString(v);
        } catch (const ScriptThrow&) {
            // The line is written before the throw goes on.
            e.trace("[type Object]");
            throw;
        }
        e.trace(line);
        return next();
    }

    Result opGetVariable(const Instruction&, std::size_t, std::size_t)
    {
        const std::string name = e.toString(pop());
        push(getVariable(name));
        return next();
    }

    Result opSetVariable(const Instruction&, std::size_t, std::size_t)
    {
        Value v = pop();
        const std::string name = e.toString(pop());
        setVariable(name, std::move(v));
        return next();
    }

    Result opDefineLocal(const Instruction&, std::size_t, std::size_t)
    {
        Value v = pop();
        const std::string name = e.toString(pop());
        ObjectPtr o = inFunction ? ensureActivation() : targetObject();
        if (o)
            e.put(o, name, std::move(v));
        return next();
    }

    Result opDefineLocal2(const Instruction&, std::size_t, std::size_t)
    {
        const std::string name = e.toString(pop());
        ObjectPtr o = inFunction ? ensureActivation() : targetObject();
        if (o && !e.hasProperty(o, name))
            e.put(o, name, Value());
        return next();
    }

    Result opGetProperty(const Instruction&, std::size_t, std::size_t)
    {
        const double index = e.toNumber(pop());
        const Value t = pop();
        DisplayObject* c = e.clipOf(t);
        if (!c) {
            const std::string path = e.toString(t);
            c = path.empty() ? targetClip() : e.resolvePath(path, targetClip());
        }
        Value out;
        const char* name = std::isnan(index) ? nullptr : ScriptEngine::propertyName(static_cast<int>(index));
        if (c && name)
            e.getClipProperty(*c, name, out);
        push(out);
        return next();
    }

    Result opSetProperty(const Instruction&, std::size_t, std::size_t)
    {
        const Value v = pop();
        const double index = e.toNumber(pop());
        const Value t = pop();
        DisplayObject* c = e.clipOf(t);
        if (!c) {
            const std::string path = e.toString(t);
            c = path.empty() ? targetClip() : e.resolvePath(path, targetClip());
        }
        const char* name = std::isnan(index) ? nullptr : ScriptEngine::propertyName(static_cast<int>(index));
        if (c && name) {
            e.setClipProperty(*c, name, v);
        } else if (name) {
            // Without a clip the value is still read as the property takes it.
            const std::string_view n = name;
            if (n == "_name")
                e.toString(v);
            else if (n != "_target" && n != "_droptarget" && n != "_url")
                e.toNumber(v);
        }
        return next();
    }

    Result opCloneSprite(const Instruction&, std::size_t, std::size_t)
    {
        const double depth = e.toNumber(pop());
        const std::string name = e.toString(pop());
        const Value source = pop();
        DisplayObject* c = e.clipOf(source);
        if (!c)
            c = e.resolvePath(e.toString(source), targetClip());
        if (c && c->kind() == DisplayObject::Kind::EditText) {
            std::vector<Value> args{Value(name), Value(depth - 16384)};
            e.duplicateClip(e.clipObject(c), args);
        } else if (c) {
            e.callMethod(Value(e.clipObject(c)), "duplicateMovieClip", {Value(name), Value(depth - 16384)});
        }
        return next();
    }

    Result opRemoveSprite(const Instruction&, std::size_t, std::size_t)
    {
        const Value t = pop();
        DisplayObject* c = e.clipOf(t);
        if (!c)
            c = e.resolvePath(e.toString(t), targetClip());
        if (c)
            e.removeClip(*c);
        return next();
    }

    Result opStartDrag(const Instruction&, std::size_t, std::size_t)
    {
        // The target is looked up first; the flags are read as numbers.
        const Value t = pop();
        DisplayObject* c = e.clipOf(t);
        if (!c)
            c = e.resolvePath(e.toString(t), targetClip());
        std::shared_ptr<DisplayObject> held = c ? e.m_stage.handleOf(*c) : nullptr;
        const bool lockCenter = e.toNumber(pop()) != 0;
        std::optional<QRectF> limits;
        if (e.toNumber(pop()) == 1) {
            const double y2 = e.toNumber(pop()), x2 = e.toNumber(pop());
            const double y1 = e.toNumber(pop()), x1 = e.toNumber(pop());
            limits = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        }
        if (held && (held->isOnStage() || !held->parent()))
            e.startDrag(*held, lockCenter, limits);
        return next();
    }

    Result opEndDrag(const Instruction&, std::size_t, std::size_t)
    {
        e.stopDrag();
        return next();
    }

    Result opCallFunction(const Instruction&, std::size_t, std::size_t end)
    {
        // The name's string is held while the call runs; a string made by
        // appending is fixed first (str()), so that nothing can grow it meanwhile.
        std::shared_ptr<const std::string> held;
        std::string converted;
        if (!stack.empty() && stack.back().isString()) {
            if (stack.back().len)
                stack.back().str();
            held = std::move(stack.back().s);
            stack.pop_back();
        } else {
            converted = e.toString(pop());
        }
        const std::string& name = held ? *held : converted;
        CallArgs args;
        args.take(stack, popCount());
        // What the function runs on: chosen here, copied once by the call.
        const ObjectPtr* self = &thisObject;
        ObjectPtr pathHolder;
        std::string var;
        std::size_t holder = scope.size();
        const bool path = pathLike(name);
        const bool split = path && splitPath(name, pathHolder, var, true) && !var.empty();
        // A path names the function and the object it runs on.
        Value fn = split ? e.get(pathHolder, var) : path ? getVariable(name, &holder) : getPlainVariable(name, &holder);
        if (split)
            self = &pathHolder;
        // A method found on a timeline in the scope chain runs on that timeline.
        if (holder < scope.size()) {
            if (holder >= 1 && scope[holder] && scope[holder]->type == Object::Type::Clip)
                self = &scope[holder];
        } else if (!path) {
            for (std::size_t i = scope.size(); i-- > 1;) {
                if (scope[i] && e.hasProperty(scope[i], name)) {
                    if (scope[i]->type == Object::Type::Clip)
                        self = &scope[i];
                    break;
                }
            }
        }
        ObjectPtr clipSelf;
        if (fn.isUndefined()) {
            // Clip methods called without a target, as older compilers write them.
            if (DisplayObject* c = targetClip()) {
                clipSelf = e.clipObject(c);
                fn = e.get(clipSelf, name);
                self = &clipSelf;
            }
        }
        if (!*self && targetClip()) {
            clipSelf = e.clipObject(targetClip());
            self = &clipSelf;
        }
        push(e.callWith(fn, *self, args.span()));
        if (baseRemoved())
            return {Result::Return, end};
        return next();
    }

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

    Result opCallMethod(const Instruction&, std::size_t, std::size_t end)
    {
        if (callOnPrimitiveString()) {
            // Its arguments' conversions may have run scripts.
            if (baseRemoved())
                return {Result::Return, end};
            return next();
        }
        MethodCall call = popMethodCall();
        const Value& object = call.object;
        const std::string& name = call.name;
        std::vector<Value>& args = call.args;
        if (name.empty()) {
            // The object itself is the function, called on nothing.
            push(e.call(object, nullptr, std::move(args)));
            return next();
        }
        if (object.isObject() && object.o->isSuper) {
            // super.method(): looked up on the parent prototype, run on this.
            const ObjectPtr sp = object.o->proto;
            push(e.call(e.get(sp, name), object.o->boundThis.lock(), std::move(args), sp ? sp->proto : nullptr));
            return next();
        }
        const ObjectPtr self = e.toObject(object);
        if (!self) {
            push({});
            return next();
        }
        const Value fn = resolveMissing(e, self, name, e.get(self, name));
        push(e.call(fn, self, std::move(args), nullptr));
        if (baseRemoved())
            return {Result::Return, end};
        return next();
    }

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
        const std::size_t n = !(count > 0) ? 0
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
        const Value args[2] = {kept > 0 ? std::move(stack[below - 1]) : Value(),
            kept > 1 ? std::move(stack[below - 2]) : Value()};
        const Value text = std::move(stack[size - 2]);
        stack.resize(base);
        push(method(e, text, std::span<const Value>(args, kept)));
        return true;
    }

    Result opNewObject(const Instruction&, std::size_t, std::size_t end)
    {
        const std::string name = e.toString(pop());
        std::vector<Value> args = popArgs();
        push(e.construct(getVariable(name), std::move(args)));
        if (baseRemoved())
            return {Result::Return, end};
        return next();
    }

    Result opNewMethod(const Instruction&, std::size_t, std::size_t end)
    {
        MethodCall call = popMethodCall();
        const Value& object = call.object;
        const std::string& name = call.name;
        std::vector<Value>& args = call.args;
        if (name.empty())
            push(e.construct(object, std::move(args)));
        else
            push(e.construct(e.getMember(object, name), std::move(args)));
        if (object.isObject() && baseRemoved())
            return {Result::Return, end};
        return next();
    }

    Result opInitArray(const Instruction&, std::size_t, std::size_t)
    {
        // A count beyond the stack makes no array and takes nothing.
        const double n = e.toNumber(pop());
        if (n > static_cast<double>(stack.size())) {
            push(Value());
            return next();
        }
        push(Value(n));
        std::vector<Value> items = popArgs();
        push(Value(e.newArray(std::move(items))));
        return next();
    }

    Result opInitObject(const Instruction&, std::size_t, std::size_t)
    {
        const double nd = e.toNumber(pop());
        std::size_t n = nd > 0 ? static_cast<std::size_t>(std::min(nd, 1e6)) : 0;
        n = std::min(n, stack.size() / 2);
        ObjectPtr o = e.newObject(e.objectProto);
        o->props.reserve(n);
        // Names that are strings already, stored where no script takes part
        // (no setter along the chain): each pair is taken where it lies,
        // the top one first, as the pairs would leave the stack.
        std::size_t done = 0;
        const std::size_t top = stack.size();
        bool named = true;
        for (std::size_t i = 0; i < n && named; ++i)
            named = stack[top - 2 - 2 * i].isString();
        if (named) {
            std::string folded;
            while (done < n) {
                const std::string& name = nameOf(stack[top - 2 - 2 * done]);
                if (!e.plainStore(*o, e.keyOf(name, folded), name, stack[top - 1 - 2 * done]))
                    break;
                ++done;
            }
            for (std::size_t i = 0; i < 2 * done; ++i)
                stack.pop_back();
            if (done == n) {
                stack.emplace_back(std::move(o));
                return next();
            }
        }
        // The pairs leave the stack before any script (a toString, a
        // setter) may work on it; their list is kept for the next object.
        std::vector<std::pair<std::string, Value>> pairs = std::move(t_sparePairs);
        pairs.clear();
        pairs.reserve(n - done);
        for (std::size_t i = done; i < n; ++i) {
            Value v = pop();
            pairs.emplace_back(e.toString(pop()), std::move(v));
        }
        for (auto& [name, value] : pairs)
            e.put(o, name, std::move(value));
        pairs.clear();
        if (pairs.capacity() <= 64)
            t_sparePairs = std::move(pairs);
        push(Value(o));
        return next();
    }

    Result opGetMember(const Instruction&, std::size_t, std::size_t)
    {
        // A member no script takes part in is read where the operands lie:
        // it replaces the object in its slot.
        if (const std::size_t n = stack.size(); n >= 2 && stack[n - 2].isObject() && stack[n - 1].isString()) {
            Value& slot = stack[n - 2];
            if (const Value* found = e.plainMember(*slot.o, nameOf(stack[n - 1]))) {
                // The object stays alive until its member is copied out of it.
                const ObjectPtr held = std::move(slot.o);
                assignValue(slot, *found);
                stack.pop_back();
                return next();
            }
        }
        const Value nameV = pop();
        const Value object = pop();
        std::string converted;
        const std::string& name = nameV.isString() ? nameV.str() : (converted = e.toString(nameV));
        Value v = e.getMember(object, name);
        if (object.isObject() && v.isUndefined())
            v = resolveMissing(e, object.o, name, std::move(v));
        push(std::move(v));
        return next();
    }

    Result opSetMember(const Instruction&, std::size_t, std::size_t)
    {
        // A store no script takes part in works on the operands in place.
        if (const std::size_t n = stack.size(); n >= 3 && stack[n - 3].isObject() && stack[n - 2].isString()) {
            const std::string& name = nameOf(stack[n - 2]);
            std::string folded;
            if (e.plainStore(*stack[n - 3].o, e.keyOf(name, folded), name, stack[n - 1])) {
                stack.pop_back();
                stack.pop_back();
                stack.pop_back();
                return next();
            }
        }
        Value v = pop();
        const Value nameV = pop();
        std::string converted;
        const std::string& name = nameV.isString() ? nameV.str() : (converted = e.toString(nameV));
        const Value object = pop();
        e.setMember(object, name, std::move(v));
        return next();
    }

    Result opDelete(const Instruction&, std::size_t, std::size_t)
    {
        const std::string name = e.toString(pop());
        const Value object = pop();
        push(Value(object.isObject() && e.deleteMember(object.o, name)));
        return next();
    }

    Result opDelete2(const Instruction&, std::size_t, std::size_t)
    {
        const std::string name = e.toString(pop());
        bool done = false;
        for (std::size_t i = scope.size(); i-- > 0 && !done;) {
            if (scope[i] && e.hasProperty(scope[i], name)) {
                done = true;
                push(Value(e.deleteMember(scope[i], name)));
            }
        }
        if (!done)
            push(Value(false));
        return next();
    }

    Result opTypeOf(const Instruction&, std::size_t, std::size_t)
    {
        push(Value(e.typeOf(pop())));
        return next();
    }

    Result opTargetPath(const Instruction&, std::size_t, std::size_t)
    {
        const Value v = pop();
        DisplayObject* c = e.clipOf(v);
        push(c ? Value(e.targetOf(c)) : Value());
        return next();
    }

    // Enumerate names its object by a variable's name, Enumerate2 gives it.
    Result opEnumerate(const Instruction&, std::size_t, std::size_t)
    {
        return pushMemberNames(getVariable(e.toString(pop())));
    }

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

    Result opInstanceOf(const Instruction&, std::size_t, std::size_t)
    {
        const Value ctor = pop();
        const Value v = pop();
        push(Value(ctor.isObject() && e.instanceOf(v, ctor.o)));
        return next();
    }

    Result opCastOp(const Instruction&, std::size_t, std::size_t)
    {
        const Value v = pop();
        const Value ctor = pop();
        push(ctor.isObject() && e.instanceOf(v, ctor.o) ? v : Value::null());
        return next();
    }

    Result opImplementsOp(const Instruction&, std::size_t, std::size_t)
    {
        const Value ctor = pop();
        std::vector<Value> ifaces = popArgs();
        if (ctor.isObject() && !ifaces.empty()) {
            // A class declares its interfaces once; later declarations are
            // ignored, even after one that named no interface at all. What
            // it keeps is each interface's prototype as it is now. The
            // prototypes are read as stored: no getter runs.
            const Property* own = ctor.o->findOwn(e.key("prototype"));
            const Value proto = own ? own->value : Value();
            if (proto.isObject() && proto.o->interfaces.empty())
                for (auto& i : ifaces) {
                    const Property* p = i.isObject() ? i.o->findOwn(e.key("prototype")) : nullptr;
                    const bool usable = p && p->value.isObject() && p->value.o->type != Object::Type::Clip;
                    proto.o->interfaces.push_back(usable ? p->value.o : nullptr);
                }
        }
        return next();
    }

    Result opExtends(const Instruction&, std::size_t, std::size_t)
    {
        const Value superclass = pop();
        const Value subclass = pop();
        if (superclass.isObject() && subclass.isObject()) {
            ObjectPtr proto = e.newObject(nullptr);
            const Value sp = e.get(superclass.o, "prototype");
            proto->proto = sp.isObject() ? sp.o : nullptr;
            proto->setOwn(e.key("__constructor__"), "__constructor__", superclass, Property::DontEnum);
            e.put(subclass.o, "prototype", Value(proto));
            if (Property* p = subclass.o->findOwn(e.key("prototype")))
                p->flags |= Property::DontEnum | Property::DontDelete;
        }
        return next();
    }

    Result opReturn(const Instruction&, std::size_t, std::size_t end)
    {
        if (stack.empty()) {
            returned = Value();
        } else {
            takeValue(returned, stack.back());
            stack.pop_back();
        }
        return {Result::Return, end};
        return next();
    }

    Result opThrow(const Instruction&, std::size_t, std::size_t)
    {
        throw ScriptThrow{pop()};
        return next();
    }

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

    Result opWith(const Instruction& in, std::size_t begin, std::size_t end)
    {
        const Value obj = pop();
        const std::size_t blockEnd = std::min<std::size_t>(end, in.next + std::size_t{in.with.size});
        ObjectPtr o = e.toObject(obj);
        if (o && scope.size() < 64) {
            scope.push_back(o);
            Result res;
            try {
                res = exec(in.next, blockEnd);
            } catch (...) {
                scope.pop_back();
                throw;
            }
            scope.pop_back();
            if (res.kind == Result::Return)
                return res;
            if (res.kind == Result::Jump) {
                if (res.pc < begin || res.pc > end)
                    return res;
                return goTo(res.pc);
            }
        }
        return goTo(blockEnd);
    }

    Result opTry(const Instruction& in, std::size_t begin, std::size_t end)
    {
        const TryRecord blocks = in.tryBlock;
        // A copy: the blocks below may decode more of the code.
        const std::string catchName = blocks.catchInRegister ? std::string() : code->string(blocks.catchName);
        const int catchReg = blocks.catchInRegister ? int{blocks.catchRegister} : -1;
        const std::size_t trySize = blocks.trySize, catchSize = blocks.catchSize, finallySize = blocks.finallySize;
        const std::size_t tryEnd = std::min(end, in.next + trySize);
        const std::size_t catchEnd = std::min(end, tryEnd + catchSize);
        const std::size_t finallyEnd = std::min(end, catchEnd + finallySize);
        Result res;
        bool pending = false;
        ScriptThrow pendingThrow;
        const std::size_t depth = stack.size();
        try {
            res = exec(in.next, tryEnd);
        } catch (ScriptThrow& t) {
            // What the try block pushed is dropped; what it popped stays gone.
            if (stack.size() > depth)
                stack.resize(depth);
            if (blocks.catchBlock) {
                if (catchReg >= 0) {
                    if (Value* v = reg(static_cast<std::size_t>(catchReg)))
                        *v = t.value;
                } else {
                    setVariable(catchName, t.value);
                }
                try {
                    res = exec(tryEnd, catchEnd);
                } catch (ScriptThrow& t2) {
                    pending = true;
                    pendingThrow = t2;
                }
            } else {
                pending = true;
                pendingThrow = t;
            }
        }
        // The try and catch blocks end with a jump over what follows them.
        if (res.kind == Result::Jump && res.pc >= tryEnd && res.pc <= finallyEnd)
            res = {Result::Done, finallyEnd};
        if (blocks.finallyBlock) {
            const Value saved = returned;
            Result fin = exec(catchEnd, finallyEnd);
            if (fin.kind != Result::Done) {
                // A return or jump in the finally block wins.
                res = fin;
                pending = false;
            } else {
                returned = saved;
            }
        }
        if (pending)
            throw pendingThrow;
        if (res.kind == Result::Return)
            return res;
        if (res.kind == Result::Jump) {
            if (res.pc < begin || res.pc > end)
                return res;
            return goTo(res.pc);
        }
        return goTo(finallyEnd);
    }

    Result opCall(const Instruction&, std::size_t, std::size_t)
    {
        const Value frame = pop();
        DisplayObject* c = targetClip();
        std::string f = e.toString(frame);
        const auto colon = f.rfind(':');
        if (colon != std::string::npos) {
            c = e.resolvePath(std::string_view(f).substr(0, colon), c);
            f = f.substr(colon + 1);
        }
        if (c && c->timeline()) {
            int index = -1;
            std::size_t n = 0;
            if (isArrayIndex(f, n))
                index = static_cast<int>(std::min<std::size_t>(n, 1u << 30)) - 1;
            else
                index = c->timeline()->frameOfLabel(f);
            if (index >= 0 && index < c->frameCount()) {
                // The frame's blocks may remove the clip: it stays alive until the last one.
                const std::shared_ptr<DisplayObject> held = e.m_stage.handleOf(*c);
                const Frame& fr = c->timeline()->frames[static_cast<std::size_t>(index)];
                for (const Bytes& block : fr.actions)
                    if (held)
                        e.runBlockOn(block, held);
            }
        }
        return next();
    }
};

std::array<ScriptInterpreter::Handler, 256> ScriptInterpreter::makeHandlers()
{
    std::array<Handler, 256> t;
    t.fill(&run<&ScriptInterpreter::opNothing>);
    t[ActionNextFrame] = &run<&ScriptInterpreter::opNextFrame>;
    t[ActionPreviousFrame] = &run<&ScriptInterpreter::opPreviousFrame>;
    t[ActionPlay] = &run<&ScriptInterpreter::opPlay>;
    t[ActionStop] = &run<&ScriptInterpreter::opStop>;
    t[ActionToggleQuality] = &run<&ScriptInterpreter::opToggleQuality>;
    t[ActionStopSounds] = &run<&ScriptInterpreter::opStopAllSounds>;
    t[ActionGotoFrame] = &run<&ScriptInterpreter::opGotoFrame>;
    t[ActionGoToLabel] = &run<&ScriptInterpreter::opGoToLabel>;
    t[ActionGotoFrame2] = &run<&ScriptInterpreter::opGotoFrame2>;
    t[ActionGetURL] = &run<&ScriptInterpreter::opGetURL>;
    t[ActionGetURL2] = &run<&ScriptInterpreter::opGetURL2>;
    t[ActionFSCommand2] = &run<&ScriptInterpreter::opFSCommand2>;
    t[ActionWaitForFrame] = &run<&ScriptInterpreter::opWaitForFrame>;
    t[ActionWaitForFrame2] = &run<&ScriptInterpreter::opWaitForFrame2>;
    t[ActionSetTarget] = &run<&ScriptInterpreter::opSetTarget>;
    t[ActionSetTarget2] = &run<&ScriptInterpreter::opSetTarget2>;
    t[ActionPush] = &run<&ScriptInterpreter::opPush>;
    t[ActionPop] = &run<&ScriptInterpreter::opPop>;
    t[ActionPushDuplicate] = &run<&ScriptInterpreter::opPushDuplicate>;
    t[ActionStackSwap] = &run<&ScriptInterpreter::opStackSwap>;
    t[ActionConstantPool] = &run<&ScriptInterpreter::opConstantPool>;
    t[ActionStoreRegister] = &run<&ScriptInterpreter::opStoreRegister>;
    t[ActionJump] = &run<&ScriptInterpreter::opJump>;
    t[ActionIf] = &run<&ScriptInterpreter::opIf>;
    t[ActionAdd] = &run<&ScriptInterpreter::opAdd>;
    t[ActionSubtract] = &run<&ScriptInterpreter::opSubtract>;
    t[ActionMultiply] = &run<&ScriptInterpreter::opMultiply>;
    t[ActionDivide] = &run<&ScriptInterpreter::opDivide>;
    t[ActionModulo] = &run<&ScriptInterpreter::opModulo>;
    t[ActionAdd2] = &run<&ScriptInterpreter::opAdd2>;
    t[ActionEquals] = &run<&ScriptInterpreter::opEquals>;
    t[ActionLess] = &run<&ScriptInterpreter::opLess>;
    t[ActionAnd] = &run<&ScriptInterpreter::opAnd>;
    t[ActionOr] = &run<&ScriptInterpreter::opOr>;
    t[ActionNot] = &run<&ScriptInterpreter::opNot>;
    t[ActionLess2] = &run<&ScriptInterpreter::opLess2>;
    t[ActionGreater] = &run<&ScriptInterpreter::opGreater>;
    t[ActionEquals2] = &run<&ScriptInterpreter::opEquals2>;
    t[ActionStrictEquals] = &run<&ScriptInterpreter::opStrictEquals>;
    t[ActionStringEquals] = &run<&ScriptInterpreter::opStringEquals>;
    t[ActionStringLess] = &run<&ScriptInterpreter::opStringLess>;
    t[ActionStringGreater] = &run<&ScriptInterpreter::opStringGreater>;
    t[ActionStringAdd] = &run<&ScriptInterpreter::opStringAdd>;
    t[ActionStringLength] = &run<&ScriptInterpreter::opStringLength>;
    t[ActionMBStringLength] = &run<&ScriptInterpreter::opMBStringLength>;
    t[ActionStringExtract] = &run<&ScriptInterpreter::opStringExtract>;
    t[ActionMBStringExtract] = &run<&ScriptInterpreter::opMBStringExtract>;
    t[ActionCharToAscii] = &run<&ScriptInterpreter::opCharToAscii>;
    t[ActionMBCharToAscii] = &run<&ScriptInterpreter::opMBCharToAscii>;
    t[ActionAsciiToChar] = &run<&ScriptInterpreter::opAsciiToChar>;
    t[ActionMBAsciiToChar] = &run<&ScriptInterpreter::opMBAsciiToChar>;
    t[ActionToInteger] = &run<&ScriptInterpreter::opToInteger>;
    t[ActionToNumber] = &run<&ScriptInterpreter::opToNumber>;
    t[ActionToString] = &run<&ScriptInterpreter::opToString>;
    t[ActionIncrement] = &run<&ScriptInterpreter::opIncrement>;
    t[ActionDecrement] = &run<&ScriptInterpreter::opDecrement>;
    t[ActionBitAnd] = &run<&ScriptInterpreter::opBitAnd>;
    t[ActionBitOr] = &run<&ScriptInterpreter::opBitOr>;
    t[ActionBitXor] = &run<&ScriptInterpreter::opBitXor>;
    t[ActionBitLShift] = &run<&ScriptInterpreter::opBitLShift>;
    t[ActionBitRShift] = &run<&ScriptInterpreter::opBitRShift>;
    t[ActionBitURShift] = &run<&ScriptInterpreter::opBitURShift>;
    t[ActionRandomNumber] = &run<&ScriptInterpreter::opRandomNumber>;
    t[ActionGetTime] = &run<&ScriptInterpreter::opGetTime>;
    t[ActionTrace] = &run<&ScriptInterpreter::opTrace>;
    t[ActionGetVariable] = &run<&ScriptInterpreter::opGetVariable>;
    t[ActionSetVariable] = &run<&ScriptInterpreter::opSetVariable>;
    t[ActionDefineLocal] = &run<&ScriptInterpreter::opDefineLocal>;
    t[ActionDefineLocal2] = &run<&ScriptInterpreter::opDefineLocal2>;
    t[ActionGetProperty] = &run<&ScriptInterpreter::opGetProperty>;
    t[ActionSetProperty] = &run<&ScriptInterpreter::opSetProperty>;
    t[ActionCloneSprite] = &run<&ScriptInterpreter::opCloneSprite>;
    t[ActionRemoveSprite] = &run<&ScriptInterpreter::opRemoveSprite>;
    t[ActionStartDrag] = &run<&ScriptInterpreter::opStartDrag>;
    t[ActionEndDrag] = &run<&ScriptInterpreter::opEndDrag>;
    t[ActionCallFunction] = &run<&ScriptInterpreter::opCallFunction>;
    t[ActionCallMethod] = &run<&ScriptInterpreter::opCallMethod>;
    t[ActionNewObject] = &run<&ScriptInterpreter::opNewObject>;
    t[ActionNewMethod] = &run<&ScriptInterpreter::opNewMethod>;
    t[ActionInitArray] = &run<&ScriptInterpreter::opInitArray>;
    t[ActionInitObject] = &run<&ScriptInterpreter::opInitObject>;
    t[ActionGetMember] = &run<&ScriptInterpreter::opGetMember>;
    t[ActionSetMember] = &run<&ScriptInterpreter::opSetMember>;
    t[ActionDelete] = &run<&ScriptInterpreter::opDelete>;
    t[ActionDelete2] = &run<&ScriptInterpreter::opDelete2>;
    t[ActionTypeOf] = &run<&ScriptInterpreter::opTypeOf>;
    t[ActionTargetPath] = &run<&ScriptInterpreter::opTargetPath>;
    t[ActionEnumerate] = &run<&ScriptInterpreter::opEnumerate>;
    t[ActionEnumerate2] = &run<&ScriptInterpreter::opEnumerate2>;
    t[ActionInstanceOf] = &run<&ScriptInterpreter::opInstanceOf>;
    t[ActionCastOp] = &run<&ScriptInterpreter::opCastOp>;
    t[ActionImplementsOp] = &run<&ScriptInterpreter::opImplementsOp>;
    t[ActionExtends] = &run<&ScriptInterpreter::opExtends>;
    t[ActionReturn] = &run<&ScriptInterpreter::opReturn>;
    t[ActionThrow] = &run<&ScriptInterpreter::opThrow>;
    t[ActionDefineFunction] = &run<&ScriptInterpreter::opDefineFunction>;
    t[ActionDefineFunction2] = &run<&ScriptInterpreter::opDefineFunction2>;
    t[ActionWith] = &run<&ScriptInterpreter::opWith>;
    t[ActionTry] = &run<&ScriptInterpreter::opTry>;
    t[ActionCall] = &run<&ScriptInterpreter::opCall>;
    return t;
}

namespace {
const std::array<ScriptInterpreter::Handler, 256> kHandlers = ScriptInterpreter::makeHandlers();
} // namespace

ScriptInterpreter::Result ScriptInterpreter::execLoop(std::size_t begin, std::size_t end)
{
    DecodedCode& dc = *code;
    const Instruction* in = dc.instructionAt(begin);
    for (;;) {
        // Only the end marker ends where it starts: any other instruction
        // that ends within the range starts inside it.
        if (in->next > end || in->op == ActionEnd) [[unlikely]] {
            if (in->pc >= end)
                return {Result::Done, end};
            if (in->op == ActionEnd)
                return {Result::Return, in->pc + std::size_t{1}};
            // A record running past the block (or the with or try block) ends it.
            return {Result::Return, end};
        }
        const Result r = kHandlers[in->op](*this, *in, begin, end);
        if (r.kind == Result::Next) {
            in = dc.instructionAfter(*in);
        } else if (r.kind == Result::Skip) {
            // Passed over by their bytes, up to where the range ends (the
            // check above then ends the run).
            in = dc.instructionAfter(*in);
            for (std::size_t left = r.pc; left > 0 && in->next <= end && in->op != ActionEnd; --left)
                in = dc.instructionAt(in->next);
        } else if (r.kind == Result::Goto) {
            // Only a jump can make a block run long: the clock is read every
            // so many of them, not every instruction.
            if (++steps >= 64) {
                steps = 0;
                e.checkBudget();
            }
            // A jump's destination never changes: found once, then kept.
            const bool jump = in->op == ActionJump || in->op == ActionIf;
            if (jump && in->jumpTarget) {
                in = in->jumpTarget;
            } else {
                const Instruction* to = dc.instructionAt(r.pc);
                if (jump)
                    in->jumpTarget = to;
                in = to;
            }
        } else {
            return r;
        }
    }
}

// ------------------------------------------------------------ engine: runs

void ScriptEngine::runBlock(Bytes code, DisplayObject* self, std::shared_ptr<const void> keep)
{
    if (!self)
        return;
    std::shared_ptr<DisplayObject> shared = m_stage.handleOf(*self);
    if (shared)
        runBlockOn(code, shared, std::move(keep));
}

void ScriptEngine::runBlockOn(Bytes code, const std::shared_ptr<DisplayObject>& shared, std::shared_ptr<const void> keep)
{
    if (!shared || code.empty() || m_budgetHit)
        return;
    DisplayObject* self = shared.get();
    // A loaded movie's code runs under its own movie's rules.
    VersionScope versionScope(m_version, self->sourceMovie() ? self->sourceMovie()->version() : movie().version());
    ScriptInterpreter in(*this);
    const std::shared_ptr<const void> owner = keep ? std::move(keep) : std::static_pointer_cast<const void>(m_stage.moviePtr());
    in.keep = &owner;
    in.original = shared;
    in.target = in.original;
    in.scope.assign({global, clipObject(self)});
    in.thisObject = in.scope[1];
    // Blocks without a constant pool of their own use the last one declared
    // (a block run inside this one may declare another meanwhile).
    const std::shared_ptr<const std::vector<Value>> startPool = m_lastPool;
    in.constants = &startPool;
    std::shared_ptr<DecodedCode> decoded;
    // The block's registers are the ones functions without registers of their own use.
    ScriptRegisters* outerRegisters = m_globalRegisters;
    m_globalRegisters = &in.regs;
    ScriptInterpreter* const caller = std::exchange(m_running, &in);
    ++m_depth;
    try {
        decoded = decodedBlock(code, owner);
        in.code = decoded.get();
        in.exec(0, code.size());
    } catch (const ScriptThrow& t) {
        // An uncaught throw ends the block.
        reportUncaught(t.value);
    } catch (const ScriptAbort& a) {
        stopScripts(a.message);
    } catch (const std::bad_alloc&) {
        stopScripts(kScriptMemoryMessage);
    }
    --m_depth;
    m_running = caller;
    m_globalRegisters = outerRegisters;
    m_lastPool = *in.constants;
    if (m_depth == 0 && m_stack.size() > 64)
        m_stack.erase(m_stack.begin(), m_stack.end() - 64);
}

std::shared_ptr<DecodedCode> ScriptEngine::decodedBlock(std::span<const std::uint8_t> code, const std::shared_ptr<const void>& owner)
{
    // Callers may hand in bytes their owner does not hold (a block of a
    // loaded movie, a test's buffer): the bytes' own hash tells a reused
    // address apart, for a fraction of what decoding costs.
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
    auto same = [&owner, hash](const DecodedEntry& entry) {
        return entry.hash == hash && !entry.owner.expired() && !entry.owner.owner_before(owner)
            && !owner.owner_before(entry.owner);
    };
    if (auto it = m_decoded.find(code.data()); it != m_decoded.end() && it->second.size == code.size() && same(it->second))
        return it->second.code;
    // Blocks of movies gone leave; past a bound the whole cache goes (the
    // blocks running keep their own).
    if (m_decoded.size() >= 4096 || m_decodedBytes > (std::size_t(64) << 20)) {
        std::erase_if(m_decoded, [](const auto& entry) { return entry.second.owner.expired(); });
        if (m_decoded.size() >= 4096 || m_decodedBytes > (std::size_t(64) << 20))
            m_decoded.clear();
        m_decodedBytes = 0;
        for (const auto& entry : m_decoded)
            m_decodedBytes += entry.second.code->bytes();
    }
    auto decoded = std::make_shared<DecodedCode>(code, movieTextEncoding(m_version));
    decoded->at(0);
    charge(decoded->bytes());
    DecodedEntry& entry = m_decoded[code.data()];
    if (entry.code)
        m_decodedBytes -= std::min(m_decodedBytes, entry.code->bytes());
    entry = {code.size(), hash, owner, decoded};
    m_decodedBytes += decoded->bytes();
    return decoded;
}

void ScriptEngine::checkDepth(bool calling) const
{
    if ((calling && m_depth >= m_limits.maxCallDepth)
        || reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < scriptStackFloor())
        throw ScriptAbort{kScriptRecursionMessage};
}

void ScriptEngine::endEscapedScript()
{
    const auto atRest = [this] {
        m_depth = 0;
        m_running = nullptr;
        m_globalRegisters = nullptr;
        m_stack.clear();
        m_accessorsRunning.clear();
        m_newObject = nullptr;
        m_newBySuper = m_constructNext = m_inConstructor = false;
    };
    atRest();
    shielded([] { throw; });
    atRest();
}

void ScriptEngine::stopScripts(const char* message)
{
    const bool first = !m_budgetHit;
    m_budgetHit = true;
    if (!message)
        return;
    if (message == kScriptSlowMessage)
        m_halted = true;
    m_stopMessage = message;
    if (first && onScriptsStopped)
        onScriptsStopped(m_stopMessage);
}

void ScriptEngine::reportUncaught(const Value& thrown)
{
    std::string text;
    try {
        text = thrown.isUndefined() ? std::string("undefined") : toString(thrown);
    } catch (const ScriptThrow&) {
        text = "[type Object]";
    } catch (const ScriptAbort& a) {
        stopScripts(a.message);
        return;
    }
    trace("Warning: Uncaught exception, " + text);
}

void ScriptEngine::throwError(const std::string& message)
{
    throw ScriptThrow{Value(newError(message))};
}

Value ScriptEngine::checkString(std::string s)
{
    if (s.size() > m_limits.maxStringLength)
        s.resize(m_limits.maxStringLength);
    charge(s.size());
    return Value(std::move(s));
}

Value ScriptEngine::appendString(const Value& head, std::string_view tail)
{
    if (joinsHalves(head.view(), tail))
        return checkString(joinedHalves(head.view(), tail));
    const std::size_t size = head.view().size();
    // A string at the cap stays itself: the text past the cap is dropped, and
    // a loop appending to it must not copy the whole cap every time.
    if (size == m_limits.maxStringLength)
        return head;
    if (size > m_limits.maxStringLength)
        return checkString(std::string(head.view()));
    tail = tail.substr(0, m_limits.maxStringLength - size);
    charge(tail.size());
    Value out = appendText(head, tail);
    if (out.s != head.s)
        charge(out.s->capacity() - tail.size()); // a new buffer: head's copy and the room reserved
    return out;
}

// ------------------------------------------------------------ calls

Value ScriptEngine::call(const Value& fnValue, const ObjectPtr& thisObject, std::vector<Value> args, const ObjectPtr& superProto)
{
    const bool constructs = std::exchange(m_constructNext, false);
    if (!fnValue.isObject() || !(fnValue.o->isFunction() || fnValue.o->isSuper))
        return {};
    const ObjectPtr fn = fnValue.o;
    checkDepth(true);
    const DepthGuard guard(m_depth);
    if (fn->native) {
        // The caller's reference may point into storage the callee changes.
        const ObjectPtr self = thisObject;
        Value r = fn->native(*this, self, args);
        keepArgs(args);
        return r;
    }
    if (!fn->script)
        return {};
    return runFunction(fn, thisObject, args, &args, superProto, constructs);
}

Value ScriptEngine::callWith(const Value& fnValue, const ObjectPtr& thisObject, std::span<Value> args)
{
    // Only a script function takes its arguments where they lie; the rest
    // want them as a list.
    if (!fnValue.isObject() || !fnValue.o->script || fnValue.o->native) {
        std::vector<Value> list = spareArgs();
        list.reserve(args.size());
        for (Value& v : args)
            takeValue(list.emplace_back(), v);
        return call(fnValue, thisObject, std::move(list));
    }
    const bool constructs = std::exchange(m_constructNext, false);
    if (!fnValue.o->isFunction() && !fnValue.o->isSuper)
        return {};
    checkDepth(true);
    const DepthGuard guard(m_depth);
    // The caller holds `fnValue` for the length of the call.
    return runFunction(fnValue.o, thisObject, args, nullptr, nullptr, constructs);
}

// A call's `this` is no variable a script can delete.
constexpr std::uint16_t kThisFlags = Property::DontEnum | Property::DontDelete;

Value ScriptEngine::runFunction(const ObjectPtr& fn, const ObjectPtr& thisObject, std::span<Value> args,
    std::vector<Value>* spent, const ObjectPtr& superProto, bool constructs)
{
    struct ConstructorFlag {
        bool& flag;
        bool saved;
        ConstructorFlag(bool& f, bool now) : flag(f), saved(std::exchange(f, now)) {}
        ~ConstructorFlag() { flag = saved; }
    } constructorFlag(m_inConstructor, constructs);
    const ScriptFunction& f = *fn->script;
    const FunctionDecl& d = *f.decl;
    // A function keeps the rules of the movie that defined it, whoever calls
    // it. Functions came with version 5: inside one a version 4 movie keeps
    // its rules.
    VersionScope versionScope(m_version, std::max(f.version > 0 ? f.version : m_version, 5));
    std::shared_ptr<DisplayObject> timeline = f.target.lock();
    // Up to version 5 a function works on the timeline of the code calling it.
    if (m_version <= 5 && m_running && m_running->targetClip())
        timeline = m_stage.handleOf(*m_running->targetClip());
    // A function whose timeline was removed works on the clip it is called
    // on, else on the root.
    if (!timeline || timeline->detached()) {
        DisplayObject* on = clipOf(thisObject);
        timeline = on && on->isOnStage() ? m_stage.handleOf(*on) : m_stage.rootHandle();
    }
    // `this` is the call's own copy: the caller's reference may point into
    // storage the callee changes.
    ScriptInterpreter in(*this, d.v2 ? static_cast<std::size_t>(std::max(0, d.registerCount)) : 4, thisObject,
        std::move(timeline));
    const ObjectPtr& self = in.thisObject;
    if (!d.body)
        d.body = decodedBlock(f.code, f.keep);
    // `fn` holds the function, and with it the body, its bytes and its pool.
    in.code = d.body.get();
    in.keep = &f.keep;
    in.constants = &f.constants;
    // Up to version 5 a function keeps no scope of where it was made (no
    // with block, no outer call's variables): it sees its timeline alone.
    if (m_version <= 5 && in.target)
        in.scope.assign({global, clipObject(in.target.get())});
    else
        in.scope.borrow(f.scope);
    in.clipScope = std::min<std::size_t>(1, in.scope.size());
    // The timeline scope of the function is the one it was defined in.
    for (std::size_t i = in.scope.size(); i-- > 0;) {
        if (in.scope[i] && in.scope[i]->type == Object::Type::Clip) {
            in.clipScope = i;
            break;
        }
    }
    in.inFunction = true;
    in.callee = fn;
    in.activationSlot = in.scope.size();
    // A DefineFunction2 function says what it uses: the activation object,
    // `arguments` and `super` are made only when it asks for them (a plain
    // DefineFunction always has them all).
    const FunctionFlags& flags = d.flags;
    // super: the prototype above the one holding the method.
    ObjectPtr super;
    if (!flags.suppressSuper) {
        super = superProto;
        if (!super && self && self->proto)
            super = self->proto->proto;
    }
    // A variable is made when the function neither preloads nor suppresses it.
    const bool thisVariable = !flags.preloadThis && !flags.suppressThis;
    const bool argumentsVariable = !flags.preloadArguments && !flags.suppressArguments;
    const bool superVariable = !flags.preloadSuper && !flags.suppressSuper && super;
    const bool wantsArguments = argumentsVariable || (flags.preloadArguments && !flags.suppressArguments);
    const bool wantsActivation = thisVariable || argumentsVariable || superVariable
        || std::any_of(d.params.begin(), d.params.end(), [](const auto& p) { return p.first <= 0; });
    ObjectPtr activation = wantsActivation ? in.ensureActivation() : nullptr;
    ObjectPtr argsArray;
    if (wantsArguments) {
        argsArray = newArray(std::vector<Value>(args.begin(), args.end()));
        argsArray->setOwn(key("callee"), "callee", Value(fn), Property::DontEnum);
        // The function whose code made the call; null from a timeline's code.
        const ObjectPtr& caller = m_running ? m_running->callee : nullptr;
        argsArray->setOwn(key("caller"), "caller", caller ? Value(caller) : Value::null(), Property::DontEnum);
    }
    if (d.v2) {
        std::size_t reg = 1;
        auto preload = [&](Value v) {
            if (reg < in.regs.size())
                in.regs[reg] = std::move(v);
            ++reg;
        };
        // Suppressing wins over preloading; what is preloaded is no variable.
        if (flags.preloadThis && !flags.suppressThis)
            preload(self ? Value(self) : Value());
        if (flags.preloadArguments && !flags.suppressArguments)
            preload(Value(argsArray));
        if (flags.preloadSuper && !flags.suppressSuper)
            preload(self ? Value(makeSuper(super, self)) : Value());
        if (flags.preloadRoot)
            preload(Value(clipObject(rootOf(in.original.get()))));
        // A timeline without a parent takes no register for it.
        if (flags.preloadParent && in.original && in.original->parent())
            preload(Value(clipObject(in.original->parent())));
        if (flags.preloadGlobal)
            preload(Value(global));
        if (thisVariable)
            activation->setOwn(key("this"), "this", self ? Value(self) : Value(), kThisFlags);
        if (argumentsVariable)
            activation->setOwn(key("arguments"), "arguments", Value(argsArray), Property::DontEnum);
        if (superVariable)
            activation->setOwn(key("super"), "super", Value(makeSuper(super, self)), Property::DontEnum);
    } else {
        activation->setOwn(key("this"), "this", self ? Value(self) : Value(), kThisFlags);
        activation->setOwn(key("arguments"), "arguments", Value(argsArray), Property::DontEnum);
        if (super)
            activation->setOwn(key("super"), "super", Value(makeSuper(super, self)), Property::DontEnum);
    }
    // The arguments array has its own copies: the parameters take the values.
    for (std::size_t i = 0; i < d.params.size(); ++i) {
        const auto& [reg, name] = d.params[i];
        if (d.v2 && reg > 0) {
            // A missing argument still clears what was preloaded there.
            if (static_cast<std::size_t>(reg) < in.regs.size()) {
                Value& to = in.regs[static_cast<std::size_t>(reg)];
                if (i < args.size())
                    takeValue(to, args[i]);
                else
                    to = Value();
            }
        } else {
            activation->setOwn(key(name), name, i < args.size() ? std::move(args[i]) : Value());
        }
    }
    if (spent)
        keepArgs(*spent);
    ScriptInterpreter* const caller = std::exchange(m_running, &in);
    struct Restore {
        ScriptInterpreter*& running;
        ScriptInterpreter* caller;
        ~Restore() { running = caller; }
    } restore{m_running, caller};
    // The depth and the stack were checked above.
    in.execLoop(0, f.code.size());
    return std::move(in.returned);
}

struct ScriptEngine::NewScope {
    ScriptEngine& e;
    const Object* outer;
    bool outerBySuper;
    NewScope(ScriptEngine& engine, const Object* o, bool bySuper)
        : e(engine), outer(std::exchange(engine.m_newObject, o)), outerBySuper(std::exchange(engine.m_newBySuper, bySuper))
    {
    }
    ~NewScope()
    {
        e.m_newObject = outer;
        e.m_newBySuper = outerBySuper;
    }
    NewScope(const NewScope&) = delete;
    NewScope& operator=(const NewScope&) = delete;
};

// super as a value: calling it runs the parent constructor, its members are
// the parent prototype's, `this` stays.
ObjectPtr ScriptEngine::makeSuper(const ObjectPtr& proto, const ObjectPtr& thisObject)
{
    ObjectPtr s = newObject(proto);
    // super() finds its class by how far up `this`'s chain the level holding
    // the method lies, read when it is called: a method that gives `this`
    // other prototypes before calling super() reaches the class they name.
    int depth = -1;
    {
        int steps = 0;
        for (const Object* o = thisObject.get(); o && steps < kMaxProtoChain; o = o->proto.get(), ++steps) {
            if (o->proto == proto) {
                depth = steps;
                break;
            }
        }
    }
    std::weak_ptr<Object> weakThis = thisObject;
    std::weak_ptr<Object> weakProto = proto;
    s->native = [weakThis, weakProto, depth](ScriptEngine& e, const ObjectPtr&, std::vector<Value>& args) -> Value {
        ObjectPtr base = weakProto.lock();
        if (!base)
            return {};
        const ObjectPtr self = weakThis.lock();
        // The class below the parent names its parent in __constructor__
        // (an extended prototype has no constructor of its own).
        Value ctor;
        Object* holder = self.get();
        for (int i = 0; i < depth && holder; ++i)
            holder = holder->proto.get();
        if (depth >= 0 && holder) {
            if (const Property* c = holder->findOwn(e.key("__constructor__")))
                ctor = c->value;
            if (holder->proto)
                base = holder->proto;
        }
        if (!ctor.isObject())
            ctor = e.get(base, "constructor");
        if (ctor.isObject() && ctor.o->native && self)
            return e.constructInto(ctor, self, args);
        return e.call(ctor, self, args, base->proto);
    };
    s->boundThis = thisObject;
    s->isSuper = true;
    return s;
}

Value ScriptEngine::constructInto(const Value& ctor, const ObjectPtr& self, std::vector<Value> args)
{
    // A built-in class sets up its native part on the object super() hands
    // it, as `new` does on a fresh one; what it answers is super()'s value.
    const NewScope scope(*this, self.get(), true);
    Value r = call(ctor, self, std::move(args));
    constructionRefused = false;
    return r;
}

Value ScriptEngine::callMethod(const Value& object, const std::string& name, std::vector<Value> args)
{
    ObjectPtr self = toObject(object);
    if (!self)
        return {};
    return call(get(self, name), self, std::move(args));
}

Value ScriptEngine::construct(const Value& ctor, std::vector<Value> args)
{
    if (!ctor.isObject() || !ctor.o->isFunction())
        return {};
    ObjectPtr o = newObject(nullptr);
    const Value proto = get(ctor.o, "prototype");
    o->proto = proto.isObject() ? proto.o : objectProto;
    o->setOwn(key("__constructor__"), "__constructor__", ctor, Property::DontEnum);
    if (version() < 7)
        o->setOwn(key("constructor"), "constructor", ctor, Property::DontEnum);
    if (ctor.o->native) {
        // Built-in classes may answer an object of their own (a wrapper, a date).
        Value r;
        {
            const NewScope scope(*this, o.get(), false);
            r = call(ctor, o, std::move(args));
        }
        if (std::exchange(constructionRefused, false))
            return {};
        if (r.isObject() && r.o != o && r.o->type != Object::Type::Plain)
            return r;
        return Value(o);
    }
    m_constructNext = true;
    const Value r = call(ctor, o, std::move(args));
    (void)r;
    return Value(o);
}

// ------------------------------------------------------------ the running activation

int ScriptEngine::activationVersion() const
{
    return activationMovie().version();
}

const Movie& ScriptEngine::movieOf(const DisplayObject* clip) const
{
    return clip && clip->sourceMovie() ? *clip->sourceMovie() : m_stage.movie();
}

const Movie& ScriptEngine::activationMovie() const
{
    return movieOf(m_running ? m_running->original.get() : nullptr);
}

std::string ScriptEngine::sandboxType() const
{
    const DisplayObject* c = m_running ? m_running->original.get() : nullptr;
    std::string address = movieUrl;
    for (const DisplayObject* o = c; o; o = o->parent())
        if (o->isLoadedRoot() || !o->url().empty()) {
            address = resolvedAddress(o->url());
            break;
        }
    const auto network = [](std::string_view a) {
        const auto starts = [a](std::string_view scheme) {
            return a.size() >= scheme.size()
                && std::equal(scheme.begin(), scheme.end(), a.begin(),
                    [](char x, char y) { return x == std::tolower(static_cast<unsigned char>(y)); });
        };
        return starts("http://") || starts("https://");
    };
    if (network(address))
        return "remote";
    const Movie& own = c && c->sourceMovie() ? *c->sourceMovie() : m_stage.movie();
    return own.asksForNetwork() ? "localWithNetwork" : "localWithFile";
}

} // namespace flash
