#include "Player/Script/ScriptValue.h"

#include "Player/Script/ScriptEngine.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

namespace flash {

namespace {
const std::string kEmpty;

// The text of strings built by appending. Its bytes up to a value's length
// never change: appends go past the end, within the capacity reserved (a
// fuller buffer is copied into a new one). Once str() handed out a
// reference to the whole buffer, it stops growing, so that reference keeps
// meaning the string it was.
struct StringBuffer : std::string {
    mutable bool fixed = false;
};
} // namespace

const std::string& Value::str() const
{
    if (!s)
        return kEmpty;
    if (len) {
        if (len != s->size()) {
            // A string the buffer has grown past since: it gets its own copy.
            s = std::make_shared<const std::string>(*s, 0, len);
            len = 0;
        } else {
            static_cast<const StringBuffer&>(*s).fixed = true;
        }
    }
    return *s;
}

Value& Value::assignHeld(const Value& v)
{
    // Copied first: `v` may lie inside what this value is about to let go.
    Value copy(v);
    return *this = std::move(copy);
}

std::string_view Value::view() const
{
    if (!s)
        return {};
    return len ? std::string_view(*s).substr(0, len) : std::string_view(*s);
}

Value appendText(const Value& head, std::string_view tail)
{
    const std::string_view text = head.view();
    Value out;
    out.kind = Value::Kind::String;
    const std::size_t total = text.size() + tail.size();
    if (total == 0 || total > 0xFFFFFFFFu)
        return Value(std::string(text).append(tail));
    const bool atEnd = head.len && head.len == head.s->size();
    if (atEnd) {
        const auto& buffer = static_cast<const StringBuffer&>(*head.s);
        if (!buffer.fixed && buffer.capacity() >= total) {
            // No other value reaches past head's end: the bytes after it are free.
            const_cast<StringBuffer&>(buffer).append(tail);
            out.s = head.s;
            out.len = static_cast<std::uint32_t>(total);
            return out;
        }
    }
    auto buffer = std::make_shared<StringBuffer>();
    // A string appended to again at its end is likely to go on growing.
    buffer->reserve(atEnd ? total * 2 : total);
    buffer->append(text).append(tail);
    out.s = std::move(buffer);
    out.len = static_cast<std::uint32_t>(total);
    return out;
}

// Most objects have a few members: while `index` is empty they are found
// by walking `props`. The map is made once there are more.
namespace {
constexpr std::size_t kScanLimit = 8;

// Names are short: compared here rather than in a library call.
bool sameText(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size();
    if (b.size() != n)
        return false;
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i == n;
}

// Whether folding could change `name`: most names are lower case already.
bool mayFold(std::string_view name)
{
    for (const char c : name)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}
} // namespace

namespace {

[[gnu::noinline]] bool foldAlikeByTables(std::string_view a, std::string_view b)
{
    return foldCase(a) == foldCase(b);
}

// Letters fold one by one, never to nothing: up to the first pair of bytes
// that differ the two fold alike, and a pair of ASCII bytes that still
// differs (or one name ending first) tells them apart. Only a pair past
// ASCII asks the tables, with no copies before.
inline bool foldAlike(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return foldAlikeByTables(a, b);
        if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')
            return false;
    }
    return a.size() == b.size();
}

} // namespace

bool sameNameAnyCase(std::string_view a, std::string_view b)
{
    return foldAlike(a, b);
}

Property* Object::findOwn(const std::string& key)
{
    return const_cast<Property*>(std::as_const(*this).findOwn(key));
}

namespace {

// The member of `o` a name in any letter case finds through its map in
// lower case, made by the first lookup that needs it. Apart from findOwn,
// which then stays small.
[[gnu::noinline]] const Property* foldedMember(const Object& o, const std::string& key)
{
    auto& folded = const_cast<LazyMap<std::string, std::size_t>&>(o.foldedIndex);
    if (folded.empty()) {
        folded.reserve(o.props.size());
        for (std::size_t i = 0; i < o.props.size(); ++i)
            folded.emplace(mayFold(o.props[i].first) ? foldCase(o.props[i].first) : o.props[i].first, i);
    }
    auto it = mayFold(key) ? folded.find(foldCase(key)) : folded.find(key);
    return it == folded.end() ? nullptr : &o.props[it->second].second;
}

} // namespace

const Property* Object::findOwn(const std::string& key) const
{
    if (index.empty()) {
        // The first made of the names a movie before version 7 takes as one.
        if (namesAnyCase) {
            for (const auto& [name, p] : props)
                if (foldAlike(name, key))
                    return &p;
            return nullptr;
        }
        for (const auto& [name, p] : props)
            if (sameText(name, key))
                return &p;
        return nullptr;
    }
    if (namesAnyCase)
        return foldedMember(*this, key);
    auto it = index.find(key);
    return it == index.end() ? nullptr : &props[it->second].second;
}

Property& Object::setOwn(const std::string& key, const std::string& name, Value v, std::uint16_t flags)
{
    if (Property* p = findOwn(key)) {
        p->value = std::move(v);
        return *p;
    }
    return addOwn(key, name, std::move(v), flags);
}

Property& Object::addOwn(const std::string&, const std::string& name, Value&& v, std::uint16_t flags)
{
    if (index.empty() && props.size() >= kScanLimit) {
        index.reserve(props.size() + 1);
        for (std::size_t i = 0; i < props.size(); ++i)
            index.emplace(props[i].first, i);
    }
    if (!index.empty())
        index.emplace(name, props.size());
    if (!foldedIndex.empty())
        foldedIndex.emplace(mayFold(name) ? foldCase(name) : name, props.size());
    Property& p = props.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::tuple<>()).second;
    p.value = std::move(v);
    p.flags = flags;
    return p;
}

bool Object::removeOwn(const std::string& key)
{
    const Property* p = findOwn(key);
    if (!p)
        return false;
    // The pair holds the property first after its name: its slot from its address.
    std::size_t slot = 0;
    while (&props[slot].second != p)
        ++slot;
    if (!index.empty()) {
        index.erase(props[slot].first);
        for (auto& [k, i] : index)
            if (i > slot)
                --i;
    }
    if (!foldedIndex.empty()) {
        const std::string& name = props[slot].first;
        const std::string lower = mayFold(name) ? foldCase(name) : name;
        for (auto& [k, i] : foldedIndex)
            if (i > slot)
                --i;
        // Another spelling made later takes the lower-case name's place.
        if (const auto it = foldedIndex.find(lower); it != foldedIndex.end() && it->second == slot) {
            foldedIndex.erase(it);
            for (std::size_t i = slot + 1; i < props.size(); ++i) {
                if (sameNameAnyCase(props[i].first, name)) {
                    foldedIndex.emplace(lower, i - 1);
                    break;
                }
            }
        }
    }
    props.erase(props.begin() + static_cast<std::ptrdiff_t>(slot));
    return true;
}

void Object::reindex()
{
    index.clear();
    foldedIndex.clear();
    if (props.size() < kScanLimit)
        return;
    index.reserve(props.size());
    for (std::size_t i = 0; i < props.size(); ++i)
        index.emplace(props[i].first, i);
}

void Object::takeReferences(std::vector<ObjectPtr>& out)
{
    eachReference(*this, [&out](ObjectPtr& p) {
        if (p)
            out.push_back(std::move(p));
    });
}

namespace {
// The objects whose freeing waits, while an outer destructor frees a chain.
thread_local std::vector<ObjectPtr>* t_freeing = nullptr;

// What a dying object holds: a reference others share too (a prototype,
// most often) frees nothing and is dropped at once; only the last
// references wait in `out`, so most objects die without the list growing.
void dropReferences(Object& o, std::vector<ObjectPtr>& out)
{
    Object::eachReference(o, [&out](ObjectPtr& p) {
        if (!p)
            return;
        if (p.use_count() > 1)
            p.reset();
        else
            out.push_back(std::move(p));
    });
}
} // namespace

Object::~Object()
{
    if (prevMade) {
        *prevMade = nextMade;
        if (nextMade)
            nextMade->prevMade = prevMade;
    }
    // A chain (h = {n: h}, a = [a], closures inside closures) would free
    // link by link, one nested destructor each: the links go to one list
    // that the outermost destructor empties.
    if (t_freeing) {
        dropReferences(*this, *t_freeing);
        script.reset();
        native = nullptr;
        host.reset();
        return;
    }
    std::vector<ObjectPtr> pending;
    t_freeing = &pending;
    dropReferences(*this, pending);
    script.reset();
    native = nullptr;
    host.reset();
    while (!pending.empty()) {
        ObjectPtr next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    t_freeing = nullptr;
}

void Object::clear()
{
    props.clear();
    index.clear();
    foldedIndex.clear();
    proto.reset();
    native = nullptr;
    script.reset();
    elements.clear();
    primitive = Value();
    watches.clear();
    interfaces.clear();
    host.reset();
}

std::int32_t toInt32(double d)
{
    // Most numbers are in range already: truncation is all they need.
    if (d > -2147483649.0 && d < 2147483648.0)
        return static_cast<std::int32_t>(d);
    if (std::isnan(d) || std::isinf(d))
        return 0;
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m)));
}

std::string scriptUtf8(const QString& s)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            put(QChar::surrogateToUcs4(u, s.at(i + 1).unicode()));
            ++i;
        } else {
            // A lone half of a pair is kept as itself, in the three bytes
            // any other unit of its size takes: joined to its other half
            // later, it gives the character back.
            put(u);
        }
    }
    return out;
}

namespace {

// The half of a pair a three-byte sequence at `p` holds: 1 for the first
// (high), 2 for the second (low), 0 for anything else.
int surrogateHalf(std::string_view s, std::size_t p)
{
    if (p + 3 > s.size() || static_cast<unsigned char>(s[p]) != 0xED)
        return 0;
    const auto b = static_cast<unsigned char>(s[p + 1]);
    return b >= 0xA0 && b <= 0xAF ? 1 : b >= 0xB0 && b <= 0xBF ? 2 : 0;
}

char16_t unitAt(std::string_view s, std::size_t p)
{
    return static_cast<char16_t>(((static_cast<unsigned char>(s[p]) & 0x0F) << 12)
                                 | ((static_cast<unsigned char>(s[p + 1]) & 0x3F) << 6)
                                 | (static_cast<unsigned char>(s[p + 2]) & 0x3F));
}

} // namespace

QString scriptUtf16(std::string_view s)
{
    if (s.find('\xED') == std::string_view::npos)
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    std::size_t from = 0;
    for (std::size_t p = s.find('\xED'); p != std::string_view::npos; p = s.find('\xED', p + 1)) {
        if (!surrogateHalf(s, p))
            continue;
        out += QString::fromUtf8(s.data() + from, static_cast<qsizetype>(p - from));
        out += QChar(unitAt(s, p));
        from = p + 3;
        p += 2;
    }
    out += QString::fromUtf8(s.data() + from, static_cast<qsizetype>(s.size() - from));
    return out;
}

bool textLess(std::string_view a, std::string_view b)
{
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b))
        return a < b;
    return scriptUtf16(a) < scriptUtf16(b);
}

std::string printableUtf8(std::string s)
{
    for (std::size_t p = s.find('\xED'); p != std::string::npos; p = s.find('\xED', p + 1))
        if (surrogateHalf(s, p)) {
            s[p] = '\xEF';
            s[p + 1] = '\xBF';
            s[p + 2] = '\xBD';
        }
    return s;
}

bool joinsHalves(std::string_view head, std::string_view tail)
{
    return head.size() >= 3 && surrogateHalf(head, head.size() - 3) == 1 && surrogateHalf(tail, 0) == 2;
}

std::string joinedHalves(std::string_view head, std::string_view tail)
{
    std::string out(head.substr(0, head.size() - 3));
    const char32_t c = QChar::surrogateToUcs4(unitAt(head, head.size() - 3), unitAt(tail, 0));
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    out.append(tail.substr(3));
    return out;
}

bool isArrayIndex(std::string_view s, std::size_t& out)
{
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0'))
        return false;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    out = v;
    return true;
}

bool wrappedIndex(std::string_view s, std::int32_t& out)
{
    const bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.remove_prefix(1);
    if (s.empty())
        return false;
    std::uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    out = static_cast<std::int32_t>(negative ? 0u - v : v);
    return true;
}

std::size_t decimalPrefix(std::string_view s)
{
    auto digitsFrom = [s](std::size_t k) {
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        return k;
    };
    std::size_t k = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    const std::size_t start = k;
    k = digitsFrom(k);
    bool digits = k > start;
    if (k < s.size() && s[k] == '.') {
        const std::size_t fraction = k + 1;
        k = digitsFrom(fraction);
        digits = digits || k > fraction;
    }
    // A point with no digit around it still reads as nothing: 0.
    if (!digits && (k == start || s[k - 1] != '.'))
        return 0;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        std::size_t x = k + 1;
        if (x < s.size() && (s[x] == '-' || s[x] == '+'))
            ++x;
        if (const std::size_t end = digitsFrom(x); end > x)
            k = end;
    }
    return k;
}

double stringToNumber(std::string_view s, int version)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto digitOf = [](char c, int base) {
        int d = 99;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        return d < base ? d : -1;
    };
    // Whole-string integers in another base: "0x1F" (a sign may follow the
    // prefix) and "017" or "-017", from version 6, read as 32-bit integers.
    // Leading blanks turn both forms off.
    if (version >= 6 && !s.empty()) {
        auto integer = [&](std::string_view digits, int base, bool neg) {
            if (digits.empty())
                return std::nan("");
            double v = 0;
            for (char c : digits) {
                const int d = digitOf(c, base);
                if (d < 0)
                    return std::nan("");
                v = std::fmod(v * base + d, 4294967296.0);
            }
            const double r = static_cast<double>(toInt32(v));
            return neg ? -r : r;
        };
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            std::string_view h = s.substr(2);
            bool neg = false;
            if (h[0] == '-' || h[0] == '+') {
                neg = h[0] == '-';
                h.remove_prefix(1);
            }
            return integer(h, 16, neg);
        }
        std::string_view o = s;
        bool neg = false;
        if (o[0] == '-' || o[0] == '+') {
            neg = o[0] == '-';
            o.remove_prefix(1);
        }
        if (o.size() > 1 && o[0] == '0' && std::all_of(o.begin(), o.end(), [](char c) { return c >= '0' && c <= '7'; }))
            return integer(o, 8, neg);
    }
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    s.remove_prefix(i);
    if (s.empty())
        return version < 5 ? 0.0 : std::nan("");
    const std::size_t n = decimalPrefix(s);
    if (version < 5) {
        // Version 4 reads the longest decimal number at the front ("0x10"
        // is 0, "12ab" 12), 0 when there is none.
        return n == 0 ? 0.0 : std::strtod(std::string(s.substr(0, n)).c_str(), nullptr);
    }
    // Only the number, or an exponent marker without digits after it.
    std::string_view rest = s.substr(n);
    if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E'))
        rest.remove_prefix(rest.size() > 1 && (rest[1] == '-' || rest[1] == '+') ? 2 : 1);
    if (n == 0 || !rest.empty())
        return std::nan("");
    return std::strtod(std::string(s.substr(0, n)).c_str(), nullptr);
}

std::string numberToString(double d, int radix)
{
    if (radix != 10 && radix >= 2 && radix <= 36) {
        // Other bases write the 32-bit integer part; a value outside that
        // range (NaN and the infinities too) is the lowest integer, whose
        // digits come out as the player writes them: '0' plus a negative
        // remainder ("-/0000..." in base 2).
        const std::int32_t n = d > -2147483649.0 && d < 2147483648.0 ? static_cast<std::int32_t>(d) : INT32_MIN;
        if (n == 0)
            return "0";
        std::int32_t v = n < 0 && n != INT32_MIN ? -n : n;
        std::string out;
        while (v != 0) {
            const int digit = v % radix;
            out.push_back(static_cast<char>(digit >= 10 ? 'a' + digit - 10 : '0' + digit));
            v /= radix;
        }
        if (n < 0)
            out.push_back('-');
        std::reverse(out.begin(), out.end());
        return out;
    }
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0)
        return "0";
    if (radix == 10 && std::fabs(d) < 1e15 && d == std::trunc(d)) {
        // Whole numbers (array indices, counters) need no rounding.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(d)).ptr;
        return std::string(digits, end);
    }
    // Fifteen significant digits: the value divided by the power of ten that
    // leaves fifteen before the point, rounded half up, the way the player
    // computes them (so -1.234567891234565e-6, whose exact digits run
    // ...45649, ends in ...457). Rounding may carry into a new digit (ten
    // tenths summed, 0.9999999999999999, is 1); whether the number is written
    // with an exponent follows its magnitude at sixteen digits, before that
    // rounding: 999999999999999.9 rounds up yet stays in fixed notation
    // ("1000000000000000").
    const bool neg = d < 0;
    const double a = std::fabs(d);
    auto exponentOf = [a](int precision) {
        char scientific[48];
        std::snprintf(scientific, sizeof scientific, "%.*e", precision, a);
        return std::atoi(std::strchr(scientific, 'e') + 1);
    };
    const int notation = exponentOf(15);
    int e = exponentOf(30); // the exact magnitude: no rounding reaches it
    // (Below about 1e-286 the divisor would underflow: the value is raised
    // in two steps instead.)
    const double scaled = e - 14 >= -300 ? a / std::pow(10.0, e - 14) : a * 1e300 * std::pow(10.0, 14 - e - 300);
    double digits = std::floor(scaled + 0.5);
    if (digits >= 1e15) {
        digits = std::floor(digits / 10 + 0.5);
        ++e;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", digits);
    std::string ds = buf;
    while (ds.size() > 1 && ds.back() == '0')
        ds.pop_back();
    std::string out = neg ? "-" : "";
    if (notation >= -5 && notation < 15) {
        if (e < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + ds;
        } else if (ds.size() <= static_cast<std::size_t>(e) + 1) {
            out += ds + std::string(static_cast<std::size_t>(e) + 1 - ds.size(), '0');
        } else {
            out += ds.substr(0, static_cast<std::size_t>(e) + 1) + "." + ds.substr(static_cast<std::size_t>(e) + 1);
        }
        return out;
    }
    out += ds.front();
    if (ds.size() > 1) {
        out += '.';
        out.append(ds, 1);
    }
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
    return out;
}

} // namespace flash
