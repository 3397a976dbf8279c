// The options dialog against the settings store (what it shows for stored
// values, what OK writes, that everything survives a restart), its keys, and
// the About box and splash texts.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include "Src/Mantaro/Dialogs/About.h"
#include "Engine/Constants.h"
#include "Src/Mantaro/Playback/FullScreen.h"
#include "Src/Mantaro/Dialogs/Options.h"
#include "Tests/Support/ScriptedDialogs.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/App/Splash.h"

using namespace mantaro;

namespace {

// The text is built from data and an explicit size, so the conversion does not rely on a
// terminating zero behind the constant.
QString registryKey()
{
    return QString::fromUtf8(swf::PRODUCT_REGISTRY_KEY.data(), qsizetype(swf::PRODUCT_REGISTRY_KEY.size()));
}

// Each test starts with a key that holds nothing but the news address and leaves the key deleted,
// so no value passes from one test to the next. Tests that need other starting values call store()
// before they make the form.
class OptionsTest : public ::testing::Test {
protected:
    // With a news address, as the news options only matter then.
    void SetUp() override
    {
        // Deleting first matters too: a run that broke off before TearDown would leave its values
        // behind, and tests that count on missing values would then fail.
        platform::SettingsStore::deleteKey(registryKey());
        // The store object is a temporary and is gone at the end of this statement, before any
        // form is made.
        platform::SettingsStore(registryKey())
            .writeString(QStringLiteral("NewsServiceUrl"), QStringLiteral("https://news.example/feed"));
    }
    void TearDown() override { platform::SettingsStore::deleteKey(registryKey()); }

    // Writes integers under the product key. The store object is closed on return, so a form made
    // afterwards finds the values in place.
    static void store(std::initializer_list<std::pair<const char*, int>> values)
    {
        platform::SettingsStore settings(registryKey());
        for (const auto& [name, value] : values)
            settings.writeInteger(QLatin1String(name), value);
    }
    // Reads back one integer. An empty result means that the value is missing, which is different
    // from a stored 0: comparing with 0 fails if nothing was written.
    static std::optional<qint32> stored(const char* name)
    {
        const platform::SettingsStore settings(registryKey());
        return settings.readInteger(QLatin1String(name));
    }
};

TEST_F(OptionsTest, OnlyTheInternetPageIsShown)
{
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options"));
    QTabWidget* pages = form.PageControl();
    // The count includes the hidden pages, which is why the page in view has index 2 and not 0.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_TRUE(pages->isTabVisible(2));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Internet"));
    EXPECT_EQ(pages->currentIndex(), 2);
}

TEST_F(OptionsTest, StoredNewsActionAndIntervalShowAsTheBoxesAndMinutes)
{
    struct Row {
        std::optional<int> action;
        bool animate, sound;
    };
    // The stored number acts as two bits: 1 is the sound and 2 is the animated icon, so 3 ticks
    // both boxes. A missing value gives the same boxes as 0.
    const Row actions[] = {
        {std::nullopt, false, false},
        {0, false, false},
        {1, false, true},
        {2, true, false},
        {3, true, true},
    };
    for (const Row& row : actions) {
        // In a failure message -1 marks the row without a stored value.
        SCOPED_TRACE(row.action.value_or(-1));
        // This also removes the news address that SetUp wrote, so these rows show that the boxes
        // follow the stored action without an address as well.
        platform::SettingsStore::deleteKey(registryKey());
        if (row.action)
            store({{"NewsAction", *row.action}});
        TOptionsForm form;
        form.FormActivate();
        EXPECT_EQ(form.AnimateIconCheck()->isChecked(), row.animate);
        EXPECT_EQ(form.PlaySoundCheck()->isChecked(), row.sound);
    }

    struct Interval {
        std::optional<int> ms;
        int minutes;
    };
    // Stored milliseconds are shown as whole minutes: 900000 / 60000 = 15. For the largest row
    // 35791 * 60000 = 2147460000, which still fits below 2147483647, while one minute more would
    // overflow. 90000 ms is one whole minute and is raised to 5.
    const Interval intervals[] = {
        {std::nullopt, 60},                   // as the form has it
        {900000, 15}, {60000 * 35791, 35791}, // the most a 32-bit millisecond value holds
        {90000, 5},                           // one minute is below the least interval
    };
    for (const Interval& row : intervals) {
        SCOPED_TRACE(row.minutes);
        platform::SettingsStore::deleteKey(registryKey());
        if (row.ms)
            store({{"NewsReadInterval", *row.ms}});
        TOptionsForm form;
        form.FormActivate();
        EXPECT_EQ(form.NewsEdit()->value(), row.minutes);
        form.OKButtonClick();
        // OK writes the minutes shown, not the number read: the row with 90000 comes back as 5 *
        // 60000 = 300000, and the row with nothing stored as 3600000.
        EXPECT_EQ(stored("NewsReadInterval"), row.minutes * 60000);
    }
}

TEST_F(OptionsTest, TheNewsSwitchDisablesItsControlsAndOkStillWritesThem)
{
    // EnableNews is left out on purpose of the setup: with an address and no stored choice the
    // switch must come up ticked, which the assertion below relies on.
    store({{"NewsReadInterval", 1200000}, {"NewsAction", 3}});
    TOptionsForm form;
    form.FormActivate();
    ASSERT_TRUE(form.NewsCheck()->isChecked());
    // The same list is walked before and after the click, so a control that was disabled from the
    // start cannot pass as one that followed the switch.
    const QList<QWidget*> followers = {
        form.NewsEdit(), form.AnimateIconCheck(), form.PlaySoundCheck(), form.Label1(), form.Label2(), form.Label4()};
    for (QWidget* w : followers)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // click() goes the way of a user's click, toggling the box and emitting its signals, so the
    // dialog's own reaction is what disables the others.
    form.NewsCheck()->click();
    for (QWidget* w : followers)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored("EnableNews"), 0);
    // Disabled controls keep their contents, so the 20 minutes and both ticks are written back
    // unchanged beside the switched-off news.
    EXPECT_EQ(stored("NewsReadInterval"), 1200000);
    EXPECT_EQ(stored("NewsAction"), 3);
}

// Without a news address no news can come: the box says so instead of
// showing news as on, and OK keeps the stored choice for when one is named.
TEST_F(OptionsTest, WithoutANewsAddressTheNewsSwitchIsOffAndSaysWhy)
{
    platform::SettingsStore::deleteKey(registryKey());
    // Storing 1 makes the last check tell: writing the unticked box as it stands would turn this
    // into 0.
    store({{"EnableNews", 1}});
    TOptionsForm form;
    form.FormActivate();
    EXPECT_FALSE(form.NewsCheck()->isChecked());
    EXPECT_FALSE(form.NewsCheck()->isEnabled());
    EXPECT_FALSE(form.NewsEdit()->isEnabled());
    const auto* notice = form.findChild<QLabel*>(QStringLiteral("NewsOffLabel"));
    ASSERT_NE(notice, nullptr);
    // The form has not been shown yet, so isVisible() would be false for every child; isHidden()
    // asks about the label's own state instead.
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("NewsServiceUrl"))) << notice->text().toStdString();
    // The note is shown whole: the box grew to the lines it wraps into.
    form.show();
    // Pending layout and resize events must run before the sizes are measured.
    QApplication::processEvents();
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    // The label's corner is mapped into the form's coordinates, as its own geometry is relative to
    // its direct parent.
    const QRect inBox(notice->mapTo(&form, QPoint(0, 0)), notice->size());
    EXPECT_TRUE(form.rect().contains(inBox)) << inBox.bottom() << " of " << form.height();
    form.OKButtonClick();
    EXPECT_EQ(stored("EnableNews"), 1);
}

TEST_F(OptionsTest, EveryOptionSurvivesARestart)
{
    {
        // Both objects die at the end of this block. The pair made afterwards shares nothing with
        // them but the settings store.
        TFullScreenForm fullScreen;
        TOptionsForm form;
        // The link must be in place before FormActivate, since the dialog passes the colour to and
        // from the player through it.
        form.setFullScreenBackground(fullScreen.backgroundAccess());
        form.FormActivate();
        // Every value away from its default.
        form.GridCheck()->setChecked(false);
        form.RowCheck()->setChecked(false);
        form.SliderCheck()->setChecked(false);
        form.VersionCheck()->setChecked(false);
        form.NewsCheck()->setChecked(false);
        form.NewsEdit()->setValue(25);
        form.AnimateIconCheck()->setChecked(true);
        form.PlaySoundCheck()->setChecked(true);
        fullScreen.FullScreenBkg = 0x00123456;
        form.OKButtonClick();
    }
    TFullScreenForm fullScreen; // reads its colour when made
    EXPECT_EQ(fullScreen.FullScreenBkg, 0x00123456);
    // Resetting the colour the constructor has just read shows that the dialog hands it over
    // itself; without this line the later check would pass on the old value.
    fullScreen.FullScreenBkg = fullscreen::clBackground;
    TOptionsForm form;
    form.setFullScreenBackground(fullScreen.backgroundAccess());
    form.FormActivate();
    EXPECT_FALSE(form.GridCheck()->isChecked());
    EXPECT_FALSE(form.RowCheck()->isChecked());
    EXPECT_FALSE(form.SliderCheck()->isChecked());
    EXPECT_FALSE(form.VersionCheck()->isChecked());
    EXPECT_FALSE(form.NewsCheck()->isChecked());
    EXPECT_FALSE(form.NewsEdit()->isEnabled());
    EXPECT_EQ(form.NewsEdit()->value(), 25);
    EXPECT_TRUE(form.AnimateIconCheck()->isChecked());
    EXPECT_TRUE(form.PlaySoundCheck()->isChecked());
    EXPECT_EQ(fullScreen.FullScreenBkg, 0x00123456); // handed to the full-screen player
    // The lowest byte of the colour number is red: 0x00123456 gives red 0x56, green 0x34 and blue
    // 0x12, the reverse of the order in which QColor's hex notation is written.
    EXPECT_EQ(form.Image()->pixmap().toImage().pixelColor(5, 5), QColor(0x56, 0x34, 0x12));
}

TEST_F(OptionsTest, KeysOfTheDialog)
{
    TOptionsForm form;
    form.show();
    // The spin box takes its typing in an inner line edit, so the keys are sent there.
    QLineEdit* edit = form.NewsEdit()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // With everything selected the first typed character replaces the old number instead of being
    // added to it.
    edit->selectAll();
    testsupport::ScriptedDialogs dialogs;

    // The digit is accepted and the letter refused with a single beep, so the text stays at 2.
    QTest::keyClicks(edit, QStringLiteral("2x"));
    EXPECT_EQ(dialogs.callsOf(testsupport::DialogKind::Beep).size(), 1u);
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    // Without the Backspace the next digits would make 230 rather than 30.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("30"));
    QTest::keyClick(edit, Qt::Key_Return); // the default button
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored("NewsReadInterval"), 30 * 60000);

    // Esc cancels: nothing is written.
    SetUp();
    form.show();
    // A changed box gives Esc something to discard. SetUp has cleared what the earlier OK wrote,
    // so a missing Grid value proves that nothing was saved this time.
    form.GridCheck()->setChecked(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(stored("Grid").has_value());
}

// The dialog keeps its fixed size: every text of the visible page must
// still be shown whole in it.
TEST_F(OptionsTest, TheInternetPageShowsItsTextsWhole)
{
    TOptionsForm form;
    form.show();
    QApplication::processEvents();
    const QWidget* page = form.PageControl()->currentWidget();
    ASSERT_NE(page, nullptr);
    struct Text {
        const char* name;
        QWidget* widget;
    };
    const Text texts[] = {
        {"NewsCheck", form.NewsCheck()},
        {"Label1", form.Label1()},
        {"NewsEdit", form.NewsEdit()},
        {"Label2", form.Label2()},
        {"Label4", form.Label4()},
        {"AnimateIconCheck", form.AnimateIconCheck()},
        {"PlaySoundCheck", form.PlaySoundCheck()},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.name);
        // The size hint is the width the widget needs for its text in the current font; anything
        // narrower would cut it off.
        EXPECT_GE(t.widget->width(), t.widget->sizeHint().width());
        // Being wide enough is not sufficient, as the widget could still reach past the edge of
        // the page, so its rectangle is checked in page coordinates.
        const QRect inPage(t.widget->mapTo(page, QPoint(0, 0)), t.widget->size());
        EXPECT_TRUE(page->rect().contains(inPage));
    }
}

// This test needs no stored options and therefore runs without the fixture.
TEST(AboutAndSplash, ShowTheBuildAndCloseAsAsked)
{
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Mantaro"));
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("Build 2.0.01"));
    EXPECT_EQ(about.size(), QSize(450, 287));
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Rejected);
    // The same dialog is shown again to try the second way of closing it, a click on the picture.
    about.show();
    QTest::mouseClick(about.Image(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(about.isVisible());

    // The splash shows itself on construction, so no show() is called here. The test owns it and
    // deletes it.
    auto* splash = new TSplashForm;
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->BuildLabel()->text(), QStringLiteral("Build 2.0.01"));
    EXPECT_EQ(splash->size(), QSize(451, 287));
    delete splash;
}

} // namespace
