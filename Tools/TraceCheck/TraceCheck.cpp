// trace_check FOLDER
//
// For every test.toml under FOLDER whose movie needs no ActionScript 3: plays
// the movie through the player core for its num_frames (or num_ticks) frames
// at its own rate without waiting, with the folder's input.json given before
// each frame, collects the trace output (and, for tests with log_fetch, the
// movie's outward requests as Navigator lines) and compares it with
// output.txt beside it (line endings ignored). Prints PASS or FAIL with the folder and
// the first differing line, then the totals, known failures apart.
//
// Each movie plays in a child process of this tool (trace_check --play TOML),
// so a movie that crashes or hangs the player fails alone. trace_check
// --play MOVIE FRAMES plays a movie of no test folder and prints its trace.
// A movie whose scripts the player does not run (ActionScript 3) is said so
// on stderr and exits 3.

#include "Tools/Harness/CorpusHarness.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kTimeoutMs = 30000;

// Plays one test folder's movie (with its input), or a movie of no test
// for `frames` frames, and prints what it traced.
int play(const QString& path, int frames)
{
    std::optional<harness::CorpusTest> test;
    if (path.endsWith(QLatin1String(".toml"))) {
        test = harness::readTest(path, false);
    } else if (QFileInfo(path).isFile()) {
        test.emplace();
        test->moviePath = QFileInfo(path).absoluteFilePath();
        test->dir = QFileInfo(path).absolutePath();
        test->frames = std::max(1, frames);
    }
    if (!test)
        return 2;
    const harness::Played run = harness::play(*test, true, false);
    if (!run.error.isEmpty())
        return 2;
    if (run.as3) {
        // Nothing traced is no pass: the movie's scripts never ran.
        std::fprintf(stderr, "%s\n", flash::kActionScript3Notice);
        return 3;
    }
    for (const QString& line : run.lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

bool needsAs3(const QString& swf)
{
    QFile f(swf);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    auto movie = flash::Movie::parse(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    return movie && movie->usesActionScript3();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || args.size() == 4) && args[1] == QLatin1String("--play"))
        return play(args[2], args.size() == 4 ? args[3].toInt() : 1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: trace_check FOLDER | --play TEST.toml | --play MOVIE [FRAMES]\n");
        return 2;
    }
    QStringList tomls;
    QDirIterator it(args[1], {QStringLiteral("test.toml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        tomls << it.next();
    tomls.sort();
    int passed = 0, failed = 0, knownPassed = 0, knownFailed = 0, skipped = 0;
    for (const QString& toml : tomls) {
        const QString dir = QFileInfo(toml).absolutePath();
        const auto test = harness::readTest(toml, false);
        const QString rel = QDir(args[1]).relativeFilePath(dir);
        if (!test || needsAs3(test->moviePath)) {
            ++skipped;
            continue;
        }
        const bool known = test->knownFailure;
        const QStringList expected = test->expectedLines.value_or(QStringList());

        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), toml});
        QString note;
        if (!p.waitForFinished(kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            note = QStringLiteral("timed out");
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            note = QStringLiteral("player failed");
        }
        if (note.isEmpty())
            note = harness::firstDifference(
                expected, harness::linesOf(QString::fromUtf8(p.readAllStandardOutput())), test->approximations);
        const bool ok = note.isEmpty();
        if (known)
            (ok ? knownPassed : knownFailed)++;
        else
            (ok ? passed : failed)++;
        std::printf("%s %s%s%s%s\n", ok ? "PASS" : "FAIL", qPrintable(rel), known ? " (known failure)" : "",
            ok ? "" : " ", qPrintable(note));
        std::fflush(stdout);
    }
    std::printf("passed %d of %d; known failures: %d passed, %d failed; %d skipped (ActionScript 3 or no movie)\n",
        passed, passed + failed, knownPassed, knownFailed, skipped);
    return failed == 0 ? 0 : 1;
}
