// The interpreter of the virtual machine: the dispatch loop, a handler for
// each instruction, and the runs of blocks.

#include "Player/Script/ScriptInterpreterImpl.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <pthread.h>

namespace flash {

const char* const kScriptSlowMessage =
    "A script in this movie was making it run slowly: the movie's scripts were stopped.";
const char* const kScriptRecursionMessage =
    "More than 256 levels of recursion were reached in one action list (probably an endless loop): the movie's scripts were stopped for this frame.";
const char* const kScriptMemoryMessage =
    "The scripts of this movie asked for more memory than the player allows a movie: its scripts were stopped for this frame.";

namespace {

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

} // namespace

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
namespace {
thread_local std::vector<std::vector<Value>> t_spareArgs;
} // namespace

std::vector<Value> spareArgs()
{
    if (t_spareArgs.empty())
        return {};
    std::vector<Value> v = std::move(t_spareArgs.back());
    t_spareArgs.pop_back();
    return v;
}

void keepArgs(std::vector<Value>& v)
{
    v.clear();
    if (t_spareArgs.size() < 64 && v.capacity() > 0 && v.capacity() <= 64)
        t_spareArgs.push_back(std::move(v));
}

inline ScriptInterpreter::Result ScriptInterpreter::opNextFrame(const Instruction&, std::size_t, std::size_t)
{
    stepFrame(1);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opPreviousFrame(const Instruction&, std::size_t, std::size_t)
{
    stepFrame(-1);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opPlay(const Instruction&, std::size_t, std::size_t)
{
    if (DisplayObject* c = targetClip())
        c->play();
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStop(const Instruction&, std::size_t, std::size_t)
{
    if (DisplayObject* c = targetClip())
        c->stop();
    return next();
}

// The player has one quality setting of its own: toggling it changes nothing a movie can see.
inline ScriptInterpreter::Result ScriptInterpreter::opToggleQuality(const Instruction&, std::size_t, std::size_t)
{
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStopAllSounds(const Instruction&, std::size_t, std::size_t)
{
    if (e.onSound) {
        SoundInfo info;
        info.syncStop = true;
        e.onSound(nullptr, info); // no sound: every sound stops
    }
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGotoFrame(const Instruction& in, std::size_t, std::size_t)
{
    if (DisplayObject* c = targetClip())
        e.gotoFrameIndex(*c, in.gotoFrame.frame, false);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGoToLabel(const Instruction& in, std::size_t, std::size_t)
{
    if (DisplayObject* c = targetClip())
        e.gotoFrame(*c, Value(code->string(in.goToLabel.label)), false);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGotoFrame2(const Instruction& in, std::size_t, std::size_t)
{
    // Every value names its frame by its string: false and undefined are labels.
    Value frame = pop();
    if (!frame.isString())
        frame = Value(e.toString(frame));
    gotoFrameAction(frame, in.gotoFrame2.play, in.gotoFrame2.sceneBias);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGetURL(const Instruction& in, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opGetURL2(const Instruction& in, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opFSCommand2(const Instruction&, std::size_t, std::size_t)
{
    std::vector<Value> args = popArgs();
    std::string rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            rest += ',';
        rest += e.toString(args[i]);
    }
    if (e.onUrl)
        e.onUrl("FSCommand:" + (args.empty() ? std::string() : e.toString(args[0])), rest, {});
    push({});
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opWaitForFrame(const Instruction& in, std::size_t, std::size_t)
{
    const int frame = in.waitForFrame.frame;
    const int count = in.waitForFrame.skipCount;
    if (!frameLoaded(targetClip(), frame) && count > 0)
        return {Result::Skip, static_cast<std::size_t>(count)};
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opWaitForFrame2(const Instruction& in, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opSetTarget(const Instruction& in, std::size_t, std::size_t)
{
    setTargetPath(code->string(in.setTarget.target));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opSetTarget2(const Instruction&, std::size_t, std::size_t)
{
    // A clip is found again by its path (the first clip of that name wins).
    const Value v = pop();
    if (DisplayObject* c = e.clipOf(v); c && c->isOnStage())
        setTargetPath(e.targetOf(c));
    else
        setTargetPath(e.toString(v));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opPush(const Instruction& in, std::size_t, std::size_t)
{
    const std::vector<PushItem>& items = *in.push.values;
    if (items.size() == 1) // most records push one value: no room to make, no loop
        return pushOne(items.front());
    return pushMany(items);
}

inline ScriptInterpreter::Result ScriptInterpreter::opPop(const Instruction&, std::size_t, std::size_t)
{
    if (!stack.empty())
        stack.pop_back();
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opPushDuplicate(const Instruction&, std::size_t, std::size_t)
{
    push(stack.empty() ? Value() : stack.back());
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStackSwap(const Instruction&, std::size_t, std::size_t)
{
    // Below an empty stack lies undefined.
    while (stack.size() < 2)
        stack.insert(stack.begin(), Value());
    if (stack.size() >= 2)
        std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opConstantPool(const Instruction& in, std::size_t, std::size_t)
{
    // Made once, when the block was decoded: a push of a constant shares its string.
    constants = &code->pool(in.constantPool.pool);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStoreRegister(const Instruction& in, std::size_t, std::size_t)
{
    if (Value* v = reg(in.storeRegister.reg)) {
        if (stack.empty())
            *v = Value();
        else
            assignValue(*v, stack.back());
    }
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opJump(const Instruction& in, std::size_t begin, std::size_t end)
{
    return branch(in, begin, end);
}

inline ScriptInterpreter::Result ScriptInterpreter::opIf(const Instruction& in, std::size_t begin, std::size_t end)
{
    bool taken = false;
    if (!stack.empty()) {
        taken = e.toBool(stack.back());
        stack.pop_back();
    }
    return taken ? branch(in, begin, end) : next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opAdd2(const Instruction&, std::size_t, std::size_t)
{
    if (addedNumbers())
        return next();
    const Value b = e.toPrimitive(pop(), true);
    const Value a = e.toPrimitive(pop(), true);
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

inline ScriptInterpreter::Result ScriptInterpreter::opEquals(const Instruction&, std::size_t, std::size_t)
{
    const double y = e.toNumber(pop());
    const double x = e.toNumber(pop());
    push(Value(x == y));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opLess(const Instruction&, std::size_t, std::size_t)
{
    const Value top = pop();
    const double x = e.toNumber(pop());
    const double y = e.toNumber(top);
    push(Value(x < y));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opAnd(const Instruction&, std::size_t, std::size_t)
{
    const auto [x, y] = popTwoBools();
    push(Value(x && y));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opOr(const Instruction&, std::size_t, std::size_t)
{
    const auto [x, y] = popTwoBools();
    push(Value(x || y));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opNot(const Instruction&, std::size_t, std::size_t)
{
    if (stack.empty()) {
        push(Value(!e.toBool(Value())));
        return next();
    }
    Value& top = stack.back();
    top = Value(!e.toBool(top));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opEquals2(const Instruction&, std::size_t, std::size_t)
{
    // Two values neither of which is an object compare without running a script.
    const std::size_t size = stack.size();
    const bool plain = size >= 2 && !stack[size - 1].isObject() && !stack[size - 2].isObject();
    return replaceTopTwo(plain, [this](const Value& a, const Value& b) { return e.looseEquals(a, b); });
}

inline ScriptInterpreter::Result ScriptInterpreter::opStrictEquals(const Instruction&, std::size_t, std::size_t)
{
    return replaceTopTwo(true, [this](const Value& a, const Value& b) { return e.strictEquals(a, b); });
}

inline ScriptInterpreter::Result ScriptInterpreter::opStringEquals(const Instruction&, std::size_t, std::size_t)
{
    const auto [a, b] = popTwoStrings();
    push(Value(a == b));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStringLess(const Instruction&, std::size_t, std::size_t)
{
    const auto [a, b] = popTwoStrings();
    push(Value(textLess(a, b)));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStringGreater(const Instruction&, std::size_t, std::size_t)
{
    const auto [a, b] = popTwoStrings();
    push(Value(textLess(b, a)));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStringAdd(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opToInteger(const Instruction&, std::size_t, std::size_t)
{
    push(Value(static_cast<double>(toInt32(e.toNumber(pop())))));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opToNumber(const Instruction&, std::size_t, std::size_t)
{
    push(Value(e.toNumber(pop())));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opToString(const Instruction&, std::size_t, std::size_t)
{
    push(Value(e.toString(pop())));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opIncrement(const Instruction&, std::size_t, std::size_t)
{
    if (!stack.empty() && stack.back().isNumber()) {
        stack.back().n += 1;
        return next();
    }
    push(Value(e.toNumber(pop()) + 1));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opDecrement(const Instruction&, std::size_t, std::size_t)
{
    if (!stack.empty() && stack.back().isNumber()) {
        stack.back().n -= 1;
        return next();
    }
    push(Value(e.toNumber(pop()) - 1));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opRandomNumber(const Instruction&, std::size_t, std::size_t)
{
    const double max = e.toNumber(pop());
    e.randomState = e.randomState * 1103515245u + 12345u;
    const int m = std::isnan(max) || max < 1 ? 1 : static_cast<int>(std::min(max, 2147483647.0));
    push(Value(static_cast<double>((e.randomState >> 8) % static_cast<std::uint32_t>(m))));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGetTime(const Instruction&, std::size_t, std::size_t)
{
    push(Value(std::floor(e.nowMs())));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opTrace(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opGetVariable(const Instruction&, std::size_t, std::size_t)
{
    const std::string name = e.toString(pop());
    Value v = getVariable(name);
    // A version 4 movie has no clip as a value: its clips are reached by
    // their paths only.
    if (e.version() < 5 && v.isObject() && v.o->type == Object::Type::Clip)
        v = Value();
    push(std::move(v));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opSetVariable(const Instruction&, std::size_t, std::size_t)
{
    Value v = pop();
    const std::string name = e.toString(pop());
    setVariable(name, std::move(v));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opDefineLocal(const Instruction&, std::size_t, std::size_t)
{
    Value v = pop();
    const std::string name = e.toString(pop());
    ObjectPtr o = inFunction ? ensureActivation() : targetObject();
    if (o)
        e.put(o, name, std::move(v));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opDefineLocal2(const Instruction&, std::size_t, std::size_t)
{
    const std::string name = e.toString(pop());
    ObjectPtr o = inFunction ? ensureActivation() : targetObject();
    if (o && !e.hasProperty(o, name))
        e.put(o, name, Value());
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opGetProperty(const Instruction&, std::size_t, std::size_t)
{
    const double index = e.toNumber(pop());
    DisplayObject* c = propertyClip(pop());
    Value out;
    const char* name = std::isnan(index) ? nullptr : ScriptEngine::propertyName(static_cast<int>(index));
    if (c && name)
        e.getClipProperty(*c, name, out);
    push(out);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opSetProperty(const Instruction&, std::size_t, std::size_t)
{
    const Value v = pop();
    const double index = e.toNumber(pop());
    DisplayObject* c = propertyClip(pop());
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

inline ScriptInterpreter::Result ScriptInterpreter::opCloneSprite(const Instruction&, std::size_t, std::size_t)
{
    const double depth = e.toNumber(pop());
    const std::string name = e.toString(pop());
    DisplayObject* c = clipNamedBy(pop());
    if (c && c->kind() == DisplayObject::Kind::EditText) {
        std::vector<Value> args{Value(name), Value(depth - 16384)};
        e.duplicateClip(e.clipObject(c), args);
    } else if (c) {
        e.callMethod(Value(e.clipObject(c)), "duplicateMovieClip", {Value(name), Value(depth - 16384)});
    }
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opRemoveSprite(const Instruction&, std::size_t, std::size_t)
{
    if (DisplayObject* c = clipNamedBy(pop()))
        e.removeClip(*c);
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opStartDrag(const Instruction&, std::size_t, std::size_t)
{
    // The target is looked up first; the flags are read as numbers.
    DisplayObject* c = clipNamedBy(pop());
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

inline ScriptInterpreter::Result ScriptInterpreter::opEndDrag(const Instruction&, std::size_t, std::size_t)
{
    e.stopDrag();
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opCallFunction(const Instruction&, std::size_t, std::size_t end)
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
    return callNamed(held ? *held : converted, end);
}

inline ScriptInterpreter::Result ScriptInterpreter::callNamed(const std::string& name, std::size_t end)
{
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

inline ScriptInterpreter::Result ScriptInterpreter::opCallMethod(const Instruction&, std::size_t, std::size_t end)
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

inline ScriptInterpreter::Result ScriptInterpreter::opNewObject(const Instruction&, std::size_t, std::size_t end)
{
    const std::string name = e.toString(pop());
    std::vector<Value> args = popArgs();
    push(e.construct(getVariable(name), std::move(args)));
    if (baseRemoved())
        return {Result::Return, end};
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opNewMethod(const Instruction&, std::size_t, std::size_t end)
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

inline ScriptInterpreter::Result ScriptInterpreter::opInitArray(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opInitObject(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opGetMember(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opSetMember(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opDelete(const Instruction&, std::size_t, std::size_t)
{
    const std::string name = e.toString(pop());
    const Value object = pop();
    push(Value(object.isObject() && e.deleteMember(object.o, name)));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opDelete2(const Instruction&, std::size_t, std::size_t)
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

inline ScriptInterpreter::Result ScriptInterpreter::opTypeOf(const Instruction&, std::size_t, std::size_t)
{
    push(Value(e.typeOf(pop())));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opTargetPath(const Instruction&, std::size_t, std::size_t)
{
    const Value v = pop();
    DisplayObject* c = e.clipOf(v);
    push(c ? Value(e.targetOf(c)) : Value());
    return next();
}

// Enumerate names its object by a variable's name, Enumerate2 gives it.
inline ScriptInterpreter::Result ScriptInterpreter::opEnumerate(const Instruction&, std::size_t, std::size_t)
{
    return pushMemberNames(getVariable(e.toString(pop())));
}

inline ScriptInterpreter::Result ScriptInterpreter::opInstanceOf(const Instruction&, std::size_t, std::size_t)
{
    const Value ctor = pop();
    const Value v = pop();
    push(Value(ctor.isObject() && e.instanceOf(v, ctor.o)));
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opCastOp(const Instruction&, std::size_t, std::size_t)
{
    const Value v = pop();
    const Value ctor = pop();
    push(ctor.isObject() && e.instanceOf(v, ctor.o) ? v : Value::null());
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opImplementsOp(const Instruction&, std::size_t, std::size_t)
{
    const Value ctor = pop();
    std::vector<Value> ifaces = popArgs();
    // Interfaces came with version 7: an older movie's declarations are dropped.
    if (ctor.isObject() && !ifaces.empty() && e.version() >= 7) {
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

inline ScriptInterpreter::Result ScriptInterpreter::opExtends(const Instruction&, std::size_t, std::size_t)
{
    const Value superValue = pop();
    const Value subclass = pop();
    if (subclass.isObject()) {
        // A superclass that is no object is taken as one (an empty one for
        // undefined and null): the subclass gets its new prototype anyway.
        ObjectPtr superObject = e.toObject(superValue);
        if (!superObject)
            superObject = e.newObject(e.objectProto);
        const Value superclass(superObject);
        ObjectPtr proto = e.newObject(nullptr);
        const Value sp = e.get(superObject, "prototype");
        proto->proto = sp.isObject() ? sp.o : nullptr;
        // The new prototype names the superclass both ways, neither listed.
        proto->setOwn(e.key("__constructor__"), "__constructor__", superclass, Property::DontEnum);
        proto->setOwn(e.key("constructor"), "constructor", superclass, Property::DontEnum);
        e.put(subclass.o, "prototype", Value(proto));
        if (Property* p = subclass.o->findOwn(e.key("prototype")))
            p->flags |= Property::DontEnum | Property::DontDelete;
    }
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opReturn(const Instruction&, std::size_t, std::size_t end)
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

inline ScriptInterpreter::Result ScriptInterpreter::opThrow(const Instruction&, std::size_t, std::size_t)
{
    throw ScriptThrow{pop()};
    return next();
}

inline ScriptInterpreter::Result ScriptInterpreter::opWith(const Instruction& in, std::size_t begin, std::size_t end)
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
        return afterBlock(res, begin, end, blockEnd);
    }
    return goTo(blockEnd);
}

inline ScriptInterpreter::Result ScriptInterpreter::opTry(const Instruction& in, std::size_t begin, std::size_t end)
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
    return afterBlock(res, begin, end, finallyEnd);
}

inline ScriptInterpreter::Result ScriptInterpreter::opCall(const Instruction&, std::size_t, std::size_t)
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

bool ScriptInterpreter::fusedPush(const Instruction*& in, std::size_t end, Result& r)
{
    const std::vector<PushItem>& items = *in->push.values;
    const Instruction* after = in->followPtr;
    if (!after || items.empty() || after->next > end)
        return false; // not decoded yet, or cut off by the range: asked again next time
    // Whether the pair could ever run together, by the instructions alone.
    const Instruction* get = nullptr;
    const PushItem* object = nullptr;
    const PushItem* name = nullptr;
    std::size_t before = 0; // items pushed as they are
    if (after->op == ActionCallFunction) {
        if (items.back().kind == PushItem::Kind::Constant)
            return pushedCall(in, after, end, r);
    } else if (after->op == ActionGetMember) {
        if (items.size() >= 2) {
            object = &items[items.size() - 2];
            name = &items.back();
            get = after;
            before = items.size() - 2;
        }
    } else if (after->op == ActionPush && after->push.values->size() == 1) {
        if (!after->followPtr)
            return false;
        if (after->followPtr->op == ActionGetMember) {
            if (after->followPtr->next > end)
                return false;
            object = &items.back();
            name = &after->push.values->front();
            get = after->followPtr;
            before = items.size() - 1;
        }
    }
    if (!get || object->kind != PushItem::Kind::Register || name->kind != PushItem::Kind::Constant) {
        in->alone = true;
        return false;
    }
    const Value* o = pushed(*object);
    const Value* n = pushed(*name);
    if (!o || !o->isObject() || !n || !n->isString() || !n->s || n->len
        || stack.size() + before + 2 > e.m_limits.maxStack)
        return false;
    const Value* found = e.plainMember(*o->o, *n->s);
    if (!found)
        return false;
    pushItems(items, before);
    stack.push_back(*found);
    in = get;
    r = next();
    return true;
}

bool ScriptInterpreter::pushedCall(const Instruction*& in, const Instruction* call, std::size_t end, Result& r)
{
    const std::vector<PushItem>& items = *in->push.values;
    const Value* n = pushed(items.back());
    if (!n || !n->isString() || !n->s || n->len || stack.size() + items.size() > e.m_limits.maxStack)
        return false;
    pushItems(items, items.size() - 1);
    in = call;
    // The pool holds the name for the length of the call: nothing
    // this block runs meanwhile can free it.
    r = callNamed(*n->s, end);
    return true;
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
        // The actions loops are made of run here, their handlers inlined:
        // a call through the table for each costs more than most of them do.
        Result r;
        switch (in->op) {
        case ActionPush:
            if (in->alone || !fusedPush(in, end, r))
                r = opPush(*in, begin, end);
            break;
        case ActionPop: r = opPop(*in, begin, end); break;
        case ActionStoreRegister: r = opStoreRegister(*in, begin, end); break;
        case ActionJump: r = opJump(*in, begin, end); break;
        case ActionIf: r = opIf(*in, begin, end); break;
        case ActionNot: r = opNot(*in, begin, end); break;
        case ActionAdd2: r = opAdd2(*in, begin, end); break;
        case ActionLess2: r = opLess2(*in, begin, end); break;
        case ActionGreater: r = opGreater(*in, begin, end); break;
        case ActionSubtract: r = opSubtract(*in, begin, end); break;
        case ActionMultiply: r = opMultiply(*in, begin, end); break;
        case ActionModulo: r = opModulo(*in, begin, end); break;
        case ActionIncrement: r = opIncrement(*in, begin, end); break;
        case ActionDecrement: r = opDecrement(*in, begin, end); break;
        default: r = kHandlers[in->op](*this, *in, begin, end); break;
        }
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

void ScriptEngine::runBlockOn(
    Bytes code, const std::shared_ptr<DisplayObject>& shared, std::shared_ptr<const void> keep)
{
    if (!shared || code.empty() || m_budgetHit)
        return;
    DisplayObject* self = shared.get();
    // A loaded movie's code runs under its own movie's rules.
    VersionScope versionScope(m_version, self->sourceMovie() ? self->sourceMovie()->version() : movie().version());
    ScriptInterpreter in(*this);
    const std::shared_ptr<const void> owner =
        keep ? std::move(keep) : std::static_pointer_cast<const void>(m_stage.moviePtr());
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

std::shared_ptr<DecodedCode> ScriptEngine::decodedBlock(
    std::span<const std::uint8_t> code, const std::shared_ptr<const void>& owner)
{
    // Callers may hand in bytes their owner does not hold (a block of a
    // loaded movie, a test's buffer): the bytes' own hash tells a reused
    // address apart, for a fraction of what decoding costs.
    const std::size_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
    auto same = [&owner, hash](const DecodedEntry& entry) {
        return entry.hash == hash && !entry.owner.expired() && !entry.owner.owner_before(owner)
               && !owner.owner_before(entry.owner);
    };
    if (auto it = m_decoded.find(code.data());
        it != m_decoded.end() && it->second.size == code.size() && same(it->second))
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
            return a.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), a.begin(), [](char x, char y) {
                return x == std::tolower(static_cast<unsigned char>(y));
            });
        };
        return starts("http://") || starts("https://");
    };
    if (network(address))
        return "remote";
    const Movie& own = c && c->sourceMovie() ? *c->sourceMovie() : m_stage.movie();
    return own.asksForNetwork() ? "localWithNetwork" : "localWithFile";
}

} // namespace flash
