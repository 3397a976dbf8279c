// String: the wrapper class of strings and the methods every string has.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace flash {

namespace {

using Args = std::vector<Value>;

// toUpperCase and toLowerCase: one character for one (no "SS" for "ß",
// no dotted i), with the player's own table where it differs from today's
// Unicode (final sigma, lunate sigma, the Georgian capitals).
QString changeCase(QString s, bool upper)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (upper) {
            // Greek with a subscript iota keeps one character (its titlecase).
            const bool iota =
                (u >= 0x1F80 && u <= 0x1FA7 && (u & 0x08) == 0) || u == 0x1FB3 || u == 0x1FC3 || u == 0x1FF3;
            c = u == 0x03C2   ? QChar(0x03A2)
                : u == 0x03F2 ? QChar(0x03A3)
                : iota        ? QChar(static_cast<char16_t>(u >= 0x1FB3 ? u + 9 : u + 8))
                              : c.toUpper();
        } else {
            if (u == 0x0130)
                c = QChar(u'i');
            else if (u == 0x03A2)
                c = QChar(0x03C2);
            else if (u >= 0x10A0 && u <= 0x10C5)
                c = QChar(static_cast<char16_t>(u + 0x30));
            else
                c = c.toLower();
        }
    }
    return s;
}

// The arguments a method reads: the call's own list, or on a primitive
// string the first two (no method that runs there reads more).
using ArgList = std::span<const Value>;

const Value kNoArgument;

const Value& argument(ArgList a, std::size_t i)
{
    return i < a.size() ? a[i] : kNoArgument;
}

// A position a String method is given: a 32-bit integer (4294967297 is 1, NaN 0).
qsizetype position(ScriptEngine& e, const Value& v)
{
    return static_cast<qsizetype>(toInt32(v.isNumber() ? v.n : e.toNumber(v)));
}

// A start or end counted back from the end when negative, kept inside 0..size.
qsizetype fromEnd(qsizetype i, qsizetype size)
{
    if (i < 0)
        i += size;
    return std::clamp<qsizetype>(i, 0, size);
}

Value stringConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const std::string v = a.empty() ? std::string() : e.toString(a[0]);
    if (t && e.constructing(t) && t->type == Object::Type::Plain) {
        t->type = Object::Type::String;
        t->primitive = Value(v);
        // A String object's length is a member of its own: written over, never deleted.
        t->setOwn(e.key("length"), "length", Value(static_cast<double>(qs(v).size())),
            Property::DontEnum | Property::DontDelete);
        return Value(t);
    }
    return Value(v);
}

QString thisString(ScriptEngine& e, const ObjectPtr& t)
{
    if (!t)
        return {};
    if (t->type == Object::Type::String)
        return qs(t->primitive.str());
    return qs(e.toString(Value(t)));
}

// Eight bytes at a time, the last eight read whole even where they overlap
// the ones before: methods ask this of their whole string on every call.
bool ascii(std::string_view v)
{
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::size_t n = v.size();
    const char* const p = v.data();
    auto word = [p](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, p + at, 8);
        return w;
    };
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80)
                return false;
        return true;
    }
    std::uint64_t seen = word(n - 8);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        seen |= word(i) | word(i + 8) | word(i + 16) | word(i + 24);
        if (seen & kHigh)
            return false;
    }
    for (; i + 8 <= n; i += 8)
        seen |= word(i);
    return !(seen & kHigh);
}

// An argument as text: a string is read in place, anything else converted.
struct ArgText {
    std::string converted;
    std::string_view text;

    ArgText(ScriptEngine& e, const Value& v)
    {
        if (v.isString())
            text = v.view();
        else
            text = converted = e.toString(v);
    }
};

// The text a method works on, read in the cheapest form: a string whose
// text is all ASCII is read in place (each character is one byte and one
// UTF-16 unit there, so positions need no conversion); any other text as a
// QString. A primitive string or a String object runs no script as it is
// read, so methods read it after converting their arguments; any other
// `this` is read first, as its toString may run one.
struct ThisText {
    const Value* text = nullptr; // the string, when `this` is one or wraps one
    bool inPlace = false;
    std::string_view bytes; // inPlace
    QString s;              // otherwise

    ThisText(ScriptEngine& e, const ObjectPtr& t)
    {
        if (t && t->type == Object::Type::String)
            text = &t->primitive;
        else
            s = thisString(e, t);
    }
    explicit ThisText(const Value& primitive) : text(&primitive) {}
    // Once the arguments are converted.
    void read()
    {
        if (!text)
            return;
        bytes = text->view();
        inPlace = ascii(bytes);
        if (!inPlace)
            s = qs(text->str());
    }
    qsizetype size() const { return inPlace ? static_cast<qsizetype>(bytes.size()) : s.size(); }
    QString whole() const { return inPlace ? QString::fromLatin1(bytes.data(), size()) : s; }
    Value mid(ScriptEngine& e, qsizetype from, qsizetype n) const
    {
        if (!inPlace)
            return Value(ss(s.mid(from, n)));
        if (n == 1)
            return e.characterString(bytes[static_cast<std::size_t>(from)]);
        return Value(std::string(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(n))));
    }
};

Value stringFromCharCode(ScriptEngine& e, const ObjectPtr&, Args& a)
{
    QString out;
    for (auto& v : a) {
        const auto c = static_cast<char16_t>(toInt32(e.toNumber(v)) & 0xffff);
        if (!c)
            break; // the string ends at a zero character
        out += QChar(c);
    }
    return Value(ss(out));
}

// The methods below run on `this` read as ThisText: one body serves a
// call on an object and a call on a primitive string.

// toString and valueOf: on an object that holds no string (String.prototype
// itself, or any other object they are called on) they answer nothing.
Value textItself(ScriptEngine&, ThisText& s, ArgList)
{
    if (!s.text)
        return Value();
    s.read();
    return s.inPlace ? Value(std::string(s.bytes)) : Value(ss(s.s));
}

// ASCII letters change case as the table below has them: one for one.
template <bool Upper> Value textInCase(ScriptEngine&, ThisText& s, ArgList)
{
    s.read();
    if (!s.inPlace)
        return Value(ss(changeCase(s.s, Upper)));
    std::string out(s.bytes);
    for (char& c : out) {
        if (Upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'))
            c = static_cast<char>(c ^ 0x20);
    }
    return Value(std::move(out));
}

Value textCharAt(ScriptEngine& e, ThisText& s, ArgList a)
{
    const qsizetype i = position(e, argument(a, 0));
    s.read();
    if (i < 0 || i >= s.size())
        return Value(std::string());
    return s.mid(e, i, 1);
}

Value textCharCodeAt(ScriptEngine& e, ThisText& s, ArgList a)
{
    const qsizetype i = position(e, argument(a, 0));
    s.read();
    // Version 5 reads past the end as 0.
    if (i < 0 || i >= s.size())
        return e.version() < 6 && i >= 0 ? Value(0) : Value(std::nan(""));
    if (s.inPlace)
        return Value(static_cast<double>(s.bytes[static_cast<std::size_t>(i)]));
    return Value(static_cast<double>(s.s.at(i).unicode()));
}

Value stringConcat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    Value s(ss(thisString(e, t)));
    for (auto& v : a)
        s = e.appendString(s, e.toString(v));
    return s;
}

Value textIndexOf(ScriptEngine& e, ThisText& s, ArgList a)
{
    if (a.empty())
        return Value();
    const ArgText what(e, a[0]);
    const qsizetype from = std::max<qsizetype>(0, position(e, argument(a, 1)));
    s.read();
    if (from > s.size())
        return Value(-1);
    if (s.inPlace && ascii(what.text)) {
        const std::size_t at = s.bytes.find(what.text, static_cast<std::size_t>(from));
        return Value(at == std::string_view::npos ? -1.0 : static_cast<double>(at));
    }
    return Value(static_cast<double>(s.whole().indexOf(qs(std::string(what.text)), from)));
}

Value textLastIndexOf(ScriptEngine& e, ThisText& s, ArgList a)
{
    if (a.empty()) {
        s.read();
        return Value();
    }
    const QString what = qs(e.toString(a[0]));
    const bool bounded = a.size() > 1 && !a[1].isUndefined();
    const qsizetype at = bounded ? position(e, a[1]) : 0;
    s.read();
    const QString whole = s.whole();
    qsizetype from = whole.size();
    if (bounded) {
        if (at < 0)
            return Value(-1);
        from = std::min(at, whole.size());
    }
    return Value(static_cast<double>(whole.lastIndexOf(what, from)));
}

Value textSlice(ScriptEngine& e, ThisText& s, ArgList a)
{
    if (a.empty()) {
        s.read();
        return Value();
    }
    const qsizetype start = position(e, a[0]);
    const bool bounded = a.size() > 1 && !a[1].isUndefined();
    const qsizetype stop = bounded ? position(e, a[1]) : 0;
    s.read();
    const qsizetype from = fromEnd(start, s.size());
    const qsizetype to = bounded ? fromEnd(stop, s.size()) : s.size();
    return to > from ? s.mid(e, from, to - from) : Value(std::string());
}

Value textSubstring(ScriptEngine& e, ThisText& s, ArgList a)
{
    if (a.empty()) {
        s.read();
        return Value();
    }
    const qsizetype start = position(e, a[0]);
    const bool bounded = a.size() > 1 && !a[1].isUndefined();
    const qsizetype stop = bounded ? position(e, a[1]) : 0;
    s.read();
    qsizetype from = std::clamp<qsizetype>(start, 0, s.size());
    qsizetype to = bounded ? std::clamp<qsizetype>(stop, 0, s.size()) : s.size();
    if (from > to)
        std::swap(from, to);
    return s.mid(e, from, to - from);
}

Value textSubstr(ScriptEngine& e, ThisText& s, ArgList a)
{
    if (a.empty()) {
        s.read();
        return Value();
    }
    const qsizetype start = position(e, a[0]);
    const bool counted = a.size() > 1 && !a[1].isUndefined();
    const qsizetype count = counted ? position(e, a[1]) : 0;
    s.read();
    const qsizetype from = fromEnd(start, s.size());
    qsizetype n = s.size() - from;
    if (counted) {
        // A negative length counts back from the length of the whole
        // string, and takes nothing when that reaches the string's end.
        qsizetype asked = count;
        if (asked < 0) {
            asked += s.size();
            if (from + asked >= s.size())
                asked = 0;
        }
        n = std::clamp<qsizetype>(asked, 0, n);
    }
    return s.mid(e, from, n);
}

Value textSplit(ScriptEngine& e, ThisText& text, ArgList a)
{
    // Version 5 splits at commas when no separator is given, and not at all at an empty one.
    const bool commas = e.version() < 6 && (a.empty() || a[0].isUndefined());
    const ObjectPtr array = e.newArray();
    std::vector<Value>& parts = array->elements;
    text.read();
    const QString s = text.whole();
    if ((a.empty() || a[0].isUndefined()) && !commas) {
        parts.emplace_back(ss(s));
    } else if (e.version() < 6 && !commas && e.toString(a[0]).empty()) {
        // The whole text, whatever the limit.
        if (a.size() > 1)
            e.toNumber(a[1]);
        parts.emplace_back(ss(s));
    } else {
        const QString sep = commas ? QStringLiteral(",") : qs(e.toString(a[0]));
        // The limit is a 32-bit integer (4294967297 is 1, Infinity 0); below 0 it takes nothing.
        std::size_t limit = e.limits().maxArrayLength;
        if (a.size() > 1 && !a[1].isUndefined()) {
            const std::int32_t l = toInt32(e.toNumber(a[1]));
            limit = l < 0 ? 0 : std::min(static_cast<std::size_t>(l), limit);
        }
        // Each part is charged as it is made: a long text makes millions.
        auto add = [&](const QString& part) {
            e.charge(sizeof(Value) + 48 + static_cast<std::size_t>(part.size()));
            parts.emplace_back(ss(part));
        };
        if (sep.isEmpty()) {
            for (qsizetype i = 0; i < s.size() && parts.size() < limit; ++i)
                add(s.mid(i, 1));
        } else if (!s.isEmpty() || e.version() < 6) {
            for (const QString& p : s.split(sep)) {
                if (parts.size() >= limit)
                    break;
                add(p);
            }
        } else if (limit > 0) {
            parts.emplace_back(std::string());
        }
    }
    return Value(array);
}

using TextMethod = Value (*)(ScriptEngine&, ThisText&, ArgList);

// A method as String.prototype holds it: `this` is any object.
template <TextMethod F> Value onObject(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ThisText s(e, t);
    return F(e, s, a);
}

// The same method run on a primitive string, with no wrapper made for it.
template <TextMethod F> Value onPrimitive(ScriptEngine& e, const Value& text, std::span<const Value> a)
{
    ThisText s(text);
    return F(e, s, a);
}

const ClassMember kStringClass[] = {
    classMethod("fromCharCode", stringFromCharCode),
};

// String.prototype's methods in order, each with its run on a primitive
// string when it has one (concat reads every argument it is given, so it
// has none).
struct StringMember {
    const char* name;
    NativeMethod onObject;
    PrimitiveStringMethod onPrimitive;
};

template <TextMethod F> constexpr StringMember textMember(const char* name)
{
    return {name, onObject<F>, onPrimitive<F>};
}

const StringMember kStringPrototype[] = {
    textMember<textItself>("toString"),
    textMember<textItself>("valueOf"),
    textMember<textInCase<true>>("toUpperCase"),
    textMember<textInCase<false>>("toLowerCase"),
    textMember<textCharAt>("charAt"),
    textMember<textCharCodeAt>("charCodeAt"),
    {"concat", stringConcat, nullptr},
    textMember<textIndexOf>("indexOf"),
    textMember<textLastIndexOf>("lastIndexOf"),
    textMember<textSlice>("slice"),
    textMember<textSubstring>("substring"),
    textMember<textSubstr>("substr"),
    textMember<textSplit>("split"),
};

} // namespace

void installStringClass(ScriptEngine& e)
{
    const ObjectPtr stringCtor = installGlobalClass(e, "String", e.stringProto, stringConstruct);
    installMembers(e, stringCtor, kStringClass);
    for (const StringMember& m : kStringPrototype) {
        const ClassMember member = classMethod(m.name, m.onObject);
        installMembers(e, e.stringProto, std::span(&member, 1));
        if (const Property* p = e.stringProto->findOwn(e.key(m.name)); m.onPrimitive && p && p->value.isObject())
            e.stringMethods.push_back({p->value.o, m.onPrimitive});
    }
}

} // namespace flash
