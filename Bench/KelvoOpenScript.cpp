// The script editor on a 5 MB script: opening and colouring all of it, and
// one typed character with the colouring of the screen that follows it.
#include "Bench/QtBenchmarkMain.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <map>
#include <string>

#include "Tools/Fixtures/ScriptGenerator.h"
#include "Src/Kelvo/ASDocumentWindow.h"
#include "Src/Kelvo/EditorDialogs.h"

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
            pane.SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(pos), pos + screen);
        }
    }
}
BENCHMARK(BM_TypeInScript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A script of one line (a minified or generated one): opened, shown at its
// start and at its end, and a character typed at its end.
void BM_OneLineScript(benchmark::State& state)
{
    const qsizetype size = qsizetype(state.range(0)) * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.as"));
    {
        const QByteArray line = generatedOneLineScript(size);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(line) != line.size()) {
            state.SkipWithError("cannot write the script");
            return;
        }
    }
    for (auto _ : state) {
        kelvo::TASDocumentForm doc(QStringLiteral("one.as"));
        doc.resize(800, 600);
        doc.SetFileName(path);
        if (!doc.LoadFromFile(path).ok) {
            state.SkipWithError("cannot read the script");
            return;
        }
        QsciScintilla& pane = *doc.upperPane();
        benchmark::DoNotOptimize(pane.grab());
        pane.SendScintilla(Sci::SCI_DOCUMENTEND);
        benchmark::DoNotOptimize(pane.grab());
        pane.insert(QStringLiteral("x"));
        benchmark::DoNotOptimize(pane.grab());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_OneLineScript)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 20 MB script of one line, step by step as a user meets it: each step is
// what the window's event loop waits for before it can answer again (open,
// first paint, the end of the line shown, a character typed there, a
// horizontal scroll and a caret move to the start), without and with word
// wrap asked for. The longest of them is how long the window stays
// unanswering.
void BM_OneLineScriptSteps(benchmark::State& state)
{
    const qsizetype size = qsizetype(state.range(0)) * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.as"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(generatedOneLineScript(size)) != size) {
            state.SkipWithError("cannot write the script");
            return;
        }
    }
    std::map<std::string, double> steps;
    const auto timed = [&](const char* name, const auto& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        steps[name] = std::max(steps[name], double(clock.elapsed()));
    };
    for (auto _ : state) {
        kelvo::TASDocumentForm doc(QStringLiteral("one.as"));
        doc.resize(800, 600);
        doc.SetFileName(path);
        QsciScintilla& pane = *doc.upperPane();
        if (state.range(1))
            doc.setWordWrap(true);
        timed("open_ms", [&] {
            if (!doc.LoadFromFile(path).ok)
                state.SkipWithError("cannot read the script");
        });
        timed("paint_ms", [&] { benchmark::DoNotOptimize(pane.grab()); });
        timed("end_ms", [&] {
            pane.SendScintilla(Sci::SCI_DOCUMENTEND);
            benchmark::DoNotOptimize(pane.grab());
        });
        timed("type_ms", [&] {
            pane.insert(QStringLiteral("x"));
            pane.SendScintilla(Sci::SCI_CHARRIGHT);
            benchmark::DoNotOptimize(pane.grab());
        });
        timed("scroll_ms", [&] {
            pane.SendScintilla(Sci::SCI_SETXOFFSET, 40000UL);
            benchmark::DoNotOptimize(pane.grab());
        });
        timed("home_ms", [&] {
            pane.SendScintilla(Sci::SCI_DOCUMENTSTART);
            benchmark::DoNotOptimize(pane.grab());
        });
        // Shown: the longest wait between the ticks of a 10 ms timer while
        // the editor does its idle work (styling, wrapping) for two seconds.
        doc.show();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double gap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, double(clock.elapsed() - last));
            last = clock.elapsed();
        });
        tick.start(10);
        while (clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        steps["idle_gap_ms"] = std::max(steps["idle_gap_ms"], gap);
    }
    double longest = 0;
    for (const auto& [name, ms] : steps) {
        state.counters[name] = ms;
        longest = std::max(longest, ms);
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_OneLineScriptSteps)
    ->ArgsProduct({{20}, {0, 1}})
    ->ArgNames({"MB", "wrap"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Replace All over a 5 MB script: every "_root" (tens of thousands of them).
void BM_ReplaceAll(benchmark::State& state)
{
    kelvo::TASDocumentForm doc(QStringLiteral("long.as"));
    doc.SetFileName(script().path);
    doc.LoadFromFile(script().path);
    QsciScintilla& pane = *doc.upperPane();
    kelvo::SearchOptions options;
    int count = 0;
    for (auto _ : state) {
        options.text = QStringLiteral("_root");
        options.replacement = QStringLiteral("_level0");
        count = kelvo::replaceAll(pane, options);
        state.PauseTiming();
        pane.undo();
        state.ResumeTiming();
    }
    state.counters["matches"] = count;
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

MANTARO_QT_BENCHMARK_MAIN();
