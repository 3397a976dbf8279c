// String: the wrapper class of strings and the methods every string has.

#include "Player/ScriptClassTable.h"
#include "Player/ScriptCoreClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
            const bool iota = (u >= 0x1F80 && u <= 0x1FA7 && (u & 0x08) == 0) || u == 0x1FB3 || u == 0x1FC3 || u == 0x1FF3;
            c = u == 0x03C2 ? QChar(0x03A2)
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

// A position a String method is given: a 32-bit integer (4294967297 is 1, NaN 0).
qsizetype position(ScriptEngine& e, const Value& v)
{
    return static_cast<qsizetype>(toInt32(e.toNumber(v)));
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

// Eight bytes at a time: methods ask this of their whole string on every call.
bool ascii(std::string_view v)
{
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, v.data() + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < v.size(); ++i)
        if (static_cast<unsigned char>(v[i]) >= 0x80)
            return false;
    return true;
}

// The text a method works on, read in the cheapest form: a String object
// whose text is all ASCII is read in place (each character is one byte and
// one UTF-16 unit there, so positions need no conversion); any other
// `this` as a QString. Reading a String object runs no script, so its
// methods read it after converting their arguments; any other `this` is
// read first, as its toString may run one.
struct ThisText {
    bool wrapper = false, inPlace = false;
    std::string_view bytes; // inPlace
    QString s;              // otherwise

    ThisText(ScriptEngine& e, const ObjectPtr& t) : wrapper(t && t->type == Object::Type::String)
    {
        if (!wrapper)
            s = thisString(e, t);
    }
    // Once the arguments are converted.
    void read(ScriptEngine& e, const ObjectPtr& t)
    {
        if (!wrapper)
            return;
        bytes = t->primitive.view();
        inPlace = ascii(bytes);
        if (!inPlace)
            s = thisString(e, t);
    }
    qsizetype size() const { return inPlace ? static_cast<qsizetype>(bytes.size()) : s.size(); }
    Value mid(qsizetype from, qsizetype n) const
    {
        if (inPlace)
            return Value(std::string(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(n))));
        return Value(ss(s.mid(from, n)));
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

Value stringToString(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(ss(thisString(e, t)));
}

Value stringValueOf(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(ss(thisString(e, t)));
}

Value stringToUpperCase(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(ss(changeCase(thisString(e, t), true)));
}

Value stringToLowerCase(ScriptEngine& e, const ObjectPtr& t, Args&)
{
    return Value(ss(changeCase(thisString(e, t), false)));
}

Value stringCharAt(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ThisText s(e, t);
    const qsizetype i = position(e, argAt(a, 0));
    s.read(e, t);
    if (i < 0 || i >= s.size())
        return Value(std::string());
    return s.mid(i, 1);
}

Value stringCharCodeAt(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const QString s = thisString(e, t);
    const qsizetype i = position(e, argAt(a, 0));
    // Version 5 reads past the end as 0.
    if (i < 0 || i >= s.size())
        return e.version() < 6 && i >= 0 ? Value(0) : Value(std::nan(""));
    return Value(static_cast<double>(s.at(i).unicode()));
}

Value stringConcat(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    Value s(ss(thisString(e, t)));
    for (auto& v : a)
        s = e.appendString(s, e.toString(v));
    return s;
}

Value stringIndexOf(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ThisText s(e, t);
    if (a.empty())
        return Value();
    const std::string what = e.toString(a[0]);
    const qsizetype from = std::max<qsizetype>(0, position(e, argAt(a, 1)));
    s.read(e, t);
    if (from > s.size())
        return Value(-1);
    if (s.inPlace && ascii(what)) {
        const std::size_t at = s.bytes.find(what, static_cast<std::size_t>(from));
        return Value(at == std::string_view::npos ? -1.0 : static_cast<double>(at));
    }
    if (s.inPlace)
        s.s = thisString(e, t);
    return Value(static_cast<double>(s.s.indexOf(qs(what), from)));
}

Value stringLastIndexOf(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const QString s = thisString(e, t);
    if (a.empty())
        return Value();
    const QString what = qs(e.toString(a[0]));
    qsizetype from = s.size();
    if (a.size() > 1 && !a[1].isUndefined()) {
        from = position(e, a[1]);
        if (from < 0)
            return Value(-1);
        from = std::min(from, s.size());
    }
    return Value(static_cast<double>(s.lastIndexOf(what, from)));
}

Value stringSlice(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const QString s = thisString(e, t);
    if (a.empty())
        return Value();
    const qsizetype from = fromEnd(position(e, a[0]), s.size());
    const qsizetype to = a.size() > 1 && !a[1].isUndefined() ? fromEnd(position(e, a[1]), s.size()) : s.size();
    return Value(to > from ? ss(s.mid(from, to - from)) : std::string());
}

Value stringSubstring(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const QString s = thisString(e, t);
    if (a.empty())
        return Value();
    auto clampIdx = [&](const Value& v) { return std::clamp<qsizetype>(position(e, v), 0, s.size()); };
    qsizetype from = clampIdx(a[0]);
    qsizetype to = a.size() > 1 && !a[1].isUndefined() ? clampIdx(a[1]) : s.size();
    if (from > to)
        std::swap(from, to);
    return Value(ss(s.mid(from, to - from)));
}

Value stringSubstr(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    ThisText s(e, t);
    if (a.empty())
        return Value();
    const qsizetype start = position(e, a[0]);
    const bool counted = a.size() > 1 && !a[1].isUndefined();
    const qsizetype count = counted ? position(e, a[1]) : 0;
    s.read(e, t);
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
    return s.mid(from, n);
}

Value stringSplit(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    const QString s = thisString(e, t);
    // The parts go straight into the array, where the memory count sees them.
    const ObjectPtr array = e.newArray();
    std::vector<Value>& parts = array->elements;
    // Version 5 splits at commas when no separator is given, and not at all at an empty one.
    const bool commas = e.version() < 6 && (a.empty() || a[0].isUndefined());
    if ((a.empty() || a[0].isUndefined()) && !commas) {
        parts.emplace_back(ss(s));
    } else if (e.version() < 6 && !commas && e.toString(a[0]).empty()) {
        if (a.size() < 2 || a[1].isUndefined() || e.toNumber(a[1]) >= 1)
            parts.emplace_back(ss(s));
    } else {
        const QString sep = commas ? QStringLiteral(",") : qs(e.toString(a[0]));
        std::size_t limit = e.limits().maxArrayLength;
        if (a.size() > 1 && !a[1].isUndefined()) {
            const double l = e.toNumber(a[1]);
            limit = std::isnan(l) || l < 0 ? 0 : std::min(static_cast<std::size_t>(std::min(l, 1e9)), limit);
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
        } else {
            parts.emplace_back(std::string());
        }
    }
    return Value(array);
}

const ClassMember kStringClass[] = {
    classMethod("fromCharCode", stringFromCharCode),
};

const ClassMember kStringPrototype[] = {
    classMethod("toString", stringToString),
    classMethod("valueOf", stringValueOf),
    classMethod("toUpperCase", stringToUpperCase),
    classMethod("toLowerCase", stringToLowerCase),
    classMethod("charAt", stringCharAt),
    classMethod("charCodeAt", stringCharCodeAt),
    classMethod("concat", stringConcat),
    classMethod("indexOf", stringIndexOf),
    classMethod("lastIndexOf", stringLastIndexOf),
    classMethod("slice", stringSlice),
    classMethod("substring", stringSubstring),
    classMethod("substr", stringSubstr),
    classMethod("split", stringSplit),
};

} // namespace

void installStringClass(ScriptEngine& e)
{
    const ObjectPtr stringCtor = installGlobalClass(e, "String", e.stringProto, stringConstruct);
    installMembers(e, stringCtor, kStringClass);
    installMembers(e, e.stringProto, kStringPrototype);
    for (const ClassMember& m : kStringPrototype)
        if (const Property* p = e.stringProto->findOwn(e.key(m.name)); p && p->value.isObject())
            e.stringMethods.push_back(p->value.o);
}

} // namespace flash
