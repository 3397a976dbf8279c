/*
 * Builds the search, replace and go-to-line dialogs and carries out the searches they describe.
 * The dialogs only collect input: a caller runs one, reads options() or line() once it is
 * accepted, and passes the options with a pane to findText or replaceAll. findText uses the
 * editor's own search state and selects its match, while replaceAll works through Scintilla's
 * target range.
 */
#include "Src/Kelvo/EditorDialogs.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kelvo {

// One class serves both dialogs; without replace, m_replace stays null and options() gives an
// empty replacement. The result code names the button: Accepted for the default one, 2 for Replace
// All, Rejected for Cancel.
TSearchDialog::TSearchDialog(bool replace, const SearchOptions& start, QWidget* parent) : QDialog(parent)
{
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_find = new QLineEdit(start.text, this);
    form->addRow(QStringLiteral("&Text to find:"), m_find);
    if (replace) {
        m_replace = new QLineEdit(start.replacement, this);
        form->addRow(QStringLiteral("&Replace with:"), m_replace);
    }
    layout->addLayout(form);
    m_case = new QCheckBox(QStringLiteral("&Case sensitive"), this);
    m_case->setChecked(start.matchCase);
    m_word = new QCheckBox(QStringLiteral("&Whole words only"), this);
    m_word->setChecked(start.wholeWord);
    m_back = new QCheckBox(QStringLiteral("Search &backward"), this);
    m_back->setChecked(start.backwards);
    layout->addWidget(m_case);
    layout->addWidget(m_word);
    layout->addWidget(m_back);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(
        replace ? QStringLiteral("&Replace") : QStringLiteral("&Find"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    if (replace) {
        QPushButton* all = buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::ActionRole);
        // A button with ActionRole does not emit accepted, so this one closes the dialog itself
        // with its own code.
        connect(all, &QPushButton::clicked, this, [this] { done(int(Answer::ReplaceAll)); });
    }
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_find->selectAll();
}

SearchOptions TSearchDialog::options() const
{
    SearchOptions o;
    o.text = m_find->text();
    o.replacement = m_replace ? m_replace->text() : QString();
    o.matchCase = m_case->isChecked();
    o.wholeWord = m_word->isChecked();
    o.backwards = m_back->isChecked();
    return o;
}

TGoToLineDialog::TGoToLineDialog(int current, int lines, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GoToLineDialog"));
    setWindowTitle(QStringLiteral("Go to Line Number"));
    auto* layout = new QFormLayout(this);
    m_line = new QSpinBox(this);
    // The range comes before the value, because a spin box clamps a value to the range it has at
    // that moment, and a new one ends at 99.
    m_line->setRange(1, std::max(1, lines));
    m_line->setValue(current);
    // Selected, so that typing a number replaces the current one.
    m_line->selectAll();
    m_line->setFocus();
    layout->addRow(QStringLiteral("&Line number:"), m_line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

int TGoToLineDialog::line() const
{
    return m_line->value();
}

// A repeated search first tries findNext. When that finds nothing, or on a first search, a new
// search starts at the caret.
bool findText(QsciScintilla& pane, const SearchOptions& o, bool first)
{
    if (o.text.isEmpty())
        return false;
    if (!first && pane.findNext())
        return true;
    int line = 0;
    int index = 0;
    pane.getCursorPosition(&line, &index);
    // A match stays selected with the caret at its end, so searching backward from the caret would
    // find it again. For a match in columns 4 to 9 the search starts at 4 instead, and reaches the
    // one before.
    if (o.backwards && pane.hasSelectedText()) {
        int lineTo = 0;
        int indexTo = 0;
        pane.getSelection(&line, &index, &lineTo, &indexTo);
    }
    // The first false turns regular expressions off, the second turns wrapping off, so the search
    // stops at the edge of the text.
    return pane.findFirst(o.text, false, o.matchCase, o.wholeWord, false, !o.backwards, line, index);
}

// Goes through the whole text whatever the caret position; o.backwards plays no part.
int replaceAll(QsciScintilla& pane, const SearchOptions& o)
{
    if (o.text.isEmpty())
        return 0;
    // One pass from the start through the editor's target, without moving
    // the selection or scrolling at each match (which cost a repaint each).
    using Sci = QsciScintillaBase;
    // Scintilla takes lengths in bytes, so they come from the UTF-8 form and not from the QString.
    const QByteArray find = o.text.toUtf8();
    const QByteArray replacement = o.replacement.toUtf8();
    long flags = 0;
    if (o.matchCase)
        flags |= Sci::SCFIND_MATCHCASE;
    if (o.wholeWord)
        flags |= Sci::SCFIND_WHOLEWORD;
    pane.SendScintilla(Sci::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
    int count = 0;
    long from = 0;
    // Groups the replacements, so that a single Undo takes them all back.
    pane.beginUndoAction();
    for (;;) {
        const long end = pane.SendScintilla(Sci::SCI_GETLENGTH);
        pane.SendScintilla(Sci::SCI_SETTARGETSTART, static_cast<unsigned long>(from));
        pane.SendScintilla(Sci::SCI_SETTARGETEND, static_cast<unsigned long>(end));
        // A hit moves the target onto the match, which SCI_REPLACETARGET then overwrites.
        if (pane.SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<unsigned long>(find.size()), find.constData()) < 0)
            break;
        const long written = pane.SendScintilla(
            Sci::SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()), replacement.constData());
        // Goes on behind the new text. Replacing "a" by "aa" at position 0 continues at 2; from 0
        // the loop would find its own output forever.
        from = pane.SendScintilla(Sci::SCI_GETTARGETSTART) + written;
        ++count;
    }
    pane.endUndoAction();
    return count;
}

} // namespace kelvo
