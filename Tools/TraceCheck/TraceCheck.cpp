// trace_check FOLDER
//
// For every test.toml under FOLDER whose movie needs no ActionScript 3: plays
// the movie headless for its num_frames (or num_ticks) frames at its own rate
// without waiting, collects the trace output and compares it with output.txt
// beside it (line endings ignored). Prints PASS or FAIL with the folder and
// the first differing line, then the totals, known failures apart.
//
// Each movie plays in a child process of this tool (trace_check --play SWF N),
// so a movie that crashes or hangs the player fails alone.

#include "Player/MovieImports.h"
#include "Player/PlayerCore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <map>

namespace {

constexpr int kTimeoutMs = 30000;

int play(const QString& path, int frames)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = f.readAll();
    auto movie = flash::Movie::parse(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!movie)
        return 2;
    flash::PlayerOptions options;
    options.imports = flash::loadImports(*movie, QFileInfo(path).absolutePath());
    // A movie from disk: its scripts load from its own folder and below, as in the player.
    options.loadBaseFolder = QFileInfo(path).absolutePath().toStdString();
    flash::PlayerCore core(movie, std::move(options));
    core.onTrace = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    for (int i = 0; i < frames; ++i)
        core.advanceFrame();
    std::fflush(stdout);
    return 0;
}

QStringList linesOf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

bool needsAs3(const QString& swf)
{
    QFile f(swf);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    auto movie = flash::Movie::parse(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    return movie && movie->usesActionScript3();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--play"))
        return play(args[2], args[3].toInt());
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: trace_check FOLDER\n");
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
        QFile tf(toml);
        if (!tf.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(tf.readAll());
        auto intKey = [&](const char* name) {
            const QRegularExpression re(QStringLiteral("(?m)^\\s*%1\\s*=\\s*(\\d+)").arg(QLatin1String(name)));
            const auto m = re.match(text);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        // "known_failure = true", or a failure of a named kind ("known_failure.panic = ...").
        const bool known = QRegularExpression(QStringLiteral("(?m)^\\s*known_failure(\\s*=\\s*true|\\.panic\\s*=)")).match(text).hasMatch();
        int frames = intKey("num_frames");
        if (frames < 0)
            frames = intKey("num_ticks");
        if (frames < 0)
            frames = 1;
        const QString swf = dir + QStringLiteral("/test.swf");
        const QString rel = QDir(args[1]).relativeFilePath(dir);
        if (!QFileInfo::exists(swf) || needsAs3(swf)) {
            ++skipped;
            continue;
        }
        QFile of(dir + QStringLiteral("/output.txt"));
        const QStringList expected = of.open(QIODevice::ReadOnly) ? linesOf(QString::fromUtf8(of.readAll())) : QStringList();

        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), swf, QString::number(frames)});
        QString note;
        if (!p.waitForFinished(kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            note = QStringLiteral("timed out");
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            note = QStringLiteral("player failed");
        }
        const QStringList got = linesOf(QString::fromUtf8(p.readAllStandardOutput()));
        if (note.isEmpty()) {
            for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
                const QString want = i < expected.size() ? expected[i] : QStringLiteral("<end>");
                const QString have = i < got.size() ? got[i] : QStringLiteral("<end>");
                if (want != have) {
                    note = QStringLiteral("line %1: expected \"%2\", got \"%3\"").arg(i + 1).arg(want, have);
                    break;
                }
            }
        }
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
