// The global functions: parseInt, escape, the intervals, ASSetPropFlags,
// ASnative and the rest of _global's own members.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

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

double parseIntText(std::string_view s, std::optional<int> givenRadix)
{
    // A radix given (undefined included) must be 2..36.
    const bool radixGiven = givenRadix.has_value();
    int radix = givenRadix.value_or(10);
    if (radix < 2 || radix > 36)
        return std::nan("");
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
            && std::all_of(
                s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), [](char c) { return c >= '0' && c <= '7'; }))
            radix = 8;
    }
    double v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= radix)
            break;
        v = v * radix + d;
        any = true;
    }
    if (!any)
        return std::nan("");
    return neg ? -v : v;
}

namespace {

Value globalParseInt(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value();
    const std::string s = e.toString(a[0]);
    return Value(parseIntText(s, a.size() > 1 ? std::optional<int>(toInt32(e.toNumber(a[1]))) : std::nullopt));
}

Value globalParseFloat(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value();
    const std::string s = e.toString(a[0]);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    // The number at the front, read as text converts to numbers.
    const std::size_t n = decimalPrefix(std::string_view(s).substr(i));
    if (n == 0)
        return Value(std::nan(""));
    return Value(std::strtod(s.substr(i, n).c_str(), nullptr));
}

Value globalIsNaN(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return Value(a.empty() || std::isnan(e.toNumber(a[0])));
}

Value globalIsFinite(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return Value(!a.empty() && std::isfinite(e.toNumber(a[0])));
}

Value globalEscape(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    // Without an argument there is nothing to write: undefined, not its text.
    if (a.empty())
        return Value();
    // Half of a pair alone is written as the replacement character.
    const std::string s = printableUtf8(e.toString(a[0]));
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
}

// Bytes read as UTF-8, each broken sequence (a byte that starts none, or a
// start cut short by its end or by a byte that cannot follow) one
// replacement character; the halves of a pair written in three bytes each
// are broken sequences too.
QString decodedBytes(std::string_view b)
{
    QString out;
    std::size_t i = 0;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        const int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0) {
            out += QChar(0xFFFD);
            ++i;
            continue;
        }
        // The second byte's range narrows after some leads (no overlong
        // forms, no halves of pairs, nothing past U+10FFFF).
        const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        char32_t code = c & (0xFF >> (n + 1));
        int k = 1;
        for (; k < n && i + static_cast<std::size_t>(k) < b.size(); ++k) {
            const auto d = static_cast<unsigned char>(b[i + static_cast<std::size_t>(k)]);
            if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF))
                break;
            code = (code << 6) | (d & 0x3F);
        }
        if (k < n) {
            out += QChar(0xFFFD);
        } else if (code >= 0x10000) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(static_cast<char16_t>(code));
        }
        i += static_cast<std::size_t>(k);
    }
    return out;
}

Value globalUnescape(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.empty())
        return Value();
    const std::string s = e.toString(a[0]);
    std::string bytes;
    auto hexv = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    // "+" is a space, "%" and a byte in hexadecimal that byte. A broken
    // escape is dropped with the character that breaks it, except that a
    // "%" in place of the second digit starts an escape that is dropped
    // whole, whatever it holds, and a "%" in place of the first is where
    // the escape starts again. One cut short by the end ends the text.
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] != '%') {
            bytes += s[i] == '+' ? ' ' : s[i];
            ++i;
            continue;
        }
        bool dropped = false;
        for (;;) {
            if (i + 2 >= n) {
                i = n;
                break;
            }
            // "%%": the first "%" alone is dropped; the second goes on.
            if (s[i + 1] == '%') {
                ++i;
                continue;
            }
            if (hexv(s[i + 1]) < 0) {
                i += 2;
                break;
            }
            if (s[i + 2] == '%') {
                dropped = true;
                i += 2;
                continue;
            }
            if (hexv(s[i + 2]) >= 0 && !dropped)
                bytes += static_cast<char>(hexv(s[i + 1]) * 16 + hexv(s[i + 2]));
            i += 3;
            break;
        }
    }
    return Value(ss(decodedBytes(bytes)));
}

Value globalGetTimer(ScriptEngine& e, const ObjectPtr&, Args&)
{
    return Value(std::floor(e.nowMs()));
}

Value globalGetVersion(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value("LNX 32,0,0,0");
}

Value globalUpdateAfterEvent(ScriptEngine&, const ObjectPtr&, Args&)
{
    return Value();
}

// setInterval and setTimeout: a function (or an object and a method name),
// a period and the arguments to call it with.
Value addInterval(ScriptEngine& e, Args& a, bool once)
{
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
    const int id = e.addTimer(std::move(iv));
    return id ? Value(id) : Value();
}

Value globalSetInterval(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return addInterval(e, a, false);
}

Value globalSetTimeout(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return addInterval(e, a, true);
}

Value globalClearInterval(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (!a.empty())
        e.clearTimer(toInt32(e.toNumber(a[0])));
    return Value();
}

Value globalASSetPropFlags(ScriptEngine& e, const ObjectPtr&, Args& a)
{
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
}

// ASnative(100, n): the global functions escape, unescape, parseInt, parseFloat.
// ASnative(101, n): the methods of Object.prototype by number.
// ASnative(200, n): the methods of Math by number; one it lacks reads its
// arguments as the others do and answers NaN.
Value globalASnative(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.size() < 2)
        return Value();
    const int table = toInt32(e.toNumber(a[0]));
    const int index = toInt32(e.toNumber(a[1]));
    static const char* const globalFunctions[] = {"escape", "unescape", "parseInt", "parseFloat"};
    if (table == 100 && index >= 0 && index < 4) {
        const Property* p = e.global->findOwn(e.key(globalFunctions[index]));
        return p ? p->value : Value();
    }
    static const char* const objectMethods[] = {"watch", "unwatch", "addProperty", "valueOf", "toString",
        "hasOwnProperty", "isPrototypeOf", "isPropertyEnumerable"};
    // The methods themselves, those a version 5 movie does not see as well.
    if (table == 101 && index >= 0 && index < 8) {
        const Property* p = e.objectProto->findOwn(e.key(objectMethods[index]));
        return p ? p->value : Value();
    }
    static const char* const mathMethods[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log", "sqrt",
        "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
    if (table == 200) {
        const ObjectPtr m = e.mathObject.lock();
        if (m && index >= 0 && index < 18)
            return m->findOwn(e.key(mathMethods[index])) ? m->findOwn(e.key(mathMethods[index]))->value : Value();
        return Value(e.newFunction(mathMissingFunction));
    }
    if (table == 2 && index == 0) {
        // ASnew: whether the script function calling it (natives between
        // them left aside) was called by `new`.
        return Value(
            e.newFunction([](ScriptEngine& en, const ObjectPtr&, Args&) { return Value(en.inConstructor()); }));
    }
    return Value();
}

// The names ASSetNative and ASSetNativeAccessor take: a list split at
// commas, each name led by the first movie version that sees it ("6name").
struct NativeName {
    std::string name;
    std::uint8_t since = 5;
};

std::vector<NativeName> nativeNames(ScriptEngine& e, const Value& list)
{
    std::vector<NativeName> out;
    for (const QString& part : QString::fromStdString(e.toString(list)).split(',')) {
        NativeName n;
        QString name = part;
        if (!name.isEmpty() && name.front().isDigit()) {
            n.since = static_cast<std::uint8_t>(name.front().digitValue());
            name.remove(0, 1);
        }
        n.name = name.toStdString();
        if (!n.name.empty())
            out.push_back(std::move(n));
    }
    return out;
}

Value nativeAt(ScriptEngine& e, double table, double index)
{
    Args at{Value(table), Value(index)};
    return globalASnative(e, nullptr, at);
}

// Calls `each(object, name, table, index)` for each name ASSetNative or
// ASSetNativeAccessor is given (object, table, "a,b,6c"[, first]), the
// index going up by `step` from `first`.
template <typename Each> Value forEachNativeName(ScriptEngine& e, Args& a, int step, Each each)
{
    if (a.size() < 3 || !a[0].isObject())
        return Value();
    const double table = e.toNumber(a[1]);
    double index = a.size() > 3 ? e.toNumber(a[3]) : 0;
    for (const NativeName& n : nativeNames(e, a[2])) {
        each(a[0].o, n, table, index);
        index += step;
    }
    return Value();
}

// ASSetNative: object.a = ASnative(table, first), object.b = ASnative(table,
// first + 1)... Only the natives this player has are set.
Value globalASSetNative(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return forEachNativeName(e, a, 1, [&e](const ObjectPtr& o, const NativeName& n, double table, double index) {
        const Value fn = nativeAt(e, table, index);
        if (fn.isObject())
            o->setOwn(
                e.key(n.name), n.name, fn, static_cast<std::uint16_t>(Property::DontEnum | versionFlags(n.since)));
    });
}

// ASSetNativeAccessor: a reads through ASnative(table, first) and writes
// through ASnative(table, first + 1), b through the next two. A name whose
// getter this player lacks is left alone.
Value globalASSetNativeAccessor(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    return forEachNativeName(e, a, 2, [&e](const ObjectPtr& o, const NativeName& n, double table, double index) {
        const Value getter = nativeAt(e, table, index);
        const Value setter = nativeAt(e, table, index + 1);
        if (!getter.isObject())
            return;
        Property& p = o->setOwn(
            e.key(n.name), n.name, Value(), static_cast<std::uint16_t>(Property::DontEnum | versionFlags(n.since)));
        p.getter = getter.o;
        if (setter.isObject())
            p.setter = setter.o;
    });
}

// ASconstructor(table, index): the native as a class, with a prototype of
// its own; undefined where this player has no such native.
Value globalASconstructor(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    if (a.size() < 2)
        return Value();
    const Value native = nativeAt(e, e.toNumber(a[0]), e.toNumber(a[1]));
    if (!native.isObject())
        return Value();
    const Value made(e.newFunction(
        [native](ScriptEngine& en, const ObjectPtr& self, Args& args) { return en.call(native, self, args); },
        e.newObject(e.objectProto)));
    return made;
}

const ClassMember kGlobals[] = {
    classMethod("parseInt", globalParseInt),
    classMethod("parseFloat", globalParseFloat),
    classMethod("isNaN", globalIsNaN),
    classMethod("isFinite", globalIsFinite),
    classMethod("escape", globalEscape),
    classMethod("unescape", globalUnescape),
    classMethod("getTimer", globalGetTimer),
    classMethod("getVersion", globalGetVersion),
    classMethod("updateAfterEvent", globalUpdateAfterEvent),
    classMethod("setInterval", globalSetInterval),
    classMethod("setTimeout", globalSetTimeout),
    classMethod("clearInterval", globalClearInterval),
    classMethod("clearTimeout", globalClearInterval),
    classMethod("ASSetPropFlags", globalASSetPropFlags),
    classConstant("NaN", std::nan("")),
    classConstant("Infinity", HUGE_VAL),
    classMethod("ASnative", globalASnative),
    classMethod("ASSetNative", globalASSetNative),
    classMethod("ASSetNativeAccessor", globalASSetNativeAccessor),
    classMethod("ASconstructor", globalASconstructor),
};

} // namespace

std::string repairedUtf8(std::string_view bytes)
{
    return ss(decodedBytes(bytes));
}

void installGlobalFunctions(ScriptEngine& e)
{
    installMembers(e, e.global, kGlobals);
    // _global also carries a member `o`, null and not enumerated: a movie
    // reading an `o` it never set finds null, not undefined.
    e.global->setOwn(e.key("o"), "o", Value::null(), Property::DontEnum);
}

} // namespace flash
