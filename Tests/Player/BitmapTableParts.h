#pragma once
// Pieces the bitmap tables share: a colour read back in hexadecimal, a small
// bitmap's every pixel, a bitmap's size.

#include "Tests/Player/ObjectBuiltinTableCode.h"
#include "Tests/Player/ObjectTableCode.h"

#include <string>

namespace objtables {

// An unsigned colour in hexadecimal, the way a movie author reads one.
inline Expr hex(Expr v)
{
    return method(
        [v](Code& a) {
            v(a);
            a.push(0.0).op(BitURShift);
        },
        "toString", {num(16)});
}
inline Expr pixel32(const std::string& b, double x, double y)
{
    return hex(method(var(b), "getPixel32", {num(x), num(y)}));
}
// The pixels of a small bitmap, row by row: "aarrggbb aarrggbb/...".
inline Expr pixels(const std::string& b, int w, int h)
{
    return [b, w, h](Code& a) {
        a.push("");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                pixel32(b, x, y)(a);
                a.op(StringAdd).push(x + 1 < w ? " " : "/").op(StringAdd);
            }
    };
}
inline Expr size(const std::string& b)
{
    return cat(
        cat(cat(mem(var(b), "width"), text("x")), mem(var(b), "height")), cat(text(" t="), mem(var(b), "transparent")));
}

} // namespace objtables
