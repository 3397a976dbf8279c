/*
 * Loads and saves the program's settings through a settings store, using one table of keys for
 * both directions. Reading goes through a Reader that remembers the first failure, and a single
 * failure replaces the whole record with the defaults. Writing tries each key and flushes only
 * when all of them succeeded. The overloads without a store argument open the one named by
 * registryKey(). A new setting needs a key, a line in the reading and the writing function, and a
 * value in KelvoSettings::defaults() that agrees with the key's fallback.
 */
#include "Src/Kelvo/Settings.h"

#include <algorithm>

#include "Src/Kelvo/Constants.h"
#include "Platform/SettingsStore.h"

#include <optional>

namespace kelvo {

// Red is in the lowest byte and blue in the third: 0xFF0000 gives red 0, green 0, blue 255, which
// is pure blue.
QColor toQColor(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The reverse of toQColor(); alpha is dropped. Pure green becomes 255 << 8, or 0x00FF00.
ColorRef fromQColor(const QColor& c)
{
    return ColorRef(c.red()) | (ColorRef(c.green()) << 8) | (ColorRef(c.blue()) << 16);
}

QString registryKey()
{
    return QString::fromLatin1(REGISTRY_KEY.data(), qsizetype(REGISTRY_KEY.size()));
}

// Used when the store is not open or a read failed. The values repeat the fallbacks of the keys
// below, so change both together.
KelvoSettings KelvoSettings::defaults()
{
    KelvoSettings s;
    s.fontFace = QString::fromLatin1(DEFAULT_FONT_FACE.data(), qsizetype(DEFAULT_FONT_FACE.size()));
    s.fontSize = 10;
    s.wordWrap = false;
    s.codeHintsEnabled = true;
    s.viewStatusBar = true;
    s.fontColor = 0x000000;
    s.backgroundColor = 0xFFFFFF;
    // Filled by position, so the values depend on the order of the colour indices.
    s.syntaxColors = {0x800080, 0x808080, 0xFF0000, 0xFF0000, 0x00FF00, 0x000000};
    s.editorOptions = TEditorOptions::defaults();
    return s;
}

namespace {

using platform::FlagSetting;
using platform::IntSetting;
using platform::TextSetting;

// The stored values, each declared once. Colours are 0x00BBGGRR.
namespace key {
// Also the upper limit of the colour keys: three full bytes with the top byte zero.
constexpr qint32 kWhite = 0xFFFFFF;
constexpr TextSetting FontFace{"FontFace"};
// The numbers are the fallback, the lowest and the highest value.
constexpr IntSetting FontSize{"FontSize", 10, MIN_FONT_SIZE, MAX_FONT_SIZE};
constexpr IntSetting WordWrap{"WordWrap", 0, 0, 1}; // written as a number by every version
constexpr FlagSetting CodeHintsEnabled{"CodeHintsEnabled", true};
constexpr FlagSetting ViewStatusBar{"ViewStatusBar", true};
constexpr IntSetting FontColor{"FontColor", 0x000000, 0, kWhite};
constexpr IntSetting BackgroundColor{"BackgroundColor", kWhite, 0, kWhite};
constexpr IntSetting CommentColor{"CommentColor", 0x800080, 0, kWhite};
constexpr IntSetting StringColor{"StringColor", 0x808080, 0, kWhite};
constexpr IntSetting KeywordColor{"KeywordColor", 0xFF0000, 0, kWhite};
constexpr IntSetting MethodColor{"MethodColor", 0xFF0000, 0, kWhite};
constexpr IntSetting PropertyColor{"PropertyColor", 0x00FF00, 0, kWhite};
constexpr platform::NumberedSetting RecentFile{"Recent file "};
constexpr FlagSetting AutoIndent{"AutoIndent", true};
constexpr FlagSetting CursorBeyondEOL{"CursorBeyondEOL", false};
constexpr FlagSetting SmartTabs{"SmartTabs", true};
constexpr FlagSetting LineNumbers{"LineNumbers", true};
constexpr FlagSetting GroupUndo{"GroupUndo", true};
constexpr FlagSetting TabsMode{"TabsMode", false};
// The options dialog gives its number field the same range, 1 to 20; keep the two equal.
constexpr IntSetting SpacesInTab{"SpacesInTab", 4, 1, 20};
constexpr FlagSetting GutterVisible{"GutterVisible", true};
constexpr FlagSetting DrawMargin{"DrawMargin", false};
// The range is shared with the dialog's margin field.
constexpr IntSetting MarginPosition{"MarginPosition", 80, 1, 200};
constexpr FlagSetting ThumbTracking{"ThumbTracking", true};
constexpr FlagSetting LeftIndent{"LeftIndent", false};
constexpr FlagSetting BackUnindent{"BackUnindent", true};
constexpr FlagSetting NotePadCursorStyle{"NotePadCursorStyle", true};
constexpr FlagSetting ColorSyntax{"ColorSyntax", true};
constexpr FlagSetting ColoredLine{"ColoredLine", false};
} // namespace key

// Stops at the first failure: later reads are skipped once one failed.
class Reader {
public:
    // Only a reference is kept, so the store must outlive the reader.
    explicit Reader(const platform::SettingsStore& store) : m_store(store) {}
    bool ok() const { return m_ok; }

    // A value that is absent reads as empty text and does not count as a failure, so a missing
    // recent-file entry does not throw away the other settings. Only a value that exists but
    // cannot be read does that.
    QString text(const QString& name)
    {
        if (!m_ok || !m_store.valueExists(name))
            return {};
        const auto v = m_store.readString(name);
        if (!v)
            m_ok = false;
        return v.value_or(QString());
    }
    QString text(const TextSetting& k) { return text(QLatin1String(k.name)); }
    qint32 integer(const IntSetting& k) { return stored(k); }
    bool boolean(const FlagSetting& k) { return stored(k); }
    ColorRef colour(const IntSetting& k) { return quint32(integer(k)); }

private:
    // The stored value, or the key's fallback once a read has failed.
    template <typename Key> auto stored(const Key& k) -> decltype(k.fallback)
    {
        // After a failure the store is not asked again. The result no longer matters, since
        // readSettings() checks ok() at the end and discards it.
        if (!m_ok)
            return k.fallback;
        const auto v = m_store.read(k);
        if (!v)
            m_ok = false;
        return v.value_or(k.fallback);
    }

    const platform::SettingsStore& m_store;
    bool m_ok = true;
};

} // namespace

KelvoSettings readSettings(const platform::SettingsStore& store)
{
    KelvoSettings s;
    Reader r(store);
    // Without an open store there is nothing to read, so the defaults are returned before the
    // reader is used.
    if (!store.isOpen())
        return KelvoSettings::defaults();
    s.fontFace = r.text(key::FontFace);
    s.fontSize = r.integer(key::FontSize);
    s.wordWrap = r.integer(key::WordWrap) != 0;
    s.codeHintsEnabled = r.boolean(key::CodeHintsEnabled);
    s.viewStatusBar = r.boolean(key::ViewStatusBar);
    s.fontColor = r.colour(key::FontColor);
    s.backgroundColor = r.colour(key::BackgroundColor);
    s.syntaxColors[Comment] = r.colour(key::CommentColor);
    s.syntaxColors[String] = r.colour(key::StringColor);
    s.syntaxColors[Keyword] = r.colour(key::KeywordColor);
    s.syntaxColors[Method] = r.colour(key::MethodColor);
    s.syntaxColors[Property] = r.colour(key::PropertyColor);
    // The number in the stored name is the slot, which preserves the newest-first order.
    for (int i = 0; i < RECENT_FILE_COUNT; ++i)
        s.recentFiles[std::size_t(i)] = r.text(key::RecentFile.nameAt(i));
    TEditorOptions& o = s.editorOptions;
    o.AutoIndent = r.boolean(key::AutoIndent);
    o.CursorBeyondEOL = r.boolean(key::CursorBeyondEOL);
    o.SmartTabs = r.boolean(key::SmartTabs);
    o.LineNumbers = r.boolean(key::LineNumbers);
    o.GroupUndo = r.boolean(key::GroupUndo);
    o.TabsMode = r.boolean(key::TabsMode);
    o.SpacesInTab = r.integer(key::SpacesInTab);
    o.GutterVisible = r.boolean(key::GutterVisible);
    o.DrawMargin = r.boolean(key::DrawMargin);
    o.MarginPosition = r.integer(key::MarginPosition);
    o.ThumbTracking = r.boolean(key::ThumbTracking);
    o.LeftIndent = r.boolean(key::LeftIndent);
    o.BackUnindent = r.boolean(key::BackUnindent);
    o.NotePadCursorStyle = r.boolean(key::NotePadCursorStyle);
    o.ColorSyntax = r.boolean(key::ColorSyntax);
    o.ColoredLine = r.boolean(key::ColoredLine);
    // All or nothing: values read before the failure are dropped too, so the record is never a mix
    // of stored values and fallbacks caused by a failed read.
    if (!r.ok())
        s = KelvoSettings::defaults();
    // Plain text has no key of its own and takes the font colour. This comes after the check above
    // so that it also follows the default font colour.
    s.syntaxColors[PlainText] = s.fontColor;
    return s;
}

KelvoSettings readSettings()
{
    const platform::SettingsStore store(registryKey());
    return readSettings(store);
}

// Returns true only when the store was open and each write and the final flush succeeded.
bool writeSettings(platform::SettingsStore& store, const KelvoSettings& s)
{
    bool ok = store.isOpen();
    // The &= does not short-circuit, so the remaining values are still written after one fails,
    // while the failure stays recorded in ok.
    auto put = [&](const auto& k, auto v) { ok &= store.write(k, v); };
    // Colours are unsigned but their keys are integer settings, hence the cast. Values up to
    // 0xFFFFFF fit without change.
    auto colour = [&](const IntSetting& k, ColorRef v) { put(k, qint32(v)); };
    put(key::FontFace, s.fontFace);
    put(key::FontSize, s.fontSize);
    // The key is a number, so the flag becomes 1 or 0; readSettings() turns it back with != 0.
    put(key::WordWrap, s.wordWrap ? 1 : 0);
    put(key::CodeHintsEnabled, s.codeHintsEnabled);
    put(key::ViewStatusBar, s.viewStatusBar);
    colour(key::FontColor, s.fontColor);
    colour(key::BackgroundColor, s.backgroundColor);
    colour(key::CommentColor, s.syntaxColors[Comment]);
    colour(key::StringColor, s.syntaxColors[String]);
    colour(key::MethodColor, s.syntaxColors[Method]);
    colour(key::PropertyColor, s.syntaxColors[Property]);
    colour(key::KeywordColor, s.syntaxColors[Keyword]);
    // Free slots are written as empty text, which replaces a path stored there earlier.
    for (int i = 0; i < RECENT_FILE_COUNT; ++i)
        ok &= store.writeString(key::RecentFile.nameAt(i), s.recentFiles[std::size_t(i)]);
    const TEditorOptions& o = s.editorOptions;
    put(key::AutoIndent, o.AutoIndent);
    put(key::CursorBeyondEOL, o.CursorBeyondEOL);
    put(key::SmartTabs, o.SmartTabs);
    put(key::LineNumbers, o.LineNumbers);
    put(key::GroupUndo, o.GroupUndo);
    put(key::TabsMode, o.TabsMode);
    put(key::SpacesInTab, o.SpacesInTab);
    put(key::GutterVisible, o.GutterVisible);
    put(key::DrawMargin, o.DrawMargin);
    put(key::MarginPosition, o.MarginPosition);
    put(key::ThumbTracking, o.ThumbTracking);
    put(key::LeftIndent, o.LeftIndent);
    put(key::BackUnindent, o.BackUnindent);
    put(key::NotePadCursorStyle, o.NotePadCursorStyle);
    put(key::ColorSyntax, o.ColorSyntax);
    put(key::ColoredLine, o.ColoredLine);
    // The flush is skipped after a failed write, and otherwise its result decides the outcome.
    if (ok)
        ok = store.flush();
    return ok;
}

bool writeSettings(const KelvoSettings& settings)
{
    platform::SettingsStore store(registryKey());
    return writeSettings(store, settings);
}

} // namespace kelvo
