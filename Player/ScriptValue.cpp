/*
 * Stores the properties of script objects and converts between numbers and text. An object keeps
 * its properties in creation order, with an index from key to slot beside them, and each change
 * has to keep the two in step. Destruction is flattened through one list per thread, so a long
 * chain of objects does not nest destructors. The conversions hold no state between calls; where
 * the rules differ by version, the caller passes it in.
 */
#include "Player/ScriptValue.h"

#include "Player/ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flash {

namespace {
const std::string kEmpty;
}

// Returns a reference, so a value without text needs a string that outlives the call: the shared
// empty one.
const std::string& Value::str() const
{
    return s ? *s : kEmpty;
}

// The pointer leads into props, so adding or removing a property may leave it dangling.
Property* Object::findOwn(const std::string& key)
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &props[it->second].second;
}

const Property* Object::findOwn(const std::string& key) const
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &props[it->second].second;
}

// Lookups compare the key, while the name is the spelling stored beside the value. A property that
// exists keeps its flags, its spelling and its place in the order; only its value changes, and the
// flags passed in are ignored.
Property& Object::setOwn(const std::string& key, const std::string& name, Value v, std::uint16_t flags)
{
    auto it = index.find(key);
    if (it != index.end()) {
        Property& p = props[it->second].second;
        p.value = std::move(v);
        return p;
    }
    // Indexed before the append, so the current size is the slot the new entry will take.
    index.emplace(key, props.size());
    Property p;
    p.value = std::move(v);
    p.flags = flags;
    props.emplace_back(name, std::move(p));
    return props.back().second;
}

bool Object::removeOwn(const std::string& key)
{
    auto it = index.find(key);
    if (it == index.end())
        return false;
    const std::size_t slot = it->second;
    props.erase(props.begin() + static_cast<std::ptrdiff_t>(slot));
    index.erase(it);
    // The erase moved later entries down one place. With slot 1 of four removed, the keys at 2 and
    // 3 must now point to 1 and 2.
    for (auto& [k, i] : index)
        if (i > slot)
            --i;
    return true;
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
}

Object::~Object()
{
    // A chain (h = {n: h}, a = [a], closures inside closures) would free
    // link by link, one nested destructor each: the links go to one list
    // that the outermost destructor empties.
    if (t_freeing) {
        // This destructor runs inside another one's loop. It hands its links over and returns, so
        // the stack does not deepen with the length of the chain.
        takeReferences(*t_freeing);
        script.reset();
        native = nullptr;
        host.reset();
        return;
    }
    std::vector<ObjectPtr> pending;
    t_freeing = &pending;
    takeReferences(pending);
    // Released while the list is in place, so objects freed through these join it too.
    script.reset();
    native = nullptr;
    host.reset();
    while (!pending.empty()) {
        // Taken off the list before it is freed, because freeing it can append to the list and
        // move its storage. For the same reason the loop tests for empty instead of counting.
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
    if (std::isnan(d) || std::isinf(d))
        return 0;
    // Wraps modulo 2^32: 4294967295 becomes -1 and 2147483648 becomes -2147483648. The remainder
    // keeps its sign, so it goes through a 64-bit integer first; converting a negative double
    // straight to unsigned is undefined.
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m)));
}

bool isArrayIndex(std::string_view s, std::size_t& out)
{
    // "0" is an index but "01" is not. Ten digits are the limit, so values up to 9999999999 pass,
    // and the output is written only on success.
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
                // Reduced at each digit, so long input stays exact: 0x1FFFFFFFF ends as
                // 4294967295, which toInt32 turns into -1.
                v = std::fmod(v * base + d, 4294967296.0);
            }
            const double r = static_cast<double>(toInt32(v));
            return neg ? -r : r;
        };
        // More than two characters are required so that h[0] exists. A bare "0x" falls through to
        // the decimal reader and gives NaN there.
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
        // "017" gives 15, but "08" has a digit outside the base and is read below as decimal 8.
        if (o.size() > 1 && o[0] == '0' && std::all_of(o.begin(), o.end(), [](char c) { return c >= '0' && c <= '7'; }))
            return integer(o, 8, neg);
    }
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    s.remove_prefix(i);
    if (s.empty())
        return version < 5 ? 0.0 : std::nan("");
    if (version < 5) {
        // Version 4 reads the longest number at the front, 0 when none.
        const std::string buf(s);
        return std::strtod(buf.c_str(), nullptr);
    }
    // [sign] digits [. digits] [e [sign] digits]; an exponent marker with
    // no digits after it is ignored, anything else after the number is NaN.
    std::size_t k = 0;
    if (s[k] == '-' || s[k] == '+')
        ++k;
    bool digits = false;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9')
        ++k, digits = true;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k, digits = true;
    }
    // A digit on either side of the point is enough: "5." and ".5" are numbers, "." and "-" are
    // not.
    if (!digits)
        return std::nan("");
    std::string number(s.substr(0, k));
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        std::size_t x = k + 1;
        if (x < s.size() && (s[x] == '-' || s[x] == '+'))
            ++x;
        const std::size_t expDigits = x;
        while (x < s.size() && s[x] >= '0' && s[x] <= '9')
            ++x;
        if (x > expDigits)
            number = std::string(s.substr(0, x));
        k = x;
    }
    // Trailing blanks count as leftovers: " 12" is 12, "12 " is NaN.
    if (k != s.size())
        return std::nan("");
    return std::strtod(number.c_str(), nullptr);
}

std::string numberToString(double d, int radix)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    // Catches negative zero as well, and keeps zero away from the logarithm below.
    if (d == 0)
        return "0";
    if (radix != 10 && radix >= 2 && radix <= 36) {
        const double t = std::trunc(d);
        // Below 2^53 integers are exact. The fraction is dropped, so 255.9 in base 16 is "ff";
        // larger values are written in decimal whatever the radix.
        if (std::fabs(t) < 9007199254740992.0) {
            const bool neg = t < 0;
            auto v = static_cast<std::uint64_t>(std::fabs(t));
            std::string out;
            while (v) {
                const int digit = static_cast<int>(v % static_cast<std::uint64_t>(radix));
                out.push_back(static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
                v /= static_cast<std::uint64_t>(radix);
            }
            if (out.empty())
                out.push_back('0');
            std::reverse(out.begin(), out.end());
            return neg ? "-" + out : out;
        }
    }
    // Fifteen significant digits, rounded half up from a scaled value the
    // way the player computes it (so 2.123456789123455 ends in ...46), fixed
    // notation from 1e-5 up to 1e15, an exponent otherwise.
    const bool neg = d < 0;
    const double a = std::fabs(d);
    int e = static_cast<int>(std::floor(std::log10(a)));
    auto scaled = [a](int exp) {
        // A power of ten below about 1e-308 loses digits or becomes zero, so tiny values are
        // lifted by 1e300 first and divided by what remains.
        if (exp < 0)
            return exp < -300 ? a * 1e300 / std::pow(10.0, exp + 300) : a / std::pow(10.0, exp);
        return a * std::pow(10.0, -exp);
    };
    double m = scaled(e);
    // The logarithm is rounded and can miss the exponent by one near a power of ten; the value is
    // scaled again until it lies from 1 up to 10.
    if (m >= 10) {
        ++e;
        m = scaled(e);
    } else if (m < 1) {
        // 1e21 scales to 0.9999999999999999: that is 1 at this exponent.
        if (std::floor(m * 1e15 + 0.5) >= 1e15) {
            m = 1;
        } else {
            --e;
            m = scaled(e);
        }
    }
    double digits = std::floor(m * 1e14 + 0.5);
    if (digits >= 1e15) {
        // Rounding never carries into a new digit: 0.9999999999999995 stays below 1.
        digits = std::min(std::floor(m * 1e14), 999999999999999.0);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", digits);
    std::string ds = buf;
    while (ds.size() > 1 && ds.back() == '0')
        ds.pop_back();
    std::string out = neg ? "-" : "";
    // With e the exponent of the first digit, 1234.5 has e = 3 and digits "12345", split after
    // four. 1200 has digits "12" and gets two zeros; 0.05 has e = -2 and gets one zero after the
    // point.
    if (e >= -5 && e < 15) {
        if (e < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + ds;
        } else if (ds.size() <= static_cast<std::size_t>(e) + 1) {
            out += ds + std::string(static_cast<std::size_t>(e) + 1 - ds.size(), '0');
        } else {
            out += ds.substr(0, static_cast<std::size_t>(e) + 1) + "." + ds.substr(static_cast<std::size_t>(e) + 1);
        }
        return out;
    }
    out += ds.substr(0, 1);
    if (ds.size() > 1)
        out += "." + ds.substr(1);
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
    return out;
}

std::string foldCase(std::string_view s)
{
    std::string out(s);
    bool ascii = true;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (ascii)
        return out;
    const QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    QString folded;
    folded.reserve(text.size());
    // Walks whole code points, so a surrogate pair folds as one character. Characters newer than
    // Unicode 3.0 stay as they are.
    for (const char32_t c : text.toUcs4()) {
        const char32_t l = QChar::unicodeVersion(c) <= QChar::Unicode_3_0 ? QChar::toLower(c) : c;
        folded += QString::fromUcs4(&l, 1);
    }
    return folded.toStdString();
}

} // namespace flash
