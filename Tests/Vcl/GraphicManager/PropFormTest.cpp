// The object properties dialog, driven as a user would pick in its lists
// (select an item, then the list's click) and closed with accept/reject.

#include "Vcl/GraphicManager/GraphicObjectProp.h"
#include "Vcl/GraphicManager/GraphicObject.h"

#include "Tests/Support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Drives the properties dialog without a user and checks what it writes back. A TProperties is
// built by one of three helpers or in the test, handed to the form, changed through the form's
// controls and read again after accept or reject. Selecting a list item in code does not count as
// the user's click, so the click handler is called by hand after setCurrentIndex where its effect
// is wanted. Where a colour or message box may open, a ScriptedDialogs object is created first and
// its answers are queued before the step that asks.
TProperties LineProps()
{
    TProperties p;
    p.Names << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE << PN_ARROW_STYLE;
    p.PenColor = clRed;
    p.PenWidth = 1;
    p.PenStyle = psSolid;
    p.ArrowStyle = AS_END;
    return p;
}

// Two pages' worth of properties with a pen width of 3, which differs from the 1 that a dashed or
// absent line forces, so a test can tell an untouched width from a reset one.
TProperties RectProps()
{
    TProperties p;
    p.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR << PN_PEN_WIDTH << PN_PEN_STYLE;
    p.FillColor = clRed;
    p.FillStyle = bsSolid;
    p.PenColor = clBlack;
    p.PenWidth = 3;
    p.PenStyle = psSolid;
    return p;
}

// The family name is meant to match no installed font, which puts the form into its missing-font
// state.
TProperties FontProps()
{
    TProperties p;
    p.Names << PN_FONT;
    p.Font = std::make_unique<TFont>();
    p.Font->Name = "Missing Family For Tests";
    return p;
}

TEST(PropForm, PagesFollowTheNamedProperties)
{
    // Each row gives the properties, the pages expected to be visible and the object name of the
    // page expected in front.
    struct Case {
        const char* name;
        TProperties prop;
        bool fill, line, font;
        const char* current;
    };
    // The rectangle row names both fill and pen properties, so it is the one that settles which
    // page opens in front: fill goes before line.
    Case cases[] = {{"font only", FontProps(), false, false, true, "FontSheet"},
        {"pen only", LineProps(), false, true, false, "LineSheet"},
        {"rectangle", RectProps(), true, true, false, "FillSheet"}};
    // The element is not const because the form takes properties that it may write back on accept.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraphicObjectPropForm form(nullptr, "X Properties", c.prop);
        EXPECT_EQ(form.IsTabVisible(form.FillSheet), c.fill);
        EXPECT_EQ(form.IsTabVisible(form.LineSheet), c.line);
        EXPECT_EQ(form.IsTabVisible(form.FontSheet), c.font);
        EXPECT_EQ(form.PageControl->currentWidget()->objectName(), c.current);
        EXPECT_EQ(form.windowTitle(), "X Properties");
    }
    // A control whose property is absent is disabled.
    TProperties p = LineProps();
    // Removing the name leaves the ArrowStyle value AS_END in place, so the disabled list shows
    // that the set of names decides, not the stored value.
    p.Names >> PN_ARROW_STYLE;
    TGraphicObjectPropForm form(nullptr, "Rectangle Properties", p);
    EXPECT_FALSE(form.ArrowStyleComboBox->isEnabled());
    EXPECT_TRUE(form.LineColorComboBox->isEnabled());
}

TEST(PropForm, FillColoursAndNoFill)
{
    testsupport::ScriptedDialogs dialogs;
    TProperties p = RectProps();
    TGraphicObjectPropForm form(nullptr, "Rectangle Properties", p);
    // A standard colour on entry shows as the chosen colour, not its item.
    EXPECT_EQ(form.FillColorComboBox->currentIndex(), 19);
    // Choose... cancelled: the previous item comes back, the colour stays.
    dialogs.expectColour(std::nullopt);
    // The list already stands on 19, so this changes nothing by itself; it is the click below that
    // opens the colour dialog and takes the queued cancel.
    form.FillColorComboBox->setCurrentIndex(19);
    form.FillColorComboBoxClick();
    EXPECT_EQ(form.FillColorComboBox->currentIndex(), 19);
    // Item 0 means no fill. Its click disables the style list, and accept must then store colour
    // and style as a pair, clNone with bsClear, whatever style was selected before.
    form.FillColorComboBox->setCurrentIndex(0);
    form.FillColorComboBoxClick();
    EXPECT_FALSE(form.FillStyleComboBox->isEnabled());
    form.accept();
    EXPECT_TRUE(form.ModalResultOk());
    EXPECT_EQ(p.FillColor, clNone);
    EXPECT_EQ(p.FillStyle, bsClear);
    EXPECT_EQ(p.PenWidth, 3); // untouched
    EXPECT_TRUE(p.IsValid());

    // A colour again brings the style list back; a hatch is stored.
    TGraphicObjectPropForm again(nullptr, "Rectangle Properties", p);
    // The second form starts from the unfilled properties that the first one left behind, so its
    // style list has to be enabled again by the colour picked here.
    dialogs.expectColour(QColor(0, 0, 255));
    again.FillColorComboBox->setCurrentIndex(19);
    again.FillColorComboBoxClick();
    EXPECT_TRUE(again.FillStyleComboBox->isEnabled());
    again.FillStyleComboBox->setCurrentIndex(5); // cross
    again.accept();
    EXPECT_EQ(p.FillColor, clBlue);
    EXPECT_EQ(p.FillStyle, bsCross);
}

TEST(PropForm, LineWidthStyleAndNoLine)
{
    TProperties p = LineProps();
    TGraphicObjectPropForm form(nullptr, "Line Properties", p);
    // A dashed style forces width 1; a typed width above 1 brings back solid.
    form.LineStyleComboBox->setCurrentIndex(psDash);
    form.LineStyleComboBoxClick();
    EXPECT_FALSE(form.LineWidthEdit->isEnabled());
    EXPECT_EQ(form.LineWidthEdit->text(), "1");
    // No click handler follows: the change of text alone must move both the style list and the
    // spin box. setText also works on a disabled edit, which is the state the dashed style left it
    // in.
    form.LineWidthEdit->setText("4");
    EXPECT_EQ(form.LineStyleComboBox->currentIndex(), 0);
    EXPECT_EQ(form.LineWidthUpDown->value(), 4);
    // The arrow list gets no click call, so accept has to take the value from the list's current
    // item.
    form.ArrowStyleComboBox->setCurrentIndex(AS_BOTH);
    form.accept();
    EXPECT_TRUE(form.ModalResultOk());
    EXPECT_EQ(p.PenWidth, 4);
    EXPECT_EQ(p.PenStyle, psSolid);
    EXPECT_EQ(p.ArrowStyle, AS_BOTH);

    // The properties now hold a solid line of width 4, so the 1 expected below can only come from
    // choosing no line.
    TGraphicObjectPropForm none(nullptr, "Line Properties", p);
    none.LineColorComboBox->setCurrentIndex(0);
    none.LineColorComboBoxClick();
    EXPECT_EQ(none.LineWidthEdit->text(), "1");
    EXPECT_FALSE(none.LineWidthEdit->isEnabled());
    EXPECT_FALSE(none.LineStyleComboBox->isEnabled());
    none.accept();
    EXPECT_EQ(p.PenColor, clNone);
    EXPECT_EQ(p.PenStyle, psClear);
    EXPECT_EQ(p.PenWidth, 1);
}

TEST(PropForm, ABadWidthIsRefusedAndTheDialogStays)
{
    // 0 and 51 lie just outside the accepted range of 1 to 50, and the third text is no number at
    // all.
    for (const char* text : {"0", "51", "abc"}) {
        SCOPED_TRACE(text);
        testsupport::ScriptedDialogs dialogs;
        dialogs.expectMessage(platform::MessageResult::OK, "Invalid entry",
            "The new value specified for the 'Line Width' field is\ninvalid. It has been reverted back to the old "
            "value.\n\nMake sure to specify an integer value between\n1 and 50 for the new value wanted.");
        TProperties p = RectProps();
        TGraphicObjectPropForm form(nullptr, "Rectangle Properties", p);
        form.LineWidthEdit->setText(text);
        // A valid change on another page is left pending, so the final check on FillColor shows
        // that neither the refused accept nor the reject stored part of the input.
        form.FillColorComboBox->setCurrentIndex(10);
        form.FillColorComboBoxClick();
        form.accept();
        EXPECT_FALSE(form.ModalResultOk());
        EXPECT_EQ(form.LineWidthEdit->text(), "3"); // reverted
        // With a fill property named the form opens on the fill page, so finding the line page in
        // front shows that the refusal brought the faulty field into view.
        EXPECT_EQ(form.PageControl->currentWidget(), form.LineSheet);
        // Putting the old text back must not raise a second warning.
        EXPECT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].icon, platform::MessageIcon::Warning);
        form.reject();
        EXPECT_FALSE(form.ModalResultOk());
        EXPECT_EQ(p.FillColor, clRed);
    }
}

TEST(PropForm, OkWithoutChangeIsACancel)
{
    TProperties p = RectProps();
    TGraphicObjectPropForm form(nullptr, "Rectangle Properties", p);
    // Nothing was touched, so accept ends the dialog with the Rejected code and callers see the
    // same outcome as after Cancel.
    form.accept();
    EXPECT_FALSE(form.ModalResultOk());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(p.FillColor, clRed);
    EXPECT_EQ(p.PenWidth, 3);
}

TEST(PropForm, AnyUseOfAFontControlChangesTheFont)
{
    TProperties p;
    p.Names << PN_FONT << PN_PEN_COLOR;
    p.PenColor = clBlack;
    p.Font = std::make_unique<TFont>();
    TGraphicObjectPropForm form(nullptr, "Text Properties", p);
    // Twice: the font ends as it was, and still counts as changed.
    form.FontUnderlineCheckBox->click();
    form.FontUnderlineCheckBox->click();
    form.accept();
    EXPECT_TRUE(form.ModalResultOk());
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_TRUE(p.Font);
    EXPECT_EQ(p.Font->Style & fsUnderline, 0);
    EXPECT_TRUE(p.IsValid());

    // The colour list offers black twice.
    EXPECT_EQ(form.FontColorComboBox->count(), 20);
    // Items 1 and 19 both yield black, so the colour value alone cannot tell a chosen black from
    // the Choose... entry; the index has to be looked at.
    EXPECT_EQ(PropFormColor(1), clBlack);
    EXPECT_EQ(PropFormColor(19), clBlack);
    EXPECT_EQ(form.FontColorComboBox->itemText(19), "Choose...");

    // A font that is not installed: told so, its controls off.
    TProperties missing = FontProps();
    TGraphicObjectPropForm m(nullptr, "Text Properties", missing);
    EXPECT_EQ(m.FontInfoLabel->text(), "This is a missing font, rendered approximately");
    EXPECT_FALSE(m.FontStyleComboBox->isEnabled());
    EXPECT_FALSE(m.FontColorComboBox->isEnabled());
}

TEST(PropForm, ANewTextBoxFontIsOfferedWhereTimesIsMissing)
{
    TProperties p;
    p.Names << PN_FONT;
    p.Font = std::make_unique<TFont>();
    p.Font->Name = TText::DefaultFaceName();
    p.Font->SetSize(9);
    TGraphicObjectPropForm form(nullptr, "Text Properties", p);
    EXPECT_TRUE(form.FontStyleComboBox->isEnabled());
    EXPECT_TRUE(form.FontSizeComboBox->isEnabled());
    EXPECT_EQ(form.FontNameComboBox->currentText().toStdString(), p.Font->Name);
    // The note depends on the machine: it is due only where the preferred family is not installed,
    // so the text is checked under that condition.
    if (!QFontDatabase::families().contains(QString::fromLatin1(TText::PreferredFaceName), Qt::CaseInsensitive)) {
        EXPECT_EQ(
            form.FontInfoLabel->text(), "This TrueType font stands in for Times New Roman, which is not installed");
    }
}

TEST(PropForm, ExecuteRunsThroughTheDialogService)
{
    testsupport::ScriptedDialogs dialogs;
    // The callback plays the user while the dialog counts as open. The cast holds because the form
    // under test is the one dialog run here.
    dialogs.expectModal(QDialog::Accepted, [](QDialog& d) {
        auto& form = static_cast<TGraphicObjectPropForm&>(d);
        // Item 13 is blue while the line starts red. The change matters, since accepting an
        // unchanged form would count as a cancel.
        form.LineColorComboBox->setCurrentIndex(13);
        form.LineColorComboBoxClick();
        form.accept();
    });
    TProperties p = LineProps();
    EXPECT_TRUE(ExecuteGraphicObjectPropForm(nullptr, "Line Properties", p));
    EXPECT_EQ(p.PenColor, clBlue);
    // Stops the test before the first call is read if none was recorded.
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].caption, "Line Properties");
}

} // namespace
