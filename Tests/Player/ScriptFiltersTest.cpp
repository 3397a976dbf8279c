// flash.filters from scripts: the classes' arguments, defaults and limits,
// copies on every read, and the `filters` property drawing through the
// renderer's filters.

#include "Tests/Player/ScriptGraphicsSupport.h"
#include "Player/PlayerCore.h"

#include <numbers>

using namespace graphicstest;

namespace {

// Exercises the script filter classes at three depths: the values scripts read back, the filters
// stored on the display object, and the pixels of a rendered frame. Apart from the version 7 test,
// which assembles its own movie, the tests start from boxesV8() and make filters with
// V8Movie::make, then set and read members through the script engine. Assigning an array to a
// clip's `filters` converts it to the renderer's list, and reading the property converts that list
// back into new script objects. Movies are built inside each test, so no state passes between
// tests, but several tables apply their steps in order to one filter.
struct CtorCase {
    const char* cls;
    std::vector<Value> args;
    const char* field;
    const char* expected; // as the script's string of the value
};

TEST(ScriptFilters, ConstructorsTakeThePlayersOrderDefaultsAndLimits)
{
    V8Movie m(boxesV8());
    // Out-of-range arguments are brought to the nearest limit: a blur of 300 reads 255, a quality
    // of 20 reads 15, and -3 reads 0. A colour instead loses its high bits: 0x1FF00FF becomes
    // 0xFF00FF, which is 16711935. An alpha of 0.5 is 127.5 of 255 and is cut to 127, which reads
    // back as 0.498. An unknown bevel type gives "full" although a missing one gives "inner".
    const std::vector<CtorCase> cases = {
        {"BlurFilter", {}, "blurX", "4"},
        {"BlurFilter", {}, "quality", "1"},
        {"BlurFilter", {Value(10), Value(300), Value(20)}, "blurX", "10"},
        {"BlurFilter", {Value(10), Value(300), Value(20)}, "blurY", "255"},
        {"BlurFilter", {Value(10), Value(300), Value(20)}, "quality", "15"},
        {"BlurFilter", {Value(-3)}, "blurX", "0"},
        {"DropShadowFilter", {}, "distance", "4"},
        {"DropShadowFilter", {}, "angle", "44.9999999772279"}, // nine decimals of radians
        {"DropShadowFilter", {}, "alpha", "1"},
        {"DropShadowFilter", {}, "hideObject", "false"},
        {"DropShadowFilter", {Value(5), Value(90), Value(0x1FF00FF), Value(2)}, "color", "16711935"},
        {"DropShadowFilter", {Value(5), Value(90), Value(0x1FF00FF), Value(2)}, "alpha", "1"},
        {"GlowFilter", {}, "color", "16711680"},
        {"GlowFilter", {}, "blurY", "6"},
        {"GlowFilter", {}, "strength", "2"},
        {"GlowFilter", {Value(0xFF), Value(0.5), Value(3), Value(3), Value(9), Value(2), Value(true)}, "inner", "true"},
        {"GlowFilter", {Value(0xFF), Value(0.5)}, "alpha", "0.498039215686275"}, // kept in whole 255ths
        {"BevelFilter", {}, "highlightColor", "16777215"},
        {"BevelFilter", {}, "shadowAlpha", "1"},
        {"BevelFilter", {}, "type", "inner"},
        {"BevelFilter",
            {Value(1), Value(2), Value(3), Value(1), Value(4), Value(1), Value(2), Value(2), Value(1), Value(1),
                Value("full")},
            "type", "full"},
        {"BevelFilter",
            {Value(1), Value(2), Value(3), Value(1), Value(4), Value(1), Value(2), Value(2), Value(1), Value(1),
                Value("sideways")},
            "type", "full"},
        {"GradientGlowFilter", {}, "type", "inner"},
        {"GradientBevelFilter", {}, "knockout", "false"},
        {"ColorMatrixFilter", {}, "matrix", "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"ConvolutionFilter", {}, "divisor", "1"},
        {"ConvolutionFilter", {}, "preserveAlpha", "true"},
        {"ConvolutionFilter", {Value(99), Value(3)}, "matrixX", "15"},
        {"DisplacementMapFilter", {}, "mode", "wrap"},
        {"DisplacementMapFilter", {}, "scaleX", "0"},
    };
    for (const CtorCase& c : cases) {
        // A new filter for every row keeps one row's arguments from showing in the next.
        const Value f = m.make("filters", c.cls, c.args);
        // A failed construction ends the test here, because the checks below read members of the
        // object.
        ASSERT_TRUE(f.isObject()) << c.cls;
        EXPECT_EQ(m.str(f, c.field), c.expected) << c.cls << "." << c.field << " of " << c.args.size() << " arguments";
        // The classes have to inherit from BitmapFilter, so that a script's instanceof test
        // accepts them as filters.
        EXPECT_TRUE(m.e().instanceOf(f, m.cls("filters", "BitmapFilter").o)) << c.cls;
    }
    // A colour matrix is always twenty numbers, NaN where none was given.
    const Value short_ = m.make("filters", "ColorMatrixFilter", {m.array({Value(2), Value(3)})});
    // The eighteen missing cells are not taken from the identity matrix that a filter made without
    // arguments has.
    EXPECT_EQ(m.str(short_, "matrix"), "2,3,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN");
}

TEST(ScriptFilters, PropertiesRoundTripAndClonesAndArraysAreCopies)
{
    V8Movie m(boxesV8());
    const Value glow = m.make("filters", "GlowFilter");
    m.set(glow, "blurX", Value(12));
    m.set(glow, "color", Value(0x00FF00));
    // The fraction is cut off, not rounded: 2.7 gives 2, where rounding would give 3.
    m.set(glow, "quality", Value(2.7));
    EXPECT_EQ(m.num(glow, "blurX"), 12);
    EXPECT_EQ(m.num(glow, "color"), 0x00FF00);
    EXPECT_EQ(m.num(glow, "quality"), 2);

    const Value copy = m.call(glow, "clone");
    ASSERT_TRUE(copy.isObject());
    // Comparing the object pointers tells a real copy from a second reference to the same filter.
    EXPECT_NE(copy.o, glow.o);
    // The clone must keep its own class and not come back as a bare BitmapFilter.
    EXPECT_TRUE(m.e().instanceOf(copy, m.cls("filters", "GlowFilter").o));
    EXPECT_EQ(m.num(copy, "blurX"), 12);
    // Writing to the clone and then reading the original shows up any state the two might share.
    m.set(copy, "blurX", Value(1));
    EXPECT_EQ(m.num(glow, "blurX"), 12) << "a clone is independent";

    // Three columns by one row, so the three values fill the matrix exactly and no padding appears
    // in the strings below.
    const Value conv =
        m.make("filters", "ConvolutionFilter", {Value(3), Value(1), m.array({Value(1), Value(2), Value(3)})});
    const Value matrix = m.get(conv, "matrix");
    // Only the array that was read changes. A script that wants one different cell has to assign
    // the whole array back, as the next steps do, and then the filter reads 99,2,3.
    m.set(matrix, "0", Value(99));
    EXPECT_EQ(m.str(conv, "matrix"), "1,2,3") << "the array read is a copy";
    m.set(conv, "matrix", matrix);
    EXPECT_EQ(m.str(conv, "matrix"), "99,2,3");
}

TEST(ScriptFilters, FiltersPropertyConvertsSkipsAndReadsBackCopies)
{
    V8Movie m(boxesV8());
    const Value box = m.clip("box");
    // A clip with no filters answers an empty array, not undefined, so a script can read its
    // length at once.
    EXPECT_EQ(m.num(m.get(box, "filters"), "length"), 0);

    const Value glow = m.make("filters", "GlowFilter", {Value(0x0000FF), Value(0.5), Value(8), Value(8)});
    const Value blur = m.make("filters", "BlurFilter", {Value(2), Value(2)});
    const Value displace = m.make("filters", "DisplacementMapFilter");
    // Of the six elements only glow and blur survive, in their given order. The string and the
    // number are not objects, the plain object has a blurX but is no filter, and the displacement
    // filter was made without a map bitmap.
    m.set(box, "filters", m.array({glow, Value("junk"), Value(3), blur, displace, m.object({{"blurX", Value(4)}})}));

    const auto& shown = m.object("box").filters();
    // The size is asserted because the lines below index both elements.
    ASSERT_EQ(shown.size(), 2u) << "what is not a filter the renderer draws is left out";
    EXPECT_EQ(shown[0].kind, flash::Filter::Kind::Glow);
    EXPECT_EQ(shown[0].color.b, 255);
    // Half of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(shown[0].color.a, 127);
    EXPECT_EQ(shown[0].blurX, 8);
    EXPECT_EQ(shown[1].kind, flash::Filter::Kind::Blur);

    const Value read = m.get(box, "filters");
    ASSERT_EQ(m.num(read, "length"), 2);
    const Value first = m.get(read, "0");
    EXPECT_NE(first.o, glow.o) << "reading gives copies";
    EXPECT_TRUE(m.e().instanceOf(first, m.cls("filters", "GlowFilter").o));
    // The comparison can be exact because the alpha is a whole number of 255ths. The script gave
    // 0.5 but reads 127/255, about 0.498.
    EXPECT_EQ(m.num(first, "alpha"), 127 / 255.0) << "read back as given";
    // One write goes to the copy read from the clip, the other to the filter originally assigned.
    // The clip holds converted values, so it still answers 8, and a script must assign `filters`
    // again for a change to show.
    m.set(first, "blurX", Value(50));
    m.set(glow, "blurX", Value(60));
    EXPECT_EQ(m.num(m.get(m.get(box, "filters"), "0"), "blurX"), 8) << "neither copy changes the clip";
    EXPECT_EQ(shown[0].blurX, 8);

    // An array as long as anything gives as many filters as a placed object can carry.
    std::vector<Value> many(300, blur);
    // The array repeats one blur object 300 times. Repeats are kept as separate entries, and the
    // list stops at 255.
    m.set(box, "filters", m.array(many));
    EXPECT_EQ(m.object("box").filters().size(), 255u);
    // Assigning an empty array is how a script removes the filters, so the old list must not
    // remain.
    m.set(box, "filters", m.array({}));
    EXPECT_TRUE(m.object("box").filters().empty());
}

TEST(ScriptFilters, TextFieldsTakeFiltersToo)
{
    V8Movie m(boxesV8());
    // The arguments are the name, the depth, then x, y, width and height.
    const Value field = m.call(
        m.clip("_root"), "createTextField", {Value("label"), Value(10), Value(0), Value(0), Value(100), Value(20)});
    ASSERT_TRUE(field.isObject());
    m.set(field, "filters", m.array({m.make("filters", "DropShadowFilter")}));
    // The check goes through the display object behind the script's field, so it sees what the
    // renderer will use and not what the getter answers.
    flash::DisplayObject* shown = m.e().clipOf(field);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->filters().size(), 1u);
    EXPECT_EQ(shown->filters()[0].kind, flash::Filter::Kind::DropShadow);
    // The default angle holds nine decimals of radians, 0.785398163, which is about 4e-10 short of
    // a quarter of pi. The tolerance has to be wider than that gap.
    EXPECT_NEAR(shown->filters()[0].angle, std::numbers::pi / 4, 1e-9) << "degrees to the renderer's radians";
}

TEST(ScriptFilters, FiltersATimelinePlacedReadAsScriptFilters)
{
    // PlaceObject3 with one blur of 8 x 4 pixels, two passes.
    const std::vector<std::uint8_t> blur = {1, 1, 0, 0, 8, 0, 0, 0, 4, 0, 2 << 3};
    // The filter comes in with the movie's own data, so no script has assigned `filters` when the
    // property is first read. The getter has to build the script object from the renderer's filter
    // alone.
    V8Movie m(boxesV8(blur));
    const Value read = m.get(m.clip("box"), "filters");
    ASSERT_EQ(m.num(read, "length"), 1);
    const Value f = m.get(read, "0");
    // The object must be of the matching script class, not a plain object with the same fields.
    EXPECT_TRUE(m.e().instanceOf(f, m.cls("filters", "BlurFilter").o));
    EXPECT_EQ(m.num(f, "blurX"), 8);
    EXPECT_EQ(m.num(f, "blurY"), 4);
    EXPECT_EQ(m.num(f, "quality"), 2);
}

TEST(ScriptFilters, ScriptFiltersRenderThroughTheRenderer)
{
    V8Movie m(boxesV8());
    // This frame is kept as the reference: the last check reads it again to show that the blur,
    // and not the drawing itself, changed the edge. Masking with 0xffffff leaves out the alpha
    // byte of a pixel, so only the colours are compared.
    const QImage before = m.frame();
    // Just outside the right edges of "box" (50..90) and "plain" (200..240).
    EXPECT_EQ(before.pixel(93, 70) & 0xffffff, 0xffffffu);

    m.set(m.clip("box"), "filters",
        m.array({m.make("filters", "GlowFilter", {Value(0x0000FF), Value(1), Value(12), Value(12), Value(4)})}));
    const QImage glowing = m.frame();
    // The pixel lies three to the right of the box's edge at 90, well within reach of a blur of
    // 12.
    const QRgb halo = glowing.pixel(93, 70);
    // On the white background blue and red are equal, so blue can only exceed red where the glow
    // has tinted the pixel.
    EXPECT_GT(qBlue(halo), qRed(halo)) << describe(halo) << ": a blue glow around the box";
    // The same distance from the other box, this guards against a filter leaking to a clip it was
    // not assigned to.
    EXPECT_EQ(glowing.pixel(243, 70) & 0xffffff, 0xffffffu) << "the plain box has none";
    EXPECT_EQ(glowing.pixel(70, 70) & 0xffffff, 0xff0000u) << "the box itself is drawn over its glow";

    m.set(m.clip("plain"), "filters", m.array({m.make("filters", "BlurFilter", {Value(16), Value(16), Value(1)})}));
    const QImage blurred = m.frame();
    // One pixel inside the left edge at 200, where the blur mixes the box's red with what lies
    // outside it.
    const QRgb edge = blurred.pixel(201, 70);
    EXPECT_NE(edge & 0xffffff, 0xff0000u) << describe(edge) << ": the blurred edge is lighter";
    // Three pixels outside the edge, so the filtered image must be larger than the clip's own
    // bounds.
    EXPECT_NE(blurred.pixel(197, 70) & 0xffffff, 0xffffffu) << "and spreads outside";
    EXPECT_EQ(before.pixel(201, 70) & 0xffffff, 0xff0000u);
}

TEST(ScriptFilters, DisplacementMapMovesPixelsByItsChannels)
{
    // A map of full red, read as the x component at scale 20, takes each
    // pixel of "box" (50..90) from about 10 pixels to its right; near the
    // right edge that falls outside the box, where the mode decides.
    struct Case {
        const char* mode;
        QRgb farRight; // what (85, 70) shows
    };
    for (const Case& c : {Case{"color", 0x00ff00u}, Case{"ignore", 0xff0000u}}) {
        V8Movie m(boxesV8());
        // The map is as wide as the box, 40 pixels, so the displacement covers its full width.
        const Value map = m.make("display", "BitmapData", {Value(40), Value(40), Value(false), Value(0xFF0000)});
        const Value at = m.make("geom", "Point", {Value(0), Value(0)});
        // With a vertical scale of 0 the pixels move sideways only. The mode comes from the table,
        // and the green colour after it is used only in "color" mode.
        m.set(m.clip("box"), "filters",
            m.array({m.make("filters", "DisplacementMapFilter",
                {map, at, Value(1), Value(1), Value(20), Value(0), Value(c.mode), Value(0x00FF00), Value(1)})}));
        const QImage f = m.frame();
        // The source for x 85 lies near 95, past the edge at 90. "color" fills the pixel with the
        // given green, while "ignore" leaves the box's own red in place.
        EXPECT_EQ(f.pixel(85, 70) & 0xffffff, c.farRight) << c.mode;
        // The source for x 60 lies near 70, still inside the box, so both modes show red.
        EXPECT_EQ(f.pixel(60, 70) & 0xffffff, 0xff0000u) << c.mode << ": taken from inside the box";
        EXPECT_EQ(f.pixel(95, 70) & 0xffffff, 0xffffffu) << c.mode << ": the box does not grow";
    }
}

TEST(ScriptFilters, ADefaultBevelLightsTheEdgesFacingItsAngle)
{
    // White highlight, black shadow, light from 45 degrees: the top-left
    // edges of "box" (50..90) turn lighter, the bottom-right ones darker.
    V8Movie m(boxesV8());
    m.set(m.clip("box"), "filters", m.array({m.make("filters", "BevelFilter")}));
    const QImage f = m.frame();
    // Both samples lie two pixels inside the box, at its left and right edges, because the default
    // bevel type is "inner".
    const QRgb lit = f.pixel(52, 70), shaded = f.pixel(88, 70);
    // The box is pure red with no green, so only the white highlight can raise the green channel.
    EXPECT_GT(qGreen(lit), 60) << describe(lit) << ": the left edge takes the highlight";
    // A black shadow shows as a loss of red.
    EXPECT_LT(qRed(shaded), 200) << describe(shaded) << ": the right edge takes the shadow";
    // Green staying at 0 means that no highlight has reached the shaded side.
    EXPECT_EQ(qGreen(shaded), 0) << describe(shaded);
}

TEST(ScriptFilters, PackageAndPropertyAreVersion8Names)
{
    // Version 7 is the last one before these names exist, so it is the closest movie that must not
    // see them.
    swf::SwfBuilder b(7);
    b.showFrame();
    auto movie = parse(b.bytes());
    flash::PlayerCore core(movie);
    core.advanceFrame();
    flash::ScriptEngine& e = *core.engine();
    // The names have to be hidden and not merely unused: an older movie may test for them or use
    // them for its own variables.
    EXPECT_TRUE(e.getMember(Value(e.global), "flash").isUndefined());
    EXPECT_TRUE(e.getMember(Value(e.clipObject(e.root())), "filters").isUndefined());
}

// What the setters make of a value: angles wrap at a full turn, an alpha
// keeps whole 255ths, unknown placements are "full", unknown modes "wrap",
// displacement components are whole and scales bounded.
TEST(ScriptFilters, SettersNormaliseAsThePlayerDoes)
{
    V8Movie m(boxesV8());
    struct Case {
        const char* cls;
        const char* field;
        Value given;
        const char* expected;
    };
    // Angles keep their sign and fraction when whole turns are taken off: 366 gives 6 and -370
    // gives -10. Names are matched with their case, so "Inner" is unknown, and since the default
    // type is "inner", reading "full" shows that an unknown name replaces the old value.
    // Components are cut toward zero, -7.9 to -7, where rounding down would give -8. Scales keep
    // fractions but stop at 65535 either way.
    const std::vector<Case> cases = {
        {"DropShadowFilter", "angle", Value(366), "6"},
        {"DropShadowFilter", "angle", Value(-370), "-10"},
        {"DropShadowFilter", "angle", Value(359.5), "359.5"},
        {"DropShadowFilter", "alpha", Value(0.5), "0.498039215686275"},
        {"DropShadowFilter", "alpha", Value(2), "1"},
        {"BevelFilter", "type", Value("outer"), "outer"},
        {"BevelFilter", "type", Value("Inner"), "full"},
        {"GradientGlowFilter", "type", Value(3), "full"},
        {"DisplacementMapFilter", "mode", Value("ignore"), "ignore"},
        {"DisplacementMapFilter", "mode", Value("Clamp"), "wrap"},
        {"DisplacementMapFilter", "componentX", Value(-7.9), "-7"},
        {"DisplacementMapFilter", "scaleY", Value(-1e6), "-65535"},
        {"DisplacementMapFilter", "scaleY", Value(2.5), "2.5"},
    };
    for (const Case& c : cases) {
        const Value f = m.make("filters", c.cls);
        m.set(f, c.field, c.given);
        EXPECT_EQ(m.str(f, c.field), c.expected) << c.cls << "." << c.field << " = " << m.e().toString(c.given);
    }

    // A displacement map's point: whole pixels, a new Point at each read,
    // the origin for anything without both coordinates.
    const Value d = m.make("filters", "DisplacementMapFilter");
    // A plain object with x and y serves as a point; 3.7 is cut to 3.
    m.set(d, "mapPoint", m.object({{"x", Value(3.7)}, {"y", Value(-2)}}));
    EXPECT_EQ(m.str(d, "mapPoint"), "(x=3, y=-2)");
    EXPECT_NE(m.get(d, "mapPoint").o, m.get(d, "mapPoint").o);
    // With y missing, the x of 3 is not used either, and the earlier point (3, -2) does not
    // remain.
    m.set(d, "mapPoint", m.object({{"x", Value(3)}}));
    EXPECT_EQ(m.str(d, "mapPoint"), "(x=0, y=0)");
    m.set(d, "mapBitmap", Value(45));
    EXPECT_TRUE(m.get(d, "mapBitmap").isUndefined()) << "a bitmap or nothing";
}

// A convolution matrix keeps what it is given and grows, never shrinks, to
// its sides' cells.
TEST(ScriptFilters, ConvolutionMatrixGrowsToItsSides)
{
    V8Movie m(boxesV8());
    const Value f = m.make("filters", "ConvolutionFilter");
    struct Step {
        const char* field;
        Value given;
        const char* matrix;
    };
    // With matrixY still unset, two columns ask for no more cells, so "7" stays. Two rows then
    // make 2 x 2 = 4 cells, and zeros fill the rest. Five values are kept although four would do.
    // A string counts by its length, so "ab" gives two NaN cells and two zeros, while a number has
    // no elements and leaves only zeros. A width of 3.9 is cut to 3, making 3 x 2 = 6 cells.
    const std::vector<Step> steps = {
        {"matrix", m.array({Value(7)}), "7"},
        {"matrixX", Value(2), "7"},
        {"matrixY", Value(2), "7,0,0,0"},
        {"matrix", m.array({Value(1), Value(2), Value(3), Value(4), Value(5)}), "1,2,3,4,5"},
        {"matrix", Value("ab"), "NaN,NaN,0,0"},
        {"matrix", Value(12), "0,0,0,0"},
        {"matrixX", Value(3.9), "0,0,0,0,0,0"},
    };
    // All steps act on the same filter, so each expected matrix depends on the rows before it and
    // their order matters.
    for (const Step& s : steps) {
        m.set(f, s.field, s.given);
        EXPECT_EQ(m.str(f, "matrix"), s.matrix) << s.field << " = " << m.e().toString(s.given);
    }
}

// A gradient's colours make its stops; ratios can only take stops away;
// alphas fill what they leave out with opaque; values given beyond the stops
// wait for more colours.
TEST(ScriptFilters, GradientStopsFollowTheColours)
{
    V8Movie m(boxesV8());
    const Value f = m.make("filters", "GradientBevelFilter");
    struct Step {
        const char* field;
        Value given;
        const char* colors;
        const char* alphas;
        const char* ratios;
    };
    // Colours keep 24 bits, so -1 reads 16777215. Ratios are limited and cut to whole numbers: 300
    // gives 255 and 20.7 gives 20. An alpha of 0.5 is rounded up here, to 128/255, unlike the
    // 127/255 of a drop shadow. The single ratio 5 cuts the gradient to one stop, yet the second
    // alpha 1 and ratio 20 return once three colours are set, while the new third stop starts with
    // 0 for both. A value that is no array empties all three lists.
    const std::vector<Step> steps = {
        {"alphas", m.array({Value(1)}), "", "", ""},
        {"colors", m.array({Value(-1), Value(10)}), "16777215,10", "0,0", "0,0"},
        {"ratios", m.array({Value(300), Value(20.7), Value(9)}), "16777215,10", "0,0", "255,20"},
        {"alphas", m.array({Value(0.5)}), "16777215,10", "0.501960784313725,1", "255,20"},
        {"ratios", m.array({Value(5)}), "16777215", "0.501960784313725", "5"},
        {"colors", m.array({Value(1), Value(2), Value(3)}), "1,2,3", "0.501960784313725,1,0", "5,20,0"},
        {"colors", Value(4), "", "", ""},
    };
    // The steps build on one another in a single filter, and all three lists are checked after
    // each because setting one can change the others.
    for (const Step& s : steps) {
        m.set(f, s.field, s.given);
        const std::string what = std::string(s.field) + " = " + m.e().toString(s.given);
        EXPECT_EQ(m.str(f, "colors"), s.colors) << what;
        EXPECT_EQ(m.str(f, "alphas"), s.alphas) << what;
        EXPECT_EQ(m.str(f, "ratios"), s.ratios) << what;
    }
}

// A for..in loop over a filter lists its settings and clone, last listed first.
TEST(ScriptFilters, SettingsAreEnumerableInThePlayersOrder)
{
    V8Movie m(boxesV8());
    const Value f = m.make("filters", "BlurFilter");
    // The engine's list runs opposite to a script's loop, which therefore meets clone first and
    // blurX last.
    EXPECT_EQ(m.e().enumerate(f.o), (std::vector<std::string>{"blurX", "blurY", "quality", "clone"}));
}

} // namespace
