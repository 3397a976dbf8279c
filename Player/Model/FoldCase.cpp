/*
 * Lowercases A to Z byte by byte and returns at once for plain ASCII; other input is decoded from
 * UTF-8 and folded one code point at a time.
 */
#include "Player/Model/FoldCase.h"

#include <QList>
#include <QString>

namespace flash {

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
    // Decoding starts again from s, so the partly folded out is dropped.
    const QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    QString folded;
    folded.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const char32_t l = QChar::unicodeVersion(c) <= QChar::Unicode_3_0 ? QChar::toLower(c) : c;
        folded += QString::fromUcs4(&l, 1);
    }
    return folded.toStdString();
}

} // namespace flash
