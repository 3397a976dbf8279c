/*
 * Picks which file names are worth measuring and breaks a long name into the lines an icon cell
 * can show. Choosing is by character count, which is cheap; pixel widths are then taken for the
 * chosen names alone. Laying out a name is independent of that and works from the font and width
 * it is given.
 */
#include "Src/Mantaro/Model/NameText.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <utility>

namespace mantaro::nametext {

std::vector<int> longestRows(int count, const std::function<QString(int)>& nameAt)
{
    std::vector<std::pair<qsizetype, int>> byLength;
    byLength.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int row = 0; row < count; ++row)
        byLength.emplace_back(nameAt(row).size(), row);
    // With 64 names or fewer all are kept. Otherwise nth_element puts the 64 longest in front
    // without sorting them, and the rest is cut off.
    if (byLength.size() > kMeasuredNames) {
        std::nth_element(byLength.begin(), byLength.begin() + (kMeasuredNames - 1), byLength.end(), std::greater<>());
        byLength.resize(kMeasuredNames);
    }
    std::vector<int> rows;
    rows.reserve(byLength.size());
    for (const auto& [length, row] : byLength)
        rows.push_back(row);
    return rows;
}

int widestName(int count, const std::function<QString(int)>& nameAt, const QFontMetrics& metrics)
{
    int widest = 0;
    for (int row : longestRows(count, nameAt))
        widest = std::max(widest, metrics.horizontalAdvance(nameAt(row)));
    return widest;
}

QStringList nameLines(const QString& name, const QFont& font, int width, int maxLines)
{
    width = std::max(width, 1);
    const QFontMetrics metrics(font);
    // A limit below 1 gives one empty string, so the list is never empty here.
    if (maxLines <= 1 || metrics.horizontalAdvance(name) <= width)
        return {maxLines < 1 ? QString() : metrics.elidedText(name, Qt::ElideMiddle, width)};
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits. With maxLines 3,
        // that is the line begun when two are stored.
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(name.mid(line.textStart()), Qt::ElideMiddle, width));
            break;
        }
        // The space a line was broken after is not shown.
        QString text = name.mid(line.textStart(), line.textLength());
        while (text.size() > 1 && text.back().isSpace())
            text.chop(1);
        lines.append(text);
    }
    layout.endLayout();
    return lines;
}

} // namespace mantaro::nametext
