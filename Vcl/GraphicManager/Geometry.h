#pragma once
// Points and rectangles in the platform's convention: four edges, and a
// rectangle's right and bottom edges lie outside it. (QRect's right() is one
// less, which would shift every edge by a pixel.)

#include <algorithm>
#include <cstdint>

namespace vcl {

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
    // Saturated: the edges of a damaged file may lie at the ends of the range.
    std::int32_t Width() const { return Span(Left, Right); }
    std::int32_t Height() const { return Span(Top, Bottom); }

private:
    static std::int32_t Span(std::int32_t a, std::int32_t b)
    {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(b) - a, INT32_MIN, INT32_MAX));
    }
};

inline TRect NormalizedRect(const TRect& r)
{
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
}

// Whether two rectangles share a pixel (right/bottom exclusive).
inline bool RectsIntersect(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

inline bool PointInRect(const TRect& r, std::int32_t x, std::int32_t y)
{
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

} // namespace vcl
