// Arrays, per movie version: every method with arguments of every type,
// sort and sortOn with each flag and odd comparators, the length written
// with odd values, holes, and the constructor called with odd arguments.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// "length [a|b|c]" of the array in `name`.
Expr shown(const std::string& name)
{
    // Takes the variable's name, not its value, so it describes what the variable holds when this
    // code runs in the movie. After fresh() it reads "3 [1|2|3]". An empty array and one holding a
    // single empty string both join to nothing, so the length is needed to tell them apart.
    return seq({mem(var(name), "length"), text(" ["), method(var(name), "join", {text("|")}), text("]")});
}

// Returns code that builds the literal, so each use makes a new array. Methods such as push and
// splice change their array in place, and rows sharing one array would depend on each other.
Expr fresh()
{
    return list({num(1), num(2), num(3)});
}

// Each method given one odd value (and for splice and slice in a second
// place too); then each method with no argument, on an empty array, on one
// with holes and on an object with a length.
const BehaviourTable kMethods{
    "obj-array-methods", versions5to8(), [](swf::SwfBuilder& movie, int) {
        // All rows go into this one block and run in a single frame. Variables keep their values
        // from row to row, so a row that needs a known array has to set it first.
        Code a;
        set(a, "log", text(""));
        struct Form {
            std::string name;
            // Turns one odd value into the complete call on the variable "a", with the value in
            // the argument place under test.
            std::function<Expr(Expr)> call;
        };
        // The inner lambda copies the name because it is stored in a Form and runs long after m
        // has returned.
        auto m = [](std::string name) { return [name](Expr v) { return method(var("a"), name, {v}); }; };
        const std::vector<Form> forms = {{"push", m("push")}, {"unshift", m("unshift")}, {"concat", m("concat")},
            {"join", m("join")}, {"slice", m("slice")},
            {"slice(1,v)",
                [](Expr v) {
                    // The start is fixed at 1, so the odd value is the end: an end of 2 would give
                    // just the element 2.
                    return method(var("a"), "slice", {num(1), v});
                }},
            {"splice", m("splice")},
            {"splice(1,v)",
                [](Expr v) {
                    // Here the odd value is the delete count, counted from index 1.
                    return method(var("a"), "splice", {num(1), v});
                }},
            {"splice(v,1,'x')",
                [](Expr v) {
                    // Here the odd value is the start. With 0, the call returns 1 and leaves
                    // x,2,3.
                    return method(var("a"), "splice", {v, num(1), text("x")});
                }},
            {"pop", m("pop")}, {"reverse", m("reverse")}};
        for (const Form& f : forms) {
            for (const auto& [label, v] : oddValues()) {
                set(a, "a", fresh());
                // Records both the call's answer and the array afterwards, since splice, for
                // example, returns the removed elements while changing the array itself.
                rowAfter(a, f.name + " " + label, f.call(v), shown("a"));
            }
        }
        // No arguments, on an empty array, on holes and on a plain object.
        const std::vector<std::string> all = {"push", "pop", "shift", "unshift", "splice", "slice", "concat", "join",
            "reverse", "sort", "sortOn", "toString"};
        // This list also covers shift, sort, sortOn and toString, which the odd-value forms above
        // leave out.
        for (const std::string& name : all) {
            set(a, "a", fresh());
            rowAfter(a, name + "()", method(var("a"), name, {}), shown("a"));
            set(a, "a", list({}));
            rowAfter(a, name + "() empty", method(var("a"), name, {}), shown("a"));
            set(a, "a", list({}));
            // Index 3 is written before index 1, which leaves holes at 0 and 2 and a length of 4.
            // Writing them out of order lets the enumeration show whether it follows creation or
            // index order.
            setAt(a, var("a"), num(3), text("d"));
            setAt(a, var("a"), num(1), text("b"));
            // The enumeration is added because join alone cannot tell a hole from an element that
            // holds undefined.
            rowAfter(a, name + "('x') holes", method(var("a"), name, {text("x")}),
                seq({shown("a"), text(" "), enumerated(var("a"))}));
            set(a, "a", object({{"0", text("p")}, {"1", text("q")}, {"length", num(2)}}));
            // Borrows the array method for a plain object, so it runs with that object as "this".
            // The borrowed f is itself a member of the object afterwards.
            setMember(a, var("a"), "f", mem(mem(var("Array"), "prototype"), name));
            // The object has no join of its own, so its elements are read one by one. Index 2 lies
            // just past its length of 2, which is where a generic push would write.
            rowAfter(a, name + "('x') object", method(var("a"), "f", {text("x")}),
                seq({mem(var("a"), "length"), text(" "), at(var("a"), num(0)), text(","), at(var("a"), num(1)),
                    text(","), at(var("a"), num(2)), text(" "), enumerated(var("a"))}));
        }
        // Several arguments, nested arrays and arrays of arrays.
        set(a, "a", fresh());
        rowAfter(a, "push many", method(var("a"), "push", {num(4), list({num(5), num(6)}), undef()}), shown("a"));
        set(a, "a", fresh());
        rowAfter(a, "unshift many", method(var("a"), "unshift", {num(4), list({num(5)}), null()}), shown("a"));
        set(a, "a", fresh());
        rowAfter(a, "concat many",
            method(var("a"), "concat", {list({num(4), list({num(5), num(6)})}), num(7), object({})}), shown("a"));
        set(a, "a", fresh());
        // The text of the joined result looks the same however deep concat flattens. The length
        // settles it: 5 if [5,6] stays one element, 6 if it is spread out too.
        rowAfter(a, "concat length",
            mem(method(var("a"), "concat", {list({num(4), list({num(5), num(6)})})}), "length"), shown("a"));
        set(a, "a", fresh());
        // A delete count of 0 makes this a pure insertion, giving 1,x,y,z,2,3.
        rowAfter(a, "splice insert many", method(var("a"), "splice", {num(1), num(0), text("x"), text("y"), text("z")}),
            shown("a"));
        set(a, "a", fresh());
        // ECMAScript limits a start of 5 to the length 3, so nothing is removed and x lands at the
        // end.
        rowAfter(a, "splice past end", method(var("a"), "splice", {num(5), num(2), text("x")}), shown("a"));
        set(a, "a", fresh());
        // By ECMAScript's rules -2 counts from the end, 3 - 2 = 1, and the count of 5 is cut to
        // the two elements left, so the array becomes 1,x.
        rowAfter(a, "splice negative", method(var("a"), "splice", {num(-2), num(5), text("x")}), shown("a"));
        set(a, "a", fresh());
        // Both ends count from the length: -2 becomes 1 and -1 becomes 2, which selects only the
        // element 2.
        rowAfter(a, "slice negative both", method(var("a"), "slice", {num(-2), num(-1)}), shown("a"));
        set(a, "a", fresh());
        rowAfter(a, "slice reversed", method(var("a"), "slice", {num(2), num(1)}), shown("a"));
        set(a, "a", list({list({num(1), num(2)}), list({}), list({list({num(3)})})}));
        rowAfter(a, "nested toString", method(var("a"), "toString", {}), shown("a"));
        // The separator applies to the outer array only; inner arrays become text with their own
        // commas, as in "1,2--3".
        rowAfter(a, "nested join", method(var("a"), "join", {text("-")}), shown("a"));
        set(a, "a", list({num(1), text("a"), null(), undef(), boolean(true), object({})}));
        rowAfter(a, "mixed toString", method(var("a"), "toString", {}), shown("a"));
        // In ECMAScript an undefined separator means the comma while null becomes the text "null",
        // so the two are tried apart.
        rowAfter(a, "mixed join undefined", method(var("a"), "join", {undef()}), shown("a"));
        rowAfter(a, "mixed join null", method(var("a"), "join", {null()}), shown("a"));
        rowAfter(a, "mixed join two", method(var("a"), "join", {text("ab"), text("cd")}), shown("a"));
        // An array holding itself.
        set(a, "a", fresh());
        setAt(a, var("a"), num(1), var("a"));
        // Turning element 1 into text means joining the same array again. Only the length is read
        // afterwards, so the row does not join the cyclic array a second time.
        rowAfter(a, "self join", method(var("a"), "join", {}), mem(var("a"), "length"));
        movie.doAction(a.actions()).showFrame();
    }};

// Objects for sortOn: each reads as its id.
Expr item(const std::string& id, std::vector<std::pair<std::string, Expr>> fields)
{
    // The fields are taken by value, so adding to them leaves the caller's list alone. The id and
    // toString come after the caller's fields.
    fields.emplace_back("id", text(id));
    // Reads the movie variable byId when the object is built, so byId must be set before any item
    // is made. It returns this.id, which makes a joined array of items read like p|q|r.
    fields.emplace_back("toString", var("byId"));
    return object(std::move(fields));
}

// sort and sortOn with every flag and the combinations, comparators that
// answer odd values, several fields and missing ones.
const BehaviourTable kSort{
    "obj-array-sort", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "byId", fn({}, returning(mem(var("this"), "id"))));
        // Holds duplicates ("b" and 2), pairs differing only in case, the number 10 beside the
        // text "10", and NaN, so that ties and mixed comparisons both occur.
        auto mixed = [] {
            return list({num(3), text("b"), num(10), text("B"), text("a"), num(1), undef(), null(), num(2), text("A"),
                boolean(true), num(std::numeric_limits<double>::quiet_NaN()), num(-1), text("10"), num(1.5), text("b"),
                num(2)});
        };
        // Text and numeric order disagree here: as text 10 and 100 come before 9. -0 and 0 are
        // equal as numbers, and 1e21 and -1e-7 are written with exponents.
        auto numbers = [] {
            return list(
                {num(10), num(9), num(100), num(-5), num(0.5), num(2), num(-0.0), num(0), num(1e21), num(-1e-7)});
        };
        // No two elements are equal while case counts, but a and A, and b and B, become equal when
        // it is ignored. That changes what a unique sort finds.
        auto unique = [] { return list({text("c"), text("a"), text("B"), text("b"), text("A")}); };
        // Runs through all combinations of the five flag bits: 1 ignores case, 2 is descending, 4
        // unique, 8 returns indices and 16 is numeric. For example, 18 is 16 + 2, numeric
        // descending.
        for (int flags = 0; flags < 32; ++flags) {
            const std::string f = std::to_string(flags);
            set(a, "a", mixed());
            rowAfter(a, "mixed sort(" + f + ")", method(var("a"), "sort", {num(flags)}), shown("a"));
            set(a, "a", numbers());
            rowAfter(a, "numbers sort(" + f + ")", method(var("a"), "sort", {num(flags)}), shown("a"));
            set(a, "a", unique());
            rowAfter(a, "unique sort(" + f + ")", method(var("a"), "sort", {num(flags)}), shown("a"));
        }
        // The first argument of every type, and a comparator with flags.
        for (const auto& [label, v] : oddValues()) {
            set(a, "a", unique());
            rowAfter(a, "sort(" + label + ")", method(var("a"), "sort", {v}), shown("a"));
        }
        // Comparators answering odd values.
        const std::vector<std::pair<std::string, Expr>> answers = {{"x-y", op2(var("x"), var("y"), Subtract)},
            {"b-a", op2(var("y"), var("x"), Subtract)}, {"undefined", undef()}, {"null", null()},
            {"true", boolean(true)}, {"false", boolean(false)}, {"'1'", text("1")}, {"'-1'", text("-1")},
            {"'x'", text("x")}, {"0.5", num(0.5)}, {"-0.5", num(-0.5)},
            {"NaN", num(std::numeric_limits<double>::quiet_NaN())},
            {"Infinity", num(std::numeric_limits<double>::infinity())}, {"{}", object({})}, {"1", num(1)},
            {"-1", num(-1)}};
        for (const auto& [label, answer] : answers) {
            Code body;
            // Notes each pair before answering, so the order in which the sort makes its
            // comparisons is recorded as well as its outcome.
            note(body, seq({var("x"), text(":"), var("y"), text(" ")}));
            // An Expr writes its code into the block it is given; the value it leaves is what
            // Return hands back.
            answer(body);
            body.op(Return);
            set(a, "cmp", fn({"x", "y"}, body));
            set(a, "a", list({num(3), num(1), num(2), num(5), num(4)}));
            set(a, "log", text(""));
            // Constant answers such as 1 or true describe no real order, so the result depends on
            // which pairs the sort compares and when.
            rowAfter(a, "comparator " + label, method(var("a"), "sort", {var("cmp")}), shown("a"));
            set(a, "a", list({num(3), num(1), num(2), num(5), num(4)}));
            rowAfter(a, "comparator " + label + " desc", method(var("a"), "sort", {var("cmp"), num(2)}), shown("a"));
        }
        set(a, "a", list({num(3), num(1), num(2)}));
        // cmp is still the one from the last pass of the loop, the comparator that answers -1. It
        // never reports two elements equal, which matters to the unique flag. Reordering the
        // answers would change this row.
        rowAfter(a, "comparator unique", method(var("a"), "sort", {var("cmp"), num(4)}), shown("a"));
        set(a, "a", list({num(3), num(1), num(2)}));
        // With flag 8 the sort returns positions and leaves the array alone: 3,1,2 gives 1,2,0.
        rowAfter(a, "comparator indexed",
            method(var("a"), "sort", {fn({"x", "y"}, returning(op2(var("x"), var("y"), Subtract))), num(8)}),
            shown("a"));
        set(a, "a", list({num(3), num(1), num(2)}));
        rowAfter(a, "comparator not a function", method(var("a"), "sort", {object({}), num(16)}), shown("a"));
        set(a, "a", list({num(3), num(1), num(2)}));
        // The text spells the name of a variable holding a function, but the argument itself is
        // only a string.
        rowAfter(a, "comparator as text", method(var("a"), "sort", {text("cmp")}), shown("a"));
        // sortOn over objects: fields, missing fields, several fields.
        auto people = [] {
            // q and u tie on n, p and t tie on s, r has no s, s has no n, t holds its n as text,
            // and v holds null and undefined.
            return list({item("p", {{"n", num(3)}, {"s", text("b")}}), item("q", {{"n", num(1)}, {"s", text("B")}}),
                item("r", {{"n", num(10)}}), item("s", {{"s", text("a")}}),
                item("t", {{"n", text("2")}, {"s", text("b")}}), item("u", {{"n", num(1)}, {"s", text("a")}}),
                item("v", {{"n", null()}, {"s", undef()}})});
        };
        const std::vector<std::pair<std::string, Expr>> fieldLists = {{"'n'", text("n")}, {"'s'", text("s")},
            {"'missing'", text("missing")}, {"['s','n']", list({text("s"), text("n")})},
            {"['n','s']", list({text("n"), text("s")})}, {"[]", list({})}, {"['id']", list({text("id")})},
            {"undefined", undef()}, {"5", num(5)}};
        for (const auto& [label, fields] : fieldLists) {
            // Each single flag, then chosen combinations: 18 is 16 + 2, 20 is 16 + 4, 24 is 16 +
            // 8, and 31 sets all five.
            for (int flags : {0, 1, 2, 4, 8, 16, 18, 17, 3, 20, 24, 31}) {
                set(a, "a", people());
                rowAfter(a, "sortOn(" + label + "," + std::to_string(flags) + ")",
                    method(var("a"), "sortOn", {fields, num(flags)}), shown("a"));
            }
        }
        // One flag value per field. Lists of one and three do not match the two fields sorted on,
        // and 8 is tried in either position because returning indices concerns the whole call, not
        // one field.
        const std::vector<std::pair<std::string, Expr>> flagLists = {{"[16,0]", list({num(16), num(0)})},
            {"[2,1]", list({num(2), num(1)})}, {"[18,3]", list({num(18), num(3)})}, {"[8,0]", list({num(8), num(0)})},
            {"[4,4]", list({num(4), num(4)})}, {"[0,8]", list({num(0), num(8)})}, {"[2]", list({num(2)})},
            {"[2,2,2]", list({num(2), num(2), num(2)})}, {"['2','1']", list({text("2"), text("1")})}};
        for (const auto& [label, flags] : flagLists) {
            set(a, "a", people());
            rowAfter(a, "sortOn(['n','s']," + label + ")",
                method(var("a"), "sortOn", {list({text("n"), text("s")}), flags}), shown("a"));
        }
        set(a, "a", people());
        rowAfter(a, "sortOn()", method(var("a"), "sortOn", {}), shown("a"));
        set(a, "a", people());
        rowAfter(a, "sortOn('n', cmp)", method(var("a"), "sortOn", {text("n"), var("cmp")}), shown("a"));
        set(a, "a", mixed());
        rowAfter(a, "primitives sortOn('n')", method(var("a"), "sortOn", {text("n")}), shown("a"));
        set(a, "a", mixed());
        // Strings have a length while numbers and booleans do not, so most keys here are missing.
        rowAfter(a, "primitives sortOn('length')", method(var("a"), "sortOn", {text("length"), num(16)}), shown("a"));
        set(a, "a", list({text("bb"), text("a"), text("ccc")}));
        rowAfter(a, "strings sortOn('length')", method(var("a"), "sortOn", {text("length"), num(16)}), shown("a"));
        set(a, "a", list({list({num(2), num(1)}), list({num(1)}), list({num(3), num(0), num(0)})}));
        rowAfter(a, "arrays sortOn('length')", method(var("a"), "sortOn", {text("length"), num(16)}), shown("a"));
        // Sorts the array as the previous row left it. The key "0" reads each inner array's first
        // element.
        rowAfter(a, "arrays sortOn('0')", method(var("a"), "sortOn", {text("0"), num(16)}), shown("a"));
        // A prototype's field, and a field through a getter.
        set(a, "P", fn({}, Code()));
        // Puts n on the prototype, so i has no n of its own and a sort finds 5 only by following
        // the prototype chain.
        setMember(a, mem(var("P"), "prototype"), "n", num(5));
        setMember(a, mem(var("P"), "prototype"), "toString", var("byId"));
        set(a, "i", make("P", {}));
        setMember(a, var("i"), "id", text("i"));
        set(a, "g", item("g", {}));
        // The getter answers 2 and the null setter makes n read-only. In numeric order the four
        // objects are then y, g, x, i, for 1, 2, 4 and 5.
        run(a, method(var("g"), "addProperty", {text("n"), fn({}, returning(num(2))), null()}));
        set(a, "a", list({item("x", {{"n", num(4)}}), var("i"), var("g"), item("y", {{"n", num(1)}})}));
        rowAfter(a, "inherited sortOn('n')", method(var("a"), "sortOn", {text("n"), num(16)}), shown("a"));
        movie.doAction(a.actions()).showFrame();
    }};

// length written with odd values, holes and undefined elements, indices
// of odd kinds, and Array() with odd arguments.
const BehaviourTable kLength{
    "obj-array-length", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        for (const auto& [label, v] : oddValues()) {
            // 1e20 modulo 2^32 is 1661992960, and the join below would have to visit that many
            // elements. The test is on the label, so it relies on how oddValues() spells it.
            if (label == "1e20")
                continue; // a length of 1661992960 elements
            set(a, "a", fresh());
            setMember(a, var("a"), "length", v);
            // The type shows whether length stays a number after something else is written to it,
            // and element 1 shows whether the write cut the array short.
            row(a, "length=" + label,
                seq({mem(var("a"), "length"), text(" "), typeOf(mem(var("a"), "length")), text(" ["),
                    method(var("a"), "join", {text("|")}), text("] "), at(var("a"), num(1)), text(" "),
                    enumerated(var("a"))}));
        }
        // Shrinking then growing again does not bring elements back.
        set(a, "a", fresh());
        // Length 1 discards the elements 2 and 3; raising it to 3 again leaves holes at indices 1
        // and 2.
        setMember(a, var("a"), "length", num(1));
        setMember(a, var("a"), "length", num(3));
        row(a, "shrink grow", shown("a"));
        // Holes and undefined elements, written out.
        set(a, "a", list({}));
        // Writing index 2 of an empty array makes the length 3 with holes at 0 and 1. The next
        // rows turn those holes into text in three ways.
        setAt(a, var("a"), num(2), text("c"));
        row(a, "hole toString", method(var("a"), "toString", {}));
        row(a, "hole join", method(var("a"), "join", {}));
        row(a, "hole string", cat(text(""), var("a")));
        row(a, "hole typeof", typeOf(at(var("a"), num(0))));
        set(a, "a", list({undef(), null(), undef()}));
        // These elements exist and hold undefined or null, unlike the holes above, so the two
        // cases can be compared.
        row(a, "undefined toString", method(var("a"), "toString", {}));
        row(a, "undefined join", method(var("a"), "join", {text("-")}));
        set(a, "a", make("Array", {num(3)}));
        row(a, "new Array(3) toString", method(var("a"), "toString", {}));
        // The added 1 goes after the three holes, at index 3, rather than filling the first of
        // them.
        row(a, "new Array(3) concat", method(method(var("a"), "concat", {num(1)}), "toString", {}));
        row(a, "new Array(3) slice", method(method(var("a"), "slice", {num(1)}), "join", {text("-")}));
        setMember(a, mem(var("Array"), "prototype"), "1", text("proto"));
        // Element 1 is a hole, so a direct read can fall through to the prototype's "proto"; the
        // join shows whether it looks there too.
        row(a, "hole from prototype", seq({at(var("a"), num(1)), text(" "), method(var("a"), "join", {text("-")})}));
        // Without this, every later array with a hole at index 1 would inherit "proto" and change
        // the rows below.
        run(a, del(mem(var("Array"), "prototype"), "1"));
        // Indices of odd kinds and what they do to length.
        const std::vector<std::pair<std::string, Expr>> keys = {{"'2'", text("2")}, {"'02'", text("02")},
            {"2.5", num(2.5)}, {"'2.0'", text("2.0")}, {"-1", num(-1)}, {"'-0'", text("-0")},
            {"4294967294", num(4294967294.0)}, {"4294967295", num(4294967295.0)}, {"2147483647", num(2147483647.0)},
            {"2147483648", num(2147483648.0)}, {"'x'", text("x")}, {"true", boolean(true)}, {"null", null()},
            {"5", num(5)}, {"' 5'", text(" 5")}, {"1e3", num(1e3)}, {"'1e3'", text("1e3")}};
        // 4294967294 is 2^32 - 2, the highest array index in ECMAScript, and 4294967295 is already
        // an ordinary member name. 2147483647 and 2147483648 lie either side of the signed 32-bit
        // limit. '02' and '2.0' equal 2 as numbers but are not its canonical spelling.
        for (const auto& [label, key] : keys) {
            set(a, "a", fresh());
            setAt(a, var("a"), key, text("k"));
            // Uses the enumeration instead of a join, because one write at a huge index can make
            // the length run to billions.
            row(a, "a[" + label + "]", seq({mem(var("a"), "length"), text(" "), enumerated(var("a"))}));
        }
        // The constructor, called and made, with one value of each type.
        for (const auto& [label, v] : oddValues()) {
            set(a, "x", make("Array", {v}));
            row(a, "new Array(" + label + ")", shown("x"));
            set(a, "x", call("Array", {v}));
            // The same call without new, to compare with the row above.
            row(a, "Array(" + label + ")", shown("x"));
        }
        set(a, "x", make("Array", {num(2), num(3)}));
        // Two numbers are elements, whereas a single number is taken as a length.
        row(a, "new Array(2,3)", shown("x"));
        set(a, "x", make("Array", {undef(), undef()}));
        row(a, "new Array(undefined,undefined)", shown("x"));
        set(a, "x", make("Array", {list({num(1), num(2)})}));
        // The array argument should become one element, not be spread out: length 1 outside and 2
        // inside. The joined text would not make that nesting plain.
        row(a, "new Array([1,2])", seq({shown("x"), text(" "), mem(at(var("x"), num(0)), "length")}));
        movie.doAction(a.actions()).showFrame();
    }};

// Each table has its own test, so a mismatch in one does not keep the others from being checked.
TEST(BehaviourTables, ArrayMethods)
{
    expectTableMatches(kMethods);
}
TEST(BehaviourTables, ArraySort)
{
    expectTableMatches(kSort);
}
TEST(BehaviourTables, ArrayLength)
{
    expectTableMatches(kLength);
}

} // namespace
