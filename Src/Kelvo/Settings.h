#pragma once
// The script editor's settings: read all at start, written all at close.
// When any value cannot be read, every setting takes its default.

#include "Src/Kelvo/EditorOptions.h"
#include "Src/Kelvo/RecentFiles.h"

#include <QColor>
#include <QString>

namespace platform {
class SettingsStore;
}

namespace kelvo {

// Colours are kept as stored, 0x00BBGGRR (red in the low byte).
using ColorRef = quint32;
QColor toQColor(ColorRef c);
ColorRef fromQColor(const QColor& c);

// The six syntax colours in the order of the colour dialog's list.
enum SyntaxElement { Comment, String, Keyword, Method, Property, PlainText, SYNTAX_ELEMENT_COUNT };
using SyntaxColorList = std::array<ColorRef, SYNTAX_ELEMENT_COUNT>;

inline constexpr int MIN_FONT_SIZE = 4;
inline constexpr int MAX_FONT_SIZE = 144;

struct KelvoSettings {
    QString fontFace;
    int fontSize = 0; // MIN_FONT_SIZE..MAX_FONT_SIZE once read
    bool wordWrap = false;
    bool codeHintsEnabled = false;
    bool viewStatusBar = false;
    ColorRef fontColor = 0;
    ColorRef backgroundColor = 0;
    SyntaxColorList syntaxColors{}; // PlainText always equals fontColor
    RecentFileList recentFiles;
    TEditorOptions editorOptions;

    static KelvoSettings defaults();
    bool operator==(const KelvoSettings&) const = default;
};

// Reads every value in its order; any missing or mistyped number (a missing
// text reads as "") makes the whole result the defaults. A key that cannot
// be opened gives the defaults too.
KelvoSettings readSettings(const platform::SettingsStore& store);
KelvoSettings readSettings(); // from the program's own key

// Writes every value. False when a write failed; the values that could be
// written are the current ones, never the defaults.
bool writeSettings(platform::SettingsStore& store, const KelvoSettings& settings);
bool writeSettings(const KelvoSettings& settings);

QString registryKey();

} // namespace kelvo
