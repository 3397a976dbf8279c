// The script editor on a 5 MB script: opening and colouring all of it, and
// one typed character with the colouring of the screen that follows it.
#include "Bench/QtBenchmarkMain.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Tools/Fixtures/ScriptGenerator.h"
#include "Src/Kelvo/ASDocumentWindow.h"

namespace {

using Sci = QsciScintillaBase;

struct ScriptFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("long.as"));
    ScriptFile()
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(generatedScript(5 * 1024 * 1024));
    }
};

const ScriptFile& script()
{
    static const ScriptFile file;
    return file;
}

void BM_OpenAndColourScript(benchmark::State& state)
{
    const QString path = script().path;
    for (auto _ : state) {
        kelvo::TASDocumentForm doc(QStringLiteral("long.as"));
        doc.SetFileName(path);
        if (!doc.LoadFromFile(path).ok) {
            state.SkipWithError("cannot read the script");
            return;
        }
        doc.upperPane()->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        benchmark::DoNotOptimize(doc.upperPane()->SendScintilla(Sci::SCI_GETENDSTYLED));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_OpenAndColourScript)->Unit(benchmark::kMillisecond);

void BM_TypeInScript(benchmark::State& state)
{
    kelvo::TASDocumentForm doc(QStringLiteral("long.as"));
    doc.SetFileName(script().path);
    doc.LoadFromFile(script().path);
    QsciScintilla& pane = *doc.upperPane();
    pane.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    const int line = pane.lines() / 2;
    pane.setCursorPosition(line, 0);
    const long screen = 60 * 80; // about a screenful of text after the caret
    bool insert = true;
    for (auto _ : state) {
        if (insert)
            pane.insert(QStringLiteral("/"));
        else
            pane.SendScintilla(Sci::SCI_CLEAR);
        insert = !insert;
        if (state.range(0)) {
            const long pos = pane.SendScintilla(Sci::SCI_GETCURRENTPOS);
            pane.SendScintilla(Sci::SCI_COLOURISE, (unsigned long)pos, pos + screen);
        }
    }
}
BENCHMARK(BM_TypeInScript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
