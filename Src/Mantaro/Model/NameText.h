#pragma once
// How file names are fitted into the lists: which names to measure when a
// column or a cell is sized to them, and how a long name is laid over a few
// lines in the icon views instead of being cut to a few letters.

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mantaro::nametext {

// Shaping every name of a large folder stalls the interface; the widest
// name is nearly always among the longest in characters, so only this many
// of the longest are measured.
inline constexpr int kMeasuredNames = 64;

// The rows (of `count`, named by `nameAt`) of the longest names, at most
// kMeasuredNames of them, in no particular order.
std::vector<int> longestRows(int count, const std::function<QString(int)>& nameAt);

// The width of the widest of those names.
int widestName(int count, const std::function<QString(int)>& nameAt, const QFontMetrics& metrics);

// The lines `name` takes in `width` pixels: broken after a space or a
// punctuation mark where it can be, anywhere where it must, as file
// managers show names under their icons. A name needing more than
// `maxLines` lines has the rest of it on the last one cut in the middle, so
// that its ending stays in view.
QStringList nameLines(const QString& name, const QFont& font, int width, int maxLines);

// Lines an icon view gives a name before the rest is cut (the whole name is
// in the item's tip).
inline constexpr int kIconNameLines = 3;

} // namespace mantaro::nametext
