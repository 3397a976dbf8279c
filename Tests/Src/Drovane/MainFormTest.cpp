// The annotator's window, offscreen, on generated movies and the real player.

#include "Src/Drovane/Main.h"

#include "Platform/FileNames.h"
#include "Src/Drovane/FlashAnnotationInfo.h"

#include "Player/Widget/ShockwaveFlash.h"
#include "Src/Drovane/SwfEmbed.h"
#include "Tests/Src/Drovane/AnnotationFixtures.h"
#include "Tests/Src/Drovane/PrinterImage.h"
#include "Tests/Support/MovieBytes.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Tools/Fixtures/SwfBuilder.h"
#include "Vcl/GlassPanel/GlassPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>

using namespace Vorlane::Mantaro::Drovane;
using namespace vcl;
using platform::MessageResult;
using testsupport::ScriptedDialogs;
using testsupport::TextMatch;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the file raw, for comparing it before and after an operation. A file that cannot be opened
// gives an empty vector and no error.
Bytes ReadBytes(const QString& p)
{
    std::ifstream in(p.toStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A red square that moves right by 10 pixels a frame over a blue stage.
swf::SwfBuilder MovingSquare(int frames, std::uint16_t rate88 = 0x0C00, std::uint32_t background = 0xFF3366CC)
{
    // Positions in a movie are in twips, 20 to the pixel, while the stage is given here in pixels:
    // the rectangle of 400 is a square of 20 pixels, placed 20 pixels down. The rate is 8.8 fixed
    // point, so 0x0C00 is 12 frames a second.
    swf::SwfBuilder m(6);
    m.stage(200, 100).frameRate88(rate88).setBackgroundColor(background);
    m.defineShape(1, swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFFFF0000)));
    m.placeObject2(swf::Place::of(1, 1, swf::Matrix::translate(0, 400)));
    m.showFrame();
    // The first frame is already shown above, so the loop adds frames - 1 more: 10 gives 1 + 9. At
    // f = 3 the square stands at 600 twips, 30 pixels from the left.
    for (int f = 1; f < frames; ++f) {
        m.placeObject2(swf::Place::moveTo(1, swf::Matrix::translate(200 * f, 400)));
        m.showFrame();
    }
    return m;
}

// One annotation to be stored. The position counts frames from 0 while the usual description
// counts from 1, as in {2, "Frame 3"}. Both strings are raw bytes and need not be UTF-8; rectangle
// adds one drawn object.
struct StoredAnnotation {
    int position;
    std::string description;
    std::string text;
    bool rectangle = false;
};

// Writes annotations into a movie the way an earlier annotator left them.
void StoreAnnotations(const QString& movie, const std::vector<StoredAnnotation>& items)
{
    gmtest::TestHost host;
    TFlashAnnotationQueue queue;
    queue.GraphicManager = &host;
    for (const auto& item : items) {
        TFlashAnnotation& a = queue.Add(item.position, item.description);
        a.Text = item.text;
        if (item.rectangle) {
            gmtest::ObjPtr<TGraphicObject> o(TGraphicObject::Create(GOT_RECTANGLE, &host));
            gmtest::Drag(*o, 10, 10, 60, 40);
            a.Objects.Add(o.get());
        }
    }
    TSwfEmbed embed;
    embed.SetMovie(movie.toStdString());
    TMemoryStream* stream = embed.GetAnnotationStream();
    // A failed ASSERT leaves this helper and not the test that called it; the test is marked as
    // failed but runs on with a movie that lacks its annotations.
    ASSERT_NE(stream, nullptr);
    queue.SaveToStream(*stream);
    stream->Truncate();
    ASSERT_TRUE(embed.Commit(true));
}

// The annotations a movie holds now.
std::unique_ptr<TFlashAnnotationQueue> StoredQueue(const QString& movie, gmtest::TestHost& host)
{
    // The queue keeps a pointer to the caller's host, so the host must outlive it; the tests
    // declare the host first for that reason. The result is null when the movie yields no
    // annotation stream and an empty queue when the stream has no bytes, so callers check for null
    // before they ask for the length.
    auto queue = std::make_unique<TFlashAnnotationQueue>();
    queue->GraphicManager = &host;
    TSwfEmbed embed;
    embed.SetMovie(movie.toStdString());
    TMemoryStream* stream = embed.GetAnnotationStream();
    if (!stream)
        return nullptr;
    if (stream->Size())
        queue->LoadFromStream(*stream);
    embed.Commit(false);
    return queue;
}

// Shared ground of the window tests: a fresh temporary folder for the movies, the scripted dialogs
// that fail a test on an unexpected question, and helpers that act on the window as a user would.
// The windows are locals of the test bodies, so they are gone before the folder is removed.
class DrovaneWindow : public ::testing::Test {
protected:
    // Writes the moving square under the given name into the test's folder and returns the full
    // path. A second call with the same name would write over the first movie, so tests that loop
    // make their names differ.
    QString Movie(const QString& name, int frames = 10, std::uint16_t rate88 = 0x0C00)
    {
        const QString path = dir.filePath(name);
        MovingSquare(frames, rate88).save(path.toStdString());
        return path;
    }
    static QAction* A(TMainForm& w, DrovaneCommand command) { return w.Action(command); }
    static void Drag(TMainForm& w, QPoint from, QPoint to)
    {
        // Talks to the graphic manager directly: press, one move to the middle, one to the end,
        // release. From (20, 20) to (120, 90) the middle is (70, 55). The tool must be chosen
        // beforehand, and the release passes 0 since no button is held any more.
        TGraphicManager& m = w.GraphicManager();
        m.MouseDown(mbLeft, ssLeft, from.x(), from.y());
        m.MouseMove(ssLeft, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        m.MouseMove(ssLeft, to.x(), to.y());
        m.MouseUp(mbLeft, 0, to.x(), to.y());
    }
    // Chooses a drawing tool and drags it over the movie, as the mouse does.
    static void DrawWith(TMainForm& w, DrovaneCommand tool, QPoint from, QPoint to)
    {
        w.DrawButtonClick(A(w, tool));
        TGlassPanel* glass = w.GlassPanel();
        // Unlike Drag, this goes through the handlers of the glass panel, so whatever the window
        // ties to them runs as well. The tests that draw on a frame without an annotation depend
        // on this way.
        glass->OnMouseDown(glass, mbLeft, ssLeft, from.x(), from.y());
        glass->OnMouseMove(glass, ssLeft, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        glass->OnMouseMove(glass, ssLeft, to.x(), to.y());
        glass->OnMouseUp(glass, mbLeft, 0, to.x(), to.y());
    }
    // Any dialog a test does not expect fails it instead of waiting.
    ScriptedDialogs guard;
    // Destroyed before the dialogs above it, as members go in reverse order of declaration.
    QTemporaryDir dir;
};

TEST_F(DrovaneWindow, StartsWithoutAMovieOrWithTheFirstArgument)
{
    {
        TMainForm w;
        EXPECT_EQ(w.windowTitle(), "Drovane");
        EXPECT_TRUE(A(w, DrovaneCommand::FileOpenMenu)->isEnabled());
        // With no movie open these commands would have nothing to act on. The name of the command
        // is added to the failure, since the loop alone would not tell which one was enabled.
        for (DrovaneCommand off :
            {DrovaneCommand::FileSaveMenu, DrovaneCommand::FileSaveAsMenu, DrovaneCommand::FilePrintMenu,
                DrovaneCommand::FlashPlayButton, DrovaneCommand::FlashRewindButton, DrovaneCommand::FlashZoomInButton,
                DrovaneCommand::AnnotationNewButton, DrovaneCommand::AnnotationSwitchViewButton})
            EXPECT_FALSE(A(w, off)->isEnabled()) << commandName(off);
        EXPECT_FALSE(w.StatusProgressVisible());
        EXPECT_FALSE(w.IsFlashLoaded());
        EXPECT_FALSE(w.IsFlashMonitorTimerRunning());
    }
    const QString first = Movie("first.swf");
    // Two names are given and the first is expected to open; the title and the recent files below
    // would show it if the second were taken.
    TMainForm w({first, Movie("second.swf")});
    EXPECT_FALSE(w.IsFlashLoaded()) << "the movie opens once the window is on the screen";
    w.show();
    // The opening happens from the event loop after show, so the test has to let events run until
    // the movie is loaded, for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.IsFlashLoaded(); }, 10000));
    EXPECT_EQ(w.windowTitle(), "Drovane - [first.swf]");
    EXPECT_EQ(QString::fromStdString(w.FlashMovieInfo().Path.string()), first);
    EXPECT_TRUE(A(w, DrovaneCommand::FileSaveMenu)->isEnabled());
    EXPECT_TRUE(w.AnnotationViewEnabled());
    EXPECT_TRUE(A(w, DrovaneCommand::AnnotationNewButton)->isEnabled());
    EXPECT_FALSE(A(w, DrovaneCommand::FlashZoomInButton)->isEnabled()) << "no zoom in annotation view";
    EXPECT_EQ(w.RecentFiles(), QStringList{first});
}

// A movie named at the start whose first frame loops for ever in its
// script: the window is on the screen before anything of the movie runs, the
// player's script budget stops the loop there, and the window goes on.
TEST_F(DrovaneWindow, AMovieNamedAtTheStartPlaysInAWindowAlreadyOnTheScreen)
{
    swf::SwfBuilder movie(6);
    movie.stage(200, 100).frameRate(12);
    // The jump instruction is 5 bytes long and its offset counts from the instruction after it, so
    // -5 leads back to the jump itself and the first frame's script never ends.
    movie.doAction(swf::Actions().jump(-5)).showFrame();
    movie.showFrame();
    const QString path = dir.filePath("loop.swf");
    movie.save(path.toStdString());

    // Whether the window was on the screen when each question came.
    class Dialogs : public ScriptedDialogs {
    public:
        // Notes the state of the window first and only then lets the base class give the scripted
        // answer; the other way round the window could have changed by the time it is looked at.
        platform::MessageResult messageBox(const platform::MessageBoxRequest& request) override
        {
            bool shown = false;
            // Any exposed main form is enough. The cast skips other top-level widgets, and the
            // window handle is tested for null before use because a widget has none until its
            // native window is made.
            for (QWidget* window : QApplication::topLevelWidgets())
                shown = shown
                        || (qobject_cast<TMainForm*>(window) && window->isVisible() && window->windowHandle()
                            && window->windowHandle()->isExposed());
            onScreen.push_back(shown);
            return ScriptedDialogs::messageBox(request);
        }
        std::vector<bool> onScreen;
    } dialogs;
    dialogs.expectMessage(MessageResult::Yes, {}, TextMatch::contains("causing the player to run slowly"));
    TMainForm w({path});
    // Set between the constructor and show, which is early enough because nothing of the movie has
    // run yet. The short budget also keeps the test from waiting long for the question.
    w.SetScriptBudgetMs(300);
    EXPECT_TRUE(dialogs.calls().empty()) << "nothing of the movie runs before the window is shown";
    w.show();
    // Waits for both: the question can be answered while the load is still under way, and the
    // checks below need the finished state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.pending() == 0 && w.IsFlashLoaded(); }, 20000));
    // Compares the whole list, so it demands exactly one question and that the window was on the
    // screen when it came.
    EXPECT_EQ(dialogs.onScreen, std::vector<bool>{true});
    EXPECT_EQ(w.windowTitle(), "Drovane - [loop.swf]");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.StatusProgressVisible());
    EXPECT_TRUE(A(w, DrovaneCommand::FlashPlayButton)->isEnabled());
}

TEST_F(DrovaneWindow, PollIntervalIsAThirdOfAFrame)
{
    // The rate is 8.8 fixed point and the interval is cut to whole milliseconds. 0x0C00 is 12
    // frames a second, 83.3 ms a frame, a third is 27.8, so 27. 0x0C80 is 12.5, 80 ms, 26.7, so
    // 26. 0x1900 is 25, 40 ms, 13.3, so 13.
    const struct {
        std::uint16_t rate88;
        int ms;
    } cases[] = {{0x0C00, 27}, {0x0C80, 26}, {0x1900, 13}};
    for (const auto& c : cases) {
        // The rate goes into the file name as a decimal number, r3072.swf for the first case, so
        // the cases do not share a file.
        TMainForm w({Movie(QStringLiteral("r%1.swf").arg(c.rate88), 3, c.rate88)});
        // Loads the movie named in the constructor at once, without showing the window and waiting
        // for the event loop. Most tests here open their movie in this way.
        w.LoadCommandLineFile();
        EXPECT_EQ(w.FlashMonitorInterval(), c.ms) << c.rate88;
        EXPECT_TRUE(w.IsFlashMonitorTimerRunning());
    }
}

TEST_F(DrovaneWindow, RefusesFilesWithTheReasonAndKeepsTheOpenMovie)
{
    const QString good = Movie("good.swf");
    Bytes mismatch = MovingSquare(2).bytes();
    // Bytes 4 to 7 of a movie hold its length, lowest byte first. Flipping the lowest bit makes
    // the stated length wrong by one while the signature and the rest stay good.
    mismatch[4] ^= 1;
    const QString bad = dir.filePath("mismatch.swf");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(mismatch.data()), qint64(mismatch.size()));
    // Closed here, since the QFile lives to the end of the test and unwritten bytes could
    // otherwise still sit in its buffer when the window reads the file.
    f.close();
    TMainForm w({good});
    w.LoadCommandLineFile();
    const QString prefix = "The specified file could not be opened\nbecause ";
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.filePath("missing.swf"), "it doesn't exist."},
        {bad, "it hasn't been recognized as\na valid Macromedia Flash file."},
    };
    // Each refusal starts from the good movie and must leave it open, with its title, in a window
    // that is enabled again. As good.swf is still loaded after the first case, the second can
    // check the same things.
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::OK, "Drovane", prefix + c.reason);
        EXPECT_FALSE(w.LoadFlashFile(c.path)) << c.path.toStdString();
        EXPECT_TRUE(w.IsFlashLoaded());
        EXPECT_EQ(w.windowTitle(), "Drovane - [good.swf]");
        EXPECT_TRUE(w.isEnabled());
    }
}

// An LZMA movie plays, and the user is told why it takes no annotations
// before drawing any.
TEST_F(DrovaneWindow, AnLzmaMovieIsOfferedToPlayAndSaysWhyItKeepsNoAnnotations)
{
    const QString path = dir.filePath("lzma.swf");
    const Bytes packed = testsupport::LzmaPackMovie(MovingSquare(4).bytes());
    {
        // The inner block ends the life of the QFile, which closes it and puts its bytes on disk
        // before the window opens the movie.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(packed.data()), qint64(packed.size()));
    }
    TMainForm w({Movie("good.swf")});
    w.LoadCommandLineFile();
    {
        ScriptedDialogs dialogs;
        // Yes means the user wants the movie all the same, so the load succeeds, but with Save
        // switched off.
        dialogs.expectMessage(MessageResult::Yes, "Drovane", TextMatch::contains("packed with LZMA"));
        EXPECT_TRUE(w.LoadFlashFile(path));
    }
    EXPECT_FALSE(A(w, DrovaneCommand::FileSaveMenu)->isEnabled());
    A(w, DrovaneCommand::FlashNextFrameButton)->trigger();
    EXPECT_EQ(w.Flash()->FrameNum(), 1) << "it plays";
    // The packed file must come through opening and playing without a changed byte.
    EXPECT_EQ(ReadBytes(path), packed);
}

TEST_F(DrovaneWindow, DamagedAnnotationsAreOfferedToPlayWithout)
{
    // An annotation tag whose stream says one annotation and then ends.
    swf::SwfBuilder damaged = MovingSquare(4);
    const Bytes body = {'V', 'o', 'r', 'l', 'a', 'n', 'e', '/', 'D', 'r', 'o', 'v', 'a', 'n', 'e', 0, 1, 0, 0, 0, 0xEA,
        0x5E, 0xAD, 0xD0};
    damaged.tag(777, body, true);
    const QString path = dir.filePath("damaged.swf");
    damaged.save(path.toStdString());
    // Kept for the comparison near the end: neither refusing, nor playing, nor the attempt to save
    // may touch the damaged movie.
    const Bytes before = ReadBytes(path);
    const QString question = "The annotations of this movie could not be read";

    TMainForm w({Movie("good.swf")});
    w.LoadCommandLineFile();
    {
        ScriptedDialogs dialogs;
        // The answer No makes the load fail, and the movie that was open before has to stay open.
        // Yes, in the next block, opens the same file without its annotations.
        dialogs.expectMessage(MessageResult::No, "Drovane", TextMatch::contains(question));
        EXPECT_FALSE(w.LoadFlashFile(path));
        EXPECT_EQ(w.windowTitle(), "Drovane - [good.swf]");
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Drovane", TextMatch::contains(question));
        EXPECT_TRUE(w.LoadFlashFile(path));
    }
    EXPECT_TRUE(w.AnnotationsUnreadable());
    EXPECT_FALSE(w.AnnotationViewEnabled());
    EXPECT_FALSE(A(w, DrovaneCommand::FileSaveMenu)->isEnabled());
    EXPECT_FALSE(A(w, DrovaneCommand::FileSaveAsMenu)->isEnabled());
    A(w, DrovaneCommand::FlashNextFrameButton)->trigger();
    EXPECT_EQ(w.Flash()->FrameNum(), 1) << "it plays";
    A(w, DrovaneCommand::AnnotationSwitchViewButton)->trigger();
    EXPECT_FALSE(w.AnnotationViewEnabled()) << "no annotations to show or add";
    // The save is refused without a dialog; one that is not scripted would fail the test through
    // the guard.
    EXPECT_FALSE(w.DoFileSave());
    // An empty name closes the movie. The bytes are compared after that, so a write made on
    // closing would be noticed as well.
    w.LoadFlashFile(QString());
    EXPECT_EQ(ReadBytes(path), before);

    // Bytes after the last record are no reason to refuse a stream.
    const QString trailing = Movie("trailing.swf", 3);
    StoreAnnotations(trailing, {{1, "Frame 2", "kept"}});
    {
        TSwfEmbed embed;
        embed.SetMovie(trailing.toStdString());
        TMemoryStream* stream = embed.GetAnnotationStream();
        ASSERT_NE(stream, nullptr);
        // Moves to the end of what StoreAnnotations wrote, so the four extra bytes follow the last
        // record and leave the record itself whole.
        stream->Seek(stream->Size());
        stream->WriteS32(0x12345678);
        ASSERT_TRUE(embed.Commit(true));
    }
    ASSERT_TRUE(w.LoadFlashFile(trailing));
    EXPECT_FALSE(w.AnnotationsUnreadable());
    // ASSERT, because the next line takes element 0 and must not be reached with an empty queue.
    ASSERT_EQ(w.AnnotationQueue().Length(), 1);
    EXPECT_EQ(w.AnnotationQueue()[0].Text, "kept");
}

TEST_F(DrovaneWindow, ASecondAnnotatorAsksBeforeOpeningAMovieInUse)
{
    const QString path = Movie("shared.swf");
    TMainForm first({path});
    first.LoadCommandLineFile();
    ASSERT_TRUE(first.IsFlashLoaded());
    // Starts without a movie, so that the question belongs to the LoadFlashFile call below and can
    // be answered in two ways one after the other.
    TMainForm second;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            MessageResult::No, "Drovane", TextMatch::contains("currently in use by another application"));
        EXPECT_FALSE(second.LoadFlashFile(path));
        ASSERT_EQ(dialogs.calls().size(), 1u);
        // The default button is No, so pressing Enter without reading does not open a movie that
        // someone else holds.
        EXPECT_EQ(dialogs.calls()[0].defaultButton, MessageResult::No);
    }
    EXPECT_FALSE(second.IsFlashLoaded());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Drovane", TextMatch::contains("currently in use"));
        EXPECT_TRUE(second.LoadFlashFile(path));
    }
    // Both windows have to let go: the second opened the movie too after its Yes, and as long as
    // either held it the third could still be asked.
    first.LoadFlashFile(QString());
    second.LoadFlashFile(QString());
    TMainForm third;
    EXPECT_TRUE(third.LoadFlashFile(path)) << "no question once nobody holds it";
}

TEST_F(DrovaneWindow, PollFollowsThePlayerAndHoldsTheFrameWhileTheUserWorks)
{
    TMainForm w({Movie("poll.swf", 10)});
    w.LoadCommandLineFile();
    w.show();
    // Focus is given to a widget of the active window; without this the focusWidget check further
    // down would fail.
    QApplication::setActiveWindow(&w);
    TShockwaveFlash* player = w.Flash();
    EXPECT_FALSE(A(w, DrovaneCommand::FlashPrevFrameButton)->isEnabled()) << "frame 0";

    // Playing, with the movie moving on by itself.
    A(w, DrovaneCommand::FlashPlayButton)->trigger();
    EXPECT_TRUE(w.IsFlashPlaying());
    // Moves the player behind the window's back, as playing does. The window learns of it through
    // the tick, which the test calls itself instead of waiting for the timer.
    player->setFrameNum(3);
    w.FlashMonitorTimerTick();
    EXPECT_EQ(w.LastFramePos(), 3);

    // An annotation on frame 3, its memo focused: the next poll puts the
    // player back and stops it.
    A(w, DrovaneCommand::FlashStopButton)->trigger();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    ASSERT_NE(w.LastAnnotation(), nullptr);
    w.AnnotationMemo()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.AnnotationMemo());
    // The memo has the focus at this point, so the user counts as working on frame 3. The player
    // is started and moved to 6, and the tick has to undo both.
    player->Play();
    player->setFrameNum(6);
    w.FlashMonitorTimerTick();
    EXPECT_EQ(player->FrameNum(), 3);
    EXPECT_FALSE(player->Playing());
    EXPECT_FALSE(w.IsFlashPlaying());

    // A shape being dragged out holds the frame as well.
    w.GlassPanel()->setFocus();
    // The focus has just gone to the glass panel, so the memo is no longer what holds the frame.
    // The press and move that follow have no release yet, which leaves the manager busy.
    A(w, DrovaneCommand::DrawRectangleButton)->trigger();
    w.GraphicManager().MouseDown(mbLeft, ssLeft, 10, 10);
    w.GraphicManager().MouseMove(ssLeft, 40, 40);
    ASSERT_NE(w.GraphicManager().GetStatus(), GMS_IDLE);
    // The same trial as with the memo: the player goes to 7 and the tick must bring it back to 3.
    player->setFrameNum(7);
    w.FlashMonitorTimerTick();
    EXPECT_EQ(player->FrameNum(), 3);
    // Ends the drag. With the shape still in the making the frame would go on being held, and the
    // move to the last frame below is meant to succeed.
    w.GraphicManager().MouseUp(mbLeft, 0, 40, 40);

    // The last frame disables Next.
    A(w, DrovaneCommand::FlashLastFrameButton)->trigger();
    // Ten frames counted from 0 end at 9.
    EXPECT_EQ(w.LastFramePos(), 9);
    EXPECT_FALSE(A(w, DrovaneCommand::FlashNextFrameButton)->isEnabled());
    EXPECT_TRUE(A(w, DrovaneCommand::FlashPrevFrameButton)->isEnabled());

    // A movie that breaks while open: one message, the save question, closed.
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::OK, "Drovane", TextMatch::contains("just produced runtime error(s)"));
        // The annotation made above is an unsaved change, hence the second question. No closes the
        // movie without writing it.
        dialogs.expectMessage(MessageResult::No, "Drovane", TextMatch::contains("You have made changes"));
        // Makes the player fail while the window believes its movie is open. The tick is called
        // twice to show that the error is reported once: by the second tick the movie is closed,
        // and a repeated message would be one too many for the script.
        player->setMovie(QStringLiteral(":"));
        w.FlashMonitorTimerTick();
        w.FlashMonitorTimerTick();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
    EXPECT_FALSE(w.IsFlashLoaded());
    EXPECT_EQ(w.windowTitle(), "Drovane");
    EXPECT_FALSE(w.IsFlashMonitorTimerRunning());
}

TEST_F(DrovaneWindow, NewDeleteAndNavigateThroughTheList)
{
    TMainForm w({Movie("list.swf", 10)});
    w.LoadCommandLineFile();
    QTableWidget* list = w.AnnotationListView();
    // The frames come out of order on purpose. The list must still show them sorted as 2, 5, 7,
    // which puts frame 5 into row 1, shown to the user as 6.
    for (int frame : {7, 2, 5}) {
        w.Flash()->setFrameNum(frame);
        // setFrameNum moves just the player; this call makes the window take up the frame it
        // finds, with its annotation and commands, without waiting for a tick.
        w.DoFlashStop(false);
        A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    }
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(1, 0)->text(), "6");
    EXPECT_EQ(list->item(1, 1)->text(), "Frame 6");
    EXPECT_EQ(w.LastAnnotation()->Position, 5);
    EXPECT_TRUE(w.AnnotationMemo()->isEnabled());
    EXPECT_TRUE(w.AnnotationMemo()->toPlainText().isEmpty());
    EXPECT_FALSE(A(w, DrovaneCommand::AnnotationNewButton)->isEnabled()) << "the frame has one";
    EXPECT_TRUE(w.FileContentChanged());

    // The window stands at 5, the frame of the annotation made last. Previous goes to 2, the
    // first, and two steps of Next go over 5 to 7, the last; at both ends the command that leads
    // further is disabled.
    A(w, DrovaneCommand::AnnotationPrevButton)->trigger();
    EXPECT_EQ(w.Flash()->FrameNum(), 2);
    EXPECT_FALSE(A(w, DrovaneCommand::AnnotationPrevButton)->isEnabled());
    A(w, DrovaneCommand::AnnotationNextButton)->trigger();
    A(w, DrovaneCommand::AnnotationNextButton)->trigger();
    EXPECT_EQ(w.Flash()->FrameNum(), 7);
    EXPECT_FALSE(A(w, DrovaneCommand::AnnotationNextButton)->isEnabled());

    // Deleting the last of three selects the new last one.
    {
        ScriptedDialogs dialogs;
        // The annotation at position 7 is called frame #8, since the user's count starts at 1.
        dialogs.expectMessage(
            MessageResult::Yes, "Drovane", "Are you sure you want to delete\nthe annotation for the frame #8 ?");
        A(w, DrovaneCommand::AnnotationDeleteButton)->trigger();
        // For a step that destroys work the default button is No.
        EXPECT_EQ(dialogs.calls().at(0).defaultButton, MessageResult::No);
    }
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(w.Flash()->FrameNum(), 5);
    EXPECT_EQ(w.LastAnnotation()->Position, 5);
    {
        ScriptedDialogs dialogs;
        // This question covers the whole list and names no frame. After it the memo and the
        // drawing are disabled, as they have no annotation to write into, and New is enabled
        // because the frame has none any more.
        dialogs.expectMessage(MessageResult::Yes, "Drovane", "Are you sure you want to delete all annotations?");
        A(w, DrovaneCommand::AnnotationDeleteAllButton)->trigger();
    }
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(w.AnnotationQueue().Length(), 0);
    EXPECT_FALSE(w.AnnotationMemo()->isEnabled());
    EXPECT_FALSE(w.GraphicManager().GetEnabled());
    EXPECT_TRUE(A(w, DrovaneCommand::AnnotationNewButton)->isEnabled());
}

TEST_F(DrovaneWindow, NextAndPreviousGoToTheNearestAnnotationFromAnyFrame)
{
    const QString path = Movie("nav.swf", 10);
    // Annotations at 2, 5 and 7 leave frames before the first, between two and after the last,
    // which the table below needs.
    StoreAnnotations(path, {{2, "Frame 3", ""}, {5, "Frame 6", ""}, {7, "Frame 8", ""}});
    TMainForm w({path});
    w.LoadCommandLineFile();
    struct Case {
        int from;
        DrovaneCommand command;
        int to; // -1: the command is disabled there
    };
    // From 3, between two annotations, Next gives 5 and Previous 2. From 5, which has an
    // annotation itself, the commands pass over it to 7 and 2. Frame 0 has nothing before it and
    // frame 9 nothing after it, so the command is disabled there.
    const Case cases[] = {
        {0, DrovaneCommand::AnnotationNextButton, 2},
        {0, DrovaneCommand::AnnotationPrevButton, -1},
        {3, DrovaneCommand::AnnotationNextButton, 5},
        {3, DrovaneCommand::AnnotationPrevButton, 2},
        {6, DrovaneCommand::AnnotationNextButton, 7},
        {6, DrovaneCommand::AnnotationPrevButton, 5},
        {9, DrovaneCommand::AnnotationNextButton, -1},
        {9, DrovaneCommand::AnnotationPrevButton, 7},
        {5, DrovaneCommand::AnnotationNextButton, 7},
        {5, DrovaneCommand::AnnotationPrevButton, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "from frame " << c.from + 1 << ", " << A(w, c.command)->objectName().toStdString());
        // Each case goes to its own starting frame first, so the order of the table does not
        // matter.
        ASSERT_TRUE(w.SeekFlashFrame(c.from, false));
        EXPECT_EQ(A(w, c.command)->isEnabled(), c.to >= 0);
        // A disabled command has no target, so the rest of the case would have nothing to compare.
        if (c.to < 0)
            continue;
        A(w, c.command)->trigger();
        EXPECT_EQ(w.Flash()->FrameNum(), c.to);
        ASSERT_NE(w.LastAnnotation(), nullptr);
        EXPECT_EQ(w.LastAnnotation()->Position, c.to);
    }
}

TEST_F(DrovaneWindow, EveryAnnotationCommandShowsOnItsToolBarAtAnySize)
{
    TMainForm w({Movie("bars.swf", 3)});
    w.LoadCommandLineFile();
    w.show();
    // The smallest size the window allows is the hard case, as a tool bar that lacks room moves
    // buttons into its overflow menu.
    for (const QSize size : {w.minimumSize(), QSize(1024, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        // The new layout is made in the event loop, so the buttons cannot be judged before the
        // events have run.
        QApplication::processEvents();
        for (DrovaneCommand c : {DrovaneCommand::AnnotationNextButton, DrovaneCommand::AnnotationPrevButton,
                 DrovaneCommand::AnnotationNewButton, DrovaneCommand::AnnotationInfoButton,
                 DrovaneCommand::AnnotationDeleteButton, DrovaneCommand::AnnotationDeleteAllButton,
                 DrovaneCommand::AnnotationSwitchViewButton}) {
            QWidget* button = nullptr;
            // Looks through all tool bars, since the test does not care which one carries the
            // command. A bar without the action gives null and is passed over.
            for (QToolBar* bar : w.findChildren<QToolBar*>())
                if (QWidget* b = bar->widgetForAction(A(w, c)))
                    button = b;
            ASSERT_NE(button, nullptr) << A(w, c)->objectName().toStdString();
            // A button pushed into the overflow still exists but is hidden, so finding it is not
            // enough.
            EXPECT_TRUE(button->isVisible()) << A(w, c)->objectName().toStdString() << " is in the overflow";
        }
    }
}

TEST_F(DrovaneWindow, DrawingOnAFrameWithoutAnnotationMakesOneInAColourThatShows)
{
    // Dark (the test movie's blue) and light stages.
    for (const std::uint32_t background : {0xFF3366CCu, 0xFFF0F0F0u, 0xFF000000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << background);
        // The background goes into the name in hexadecimal, draw-ff3366cc.swf for the first, which
        // gives each colour its own file.
        const QString path = dir.filePath(QStringLiteral("draw-%1.swf").arg(background, 0, 16));
        MovingSquare(4, 0x0C00, background).save(path.toStdString());
        TMainForm w({path});
        w.LoadCommandLineFile();
        ASSERT_TRUE(w.SeekFlashFrame(2, false));
        // Makes sure that the annotation found after the drawing was made by the drawing and had
        // not been there before.
        ASSERT_EQ(w.LastAnnotation(), nullptr);
        QAction* rectangle = A(w, DrovaneCommand::DrawRectangleButton);
        // The tool must be offered on a bare frame too, otherwise the user could not start the
        // drawing that makes the annotation.
        EXPECT_TRUE(rectangle->isEnabled())
            << "its status text says it draws: " << rectangle->statusTip().toStdString();
        // Uses the glass panel's handlers, the way of a real mouse, with no press on New before
        // it.
        DrawWith(w, DrovaneCommand::DrawRectangleButton, {20, 20}, {60, 40});
        ASSERT_NE(w.LastAnnotation(), nullptr);
        EXPECT_EQ(w.LastAnnotation()->Position, 2);
        ASSERT_EQ(w.GraphicManager().ObjectList().Count(), 1);
        const TGraphicObject* o = w.GraphicManager().ObjectList()[0];
        EXPECT_EQ(o->GetType(), GOT_RECTANGLE);
        EXPECT_GE(o->FProp.PenWidth, 3);
        const QColor pen = ToQColor(o->FProp.PenColor);
        // fromRgb takes no notice of the alpha byte, so the colour is the stage's own red, green
        // and blue.
        const QColor stage = QColor::fromRgb(background);
        // Brightness weighted by how strongly the eye sees each colour, 0 to 255. The blue stage
        // 3366CC gives (299 * 51 + 587 * 102 + 114 * 204) / 1000 = 98, so the pen must lie above
        // 158 or below 38 there. On F0F0F0, at 240, it must be under 180, and on black over 60.
        const auto luma = [](const QColor& c) { return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000; };
        EXPECT_GT(std::abs(luma(pen) - luma(stage)), 60)
            << pen.name().toStdString() << " on " << stage.name().toStdString();
        EXPECT_TRUE(w.FileContentChanged());
    }
}

TEST_F(DrovaneWindow, ObjectEditsUndoAndRedoThroughTheEditMenuAndItsKeys)
{
    const QString path = Movie("undo.swf", 3);
    TMainForm w({path});
    w.LoadCommandLineFile();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    TGraphicManager& m = w.GraphicManager();
    ASSERT_TRUE(m.GetEnabled());
    EXPECT_EQ(A(w, DrovaneCommand::EditUndoMenu)->text(), "&Undo\tCtrl+Z");
    EXPECT_EQ(A(w, DrovaneCommand::EditRedoMenu)->text(), "&Redo\tCtrl+Shift+Z");
    // Making the annotation alone leaves nothing to undo; the history begins with the first object
    // drawn.
    EXPECT_FALSE(A(w, DrovaneCommand::EditUndoMenu)->isEnabled());

    DrawWith(w, DrovaneCommand::DrawRectangleButton, {20, 20}, {60, 40});
    ASSERT_EQ(m.ObjectList().Count(), 1);
    EXPECT_TRUE(A(w, DrovaneCommand::EditUndoMenu)->isEnabled());
    // The drawing and the deletion make two edits, so the steps below start with both done and no
    // object left.
    m.SelectObject(m.ObjectList()[0], false);
    m.DeleteSelection();
    ASSERT_EQ(m.ObjectList().Count(), 0);

    // The keys go in at the window's own shortcut entry, and the result says whether the key was
    // taken; a step whose key does nothing fails on that already.
    const auto undo = [&] { return w.ApplicationEventsShortCut(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [&] { return w.ApplicationEventsShortCut(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    struct Step {
        const char* name;
        std::function<bool()> key;
        int objects;
        bool undoAfter, redoAfter;
    };
    // Two edits are on record. The first undo brings the rectangle back with one more edit to
    // undo, the second empties the frame and leaves Undo disabled, two redos go the same way
    // forward, and the last undo ends with one object and a redo still open.
    const Step steps[] = {
        {"undo the delete", undo, 1, true, true},
        {"undo the drawing", undo, 0, false, true},
        {"redo the drawing", redo, 1, true, true},
        {"redo the delete", redo, 0, true, false},
        {"undo the delete again", undo, 1, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(step.key());
        EXPECT_EQ(m.ObjectList().Count(), step.objects);
        EXPECT_EQ(A(w, DrovaneCommand::EditUndoMenu)->isEnabled(), step.undoAfter);
        EXPECT_EQ(A(w, DrovaneCommand::EditRedoMenu)->isEnabled(), step.redoAfter);
        // The movie counts as changed after each step, even after the second undo has taken the
        // drawing away again.
        EXPECT_TRUE(w.FileContentChanged());
    }
    // A new edit ends what could be redone.
    DrawWith(w, DrovaneCommand::DrawRectangleButton, {80, 20}, {120, 40});
    // The rectangle that undo brought back and the new one. The redo of its deletion has to be
    // gone, as it belongs to a history that the new edit has replaced.
    ASSERT_EQ(m.ObjectList().Count(), 2);
    EXPECT_FALSE(A(w, DrovaneCommand::EditRedoMenu)->isEnabled());

    ASSERT_TRUE(w.DoFileSave());
    gmtest::TestHost host;
    // Reads the file afresh instead of asking the window, so it shows what was really written.
    auto stored = StoredQueue(path, host);
    ASSERT_TRUE(stored && stored->Length() == 1);
    EXPECT_EQ((*stored)[0].Objects.Count(), 2) << "the object brought back by undo is saved";
}

TEST_F(DrovaneWindow, ObjectsFollowTheirFrameThroughASaveAndReopen)
{
    const QString path = Movie("objects.swf", 6);
    QImage before;
    {
        TMainForm w({path});
        w.LoadCommandLineFile();
        w.resize(900, 600);
        w.show();
        w.Flash()->setFrameNum(3);
        w.DoFlashStop(false);
        // Taken before anything is drawn. At the end a plain player shows the saved movie at the
        // same size and frame, and the two images must be equal.
        before = w.Flash()->grabFrame();
        A(w, DrovaneCommand::AnnotationNewButton)->trigger();
        A(w, DrovaneCommand::DrawRectangleButton)->trigger();
        // Draws straight on the manager, which is enough here: the annotation was made with New
        // and the tool chosen through its command.
        Drag(w, {20, 20}, {120, 90});
        ASSERT_EQ(w.GraphicManager().ObjectList().Count(), 1);
        w.AnnotationMemo()->setPlainText("a note");
        EXPECT_TRUE(w.FileContentChanged());

        // Another frame: the objects go into the annotation, and come back.
        A(w, DrovaneCommand::FlashRewindButton)->trigger();
        // While a frame is shown its objects live in the graphic manager; on leaving they move
        // into the annotation. So the manager is empty at frame 0 and the annotation holds the
        // rectangle.
        EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 0);
        EXPECT_EQ(w.AnnotationQueue()[0].Objects.Count(), 1);
        EXPECT_FALSE(w.AnnotationMemo()->isEnabled());
        // Back on frame 3 the way runs in the other direction, and both the drawing and the text
        // must return.
        w.Flash()->setFrameNum(3);
        w.DoFlashStop(false);
        EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 1);
        EXPECT_EQ(w.AnnotationMemo()->toPlainText(), "a note");

        // Normal view and back keeps them.
        w.SetAnnotationView(false);
        w.SetAnnotationView(true);
        EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 1);

        EXPECT_TRUE(w.DoFileSave());
        // A save clears the changed state, and the title shows the plain file name.
        EXPECT_FALSE(w.FileContentChanged());
        EXPECT_EQ(w.windowTitle(), "Drovane - [objects.swf]");
    }
    TMainForm again({path});
    again.LoadCommandLineFile();
    ASSERT_EQ(again.AnnotationQueue().Length(), 1);
    const TFlashAnnotation& a = again.AnnotationQueue()[0];
    EXPECT_EQ(a.Position, 3);
    EXPECT_EQ(a.Text, "a note");
    // The new window stands on the first frame, so the object is still in its annotation. It
    // reaches the manager once the window takes up frame 3, below.
    EXPECT_EQ(a.Objects.Count(), 1);
    again.Flash()->setFrameNum(3);
    again.DoFlashStop(false);
    EXPECT_EQ(again.GraphicManager().ObjectList().Count(), 1);
    EXPECT_EQ(again.GraphicManager().ObjectList()[0]->GetType(), GOT_RECTANGLE);
    TShockwaveFlash plain;
    // The same size as the first image; images of different sizes would never be equal.
    plain.resize(before.size());
    plain.setMovie(path);
    plain.setFrameNum(3);
    EXPECT_EQ(plain.grabFrame(), before) << "the movie renders as before";
}

TEST_F(DrovaneWindow, TextsTheUserDidNotEditKeepTheirStoredBytes)
{
    const QString path = Movie("texts.swf", 4);
    // In this text é and è are single bytes, E9 and E8, which is no valid UTF-8. The line break is
    // CR LF. Both must survive a save as long as nobody edits the text.
    const std::string western = "Caf\xe9 cr\xe8me\r\nsecond line";
    const std::string brokenLines = "one\r\ntwo";
    StoreAnnotations(path, {{0, "Caf\xe9", western}, {1, "r\xe9sum\xe9", brokenLines}, {2, "plain", "old"}});
    {
        TMainForm w({path});
        w.LoadCommandLineFile();
        QTableWidget* list = w.AnnotationListView();
        ASSERT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->item(0, 1)->text(), QString::fromUtf8("Caf\u00e9"));
        EXPECT_EQ(list->item(1, 1)->text(), QString::fromUtf8("r\u00e9sum\u00e9"));
        // The memo shows readable letters and a single line break, so what it holds differs from
        // the stored bytes. Writing it back without need would change them.
        EXPECT_EQ(w.AnnotationMemo()->toPlainText(), QString::fromUtf8("Caf\u00e9 cr\u00e8me\nsecond line"));
        // Through every frame and back, editing two of the texts.
        for (int frame : {1, 2, 3, 0}) {
            w.Flash()->setFrameNum(frame);
            w.DoFlashStop(false);
            if (frame == 1)
                w.AnnotationMemo()->appendPlainText("three");
            if (frame == 2)
                w.AnnotationMemo()->setPlainText(QString::fromUtf8("new \u00e9"));
        }
        ASSERT_TRUE(w.DoFileSave());
    }
    gmtest::TestHost host;
    auto stored = StoredQueue(path, host);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Length(), 3);
    EXPECT_EQ((*stored)[0].Text, western) << "untouched: byte for byte";
    EXPECT_EQ((*stored)[0].Description, "Caf\xe9");
    EXPECT_EQ((*stored)[1].Description, "r\xe9sum\xe9");
    // The memo gives plain line breaks for the whole text. On the way back they become CR LF, the
    // one the user added as well as the one that was there.
    EXPECT_EQ((*stored)[1].Text, "one\r\ntwo\r\nthree") << "edited: its line breaks stay CR LF";
    // The é typed by the user is stored as the two bytes C3 A9, unlike the single byte of the
    // untouched texts.
    EXPECT_EQ((*stored)[2].Text, "new \xc3\xa9") << "edited: UTF-8";
}

TEST_F(DrovaneWindow, AnnotationsPastTheEndDoNotTakeTheShownDrawing)
{
    const QString path = Movie("far.swf", 3);
    // The movie has 3 frames, so position 50 can never be shown. The near annotation has a drawing
    // and the far one has none, which makes it plain whose objects are on the screen.
    StoreAnnotations(path, {{0, "Frame 1", "near", true}, {50, "Frame 51", "far", false}});
    {
        TMainForm w({path});
        w.LoadCommandLineFile();
        ASSERT_EQ(w.LastAnnotation(), &w.AnnotationQueue()[0]);
        ASSERT_EQ(w.GraphicManager().ObjectList().Count(), 1);
        // A click on the far row: the player cannot go there; the far
        // annotation is shown over the frame it holds, with its own
        // drawing, and frame 1's drawing goes back into frame 1's.
        w.AnnotationListView()->selectRow(1);
        // The player stays where it was, although the list now has the far row selected.
        EXPECT_EQ(w.Flash()->FrameNum(), 0);
        const auto rows = w.AnnotationListView()->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.front().row(), 1);
        // Compares addresses: the window must be editing the far element of the queue itself, not
        // merely one with the same text.
        EXPECT_EQ(w.LastAnnotation(), &w.AnnotationQueue()[1]);
        EXPECT_EQ(w.AnnotationMemo()->toPlainText(), "far");
        // The far annotation has no objects, so an empty manager is right. The next check shows
        // that the rectangle was put back into frame 1's annotation and was neither lost nor
        // handed to the far one.
        EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 0);
        EXPECT_EQ(w.AnnotationQueue()[0].Objects.Count(), 1);
        EXPECT_TRUE(w.StatusText().contains("past the end"));

        // It is deleted by itself.
        ASSERT_TRUE(A(w, DrovaneCommand::AnnotationDeleteButton)->isEnabled());
        ScriptedDialogs dialogs;
        // Position 50 is named as frame #51. The question shows that the far annotation is about
        // to go, though the player still stands on frame 1.
        dialogs.expectMessage(MessageResult::Yes, "Drovane", TextMatch::contains("frame #51"));
        A(w, DrovaneCommand::AnnotationDeleteButton)->trigger();
        ASSERT_EQ(w.AnnotationQueue().Length(), 1);
        // With the far row gone the window falls back to the annotation of the frame on the screen
        // and shows its rectangle again.
        EXPECT_EQ(w.LastAnnotation(), &w.AnnotationQueue()[0]);
        EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 1) << "frame 1's drawing stays";
        EXPECT_TRUE(w.DoFileSave());
    }
    gmtest::TestHost host;
    // The file must hold the near annotation alone, with its drawing. Had the objects gone to the
    // far annotation, they would have been deleted with it.
    auto stored = StoredQueue(path, host);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Length(), 1);
    EXPECT_EQ((*stored)[0].Position, 0);
    EXPECT_EQ((*stored)[0].Objects.Count(), 1);
    EXPECT_EQ((*stored)[0].Text, "near");
}

TEST_F(DrovaneWindow, SavingThroughLinksWritesTheRealMovie)
{
    namespace fs = std::filesystem;
    for (const bool compressed : {false, true}) {
        // Separate names for the two rounds, as the links of the plain movie are still in the
        // folder when the compressed one is made.
        const QString real = dir.filePath(compressed ? "real-c.swf" : "real.swf");
        swf::SwfBuilder movie = MovingSquare(3);
        if (compressed)
            movie.compressed(true);
        movie.save(real.toStdString());
        ::chmod(real.toLocal8Bit().constData(), 0640);
        const fs::path symlink = dir.filePath(compressed ? "sym-c.swf" : "sym.swf").toStdString();
        const fs::path hard = dir.filePath(compressed ? "hard-c.swf" : "hard.swf").toStdString();
        fs::create_symlink(real.toStdString(), symlink);
        fs::create_hard_link(real.toStdString(), hard);
        // Both names lead to the same file, so the second round opens a movie that already has the
        // first round's annotation. Its text is replaced and the count stays 1; the file name used
        // as the text tells which round wrote it.
        for (const fs::path& name : {symlink, hard}) {
            TMainForm w({QString::fromStdString(name.string())});
            w.LoadCommandLineFile();
            A(w, DrovaneCommand::AnnotationNewButton)->trigger();
            w.AnnotationMemo()->setPlainText(QString::fromStdString(name.filename().string()));
            ASSERT_TRUE(w.DoFileSave()) << name;
            // Closes the movie before the file is read from outside.
            w.LoadFlashFile(QString());
            gmtest::TestHost host;
            // Reads by the real name and not by the link, so a save that had put a new file in the
            // link's place would leave the old content here.
            auto stored = StoredQueue(real, host);
            ASSERT_TRUE(stored && stored->Length() == 1) << name;
            EXPECT_EQ((*stored)[0].Text, name.filename().string());
            // symlink_status looks at the link and not at what it points to; with plain status the
            // answer would describe the target.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(symlink)));
            // A count of 2 means that both names still share one file. Replacing one name by a new
            // file would have left each with a count of 1.
            EXPECT_EQ(fs::hard_link_count(hard), 2u) << name;
            // The mode 0640 set above: read and write for the owner, read for the group. A file
            // made anew by the save could have come out with other rights.
            EXPECT_EQ(fs::status(real.toStdString()).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

TEST_F(DrovaneWindow, SaveAsOntoALinkWritesTheRealFile)
{
    namespace fs = std::filesystem;
    const QString source = Movie("source.swf", 3);
    // The file behind the link is a movie of its own with 2 frames, so a save that goes wrong
    // could be told from a target that was never there.
    const QString real = Movie("elsewhere.swf", 2);
    const QString alias = dir.filePath("alias.swf");
    fs::create_symlink(real.toStdString(), alias.toStdString());
    TMainForm w({source});
    w.LoadCommandLineFile();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    {
        ScriptedDialogs dialogs;
        dialogs.expectSaveFile(alias, "Save 'source.swf' As");
        w.DoFileSaveAs();
    }
    EXPECT_FALSE(w.FileContentChanged());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(alias.toStdString())));
    gmtest::TestHost host;
    // Reads through the real name: the annotation must have arrived in the file the link points
    // to, while the check above shows that the link is still a link.
    auto stored = StoredQueue(real, host);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Length(), 1);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path().toStdString()))
        files +=
            e.path().filename().string().find(".part") != std::string::npos || e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0) << "no partial file left";
}

TEST_F(DrovaneWindow, NamesThatAreNotUtf8OpenShowAndSaveUnderTheirBytes)
{
    namespace fs = std::filesystem;
    // The byte E9 stands alone here, which is é in a western single-byte code but no valid UTF-8.
    const std::string raw = dir.path().toStdString() + "/caf\xe9.swf";
    MovingSquare(3).save(raw);
    // The window takes names as QString, and an ordinary conversion would lose the byte; this
    // decoding keeps it so that encodeFileName can give it back.
    const QString name = platform::decodeFileName(QByteArray::fromStdString(raw));
    {
        TMainForm w({name});
        w.LoadCommandLineFile();
        ASSERT_TRUE(w.IsFlashLoaded());
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Drovane - [caf\u00e9.swf]"));
        // The title shows a readable é, but the path used for the file must still be the raw
        // bytes.
        EXPECT_EQ(w.FlashMovieInfo().Path.native(), raw);
        EXPECT_EQ(w.Flash()->TotalFrames(), 3);
        A(w, DrovaneCommand::AnnotationNewButton)->trigger();
        ASSERT_TRUE(w.DoFileSave());
        EXPECT_EQ(w.RecentFiles().value(0), name);
    }
    // Counts the entries of the folder. A save that wrote the name in another encoding would have
    // made a second file, and the count would be 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator()), 1)
        << "saved over the file itself";
    // From the recent files (kept in the settings as bytes) and the Open dialog.
    TMainForm again;
    ASSERT_EQ(again.RecentFiles().value(0), name);
    // Opens the entry as a click in the recent files does. The name has been through the settings
    // since the first window, so this also tries the way it is stored there.
    again.MRUFileListMRUItemClick(again.RecentFiles().front());
    ASSERT_TRUE(again.IsFlashLoaded());
    EXPECT_EQ(again.AnnotationQueue().Length(), 1);
    // Closed first, so that the Open dialog below has to bring the movie back by itself.
    again.LoadFlashFile(QString());
    ScriptedDialogs dialogs;
    dialogs.expectOpenFile(QStringList{name}, "Choose a Macromedia Flash movie to open");
    again.DoFileOpen();
    EXPECT_EQ(again.FlashMovieInfo().Path.native(), raw);
    // Qt's own file dialog lists such a name with U+FFFD for the byte.
    again.LoadFlashFile(QString());
    dialogs.expectOpenFile(
        QStringList{QString::fromUtf8(QByteArray::fromStdString(raw))}, "Choose a Macromedia Flash movie to open");
    again.DoFileOpen();
    // fromUtf8 has put U+FFFD where the byte was, so that name fits no file as it stands. The
    // window has to find the real file behind it and keep its bytes as the path.
    EXPECT_EQ(again.FlashMovieInfo().Path.native(), raw);
}

TEST_F(DrovaneWindow, OpeningAMovieClearsWhatAKilledSaveLeftBesideIt)
{
    const QString path = Movie("killed.swf", 3);
    // The movie's name between dots with six characters after it, lying in the movie's folder. It
    // must be gone after the opening, while the file ending in keep, which differs in its last
    // part alone, must stay.
    const QString stale = dir.filePath(".killed.swf.Xy12Zq");
    {
        // The stream is a temporary and closes at the end of the statement, so the 65536 bytes are
        // on disk before the movie is opened.
        std::ofstream(stale.toStdString(), std::ios::binary) << std::string(1 << 16, 'p');
    }
    const QString other = dir.filePath(".killed.swf.keep");
    std::ofstream(other.toStdString()) << "x";
    TMainForm w({path});
    w.LoadCommandLineFile();
    ASSERT_TRUE(w.IsFlashLoaded());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(DrovaneWindow, HelpOpensDrovanesOwnPage)
{
    TMainForm w;
    ScriptedDialogs dialogs;
    // Answers that the page could be opened, and checks the end of its address only, as the folder
    // before it depends on the machine.
    dialogs.expectOpenUrl(true, TextMatch::contains(QStringLiteral("/Help/Drovane.html")));
    EXPECT_TRUE(w.ApplicationEventsShortCut(Qt::Key_F1, Qt::NoModifier));
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::OpenUrl).size(), 1u);
}

// Every "Menu, Item" the help names is an item of that menu in the window.
TEST_F(DrovaneWindow, TheHelpNamesEachCommandUnderItsOwnMenu)
{
    // The page is read from the source tree. If the variable is not set the name starts at /Help,
    // and the assertion below shows it.
    QFile page(qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Help/Drovane.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    // simplified turns line breaks and runs of blanks into one blank, so a mention that is broken
    // over two lines is found as well.
    const QString help = document.toPlainText().simplified();

    TMainForm w;
    QStringList menus;
    int named = 0;
    for (QAction* top : w.menuBar()->actions()) {
        // Passes over entries without a menu and hidden ones, since a user could not follow the
        // help there.
        if (!top->menu() || !top->isVisible())
            continue;
        const QString menu = top->text().remove(QLatin1Char('&'));
        QStringList items;
        // Brings the item to the form the help uses: "&Undo\tCtrl+Z" loses the mark for the key
        // and what follows the tab and becomes "Undo". A final "..." goes too.
        for (const QAction* a : top->menu()->actions())
            items << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).remove(QStringLiteral("..."));
        // Finds the menu's name as the start of a phrase such as "Edit, Undo" and takes one or two
        // capitalised words after the comma as the item.
        const QRegularExpression mention(
            QStringLiteral("\\b") + menu + QStringLiteral(", ([A-Z][a-z]+(?: [A-Z][a-z]+)?)"));
        for (auto it = mention.globalMatch(help); it.hasNext();) {
            const QString said = it.next().captured(1);
            ++named;
            // The second word caught may belong to the sentence and not to the item: "Undo Then"
            // is accepted for Undo because it begins with the item and a blank. The blank keeps a
            // longer word that merely starts the same from passing.
            const bool found = std::any_of(items.begin(), items.end(),
                [&](const QString& item) { return said == item || said.startsWith(item + QLatin1Char(' ')); });
            EXPECT_TRUE(found) << menu.toStdString() << ", " << said.toStdString() << " is no item of that menu";
        }
        menus << menu;
    }
    // Without a lower limit the test would pass if the pattern matched nothing, for instance after
    // a change in how the help writes its commands.
    EXPECT_GE(named, 4) << menus.join(QLatin1Char(' ')).toStdString();
}

TEST(DrovaneFileNames, EveryByteStringComesBack)
{
    // Plain ASCII, valid UTF-8, a lone western byte, bytes that never occur in UTF-8, an encoded
    // surrogate, a sequence cut off after its first byte, and a character of four bytes.
    for (const std::string& bytes : {std::string("plain.swf"), std::string("caf\xc3\xa9.swf"),
             std::string("caf\xe9.swf"), std::string("\xff\xfe\x80"), std::string("\xed\xa0\x80 surrogate"),
             std::string("cut \xc3"), std::string("\xf0\x9f\x8e\x9e film")}) {
        const QString name = platform::decodeFileName(QByteArray::fromStdString(bytes));
        EXPECT_EQ(platform::encodeFileName(name).toStdString(), bytes);
        // fromUtf8 puts U+FFFD in place of what is not valid, so the bytes come back equal exactly
        // when they were valid UTF-8. That is the yardstick for hasForeignBytes: false for
        // caf\xc3\xa9.swf, true for caf\xe9.swf.
        EXPECT_EQ(!platform::hasForeignBytes(name), QString::fromUtf8(bytes).toStdString() == bytes);
    }
    EXPECT_EQ(
        platform::displayFileName(platform::decodeFileName(QByteArray("caf\xe9"))), QString::fromUtf8("caf\u00e9"));
}

TEST_F(DrovaneWindow, SaveAsComparesFilesNotLetterCase)
{
    const QString path = Movie("case.swf", 3);
    // Differs from the open movie in letter case alone. Where the file system tells case apart
    // this is a second file, and the save must not take it for the open one.
    const QString upper = dir.filePath("CASE.swf");
    TMainForm w({path});
    w.LoadCommandLineFile();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    {
        ScriptedDialogs dialogs;
        dialogs.expectSaveFile(upper, "Save 'case.swf' As");
        w.DoFileSaveAs();
    }
    // After Save As the window works on the new file, and its annotation has gone along.
    EXPECT_EQ(w.windowTitle(), "Drovane - [CASE.swf]");
    EXPECT_FALSE(w.FileContentChanged());
    EXPECT_EQ(w.AnnotationQueue().Length(), 1);
    TMainForm lower;
    // Opens without a question, since the first window has moved on to CASE.swf; the guard would
    // fail on one. The annotation must not be in this file.
    EXPECT_TRUE(lower.LoadFlashFile(path));
    EXPECT_EQ(lower.AnnotationQueue().Length(), 0) << "the first file is untouched";
}

// The body runs as a user who owns the movie but has taken its write
// permission away. As root (where permissions do not hold) the test program
// runs this one test again as the ordinary user "nobody".
TEST_F(DrovaneWindow, AReadOnlyMovieShowsSoAndLosesItsProtectionOnlyWhenTheUserSaysSo)
{
    if (::geteuid() == 0) {
        const QString self = QCoreApplication::applicationFilePath();
        QProcess child;
        child.setProgram(self);
        // Picks this very test by its own name, so a renamed test still finds itself.
        child.setArguments({QStringLiteral("--gtest_filter=DrovaneWindow.")
                            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())});
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier([] {
            // Runs in the child between fork and exec. The group has to change first, because
            // after setuid the process no longer has the right to change it. The exit code 97
            // tells the parent that the change was not possible.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(97);
        });
        child.start();
        ASSERT_TRUE(child.waitForStarted()) << self.toStdString();
        // -1 means no time limit; the child has a whole test with a window to run.
        ASSERT_TRUE(child.waitForFinished(-1));
        const QByteArray out = child.readAll();
        // Such a system cannot show the protected case at all, so the test is skipped and not
        // failed.
        if (child.exitCode() == 97)
            GTEST_SKIP() << "this system lets no process become the ordinary user nobody";
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // Exit code 0 is not enough: a filter that matches no test, or a test that is skipped,
        // ends with 0 as well. The line with one passed test shows that the body really ran.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        // The parent stops here; run as root, the body below would find the movie writable.
        return;
    }
    namespace fs = std::filesystem;
    const QString path = Movie("protected.swf", 3);
    const fs::path file = path.toStdString();
    // Sets the mode to 0444. The process still owns the file, so it may give the write permission
    // back when the user agrees.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_NE(::access(file.c_str(), W_OK), 0) << "the user may not write it";
    const Bytes bytes = ReadBytes(path);

    TMainForm w({path});
    w.LoadCommandLineFile();
    EXPECT_EQ(w.windowTitle(), "Drovane - [protected.swf [Read Only]]");
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    const TextMatch question = TextMatch::contains("'protected.swf' is read-only.");
    // No has to come first: after Yes the protection is gone and there would be no question to
    // refuse. The change made above is still unsaved after No, so the second round has something
    // to save.
    for (const MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
        SCOPED_TRACE(answer == MessageResult::Yes ? "yes" : "no");
        ScriptedDialogs dialogs;
        // Saving a read-only movie goes through Save As, back onto itself.
        dialogs.expectSaveFile(path, "Save 'protected.swf' As");
        dialogs.expectMessage(answer, "Drovane", question);
        // The title and the file tell the outcome, so the result is not looked at here.
        w.DoFileSave();
        EXPECT_EQ(dialogs.pending(), 0u);
        ASSERT_GE(dialogs.calls().size(), 2u);
        // Call 0 is the file dialog and call 1 the question about the protection, which has No as
        // its default.
        EXPECT_EQ(dialogs.calls().at(1).defaultButton, MessageResult::No);
        if (answer == MessageResult::No) {
            // After No the file must be as it was in both content and rights, and the annotation
            // must still count as unsaved.
            EXPECT_EQ(ReadBytes(path), bytes);
            EXPECT_NE(::access(file.c_str(), W_OK), 0) << "still protected";
            EXPECT_TRUE(w.FileContentChanged());
        } else {
            EXPECT_EQ(::access(file.c_str(), W_OK), 0);
            EXPECT_FALSE(w.FileContentChanged());
            EXPECT_EQ(w.windowTitle(), "Drovane - [protected.swf]");
        }
    }
    gmtest::TestHost host;
    auto stored = StoredQueue(path, host);
    // One annotation, not two: the refused round left nothing behind.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Length(), 1);
}

// The printed frame is the frame on screen: blend modes, alpha and filters
// that a printer's own drawing drops come out as the player shows them.
TEST_F(DrovaneWindow, PrintsTheFrameAsTheScreenShowsIt)
{
    const auto square = [](swf::SwfBuilder& b, std::uint16_t id, swf::Rect r, std::uint32_t argb) {
        b.defineShape(id, swf::Shape::rectangle(r, swf::Fill::solid(argb)), 3);
    };
    struct Case {
        const char* name;
        std::function<void(swf::SwfBuilder&)> build;
    };
    const std::vector<Case> cases = {
        {"multiply blend",
            [&](swf::SwfBuilder& b) {
                // A cyan stage with a yellow square over its left half, multiplied. FFFF00 times
                // 00FFFF gives 00FF00, so the square is green on the screen; printed without the
                // blend it would be yellow.
                b.setBackgroundColor(0x00ffff);
                square(b, 1, {0, 2000, 0, 2000}, 0xffffff00);
                swf::Place p = swf::Place::of(1, 1);
                p.blendMode = 3;
                b.placeObject3(p).showFrame();
            }},
        {"erased layer and translucent shapes",
            [&](swf::SwfBuilder& b) {
                // A red layer (blend mode "layer") with a black strip erasing
                // its left quarter, and a half-transparent blue square.
                b.setBackgroundColor(0xffffff);
                // 4000 by 2000 twips cover the whole stage of 200 by 100 pixels. The black strip
                // is 50 pixels wide, and the blue square with alpha 0x80 runs from 120 to 180
                // across and from 10 to 90 down.
                square(b, 1, {0, 4000, 0, 2000}, 0xffff0000);
                square(b, 2, {0, 1000, 0, 2000}, 0xff000000);
                square(b, 4, {2400, 3600, 200, 1800}, 0x800000ff);
                const auto blended = [](std::uint16_t id, std::uint16_t depth, std::uint8_t mode) {
                    swf::Place p = swf::Place::of(id, depth);
                    p.blendMode = mode;
                    return p;
                };
                // The red shape and the strip have to sit in a sprite of their own: erasing works
                // on the layer that holds both, and that layer is the sprite when it is placed
                // with the layer blend.
                swf::Timeline layer;
                layer.placeObject2(swf::Place::of(1, 1)).placeObject3(blended(2, 2, 12)).showFrame();
                b.defineSprite(3, layer);
                // The sprite lies at depth 1 and the blue square at depth 2, so the square is
                // drawn over the red layer and must mix with it.
                b.placeObject3(blended(3, 1, 2)).placeObject2(swf::Place::of(4, 2)).showFrame();
            }},
        {"drop shadow and blur filters",
            [&](swf::SwfBuilder& b) {
                b.setBackgroundColor(0xffffff);
                square(b, 1, {0, 1000, 0, 1000}, 0xffff0000);
                square(b, 2, {2000, 3000, 400, 1600}, 0xff000000);
                swf::Place shadow = swf::Place::of(1, 1);
                shadow.filters = {
                    1, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0xf6, 0xc8, 0, 0, 0, 0, 20, 0, 0, 1, 0x21};
                // The red square touches the corner of the stage and the black one stands clear of
                // the edges, so both effects have room to spread to the right and down.
                b.placeObject3(shadow);
                swf::Place blur = swf::Place::of(2, 2);
                blur.filters = {1, 1, 0, 0, 0x0a, 0, 0, 0, 0x0a, 0, 0x08};
                b.placeObject3(blur);
                b.showFrame();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Version 8 of the format is the first with blend modes and filters, so the version 6 used
        // elsewhere in these tests would not do.
        swf::SwfBuilder movie(8);
        movie.stage(200, 100).frameRate(12);
        c.build(movie);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".swf"));
        movie.save(path.toStdString());
        TMainForm w({path});
        w.LoadCommandLineFile();
        w.show();
        QApplication::processEvents();
        // The format without alpha on the screen side leaves just the colours to compare.
        const QImage screen = w.Flash()->grabFrame().convertToFormat(QImage::Format_RGB32);
        // An image of almost no size would make the comparison below pass without saying anything.
        ASSERT_GT(screen.width(), 50);

        drovanetest::PrinterImage printer(QSize(2400, 1800), 600);
        QPainter painter(&printer);
        // Returns where on the page the frame was put. An empty rectangle means that nothing was
        // printed, so there would be nothing to cut out.
        const QRect r = PrintFramePage(painter, w.FramePrintJob());
        // The painter must be finished before the image it paints on is read.
        painter.end();
        ASSERT_FALSE(r.isEmpty());
        // Cuts the frame out of the page and brings it to the size of the screen image, so that
        // pixels at the same place can be compared. The proportions are forced because rounding
        // can make them differ slightly.
        const QImage printed =
            printer.image().copy(r).scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int off = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb a = screen.pixel(x, y), b = printed.pixel(x, y);
                // Takes the channel that differs most. Up to 48 of 255 is let through, since
                // scaling softens the edges and small differences there are no fault of the
                // printing.
                if (std::max(
                        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
                    > 48)
                    ++off;
            }
        // At most one pixel in 50 may be off: for an image of 200 by 100 that is fewer than 400. A
        // lost blend or filter spoils whole areas and goes far beyond this.
        EXPECT_LT(off, screen.width() * screen.height() / 50)
            << off << " of " << screen.width() * screen.height() << " pixels differ";
    }
}

// Two windows on one movie: the second save finds the file changed by the
// first and merges (or replaces, or stops) as the user answers.
TEST_F(DrovaneWindow, ASaveOntoAMovieAnotherWindowSavedMergesOrAsks)
{
    struct Case {
        MessageResult answer;
        std::vector<int> stored; // frames the file holds afterwards
        bool secondSaved;
    };
    // Yes joins the first window's frame 2 with the second's 5, No puts the second's annotations
    // in place of what the file holds, and Cancel leaves the file as the first window saved it.
    const Case cases[] = {
        {MessageResult::Yes, {2, 5}, true},
        {MessageResult::No, {5}, true},
        {MessageResult::Cancel, {2}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // n++ gives each answer a file of its own, so no case sees what an earlier one saved.
        const QString path = Movie(QStringLiteral("shared%1.swf").arg(n++), 10);
        TMainForm first({path});
        first.LoadCommandLineFile();
        std::unique_ptr<TMainForm> second;
        {
            ScriptedDialogs dialogs;
            dialogs.expectMessage(MessageResult::Yes, "Drovane", TextMatch::contains("currently in use"));
            second = std::make_unique<TMainForm>(QStringList{path});
            // The second window has to load before the first one saves. Loaded later, it would
            // already know the new content and there would be nothing to merge.
            second->LoadCommandLineFile();
        }
        // The first window draws on frame 3 and saves.
        ASSERT_TRUE(first.SeekFlashFrame(2, false));
        // Drawing makes the annotation on frame 3 by itself, without New.
        DrawWith(first, DrovaneCommand::DrawRectangleButton, {20, 20}, {60, 40});
        ASSERT_TRUE(first.DoFileSave());
        // The second writes a text on frame 6 and saves.
        ASSERT_TRUE(second->SeekFlashFrame(5, false));
        A(*second, DrovaneCommand::AnnotationNewButton)->trigger();
        second->AnnotationMemo()->setPlainText(QStringLiteral("second"));
        {
            ScriptedDialogs dialogs;
            dialogs.expectMessage(c.answer, "Drovane", TextMatch::contains("changed on disk"));
            EXPECT_EQ(second->DoFileSave(), c.secondSaved);
            EXPECT_EQ(dialogs.pending(), 0u);
        }
        // After Cancel the second window's text is still unsaved, so the movie must go on counting
        // as changed.
        EXPECT_EQ(second->FileContentChanged(), !c.secondSaved);
        gmtest::TestHost host;
        auto stored = StoredQueue(path, host);
        ASSERT_TRUE(stored);
        std::vector<int> frames;
        // Collected in the order of the queue, so the comparison also demands that a merged queue
        // is sorted by frame.
        for (int i = 0; i < stored->Length(); ++i)
            frames.push_back((*stored)[i].Position);
        EXPECT_EQ(frames, c.stored);
        // After No there is no annotation at position 2, and the index is negative. Where there is
        // one, the drawing must have come along and not just the text.
        if (const int i = stored->FindIndex(2); i >= 0) {
            EXPECT_EQ((*stored)[i].Objects.Count(), 1) << "the first window's drawing";
        }
        if (c.answer == MessageResult::Yes) {
            // The merge has to reach the window as well: its queue and list show both annotations,
            // while the one being edited keeps its place in the memo.
            EXPECT_EQ(second->AnnotationQueue().Length(), 2);
            EXPECT_EQ(second->AnnotationListView()->rowCount(), 2);
            EXPECT_EQ(second->AnnotationMemo()->toPlainText(), "second") << "the shown annotation stays shown";
            // Saved: a later save asks no more.
            second->AnnotationMemo()->setPlainText(QStringLiteral("again"));
            // No question is scripted here, so the guard fails the test if the window takes its
            // own merged save for another change on disk.
            EXPECT_TRUE(second->DoFileSave());
        }
    }
}

// What a window closed at logout (or by a signal) had not saved is kept in
// a recovery file and offered by the next window, until it is taken or
// discarded.
TEST_F(DrovaneWindow, UnsavedAnnotationsOfASessionEndAreOfferedAtTheNextStart)
{
    const QString path = Movie("kept.swf", 5);
    const Bytes bytes = ReadBytes(path);
    {
        // The block ends the window's life, which stands for the end of the session. The three
        // windows after it are taken in turn: one puts the offer off, one takes it, and the last
        // must get none.
        TMainForm w({path});
        w.LoadCommandLineFile();
        ASSERT_TRUE(w.SeekFlashFrame(3, false));
        DrawWith(w, DrovaneCommand::DrawEllipseButton, {20, 20}, {60, 40});
        w.AnnotationMemo()->setPlainText(QStringLiteral("kept"));
        ASSERT_TRUE(w.FileContentChanged());
        // Called directly in place of a logout or a signal. The movie is left alone, as the
        // comparison after the block shows.
        ASSERT_TRUE(w.SaveRecoveryFile());
    }
    EXPECT_EQ(ReadBytes(path), bytes) << "the movie itself is not written";
    const TextMatch offer = TextMatch::contains("kept.swf' were not saved");
    {
        ScriptedDialogs dialogs;
        // Cancel leaves the recovery file in place; the next block depends on that, as it expects
        // the same offer again.
        dialogs.expectMessage(MessageResult::Cancel, "Drovane", offer);
        TMainForm later;
        QApplication::processEvents(); // the offer comes once the window is up
        EXPECT_EQ(dialogs.pending(), 0u);
        EXPECT_FALSE(later.FlashMovieInfo().IsValid()) << "kept for the next start";
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Yes, "Drovane", offer);
        TMainForm later;
        QApplication::processEvents();
        ASSERT_TRUE(later.FlashMovieInfo().IsValid());
        // The star marks unsaved changes: what was recovered is in the window but not yet in the
        // movie.
        EXPECT_EQ(later.windowTitle(), "Drovane - [kept.swf*]");
        ASSERT_EQ(later.AnnotationQueue().Length(), 1);
        EXPECT_EQ(later.AnnotationQueue()[0].Position, 3);
        ASSERT_TRUE(later.SeekFlashFrame(3, false));
        EXPECT_EQ(later.AnnotationMemo()->toPlainText(), "kept");
        // The drawing was kept together with the text, and both return on the frame they belong
        // to.
        EXPECT_EQ(later.GraphicManager().ObjectList().Count(), 1);
        // Saving settles the matter, so the window after it finds nothing left to offer.
        ASSERT_TRUE(later.DoFileSave());
    }
    TMainForm again;
    QApplication::processEvents(); // offers nothing more: the guard fails on any question
    gmtest::TestHost host;
    auto stored = StoredQueue(path, host);
    // Reads the movie itself: the text has arrived in the file and not just in a window.
    ASSERT_TRUE(stored && stored->Length() == 1);
    EXPECT_EQ((*stored)[0].Text, "kept");
}

TEST_F(DrovaneWindow, CloseQuestionCancelKeepsAndNoWritesNothing)
{
    const QString path = Movie("close.swf", 3);
    const Bytes bytes = ReadBytes(path);
    TMainForm w({path});
    w.LoadCommandLineFile();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    ASSERT_TRUE(w.FileContentChanged());
    const QString question = "You have made changes to the currently loaded movie.\n\n"
                             "         Would you like to save the changes?";
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::Cancel, "Drovane", question);
        // A close event counts as accepted when it is made, so a refusal shows only if the window
        // sets it to ignored.
        QCloseEvent e;
        // Sent directly, so the question has been asked and answered when the call returns and the
        // script is still in force.
        QApplication::sendEvent(&w, &e);
        EXPECT_FALSE(e.isAccepted());
        EXPECT_EQ(dialogs.calls().at(0).buttons, platform::MessageButtons::YesNoCancel);
    }
    EXPECT_TRUE(w.FileContentChanged());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MessageResult::No, "Drovane", question);
        QCloseEvent e;
        // The event alone does not destroy the window, so the same one can be asked again below.
        QApplication::sendEvent(&w, &e);
        EXPECT_TRUE(e.isAccepted());
    }
    EXPECT_EQ(ReadBytes(path), bytes);
    // A disabled window is how the program looks while a dialog is open. It must refuse to close
    // with a message, without the question about changes.
    w.setEnabled(false);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(
        MessageResult::OK, "Drovane", TextMatch::contains("You cannot quit Drovane because a dialog is active."));
    QCloseEvent e;
    QApplication::sendEvent(&w, &e);
    EXPECT_FALSE(e.isAccepted());
}

TEST_F(DrovaneWindow, ShortCutsDependOnTheFocusAndTheManager)
{
    TMainForm w({Movie("keys.swf", 6)});
    w.LoadCommandLineFile();
    w.show();
    // The key tests depend on which widget has the focus, and that needs an active window.
    QApplication::setActiveWindow(&w);
    w.Flash()->setFrameNum(2);
    w.DoFlashStop(false);
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();

    // In the memo: letters and Ctrl+Left are the memo's; Ctrl+S saves.
    w.AnnotationMemo()->setFocus();
    QTest::keyClick(w.AnnotationMemo(), Qt::Key_R);
    // The letter went into the text, and the next check shows that it did not choose the rectangle
    // tool as well.
    EXPECT_EQ(w.AnnotationMemo()->toPlainText(), "r");
    EXPECT_EQ(w.GraphicManager().GetTool(), GMT_SELECT);
    QTest::keyClick(w.AnnotationMemo(), Qt::Key_Left, Qt::ControlModifier);
    // Still 2: Ctrl+Left moved the cursor in the text and not the movie.
    EXPECT_EQ(w.Flash()->FrameNum(), 2);
    EXPECT_TRUE(w.FileContentChanged());
    QTest::keyClick(w.AnnotationMemo(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.FileContentChanged());

    // On the drawing: the letter picks the tool, as its button does.
    w.GlassPanel()->setFocus();
    QTest::keyClick(w.GlassPanel(), Qt::Key_R);
    // The same key that typed a letter in the memo now chooses the tool; the button's checked
    // state has to follow the keyboard too.
    EXPECT_EQ(w.GraphicManager().GetTool(), GMT_RECTANGLE);
    EXPECT_TRUE(A(w, DrovaneCommand::DrawRectangleButton)->isChecked());

    // While a shape is being dragged out: Tab and Alt+F beep, the rest is dead.
    w.GraphicManager().MouseDown(mbLeft, ssLeft, 10, 10);
    w.GraphicManager().MouseMove(ssLeft, 30, 30);
    ASSERT_NE(w.GraphicManager().GetStatus(), GMS_IDLE);
    {
        ScriptedDialogs dialogs;
        // The result is true though nothing but a beep happens: the key is swallowed, so the focus
        // cannot leave and no menu can open in the middle of the drag.
        EXPECT_TRUE(w.ApplicationEventsShortCut(Qt::Key_Tab, Qt::NoModifier));
        EXPECT_TRUE(w.ApplicationEventsShortCut(Qt::Key_F, Qt::AltModifier));
        // False means that no action ran. The tool is still the rectangle afterwards, which a T
        // taken as a shortcut would have changed.
        EXPECT_FALSE(w.ApplicationEventsShortCut(Qt::Key_T, Qt::NoModifier));
        EXPECT_FALSE(w.ApplicationEventsShortCut(Qt::Key_F1, Qt::NoModifier));
        EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), 2u);
    }
    EXPECT_EQ(w.GraphicManager().GetTool(), GMT_RECTANGLE);
    // Escape gives the shape up and makes the manager idle, without which the player keys below
    // would stay dead.
    QTest::keyClick(w.GlassPanel(), Qt::Key_Escape);
    EXPECT_EQ(w.GraphicManager().GetStatus(), GMS_IDLE);

    // Player keys.
    QTest::keyClick(w.GlassPanel(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(w.Flash()->FrameNum(), 3);

    // A disabled (busy) window fires nothing.
    w.setEnabled(false);
    EXPECT_FALSE(w.ApplicationEventsShortCut(Qt::Key_Right, Qt::ControlModifier));
    // Enabled again, so that the window does not stay in its busy state for the rest of the test.
    w.setEnabled(true);

    // Without a movie only Open and Help are live.
    TMainForm empty;
    {
        ScriptedDialogs dialogs;
        // The script answers with no file, as when the user cancels. The result of the key is
        // still true, because the command ran.
        dialogs.expectOpenFile({}, "Choose a Macromedia Flash movie to open");
        EXPECT_TRUE(empty.ApplicationEventsShortCut(Qt::Key_O, Qt::ControlModifier));
        EXPECT_FALSE(empty.ApplicationEventsShortCut(Qt::Key_S, Qt::ControlModifier));
        EXPECT_FALSE(empty.ApplicationEventsShortCut(Qt::Key_R, Qt::NoModifier));
        EXPECT_FALSE(empty.ApplicationEventsShortCut(Qt::Key_Right, Qt::ControlModifier));
    }
}

TEST_F(DrovaneWindow, InformationAndPrintRunTheirDialogs)
{
    TMainForm w({Movie("info.swf", 3)});
    w.LoadCommandLineFile();
    A(w, DrovaneCommand::AnnotationNewButton)->trigger();
    // Saved first, so the changed state starts out false and the cases below can show whether the
    // dialog set it.
    ASSERT_TRUE(w.DoFileSave());
    // The order counts. Accepting the dialog with the same text must not mark the movie as
    // changed; a difference in letter case is enough to do so. The other way round the first case
    // would already find the mark set.
    const struct {
        QString typed;
        bool changed;
    } cases[] = {{"Frame 1", false}, {"frame 1", true}};
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        // The function runs while the dialog is open and plays the user: it types the text before
        // the dialog is accepted.
        dialogs.expectModal(QDialog::Accepted, [&](QDialog& d) {
            auto* form = dynamic_cast<TFlashAnnotationInfoForm*>(&d);
            ASSERT_NE(form, nullptr);
            form->DescriptionEdit()->setText(c.typed);
        });
        A(w, DrovaneCommand::AnnotationInfoButton)->trigger();
        EXPECT_EQ(w.FileContentChanged(), c.changed) << c.typed.toStdString();
        EXPECT_EQ(w.AnnotationListView()->item(0, 1)->text(), c.typed);
    }

    // Printing holds the frame while its dialog is open and lets go after.
    A(w, DrovaneCommand::DrawRectangleButton)->trigger();
    Drag(w, {10, 10}, {60, 40});
    const QString pdf = dir.filePath("frame.pdf");
    bool heldDuringDialog = false;
    ScriptedDialogs dialogs;
    dialogs.expectModal(QDialog::Accepted, [&](QDialog& d) {
        auto* print = dynamic_cast<QPrintDialog*>(&d);
        ASSERT_NE(print, nullptr);
        // Noted inside the dialog, the only time the hold can be seen; after keyClick returns it
        // must already be released.
        heldDuringDialog = w.MustHoldFrame();
        // Sends the page to a PDF file, so the test needs no printer.
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
    });
    // Pressed in the list, so the shortcut is also tried with the focus on a widget other than the
    // drawing. The call comes back when the print dialog is done.
    QTest::keyClick(w.AnnotationListView(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(heldDuringDialog);
    EXPECT_FALSE(w.MustHoldFrame());
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Checks the mark at the start of a PDF file, enough to show that a document was written.
    EXPECT_TRUE(out.readAll().startsWith("%PDF"));
    // Printing must not take the drawing away from the frame on the screen.
    EXPECT_EQ(w.GraphicManager().ObjectList().Count(), 1);
}

TEST(DrovaneShortCuts, AQueueRefusesASecondActionForOneKey)
{
    TShortCutActionQueue q;
    int runs = 0;
    bool enabled = true;
    const TShortCut ctrlP = ShortCutOf(Qt::Key_P, Qt::ControlModifier);
    // An entry has a key, an action and a function that says whether the action is enabled. Both
    // functions keep references to the locals, so changing enabled later affects the entry already
    // in the queue.
    q.Add({ctrlP, [&](QObject*) { ++runs; }, [&](bool& e) { e = enabled; }});
    // Caught by hand because the text of the error is to be checked and not just its type.
    try {
        q.Add({ctrlP, [](QObject*) {}, [](bool& e) { e = true; }});
        FAIL() << "no error";
    } catch (const EShortCutError& e) {
        EXPECT_STREQ(e.what(), "'TShortCutActionQueue::Add()': The 'ShortCut' input parameter\n"
                               "you have specified already exists in the queue.");
    }
    // The refused entry must leave no trace; the first stays and is the one that runs.
    EXPECT_EQ(q.size(), 1u);
    EXPECT_TRUE(q.Execute(ctrlP));
    enabled = false;
    EXPECT_FALSE(q.Execute(ctrlP));
    EXPECT_FALSE(q.Execute(ShortCutOf(Qt::Key_P, Qt::NoModifier)));
    // One run from three calls: the second came while the action was disabled and the third with a
    // key that has no entry.
    EXPECT_EQ(runs, 1);
    // The Enter key of the number block carries an extra modifier; it is dropped, so both Enter
    // keys give the same shortcut.
    EXPECT_EQ(ShortCutOf(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier),
        ShortCutOf(Qt::Key_Enter, Qt::ControlModifier));
}

TEST(DrovaneGeometry, SizingKeepsTheOppositeEdgeAndFittingCentres)
{
    TSizingRect r{100, 100, 150, 120};
    // The width becomes 300 by moving the left edge: 150 - 300 = -150, while the right edge stays
    // at 150.
    ConstrainSizingRectLeft(r, 300, 0);
    EXPECT_EQ(r.Left, -150);
    EXPECT_EQ(r.Right, 150);
    TSizingRect c{0, 0, 10, 10};
    // Here the top left corner stays: a height of 250 puts the bottom at 250, and a width of 400
    // puts the right edge at 400, without the second call undoing the first.
    ConstrainSizingRectBottom(c, 250, 0);
    ConstrainSizingRectRight(c, 400, 0);
    EXPECT_EQ(c.Right, 400);
    EXPECT_EQ(c.Bottom, 250);

    // At twice as wide as high, 400 by 100 gives 200 by 100, moved in by (400 - 200) / 2 = 100.
    // 200 by 301 gives 200 by 100, moved down by 201 / 2 = 100. In the last, the one spare pixel
    // halves to 0, so the fit stays at the area's own corner (10, 20).
    const struct {
        QRect area;
        double aspect;
        QRect fit;
    } cases[] = {
        {{0, 0, 400, 100}, 2.0, {100, 0, 200, 100}}, // height limits: centred across
        {{0, 0, 200, 301}, 2.0, {0, 100, 200, 100}}, // width limits: centred down, halves truncated
        {{10, 20, 201, 100}, 2.0, {10, 20, 200, 100}},
    };
    for (const auto& c2 : cases)
        EXPECT_EQ(FitRect(c2.area, c2.aspect), c2.fit);
}

} // namespace
