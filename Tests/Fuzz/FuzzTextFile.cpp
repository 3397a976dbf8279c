// Kelvo's document loading over arbitrary files: the file read with its line
// ends made CR LF, the bytes it would be saved as, and the colouring of
// every line. Line ends must come out CR LF only, saving must keep the
// text, and the colouring must cover each line without gaps and agree with
// the per-byte form the editor uses.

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
    QByteArray text;
    fuzz::check(kelvo::readTextFile(QString::fromStdString(file.path()), text).ok);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r')
            fuzz::check(i + 1 < text.size() && text[i + 1] == '\n');
        else if (text[i] == '\n')
            fuzz::check(i > 0 && text[i - 1] == '\r');
    }
    const QByteArray saved = kelvo::toFileBytes(text);
    fuzz::check(kelvo::normaliseLineEnds(saved) == saved && saved.startsWith(text));

    bool inComment = false;
    std::vector<char> styles;
    for (const QByteArray& line : text.split('\n')) {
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
