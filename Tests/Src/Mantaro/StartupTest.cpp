// Start-up: the forms made once in their fixed order, the splash kept until
// the first activation, and the missing idle movie ending the start.
#include <QFile>
#include <QTest>
#include <QSystemTrayIcon>
#include <QWidget>
#include <optional>

#include "Tests/Src/Mantaro/MainFrameFixture.h"
#include "Src/Mantaro/App/FileActions.h"
#include "Src/Mantaro/App/Main.h"
#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Src/Mantaro/App/Splash.h"
#include "Src/Mantaro/App/Startup.h"
#include "Tests/Support/QtChecksInGtest.h" // last: it replaces the check macros of <QTest>

using namespace mantaro;

using frametest::MainFrameTest;
using platform::MessageIcon;
using platform::MessageResult;
using testsupport::DialogKind;

namespace {

// Runs the real start-up inside the main-window fixture and checks what it leaves behind. The hook
// handed to StartMantaro collects the class name of each form it reports, and the tests compare
// that list with one fixed order. Message boxes and sounds go through the fixture's scripted
// dialogs, where they are counted or answered in advance. Settings reach the program through the
// fixture's registry key, so each test writes them before the step that reads them.
struct Created {
    QStringList classes;
    // The returned function captures this, so the Created object has to outlive each call of it.
    std::function<void(QWidget*)> hook()
    {
        return [this](QWidget* w) { classes << QString::fromLatin1(w->metaObject()->className()); };
    }
};

// The lists are compared whole, so an added, missing, repeated or swapped form fails the test.
const QStringList kFormOrder = {
    QStringLiteral("mantaro::TMainForm"),
    QStringLiteral("mantaro::TFullScreenForm"),
    QStringLiteral("mantaro::TPropertiesForm"),
    QStringLiteral("mantaro::TCDPresentForm"),
    QStringLiteral("mantaro::TfrmNews"),
    QStringLiteral("mantaro::TfrmAdvFind"),
    QStringLiteral("mantaro::TPublishForm"),
    QStringLiteral("mantaro::TSendMailForm"),
    QStringLiteral("mantaro::TMailConfForm"),
    QStringLiteral("mantaro::TTextEditForm"),
    QStringLiteral("mantaro::TOptionsForm"),
    QStringLiteral("mantaro::TBandSimForm"),
    QStringLiteral("vcl::TFolderBrowseDlgForm"),
};

} // namespace

TEST_F(MainFrameTest, StartupMakesEveryFormOnceInOrderAndFreesTheSplashAtFirstActivation)
{
    Created created;
    auto forms = StartMantaro({}, created.hook());
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(created.classes, kFormOrder);
    EXPECT_EQ(dialogs().calls().size(), 0u) << "the built-in player passes the start-up check without a question";

    // The global pointer is still set after StartMantaro has returned; only the activation below
    // clears it.
    ASSERT_NE(SplashForm, nullptr);
    EXPECT_TRUE(SplashForm->isVisible());
    TMainForm& main = *forms->MainForm;
    EXPECT_EQ(main.windowTitle(), QStringLiteral("MZR Init"));
    // Addresses are compared, because a second form of the same class would look equal but hold
    // its own state.
    EXPECT_EQ(&main.fileActions().PropertiesForm(), forms->PropertiesForm.get())
        << "the main window uses the program's forms";
    EXPECT_EQ(&main.fileActions().TextEditForm(), forms->TextEditForm.get());
    // The window system's own activation, as in a real start: the splash
    // goes while the application is still dispatching that activation.
    main.show();
    main.activateWindow();
    // Activation arrives through the event loop, so the check is repeated while events run instead
    // of being made once.
    QTRY_VERIFY(main.activated());
    EXPECT_EQ(SplashForm, nullptr);
    // Objects given to deleteLater wait for the event loop; this deletes them now, while the forms
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.close();

    forms.reset();
}

TEST_F(MainFrameTest, MissingIdleMovieShowsItsPathAndEndsStartAfterTheForms)
{
    // The assertion also proves that the fixture had put the movie there, so its absence is this
    // test's doing.
    ASSERT_TRUE(QFile::remove(idleMoviePath()));
    {
        // The inner scope destroys the store before StartMantaro reads the same key.
        platform::SettingsStore store(frametest::registryKey());
        store.writeString(QStringLiteral("Location0"), moviesFolder());
        store.writeInteger(QStringLiteral("ViewStyle"), 0);
    }
    // The answer has to be queued first, since the box opens inside StartMantaro.
    dialogs().expectMessage(MessageResult::OK, "File not found!", idleMoviePath());

    Created created;
    auto forms = StartMantaro({}, created.hook());

    // A null result is how the failed start shows, although the hook saw the whole list of forms
    // being made.
    EXPECT_EQ(forms, nullptr);
    EXPECT_EQ(created.classes, kFormOrder) << "construction goes on after the box";
    // No activation happens on this path, so the failed start has to release the splash itself.
    EXPECT_EQ(SplashForm, nullptr);
    const auto boxes = dialogs().callsOf(DialogKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);

    const platform::SettingsStore store(frametest::registryKey());
    EXPECT_EQ(store.readString(QStringLiteral("Location0")), moviesFolder()) << "a failed start keeps what was stored";
    EXPECT_EQ(store.readInteger(QStringLiteral("ViewStyle")), 0);
}

TEST_F(MainFrameTest, ArrivingNewsFollowTheStoredNewsAction)
{
    auto forms = StartMantaro({});
    ASSERT_NE(forms, nullptr);
    TMainForm& main = *forms->MainForm;
    TfrmNews& news = *forms->frmNews;
    struct Row {
        std::optional<int> action; // NewsAction; nullopt: not stored
        bool newsShown;
        bool animated, sound;
    };
    // Action 1 plays the sound, 2 animates the tray icon, 3 does both, and a missing value acts
    // like 0. A visible news window suppresses the animation but not the sound: 3 then gives the
    // sound alone, and 2 gives nothing.
    const Row rows[] = {
        {std::nullopt, false, false, false},
        {0, false, false, false},
        {1, false, false, true},
        {2, false, true, false},
        {3, false, true, true},
        {3, true, false, true},
        {2, true, false, false},
    };
    for (const Row& row : rows) {
        // The trace packs both inputs into one number: 31 is action 3 with the window shown, -10
        // is no stored action with it hidden.
        SCOPED_TRACE(row.action.value_or(-1) * 10 + int(row.newsShown));
        {
            platform::SettingsStore store(frametest::registryKey());
            if (row.action)
                store.writeInteger(QStringLiteral("NewsAction"), *row.action);
            else
                store.deleteValue(QStringLiteral("NewsAction"));
        }
        news.setVisible(row.newsShown);
        main.MantaroItemClick(); // back to the quiet tray icon
        // Emptying the address first means that the comparison at the end of the row can only pass
        // through a reload by this arrival.
        news.Navigate(QUrl());
        // Recorded calls add up over the rows, so each row is judged by the difference.
        const std::size_t soundsBefore = countOf(DialogKind::PlaySound);

        main.WMNewsArrived();

        EXPECT_EQ(main.TrayIcon()->toolTip() == QStringLiteral("Fresh news have arrived!"), row.animated);
        EXPECT_EQ(countOf(DialogKind::PlaySound) - soundsBefore, row.sound ? 1u : 0u);
        EXPECT_EQ(news.url(), main.newsUrl()) << "the page is reloaded in every case";
    }
    // The last row is silent, so the last recorded sound comes from the row before it.
    const auto sounds = dialogs().callsOf(DialogKind::PlaySound);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().text, programFolder() + QStringLiteral("/Data/Tavrish.wav"));
    news.hide();
}
