#pragma once
// A player background colour as the stored values keep it (the full-screen
// player's, which the options and the bandwidth simulator show too).
#include <QColor>

#include <functional>

namespace mantaro::fullscreen {

// The colour value that stands for the desktop's colour (the default).
inline constexpr int clBackground = static_cast<int>(0xFF000001u);

// A colour value as stored: 0x00BBGGRR, or clBackground.
inline QColor colourOf(int value)
{
    // System colours (the desktop's among them) have the top byte set; the
    // desktop has no colour of its own here, so the player sits on black.
    if (static_cast<unsigned>(value) & 0xFF000000u)
        return QColor(Qt::black);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline int valueOf(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// Where a dialog reads and changes a stored colour value that a window of
// its own keeps (the full-screen player's background); empty: nowhere.
struct ColourValueAccess {
    std::function<int()> read;
    std::function<void(int)> write;
};

} // namespace mantaro::fullscreen
