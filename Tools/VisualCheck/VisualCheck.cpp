// visual_check FOLDER [--script-free]
//
// For every test.toml under FOLDER that has pictures: plays its movie through
// the player core, scripts run and the folder's input.json given, for
// num_ticks ticks (else num_frames frames), takes each of the test's image
// comparisons at its trigger (a tick, or the first fscommand; else after the
// last tick) and compares it with its expected picture. Prints one line per comparison,
//   PASS|FAIL|ERROR <folder>[:<comparison>] <largest channel difference> close <share>% [notes]
// PASS/FAIL is the test's own tolerance ("exact"); the share is of pixels that
// are within 24 levels per channel of the expected picture at the same place
// or one pixel away, and a comparison is "close" from 99% on. The last lines
// give tests, exact passes and close ones for script-free tests, for tests
// with scripts (the movies that hold any) and for known failures apart. Movies that need ActionScript 3
// are left out and counted.
//
// VISUAL_CHECK_SAVE=DIR writes, for each comparison, the actual picture and
// a side-by-side picture (expected | actual) into DIR, which must lie outside
// FOLDER.
//
// The test.toml keys read: num_ticks, num_frames (default 1), known_failure /
// ignore = true, player_options' quality ("low" draws without antialiasing),
// [image_comparisons.NAME] with tolerance, max_outliers and trigger (a tick
// from 1 or "fs_command"), also written as dotted keys, and a movie path (swf, swf_path,
// movie) when the movie is not test.swf or the folder's only .swf.
// The expected picture is NAME.expected.png; a test without comparison tables
// uses the first that exists of expected.png, <folder name>.png, or the
// folder's only other PNG.

#include "Tools/Harness/CorpusHarness.h"

#include "Player/Model/Movie.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace visualcheck {

using harness::Comparison;

struct Outcome {
    enum Kind { Pass, Fail, Error } kind = Error;
    QString name;
    int maxDiff = -1;
    double closeShare = 0;
    QString note;
};

struct TestRun {
    bool as3 = false, scripts = false, pictures = false;
    std::vector<Outcome> outcomes;
};

QString safeName(const QString& relative)
{
    return QString(relative).replace(u'/', u'_');
}

void savePictures(const QString& saveDir, const QString& label, const QImage& expected, const QImage& actual)
{
    const QString base = QDir(saveDir).filePath(safeName(label));
    actual.save(base + QStringLiteral(".actual.png"));
    QImage side(expected.width() * 2 + 4, expected.height(), QImage::Format_ARGB32);
    side.fill(qRgb(255, 0, 255));
    QPainter p(&side);
    p.drawImage(0, 0, expected);
    p.drawImage(expected.width() + 4, 0, actual);
    p.end();
    side.save(base + QStringLiteral(".side.png"));
}

TestRun runTest(const QString& tomlPath, const QString& label, const QString& saveDir)
{
    TestRun run;
    auto fail = [&run](const QString& note) {
        Outcome o;
        o.note = note;
        run.outcomes.push_back(o);
        return run;
    };
    QString error;
    const auto test = harness::readTest(tomlPath, true, &error);
    if (!test)
        return fail(error);
    if (test->comparisons.empty())
        return run; // a trace test without pictures
    run.pictures = true;
    // Scripts run, as in the player.
    const harness::Played played = harness::play(*test, true, true);
    run.as3 = played.as3;
    run.scripts = played.scripts;
    if (!played.error.isEmpty())
        return fail(played.error);
    if (played.as3)
        return run;
    for (std::size_t i = 0; i < test->comparisons.size(); ++i) {
        const Comparison& c = test->comparisons[i];
        Outcome out;
        out.name = c.name;
        QImage expected;
        if (c.expectedPath.isEmpty() || !expected.load(c.expectedPath)) {
            out.note = QStringLiteral("no expected picture");
        } else if (played.pictures[i].isNull()) {
            out.note =
                c.onFsCommand ? QStringLiteral("the movie never called fscommand") : QStringLiteral("no picture taken");
        } else {
            const harness::PictureScore score = harness::comparePicture(c, expected, played.pictures[i]);
            out.kind = score.exact ? Outcome::Pass : Outcome::Fail;
            out.maxDiff = score.maxDiff;
            out.closeShare = score.closeShare;
            out.note = score.note;
            if (!saveDir.isEmpty())
                savePictures(saveDir, c.name.isEmpty() || test->comparisons.size() == 1 ? label : label + u'.' + c.name,
                    expected.convertToFormat(QImage::Format_ARGB32), played.pictures[i]);
        }
        run.outcomes.push_back(out);
    }
    return run;
}

struct Totals {
    int tests = 0, exact = 0, close = 0;
    QString line(const char* what) const
    {
        return QStringLiteral("%1: %2 tests, %3 exact, %4 close")
            .arg(QString::fromLatin1(what))
            .arg(tests)
            .arg(exact)
            .arg(close);
    }
};

} // namespace visualcheck

int main(int argc, char** argv)
{
    using namespace visualcheck;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString folder;
    bool scriptFree = false;
    for (const QString& a : args) {
        if (a == u"--script-free")
            scriptFree = true;
        else if (folder.isEmpty())
            folder = a;
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "usage: visual_check FOLDER [--script-free]\n");
        return 2;
    }
    const QString saveDir = qEnvironmentVariable("VISUAL_CHECK_SAVE");
    if (!saveDir.isEmpty()) {
        // the tests stay as they are: nothing is written among them
        const QString tests = QFileInfo(folder).canonicalFilePath() + u'/';
        auto inside = [&tests](const QString& path) { return (path + u'/').startsWith(tests); };
        if (inside(QDir::cleanPath(QFileInfo(saveDir).absoluteFilePath())) || !QDir().mkpath(saveDir)
            || inside(QFileInfo(saveDir).canonicalFilePath())) {
            std::fprintf(stderr, "visual_check: VISUAL_CHECK_SAVE must be a folder outside %s\n", qPrintable(folder));
            return 2;
        }
    }
    QStringList tomls;
    QDirIterator it(folder, {QStringLiteral("test.toml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        tomls << it.next();
    tomls.sort();

    QTextStream cout(stdout);
    const QDir base(folder);
    Totals free, scripted, known;
    int as3 = 0;
    for (const QString& tomlPath : tomls) {
        const auto parsed = harness::readTest(tomlPath, false);
        const bool isKnown = parsed && parsed->knownFailure;
        const QString label = base.relativeFilePath(QFileInfo(tomlPath).path());
        const TestRun run = runTest(tomlPath, label, saveDir);
        if (run.as3) {
            ++as3;
            continue;
        }
        if (!run.pictures && run.outcomes.empty())
            continue;
        if (scriptFree && run.scripts)
            continue;
        for (const Outcome& o : run.outcomes) {
            const char* word = o.kind == Outcome::Pass ? "PASS" : o.kind == Outcome::Fail ? "FAIL" : "ERROR";
            const bool isClose = o.kind != Outcome::Error && o.closeShare >= harness::kCloseShare;
            QString line = QStringLiteral("%1 %2 %3")
                               .arg(QString::fromLatin1(word), run.outcomes.size() > 1 ? label + u':' + o.name : label)
                               .arg(o.maxDiff);
            if (o.kind != Outcome::Error)
                line += QStringLiteral(" close %1%").arg(o.closeShare * 100, 0, 'f', 2);
            if (run.scripts)
                line += QStringLiteral(" [scripts]");
            if (isKnown)
                line += QStringLiteral(" [known failure]");
            if (!o.note.isEmpty())
                line += QStringLiteral(" (") + o.note + u')';
            cout << line << Qt::endl;
            Totals& t = isKnown ? known : run.scripts ? scripted : free;
            ++t.tests;
            t.exact += o.kind == Outcome::Pass;
            t.close += isClose;
        }
    }
    cout << QStringLiteral("ActionScript 3 movies left out: %1").arg(as3) << Qt::endl;
    cout << free.line("script-free") << Qt::endl;
    cout << scripted.line("with scripts") << Qt::endl;
    cout << known.line("known failures") << Qt::endl;
    return 0;
}
