#pragma once
// The editor options the Options dialog edits and every document applies.

class QsciScintilla;

namespace kelvo {

// Pixels between the gutter and the text with LeftIndent.
inline constexpr int LEFT_INDENT = 4;

struct TEditorOptions {
    bool AutoIndent = false;
    bool CursorBeyondEOL = false;
    bool SmartTabs = false;
    bool LineNumbers = false;
    bool GroupUndo = false;
    bool TabsMode = false; // Tab inserts spaces
    int SpacesInTab = 0;   // 1 ... 20
    bool GutterVisible = false;
    bool DrawMargin = false;
    int MarginPosition = 0; // 1 ... 200
    bool ThumbTracking = false;
    bool LeftIndent = false;
    bool BackUnindent = false;
    bool NotePadCursorStyle = false;
    bool ColorSyntax = false;
    bool ColoredLine = false;

    static TEditorOptions defaults();
    bool operator==(const TEditorOptions&) const = default;
};

// What one pane takes from the options besides its lexer (which the
// document switches for ColorSyntax). `gutterWidth` is the pane's gutter
// width in pixels; `highlightLine` whether this pane shows the current line.
// ThumbTracking and LeftIndent are set here; SmartTabs, GroupUndo and
// NotePadCursorStyle act on the keys (the document window's key handling).
void applyToPane(const TEditorOptions& options, QsciScintilla& pane, int gutterWidth, bool highlightLine);

} // namespace kelvo
