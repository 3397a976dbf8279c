// Filters a script makes: which versions have the classes, what every
// setting reads back after the constructor or a setter was given a value of
// every type, how gradient stops and matrices of odd lengths come out, what
// clone() and a clip's `filters` give back, and the answers and pixels of
// BitmapData.pixelDissolve over odd seeds, counts, rectangles and points.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// Looks the shared test value up by its label, so the object placed inside a list here is the same
// one that the value tables use. The label has to match everyValueType() to the letter: without a
// match the loop runs out and the list entry turns into undefined, which changes the recorded row.
Expr valueOf3()
{
    for (const TableValue& v : everyValueType())
        if (v.label == "{valueOf:3}")
            return valueOf(v);
    return undef();
}

// Emits the push by hand. 0x96 is the SWF push action, and its payload here is type 5, a Boolean,
// followed by one byte that is 1 or 0, so boolean(true) records {5, 1}. The flag is captured by
// value because the emitter runs after this function has returned.
Expr boolean(bool b)
{
    return [b](Code& a) { a.record(0x96, {5, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}
// The lookup happens while the movie runs, not while it is built, so the same code can be put into
// a movie whose version lacks the package.
Expr filters()
{
    return mem(var("flash"), "filters");
}
// An empty argument list is a constructor call without arguments. The defaults rows and the setter
// rows rely on that to get a filter nobody has touched yet.
Expr filter(const std::string& cls, std::vector<Expr> args)
{
    return makeAt(filters(), cls, std::move(args));
}
// InitArray takes the element count from the top of the stack and then the elements, so pushArgs
// has to run directly before it, with nothing pushed in between. The items are copied into the
// lambda because it outlives the parameter.
Expr array(std::vector<Expr> items)
{
    return [items](Code& a) {
        pushArgs(a, items);
        a.op(InitArray);
    };
}
// Shorthand for arrays that hold only numbers, NaN and infinities included. nums({}) is a real
// array of length 0, which is not the same argument as a missing one or undefined.
Expr nums(std::vector<double> items)
{
    std::vector<Expr> e;
    for (double d : items)
        e.push_back(num(d));
    return array(std::move(e));
}
// Puts one space between two values, so 3 and "m=1" come out as "3 m=1". Nested calls chain in the
// same way, which keeps the parts of a longer row apart.
Expr sep(Expr x, Expr y)
{
    return cat(cat(x, text(" ")), y);
}

// The field list does two jobs: it names the members to read back, and a field's index is also its
// argument position in the constructor.
struct FilterClass {
    std::string name;
    std::vector<std::string> fields; // in the constructor's order
};

// Two orders matter here. The classes are picked by position further down (0 is blur, 1 glow, 2
// drop shadow, 4 gradient glow), and valuesTable puts one undefined in front for each earlier
// field, so a field out of place would be tested through the wrong argument. The list is a local
// static, so it is built on the first call, which already happens while the tables below are
// initialised.
const std::vector<FilterClass>& filterClasses()
{
    static const std::vector<FilterClass> c = {
        {"BlurFilter", {"blurX", "blurY", "quality"}},
        {"GlowFilter", {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout"}},
        {"DropShadowFilter", {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality", "inner",
                                 "knockout", "hideObject"}},
        {"BevelFilter", {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX",
                            "blurY", "strength", "quality", "type", "knockout"}},
        {"GradientGlowFilter", {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "strength",
                                   "quality", "type", "knockout"}},
        {"GradientBevelFilter", {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "strength",
                                    "quality", "type", "knockout"}},
        {"ColorMatrixFilter", {"matrix"}},
        {"ConvolutionFilter",
            {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"DisplacementMapFilter",
            {"mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
    };
    return c;
}

// "name=value ..." for every setting of the filter in `f`.
Expr settings(const std::string& f, const FilterClass& c)
{
    // Builds the line on the stack. An empty string goes first so that each field can be appended
    // with the same steps: value text, StringAdd, a space, StringAdd. Exactly one string is left
    // at the end, with a trailing space, such as "blurX=2 blurY=2 quality=1 ". The filter is named
    // by variable because it is looked up again for each field.
    return [f, c](Code& a) {
        a.push("");
        for (const std::string& n : c.fields) {
            cat(text(n + "="), mem(var(f), n))(a);
            a.op(StringAdd).push(" ").op(StringAdd);
        }
    };
}

// Gives `log` an empty string before the first row, so that it is never read while undefined. It
// has to come before any other code of the table.
void start(Code& a)
{
    set(a, "log", text(""));
}
// Puts everything gathered in `a` into one action block and shows the frame. Rows added to `a`
// after this call would not reach the movie.
void done(swf::SwfBuilder& movie, const Code& a)
{
    movie.doAction(a.actions()).showFrame();
}

// Which versions have the package and its classes, and a new filter's
// defaults.
const BehaviourTable kClasses{"media-filter-classes", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
                                  // The version argument is ignored: the three versions run the
                                  // same actions, and the differences lie only in what they
                                  // answer. That is why nothing here may depend on the package
                                  // being there.
                                  Code a;
                                  start(a);
                                  row(a, "flash", typeOf(var("flash")));
                                  row(a, "flash.filters", typeOf(filters()));
                                  row(a, "BitmapFilter", typeOf(mem(filters(), "BitmapFilter")));
                                  // Asks the same name of the root clip, which separates the
                                  // `filters` property of a clip from the package of that name.
                                  row(a, "_root.filters", typeOf(mem(var("_root"), "filters")));
                                  for (const FilterClass& c : filterClasses()) {
                                      row(a, c.name, typeOf(mem(filters(), c.name)));
                                      set(a, "f", filter(c.name, {}));
                                      // The type of `f` is logged before its settings are read, so
                                      // a class that could not be constructed shows up here and is
                                      // not mistaken for one with undefined defaults.
                                      row(a, "new " + c.name, typeOf(var("f")));
                                      row(a, "defaults " + c.name, settings("f", c));
                                      row(a, "clone " + c.name, typeOf(method(var("f"), "clone", {})));
                                  }
                                  done(movie, a);
                              }};

// One table per class: each setting given every value type, once through
// the constructor (earlier arguments undefined) and once through its setter.
BehaviourTable valuesTable(const FilterClass& c)
{
    // Derives the table's name from the class: "GlowFilter" is lowered to "glowfilter", the last
    // six letters are dropped, and the table is "media-filter-values-glow". This needs each class
    // name to end in "Filter", and renaming a class here also renames its table.
    std::string stem = "media-filter-values-";
    for (char ch : c.name)
        stem += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    stem.resize(stem.size() - std::string("filter").size());
    return {stem, {8}, [c](swf::SwfBuilder& movie, int) {
                Code a;
                start(a);
                // The rows run field by field, then value by value, with a constructor row
                // directly followed by its setter row, so the two can be compared side by side.
                for (std::size_t i = 0; i < c.fields.size(); ++i) {
                    const std::string& n = c.fields[i];
                    for (const TableValue& v : everyValueType()) {
                        // Pads with one undefined per earlier argument so that the value lands on
                        // this field. For `alpha` of GlowFilter i is 1, and the call becomes new
                        // GlowFilter(undefined, v).
                        std::vector<Expr> args(i, undef());
                        args.push_back(valueOf(v));
                        set(a, "f", filter(c.name, args));
                        row(a, "new " + n + "=" + v.label, mem(var("f"), n));
                        set(a, "f", filter(c.name, {}));
                        // The setter works on a filter made anew without arguments. Reusing the
                        // one from the constructor row would hide a setter that ignores its value,
                        // since the same value would already be there.
                        setMember(a, var("f"), n, valueOf(v));
                        row(a, "set " + n + "=" + v.label, mem(var("f"), n));
                    }
                }
                done(movie, a);
            }};
}

// The index is the class's position in filterClasses(). Inserting a class in the middle of that
// list would shift the tables that follow onto other classes, so a new class belongs at the end,
// with a table and a test of its own.
const BehaviourTable kBlur = valuesTable(filterClasses()[0]);
const BehaviourTable kGlow = valuesTable(filterClasses()[1]);
const BehaviourTable kDropShadow = valuesTable(filterClasses()[2]);
const BehaviourTable kBevel = valuesTable(filterClasses()[3]);
const BehaviourTable kGradientGlow = valuesTable(filterClasses()[4]);
const BehaviourTable kGradientBevel = valuesTable(filterClasses()[5]);
const BehaviourTable kColorMatrix = valuesTable(filterClasses()[6]);
const BehaviourTable kConvolution = valuesTable(filterClasses()[7]);
const BehaviourTable kDisplacementMap = valuesTable(filterClasses()[8]);

// Gradient stops of mismatched lengths and odd entries, matrices of the
// wrong length, and what changing one list does to the others.
const BehaviourTable kLists{
    "media-filter-lists", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        // Prints the three lists together in every stops row, because setting one of them may
        // change the length of the others. An array turns into text with commas, so a row reads
        // like "c=1,2 a=1,1 r=0,255".
        auto stops = [](const std::string& f) {
            return sep(sep(cat(text("c="), mem(var(f), "colors")), cat(text("a="), mem(var(f), "alphas"))),
                cat(text("r="), mem(var(f), "ratios")));
        };
        // The labels are more than row names: `pick` below finds alphas and ratios by them, so
        // "[]", "[1]", "[1,2]" and "[1,2,3]" must stay in this list. The last two entries are not
        // arrays at all: a string, and an object that only has a length and numbered members.
        const std::vector<std::pair<std::string, Expr>> lists = {{"[]", nums({})}, {"[1]", nums({1})},
            {"[1,2]", nums({1, 2})}, {"[1,2,3]", nums({1, 2, 3})}, {"[0x1FF0000,-1,0.5]", nums({0x1FF0000, -1, 0.5})},
            {"[NaN,Infinity,1e20]", nums({NAN, INFINITY, 1e20})}, {"[2,-0.5,0.25]", nums({2, -0.5, 0.25})},
            {"[300,-5,127.5]", nums({300, -5, 127.5})}, {"['12','x',null]", array({text("12"), text("x"), null()})},
            {"[undefined,true,{valueOf:3}]", array({undef(), boolean(true), valueOf3()})},
            {"17 items", nums({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})}, {"'abc'", text("abc")},
            {"{length:2}", object({{"length", num(2)}, {"0", num(7)}, {"1", num(9)}})}};
        for (const char* cls : {"GradientGlowFilter", "GradientBevelFilter"}) {
            // Crosses the 13 colour lists with three alpha and three ratio lists, which gives 117
            // constructor rows per class. Distance 4 and angle 45 are only there to move the
            // colours to the third argument.
            for (const auto& [cl, c] : lists)
                for (const char* al : {"[]", "[1]", "[1,2,3]"})
                    for (const char* rl : {"[]", "[1,2]", "[1,2,3]"}) {
                        // Turns a label back into its list. An unknown label would quietly give
                        // undefined, so the label arrays in the two loops above have to agree with
                        // `lists`.
                        auto pick = [&](const char* l) {
                            for (const auto& [label, e] : lists)
                                if (label == l)
                                    return e;
                            return undef();
                        };
                        set(a, "f", filter(cls, {num(4), num(45), c, pick(al), pick(rl)}));
                        row(a, std::string(cls) + " new c=" + cl + " a=" + al + " r=" + rl, stops("f"));
                    }
            for (const auto& [label, l] : lists) {
                // Each setter row starts from a new filter with three complete stops, so a change
                // in the two lists that were not set can only come from the setter under test.
                for (const char* n : {"alphas", "ratios", "colors"}) {
                    set(a, "f",
                        filter(cls, {num(4), num(45), nums({1, 2, 3}), nums({0.1, 0.5, 0.9}), nums({0, 128, 255})}));
                    setMember(a, var("f"), n, l);
                    row(a, std::string(cls) + " set " + n + "=" + label, stops("f"));
                }
            }
            // Stops set one list at a time on a new filter.
            set(a, "f", filter(cls, {}));
            row(a, std::string(cls) + " new", stops("f"));
            // From here to the last stops row the same `f` is carried along, so the order of these
            // steps is part of the test. Ratios go in while the new filter has no colours from the
            // script, and alphas follow before colours do.
            setMember(a, var("f"), "ratios", nums({0, 255}));
            row(a, std::string(cls) + " ratios first", stops("f"));
            setMember(a, var("f"), "alphas", nums({1, 0.5}));
            row(a, std::string(cls) + " then alphas", stops("f"));
            setMember(a, var("f"), "colors", nums({0xFF, 0xFF00}));
            row(a, std::string(cls) + " then colors", stops("f"));
            // Gives the same ratios as in the first step once more, now that colours have been
            // set, so the two rows show whether the order of the setters matters.
            setMember(a, var("f"), "ratios", nums({0, 255}));
            row(a, std::string(cls) + " then ratios", stops("f"));
            // Goes from two colours to four without touching the other lists, to show what the
            // added stops get for alpha and ratio.
            setMember(a, var("f"), "colors", nums({1, 2, 3, 4}));
            row(a, std::string(cls) + " more colors", stops("f"));
            set(a, "g", mem(var("f"), "colors"));
            // Writes into the array that the getter returned, not into the filter. If the getter
            // handed out its own storage, the first colour in the next row would be 99 instead of
            // 1.
            setMember(a, var("g"), "0", num(99));
            row(a, std::string(cls) + " array is a copy", stops("f"));
        }
        // Colour matrices of every length.
        for (const auto& [label, l] : lists) {
            set(a, "f", filter("ColorMatrixFilter", {l}));
            // Reads the matrix after the constructor, and below after the setter on a fresh
            // filter, so a list that the two treat differently gives two different rows.
            row(a, "ColorMatrixFilter new " + label, mem(var("f"), "matrix"));
            set(a, "f", filter("ColorMatrixFilter", {}));
            setMember(a, var("f"), "matrix", l);
            row(a, "ColorMatrixFilter set " + label, mem(var("f"), "matrix"));
        }
        set(a, "f",
            filter("ColorMatrixFilter",
                {nums({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})}));
        // A colour matrix has 4 rows of 5, which is 20 entries, so this list is one too long. The
        // values count up from 1, so the row shows which entries were kept.
        row(a, "ColorMatrixFilter new 21 items", mem(var("f"), "matrix"));
        // Convolution matrices against their sides.
        const std::vector<std::pair<std::string, std::vector<Expr>>> convs = {{"()", {}}, {"(3,3)", {num(3), num(3)}},
            {"(2,2,[1])", {num(2), num(2), nums({1})}}, {"(1,2,[1,2,3])", {num(1), num(2), nums({1, 2, 3})}},
            {"(2.7,1.2,[1,2,3])", {num(2.7), num(1.2), nums({1, 2, 3})}},
            {"(-1,3,[1,2])", {num(-1), num(3), nums({1, 2})}}, {"(16,1)", {num(16), num(1)}},
            {"(3,3,[NaN,'2',null])", {num(3), num(3), array({num(NAN), text("2"), null()})}},
            {"(0,0,[1,2])", {num(0), num(0), nums({1, 2})}}, {"(1,1,'abc')", {num(1), num(1), text("abc")}}};
        // The first two arguments are the sides and the third is the matrix, so each case sets the
        // number of cells against the number of entries: (2,2,[1]) has 1 entry for 4 cells, and
        // (1,2,[1,2,3]) has 3 entries for 2. Both sides are printed too, because 2.7 or -1 may not
        // read back as given.
        for (const auto& [label, args] : convs) {
            set(a, "f", filter("ConvolutionFilter", args));
            row(a, "ConvolutionFilter new" + label,
                sep(sep(mem(var("f"), "matrixX"), mem(var("f"), "matrixY")), cat(text("m="), mem(var("f"), "matrix"))));
        }
        set(a, "f", filter("ConvolutionFilter", {num(2), num(2), nums({1, 2, 3, 4})}));
        // The next steps share one filter. Four entries fill 2 by 2; a width of 3 asks for 6
        // cells, and a width of 1 then leaves 2. Whether entries dropped or added on the way come
        // back is visible only because the filter is not rebuilt.
        setMember(a, var("f"), "matrixX", num(3));
        row(a, "ConvolutionFilter widen", sep(mem(var("f"), "matrixX"), cat(text("m="), mem(var("f"), "matrix"))));
        setMember(a, var("f"), "matrixX", num(1));
        row(a, "ConvolutionFilter narrow", sep(mem(var("f"), "matrixX"), cat(text("m="), mem(var("f"), "matrix"))));
        // Sets one entry while the sides are still 1 by 2 from the step before, so the matrix is
        // one entry short.
        setMember(a, var("f"), "matrix", nums({5}));
        row(a, "ConvolutionFilter short matrix",
            sep(mem(var("f"), "matrixX"), cat(text("m="), mem(var("f"), "matrix"))));
        done(movie, a);
    }};

// clone() and a clip's `filters`.
const BehaviourTable kClip{
    "media-filter-clip", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        set(a, "m", method(var("_root"), "createEmptyMovieClip", {text("m"), num(1)}));
        // For each class `f` is the original, `k` its clone and `g` what the clip hands back. All
        // three are overwritten on the next round, so the rows of a class have to stay inside its
        // round.
        for (const FilterClass& c : filterClasses()) {
            set(a, "f", filter(c.name, {}));
            set(a, "k", method(var("f"), "clone", {}));
            row(a, "clone " + c.name, sep(typeOf(var("k")), settings("k", c)));
            // Compares with 0x66, the SWF strict equality action, which for objects is true only
            // when both are the same object. A clone that really is a new object gives false.
            row(a, "clone is new " + c.name, [](Code& x) {
                var("k")(x);
                var("f")(x);
                x.op(0x66);
            });
            // 0x54 is the SWF instanceof action. It wants the object pushed first and the class on
            // top of it.
            row(a, "clone instanceof " + c.name, [c](Code& x) {
                var("k")(x);
                mem(filters(), c.name)(x);
                x.op(0x54);
            });
            // Sends the filter through the clip: it is assigned inside an array, and the first
            // element of what the clip then answers is read back into `g` for the next three rows.
            setMember(a, var("m"), "filters", array({var("f")}));
            set(a, "g", mem(mem(var("m"), "filters"), "0"));
            row(a, "filters back " + c.name, sep(typeOf(var("g")), settings("g", c)));
            row(a, "filters back is new " + c.name, [](Code& x) {
                var("g")(x);
                var("f")(x);
                x.op(0x66);
            });
            row(a, "filters back instanceof " + c.name, [c](Code& x) {
                var("g")(x);
                mem(filters(), c.name)(x);
                x.op(0x54);
            });
        }
        // Spells the pair type out once, so the mixed entries below all become the same kind of
        // pair.
        auto list = [](const std::string& label, const Expr& v) { return std::pair<std::string, Expr>{label, v}; };
        const std::vector<std::pair<std::string, Expr>> given = {
            list("[]", array({})),
            list("[blur,5,'x',glow]", array({filter("BlurFilter", {}), num(5), text("x"), filter("GlowFilter", {})})),
            list("[null,undefined,{},blur]", array({null(), undef(), object({}), filter("BlurFilter", {})})),
            list("[{blurX:3}]", array({object({{"blurX", num(3)}})})),
            list("[_root,[blur]]", array({var("_root"), array({filter("BlurFilter", {})})})),
            list("blur", filter("BlurFilter", {})),
            list("'abc'", text("abc")),
            list("null", null()),
            list("undefined", undef()),
            list("{length:1,0:blur}", object({{"length", num(1)}, {"0", filter("BlurFilter", {})}})),
        };
        for (const auto& [label, v] : given) {
            // Puts a known filter on the clip first. If the value that follows is ignored, the row
            // still shows one filter; if it clears the list, the length is 0. Without this step
            // the result of the previous case would leak into the row.
            setMember(a, var("m"), "filters", array({filter("DropShadowFilter", {})}));
            setMember(a, var("m"), "filters", v);
            set(a, "g", mem(var("m"), "filters"));
            // Logs the type and length of the list, then the type and blurX of its first element.
            // For [{blurX:3}] a blurX of 3 would mean that the plain object had been taken over as
            // it is.
            row(a, "filters=" + label,
                sep(sep(typeOf(var("g")), mem(var("g"), "length")),
                    sep(typeOf(mem(var("g"), "0")), mem(mem(var("g"), "0"), "blurX"))));
        }
        // A filter changed after it was given changes nothing on the clip.
        set(a, "f", filter("BlurFilter", {num(2), num(2)}));
        setMember(a, var("m"), "filters", array({var("f")}));
        // The change comes after the assignment and is made on the script's own filter. The row
        // below asks the clip again and so reads 2 if the clip kept its own state, and 9 if it
        // still shared `f`.
        setMember(a, var("f"), "blurX", num(9));
        row(a, "filters after change", mem(mem(mem(var("m"), "filters"), "0"), "blurX"));
        // Odd values read back through the clip.
        set(a, "f", filter("GlowFilter", {num(0x123456), num(0.3), num(2.5), num(300), num(1.7), num(2.6)}));
        // The glow carries a blurY of 300, a strength of 1.7 and a fractional quality of 2.6.
        // Reading it through the clip shows any rounding or limiting beyond what the filter's own
        // setters do.
        setMember(a, var("m"), "filters", array({var("f")}));
        set(a, "g", mem(mem(var("m"), "filters"), "0"));
        row(a, "filters glow odd back", settings("g", filterClasses()[1]));
        set(a, "f", filter("DropShadowFilter", {num(2.5), num(400), num(-1), num(0.001)}));
        // The shadow is given an angle of 400, a colour of -1 and an alpha of 0.001: an angle past
        // a full turn, a negative colour and an alpha close to zero.
        setMember(a, var("m"), "filters", array({var("f")}));
        set(a, "g", mem(mem(var("m"), "filters"), "0"));
        row(a, "filters shadow odd back", settings("g", filterClasses()[2]));
        set(a, "f",
            filter("GradientGlowFilter",
                {num(1), num(-30), nums({0xFF0000, 0xFF}), nums({0.33, 0.66}), nums({10.4, 200.6})}));
        // The gradient has a negative angle, alphas of 0.33 and 0.66, and ratios of 10.4 and
        // 200.6, so lost fractions can be seen in both lists.
        setMember(a, var("m"), "filters", array({var("f")}));
        set(a, "g", mem(mem(var("m"), "filters"), "0"));
        row(a, "filters gradient odd back", settings("g", filterClasses()[4]));
        done(movie, a);
    }};

// pixelDissolve: its answer and which pixels it takes. The target is 4x4 of
// colour 0, the source 4x4 of colour 1; a row maps the target's pixels
// (getPixel: 0 untouched, 1 from the source, 2 the fill colour).
Expr pixelMap(const std::string& b, int w, int h)
{
    // Reads the bitmap row by row into one string, with a slash between rows and none at the end,
    // so an untouched 4 by 4 target is "0000/0000/0000/0000". The colours used are 0, 1 and 2, so
    // each pixel is one digit and its position in the text gives its place.
    return [b, w, h](Code& a) {
        a.push("");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                method(var(b), "getPixel", {num(x), num(y)})(a);
                a.op(StringAdd);
                // True only at the last pixel of a row that has another row below it. For 5 by 3
                // this adds a slash after pixels 5 and 10.
                if (x + 1 == w && y + 1 < h)
                    a.push("/").op(StringAdd);
            }
    };
}

const BehaviourTable kDissolve{
    "media-filter-dissolve", {8}, [](swf::SwfBuilder& movie, int) {
        Code a;
        start(a);
        set(a, "s", bitmap({num(4), num(4), boolean(false), num(1)}));
        // Replaces the target by a clean one. pixelDissolve changes its target in place, so rows
        // that are meant to stand alone need this first.
        auto fresh = [](Code& c) { set(c, "t", bitmap({num(4), num(4), boolean(false), num(0)})); };
        auto dissolve = [&](const std::string& label, std::vector<Expr> args) {
            fresh(a);
            // The call has to be emitted before pixelMap, because the map must show the bitmap as
            // the call left it. The answer comes first in the row, then the map.
            row(a, label, sep(method(var("t"), "pixelDissolve", args), pixelMap("t", 4, 4)));
        };
        // Besides small seeds there are fractions, text and the 32-bit edges: 2147483647 is the
        // largest signed value, and 4294967296 is one more than the largest unsigned one.
        const std::vector<std::pair<std::string, Expr>> seeds = {{"0", num(0)}, {"1", num(1)}, {"2", num(2)},
            {"7", num(7)}, {"16", num(16)}, {"-1", num(-1)}, {"-16", num(-16)}, {"0.5", num(0.5)}, {"1.9", num(1.9)},
            {"NaN", num(NAN)}, {"Infinity", num(INFINITY)}, {"12345", num(12345)}, {"2147483647", num(2147483647.0)},
            {"4294967296", num(4294967296.0)}, {"'5'", text("5")}, {"undefined", undef()}};
        // The target has 16 pixels, so 16 asks for exactly all of them, while 17 and 100 ask for
        // more than there are.
        const std::vector<std::pair<std::string, Expr>> counts = {{"0", num(0)}, {"1", num(1)}, {"3", num(3)},
            {"8", num(8)}, {"16", num(16)}, {"17", num(17)}, {"100", num(100)}, {"-1", num(-1)}, {"-5", num(-5)},
            {"2.5", num(2.5)}, {"2.9", num(2.9)}, {"NaN", num(NAN)}, {"'4'", text("4")}, {"undefined", undef()}};
        for (const auto& [sl, sv] : seeds)
            for (const auto& [cl, cv] : counts)
                dissolve("seed=" + sl + " n=" + cl, {var("s"), rect(0, 0, 4, 4), point(0, 0), sv, cv});
        // Defaults, the fill colour and dissolving a bitmap into itself.
        dissolve("(s,r,p)", {var("s"), rect(0, 0, 4, 4), point(0, 0)});
        dissolve("(s,r,p,3)", {var("s"), rect(0, 0, 4, 4), point(0, 0), num(3)});
        // `t` is read when the row runs, after the clean target was made, so source and target are
        // the same bitmap here. The fill colour 2 then marks the pixels taken, which the bitmap's
        // own colour could not show.
        dissolve("self (t,r,p,3,5,2)", {var("t"), rect(0, 0, 4, 4), point(0, 0), num(3), num(5), num(2)});
        dissolve("self (t,r,p,3,5)", {var("t"), rect(0, 0, 4, 4), point(0, 0), num(3), num(5)});
        dissolve("(s,r,p,3,5,2)", {var("s"), rect(0, 0, 4, 4), point(0, 0), num(3), num(5), num(2)});
        // Rectangles and points.
        const std::vector<std::pair<std::string, std::vector<Expr>>> places = {
            {"r(1,1,2,2) p(0,0)", {rect(1, 1, 2, 2), point(0, 0)}},
            {"r(0,0,2,2) p(1,1)", {rect(0, 0, 2, 2), point(1, 1)}},
            {"r(0,0,4,4) p(2,2)", {rect(0, 0, 4, 4), point(2, 2)}},
            {"r(0,0,4,4) p(-2,-1)", {rect(0, 0, 4, 4), point(-2, -1)}},
            {"r(-2,-2,4,4) p(0,0)", {rect(-2, -2, 4, 4), point(0, 0)}},
            {"r(0,0,9,9) p(0,0)", {rect(0, 0, 9, 9), point(0, 0)}},
            {"r(0.5,0.5,2.5,2.5) p(0,0)", {rect(0.5, 0.5, 2.5, 2.5), point(0, 0)}},
            {"r(0,0,2,2) p(1.7,0.2)", {rect(0, 0, 2, 2), point(1.7, 0.2)}},
            {"r(0,0,0,4) p(0,0)", {rect(0, 0, 0, 4), point(0, 0)}},
            {"r(0,0,-2,2) p(0,0)", {rect(0, 0, -2, 2), point(0, 0)}},
            {"r(5,5,2,2) p(0,0)", {rect(5, 5, 2, 2), point(0, 0)}},
            {"r(0,0,4,4) p(4,4)", {rect(0, 0, 4, 4), point(4, 4)}},
            {"{x,y,w,h} {x,y}", {object({{"x", num(0)}, {"y", num(0)}, {"width", num(2)}, {"height", num(2)}}),
                                    object({{"x", num(1)}, {"y", num(1)}})}},
            {"null p(0,0)", {null(), point(0, 0)}}, {"r(0,0,2,2) null", {rect(0, 0, 2, 2), null()}}};
        // Each place runs twice: 3 pixels show which are taken first, and 100, more than the 16 in
        // the target, shows the whole area that the rectangle and the point can reach.
        for (const auto& [label, rp] : places)
            for (double n : {3.0, 100.0}) {
                // Puts the arguments in the method's order: source, rectangle, point, then seed 5
                // and the count. The place supplies exactly the two in the middle.
                std::vector<Expr> args{var("s")};
                args.insert(args.end(), rp.begin(), rp.end());
                args.push_back(num(5));
                args.push_back(num(n));
                dissolve(label + " n=" + std::to_string(static_cast<int>(n)), args);
            }
        // A bigger source and a smaller one.
        set(a, "big", bitmap({num(8), num(8), boolean(false), num(1)}));
        // The rectangle starts at 2 and is 8 wide on a source of 8, so it runs past the edge and 6
        // by 6 pixels of it exist, still enough to cover the target.
        dissolve("big r(2,2,8,8)", {var("big"), rect(2, 2, 8, 8), point(0, 0), num(5), num(100)});
        set(a, "small", bitmap({num(2), num(2), boolean(false), num(1)}));
        // Here the source has 4 pixels for a rectangle of 16, so the row shows what happens where
        // the source has nothing to give.
        dissolve("small r(0,0,4,4)", {var("small"), rect(0, 0, 4, 4), point(0, 0), num(5), num(100)});
        dissolve("small r(0,0,4,4) p(1,1)", {var("small"), rect(0, 0, 4, 4), point(1, 1), num(5), num(100)});
        // Transparent bitmaps: the fill colour's alpha and the source's.
        set(a, "ta", bitmap({num(2), num(1), boolean(true), num(0x80000001)}));
        set(a, "tt", bitmap({num(2), num(1), boolean(true), num(0x40000000)}));
        // These rows use getPixel32, because getPixel leaves the alpha out. The bitmap has two
        // pixels and the count is 2, so both are asked for in one call.
        row(a, "transparent from source",
            sep(method(var("tt"), "pixelDissolve", {var("ta"), rect(0, 0, 2, 1), point(0, 0), num(3), num(2)}),
                sep(method(var("tt"), "getPixel32", {num(0), num(0)}),
                    method(var("tt"), "getPixel32", {num(1), num(0)}))));
        set(a, "tt", bitmap({num(2), num(1), boolean(true), num(0x40000000)}));
        // Works on a new `tt`, since the row before has already changed the old one. The source is
        // the target itself, so the fill colour with its alpha of 0x80 comes into play.
        row(a, "transparent fill",
            sep(method(var("tt"), "pixelDissolve",
                    {var("tt"), rect(0, 0, 2, 1), point(0, 0), num(3), num(2), num(0x80FF0000)}),
                sep(method(var("tt"), "getPixel32", {num(0), num(0)}),
                    method(var("tt"), "getPixel32", {num(1), num(0)}))));
        // Successive calls feeding the answer back: the sequence of seeds and
        // the pixels taken so far.
        for (const auto& [label, n] : std::vector<std::pair<std::string, double>>{{"1", 1}, {"3", 3}, {"5", 5}}) {
            // The target is made once per chain and not inside the loop, so the map in each row
            // shows the pixels from all calls so far.
            fresh(a);
            set(a, "seed", num(0));
            // Each call gets the answer of the last one as its seed. With 3 pixels per call the
            // seven calls ask for 21, more than the 16 there are, so the chain also shows what
            // happens after the area is used up.
            for (int i = 0; i < 7; ++i) {
                set(a, "seed",
                    method(var("t"), "pixelDissolve", {var("s"), rect(0, 0, 4, 4), point(0, 0), var("seed"), num(n)}));
                row(a, "chain n=" + label + " #" + std::to_string(i), sep(var("seed"), pixelMap("t", 4, 4)));
            }
        }
        fresh(a);
        set(a, "seed", num(12345));
        // The area is 3 by 2, so 6 pixels at 2 per call are used up after three calls if none
        // repeats. The other three calls show how the sequence goes on.
        for (int i = 0; i < 6; ++i) {
            set(a, "seed",
                method(var("t"), "pixelDissolve", {var("s"), rect(1, 0, 3, 2), point(1, 0), var("seed"), num(2)}));
            row(a, "chain r(1,0,3,2) #" + std::to_string(i), sep(var("seed"), pixelMap("t", 4, 4)));
        }
        // A wider bitmap: the sequence over a width that is not a power of two.
        set(a, "w", bitmap({num(5), num(3), boolean(false), num(0)}));
        set(a, "ws", bitmap({num(5), num(3), boolean(false), num(1)}));
        set(a, "seed", num(9));
        // Five calls of 3 pixels ask for exactly the 15 pixels of this bitmap, so the last map is
        // full only if no pixel was taken twice.
        for (int i = 0; i < 5; ++i) {
            set(a, "seed",
                method(var("w"), "pixelDissolve", {var("ws"), rect(0, 0, 5, 3), point(0, 0), var("seed"), num(3)}));
            row(a, "chain 5x3 #" + std::to_string(i), sep(var("seed"), pixelMap("w", 5, 3)));
        }
        done(movie, a);
    }};

// One test per table, so a filtered run can pick a single class and a failure names the table it
// comes from.
TEST(BehaviourTables, MediaFilterClasses)
{
    expectTableMatches(kClasses);
}
TEST(BehaviourTables, MediaFilterValuesBlur)
{
    expectTableMatches(kBlur);
}
TEST(BehaviourTables, MediaFilterValuesGlow)
{
    expectTableMatches(kGlow);
}
TEST(BehaviourTables, MediaFilterValuesDropShadow)
{
    expectTableMatches(kDropShadow);
}
TEST(BehaviourTables, MediaFilterValuesBevel)
{
    expectTableMatches(kBevel);
}
TEST(BehaviourTables, MediaFilterValuesGradientGlow)
{
    expectTableMatches(kGradientGlow);
}
TEST(BehaviourTables, MediaFilterValuesGradientBevel)
{
    expectTableMatches(kGradientBevel);
}
TEST(BehaviourTables, MediaFilterValuesColorMatrix)
{
    expectTableMatches(kColorMatrix);
}
TEST(BehaviourTables, MediaFilterValuesConvolution)
{
    expectTableMatches(kConvolution);
}
TEST(BehaviourTables, MediaFilterValuesDisplacementMap)
{
    expectTableMatches(kDisplacementMap);
}
TEST(BehaviourTables, MediaFilterLists)
{
    expectTableMatches(kLists);
}
TEST(BehaviourTables, MediaFilterClip)
{
    expectTableMatches(kClip);
}
// Not yet learned: which pixels a dissolve takes differs from the second
// player on most rows. Run it with --gtest_also_run_disabled_tests (and
// Tools/peer_tables.sh 'DISABLED_MediaFilterDissolve') to see them.
TEST(BehaviourTables, DISABLED_MediaFilterDissolve)
{
    // The test is skipped by default, but its table is still compiled and constructed with the
    // others, so changes to the helpers must keep it building.
    expectTableMatches(kDissolve);
}

} // namespace
