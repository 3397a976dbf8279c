// Test Movie against a fake authoring program and a fake clock: the marker
// line, the save before the hand-off, the title match and the two waits.

#include "Tests/Src/Kelvo/KelvoFixture.h"

#include "Src/Kelvo/TestMovie.h"

#include <QFileInfo>

#include <Qsci/qsciscintilla.h>

#include <deque>

using namespace kelvo;

namespace {

// The Test Movie command is run without the authoring program and without real waiting, to check
// what it hands over, how long it waits and when it gives up. open() connects a document window to
// FakeHost and replaces its wait with a queue; TestMovie() then runs up to its first wait, and
// runClock() carries out the rest. FakeHost plays back a list of windows and records the calls
// made to it. The windows and the dialog answers must be set before TestMovie() is called.
class FakeHost : public AuthoringHost {
public:
    std::vector<std::optional<AuthoringWindow>> windows; // one per findMainWindow call; the last repeats
    std::size_t finds = 0;
    QStringList opened;
    QByteArray scriptWhenOpened;
    QString scriptPath;
    int activations = 0;

    std::optional<AuthoringWindow> findMainWindow() override
    {
        // An empty list means that no program is ever found. The early return also keeps size() -
        // 1 below from wrapping round, and such calls are not counted in finds.
        if (windows.empty())
            return std::nullopt;
        // With two entries the third call and those after it still get the second, so a list need
        // only go as far as the last change.
        const auto& w = windows[std::min(finds, windows.size() - 1)];
        ++finds;
        return w;
    }
    bool openDocument(const QString& path) override
    {
        opened << path;
        // The script is read from disk at the moment of the hand-off, which lets a test prove that
        // it was saved before and not after.
        QFile f(scriptPath);
        scriptWhenOpened = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return true;
    }
    void activateAndRunTestMovie(quintptr) override { ++activations; }
};

class TestMovieTest : public KelvoFrameTest {
protected:
    TASDocumentForm* open(const QByteArray& script)
    {
        scriptPath = writeFile(QStringLiteral("intro.as"), script);
        host.scriptPath = scriptPath;
        // A test may call this several times; the frame is made the first time and used again
        // after that.
        auto& f = frame ? *frame : makeFrame();
        TASDocumentForm* doc = f.OpenDocument(scriptPath);
        doc->setAuthoringHost(&host);
        // The time is only added up and the next step put in the queue, not run. The test can
        // therefore look at the window while the command is waiting.
        doc->setWaitForTests([this](int ms, std::function<void()> next) {
            waited += ms;
            pending.push_back(std::move(next));
        });
        return doc;
    }
    // Runs the fake clock until nothing waits.
    void runClock()
    {
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            // The step is taken off the queue before it runs, because it may queue a further wait,
            // which the loop then picks up.
            pending.pop_front();
            next();
        }
    }
    // The few bytes are enough here: the tests need a file that exists and has the right name.
    QString fla(const QString& name) { return writeFile(name, "FLA"); }

    FakeHost host;
    QString scriptPath;
    std::deque<std::function<void()>> pending;
    int waited = 0;
};

} // namespace

TEST(TestMovieRules, TitlesNameTheirDocument)
{
    struct Case {
        const char* title;
        const char* document;
    };
    // The name is what follows the first " - ", or the whole title if there is none. Square
    // brackets are dropped, and .fla is added where the name does not hold it, so "Flash -
    // [movie]" gives movie.fla and blanks alone give .fla.
    const Case cases[] = {
        {"Flash MX - [a.fla]", "a.fla"},
        {"Flash - intro.fla - extra", "intro.fla - extra"},
        {"Untitled", "Untitled.fla"},
        {"Flash - [movie]", "movie.fla"},
        {"Flash -   ", ".fla"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentNameFromTitle(QString::fromLatin1(c.title)), QString::fromLatin1(c.document)) << c.title;
}

TEST(TestMovieRules, TheMarkerIsFoundInTheFirstHundredLinesAndKeepsWhatStandsBeforeIt)
{
    QStringList lines(100, QStringLiteral("x"));
    lines << QStringLiteral("// Target file: /late.fla");
    EXPECT_EQ(targetFileIn(lines), QString());
    // Index 3 is inside the range, so this marker is found although the late one is still there.
    // The blanks and the tab around the path are not part of it.
    lines[3] = QStringLiteral("stop(); // Target file:   /m/a.fla \t ");
    EXPECT_EQ(targetFileIn(lines), QStringLiteral("/m/a.fla"));
    EXPECT_EQ(
        rewrittenMarkerLine(lines[3], QStringLiteral("/m/b.fla")), QStringLiteral("stop(); // Target file: /m/b.fla"));
    EXPECT_EQ(targetFileIn({QStringLiteral("// target file: /a.fla")}), QString()) << "letter case counts";
}

TEST_F(TestMovieTest, WithoutAMarkerTheChosenSourceIsWrittenAndSavedBeforeTheHandOff)
{
    TASDocumentForm* doc = open("stop();\r\n");
    const QString source = fla(QStringLiteral("a.fla"));
    dialogs->expectOpenFile({source}, "Please select the target .fla file");
    // The first lookup finds no window, so the source is opened; after one wait of 500 ms the
    // second lookup shows a.fla and the movie is tested.
    host.windows = {std::nullopt, AuthoringWindow{7, QStringLiteral("Flash - [a.fla]")}};
    doc->TestMovie();
    EXPECT_FALSE(doc->isEnabled()) << "no input while the hand-off waits";
    runClock();
    EXPECT_EQ(host.opened, QStringList{source});
    // With no marker to rewrite, a new first line is added, and it ends in CR LF like the rest of
    // the script.
    EXPECT_EQ(host.scriptWhenOpened, "// Target file: " + source.toUtf8() + "\r\nstop();\r\n");
    EXPECT_EQ(host.activations, 1);
    EXPECT_EQ(waited, 500);
    EXPECT_TRUE(doc->isEnabled());
}

TEST_F(TestMovieTest, AMarkerPastLineHundredIsNotSeenAndACancelledDialogEndsQuietly)
{
    QByteArray script;
    for (int k = 0; k < 100; ++k)
        script += "trace(1);\r\n";
    script += "// Target file: " + fla(QStringLiteral("late.fla")).toUtf8() + "\r\n";
    TASDocumentForm* doc = open(script);
    dialogs->expectOpenFile({}, "Please select the target .fla file");
    doc->TestMovie();
    EXPECT_TRUE(host.opened.isEmpty());
    EXPECT_EQ(host.finds, 0u);
    // The marker is written once a source is chosen, so a cancelled dialog leaves the text as it
    // was.
    EXPECT_EQ(doc->text(), script);
}

TEST_F(TestMovieTest, AWindowShowingTheSourceIsUsedAtOnce)
{
    // The file is A.FLA and the title says a.fla: the match ignores letter case, while the marker
    // keeps the file's own spelling.
    const QString source = fla(QStringLiteral("A.FLA"));
    TASDocumentForm* doc = open("stop(); // Target file:   " + source.toUtf8() + "  \r\n");
    host.windows = {AuthoringWindow{7, QStringLiteral("Flash MX - [a.fla]")}};
    doc->TestMovie();
    // Nothing was queued, so the whole command ran inside TestMovie() and no clock is needed.
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(host.activations, 1);
    EXPECT_TRUE(host.opened.isEmpty());
    // The code before the marker stays; the marker is written anew.
    EXPECT_TRUE(doc->text().startsWith("stop(); // Target file: " + source.toUtf8() + "\r\n"));
}

TEST_F(TestMovieTest, TheWaitsGiveUpWithTheirMessage)
{
    struct Case {
        const char* name;
        std::vector<std::optional<AuthoringWindow>> windows;
        int opens;
        int waitedMs;
    };
    // A window that never fits is given eleven waits of 500 ms, 5500 ms in all. In the last row
    // the window is gone at the third lookup, which ends the attempt after two waits, 1000 ms,
    // with the same message.
    const Case cases[] = {
        {"no program answers", {}, 1, 11 * 500},
        {"the program never shows the source", {AuthoringWindow{7, QStringLiteral("Untitled")}}, 1, 11 * 500},
        {"the window goes away in the second wait",
            {AuthoringWindow{7, QStringLiteral("Untitled")}, AuthoringWindow{7, QStringLiteral("Untitled")},
                std::nullopt},
            1, 2 * 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts would otherwise add up over the rows. This must come before open(), which
        // stores the script's path in the host.
        host = FakeHost{};
        waited = 0;
        TASDocumentForm* doc = open("// Target file: " + fla(QStringLiteral("m.fla")).toUtf8() + "\r\n");
        host.windows = c.windows;
        dialogs->expectMessage(platform::MessageResult::OK, {}, "Kelvo was unable to export the file!");
        doc->TestMovie();
        runClock();
        EXPECT_EQ(host.opened.size(), c.opens);
        EXPECT_EQ(waited, c.waitedMs);
        EXPECT_EQ(host.activations, 0);
        // Giving up must enable the window again too, or the user could not go on editing.
        EXPECT_TRUE(doc->isEnabled());
        // The next row writes and opens intro.as again, so this window is closed first, without a
        // question about saving.
        doc->closeWithoutQuery();
    }
}

TEST_F(TestMovieTest, OnlyAnExistingFlaFileIsHandedOff)
{
    // This target exists but is no .fla, and the dialog's answer below is a .fla that does not
    // exist. Between them they cover both conditions for a hand-off.
    TASDocumentForm* doc = open("// Target file: " + writeFile(QStringLiteral("notes.txt"), "x").toUtf8() + "\r\n");
    // The named file is no movie source: the dialog asks, and what it
    // answers is checked again before anything is opened.
    dialogs->expectOpenFile({dir.filePath(QStringLiteral("missing.fla"))}, "Please select the target .fla file");
    dialogs->expectMessage(platform::MessageResult::OK, {}, "Kelvo was unable to export the file!");
    doc->TestMovie();
    runClock();
    EXPECT_TRUE(host.opened.isEmpty());
}

// A relative target names a file beside the script, not in the folder
// Kelvo happened to be started from.
TEST_F(TestMovieTest, ARelativeTargetIsTheScriptsNeighbour)
{
    QTemporaryDir elsewhere;
    const QString started = QDir::currentPath();
    // The current folder is moved away from the script's, so a path resolved against it would
    // differ from the expected one.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const struct {
        const char* marker;
        QString expected;
    } cases[] = {
        {"movie.fla", dir.filePath(QStringLiteral("movie.fla"))},
        {"./sub/../movie.fla", dir.filePath(QStringLiteral("movie.fla"))},
        {"../up.fla", QDir::cleanPath(dir.filePath(QStringLiteral("../up.fla")))},
    };
    // The path is tidied as text: "./sub/../movie.fla" gives movie.fla beside the script although
    // no folder sub was made. None of the targets has to exist for this.
    for (const auto& c : cases) {
        TASDocumentForm* doc = open(QByteArray("// Target file: ") + c.marker + "\r\nstop();\r\n");
        EXPECT_EQ(doc->GetTargetFile(), c.expected) << c.marker;
        doc->closeWithoutQuery();
    }
    // The current folder belongs to the whole process, and the temporary one is deleted when the
    // test ends.
    QDir::setCurrent(started);
}
