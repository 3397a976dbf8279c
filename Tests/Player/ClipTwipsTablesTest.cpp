// Where scripts put clips, read back: positions, scales, turns and sizes set
// to values between whole twips (and to values that are no number at all),
// and the points and boxes a turned, scaled clip inside another gives, per
// movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

std::string shown(double d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", d);
    return text;
}
Expr boolean(bool b)
{
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}

// A 100x50 pixel box in a sprite (id 2) and a sprite holding that one as "q"
// (id 3); the first placed as "c", the second as "p", so version 5 movies,
// which cannot make clips, have them too.
void boxes(swf::SwfBuilder& movie)
{
    movie.defineShape(1, swf::Shape::rectangle({0, 2000, 0, 1000}, swf::Fill::solid(0xFF3366CC)));
    swf::Timeline box;
    box.placeObject2(swf::Place::of(1, 1));
    box.showFrame();
    movie.defineSprite(2, box);
    swf::Timeline outer;
    swf::Place q = swf::Place::of(2, 1);
    q.name = "q";
    outer.placeObject2(q);
    outer.showFrame();
    movie.defineSprite(3, outer);
    swf::Place c = swf::Place::of(2, 1);
    c.name = "c";
    movie.placeObject2(c);
    swf::Place p = swf::Place::of(3, 2);
    p.name = "p";
    movie.placeObject2(p);
}

// Values between and around whole twips, at the edge of the 32 bits a
// position is kept in, and values that are no number. Positions past that
// edge (and infinite ones) all become its lowest; no reference settles
// what a finite one past the top becomes, so none is asked.
std::vector<std::pair<std::string, Expr>> oddValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, Expr>> v;
    for (double d : {0.01, 0.025, 0.03, 0.049, 0.05, 0.051, 0.07, 0.075, 0.125, 0.99, -0.01, -0.025, -0.03, -0.051,
             -0.075, 1e-7, -1e-7, 12.3456, 107374182.35, -107374182.4, -107374182.45, -1e10})
        v.emplace_back(shown(d), num(d));
    v.emplace_back("NaN", num(std::numeric_limits<double>::quiet_NaN()));
    v.emplace_back("Infinity", num(inf));
    v.emplace_back("-Infinity", num(-inf));
    v.emplace_back("'0.03'", text("0.03"));
    v.emplace_back("' 0.07'", text(" 0.07"));
    v.emplace_back("'x'", text("x"));
    v.emplace_back("true", boolean(true));
    v.emplace_back("null", null());
    v.emplace_back("undefined", undef());
    return v;
}

// Sizes a script may ask for: those between whole twips. (A size below
// zero, an infinite one or one past a millionfold scale is left as the
// scales make it, no reference settling it.)
bool plainSize(const std::string& label)
{
    return label[0] != '-' && label.find("Infinity") == std::string::npos && label.find("107374") == std::string::npos;
}

void resetBox(Code& a)
{
    for (auto [name, value] :
        {std::pair{"_xscale", 100.0}, {"_yscale", 100.0}, {"_rotation", 0.0}, {"_x", 7.0}, {"_y", 9.0}})
        setMember(a, var("c"), name, num(value));
}

// Each transform property set to each odd value on an upright box, read back
// with what it moves along (a scale moves the size, a size the scale).
const BehaviourTable kClipTwipsSet{
    "clip-twips-set", versions5to8(), [](swf::SwfBuilder& movie, int) {
        boxes(movie);
        Code a;
        set(a, "log", text(""));
        // (A turn reads back in hundredths of a degree, a rule of its own: here
        // only the size it gives is read.)
        const std::vector<std::pair<std::string, std::string>> props{{"_x", ""}, {"_y", ""}, {"_xscale", "_width"},
            {"_yscale", "_height"}, {"_rotation", "_width"}, {"_width", "_xscale"}, {"_height", "_yscale"}};
        for (const auto& [prop, along] : props)
            for (const auto& [label, value] : oddValues()) {
                const bool size = prop == "_width" || prop == "_height";
                if (size && !plainSize(label))
                    continue;
                // An infinite turn leaves no number in the matrix: what size
                // that shows is no rule of twips.
                if (prop == "_rotation" && label.find("Infinity") != std::string::npos)
                    continue;
                resetBox(a);
                setMember(a, var("c"), prop, value);
                if (prop != "_rotation")
                    row(a, prop + " = " + label, mem(var("c"), prop));
                if (!along.empty())
                    row(a, (prop == "_rotation" ? "_rotation = " + label + ": " : "  ") + along, mem(var("c"), along));
            }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ClipTwipsSet)
{
    expectTableMatches(kClipTwipsSet);
}

// Points and boxes through a turned, scaled clip inside another, both placed
// between whole twips. (The box of the outer clip, which holds a turned one,
// in yet another space is a rule of its own, not asked here.)
const BehaviourTable kClipTwipsNested{
    "clip-twips-nested", versions5to8(), [](swf::SwfBuilder& movie, int) {
        boxes(movie);
        Code a;
        set(a, "log", text(""));
        for (auto [name, value] :
            {std::pair{"_x", 10.03}, {"_y", 5.051}, {"_rotation", 30.0}, {"_xscale", 150.3}, {"_yscale", 80.07}})
            setMember(a, var("p"), name, num(value));
        for (auto [name, value] : {std::pair{"_x", 0.025}, {"_y", -0.03}, {"_rotation", -45.5}, {"_xscale", 73.3}})
            setMember(a, var("p.q"), name, num(value));
        for (const char* clip : {"p", "p.q"})
            for (const char* prop : {"_x", "_y", "_xscale", "_yscale", "_rotation", "_width", "_height"})
                row(a, std::string(clip) + "." + prop, mem(var(clip), prop));
        const std::vector<std::pair<double, double>> points{
            {0, 0}, {0.03, 0.07}, {100, 50}, {-0.025, 1e-7}, {0.049, -0.051}, {33.333, 66.667}};
        // Into a turned clip's space a point can land a twip apart from the
        // second player's, whose inverse is worked out its own way; no
        // reference settles those, so only points clear of that are asked.
        const std::vector<std::pair<double, double>> inward{{0, 0}, {-0.025, 1e-7}, {0.049, -0.051}, {33.333, 66.667}};
        for (const char* way : {"localToGlobal", "globalToLocal"})
            for (const char* clip : {"p", "p.q"})
                for (auto [x, y] : std::string(way) == "localToGlobal" ? points : inward) {
                    const std::string label = std::string(clip) + "." + way + "(" + shown(x) + "," + shown(y) + ")";
                    set(a, "pt", object({{"x", num(x)}, {"y", num(y)}}));
                    run(a, method(var(clip), way, {var("pt")}));
                    row(a, label + " x", mem(var("pt"), "x"));
                    row(a, label + " y", mem(var("pt"), "y"));
                }
        for (const char* how : {"getBounds", "getRect"})
            for (const auto& [clip, space] : {std::pair{"p.q", "_root"}, {"p.q", "p"}, {"p.q", ""}, {"c", "_root"}})
                for (const char* edge : {"xMin", "xMax", "yMin", "yMax"}) {
                    std::vector<Expr> args;
                    if (*space)
                        args.push_back(var(space));
                    row(a, std::string(clip) + "." + how + "(" + space + ")." + edge,
                        mem(method(var(clip), how, args), edge));
                }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ClipTwipsNested)
{
    expectTableMatches(kClipTwipsNested);
}

} // namespace
