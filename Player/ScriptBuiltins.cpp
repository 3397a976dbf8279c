// The built-in classes and global functions of the virtual machine.

#include "Player/ScriptCoreClasses.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

// An array's elements as they are now: built-ins work on this copy, since
// every conversion or callback they make may run a script that changes the array.
std::vector<Value> elementsOf(ScriptEngine& e, const Value& v)
{
    return v.isObject() ? e.arrayValues(v.o) : std::vector<Value>();
}

} // namespace

ObjectPtr installGlobalClass(ScriptEngine& e, const char* name, const ObjectPtr& proto, NativeFunction ctor)
{
    ObjectPtr c = e.newFunction(std::move(ctor), proto);
    e.global->setOwn(e.key(name), name, Value(c), Property::DontEnum);
    return c;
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

    auto method = [this](const ObjectPtr& o, const char* name, NativeFunction f) {
        ObjectPtr fn = newFunction(std::move(f));
        o->setOwn(key(name), name, Value(fn), Property::DontEnum);
        return fn;
    };
    auto constant = [this](const ObjectPtr& o, const char* name, Value v) {
        o->setOwn(key(name), name, std::move(v), Property::DontEnum | Property::DontDelete | Property::ReadOnly);
    };
    auto klass = [this](const char* name, const ObjectPtr& proto, NativeFunction ctor) {
        ObjectPtr c = newFunction(std::move(ctor), proto);
        global->setOwn(key(name), name, Value(c), Property::DontEnum);
        return c;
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

    // ---- global functions
    method(global, "parseInt", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        if (a.empty())
            return Value();
        const std::string s = e.toString(a[0]);
        // A radix given (undefined included) must be 2..36.
        const bool radixGiven = a.size() > 1;
        int radix = radixGiven ? toInt32(e.toNumber(a[1])) : 10;
        if (radix < 2 || radix > 36)
            return Value(std::nan(""));
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        auto isSign = [](char c) { return c == '-' || c == '+'; };
        auto isX = [](char c) { return c == 'x' || c == 'X'; };
        std::size_t i = 0;
        bool neg = false;
        if (s.size() > 1 && s[0] == '0' && isX(s[1])) {
            // "0x" at the very front: hexadecimal unless a radix was given;
            // blanks and a sign may follow it.
            i = 2;
            if (!radixGiven)
                radix = 16;
            while (i < s.size() && isSpace(s[i]))
                ++i;
            if (i < s.size() && isSign(s[i]))
                neg = s[i++] == '-';
        } else if (s.size() > 2 && isSign(s[0]) && s[1] == '0' && isX(s[2])) {
            // A sign before "0x" drops the sign and the zero, and reads on from the "x".
            i = 2;
        } else {
            while (i < s.size() && isSpace(s[i]))
                ++i;
            const bool blanks = i > 0;
            if (i < s.size() && isSign(s[i]))
                neg = s[i++] == '-';
            // Octal when the whole rest is octal digits after a zero, with no blanks before.
            if (!radixGiven && !blanks && i + 1 < s.size() && s[i] == '0'
                && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), [](char c) { return c >= '0' && c <= '7'; }))
                radix = 8;
        }
        double v = 0;
        bool any = false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
            if (d >= radix)
                break;
            v = v * radix + d;
            any = true;
        }
        if (!any)
            return Value(std::nan(""));
        return Value(neg ? -v : v);
    });
    method(global, "parseFloat", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        if (a.empty())
            return Value(std::nan(""));
        const std::string s = e.toString(a[0]);
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
        std::size_t j = i;
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;
        bool digits = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j, digits = true;
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j, digits = true;
        }
        if (digits && j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < s.size() && (s[k] == '-' || s[k] == '+'))
                ++k;
            if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                while (k < s.size() && s[k] >= '0' && s[k] <= '9')
                    ++k;
                j = k;
            }
        }
        if (!digits)
            return Value(std::nan(""));
        return Value(std::strtod(s.substr(i, j - i).c_str(), nullptr));
    });
    method(global, "isNaN", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        return Value(a.empty() || std::isnan(e.toNumber(a[0])));
    });
    method(global, "isFinite", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        return Value(!a.empty() && std::isfinite(e.toNumber(a[0])));
    });
    method(global, "escape", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        const std::string s = e.toString(a.empty() ? Value() : a[0]);
        std::string out;
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char c : s) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                out += static_cast<char>(c);
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return Value(out);
    });
    method(global, "unescape", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        const std::string s = e.toString(a.empty() ? Value() : a[0]);
        std::string out;
        auto hexv = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        // "+" is a space; "%" takes the two characters after it, and a pair
        // that is no hexadecimal byte is dropped (a non-digit right after the
        // "%" ends the pair there).
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] != '%') {
                out += s[i];
            } else if (i + 1 < s.size() && hexv(s[i + 1]) < 0) {
                ++i;
            } else {
                if (i + 2 < s.size() && hexv(s[i + 2]) >= 0)
                    out += static_cast<char>(hexv(s[i + 1]) * 16 + hexv(s[i + 2]));
                i += 2;
            }
        }
        return Value(out);
    });
    method(global, "getTimer", [](ScriptEngine& e, const ObjectPtr&, Args&) { return Value(std::floor(e.nowMs())); });
    method(global, "getVersion", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value("LNX 32,0,0,0"); });
    method(global, "updateAfterEvent", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    auto addInterval = [](ScriptEngine& e, Args& a, bool once) -> Value {
        if (a.empty())
            return Value();
        ScriptEngine::Interval iv;
        std::size_t i = 0;
        if (a[0].isObject() && a[0].o->isFunction()) {
            iv.fn = a[0];
            i = 1;
        } else if (a.size() >= 2 && a[0].isObject()) {
            iv.thisObject = a[0].o;
            iv.method = e.toString(a[1]);
            i = 2;
        } else {
            return Value();
        }
        // An interval needs a period: undefined makes none (null counts as 0).
        if (a.size() <= i || (!once && a[i].isUndefined()))
            return Value();
        iv.period = std::max(0.0, e.toNumber(a[i]));
        if (std::isnan(iv.period))
            iv.period = 0;
        iv.args.assign(a.begin() + static_cast<std::ptrdiff_t>(i + 1), a.end());
        iv.once = once;
        iv.due = e.nowMs() + iv.period;
        if (e.intervals.size() >= 10000)
            return Value();
        iv.id = e.nextIntervalId++;
        e.intervals[iv.id] = iv;
        return Value(iv.id);
    };
    method(global, "setInterval", [addInterval](ScriptEngine& e, const ObjectPtr&, Args& a) { return addInterval(e, a, false); });
    method(global, "setTimeout", [addInterval](ScriptEngine& e, const ObjectPtr&, Args& a) { return addInterval(e, a, true); });
    for (const char* name : {"clearInterval", "clearTimeout"}) {
        method(global, name, [](ScriptEngine& e, const ObjectPtr&, Args& a) {
            if (!a.empty())
                e.intervals.erase(toInt32(e.toNumber(a[0])));
            return Value();
        });
    }
    method(global, "ASSetPropFlags", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        if (a.size() < 3 || !a[0].isObject())
            return Value();
        const ObjectPtr o = a[0].o;
        e.spreadArray(*o); // an element's flags are a member's
        const int set = toInt32(e.toNumber(a[2]));
        const int clear = a.size() > 3 ? toInt32(e.toNumber(a[3])) : 0;
        std::vector<std::string> names;
        if (a[1].isNull()) {
            for (auto& [n, p] : o->props)
                names.push_back(n);
        } else if (a[1].isObject() && a[1].o->type == Object::Type::Array) {
            for (const Value& v : elementsOf(e, a[1])) // a name's toString may change the list
                names.push_back(e.toString(v));
        } else {
            const QStringList parts = qs(e.toString(a[1])).split(',');
            for (const QString& p : parts)
                names.push_back(ss(p));
        }
        for (const auto& n : names) {
            if (Property* p = o->findOwn(e.key(n)))
                p->flags = static_cast<std::uint16_t>(((p->flags & ~clear) | set) & 0x7fff);
        }
        return Value();
    });

    constant(global, "NaN", Value(std::nan("")));
    constant(global, "Infinity", Value(HUGE_VAL));
    // ASnative(101, n): the methods of Object.prototype by number.
    // ASnative(200, n): the methods of Math by number; one it lacks reads its
    // arguments as the others do and answers NaN.
    method(global, "ASnative", [](ScriptEngine& e, const ObjectPtr&, Args& a) {
        if (a.size() < 2)
            return Value();
        const int table = toInt32(e.toNumber(a[0]));
        const int index = toInt32(e.toNumber(a[1]));
        static const char* const objectMethods[] = {"watch", "unwatch", "addProperty", "valueOf", "toString",
            "hasOwnProperty", "isPrototypeOf", "isPropertyEnumerable"};
        if (table == 101 && index >= 0 && index < 8)
            return e.get(e.objectProto, objectMethods[index]);
        static const char* const mathMethods[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log",
            "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
        if (table == 200) {
            const ObjectPtr m = e.mathObject.lock();
            if (m && index >= 0 && index < 18)
                return Value(m->findOwn(e.key(mathMethods[index])) ? m->findOwn(e.key(mathMethods[index]))->value : Value());
            return Value(e.newFunction(mathMissingFunction));
        }
        if (table == 2 && index == 0) {
            // ASnew: whether the script function calling it (natives between
            // them left aside) was called by `new`.
            return Value(e.newFunction([](ScriptEngine& en, const ObjectPtr&, Args&) { return Value(en.inConstructor()); }));
        }
        return Value();
    });

    // ---- AsBroadcaster
    // AsBroadcaster is a class of its own (a function with a prototype) that makes nothing.
    ObjectPtr broadcaster = newFunction([](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); }, newObject(objectProto));
    global->setOwn(key("AsBroadcaster"), "AsBroadcaster", Value(broadcaster), Property::DontEnum);
    // A listener goes at most once: adding one first takes out the first
    // entry equal to it (==, so undefined and null are one listener).
    auto removeFirst = [](ScriptEngine& e, const ObjectPtr& t, const Value& x) {
        const Value list = e.get(t, "_listeners");
        if (!list.isObject() || list.o->type != Object::Type::Array)
            return false;
        const ObjectPtr l = list.o;
        // A comparison may run a script (valueOf) that changes the list.
        const std::vector<Value> copy = e.arrayValues(l);
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (!e.looseEquals(copy[i], x))
                continue;
            if (l->type == Object::Type::Array && !l->spread && l->holesAfter == 0) {
                if (i < l->elements.size())
                    l->elements.erase(l->elements.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                // A list a script made sparse keeps its own shape: the array's own splice.
                e.call(e.get(e.arrayProto, "splice"), l, {Value(static_cast<double>(i)), Value(1)});
            }
            return true;
        }
        return false;
    };
    ObjectPtr addListener = method(broadcaster, "addListener", [removeFirst](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!t)
            return Value(true);
        const Value x = argAt(a, 0);
        removeFirst(e, t, x);
        const Value list = e.get(t, "_listeners");
        if (list.isObject() && list.o->type == Object::Type::Array) {
            e.charge(sizeof(Value));
            if (!list.o->spread && list.o->holesAfter == 0)
                list.o->elements.push_back(x);
            else
                e.put(list.o, std::to_string(e.arrayLength(*list.o)), x);
        }
        return Value(true);
    });
    ObjectPtr removeListener = method(broadcaster, "removeListener", [removeFirst](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        return Value(t && removeFirst(e, t, argAt(a, 0)));
    });
    ObjectPtr broadcast = method(broadcaster, "broadcastMessage", [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (!t || a.empty())
            return Value();
        Value list = e.get(t, "_listeners");
        if (!list.isObject())
            return Value();
        const std::string name = e.toString(a[0]);
        Args rest(a.begin() + 1, a.end());
        const std::vector<Value> copy = e.arrayValues(list.o);
        for (const Value& l : copy) {
            // As a method call: an empty name calls the listener itself.
            if (name.empty())
                e.call(l, nullptr, rest);
            else
                e.callMethod(l, name, rest);
        }
        return Value(!copy.empty() ? Value(true) : Value());
    });
    method(broadcaster, "initialize", [addListener, removeListener, broadcast](ScriptEngine& e, const ObjectPtr&, Args& a) {
        if (a.empty() || !a[0].isObject())
            return Value();
        const ObjectPtr o = a[0].o;
        o->setOwn(e.key("addListener"), "addListener", Value(addListener), Property::DontEnum);
        o->setOwn(e.key("removeListener"), "removeListener", Value(removeListener), Property::DontEnum);
        o->setOwn(e.key("broadcastMessage"), "broadcastMessage", Value(broadcast), Property::DontEnum);
        o->setOwn(e.key("_listeners"), "_listeners", Value(e.newArray()), Property::DontEnum);
        return Value();
    });

    // ---- MovieClip, Button, TextField classes (methods in the clip file)
    klass("MovieClip", clipProto, [](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); });
    klass("Button", buttonProto, [](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); });
    klass("TextField", textFieldProto, [](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); });

    // ---- Color: the colour transform of a clip
    ObjectPtr colorProto = newObject(objectProto);
    klass("Color", colorProto, [](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (t)
            t->setOwn(e.key("target"), "target", argAt(a, 0), Property::DontEnum);
        // The target stays as given; each call resolves it anew.
        if (t && !a.empty()) {
            t->primitive = a[0];
            t->type = Object::Type::Other;
        }
        return Value(t);
    });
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
        return Value(static_cast<double>((static_cast<int>(x.ra) << 16) | (static_cast<int>(x.ga) << 8) | static_cast<int>(x.ba)));
    });
    method(colorProto, "setTransform", [colorClip](ScriptEngine& e, const ObjectPtr& t, Args& a) {
        if (a.empty() || !a[0].isObject() || !colorClip(e, t))
            return Value();
        // Stored as the player stores them: multipliers in 8.8 fixed point,
        // offsets as whole numbers, both 16 bits wide. Every field is read
        // before the clip is looked up again: its getters may remove the clip.
        static const std::pair<const char*, double ColorTransform::*> fields[] = {{"ra", &ColorTransform::rm},
            {"ga", &ColorTransform::gm}, {"ba", &ColorTransform::bm}, {"aa", &ColorTransform::am},
            {"rb", &ColorTransform::ra}, {"gb", &ColorTransform::ga}, {"bb", &ColorTransform::ba},
            {"ab", &ColorTransform::aa}};
        std::optional<double> read[8];
        for (std::size_t i = 0; i < 8; ++i)
            if (e.hasProperty(a[0].o, fields[i].first)) {
                const double d = e.toNumber(e.get(a[0].o, fields[i].first));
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
        ObjectPtr proto = newObject(objectProto);
        klass(name, proto, [](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); });
    }
    ObjectPtr accessibility = newObject(objectProto);
    global->setOwn(key("Accessibility"), "Accessibility", Value(accessibility), Property::DontEnum);
    method(accessibility, "isActive", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    method(accessibility, "updateProperties", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    method(accessibility, "sendEvent", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    for (const char* name : {"isActive", "updateProperties", "sendEvent"})
        accessibility->findOwn(key(name))->flags |= Property::OnlyV6;

    // ---- Key, Mouse, Stage, Selection, System
    ObjectPtr keyObj = newObject(objectProto);
    global->setOwn(key("Key"), "Key", Value(keyObj), Property::DontEnum);
    const std::pair<const char*, int> keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46},
        {"DOWN", 40}, {"END", 35}, {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37},
        {"PGDN", 34}, {"PGUP", 33}, {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38}, {"ALT", 18}};
    for (const auto& [n, v] : keys)
        constant(keyObj, n, Value(v));
    method(keyObj, "isDown", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    method(keyObj, "isToggled", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    method(keyObj, "getCode", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(0); });
    method(keyObj, "getAscii", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(0); });
    ObjectPtr mouse = newObject(objectProto);
    global->setOwn(key("Mouse"), "Mouse", Value(mouse), Property::DontEnum);
    method(mouse, "show", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(1); });
    method(mouse, "hide", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(1); });
    ObjectPtr stageObj = newObject(objectProto);
    global->setOwn(key("Stage"), "Stage", Value(stageObj), Property::DontEnum);
    ObjectPtr selection = newObject(objectProto);
    global->setOwn(key("Selection"), "Selection", Value(selection), Property::DontEnum);
    method(selection, "getFocus", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value::null(); });
    method(selection, "setFocus", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    for (const char* name : {"getBeginIndex", "getCaretIndex", "getEndIndex"})
        method(selection, name, [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(-1); });
    method(selection, "setSelection", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    for (const ObjectPtr& o : {keyObj, mouse, stageObj, selection}) {
        std::vector<Value> args{Value(o)};
        call(get(broadcaster, "initialize"), broadcaster, args);
    }
    ObjectPtr system = newObject(objectProto);
    global->setOwn(key("System"), "System", Value(system), Property::DontEnum);
    // System.IME: no input method editor here, but its listeners are kept as any broadcaster's.
    ObjectPtr ime = newObject(objectProto);
    system->setOwn(key("IME"), "IME", Value(ime), Property::DontEnum);
    {
        std::vector<Value> args{Value(ime)};
        call(get(broadcaster, "initialize"), broadcaster, args);
    }
    for (const char* name : {"getEnabled", "setEnabled", "setConversionMode", "setCompositionString", "doConversion"})
        method(ime, name, [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    ObjectPtr caps = newObject(objectProto);
    system->setOwn(key("capabilities"), "capabilities", Value(caps), Property::DontEnum);
    put(caps, "version", Value("LNX 32,0,0,0"));
    put(caps, "os", Value("Linux"));
    put(caps, "manufacturer", Value("Mantaro"));
    put(caps, "playerType", Value("StandAlone"));
    put(caps, "language", Value("en"));
    if (m_version >= 6)
        put(system, "exactSettings", Value(true));
    put(system, "useCodepage", Value(false));
    method(system, "setClipboard", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    method(system, "showSettings", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    ObjectPtr security = newObject(objectProto);
    system->setOwn(key("security"), "security", Value(security), Property::DontEnum);
    // Nothing is fetched across domains here; the calls only answer whether they were well formed.
    for (const char* name : {"allowDomain", "allowInsecureDomain"})
        method(security, name, [](ScriptEngine&, const ObjectPtr&, Args& a) { return Value(!a.empty()); });
    method(security, "loadPolicyFile", [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(); });
    // System.Product: the player's add-on installer, which offers nothing here.
    ObjectPtr productProto = newObject(objectProto);
    ObjectPtr product = newFunction([](ScriptEngine&, const ObjectPtr& t, Args&) { return Value(t); }, productProto);
    system->setOwn(key("Product"), "Product", Value(product), Property::DontEnum);
    for (const char* name : {"launch", "download"})
        method(productProto, name, [](ScriptEngine&, const ObjectPtr&, Args&) { return Value(false); });
    put(caps, "serverString", Value("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=LNX%209%2C0%2C0%2C0&M=Mantaro&R=1024x768&DP=72&COL=color&AR=1.0&OS=Linux&L=en&PT=StandAlone&AVD=f&LFD=f&WD=f"));
    for (const char* name : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasPrinting", "hasStreamingAudio", "hasStreamingVideo", "hasEmbeddedVideo", "isDebugger", "hasAccessibility", "hasScreenBroadcast", "hasScreenPlayback", "avHardwareDisable", "localFileReadDisable", "windowlessDisable", "hasIME", "hasTLS"}) {
        const std::string_view n(name);
        put(caps, name, Value(!(n == "isDebugger" || n == "hasAccessibility" || n == "hasIME" || n == "hasScreenBroadcast" || n == "avHardwareDisable" || n == "localFileReadDisable" || n == "windowlessDisable")));
    }
    put(caps, "screenResolutionX", Value(1024));
    put(caps, "screenResolutionY", Value(768));
    put(caps, "screenDPI", Value(72));
    put(caps, "screenColor", Value("color"));
    put(caps, "pixelAspectRatio", Value(1));
    put(caps, "input", Value("point"));
}

} // namespace flash
