// Kelvo's document loading over arbitrary files: the file read in the
// encoding detected, and the colouring of every line. A file in UTF-8 or
// Windows-1252 must come back byte for byte when saved unedited, and the
// colouring must cover each line without gaps and agree with the per-byte
// form the editor uses.

#include "Src/Kelvo/ASTokenizer.h"
#include "Src/Kelvo/TextFile.h"

#include "Tests/Fuzz/FuzzSupport.h"

#include <QList>
#include <QString>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 262144)
        return 0;
    static fuzz::MemoryFile file("kelvo-document");
    file.replace(data, size);
    QByteArray bytes;
    kelvo::TextFormat format;
    fuzz::check(kelvo::readTextFile(QString::fromStdString(file.path()), bytes, format).ok);
    const QByteArray text = kelvo::decodeText(bytes, format);
    if (format.encoding == kelvo::TextEncoding::Utf8 || format.encoding == kelvo::TextEncoding::Windows1252) {
        QByteArray saved;
        fuzz::check(kelvo::encodeText(text, format, saved) && saved == bytes);
    }

    bool inComment = false;
    std::vector<char> styles;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const std::string_view view(line.constData(), static_cast<std::size_t>(line.size()));
        const kelvo::TokenizeResult r = kelvo::tokenize(view, inComment);
        std::size_t at = 0;
        styles.assign(view.size(), 0);
        const bool ends = kelvo::tokenizeInto(view, inComment, styles.data());
        for (const kelvo::StyleRun& run : r.runs) {
            fuzz::check(run.start == at && run.length > 0);
            for (std::size_t i = run.start; i < run.start + run.length; ++i)
                fuzz::check(static_cast<kelvo::AsStyle>(styles[i]) == run.style);
            at += run.length;
        }
        fuzz::check(at == view.size() && ends == r.inBlockComment);
        inComment = r.inBlockComment;
    }
    return 0;
}
