/*
 * Supplies the default editor options and transfers a set of options to one Scintilla pane.
 * applyToPane sets each switch it handles both on and off, so it can run again on a pane that has
 * other settings.
 */
#include "Src/Kelvo/EditorOptions.h"

#include <Qsci/qsciscintilla.h>
#include <QScrollBar>

namespace kelvo {

TEditorOptions TEditorOptions::defaults()
{
    TEditorOptions o;
    o.AutoIndent = true;
    o.CursorBeyondEOL = false;
    o.SmartTabs = true;
    o.LineNumbers = true;
    o.GroupUndo = true;
    o.TabsMode = false;
    o.SpacesInTab = 4;
    o.GutterVisible = true;
    o.DrawMargin = false;
    o.MarginPosition = 80;
    o.ThumbTracking = true;
    o.LeftIndent = false;
    o.BackUnindent = true;
    o.NotePadCursorStyle = true;
    o.ColorSyntax = true;
    o.ColoredLine = false;
    return o;
}

void applyToPane(const TEditorOptions& options, QsciScintilla& pane, int gutterWidth, bool highlightLine)
{
    pane.setAutoIndent(options.AutoIndent);
    // Rectangular selections may go beyond the line end in both cases; the option adds this for
    // the caret.
    const unsigned long virtualSpace =
        options.CursorBeyondEOL ? QsciScintillaBase::SCVS_RECTANGULARSELECTION | QsciScintillaBase::SCVS_USERACCESSIBLE
                                : QsciScintillaBase::SCVS_RECTANGULARSELECTION;
    pane.SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS, virtualSpace);
    // Width 0 hides the margin, and its line numbers with it.
    pane.setMarginWidth(0, options.GutterVisible ? gutterWidth : 0);
    pane.setMarginLineNumbers(0, options.LineNumbers);
    // TabsMode means spaces: 4 in SpacesInTab indents by four blanks. When it is off, the
    // indentation width stays as it was.
    if (options.TabsMode) {
        pane.setIndentationsUseTabs(false);
        pane.setIndentationWidth(options.SpacesInTab);
    } else {
        pane.setIndentationsUseTabs(true);
    }
    if (options.DrawMargin) {
        pane.setEdgeMode(QsciScintilla::EdgeLine);
        pane.setEdgeColumn(options.MarginPosition);
    } else {
        pane.setEdgeMode(QsciScintilla::EdgeNone);
    }
    pane.setBackspaceUnindents(options.BackUnindent);
    // Off: the view moves when the scroll bar's thumb is let go.
    pane.verticalScrollBar()->setTracking(options.ThumbTracking);
    pane.horizontalScrollBar()->setTracking(options.ThumbTracking);
    pane.SendScintilla(QsciScintillaBase::SCI_SETMARGINLEFT, 0UL, long(options.LeftIndent ? LEFT_INDENT : 0));
    // Needs both the option and the caller's consent for this pane.
    pane.setCaretLineVisible(options.ColoredLine && highlightLine);
}

} // namespace kelvo
