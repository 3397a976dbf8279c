// conformance_check CORPUS LIST [--write FILE] [--jobs N]
//
// The conformance gate. Plays every shared trace test (gnash/, timeline/,
// avm1/ folders with an output.txt) and every shared picture test (visual/,
// and avm1/ folders with expected pictures) through the player core, and
// holds the results to LIST, the expected failures. Each line of LIST is
//   <test> <trace|exact|close> <reason>
// "trace": its trace differs; "exact": its pictures are close but not within
// the test's own tolerance; "close": its pictures are not even close (99% of
// pixels within 24 levels here or one pixel away). '#' starts a comment.
//
// It fails when a test not on the list fails, when a test fails worse than
// its line says, and when a listed test does better than its line says (the
// list only shrinks). Tests the reference player fails itself
// (known_failure) are left out, and movies that need ActionScript 3 are
// counted apart. Each test plays in a child process with a time limit, so a
// crash or a hang fails that test alone. --write FILE writes the list the
// results give (reasons from LIST where it has them).
//
// Exit codes: 0 pass, 1 fail, 77 skipped (no corpus; a failure when CI is set).

#include "Tools/Harness/CorpusHarness.h"

#include "Player/Model/Movie.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <map>

namespace {

// The limit covers one child's whole run, start-up included, and is measured by a timer in the
// parent, so a child stuck in an endless loop is still stopped.
constexpr int kTestTimeoutMs = 60000;
constexpr int kSkipped = 77;

enum class Kind { Trace, Picture };

// One test folder may give two jobs with the same id, one of each kind, so the id alone does not
// identify a job; keyOf() adds the kind.
struct Job {
    QString id; // "avm1/array_sort" (trace) or "visual/blend_modes" (picture)
    QString toml;
    Kind kind = Kind::Trace;
};

// An empty verdict means the child has not been heard from yet, and the finished handler relies on
// that. While a test runs, the verdict may also be "hang" or "crash" for a moment; both are turned
// into "trace" or "close" before the gate sees them.
struct Result {
    QString verdict; // "pass", "trace", "exact", "close", "as3"
    QString detail;
    bool hasInput = false;
};

// ---- the child: one test, one line on stdout

int runOne(const QString& kind, const QString& toml)
{
    // The kind decides which word stands for the worst failure: "close" for a picture test,
    // "trace" for a trace test. Errors before any comparison are reported with that word and exit
    // code 0, because the parent takes a nonzero code for a crash.
    const bool pictures = kind == QLatin1String("picture");
    QString error;
    const auto test = harness::readTest(toml, pictures, &error);
    if (!test) {
        std::printf("%s %s\n", pictures ? "close" : "trace", qPrintable(error));
        return 0;
    }
    const harness::Played run = harness::play(*test, true, pictures);
    if (run.as3) {
        std::printf("as3\n");
        return 0;
    }
    if (!run.error.isEmpty()) {
        std::printf("%s %s\n", pictures ? "close" : "trace", qPrintable(run.error));
        return 0;
    }
    if (!pictures) {
        const QString diff = harness::firstDifference(
            test->expectedLines.value_or(QStringList()), harness::linesOf(run.lines.join(u'\n')), test->approximations);
        // An empty difference means the trace matches. The text is folded to one line and cut to
        // 200 characters, since the parent reads the whole output as a single verdict line.
        if (diff.isEmpty())
            std::printf("pass\n");
        else
            std::printf("trace %s\n", qPrintable(diff.simplified().left(200)));
        return 0;
    }
    bool exact = true, close = true;
    QString notes;
    // Pictures and comparisons are paired by index, and a null picture marks a comparison for
    // which nothing was captured. One test gets one verdict, so a single bad picture pulls down
    // the whole test.
    for (std::size_t i = 0; i < test->comparisons.size(); ++i) {
        const harness::Comparison& c = test->comparisons[i];
        QImage expected;
        harness::PictureScore score;
        if (!expected.load(c.expectedPath))
            score.note = QStringLiteral("no expected picture");
        else if (run.pictures[i].isNull())
            score.note = c.onFsCommand ? QStringLiteral("no fscommand came") : QStringLiteral("no picture taken");
        else
            score = harness::comparePicture(c, expected, run.pictures[i]);
        exact = exact && score.exact;
        close = close && score.close();
        // Each picture that is not exact leaves a note, and the share is printed as a percentage:
        // 0.985 becomes "98.5% close".
        if (!score.exact)
            notes += QStringLiteral("%1%2 %3% close; ")
                         .arg(c.name.isEmpty() ? QString() : c.name + u' ')
                         .arg(score.note)
                         .arg(score.closeShare * 100, 0, 'f', 1);
    }
    // The verdict names the level that was missed, not the one reached. With two pictures, one
    // exact and one merely close, exact is false and close is true, so "exact" is printed; if
    // either is not even close, "close" is printed.
    std::printf("%s %s\n", exact ? "pass" : close ? "exact" : "close", qPrintable(notes.simplified()));
    return 0;
}

// ---- the parent

std::vector<Job> collect(const QDir& corpus)
{
    // Builds the job list folder by folder. Directory iteration has no fixed order, so the paths
    // are sorted within each folder to keep job order and report order the same from run to run.
    std::vector<Job> jobs;
    for (const char* folder : {"gnash", "timeline", "avm1", "visual"}) {
        const QString root = corpus.filePath(QString::fromLatin1(folder));
        QDirIterator it(root, {QStringLiteral("test.toml")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList tomls;
        while (it.hasNext())
            tomls << it.next();
        tomls.sort();
        for (const QString& toml : tomls) {
            const QString dir = QFileInfo(toml).absolutePath();
            const QString id = corpus.relativeFilePath(dir);
            const auto test = harness::readTest(toml, QLatin1String(folder) == QLatin1String("visual"));
            if (!test || test->knownFailure)
                continue;
            // Under visual/ an expected trace is ignored and only pictures count. Elsewhere both
            // tests may apply, and a folder with an expected trace and pictures adds two jobs.
            if (test->expectedLines && QLatin1String(folder) != QLatin1String("visual"))
                jobs.push_back({id, toml, Kind::Trace});
            if (!test->comparisons.empty())
                jobs.push_back({id, toml, Kind::Picture});
        }
    }
    return jobs;
}

// The key must be spelled exactly as readList() builds it, or a listed failure would not be found
// and would count as unexpected.
QString keyOf(const Job& j)
{
    return (j.kind == Kind::Trace ? QStringLiteral("trace ") : QStringLiteral("picture ")) + j.id;
}

struct Expected {
    QString what, reason;
};

// "<test> <trace|exact|close> <reason>" by "trace <test>" / "picture <test>".
std::map<QString, Expected> readList(const QString& path)
{
    // A list that cannot be opened gives an empty map, so every failing test then counts as
    // unexpected.
    std::map<QString, Expected> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Runs of spaces are dropped by the split, so columns may be aligned freely; the reason
        // comes back joined with single spaces. A test id therefore cannot contain a space.
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        const QString what = parts[1];
        // The second word also tells the kind: "trace" belongs to a trace test, anything else to a
        // picture test. For example "visual/blend_modes exact soft edges" is stored under "picture
        // visual/blend_modes" with what "exact" and reason "soft edges".
        const QString key =
            (what == QLatin1String("trace") ? QStringLiteral("trace ") : QStringLiteral("picture ")) + parts[0];
        // When a test is listed twice for the same kind, the later line wins.
        out[key] = {what, parts.mid(2).join(u' ')};
    }
    return out;
}

// Turns a verdict into a severity, so that worse and better become a comparison of numbers.
// "trace" and "close" may share 2 because keys keep trace and picture tests apart and the two are
// never weighed against each other.
int rank(const QString& verdict)
{
    if (verdict == QLatin1String("exact"))
        return 1;
    if (verdict == QLatin1String("close") || verdict == QLatin1String("trace"))
        return 2;
    return 0; // pass
}

} // namespace

// The program plays two roles. Started with --one it is the child that plays a single test;
// otherwise it is the parent, which collects the jobs, starts itself once per job, and compares
// the verdicts with the list after the last child has ended.
int main(int argc, char** argv)
{
    // This must be set before QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. The offscreen plugin needs no display, and the children inherit the setting through
    // the environment. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Tested before the ordinary options, since the loop below would treat these three words as
    // plain arguments and end in the usage message.
    if (args.size() == 3 && args[0] == QLatin1String("--one"))
        return runOne(args[1], args[2]);
    QString writeTo;
    int jobsAtOnce = std::max(1, QThread::idealThreadCount());
    QStringList plain;
    // An option that comes last without its value falls through to the plain arguments, so "CORPUS
    // LIST --write" counts three of them and prints the usage. A --jobs value that is not a number
    // converts to 0 and is raised to 1.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--write") && i + 1 < args.size())
            writeTo = args[++i];
        else if (args[i] == QLatin1String("--jobs") && i + 1 < args.size())
            jobsAtOnce = std::max(1, args[++i].toInt());
        else
            plain << args[i];
    }
    if (plain.size() != 2) {
        std::fprintf(stderr, "usage: conformance_check CORPUS LIST [--write FILE] [--jobs N]\n");
        return 2;
    }
    const QDir corpus(plain[0]);
    // The avm1 folder serves as the sign that a corpus is there.
    if (!QFileInfo(corpus.filePath(QStringLiteral("avm1"))).isDir()) {
        const bool ci = !qEnvironmentVariableIsEmpty("CI");
        std::printf("conformance: %s: no shared corpus at %s\n", ci ? "FAILED (CI is set)" : "SKIPPED",
            qPrintable(corpus.absolutePath()));
        return ci ? 1 : kSkipped;
    }
    const std::map<QString, Expected> expected = readList(plain[1]);
    const std::vector<Job> jobs = collect(corpus);

    // Each test in its own process, jobsAtOnce at a time.
    std::vector<Result> results(jobs.size());
    // next is the first job not yet started, done counts finished ones, and running is the number
    // of live children. They are changed only from the main thread's event loop, so they need no
    // lock.
    std::size_t next = 0, done = 0;
    int running = 0;
    QElapsedTimer clock;
    clock.start();
    // Fills the free slots and is called again by each finished child. With 10 jobs and 4 slots
    // the first call starts four, and each child that ends then lets one more start until next
    // reaches 10. It is a std::function because the finished handler inside has to call it by
    // name.
    std::function<void()> launch = [&] {
        while (running < jobsAtOnce && next < jobs.size()) {
            const std::size_t index = next++;
            auto* p = new QProcess(&app);
            // The timer is a child of the process object, so it is deleted with it and cannot fire
            // for a process that is gone.
            auto* timer = new QTimer(p);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, p, [p, &results, index] {
                // The verdict has to be set before the kill. Killing also leads to the finished
                // handler, which would otherwise see an abnormal exit and record a crash.
                results[index].verdict = QStringLiteral("hang");
                p->kill();
            });
            QObject::connect(p, &QProcess::finished, p, [&, p, index](int code, QProcess::ExitStatus status) {
                Result& r = results[index];
                if (r.verdict.isEmpty()) {
                    const QString line = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
                    if (status != QProcess::NormalExit || code != 0 || line.isEmpty()) {
                        r.verdict = QStringLiteral("crash");
                    } else {
                        // Only the first space separates the verdict from the detail, which may
                        // hold spaces itself. "as3" has no space and is taken whole.
                        const qsizetype space = line.indexOf(u' ');
                        r.verdict = space < 0 ? line : line.left(space);
                        r.detail = space < 0 ? QString() : line.mid(space + 1);
                    }
                }
                // A timeout or crash ranks as the worst failure of its kind, so the gate and the
                // written list need only the three words that LIST knows.
                if (r.verdict == QLatin1String("hang") || r.verdict == QLatin1String("crash")) {
                    r.detail = r.verdict == QLatin1String("hang") ? QStringLiteral("timed out")
                                                                  : QStringLiteral("the player crashed");
                    r.verdict = jobs[index].kind == Kind::Trace ? QStringLiteral("trace") : QStringLiteral("close");
                }
                // The process object is the sender of the signal being handled, so it may not be
                // deleted directly here; deleteLater() waits until control is back in the event
                // loop.
                p->deleteLater();
                --running;
                ++done;
                // Counting finished jobs rather than started ones keeps the loop alive until the
                // last slow child has reported.
                if (done == jobs.size())
                    app.quit();
                else
                    launch();
            });
            p->start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"),
                    jobs[index].kind == Kind::Trace ? QStringLiteral("trace") : QStringLiteral("picture"),
                    jobs[index].toml});
            timer->start(kTestTimeoutMs);
            ++running;
        }
    };
    // With no jobs no child would ever finish and call quit(), so the event loop is not entered at
    // all. Otherwise the first launch is queued to run inside the loop.
    if (!jobs.empty()) {
        QTimer::singleShot(0, &app, launch);
        app.exec();
    }

    // Figures, then the gate.
    struct Count {
        int tests = 0, passed = 0, close = 0, withInput = 0, inputPassed = 0;
    };
    std::map<QString, Count> counts;
    int as3 = 0;
    QStringList unexpected, improved;
    QStringList written;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        const Result& r = results[i];
        // These leave before the totals and the gate, so they neither pass nor fail and do not
        // reach the written list.
        if (r.verdict == QLatin1String("as3")) {
            ++as3;
            continue;
        }
        // The area is the kind and the first folder of the id: "avm1/array_sort" as a trace test
        // counts under "trace avm1".
        const QString area =
            (j.kind == Kind::Trace ? QStringLiteral("trace ") : QStringLiteral("picture ")) + j.id.section(u'/', 0, 0);
        Count& c = counts[area];
        ++c.tests;
        c.passed += r.verdict == QLatin1String("pass");
        // An exact picture is also a close one, so this figure includes the passes.
        c.close += r.verdict == QLatin1String("pass") || r.verdict == QLatin1String("exact");
        const auto test = harness::readTest(j.toml, false);
        if (test && test->hasInput) {
            ++c.withInput;
            c.inputPassed += r.verdict == QLatin1String("pass");
        }
        const auto it = expected.find(keyOf(j));
        const int now = rank(r.verdict);
        // A test that is not listed is expected to pass, rank 0, so any failure exceeds it. Listed
        // as "exact" (1) and now "close" (2) is unexpected; listed as "close" and now "exact" is
        // an improvement, which also fails the gate until the line is updated.
        const int listed = it == expected.end() ? 0 : rank(it->second.what);
        if (now > listed)
            unexpected << QStringLiteral("%1 %2 (%3)").arg(keyOf(j), r.verdict, r.detail);
        else if (now < listed)
            improved << QStringLiteral("%1: now %2, listed as %3; update the list")
                            .arg(keyOf(j), r.verdict.isEmpty() ? QStringLiteral("?") : r.verdict, it->second.what);
        if (now > 0) {
            // A reason from the old list is kept even when the verdict has changed; the detail of
            // this run fills in only where there is none.
            const QString reason = it != expected.end() && !it->second.reason.isEmpty() ? it->second.reason : r.detail;
            written << QStringLiteral("%1 %2 %3").arg(j.id, r.verdict, reason);
        }
    }
    QTextStream out(stdout);
    for (const auto& [area, c] : counts) {
        out << QStringLiteral("%1: %2 of %3 pass").arg(area).arg(c.passed).arg(c.tests);
        if (area.startsWith(u"picture"))
            out << QStringLiteral(", %1 close").arg(c.close);
        if (c.withInput)
            out << QStringLiteral("; with input.json %1 of %2").arg(c.inputPassed).arg(c.withInput);
        out << Qt::endl;
    }
    out << QStringLiteral("ActionScript 3 movies counted apart: %1; %2 s")
               .arg(as3)
               .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 1)
        << Qt::endl;
    // Writing the list does not change the outcome: this run is still judged against the list read
    // at the start, and the new file counts only when it is passed as LIST.
    if (!writeTo.isEmpty()) {
        QFile f(writeTo);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            written.sort();
            f.write("# Expected conformance failures: <test> <trace|exact|close> <what is missing>.\n"
                    "# The gate fails when a listed test does better: remove or update its line.\n");
            f.write(written.join(u'\n').toUtf8() + '\n');
        }
    }
    for (const QString& u : unexpected)
        out << "UNEXPECTED FAILURE " << u << Qt::endl;
    for (const QString& u : improved)
        out << "NOW PASSES " << u << Qt::endl;
    if (!unexpected.isEmpty() || !improved.isEmpty()) {
        out << QStringLiteral("conformance: FAILED (%1 unexpected failures, %2 listed tests doing better)")
                   .arg(unexpected.size())
                   .arg(improved.size())
            << Qt::endl;
        return 1;
    }
    out << "conformance: passed" << Qt::endl;
    return 0;
}
