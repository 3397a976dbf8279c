// The real service, driven without a user: a timer presses the box's buttons.
#include "Platform/DialogService.h"
#include "Platform/FileNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// Filled while the box is open, because the tests look at it only after messageBox() has returned.
struct SeenBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows the box through the real service and presses `press` once it is up.
MessageResult showAndPress(const platform::MessageBoxRequest& request, QMessageBox::StandardButton press, SeenBox& seen)
{
    // messageBox() blocks its caller, but the box's own event loop keeps timers running, so the
    // press has to come from one started beforehand.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so the box is read and pressed only once.
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        // If the box lacks the wanted button it is closed with -1. The call then returns and the
        // test fails on its answer instead of hanging.
        if (QAbstractButton* b = box->button(press))
            b->click();
        else
            box->done(-1);
    });
    poll.start();
    QTimer guard; // never hang the test run; ends with this call
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(-1);
    });
    guard.start(10000);
    platform::QtDialogService service;
    return service.messageBox(request);
}

} // namespace

TEST(QtDialogService, MessageBoxShowsTheRequestAndAnswersThePressedButton)
{
    // The default and the pressed button differ in most rows, so a service that answered with the
    // default would be caught. With None the first button of the set is expected, such as Yes for
    // YesNoCancel. The last row asks for Yes, which OKCancel does not have, and expects Ok.
    const struct {
        MessageButtons buttons;
        MessageResult defaultButton;
        QMessageBox::StandardButton press;
        MessageResult expected;
        QMessageBox::StandardButton expectedDefault;
    } cases[] = {
        {MessageButtons::OK, MessageResult::None, QMessageBox::Ok, MessageResult::OK, QMessageBox::Ok},
        {MessageButtons::YesNo, MessageResult::No, QMessageBox::Yes, MessageResult::Yes, QMessageBox::No},
        {MessageButtons::YesNoCancel, MessageResult::None, QMessageBox::Cancel, MessageResult::Cancel,
            QMessageBox::Yes},
        {MessageButtons::RetryCancel, MessageResult::None, QMessageBox::Retry, MessageResult::Retry,
            QMessageBox::Retry},
        {MessageButtons::AbortRetryIgnore, MessageResult::Abort, QMessageBox::Ignore, MessageResult::Ignore,
            QMessageBox::Abort},
        {MessageButtons::OKCancel, MessageResult::Yes, QMessageBox::Cancel, MessageResult::Cancel, QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        platform::MessageBoxRequest r;
        // Looks like markup on purpose: it must reach the box unchanged and be shown as plain
        // text, tags included.
        r.text = QStringLiteral("<LastID> is <b>not</b> markup");
        r.caption = QStringLiteral("Mantaro 2.0");
        r.icon = MessageIcon::Question;
        r.buttons = c.buttons;
        r.defaultButton = c.defaultButton;
        SeenBox seen;
        EXPECT_EQ(showAndPress(r, c.press, seen), c.expected) << platform::toString(c.buttons);
        EXPECT_EQ(seen.title, "Mantaro 2.0");
        EXPECT_EQ(seen.text, r.text);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.defaultButton, c.expectedDefault) << platform::toString(c.buttons);
    }
}

// A question asked while the start-up picture is up must not open behind it.
TEST(QtDialogService, AQuestionHidesTheStartUpPictureFirst)
{
    // Kept on top of other windows, as a box opened under it would be covered.
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.resize(200, 100);
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    platform::MessageBoxRequest r;
    r.text = QStringLiteral("Allow Mantaro to automatically update news?");
    r.buttons = MessageButtons::YesNo;
    // Starts as true, so the test also fails if no box was ever seen.
    bool splashShownWithBox = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            // Read while the box is still open; after the click it would no longer show what the
            // user had in front of them.
            splashShownWithBox = splash.isVisible();
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start();
    platform::QtDialogService service;
    EXPECT_EQ(service.messageBox(r), MessageResult::No);
    EXPECT_FALSE(splashShownWithBox);
}

TEST(QtDialogService, EmptyCaptionIsTheSystemsError)
{
    // The buttons are left at the request's own default, which has to offer OK for the press below
    // to work.
    platform::MessageBoxRequest r;
    r.text = QStringLiteral("Operation failed");
    r.icon = MessageIcon::Error;
    SeenBox seen;
    EXPECT_EQ(showAndPress(r, QMessageBox::Ok, seen), MessageResult::OK);
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(QtDialogService, StartsProgramsWithoutAShell)
{
    QTemporaryDir dir;
    platform::QtDialogService service;
    // A shell would split this at the spaces and the semicolon and run a second command that
    // creates "evil". Passed as a single argument, it makes one file with this whole name.
    const QString argument = QStringLiteral("a b; touch evil");
    // The argument is a relative name, so the file lands in the temporary folder only because that
    // is given as the working folder.
    ASSERT_TRUE(service.startProgram(QStringLiteral("/usr/bin/touch"), {argument}, dir.path()));
    // startProgram() does not wait for the program to finish, so the file is polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath(argument)); }, 10000))
        << "the argument reached the program as one word";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
    // A name in Latin-1 bytes reaches the program as those bytes.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.swf";
    // A lone 0xE9 byte is not valid UTF-8, so the name survives only if decodeFileName() and the
    // service's encoding undo each other. The program is given by bare name here and has to be
    // found on the search path.
    ASSERT_TRUE(service.startProgram(QStringLiteral("touch"), {platform::decodeFileName(latin1)}));
    // Asks the system with the raw bytes, so the check does not depend on the conversion being
    // tested.
    const auto made = [&] {
        struct stat st {};
        return ::stat(latin1.constData(), &st) == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(made, 10000));
    ::unlink(latin1.constData());
    EXPECT_FALSE(service.startProgram(dir.filePath(QStringLiteral("no-such-program")), {}));
    EXPECT_FALSE(service.playSound(dir.filePath(QStringLiteral("missing.wav"))));
}

// A program that starts and ends at once with an error exit or a signal is
// told, once, from the event loop; one that ends well, or still runs when
// the watch ends, is not; one that cannot start is told by the answer.
TEST(QtDialogService, AProgramEndingAtOnceWithAnErrorIsTold)
{
    platform::QtDialogService service;
    // The window is static and so shared by every service in the process; the old value is kept to
    // be put back at the end.
    const int window = platform::QtDialogService::earlyEndWindowMs();
    // Two seconds leave the quick scripts time to end, while "sleep 6" runs well past them.
    platform::QtDialogService::setEarlyEndWindowMs(2000);
    struct Case {
        const char* script;
        // Empty means that the callback must not be called at all.
        std::optional<platform::EarlyEnd> told;
    };
    // In the third script the shell sends SIGSEGV, number 11, to itself; the ulimit keeps it from
    // leaving a core file.
    const Case cases[] = {
        {"exit 1", platform::EarlyEnd{false, 1}}, {"exit 77", platform::EarlyEnd{false, 77}},
        {"ulimit -c 0; kill -SEGV $$", platform::EarlyEnd{true, 11}}, {"exit 0", std::nullopt},
        {"sleep 6", std::nullopt}, // outlives the watch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A list and not a flag, so that being told twice shows as a size of 2. The callback holds
        // a reference to it, which is why the loop waits for the watch to end before the list goes
        // out of scope.
        std::vector<platform::EarlyEnd> told;
        ASSERT_TRUE(service.startProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QLatin1String(c.script)}, {},
            [&told](const platform::EarlyEnd& end) { told.push_back(end); }));
        // The watch ends when the program does, or with its window.
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::QtDialogService::earlyEndWatches() == 0; }, 30000));
        // Delivers what is still queued, so a late or second report is counted before the size is
        // checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(told[0].signalled, c.told->signalled);
            EXPECT_EQ(told[0].code, c.told->code);
        }
    }
    EXPECT_EQ(platform::EarlyEnd({false, 1}).describe(), QStringLiteral("with exit code 1"));
    EXPECT_TRUE(platform::EarlyEnd({true, 11}).describe().startsWith(QStringLiteral("by signal 11 (")));
    // A program that cannot start is reported by the false answer alone: no watch stays behind and
    // the callback is not called, even after the events have been processed.
    bool toldOfMissing = false;
    QTemporaryDir dir;
    EXPECT_FALSE(service.startProgram(dir.filePath(QStringLiteral("no-such-program")), {}, {},
        [&](const platform::EarlyEnd&) { toldOfMissing = true; }));
    EXPECT_EQ(platform::QtDialogService::earlyEndWatches(), 0) << "nothing is left to watch";
    QCoreApplication::processEvents();
    EXPECT_FALSE(toldOfMissing);
    platform::QtDialogService::setEarlyEndWindowMs(window);
}
