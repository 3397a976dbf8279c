// Text fields bound to variables, per movie version: what a field shows as
// its variable is set, changed, deleted or reached through a path, over
// frames; what a placed field is by its name and by paths; and what autoSize
// keeps of what it is given and how it moves and sizes the field. Version 5
// is left out: there a field's name leads to the timeline holding it.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"
#include "Tests/Player/TextFieldTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// A placed field bound to `variable`, named `name`, at `depth` (its character id too).
void placeBound(swf::Timeline& t, std::uint16_t depth, const std::string& name, const std::string& variable,
    const std::string& initial = "init")
{
    // The field's character id is its depth, and sprites share that id space, so a depth used here
    // must not equal a sprite id in the same movie. The binding table keeps its fields at 1 to 9
    // and its sprites at 100 and 101.
    swf::EditText field;
    field.variableName = variable;
    field.initialText = initial;
    t.defineEditText(depth, field);
    swf::Place place = swf::Place::of(depth, depth);
    place.name = name;
    t.placeObject2(place);
}

// With `define` false the sprite must already have been defined under `id`; the call then just
// places it again, as frame 3 of the binding table does for `r`.
void placeSprite(swf::Timeline& t, std::uint16_t id, std::uint16_t depth, const std::string& name, bool define = true)
{
    // One empty frame is enough, since these clips are there to hold variables that paths can
    // reach.
    if (define)
        t.defineSprite(id, swf::Timeline().showFrame());
    swf::Place place = swf::Place::of(id, depth);
    place.name = name;
    t.placeObject2(place);
}

// Joins the two kinds of writer: rows built with the Code helpers go into a raw Actions stream,
// after what it already holds, so that both run as one script in order.
void append(swf::Actions& out, const Code& c)
{
    const std::vector<std::uint8_t> bytes = c.code();
    out.raw(bytes);
}

// "label: <text> <typeof variable>"
Expr shown(const std::string& field, const std::string& variable)
{
    // The variable is read twice, once for its type and once for its value, so an undefined
    // variable and one holding the word "undefined" give different rows.
    return cat(
        cat(mem(var(field), "text"), text(" | var ")), cat(cat(typeOf(var(variable)), text(" ")), var(variable)));
}

// Each value of every type put in the variable of a placed field, read on
// the field at once and a frame later.
const BehaviourTable kVariableValues{"text-variable-values", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        // The index ties a case together across both frames: value i goes to variable v<i>, shown
        // by field f<i>.
        const auto& values = everyValueType();
        // Depths start at 1 because they are character ids as well, and id 0 stands for the main
        // timeline. For i = 0 this makes f0, bound to v0, at depth 1.
        for (std::size_t i = 0; i < values.size(); ++i)
            placeBound(movie, static_cast<std::uint16_t>(i + 1), "f" + std::to_string(i), "v" + std::to_string(i));
        swf::Actions one;
        Code start;
        // Traced before the loop sets anything, so this row holds what placing alone does to the
        // field and its variable.
        trace(start, "placed", shown("f0", "v0"));
        append(one, start);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string n = std::to_string(i);
            // SetVariable takes the value from the top of the stack and the name from below it, so
            // the name has to be pushed first.
            one.push(std::string_view("v" + n));
            values[i].push(one);
            one.op(SetVariable);
            Code row;
            // Read in the same script as the write, with no frame in between; the second frame
            // reads the same fields again to show what a frame adds.
            trace(row, values[i].label + " now", mem(var("f" + n), "text"));
            append(one, row);
        }
        movie.doAction(one).showFrame();
        Code two;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string n = std::to_string(i);
            trace(two, values[i].label + " next frame", shown("f" + n, "v" + n));
        }
        // Without the stop the movie would loop to frame 1, set the variables again and trace the
        // rows a second time.
        two.op(Stop);
        movie.doAction(two.actions()).showFrame();
    },
    2};

TEST(BehaviourTables, TextVariableValues)
{
    expectTableMatches(kVariableValues);
}

// Bindings over four frames: a variable set before its field is placed,
// reached through paths, on a clip taken off and put back, deleted, set
// through the field, renamed or unbound, and an object whose toString counts.
const BehaviourTable kVariableBinding{"text-variable-binding", {6, 7, 8},
    [](swf::SwfBuilder& movie, int) {
        // Frame 1: the clips and placed fields.
        placeSprite(movie, 100, 100, "a");
        // `r` is the clip that frame 2 takes off and frame 3 puts back, while `a` stays
        // throughout.
        placeSprite(movie, 101, 101, "r");
        // The next three fields reach into the same clip `a` by three spellings: a dot path from
        // the root, a slash path with a colon, and a relative dot path.
        placeBound(movie, 1, "pa", "_root.a.b");
        placeBound(movie, 2, "pb", "/a:c");
        placeBound(movie, 3, "pc", "a.d");
        placeBound(movie, 4, "pr", "r.v");
        placeBound(movie, 5, "pd", "pdv");
        // No script ever sets `piv` or `pev`; whatever they hold comes from the fields, one with
        // initial text and one without.
        placeBound(movie, 6, "pi", "piv");
        placeBound(movie, 7, "pe", "pev", "");
        placeBound(movie, 9, "ph", "phv", "Hello");
        Code a;
        set(a, "n", num(0));
        trace(a, "placed, untouched", cat(cat(typeOf(var("piv")), text(" ")), var("piv")));
        trace(a, "placed empty, untouched", typeOf(var("pev")));
        set(a, "early", text("E"));
        // The values are written as members of the clip, not by path, so the path spellings are
        // put to use by the fields alone.
        setMember(a, var("a"), "b", text("B1"));
        setMember(a, var("a"), "c", text("C1"));
        setMember(a, var("a"), "d", text("D1"));
        setMember(a, var("r"), "v", text("R1"));
        set(a, "pdv", text("X"));
        trace(a, "path _root.a.b now", mem(var("pa"), "text"));
        trace(a, "path /a:c now", mem(var("pb"), "text"));
        trace(a, "path a.d now", mem(var("pc"), "text"));
        // Made fields: each bound by script.
        int depth = 10;
        // Makes a field and then binds it, taking the next depth from 10 upwards. It writes into
        // `a` by reference, so where it is called decides where the binding falls among the
        // script's other steps.
        auto bound = [&](const std::string& name, const std::string& variable) {
            fieldtables::makeField(a, name, depth++);
            setMember(a, var(name), "variable", text(variable));
        };
        bound("cp", "_root.a.b");
        bound("cs", "/a:c");
        trace(a, "made, path _root.a.b now", mem(var("cp"), "text"));
        trace(a, "made, path /a:c now", mem(var("cs"), "text"));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("m"), num(200)}));
        setMember(a, var("m"), "x", text("M1"));
        // `m.x` already has its value when this field is bound; the fields after it are bound
        // first and have their variable set afterwards.
        bound("cm", "m.x");
        bound("c1", "p");
        set(a, "p", text("P"));
        bound("c2", "p2");
        set(a, "p2", text("P"));
        set(a, "q2", text("Q"));
        // The field names are built from the variable names, so these are cu3, cu4 and cu5. Frame
        // 2 unbinds each of them with a different value.
        for (const char* u : {"u3", "u4", "u5"}) {
            bound(std::string("c") + u, u);
            set(a, u, text("U"));
        }
        bound("c6", "t");
        set(a, "t", text("T"));
        bound("c7", "d");
        set(a, "d", text("D"));
        Code toString;
        // The name is pushed twice because GetVariable uses up one copy and SetVariable needs the
        // other. With n at 0, the first call stores 1 and returns T followed by 1, so the number
        // in a field's text tells which call produced it.
        toString.push("n").push("n").op(GetVariable).op(Increment).op(SetVariable);
        cat(text("T"), var("n"))(toString);
        toString.op(Return);
        bound("c8", "o");
        set(a, "o", object({{"toString", fn({}, toString)}}));
        trace(a, "toString now", cat(cat(mem(var("c8"), "text"), text(" calls ")), var("n")));
        // Not made through `bound`, because here the text has to be in place before the variable
        // is named.
        fieldtables::makeField(a, "c9", depth++);
        setMember(a, var("c9"), "text", text("mine"));
        setMember(a, var("c9"), "variable", text("w"));
        // No script sets `w`, so a value here can come only from the field's own text.
        trace(a, "text then unset variable, now", cat(cat(typeOf(var("w")), text(" ")), var("w")));
        trace(a, "made, bound, read back", mem(var("c1"), "variable"));
        movie.doAction(a.actions()).showFrame();

        // Frame 2: the field bound to `early` comes; `r` goes.
        placeBound(movie, 8, "pl", "early");
        // The removal and the placement above are tags ahead of this frame's script, so the script
        // already sees `pl` present and `r` gone. It also frees depth 101 for frame 3.
        movie.removeObject2(101);
        Code b;
        trace(b, "early, next frame", shown("pl", "early"));
        trace(b, "path _root.a.b next", mem(var("pa"), "text"));
        trace(b, "path /a:c next", mem(var("pb"), "text"));
        trace(b, "path a.d next", mem(var("pc"), "text"));
        trace(b, "made, path _root.a.b next", mem(var("cp"), "text"));
        trace(b, "made, path /a:c next", mem(var("cs"), "text"));
        trace(b, "r gone", cat(cat(typeOf(var("r")), text(" ")), mem(var("pr"), "text")));
        trace(b, "toString next", cat(cat(mem(var("c8"), "text"), text(" calls ")), var("n")));
        trace(b, "text then unset variable, next", cat(cat(typeOf(var("w")), text(" ")), var("w")));
        trace(b, "m.x", mem(var("cm"), "text"));
        // From here `m` is removed, made again under the same name at another depth, and given `x`
        // again. The field is read after each step, so a change in its text can be pinned to one
        // of them.
        run(b, method(var("m"), "removeMovieClip", {}));
        trace(b, "m removed, now", mem(var("cm"), "text"));
        run(b, method(var("_root"), "createEmptyMovieClip", {text("m"), num(201)}));
        trace(b, "m made again, now", mem(var("cm"), "text"));
        setMember(b, var("m"), "x", text("M2"));
        trace(b, "m.x set again, now", mem(var("cm"), "text"));
        trace(b, "renamed, before", mem(var("c1"), "text"));
        // `p` still holds P while `q` is never set by any script, so the row below shows both what
        // the field keeps and whether it fills `q`.
        setMember(b, var("c1"), "variable", text("q"));
        trace(b, "renamed to unset q, now",
            cat(cat(mem(var("c1"), "text"), text(" q ")), cat(typeOf(var("q")), var("q"))));
        setMember(b, var("c2"), "variable", text("q2"));
        trace(b, "renamed to set q2, now", cat(mem(var("c2"), "text"), text(" ")));
        // Three ways to ask for no variable; the loop gives one to each of cu3, cu4 and cu5.
        const std::vector<std::pair<std::string, Expr>> unbind{{"u3", undef()}, {"u4", null()}, {"u5", text("")}};
        for (const auto& [u, value] : unbind) {
            setMember(b, var("c" + u), "variable", value);
            // `back` is code that reads the property, not a stored value: each use in the trace
            // emits the read again, after the assignment above.
            const Expr back = mem(var("c" + u), "variable");
            trace(b, u + " unbound, variable", cat(cat(typeOf(back), text(" ")), back));
            set(b, u, text("U2"));
            // The variable has just become U2, so a field that still reads U no longer follows it.
            trace(b, u + " unbound, now", mem(var("c" + u), "text"));
        }
        // The text is changed before the renaming, so `phw` can show whether it takes the current
        // text, "changed", or the initial "Hello".
        setMember(b, var("ph"), "text", text("changed"));
        setMember(b, var("ph"), "variable", text("phw"));
        trace(b, "placed, renamed to unset phw, now", cat(cat(mem(var("ph"), "text"), text(" ")), typeOf(var("phw"))));
        // The other direction from most rows: the field is written and the variable is read.
        setMember(b, var("c6"), "text", text("typed"));
        trace(b, "text set, variable now", var("t"));
        run(b, del2("d"));
        trace(b, "deleted, now", cat(cat(mem(var("c7"), "text"), text(" ")), typeOf(var("d"))));
        // The same deletion as for `d` above, but the field bound to `pdv` was placed by the
        // timeline and not made by script.
        run(b, del2("pdv"));
        trace(b, "placed, deleted, now", typeOf(var("pdv")));
        movie.doAction(b.actions()).showFrame();

        // Frame 3: `r` comes back.
        placeSprite(movie, 101, 101, "r", false);
        Code c;
        // Read before this frame gives `r.v` a value, so it shows what the newly placed clip and
        // the waiting field hold by themselves.
        trace(c, "r back", cat(cat(typeOf(mem(var("r"), "v")), text(" ")), mem(var("pr"), "text")));
        setMember(c, var("r"), "v", text("R2"));
        trace(c, "r.v set again, now", mem(var("pr"), "text"));
        trace(c, "toString, frame 3", cat(cat(mem(var("c8"), "text"), text(" calls ")), var("n")));
        trace(c, "m.x set again, next", mem(var("cm"), "text"));
        trace(c, "renamed to unset q, next",
            cat(cat(mem(var("c1"), "text"), text(" q ")), cat(typeOf(var("q")), var("q"))));
        trace(c, "renamed to set q2, next", mem(var("c2"), "text"));
        set(c, "p", text("P2"));
        set(c, "p2", text("P2"));
        for (const char* u : {"u3", "u4", "u5"})
            trace(c, std::string(u) + " unbound, next", mem(var(std::string("c") + u), "text"));
        trace(c, "text set, next", cat(cat(var("t"), text(" ")), mem(var("c6"), "text")));
        trace(c, "deleted, next", cat(cat(mem(var("c7"), "text"), text(" ")), cat(typeOf(var("d")), var("d"))));
        trace(c, "placed, deleted, next", cat(typeOf(var("pdv")), var("pdv")));
        movie.doAction(c.actions()).showFrame();

        Code d;
        trace(d, "r.v set again, next", mem(var("pr"), "text"));
        // Frame 3 gave `p` and `p2` the value P2 after their fields had been bound elsewhere, so
        // P2 in either of these two rows would mean that a field still follows its old variable.
        trace(d, "old p changed, next", mem(var("c1"), "text"));
        trace(d, "old p2 changed, next", mem(var("c2"), "text"));
        trace(d, "toString, frame 4", cat(cat(mem(var("c8"), "text"), text(" calls ")), var("n")));
        // Holds the movie on frame 4; looping would run the four scripts again and add rows.
        d.op(Stop);
        movie.doAction(d.actions()).showFrame();
    },
    4};

TEST(BehaviourTables, TextVariableBinding)
{
    expectTableMatches(kVariableBinding);
}

// What a placed field is by its instance name, and how paths reach it.
const BehaviourTable kPlacedFieldKind{
    "text-field-kind", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        // The variable name is empty, so only the instance name `f` leads to this field.
        placeBound(movie, 1, "f", "", "hi");
        Code a;
        trace(a, "typeof f", typeOf(var("f")));
        trace(a, "f", var("f"));
        // The same field reached by member access, then by GetVariable with a dot path, a slash
        // path and a slash path with a colon.
        trace(a, "typeof _root.f", typeOf(mem(var("_root"), "f")));
        trace(a, "typeof eval _root.f", typeOf(var("_root.f")));
        trace(a, "typeof eval /f", typeOf(var("/f")));
        trace(a, "typeof eval /:f", typeOf(var("/:f")));
        for (const char* m : {"_x", "_name", "_target", "text", "_width", "_parent", "variable"})
            trace(a, std::string("f.") + m, cat(cat(typeOf(mem(var("f"), m)), text(" ")), mem(var("f"), m)));
        for (const char* target : {"f", "/f", "_root.f"}) {
            // getProperty(target, _x) and (target, _name)
            trace(a, std::string("getProperty ") + target + " _x",
                [target](Code& c) { c.push(target).push(0.0).op(GetProperty); });
            trace(a, std::string("getProperty ") + target + " _name",
                [target](Code& c) { c.push(target).push(13.0).op(GetProperty); });
        }
        setMember(a, var("f"), "_x", num(30));
        trace(a, "f._x = 30", [](Code& c) { c.push("f").push(0.0).op(GetProperty); });
        // SetProperty takes target, property number and value, pushed in that order. The write
        // above goes through the member and is read by number; this one goes by number and is read
        // through the member.
        a.push("f").push(0.0).push(40.0).op(SetProperty);
        trace(a, "setProperty f _x 40", mem(var("f"), "_x"));
        set(a, "f", text("string"));
        // Kept to the end of the script, since the rows above need `f` to mean the field and this
        // assignment may change what the name gives.
        trace(a, "f set to a string", cat(typeOf(var("f")), cat(text(" "), var("f"))));
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, PlacedFieldKind)
{
    expectTableMatches(kPlacedFieldKind);
}

Expr boolean(bool b)
{
    // Writes the push record by hand, with the boolean type and one byte, so that the script gets
    // a real boolean and not the number 1 or 0.
    return [b](Code& a) { a.record(Push, {push::Boolean, static_cast<std::uint8_t>(b ? 1 : 0)}); };
}
Expr rounded(Expr x)
{
    // Rounds to two decimals: 0.497 becomes 49.7, then 50, then 0.5. This keeps small differences
    // in measured text width out of the table. `x` is captured by copy because the code runs after
    // this function has returned.
    return [x](Code& a) {
        method(var("Math"), "round", {[x](Code& c) {
            x(c);
            c.push(100.0).op(Multiply);
        }})(a);
        a.push(100.0).op(Divide);
    };
}

// autoSize given each value: what it reads back, and where an empty field and
// one with text end up (how far the text's field moved for its change of width).
const BehaviourTable kAutoSize{
    "text-autosize", {6, 7, 8}, [](swf::SwfBuilder& movie, int) {
        // Strings and booleans of the same spelling are both listed, as are names in other letter
        // cases, so the table can tell a match by type from a match by text.
        const std::vector<std::pair<std::string, Expr>> values{{"'left'", text("left")}, {"'center'", text("center")},
            {"'right'", text("right")}, {"'none'", text("none")}, {"'LEFT'", text("LEFT")},
            {"'Center'", text("Center")}, {"'true'", text("true")}, {"'false'", text("false")}, {"''", text("")},
            {"true", boolean(true)}, {"false", boolean(false)}, {"0", num(0)}, {"1", num(1)}, {"2", num(2)},
            {"undefined", undef()}, {"null", null()}};
        Code a;
        // Goes up twice per value, and the field names carry it: the first value uses e1 and t2,
        // the second e3 and t4, so no name or depth comes twice.
        int depth = 1;
        for (const auto& [label, value] : values) {
            const std::string e = "e" + std::to_string(depth);
            run(a,
                method(var("_root"), "createTextField", {text(e), num(depth++), num(100), num(0), num(100), num(20)}));
            setMember(a, var(e), "autoSize", value);
            const Expr back = mem(var(e), "autoSize");
            trace(a, label + " empty",
                cat(cat(cat(typeOf(back), text(" ")), back),
                    cat(cat(text(" x "), mem(var(e), "_x")), cat(text(" w "), mem(var(e), "_width")))));
            const std::string t = "t" + std::to_string(depth);
            run(a,
                method(var("_root"), "createTextField", {text(t), num(depth++), num(100), num(0), num(100), num(20)}));
            // The text goes in before autoSize, so the sizing acts on a line already wider than
            // the 100 pixels the field was made with.
            setMember(a, var(t), "text", text("a line of text wider than the field"));
            setMember(a, var(t), "autoSize", value);
            // (100 - _x) / (_width - 100): 0 left, 0.5 centre, 1 right.
            const Expr grew = [t](Code& c) {
                // Growth is measured against the width of 100 given at creation, and the shift
                // below against the _x of 100. A field that ends at _x 60 with width 180 moved 40
                // and grew 80, which gives 0.5.
                c.push(t).op(GetVariable).push("_width").op(GetMember).push(100.0).op(Subtract);
            };
            const Expr moved = [t](Code& c) {
                c.push(100.0).push(t).op(GetVariable).push("_x").op(GetMember).op(Subtract);
            };
            // A field that kept its size makes the next row divide zero by zero; this row tells
            // that case apart from one that grew without moving.
            trace(a, label + " text grew", [grew](Code& c) {
                grew(c);
                c.push(0.0).op(Greater);
            });
            trace(a, label + " text moved", rounded([moved, grew](Code& c) {
                moved(c);
                grew(c);
                c.op(Divide);
            }));
        }
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, TextAutoSize)
{
    expectTableMatches(kAutoSize);
}

} // namespace
