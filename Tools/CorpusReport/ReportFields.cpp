/*
 * Holds the registries of report fields and options, the builder for one JSON object, and the
 * access to the bytes of the file being reported on. Providers and options register themselves
 * during static initialisation, and callers later fetch copies of the two lists. JsonLine gathers
 * members as text in the order they are added, passing names and strings through quote().
 * ReportContext reads its file on first need and keeps the contents and a short head, so that
 * providers share one read.
 */
#include "Tools/CorpusReport/ReportFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace report {

namespace {

// Function-local so that registrations from any file's static
// initialisers find them constructed.
std::vector<FieldRegistration>& fieldList()
{
    static std::vector<FieldRegistration> list;
    return list;
}

std::vector<OptionRegistration>& optionList()
{
    static std::vector<OptionRegistration> list;
    return list;
}

// Length of the valid UTF-8 sequence at p, 0 when it is not one.
std::size_t utf8Length(const unsigned char* p, std::size_t left)
{
    const unsigned char c = p[0];
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a text cut off inside a
    // character.
    if (n > left)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code point that needs that many bytes.
    // Overlong forms fail it: C0 80 decodes to 0, below the 0x80 required for two bytes.
    // Surrogates and values above 0x10FFFF are refused as well.
    static constexpr std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string JsonLine::quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = p[i];
        char esc[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
        } else {
            const std::size_t n = utf8Length(p + i, text.size() - i);
            if (n == 0) {
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
                ++i;
            } else {
                out.append(text.data() + i, n);
                i += n;
            }
        }
    }
    out += '"';
    return out;
}

// Writes the separator before each member except the first, so every add function must call it
// exactly once before its value. Repeated names are not detected.
void JsonLine::key(std::string_view k)
{
    if (!m_body.empty())
        m_body += ", ";
    m_body += quote(k);
    m_body += ": ";
}

JsonLine& JsonLine::add(std::string_view k, std::string_view value)
{
    key(k);
    m_body += quote(value);
    return *this;
}

JsonLine& JsonLine::add(std::string_view k, bool value)
{
    key(k);
    m_body += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::addSigned(std::string_view k, std::int64_t value)
{
    key(k);
    m_body += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::addUnsigned(std::string_view k, std::uint64_t value)
{
    key(k);
    m_body += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::add(std::string_view k, double value)
{
    key(k);
    // JSON has no notation for infinity or NaN, so they become null.
    if (!std::isfinite(value)) {
        m_body += "null";
        return *this;
    }
    char buf[64];
    // to_chars gives the shortest text that reads back as the same double and ignores the locale,
    // so the decimal point cannot turn into a comma.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_body.append(buf, r.ptr);
    return *this;
}

// The text goes in unquoted and unchecked, so it must already be a complete JSON value.
JsonLine& JsonLine::addRaw(std::string_view k, std::string_view json)
{
    key(k);
    m_body += json;
    return *this;
}

std::string ReportOptions::value(std::string_view name, std::string_view fallback) const
{
    const auto it = m_values.find(std::string(name));
    return it == m_values.end() ? std::string(fallback) : it->second;
}

// A file larger than maxBytesInMemory yields an empty span, and an empty head with it. The empty
// result is cached too, so the size test is not repeated.
std::span<const std::uint8_t> ReportContext::bytes() const
{
    if (!m_bytes) {
        m_bytes.emplace();
        if (m_fileSize <= maxBytesInMemory) {
            std::ifstream in(m_path, std::ios::binary);
            m_bytes->resize(static_cast<std::size_t>(m_fileSize));
            in.read(reinterpret_cast<char*>(m_bytes->data()), static_cast<std::streamsize>(m_bytes->size()));
            // After a short read only the bytes that arrived are kept; a file that does not open
            // leaves none.
            m_bytes->resize(in ? m_bytes->size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        }
        m_head.assign(m_bytes->begin(),
            m_bytes->begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(m_bytes->size(), 16)));
    }
    return *m_bytes;
}

// Moves the buffer out instead of copying it, so spans obtained from bytes() earlier now refer to
// memory the caller owns. A later bytes() reads the file again.
std::vector<std::uint8_t> ReportContext::takeBytes() const
{
    bytes();
    std::vector<std::uint8_t> all = std::move(*m_bytes);
    m_bytes.reset();
    return all;
}

// The head is a separate copy of up to 16 bytes, so it stays available after takeBytes() without
// another read.
std::span<const std::uint8_t> ReportContext::head() const
{
    if (!m_bytes && m_head.empty())
        bytes();
    return m_head;
}

bool registerFields(int order, const char* name, FieldProvider fn)
{
    fieldList().push_back({order, name, fn});
    return true;
}

bool registerOption(const char* name, bool takesValue, const char* help)
{
    optionList().push_back({name, takesValue, help});
    return true;
}

std::vector<FieldRegistration> registeredFields()
{
    // Static initialisers of different source files run in no fixed order, so sorting a copy by
    // order and then by name makes the output stable. Order 100 comes before 400.
    std::vector<FieldRegistration> list = fieldList();
    std::sort(list.begin(), list.end(), [](const FieldRegistration& a, const FieldRegistration& b) {
        return a.order != b.order ? a.order < b.order : std::string_view(a.name) < std::string_view(b.name);
    });
    return list;
}

std::vector<OptionRegistration> registeredOptions()
{
    return optionList();
}

} // namespace report
