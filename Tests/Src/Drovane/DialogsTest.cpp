// The annotation properties, About and Options dialogs, driven with keys
// and clicks while the scripted dialogs service "runs" them.

#include "Src/Drovane/AboutForm.h"
#include "Src/Drovane/FlashAnnotationInfo.h"
#include "Src/Drovane/OptionsForm.h"

#include "Tests/Support/ScriptedDialogs.h"

#include "Platform/Core/Assert.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vorlane::Mantaro::Drovane;
using testsupport::ScriptedDialogs;

namespace {

// Casts to the expected dialog. It throws instead of asserting because it must return a reference,
// and gtest's fatal assertions only work in functions that return void.
template <typename Form> Form& As(QDialog& d)
{
    auto* form = dynamic_cast<Form*>(&d);
    if (!form)
        throw std::runtime_error("another dialog was shown");
    return *form;
}

// ---- annotation properties

TEST(FlashAnnotationInfoForm, ShowsTheDescriptionWithItsControls)
{
    TFlashAnnotation annotation(4, "Frame 5", "text");
    TFlashAnnotationInfoForm form(annotation);
    EXPECT_EQ(form.windowTitle(), "Flash Annotation Properties");
    EXPECT_EQ(form.size(), QSize(232, 111));
    EXPECT_EQ(form.DescriptionLabel()->text(), "&Description");
    // The buddy is what makes the label's Alt+D shortcut move the focus to the edit field.
    EXPECT_EQ(form.DescriptionLabel()->buddy(), form.DescriptionEdit());
    EXPECT_EQ(form.DescriptionEdit()->text(), "Frame 5");
    EXPECT_EQ(form.OkButton()->text(), "OK");
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_EQ(form.CancelButton()->text(), "Cancel");
    EXPECT_FALSE(form.CancelButton()->isDefault());
}

// One way to leave the dialog: what the user does, the code the dialog must end with, and the
// bytes the annotation must hold afterwards. The stored and after strings are raw bytes, not
// necessarily UTF-8.
struct InfoCase {
    const char* name;
    std::string stored;
    std::function<void(TFlashAnnotationInfoForm&)> user;
    int result;
    std::string after;
};

// Replaces the text as a user would; the typed part goes through key events, so the field counts
// as edited.
void Retype(TFlashAnnotationInfoForm& f, const QString& text)
{
    f.DescriptionEdit()->clear();
    QTest::keyClicks(f.DescriptionEdit(), text);
}

TEST(FlashAnnotationInfoForm, ClosingWritesTheDescriptionOnlyWithOk)
{
    // The three ways to cancel are tried with changed text, since an untouched field could not
    // show that the change is dropped. Enter is tried both as the main key and as the one on the
    // number pad.
    const std::vector<InfoCase> cases = {
        {"Enter takes the default OK", "Frame 5",
            [](auto& f) {
                Retype(f, "Intro");
                QTest::keyClick(f.DescriptionEdit(), Qt::Key_Return);
            },
            QDialog::Accepted, "Intro"},
        {"OK button", "Frame 5",
            [](auto& f) {
                Retype(f, "Intro");
                QTest::mouseClick(f.OkButton(), Qt::LeftButton);
            },
            QDialog::Accepted, "Intro"},
        {"an empty description is stored", "Frame 5",
            [](auto& f) {
                f.DescriptionEdit()->clear();
                QTest::keyClick(f.DescriptionEdit(), Qt::Key_Enter);
            },
            QDialog::Accepted, ""},
        {"Esc cancels", "Frame 5",
            [](auto& f) {
                Retype(f, "Intro");
                QTest::keyClick(f.DescriptionEdit(), Qt::Key_Escape);
            },
            QDialog::Rejected, "Frame 5"},
        {"Cancel button", "Frame 5",
            [](auto& f) {
                Retype(f, "Intro");
                QTest::mouseClick(f.CancelButton(), Qt::LeftButton);
            },
            QDialog::Rejected, "Frame 5"},
        {"the window's close box", "Frame 5",
            [](auto& f) {
                Retype(f, "Intro");
                // Closing the window has to count as a rejection, just like Esc.
                f.close();
            },
            QDialog::Rejected, "Frame 5"},
        {"bytes that are no UTF-8 stay as they were when not edited", "Caf\xE9",
            [](auto& f) { QTest::keyClick(f.DescriptionEdit(), Qt::Key_Return); }, QDialog::Accepted, "Caf\xE9"},
        {"edited text is stored as UTF-8", "Caf\xE9",
            [](auto& f) {
                // The single byte E9 is not valid UTF-8 but is shown as one accented letter.
                // Adding the same letter at the end makes the text an edited one, so both are now
                // stored as C3 A9. In the case before, nothing was edited and the byte E9
                // survives.
                QTest::keyClick(f.DescriptionEdit(), Qt::Key_End);
                f.DescriptionEdit()->insert(QString::fromUtf8("\xC3\xA9"));
                QTest::keyClick(f.DescriptionEdit(), Qt::Key_Return);
            },
            QDialog::Accepted, "Caf\xC3\xA9\xC3\xA9"},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashAnnotation annotation(4, c.stored, "text");
        ScriptedDialogs dialogs;
        // The script must be in place before the dialog is asked for below; the callback then
        // plays the user while the dialog would be running.
        dialogs.expectModal(
            c.result,
            [&](QDialog& d) {
                auto& form = As<TFlashAnnotationInfoForm>(d);
                // Compares addresses: the form has to work on the caller's annotation, not on a
                // copy.
                EXPECT_EQ(&form.FlashAnnotation(), &annotation);
                // The scripted service does not show the dialog, so the callback does. Without
                // that, the check for a hidden form at the end would prove nothing.
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
                c.user(form);
                // What the form itself made of the user's action.
                EXPECT_EQ(form.result(), c.result);
                EXPECT_FALSE(form.isVisible());
            },
            "TFlashAnnotationInfoForm");
        // This call runs the callback above and returns true only for an accepted dialog. The text
        // and the position are checked too, because the dialog may change nothing but the
        // description.
        EXPECT_EQ(ShowFlashAnnotationInfo(nullptr, annotation), c.result == QDialog::Accepted);
        EXPECT_EQ(annotation.Description, c.after);
        EXPECT_EQ(annotation.Text, "text");
        EXPECT_EQ(annotation.Position, 4);
    }
}

TEST(FlashAnnotationInfoForm, RefusesAnAnnotationWithoutFrame)
{
    ScriptedDialogs dialogs; // assertions throw
    TFlashAnnotation empty;
    EXPECT_THROW(ShowFlashAnnotationInfo(nullptr, empty), platform::AssertionFailure);
    // The assertion has to come before the dialog is run, so the service saw no call.
    EXPECT_TRUE(dialogs.calls().empty());
}

// ---- About

TEST(AboutForm, ShowsTheBuildOverThePicture)
{
    TAboutForm form;
    EXPECT_EQ(form.windowTitle(), "About Drovane");
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.VersionInfoLabel()->text(), "Mantaro Edition Build 2.0.1");
    EXPECT_EQ(form.VersionInfoLabel()->pos(), QPoint(33, 187));
    EXPECT_EQ(form.size(), form.AboutImage()->size());
    // The version text is laid over the picture, so it has to fit inside it entirely.
    EXPECT_TRUE(form.AboutImage()->geometry().contains(form.VersionInfoLabel()->geometry()));
}

// An action on the About box and whether it closes it. The cases with false keep the dialog from
// closing at a stray key or button.
struct CloseCase {
    const char* name;
    std::function<void(QDialog&)> user;
    bool closes;
};

TEST(AboutForm, EscOrAClickOnThePictureCloses)
{
    const std::vector<CloseCase> cases = {
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"click on the picture",
            [](QDialog& d) { QTest::mouseClick(As<TAboutForm>(d).AboutImage(), Qt::LeftButton, {}, QPoint(20, 20)); },
            true},
        {"click on the version text",
            [](QDialog& d) {
                auto& f = As<TAboutForm>(d);
                // The click goes to the picture, at the spot where the label lies. The label's
                // geometry can serve as the position because the form is exactly as large as the
                // picture.
                QTest::mouseClick(f.AboutImage(), Qt::LeftButton, {}, f.VersionInfoLabel()->geometry().center());
            },
            true},
        {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, false},
        {"a letter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_A); }, false},
        {"right click", [](QDialog& d) { QTest::mouseClick(As<TAboutForm>(d).AboutImage(), Qt::RightButton); }, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        // The result is Rejected in all the cases, as the box offers no way to accept; whether it
        // closed is seen from its visibility.
        dialogs.expectModal(
            QDialog::Rejected,
            [&](QDialog& d) {
                d.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
                c.user(d);
                EXPECT_EQ(d.isVisible(), !c.closes);
                // Puts away the dialog in the cases where the action rightly left it open.
                d.hide();
            },
            "TAboutForm");
        ShowAbout(nullptr);
    }
}

// ---- Options

TEST(OptionsForm, OffersOnlyOkAndCancel)
{
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.size(), QSize(276, 263));
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_EQ(form.OkButton()->text(), "OK");
    EXPECT_EQ(form.CancelButton()->text(), "Cancel");
    // findChildren searches all levels, so this says that the two buttons are the only widgets on
    // the form.
    EXPECT_EQ(form.findChildren<QWidget*>().size(), 2);
}

struct ResultCase {
    const char* name;
    std::function<void(TOptionsForm&)> user;
    int result;
};

// Follows the pattern of the other dialogs, but the keys go to the form itself because it has no
// edit field; Enter then has to reach the default button.
TEST(OptionsForm, ClosesWithTheButtonOrKeyPressed)
{
    const std::vector<ResultCase> cases = {
        {"Enter", [](auto& f) { QTest::keyClick(&f, Qt::Key_Return); }, QDialog::Accepted},
        {"OK", [](auto& f) { QTest::mouseClick(f.OkButton(), Qt::LeftButton); }, QDialog::Accepted},
        {"Esc", [](auto& f) { QTest::keyClick(&f, Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel", [](auto& f) { QTest::mouseClick(f.CancelButton(), Qt::LeftButton); }, QDialog::Rejected},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.expectModal(
            c.result,
            [&](QDialog& d) {
                auto& form = As<TOptionsForm>(d);
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
                c.user(form);
                // Checks the code the form set itself; the scripted service returns its own
                // c.result, so the return value below would not reveal a wrong one.
                EXPECT_EQ(form.result(), c.result);
                EXPECT_FALSE(form.isVisible());
            },
            "TOptionsForm");
        // Returns the dialog's code as it is, where ShowFlashAnnotationInfo turns it into a bool.
        EXPECT_EQ(ShowOptions(nullptr), c.result);
    }
}

} // namespace
