// The calls that run script functions: a function's frame (its scope,
// registers, arguments and super), construction, and the ways the engine
// and the built-ins call a function.

#include "Player/Script/ScriptInterpreterImpl.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace flash {

// ------------------------------------------------------------ calls

Value ScriptEngine::call(
    const Value& fnValue, const ObjectPtr& thisObject, std::vector<Value> args, const ObjectPtr& superProto)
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
    ScriptInterpreter in(
        *this, d.v2 ? static_cast<std::size_t>(std::max(0, d.registerCount)) : 4, thisObject, std::move(timeline));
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
    in.callee = &fn;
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
    const bool wantsActivation =
        thisVariable || argumentsVariable || superVariable
        || std::any_of(d.params.begin(), d.params.end(), [](const auto& p) { return p.first <= 0; });
    ObjectPtr activation = wantsActivation ? in.ensureActivation() : nullptr;
    ObjectPtr argsArray;
    if (wantsArguments) {
        argsArray = newArray(std::vector<Value>(args.begin(), args.end()));
        argsArray->setOwn(key("callee"), "callee", Value(fn), Property::DontEnum);
        // The function whose code made the call; null from a timeline's code.
        const ObjectPtr* caller = m_running ? m_running->callee : nullptr;
        argsArray->setOwn(
            key("caller"), "caller", caller && *caller ? Value(*caller) : Value::null(), Property::DontEnum);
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
        : e(engine), outer(std::exchange(engine.m_newObject, o)),
          outerBySuper(std::exchange(engine.m_newBySuper, bySuper))
    {}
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
        // Built-in classes may answer an object of their own (a wrapper, a
        // date); Object (the one whose instances' prototype is the root)
        // answers the object it is given.
        Value r;
        {
            const NewScope scope(*this, o.get(), false);
            r = call(ctor, o, std::move(args));
        }
        if (std::exchange(constructionRefused, false))
            return {};
        if (r.isObject() && r.o != o && (r.o->type != Object::Type::Plain || o->proto == objectProto))
            return r;
        return Value(o);
    }
    m_constructNext = true;
    const Value r = call(ctor, o, std::move(args));
    (void)r;
    return Value(o);
}

} // namespace flash
