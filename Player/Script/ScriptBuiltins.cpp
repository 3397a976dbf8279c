// The built-in classes and global functions of the virtual machine.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <cmath>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

} // namespace

ObjectPtr installGlobalClass(ScriptEngine& e, const char* name, const ObjectPtr& proto, NativeFunction ctor)
{
    ObjectPtr c = e.newFunction(std::move(ctor), proto);
    e.global->setOwn(e.key(name), name, Value(c), Property::DontEnum);
    return c;
}

ObjectPtr installGlobalObject(ScriptEngine& e, const char* name, std::span<const ClassMember> members)
{
    ObjectPtr o = e.newObject(e.objectProto);
    e.global->setOwn(e.key(name), name, Value(o), Property::DontEnum);
    installMembers(e, o, members);
    return o;
}

void ScriptEngine::installBuiltins()
{
    objectProto = newObject(nullptr);
    functionProto = newObject(objectProto);
    // Function.prototype is a plain object to movies (typeof answers "object").
    functionProto->native = [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); };
    global = newObject(nullptr); // the global object has no prototype
    arrayProto = newObject(objectProto);
    stringProto = newObject(objectProto);
    numberProto = newObject(objectProto);
    booleanProto = newObject(objectProto);
    dateProto = newObject(objectProto);
    errorProto = newObject(objectProto);
    clipProto = newObject(objectProto);
    buttonProto = newObject(objectProto);
    textFieldProto = newObject(objectProto);

    auto klass = [this](const char* name, const ObjectPtr& proto, NativeFunction ctor) {
        return installGlobalClass(*this, name, proto, std::move(ctor));
    };

    installObjectClass(*this);
    installFunctionClass(*this);
    installErrorClass(*this);
    installBooleanClass(*this);
    installNumberClass(*this);
    installStringClass(*this);
    installArray();
    installDate();
    installMathObject(*this);
    installGlobalFunctions(*this);
    installBroadcaster(*this);

    // ---- MovieClip, Button, TextField classes (methods in the clip file)
    klass("MovieClip", clipProto, answerNothing);
    klass("Button", buttonProto, answerThis);
    klass("TextField", textFieldProto, answerThis);

    installColorClass(*this);

    // ---- classes whose objects do nothing here (devices, menus, loading);
    // the network ones keep nothing native in their instances: their
    // constructors answer nothing when called (their own files may replace them)
    for (const char* name :
        {"Camera", "Microphone", "ContextMenu", "ContextMenuItem", "TextSnapshot", "LoadVars", "Sound", "NetConnection",
            "NetStream", "LocalConnection", "MovieClipLoader", "XMLSocket", "PrintJob", "Video", "SharedObject"}) {
        const std::string_view n(name);
        const bool network = n == "NetConnection" || n == "NetStream" || n == "XMLSocket" || n == "SharedObject";
        ObjectPtr proto = newObject(objectProto);
        klass(name, proto, network ? answerNothing : answerThis);
        if (n == "Video")
            videoProto = proto;
    }
    installAccessibility(*this);
    installInputObjects(*this);
    installSystemObject(*this);
}

} // namespace flash
