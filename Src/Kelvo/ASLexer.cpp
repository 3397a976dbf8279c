/*
 * Colours script text for the editor pane and holds the colours and font it is shown in. The
 * colour table is built from the passed syntax colours and applied per style by setScheme, which
 * may be called again for a new look. When the editor asks for a byte range, styleText widens it
 * to whole lines, has tokenizeInto write one style per byte, and hands the result back in one
 * call. Each line's state records whether a block comment is still open at its end, so styling can
 * resume in mid-document.
 */
#include "Src/Kelvo/ASLexer.h"

#include "Src/Kelvo/ASTokenizer.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QPalette>
#include <vector>

namespace kelvo {

std::array<ColorRef, 9> schemeFontTableColors()
{
    const ColorRef highlight = fromQColor(QApplication::palette().color(QPalette::Highlight));
    return {0xF000F0, 0xF000F0, 0x808080, 0x808080, 0xF00000, highlight, 0x00C000, 0x000000, 0x000000};
}

std::array<ColorRef, 9> fontTableColors(const SyntaxColorList& c)
{
    // Slots 0 to 7 are replaced below; slot 8 keeps the scheme's 0x000000.
    auto table = schemeFontTableColors();
    table[0] = table[1] = c[Comment];
    table[2] = table[3] = c[String];
    table[4] = c[Keyword];
    table[5] = c[Method];
    table[6] = c[Property];
    table[7] = c[PlainText];
    return table;
}

ASLexer::ASLexer(QObject* parent) : QsciLexerCustom(parent)
{
    setScheme(QFont(QStringLiteral("Verdana"), 10), 0, 0xFFFFFF, KelvoSettings::defaults().syntaxColors);
}

QString ASLexer::description(int style) const
{
    switch (AsStyle(style)) {
    case AsStyle::Default: return QStringLiteral("Default");
    case AsStyle::LineComment: return QStringLiteral("Single-line comment");
    case AsStyle::BlockComment: return QStringLiteral("Multi-line comment");
    case AsStyle::DoubleQuoted: return QStringLiteral("String in double quotes");
    case AsStyle::SingleQuoted: return QStringLiteral("String in single quotes");
    case AsStyle::Keyword: return QStringLiteral("Keywords");
    case AsStyle::Method: return QStringLiteral("Methods");
    case AsStyle::Property: return QStringLiteral("Properties");
    case AsStyle::PlainText: return QStringLiteral("Plain text");
    case AsStyle::Identifier: return QStringLiteral("Identifiers");
    }
    // QScintilla takes an empty description as a style not in use, so a new style without a case
    // above would miss the font and paper set with -1.
    return {};
}

void ASLexer::setScheme(const QFont& font, ColorRef fontColor, ColorRef background, const SyntaxColorList& colors)
{
    const auto table = fontTableColors(colors);
    setDefaultFont(font);
    setDefaultColor(toQColor(fontColor));
    setDefaultPaper(toQColor(background));
    // Style -1 means every described style.
    setFont(font, -1);
    setPaper(toQColor(background), -1);
    setColor(toQColor(fontColor), int(AsStyle::Default));
    for (std::size_t i = 0; i < table.size(); ++i)
        setColor(toQColor(table[i]), FONT_TABLE_IDS[i]);
}

void ASLexer::styleText(int start, int end)
{
    QsciScintilla* ed = editor();
    if (!ed || end <= start)
        return;
    const long firstLine =
        ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine =
        ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end - 1));
    const long from = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long to = lastLine + 1 < ed->lines() ? ed->SendScintilla(
                        QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1))
                                               : ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (to <= from)
        return;
    // This points into the document's own buffer, so the text must not be edited while the loop
    // reads it.
    const auto* text = reinterpret_cast<const char*>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    if (!text)
        return;
    std::vector<char> styles(std::size_t(to - from));
    bool inComment =
        firstLine > 0
        && ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(firstLine - 1)) != 0;
    long lineStart = from;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long lineEnd = line + 1 < ed->lines() ? ed->SendScintilla(
                                 QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                                                    : to;
        const std::size_t offset = std::size_t(lineStart - from);
        // Text and styles share one offset, which keeps each style byte matched to its character
        // byte.
        inComment = tokenizeInto(
            std::string_view(text + offset, std::size_t(lineEnd - lineStart)), inComment, styles.data() + offset);
        ed->SendScintilla(
            QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), long(inComment ? 1 : 0));
        lineStart = lineEnd;
    }
    startStyling(int(from));
    ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(to - from), styles.data());
}

} // namespace kelvo
