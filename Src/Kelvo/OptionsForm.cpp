/*
 * Builds the options dialog from one table of check boxes and moves values between its controls
 * and the options record it holds by reference. Showing the dialog loads the record into the
 * controls; Apply stores the controls in the record and then calls the callback, and OK does the
 * same and closes. Cancel and Default leave the record alone, so changes that were not applied are
 * gone when the next show loads the controls again. Two event hooks serve the hint line and limit
 * what can be typed into the number fields.
 */
#include "Src/Kelvo/OptionsForm.h"

#include "Platform/DialogService.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusTipEvent>

namespace kelvo {

namespace {

struct CheckBoxEntry {
    const char* name;
    const char* caption;
    // May be null; the box then gets no status tip.
    const char* hint;
    int left;
    int top;
    // The flag this box edits, as a pointer to member, so that one loop can load, store or reset
    // the whole table without naming a flag.
    bool TEditorOptions::*field;
};

// A new row is enough to add a box: creation, loading, storing and defaults run over this table.
// The name is also the lookup key of checkBox(), so the names used in the constructor and in
// updateEnabling() must match it. Positions are pixels in two columns, at 24 and 272, with rows 24
// apart from 40 to 184.
const CheckBoxEntry kCheckBoxes[] = {
    {"ThumbTrackingCheckBox", "&Thumb tracking", "Determines whether the memo moves before the thumb tab is released",
        24, 40, &TEditorOptions::ThumbTracking},
    {"CursorBeyondEOLCheckBox", "Allo&w cursor after end of line", "Allows the caret to move beyond the end of line",
        24, 64, &TEditorOptions::CursorBeyondEOL},
    {"GroupUndoCheckBox", "&Group undo",
        "Undoes your last editing command as well as any subsequent editing commands of the same type", 24, 88,
        &TEditorOptions::GroupUndo},
    {"SmartTabsCheckBox", "&Smart tabs", "Tabs to the first non-whitespace character in the preceding line", 24, 112,
        &TEditorOptions::SmartTabs},
    {"TabsModeCheckBox", "S&paces in tab",
        "If unchecked, inserts the Tab character into the text when the user presses Tab ", 24, 136,
        &TEditorOptions::TabsMode},
    {"DrawMarginCheckBox", "&Draw margin", "Check to display a line at the right margin of the Code Editor", 24, 160,
        &TEditorOptions::DrawMargin},
    {"ColorSyntaxCheckBox", "&Color syntax", "Enables/disables syntax highlighting", 24, 184,
        &TEditorOptions::ColorSyntax},
    {"AutoIndentCheckBox", "&Auto indent", nullptr, 272, 40, &TEditorOptions::AutoIndent},
    {"LeftIndentCheckBox", "L&eft indent", "Enables/disables left indent", 272, 64, &TEditorOptions::LeftIndent},
    {"BackUnindentCheckBox", "&Back unindents",
        "Aligns the insertion point to the previous indentation level (outdents it) when you press Backspace, if the "
        "cursor is on the first nonblank character of a line",
        272, 88, &TEditorOptions::BackUnindent},
    {"NotePadCursorStyleCheckBox", "&Notepad cursor style",
        "Allows cursor to not stuck on first character in line when left arrow is pressed", 272, 112,
        &TEditorOptions::NotePadCursorStyle},
    {"LineNumbersCheckBox", "&Line numbers", "Enables/disables line numbering", 272, 136, &TEditorOptions::LineNumbers},
    {"GutterVisibleCheckBox", "Gutter &visible", "Gutter will be displayed if this option is set ", 272, 160,
        &TEditorOptions::GutterVisible},
    {"ColoredLineCheckBox", "C&olored line style", "Shows current line with a different color", 272, 184,
        &TEditorOptions::ColoredLine},
};

} // namespace

// The record must outlive the dialog, which keeps only a reference. The numbers set here last
// until the first show replaces them with the record's.
TOptionsForm::TOptionsForm(TEditorOptions& options, std::function<void()> applyToDocuments, QWidget* parent)
    : QDialog(parent), m_options(options), m_apply(std::move(applyToDocuments))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    // A dialog has no status bar: the hint of the box under the mouse shows
    // in a line of its own at the bottom.
    setFixedSize(423, 280);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("HintLabel"));
    m_hint->setGeometry(8, 254, 407, 22);
    // Keeps the label from taking a hint for rich text.
    m_hint->setTextFormat(Qt::PlainText);
    for (const auto& entry : kCheckBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(entry.caption), this);
        box->setObjectName(QLatin1String(entry.name));
        box->move(entry.left, entry.top);
        box->adjustSize();
        if (entry.hint)
            box->setStatusTip(QString::fromUtf8(entry.hint));
    }
    m_spacesInTab = new QSpinBox(this);
    m_spacesInTab->setObjectName(QStringLiteral("SpacesInTabEdit"));
    // The same range as the SpacesInTab key in Settings.cpp. setValue() clamps to it, so a wider
    // range there would be cut here and stored at the next Apply.
    m_spacesInTab->setRange(1, 20);
    m_spacesInTab->setValue(4);
    m_spacesInTab->setGeometry(140, 133, 50, 22);
    (new QLabel(QStringLiteral("spaces"), this))->move(196, 136);
    m_marginPos = new QSpinBox(this);
    m_marginPos->setObjectName(QStringLiteral("MarginPosEdit"));
    // Matches the range of the MarginPosition key in the same way.
    m_marginPos->setRange(1, 200);
    m_marginPos->setValue(80);
    m_marginPos->setGeometry(139, 160, 51, 22);
    (new QLabel(QStringLiteral("characters"), this))->move(196, 163);
    // Both the spin box and its inner widget are filtered, so a key is checked whichever of the
    // two receives it.
    for (QSpinBox* spin : {m_spacesInTab, m_marginPos}) {
        spin->installEventFilter(this);
        if (auto* edit = spin->findChild<QWidget*>())
            edit->installEventFilter(this);
    }

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 224, 75, 25);
        return b;
    };
    QPushButton* ok = button("OKButton", "&OK", 56);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TOptionsForm::OKButtonClick);
    connect(button("CancelButton", "&Cancel", 136), &QPushButton::clicked, this, &QDialog::reject);
    connect(button("ApplyButton", "&Apply", 216), &QPushButton::clicked, this, &TOptionsForm::ApplyButtonClick);
    connect(button("DefaultButton", "&Default", 296), &QPushButton::clicked, this, &TOptionsForm::SetDefaults);
    // These lookups find the boxes by object name, so they must come after the loop that creates
    // them.
    connect(checkBox("TabsModeCheckBox"), &QCheckBox::toggled, this, &TOptionsForm::updateEnabling);
    connect(checkBox("DrawMarginCheckBox"), &QCheckBox::toggled, this, &TOptionsForm::updateEnabling);
}

bool TOptionsForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // The label has a fixed width, so a long hint is cut with an ellipsis and its full text
        // goes into the tool tip. An empty tip clears both.
        m_hint->setText(m_hint->fontMetrics().elidedText(
            static_cast<QStatusTipEvent*>(event)->tip(), Qt::ElideRight, m_hint->width()));
        m_hint->setToolTip(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

// Gives null for an unknown name. The callers here use the result directly, so the name must be
// one from kCheckBoxes.
QCheckBox* TOptionsForm::checkBox(const char* name) const
{
    return findChild<QCheckBox*>(QLatin1String(name));
}

// Runs on each toggle, and is also called after the controls are filled: setChecked() emits
// toggled only on a change, so a box already in the wanted state would not update its number
// field.
void TOptionsForm::updateEnabling()
{
    m_spacesInTab->setEnabled(checkBox("TabsModeCheckBox")->isChecked());
    m_marginPos->setEnabled(checkBox("DrawMarginCheckBox")->isChecked());
}

void TOptionsForm::OptionsToControls()
{
    for (const auto& entry : kCheckBoxes)
        checkBox(entry.name)->setChecked(m_options.*entry.field);
    m_spacesInTab->setValue(m_options.SpacesInTab);
    m_marginPos->setValue(m_options.MarginPosition);
    updateEnabling();
}

// The numbers are stored even while their fields are disabled, so switching the margin off and on
// again keeps its position.
void TOptionsForm::ControlsToOptions()
{
    for (const auto& entry : kCheckBoxes)
        m_options.*entry.field = checkBox(entry.name)->isChecked();
    m_options.SpacesInTab = m_spacesInTab->value();
    m_options.MarginPosition = m_marginPos->value();
}

void TOptionsForm::SetDefaults()
{
    const TEditorOptions defaults = TEditorOptions::defaults();
    for (const auto& entry : kCheckBoxes)
        checkBox(entry.name)->setChecked(defaults.*entry.field);
    m_spacesInTab->setValue(defaults.SpacesInTab);
    m_marginPos->setValue(defaults.MarginPosition);
    updateEnabling();
}

void TOptionsForm::ApplyButtonClick()
{
    // The record must be filled first: the callback takes no arguments, so the new values reach it
    // only through that record. An empty callback is allowed.
    ControlsToOptions();
    if (m_apply)
        m_apply();
}

void TOptionsForm::OKButtonClick()
{
    ApplyButtonClick();
    accept();
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    // Reloads on show, so a dialog that is kept and reused starts from the current options and not
    // from what was left in it.
    OptionsToControls();
    QDialog::showEvent(event);
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event)
{
    // The number fields take digits and Backspace only.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without text, such as the arrows and Shift, pass here. Tab, Backtab and Escape are
        // named because they can carry a control character as text, which the digit test would
        // refuse.
        const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
                                || key->key() == Qt::Key_Escape || text.isEmpty();
        // A "7" passes, while "-" or a letter does not.
        const bool passes = navigation || key->key() == Qt::Key_Backspace
                            || (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'));
        if (!passes) {
            platform::dialogs().beep();
            // Reports the key as handled, so the field does not see it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kelvo
