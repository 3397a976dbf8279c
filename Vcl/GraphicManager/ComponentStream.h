#pragma once
// The values of the class library's binary component stream, as far as the
// font block and the picture tail use them: a reader that understands every
// value type (so unknown properties can be stepped over) and writers for the
// types the font block writes.

#include "Vcl/GraphicManager/MemoryStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcl::ComponentStream {

enum ValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20
};

inline constexpr char Signature[4] = {'T', 'P', 'F', '0'};

struct Value {
    ValueType type = vaNull;
    std::int64_t integer = 0;         // the integer types, vaFalse/vaTrue as 0/1
    std::string text;                 // strings as UTF-8, identifiers as written
    std::vector<std::string> members; // vaSet
    std::vector<std::uint8_t> binary; // vaBinary
};

// Reads one value of any type; lists and collections are stepped over.
// Unknown types and absurd lengths throw FormatError, missing bytes
// StreamReadError.
Value ReadValue(TMemoryStream& stream);

void WriteInteger(TMemoryStream& stream, std::int32_t v);
void WriteIdent(TMemoryStream& stream, const std::string& ident);
// `utf8` in the narrowest form: 8-bit for plain ASCII, else UTF-8 or UTF-16.
void WriteString(TMemoryStream& stream, const std::string& utf8);
void WriteSet(TMemoryStream& stream, const std::vector<std::string>& members);
void WriteBinary(TMemoryStream& stream, const std::vector<std::uint8_t>& bytes);
void WriteBool(TMemoryStream& stream, bool v);

// 8-bit text of the Western code page as UTF-8.
std::string Windows1252ToUtf8(const std::string& bytes);

} // namespace vcl::ComponentStream
