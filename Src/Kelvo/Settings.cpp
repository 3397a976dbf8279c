#include "Src/Kelvo/Settings.h"

#include <algorithm>

#include "Src/Kelvo/Constants.h"
#include "Platform/SettingsStore.h"

#include <optional>

namespace kelvo {

QColor toQColor(ColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

ColorRef fromQColor(const QColor& c)
{
    return ColorRef(c.red()) | (ColorRef(c.green()) << 8) | (ColorRef(c.blue()) << 16);
}

QString registryKey() { return QString::fromLatin1(REGISTRY_KEY.data(), qsizetype(REGISTRY_KEY.size())); }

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
    s.syntaxColors = {0x800080, 0x808080, 0xFF0000, 0xFF0000, 0x00FF00, 0x000000};
    s.editorOptions = TEditorOptions::defaults();
    return s;
}

namespace {

// Stops at the first failure: later reads are skipped once one failed.
class Reader {
public:
    explicit Reader(const platform::SettingsStore& store) : m_store(store) {}
    bool ok() const { return m_ok; }

    QString text(const char* name)
    {
        if (!m_ok || !m_store.valueExists(QLatin1String(name)))
            return {};
        const auto v = m_store.readString(QLatin1String(name));
        if (!v)
            m_ok = false;
        return v.value_or(QString());
    }
    qint32 integer(const char* name)
    {
        if (!m_ok)
            return 0;
        const auto v = m_store.readInteger(QLatin1String(name));
        if (!v)
            m_ok = false;
        return v.value_or(0);
    }
    bool boolean(const char* name) { return integer(name) != 0; }
    ColorRef colour(const char* name) { return ColorRef(quint32(integer(name))); }

private:
    const platform::SettingsStore& m_store;
    bool m_ok = true;
};

} // namespace

KelvoSettings readSettings(const platform::SettingsStore& store)
{
    KelvoSettings s;
    Reader r(store);
    if (!store.isOpen())
        return KelvoSettings::defaults();
    s.fontFace = r.text("FontFace");
    s.fontSize = r.integer("FontSize");
    s.wordWrap = r.integer("WordWrap") != 0;
    s.codeHintsEnabled = r.boolean("CodeHintsEnabled");
    s.viewStatusBar = r.boolean("ViewStatusBar");
    s.fontColor = r.colour("FontColor");
    s.backgroundColor = r.colour("BackgroundColor");
    s.syntaxColors[Comment] = r.colour("CommentColor");
    s.syntaxColors[String] = r.colour("StringColor");
    s.syntaxColors[Keyword] = r.colour("KeywordColor");
    s.syntaxColors[Method] = r.colour("MethodColor");
    s.syntaxColors[Property] = r.colour("PropertyColor");
    for (int i = 0; i < RECENT_FILE_COUNT; ++i)
        s.recentFiles[std::size_t(i)] = r.text(qPrintable(QStringLiteral("Recent file %1").arg(i)));
    TEditorOptions& o = s.editorOptions;
    o.AutoIndent = r.boolean("AutoIndent");
    o.CursorBeyondEOL = r.boolean("CursorBeyondEOL");
    o.SmartTabs = r.boolean("SmartTabs");
    o.LineNumbers = r.boolean("LineNumbers");
    o.GroupUndo = r.boolean("GroupUndo");
    o.TabsMode = r.boolean("TabsMode");
    o.SpacesInTab = r.integer("SpacesInTab");
    o.GutterVisible = r.boolean("GutterVisible");
    o.DrawMargin = r.boolean("DrawMargin");
    o.MarginPosition = r.integer("MarginPosition");
    o.ThumbTracking = r.boolean("ThumbTracking");
    o.LeftIndent = r.boolean("LeftIndent");
    o.BackUnindent = r.boolean("BackUnindent");
    o.NotePadCursorStyle = r.boolean("NotePadCursorStyle");
    o.ColorSyntax = r.boolean("ColorSyntax");
    o.ColoredLine = r.boolean("ColoredLine");
    if (!r.ok())
        s = KelvoSettings::defaults();
    // A size no font has (a damaged or hand-edited file) would make the
    // editor unusable; the numbers the options dialog takes stay in its ranges.
    s.fontSize = std::clamp(s.fontSize, MIN_FONT_SIZE, MAX_FONT_SIZE);
    o.SpacesInTab = std::clamp(o.SpacesInTab, 1, 20);
    o.MarginPosition = std::clamp(o.MarginPosition, 1, 200);
    s.syntaxColors[PlainText] = s.fontColor;
    return s;
}

KelvoSettings readSettings()
{
    const platform::SettingsStore store(registryKey());
    return readSettings(store);
}

bool writeSettings(platform::SettingsStore& store, const KelvoSettings& s)
{
    bool ok = store.isOpen();
    auto text = [&](const QString& name, const QString& v) { ok &= store.writeString(name, v); };
    auto integer = [&](const char* name, qint32 v) { ok &= store.writeInteger(QLatin1String(name), v); };
    auto boolean = [&](const char* name, bool v) { ok &= store.writeBool(QLatin1String(name), v); };
    auto colour = [&](const char* name, ColorRef v) { integer(name, qint32(v)); };
    text(QStringLiteral("FontFace"), s.fontFace);
    integer("FontSize", s.fontSize);
    integer("WordWrap", s.wordWrap ? 1 : 0);
    boolean("CodeHintsEnabled", s.codeHintsEnabled);
    boolean("ViewStatusBar", s.viewStatusBar);
    colour("FontColor", s.fontColor);
    colour("BackgroundColor", s.backgroundColor);
    colour("CommentColor", s.syntaxColors[Comment]);
    colour("StringColor", s.syntaxColors[String]);
    colour("MethodColor", s.syntaxColors[Method]);
    colour("PropertyColor", s.syntaxColors[Property]);
    colour("KeywordColor", s.syntaxColors[Keyword]);
    for (int i = 0; i < RECENT_FILE_COUNT; ++i)
        text(QStringLiteral("Recent file %1").arg(i), s.recentFiles[std::size_t(i)]);
    const TEditorOptions& o = s.editorOptions;
    boolean("AutoIndent", o.AutoIndent);
    boolean("CursorBeyondEOL", o.CursorBeyondEOL);
    boolean("SmartTabs", o.SmartTabs);
    boolean("LineNumbers", o.LineNumbers);
    boolean("GroupUndo", o.GroupUndo);
    boolean("TabsMode", o.TabsMode);
    integer("SpacesInTab", o.SpacesInTab);
    boolean("GutterVisible", o.GutterVisible);
    boolean("DrawMargin", o.DrawMargin);
    integer("MarginPosition", o.MarginPosition);
    boolean("ThumbTracking", o.ThumbTracking);
    boolean("LeftIndent", o.LeftIndent);
    boolean("BackUnindent", o.BackUnindent);
    boolean("NotePadCursorStyle", o.NotePadCursorStyle);
    boolean("ColorSyntax", o.ColorSyntax);
    boolean("ColoredLine", o.ColoredLine);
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
