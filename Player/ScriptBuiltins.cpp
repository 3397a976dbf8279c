// The built-in classes and global functions of the virtual machine.

#include "Player/ScriptClassTable.h"
#include "Player/ScriptCoreClasses.h"

#include <cmath>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

} // namespace

// The prototype goes to newFunction along with the native, and the function that comes back is
// both stored under the global name and returned, so a caller can add to it. e.global must exist
// by then, which is why installBuiltins makes it before it installs its first class.
ObjectPtr installGlobalClass(ScriptEngine& e, const char* name, const ObjectPtr& proto, NativeFunction ctor)
{
    ObjectPtr c = e.newFunction(std::move(ctor), proto);
    e.global->setOwn(e.key(name), name, Value(c), Property::DontEnum);
    return c;
}

// The object gets its global name before installMembers fills it; the name and the result are the
// same object, so the members show through both. e.objectProto and e.global must be set
// beforehand.
ObjectPtr installGlobalObject(ScriptEngine& e, const char* name, std::span<const ClassMember> members)
{
    ObjectPtr o = e.newObject(e.objectProto);
    e.global->setOwn(e.key(name), name, Value(o), Property::DontEnum);
    installMembers(e, o, members);
    return o;
}

void ScriptEngine::installBuiltins()
{
    // This comes first because the prototypes below are handed objectProto as their parent. Its
    // own parent is null, so a walk up a prototype chain ends here.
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

    // Both helpers capture the engine's this but are used only while installBuiltins runs. The
    // natives they install outlive them and take the engine as a parameter instead.
    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f) {
        ObjectPtr fn = newFunction(std::move(f));
        o->setOwn(key(name), name, Value(fn), Property::DontEnum);
        return fn;
    };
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
    klass("MovieClip", clipProto, answerThis);
    klass("Button", buttonProto, answerThis);
    klass("TextField", textFieldProto, answerThis);

    // ---- Color: the colour transform of a clip
    ObjectPtr colorProto = newObject(objectProto);
    // The target is kept twice: as the property "target", which a script can see, and in
    // primitive, which colorClip reads. Writing to the property later therefore does not change
    // which clip the object colours.
    klass("Color", colorProto, [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (t)
            t->setOwn(e.key("target"), "target", argAt(a, 0), Property::DontEnum);
        // The target stays as given; each call resolves it anew.
        if (t && !a.empty()) {
            t->primitive = a[0];
            // The type marks an object whose primitive holds a target. colorClip turns away
            // objects of other types, so a Color made without arguments answers undefined from its
            // methods.
            t->type = Object::Type::Other;
        }
        return Value(t);
    });
    // A target that is itself a clip is found by clipOf; anything else is made a string and
    // resolved as a path from the root. The answer is a raw pointer and null when nothing is
    // found, so callers test it and use it before any script can run again.
    auto colorClip = [](ScriptEngine& e, const ObjectPtr& t) -> DisplayObject* {
        if (!t || t->type != Object::Type::Other || t->primitive.isNullish())
            return nullptr;
        if (DisplayObject* c = e.clipOf(t->primitive))
            return c;
        return e.resolvePath(e.toString(t->primitive), e.root());
    };
    method(colorProto, "setRGB", [colorClip](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (a.empty())
            return Value();
        // The number first: its valueOf may remove the clip.
        const std::int32_t rgb = toInt32(e.toNumber(a[0]));
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        c->m_scriptMoved = true; // timeline commands leave its colours, and its place
        ColorTransform& x = c->m_cxform;
        // With the red, green and blue multipliers at zero only the offsets give colour: 0xFF8000
        // stores 255, 128 and 0. The alpha pair am and aa is left as it was.
        x.rm = x.gm = x.bm = 0;
        x.ra = (rgb >> 16) & 0xff;
        x.ga = (rgb >> 8) & 0xff;
        x.ba = rgb & 0xff;
        return Value();
    });
    method(colorProto, "getRGB", [colorClip](ScriptEngine& e, const ObjectPtr& t, Args&) {
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        const ColorTransform& x = c->m_cxform;
        // This packs the three offsets back into one number, so 255, 128 and 0 give 16744448,
        // which is 0xFF8000. The multipliers play no part in the answer.
        return Value(static_cast<double>((static_cast<int>(x.ra) << 16) | (static_cast<int>(x.ga) << 8) | static_cast<int>(x.ba)));
    });
    method(colorProto, "setTransform", [colorClip](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        // The lookup here only asks whether there is a clip, so that no getter runs when there is
        // none. Its pointer is dropped, not kept across the reads below.
        if (a.empty() || !a[0].isObject() || !colorClip(e, t))
            return Value();
        // Stored as the player stores them: multipliers in 8.8 fixed point,
        // offsets as whole numbers, both 16 bits wide. Every field is read
        // before the clip is looked up again: its getters may remove the clip.
        static const std::pair<const char*, double ColorTransform::*> fields[] = {{"ra", &ColorTransform::rm},
            {"ga", &ColorTransform::gm}, {"ba", &ColorTransform::bm}, {"aa", &ColorTransform::am},
            {"rb", &ColorTransform::ra}, {"gb", &ColorTransform::ga}, {"bb", &ColorTransform::ba},
            {"ab", &ColorTransform::aa}};
        // An empty entry means the field was absent or not a number, and the clip keeps its
        // present value for it.
        std::optional<double> read[8];
        for (std::size_t i = 0; i < 8; ++i)
            if (e.hasProperty(a[0].o, fields[i].first)) {
                const double d = e.toNumber(e.get(a[0].o, fields[i].first));
                // The first four fields are percentages: 100 becomes 256 and is stored as 1.0, 50
                // becomes 128 and is stored as 0.5. The last four keep their whole part, so -20.7
                // becomes -20. The 16-bit cast wraps larger values.
                if (!std::isnan(d))
                    read[i] = i < 4 ? static_cast<std::int16_t>(toInt32(d * 2.56)) / 256.0
                                    : static_cast<double>(static_cast<std::int16_t>(toInt32(d)));
            }
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        c->m_scriptMoved = true;
        for (std::size_t i = 0; i < 8; ++i)
            if (read[i])
                c->m_cxform.*fields[i].second = *read[i];
        return Value();
    });
    method(colorProto, "getTransform", [colorClip](ScriptEngine& e, const ObjectPtr& t, Args&) {
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        const ColorTransform x = c->m_cxform; // a copy: the stores below may run setters
        ObjectPtr o = e.newObject(e.objectProto);
        // Multipliers go back out as percentages, with the rounding of setTransform still in them:
        // 33 was stored as 84 / 256 and reads back as 32.8125. Offsets come out unchanged.
        e.put(o, "ra", Value(x.rm * 100));
        e.put(o, "rb", Value(x.ra));
        e.put(o, "ga", Value(x.gm * 100));
        e.put(o, "gb", Value(x.ga));
        e.put(o, "ba", Value(x.bm * 100));
        e.put(o, "bb", Value(x.ba));
        e.put(o, "aa", Value(x.am * 100));
        e.put(o, "ab", Value(x.aa));
        return Value(o);
    });

    // ---- classes whose objects do nothing here (devices, menus, loading)
    for (const char* name : {"Camera", "Microphone", "ContextMenu", "ContextMenuItem", "TextSnapshot", "LoadVars",
             "Sound", "NetConnection", "NetStream", "LocalConnection", "MovieClipLoader",
             "XMLSocket", "PrintJob", "Video", "SharedObject"}) {
        // Each name gets a prototype of its own, so a method that a script adds to one of these
        // classes does not appear on the others.
        ObjectPtr proto = newObject(objectProto);
        klass(name, proto, answerThis);
    }
    installAccessibility(*this);
    installInputObjects(*this);
    installSystemObject(*this);
}

} // namespace flash
