#include "Player/ScriptValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flash {

namespace {
const std::string kEmpty;
}

const std::string& Value::str() const
{
    return s ? *s : kEmpty;
}

Property* Object::findOwn(const std::string& key)
{
    auto it = index.find(key);
    return it == index.end() ? nullptr : &props[it->second].second;
}

Property& Object::setOwn(const std::string& key, const std::string& name, Value v, std::uint8_t flags)
{
    auto it = index.find(key);
    if (it != index.end()) {
        Property& p = props[it->second].second;
        p.value = std::move(v);
        return p;
    }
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
    for (auto& [k, i] : index)
        if (i > slot)
            --i;
    return true;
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
}

std::int32_t toInt32(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return 0;
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(m)));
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

double stringToNumber(std::string_view s, int version)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    s.remove_prefix(i);
    if (s.empty())
        return version < 5 ? 0.0 : std::nan("");
    // Hexadecimal, with an optional sign.
    {
        std::string_view h = s;
        bool neg = false;
        if (!h.empty() && (h[0] == '-' || h[0] == '+')) {
            neg = h[0] == '-';
            h.remove_prefix(1);
        }
        if (version >= 6 && h.size() > 2 && h[0] == '0' && (h[1] == 'x' || h[1] == 'X')) {
            double v = 0;
            for (std::size_t k = 2; k < h.size(); ++k) {
                const char c = h[k];
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return std::nan("");
                v = v * 16 + d;
            }
            // Hex literals are 32-bit two's complement.
            const double r = static_cast<double>(toInt32(v));
            return neg ? -r : r;
        }
    }
    std::string buf(s);
    for (char c : buf) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' || isSpace(c)))
            return version < 5 ? std::strtod(buf.c_str(), nullptr) : std::nan("");
    }
    char* end = nullptr;
    const double d = std::strtod(buf.c_str(), &end);
    if (end == buf.c_str())
        return version < 5 ? 0.0 : std::nan("");
    while (*end && isSpace(*end))
        ++end;
    if (*end)
        return version < 5 ? d : std::nan("");
    return d;
}

std::string numberToString(double d, int radix)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0)
        return "0";
    if (radix != 10 && radix >= 2 && radix <= 36) {
        const double t = std::trunc(d);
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
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    // "1e+05" -> "1e+5", as the player writes exponents.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::size_t k = e + 2;
        while (k + 1 < s.size() && s[k] == '0')
            s.erase(k, 1);
    }
    return s;
}

} // namespace flash
