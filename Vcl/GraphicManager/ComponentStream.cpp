/*
 * Reads and writes single typed values of a binary component stream, where a type byte decides
 * what follows it. ReadValue starts ReadValueAt at depth 0, which fills a Value or, for lists and
 * collections, calls itself just to move the stream past their content. Lengths go through
 * CheckedLength before memory is allocated for them. The writers put the type byte first and then
 * the payload in the layout the reader expects, so a change on one side needs the same change on
 * the other.
 */
#include "Vcl/GraphicManager/ComponentStream.h"
#include "Platform/Core/CodePage.h"

#include <QString>

namespace vcl::ComponentStream {

namespace {

// Lists nest; a stream is no place for deeper structures than this.
constexpr int MaxDepth = 16;
// No property of an image control or font comes near this.
constexpr std::uint32_t MaxBinaryLength = 256u << 20;

// The stored length counts units, not bytes: a vaWString of 10 units needs 20 bytes. The product
// is formed in 64 bits so it cannot wrap, and Need runs before the caller allocates, so a huge
// length in a short stream costs no memory.
std::uint32_t CheckedLength(TMemoryStream& stream, std::uint64_t unitSize)
{
    const std::int32_t n = stream.ReadS32();
    if (n < 0 || static_cast<std::uint32_t>(n) > MaxBinaryLength)
        throw FormatError("Invalid length in component stream");
    stream.Need(static_cast<std::uint64_t>(n) * unitSize);
    return static_cast<std::uint32_t>(n);
}

// The outermost value has depth 0, so 16 levels below it are accepted and the next one throws.
// This bounds the recursion whatever the stream holds.
Value ReadValueAt(TMemoryStream& stream, int depth)
{
    if (depth > MaxDepth)
        throw FormatError("Component stream nests too deeply");
    Value v;
    v.type = static_cast<ValueType>(stream.ReadU8());
    switch (v.type) {
    case vaNull:
    case vaNil: break;
    case vaFalse: v.integer = 0; break;
    case vaTrue: v.integer = 1; break;
    case vaInt8: v.integer = stream.ReadS8(); break;
    case vaInt16: v.integer = stream.ReadS16(); break;
    case vaInt32: v.integer = stream.ReadS32(); break;
    case vaInt64: {
        const std::uint64_t lo = stream.ReadU32();
        const std::uint64_t hi = stream.ReadU32();
        v.integer = static_cast<std::int64_t>(lo | (hi << 32));
        break;
    }
    // Floating-point, currency and date values are passed over by their fixed size; the caller
    // gets just the type.
    case vaExtended: stream.Skip(10); break;
    case vaSingle: stream.Skip(4); break;
    case vaCurrency:
    case vaDate: stream.Skip(8); break;
    case vaIdent: v.text = stream.ReadShortString(); break;
    case vaString: v.text = Windows1252ToUtf8(stream.ReadShortString()); break;
    case vaLString: v.text = Windows1252ToUtf8(stream.ReadString(CheckedLength(stream, 1))); break;
    case vaUTF8String:
        v.text =
            QString::fromUtf8(QByteArray::fromStdString(stream.ReadString(CheckedLength(stream, 1)))).toStdString();
        break;
    case vaWString: {
        const std::uint32_t n = CheckedLength(stream, 2);
        std::u16string units(n, u'\0');
        for (auto& u : units)
            u = static_cast<char16_t>(stream.ReadU16());
        v.text = QString::fromStdU16String(units).toStdString();
        break;
    }
    case vaBinary: v.binary = stream.ReadBytes(CheckedLength(stream, 1)); break;
    case vaSet:
        for (;;) {
            std::string m = stream.ReadShortString();
            if (m.empty())
                break;
            v.members.push_back(std::move(m));
        }
        break;
    case vaList:
        while (true) {
            // The next byte is looked at without reading it, because it is either the end mark or
            // the type byte that the nested call must read itself. Bytes() is indexed directly,
            // hence Need(1) first.
            stream.Need(1);
            if (stream.Bytes()[stream.Position()] == vaNull) {
                stream.Skip(1);
                break;
            }
            ReadValueAt(stream, depth + 1);
        }
        break;
    case vaCollection:
        // Items, each optionally led by an order value, each a property list.
        while (true) {
            std::uint8_t b = stream.ReadU8();
            if (b == vaNull)
                break;
            if (b == vaInt8 || b == vaInt16 || b == vaInt32) {
                // Steps back one byte, since ReadValueAt reads the type byte itself.
                stream.Seek(stream.Position() - 1);
                ReadValueAt(stream, depth + 1);
                b = stream.ReadU8();
            }
            if (b != vaList)
                throw FormatError("Invalid collection item in component stream");
            for (;;) {
                // An item is a run of name and value pairs, and an empty name closes it.
                const std::string name = stream.ReadShortString();
                if (name.empty())
                    break;
                ReadValueAt(stream, depth + 1);
            }
        }
        break;
    default: throw FormatError("Invalid property value in component stream");
    }
    return v;
}

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

Value ReadValue(TMemoryStream& stream)
{
    return ReadValueAt(stream, 0);
}

void WriteInteger(TMemoryStream& stream, std::int32_t v)
{
    if (v >= -128 && v <= 127) {
        stream.WriteU8(vaInt8);
        stream.WriteU8(static_cast<std::uint8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        stream.WriteU8(vaInt16);
        stream.WriteU16(static_cast<std::uint16_t>(v));
    } else {
        stream.WriteU8(vaInt32);
        stream.WriteS32(v);
    }
}

void WriteIdent(TMemoryStream& stream, const std::string& ident)
{
    stream.WriteU8(vaIdent);
    stream.WriteShortString(ident);
}

// ASCII bytes mean the same in Windows-1252 and UTF-8, so the reader's conversion leaves them
// unchanged. Other text takes the smaller form, with UTF-16 on a tie: "é" is 2 bytes either way
// and becomes vaWString, while "Café" is 5 bytes against 8 and becomes vaUTF8String.
void WriteString(TMemoryStream& stream, const std::string& utf8)
{
    if (IsAscii(utf8)) {
        if (utf8.size() < 256) {
            stream.WriteU8(vaString);
            stream.WriteShortString(utf8);
        } else {
            stream.WriteU8(vaLString);
            stream.WriteS32(static_cast<std::int32_t>(utf8.size()));
            stream.WriteString(utf8);
        }
        return;
    }
    const std::u16string units = QString::fromUtf8(QByteArray::fromStdString(utf8)).toStdU16String();
    if (utf8.size() < units.size() * 2) {
        stream.WriteU8(vaUTF8String);
        stream.WriteS32(static_cast<std::int32_t>(utf8.size()));
        stream.WriteString(utf8);
    } else {
        stream.WriteU8(vaWString);
        // Counts UTF-16 units, as the reader's CheckedLength with unit size 2 expects.
        stream.WriteS32(static_cast<std::int32_t>(units.size()));
        for (char16_t u : units)
            stream.WriteU16(static_cast<std::uint16_t>(u));
    }
}

void WriteSet(TMemoryStream& stream, const std::vector<std::string>& members)
{
    stream.WriteU8(vaSet);
    for (const auto& m : members)
        stream.WriteShortString(m);
    // A zero length byte is an empty name, which ends the set for the reader. An empty member
    // would therefore cut the set short.
    stream.WriteU8(0);
}

void WriteBinary(TMemoryStream& stream, const std::vector<std::uint8_t>& bytes)
{
    stream.WriteU8(vaBinary);
    stream.WriteS32(static_cast<std::int32_t>(bytes.size()));
    stream.WriteBytes(bytes);
}

void WriteBool(TMemoryStream& stream, bool v)
{
    stream.WriteU8(v ? vaTrue : vaFalse);
}

std::string Windows1252ToUtf8(const std::string& bytes)
{
    return platform::windows1252ToUtf8(bytes);
}

} // namespace vcl::ComponentStream
