// Object's own methods, AsBroadcaster and for..in order, per movie version:
// what hasOwnProperty and its kin answer for every kind of member, what a
// watcher does that writes its own name, how a broadcast meets a listener
// list changed under it, and the order names come in.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectBuiltinTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// Asks Object's own methods about a stocked object, about built-in objects and about a range of
// value types, then tries watchers in less usual positions. The rows share their variables: x is
// given a new value in several loops, and w collects members and watchers from row to row, so the
// order of the rows is part of the table.
const BehaviourTable kObjectMethods{
    "obj-object-methods", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "P", fn({}, Code()));
        setMember(a, mem(var("P"), "prototype"), "inherited", num(1));
        set(a, "o", make("P", {}));
        // Many of these names are the text that other values turn into, such as "1,2" for an array
        // or "NaN". With them present, hasOwnProperty(undefined) can find a member if its argument
        // is converted to text.
        for (const char* n : {"own", "undefined", "null", "true", "0", "1", "-1", "0.5", "NaN", "[object Object]",
                 "1,2", "_level0", "[type Function]", "", "s", "3"})
            setMember(a, var("o"), n, num(1));
        // A property with a getter and no setter, to see how an accessor is reported next to plain
        // members.
        run(a, method(var("o"), "addProperty", {text("prop"), fn({}, returning(num(1))), null()}));
        setMember(a, var("o"), "hidden", num(1));
        // Flag 1 hides the member from enumeration without removing it, so own and enumerable can
        // give different answers for it.
        run(a, call("ASSetPropFlags", {var("o"), text("hidden"), num(1)}));
        // Every value type as the name asked.
        for (const auto& [label, v] : oddValues()) {
            row(a, "hasOwnProperty(" + label + ")", method(var("o"), "hasOwnProperty", {v}));
            row(a, "isPropertyEnumerable(" + label + ")", method(var("o"), "isPropertyEnumerable", {v}));
        }
        // Every kind of member.
        setMember(a, var("_root"), "rootVar", num(1));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("kid"), num(1)}));
        // One owner and the names to ask it about. The owner is an expression that is put into the
        // script again for each question, so a literal such as [5,6] is built anew for each row.
        struct Ask {
            std::string label;
            Expr owner;
            std::vector<std::string> names;
        };
        // Each list mixes kinds of member where the owner has them: own, inherited, built-in and,
        // for o, one that is missing.
        const std::vector<Ask> asks = {
            {"o", var("o"), {"own", "inherited", "prop", "hidden", "__proto__", "constructor", "toString", "missing"}},
            {"P.prototype", mem(var("P"), "prototype"), {"inherited", "constructor", "__proto__", "toString"}},
            {"_root", var("_root"), {"rootVar", "kid", "_x", "_name", "gotoAndStop", "_level0", "__proto__"}},
            {"[5,6]", list({num(5), num(6)}), {"0", "1", "2", "length", "push"}},
            {"'str'", text("str"), {"length", "0", "charAt"}},
            {"new String", make("String", {text("str")}), {"length", "0", "charAt"}},
            {"P", var("P"), {"prototype", "__proto__", "call", "length"}},
            {"Math", var("Math"), {"PI", "max", "__proto__"}},
            {"Object.prototype", mem(var("Object"), "prototype"),
                {"toString", "hasOwnProperty", "__proto__", "constructor"}},
            {"Array", var("Array"), {"NUMERIC", "prototype"}},
            {"_global", var("_global"), {"Object", "trace", "Math"}}};
        for (const Ask& q : asks) {
            for (const std::string& n : q.names) {
                // Asks the same name twice, which gives pairs of rows such as "o own prop" and "o
                // enumerable prop".
                row(a, q.label + " own " + n, method(q.owner, "hasOwnProperty", {text(n)}));
                row(a, q.label + " enumerable " + n, method(q.owner, "isPropertyEnumerable", {text(n)}));
            }
        }
        row(a, "hasOwnProperty()", method(var("o"), "hasOwnProperty", {}));
        row(a, "isPropertyEnumerable()", method(var("o"), "isPropertyEnumerable", {}));
        // isPrototypeOf.
        set(a, "i", make("P", {}));
        set(a, "Q", fn({}, Code()));
        // Extends takes the superclass from the top of the stack and the subclass below it, so Q
        // is pushed first. It gives Q a new prototype, and so must run before j is made.
        a.push("Q").op(GetVariable).push("P").op(GetVariable).op(Extends);
        set(a, "j", make("Q", {}));
        // The first expression of each pair is the object asked and the second is the argument:
        // "P.prototype of i" calls P.prototype.isPrototypeOf(i). Cases such as "i of i" and "P of
        // i" name objects that are not on the chain of i.
        const std::vector<std::pair<std::string, std::pair<Expr, Expr>>> protoOf = {
            {"P.prototype of i", {mem(var("P"), "prototype"), var("i")}},
            {"P.prototype of j", {mem(var("P"), "prototype"), var("j")}},
            {"Q.prototype of i", {mem(var("Q"), "prototype"), var("i")}},
            {"Object.prototype of i", {mem(var("Object"), "prototype"), var("i")}}, {"i of i", {var("i"), var("i")}},
            {"P of i", {var("P"), var("i")}}, {"Object.prototype of 5", {mem(var("Object"), "prototype"), num(5)}},
            {"Number.prototype of 5", {mem(var("Number"), "prototype"), num(5)}},
            {"String.prototype of 's'", {mem(var("String"), "prototype"), text("s")}},
            {"Object.prototype of _root", {mem(var("Object"), "prototype"), var("_root")}},
            {"MovieClip.prototype of _root", {mem(var("MovieClip"), "prototype"), var("_root")}},
            {"Function.prototype of P", {mem(var("Function"), "prototype"), var("P")}},
            {"Object.prototype of P", {mem(var("Object"), "prototype"), var("P")}},
            {"Array.prototype of []", {mem(var("Array"), "prototype"), list({})}},
            {"Object.prototype of undefined", {mem(var("Object"), "prototype"), undef()}},
            {"Object.prototype of null", {mem(var("Object"), "prototype"), null()}}};
        for (const auto& [label, pair] : protoOf)
            row(a, label, method(pair.first, "isPrototypeOf", {pair.second}));
        row(a, "isPrototypeOf()", method(mem(var("Object"), "prototype"), "isPrototypeOf", {}));
        // valueOf and toString of each value type, through Object's own.
        set(a, "ov", mem(mem(var("Object"), "prototype"), "valueOf"));
        set(a, "ot", mem(mem(var("Object"), "prototype"), "toString"));
        // Object's own methods are run through call, with the value as `this`. That way a number
        // or a text is not answered by the valueOf or toString of its own class.
        for (const auto& [label, v] : oddValues()) {
            set(a, "x", object({}));
            setMember(a, var("x"), "v", var("ov"));
            setMember(a, var("x"), "t", var("ot"));
            // Holds the type of what valueOf gave, that result as text, and the answer of
            // toString, separated by spaces.
            row(a, "valueOf of " + label,
                seq({typeOf(method(var("ov"), "call", {v})), text(" "), method(var("ov"), "call", {v}), text(" "),
                    method(var("ot"), "call", {v})}));
        }
        set(a, "x", object({}));
        // Strict equality of two objects compares identity, so this tells the object itself from a
        // copy of it.
        row(a, "valueOf is itself", op2(method(var("x"), "valueOf", {}), var("x"), StrictEquals));
        row(a, "function toString", method(fn({}, Code()), "toString", {}));
        row(a, "clip toString", method(var("_root"), "toString", {}));
        row(a, "clip valueOf", typeOf(method(var("_root"), "valueOf", {})));
        row(a, "array valueOf", typeOf(method(list({num(1)}), "valueOf", {})));
        row(a, "Object.prototype toString", method(mem(var("Object"), "prototype"), "toString", {}));
        // Object(x) and new Object(x) with each value type.
        for (const auto& [label, v] : oddValues()) {
            set(a, "x", v);
            set(a, "m", make("Object", {var("x")}));
            set(a, "c", call("Object", {var("x")}));
            // Left of the bar is new Object(x), right of it Object(x). Both are compared with the
            // stored x and not with a second evaluation of the value, which could build a
            // different object and make the equality false regardless.
            row(a, "Object(" + label + ")",
                seq({typeOf(var("m")), text(" "), var("m"), text(" "), op2(var("m"), var("x"), StrictEquals), text(" "),
                    op2(var("m"), var("Number"), InstanceOf), op2(var("m"), var("String"), InstanceOf),
                    op2(var("m"), var("Boolean"), InstanceOf), text(" | "), typeOf(var("c")), text(" "), var("c"),
                    text(" "), op2(var("c"), var("x"), StrictEquals), text(" "),
                    op2(var("c"), var("Object"), InstanceOf)}));
        }
        row(a, "Object(1,2)", typeOf(call("Object", {num(1), num(2)})));
        // valueOf is asked so that the row shows which value, if any, the new object wraps when a
        // second argument follows.
        row(a, "new Object(1,2)", method(make("Object", {text("a"), num(2)}), "valueOf", {}));
        // registerClass answers with each value type.
        for (const auto& [label, v] : oddValues()) {
            // The odd value stands once in the class position and once in the symbol name
            // position, each time beside an ordinary argument.
            row(a, "registerClass('sym'," + label + ")", method(var("Object"), "registerClass", {text("sym"), v}));
            row(a, "registerClass(" + label + ",P)", method(var("Object"), "registerClass", {v, var("P")}));
        }
        // watch: a watcher that writes the name it watches, one that
        // answers for a property made by addProperty, and watching twice.
        set(a, "w", object({{"tag", text("w")}}));
        Code writer;
        note(writer, seq({text("["), var("prop"), text(" "), var("oldv"), text(">"), var("newv"), text("]")}));
        // Writes the watched member from inside its own watcher. The log shows whether that asks
        // the watcher again.
        setMember(writer, var("this"), "x", cat(var("newv"), text("+")));
        // The two marks tell the stores apart: after writing 1, "1!" means the returned value was
        // kept last, and "1+" means the inner write was.
        cat(var("newv"), text("!"))(writer);
        writer.op(Return);
        set(a, "writer", fn({"prop", "oldv", "newv"}, writer));
        row(a, "watch self-writer", method(var("w"), "watch", {text("x"), var("writer")}));
        setMember(a, var("w"), "x", num(1));
        row(a, "self-writer wrote", mem(var("w"), "x"));
        // The old value logged for this write shows what the first one really left behind.
        setMember(a, var("w"), "x", num(2));
        row(a, "self-writer wrote again", mem(var("w"), "x"));
        Code plain;
        note(plain, seq({text("["), var("prop"), text(" "), var("oldv"), text(">"), var("newv"), text(" "), var("ud"),
                        text("]")}));
        // Uses "?" as its mark, so its results cannot be taken for those of the self-writing
        // watcher.
        cat(var("newv"), text("?"))(plain);
        plain.op(Return);
        set(a, "plain", fn({"prop", "oldv", "newv", "ud"}, plain));
        // y has a value before it is watched. The "existing kept" row then shows whether setting a
        // watcher disturbs it.
        setMember(a, var("w"), "y", text("before"));
        row(a, "watch existing", method(var("w"), "watch", {text("y"), var("plain"), text("one")}));
        row(a, "existing kept", mem(var("w"), "y"));
        // The same function is set again with other user data. The next write logs one entry or
        // two, and "one" or "two" in it tells which registration was used.
        row(a, "watch twice", method(var("w"), "watch", {text("y"), var("plain"), text("two")}));
        setMember(a, var("w"), "y", num(1));
        row(a, "after twice", mem(var("w"), "y"));
        row(a, "watch missing then read", method(var("w"), "watch", {text("z"), var("plain")}));
        // z is watched but not written. Its type, hasOwnProperty and the list of names each show
        // whether watching alone created a member.
        row(a, "missing read",
            seq({typeOf(mem(var("w"), "z")), text(" "), method(var("w"), "hasOwnProperty", {text("z")}), text(" "),
                enumerated(var("w"))}));
        set(a, "_v", num(0));
        // The setter's body needs more than one step, so a lambda called on the spot builds it and
        // returns the finished code. Getter and setter share this._g.
        run(a, method(var("w"), "addProperty", {text("g"), fn({}, returning(mem(var("this"), "_g"))), fn({"v"}, [] {
                                                    Code s;
                                                    note(s, cat(text("[set "), var("v")));
                                                    setMember(s, var("this"), "_g", var("v"));
                                                    return s;
                                                }())}));
        row(a, "watch property", method(var("w"), "watch", {text("g"), var("plain"), text("P")}));
        // If the watcher runs ahead of the setter, the setter logs "[set 5?" and the property
        // reads back as "5?". A bare 5 means the watcher's answer did not reach the setter.
        setMember(a, var("w"), "g", num(5));
        row(a, "property written", mem(var("w"), "g"));
        row(a, "unwatch property", method(var("w"), "unwatch", {text("g")}));
        // Should the accessor survive unwatch, the setter still logs this write, now with a bare
        // 6.
        setMember(a, var("w"), "g", num(6));
        row(a, "property unwatched", mem(var("w"), "g"));
        row(a, "unwatch()", method(var("w"), "unwatch", {}));
        row(a, "watch on 5", method(num(5), "watch", {text("x"), var("plain")}));
        // The watcher is set with the number 7, the write below uses the number too, and the last
        // read uses the text "7". Together they show whether all three mean the same member.
        row(a, "watch by number", method(var("w"), "watch", {num(7), var("plain")}));
        setAt(a, var("w"), num(7), text("seven"));
        row(a, "number name written", at(var("w"), text("7")));
        movie.doAction(a.actions()).showFrame();
    }};

// Follows a broadcaster from initialize through adding, broadcasting and removing to a listener
// list that changes or is not an array at all. Object b carries its listeners across rows, a new c
// is made for each value type, and d keeps the state that the broadcast with changing listeners
// leaves it in. Listeners report through the log, while the rows hold what the methods return.
const BehaviourTable kBroadcaster{
    "obj-broadcaster", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        row(a, "AsBroadcaster", typeOf(var("AsBroadcaster")));
        row(a, "members", enumerated(var("AsBroadcaster")));
        set(a, "b", object({{"tag", text("b")}}));
        row(a, "initialize", method(var("AsBroadcaster"), "initialize", {var("b")}));
        // Records the types of the new members, the list's starting length, which names enumerate,
        // and whether b holds the very same addListener function as AsBroadcaster.
        row(a, "given",
            seq({typeOf(mem(var("b"), "addListener")), text(" "), typeOf(mem(var("b"), "_listeners")), text(" "),
                mem(mem(var("b"), "_listeners"), "length"), text(" "), enumerated(var("b")), text(" "),
                op2(mem(var("b"), "addListener"), mem(var("AsBroadcaster"), "addListener"), Equals2)}));
        row(a, "broadcast with none", method(var("b"), "broadcastMessage", {text("on")}));
        // A listener noting what it is given.
        Code on;
        // Logs the tag, the argument count and the arguments joined by commas. For the broadcast
        // with 1, "two" and undefined, a count of 3 means the event name is not passed on, and 4
        // means it is.
        note(on, seq({text("["), mem(var("this"), "tag"), text(" "), mem(var("arguments"), "length"), text(" "),
                     method(var("arguments"), "join", {text(",")}), text("]")}));
        // Gives back "ok" so that a row can show whether a listener's return value finds its way
        // into the result of the broadcast.
        on.push("ok").op(Return);
        set(a, "hear", fn({}, on));
        set(a, "l1", object({{"tag", text("l1")}, {"on", var("hear")}}));
        set(a, "l2", object({{"tag", text("l2")}, {"on", var("hear")}}));
        row(a, "add", method(var("b"), "addListener", {var("l1")}));
        row(a, "add again", method(var("b"), "addListener", {var("l1")}));
        row(a, "add second", method(var("b"), "addListener", {var("l2")}));
        // l1 was added twice and l2 once, so 2 means a repeated listener is held once and 3 means
        // it is held twice.
        row(a, "count", mem(mem(var("b"), "_listeners"), "length"));
        row(a, "broadcast", method(var("b"), "broadcastMessage", {text("on"), num(1), text("two"), undef()}));
        row(a, "broadcast no args", method(var("b"), "broadcastMessage", {text("on")}));
        row(a, "broadcast missing", method(var("b"), "broadcastMessage", {text("off")}));
        // The handler's name is "on". Member names ignore case below version 7 and respect it from
        // 7 on, so this row can differ between versions.
        row(a, "broadcast other case", method(var("b"), "broadcastMessage", {text("ON")}));
        row(a, "broadcast nothing", method(var("b"), "broadcastMessage", {}));
        row(a, "broadcast number", method(var("b"), "broadcastMessage", {num(5)}));
        // l2 was added after l1, so adding l1 again shows, through the log of the next row,
        // whether it keeps its place or moves to the end.
        row(a, "re-add first", method(var("b"), "addListener", {var("l1")}));
        row(a, "order", method(var("b"), "broadcastMessage", {text("on")}));
        row(a, "remove", method(var("b"), "removeListener", {var("l2")}));
        row(a, "remove again", method(var("b"), "removeListener", {var("l2")}));
        // The object is made on the spot and was not added before, in contrast to l2, which has
        // already been removed once.
        row(a, "remove missing", method(var("b"), "removeListener", {object({})}));
        row(a, "remove nothing", method(var("b"), "removeListener", {}));
        // Odd listeners.
        for (const auto& [label, v] : oddValues()) {
            set(a, "c", object({}));
            // A new broadcaster for each value keeps the lengths in the row independent of the
            // values tried before.
            run(a, method(var("AsBroadcaster"), "initialize", {var("c")}));
            // The parts run from left to right: add, length, broadcast, remove, length. The event
            // is toString because objects inherit a method of that name, so a listener without a
            // handler of its own can still be called.
            row(a, "add " + label,
                seq({method(var("c"), "addListener", {v}), text(" "), mem(mem(var("c"), "_listeners"), "length"),
                    text(" "), method(var("c"), "broadcastMessage", {text("toString")}), text(" "),
                    method(var("c"), "removeListener", {v}), text(" "), mem(mem(var("c"), "_listeners"), "length")}));
        }
        // A listener that takes itself out, one that takes out the next,
        // one that adds a listener, during a broadcast.
        set(a, "d", object({}));
        run(a, method(var("AsBroadcaster"), "initialize", {var("d")}));
        Code leave;
        note(leave, seq({text("["), mem(var("this"), "tag"), text("]")}));
        // The bodies look up d, n3 and n4 by name when they run. They can therefore be written
        // before those variables are set, as long as the broadcast comes later.
        run(leave, method(var("d"), "removeListener", {var("this")}));
        Code drop;
        note(drop, seq({text("["), mem(var("this"), "tag"), text("]")}));
        // n2 takes out n3, which stands after it in the list, so the change concerns a listener
        // whose turn has not come.
        run(drop, method(var("d"), "removeListener", {var("n3")}));
        Code add;
        note(add, seq({text("["), mem(var("this"), "tag"), text("]")}));
        run(add, method(var("d"), "addListener", {var("n4")}));
        Code say;
        note(say, seq({text("["), mem(var("this"), "tag"), text("]")}));
        set(a, "n1", object({{"tag", text("n1")}, {"ev", fn({}, leave)}}));
        set(a, "n2", object({{"tag", text("n2")}, {"ev", fn({}, drop)}}));
        set(a, "n3", object({{"tag", text("n3")}, {"ev", fn({}, say)}}));
        set(a, "n4", object({{"tag", text("n4")}, {"ev", fn({}, say)}}));
        set(a, "n5", object({{"tag", text("n5")}, {"ev", fn({}, add)}}));
        // n4 is left out because n5 adds it during the broadcast. n5 is last in the list, so the
        // newcomer lands right behind the listener being called.
        for (const char* n : {"n1", "n2", "n3", "n5"})
            run(a, method(var("d"), "addListener", {var(n)}));
        // "[n3]" in the log means the broadcast still reached a listener removed under way, and
        // "[n4]" means it reached one added under way.
        row(a, "changed during", method(var("d"), "broadcastMessage", {text("ev")}));
        // The length is read before the second broadcast, which changes the list again. If each of
        // the four handlers ran the first time, n1 and n3 are gone and n4 is in, which makes 3.
        row(a, "after change",
            seq({mem(mem(var("d"), "_listeners"), "length"), text(" "),
                method(var("d"), "broadcastMessage", {text("ev")})}));
        // The list replaced or made odd by the movie.
        setMember(a, var("d"), "_listeners", list({var("n3"), var("n4")}));
        row(a, "replaced list", method(var("d"), "broadcastMessage", {text("ev")}));
        // An ordinary object with a "0" member and a length of 1 looks like a list of one, but it
        // has none of the array methods.
        setMember(a, var("d"), "_listeners", object({{"0", var("n3")}, {"length", num(1)}}));
        row(a, "object list", method(var("d"), "broadcastMessage", {text("ev")}));
        row(a, "add to object list", method(var("d"), "addListener", {var("n4")}));
        // A number has neither elements nor a useful length, so both the broadcast and the add
        // below meet a list they cannot walk.
        setMember(a, var("d"), "_listeners", num(5));
        row(a, "number list", method(var("d"), "broadcastMessage", {text("ev")}));
        row(a, "add to number list", method(var("d"), "addListener", {var("n4")}));
        // initialize again, and on odd values.
        row(a, "initialize again",
            seq({method(var("AsBroadcaster"), "initialize", {var("d")}), text(" "),
                mem(mem(var("d"), "_listeners"), "length")}));
        for (const auto& [label, v] : oddValues())
            row(a, "initialize(" + label + ")", method(var("AsBroadcaster"), "initialize", {v}));
        row(a, "initialize()", method(var("AsBroadcaster"), "initialize", {}));
        // The methods on AsBroadcaster itself, called on it.
        row(a, "own addListener", method(var("AsBroadcaster"), "addListener", {var("n3")}));
        row(a, "own broadcast", method(var("AsBroadcaster"), "broadcastMessage", {text("ev")}));
        row(a, "new AsBroadcaster", typeOf(make("AsBroadcaster", {})));
        movie.doAction(a.actions()).showFrame();
    }};

// Records the order in which names come out of enumeration for plain objects, arrays, prototype
// chains and clips, and what a loop sees when the object changes under it. Most rows enumerate the
// same object again after one more change, so each must be read against the one before it. The
// last loops are written as raw actions because they need control over each step.
const BehaviourTable kEnumOrder{
    "obj-enum-order", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "o", object({}));
        // The names are in neither alphabetical nor numeric order, so sorting of either kind would
        // show in the result.
        for (const char* n : {"b", "a", "c", "10", "2", "1"})
            setMember(a, var("o"), n, num(1));
        row(a, "inserted", enumerated(var("o")));
        run(a, del(var("o"), "a"));
        // Restoring a shows whether a deleted name gets its old place back. The rewrite of b
        // further down has no delete and covers the plain overwrite.
        setMember(a, var("o"), "a", num(2));
        row(a, "deleted and re-added", enumerated(var("o")));
        setMember(a, var("o"), "b", num(3));
        row(a, "rewritten", enumerated(var("o")));
        row(a, "literal", enumerated(object({{"x", num(1)}, {"y", num(2)}, {"z", num(3)}})));
        // x is given twice, with y in between, which shows whether the repeated name keeps its
        // first place, moves or is listed twice.
        row(a, "literal duplicate", enumerated(object({{"x", num(1)}, {"y", num(2)}, {"x", num(3)}})));
        row(a, "array", enumerated(list({num(1), num(2), num(3)})));
        set(a, "arr", list({num(1), num(2)}));
        setMember(a, var("arr"), "named", num(1));
        run(a, method(var("arr"), "push", {num(3)}));
        // arr had indexes 0 to 2 after the push. Writing index 6 makes the length 7 and leaves 3,
        // 4 and 5 unset, so the row shows whether gaps are listed.
        setAt(a, var("arr"), num(6), num(6));
        row(a, "array grown", enumerated(var("arr")));
        // Works on the array with the gaps and the extra member "named", so it also shows how both
        // fare when the elements move.
        run(a, method(var("arr"), "reverse", {}));
        row(a, "array reversed", enumerated(var("arr")));
        set(a, "arr", list({num(3), num(1), num(2)}));
        // The following steps build on one another: [3,1,2] sorts to [1,2,3], shift leaves [2,3],
        // unshift gives [0,2,3], and splice turns that into [0,"s","t",3].
        run(a, method(var("arr"), "sort", {}));
        row(a, "array sorted", enumerated(var("arr")));
        run(a, method(var("arr"), "shift", {}));
        row(a, "array shifted", enumerated(var("arr")));
        run(a, method(var("arr"), "unshift", {num(0)}));
        row(a, "array unshifted", enumerated(var("arr")));
        run(a, method(var("arr"), "splice", {num(1), num(1), text("s"), text("t")}));
        row(a, "array spliced", enumerated(var("arr")));
        set(a, "arr", make("Array", {num(3)}));
        // The array has a length of 3 but no element was stored in it.
        row(a, "new Array(3)", enumerated(var("arr")));
        // Prototype chains with shadowed names and hidden ones.
        set(a, "P", fn({}, Code()));
        setMember(a, mem(var("P"), "prototype"), "p1", num(1));
        setMember(a, mem(var("P"), "prototype"), "shared", num(1));
        setMember(a, mem(var("P"), "prototype"), "p2", num(1));
        set(a, "Q", fn({}, Code()));
        // Replaces the whole prototype object, so it must come before q1 and shared are set on it,
        // or they would stay on the object thrown away.
        setMember(a, var("Q"), "prototype", make("P", {}));
        setMember(a, mem(var("Q"), "prototype"), "q1", num(1));
        setMember(a, mem(var("Q"), "prototype"), "shared", num(2));
        set(a, "i", make("Q", {}));
        setMember(a, var("i"), "own", num(1));
        setMember(a, var("i"), "p1", num(1));
        // shared is on both prototypes, and p1 is on the instance and on P's prototype. The row
        // shows whether such names come once or twice, and in which place.
        row(a, "chain", enumerated(var("i")));
        // Hides the nearer shared only. The one on P's prototype stays visible, so the row tells
        // whether a hidden member also covers the one it shadows.
        run(a, call("ASSetPropFlags", {mem(var("Q"), "prototype"), text("shared"), num(1)}));
        row(a, "shadow hidden", enumerated(var("i")));
        // The same question with the hidden member on the instance itself. The flag set on shared
        // above is still in force.
        run(a, call("ASSetPropFlags", {var("i"), text("p1"), num(1)}));
        row(a, "own hidden over inherited", enumerated(var("i")));
        row(a, "function", enumerated(var("P")));
        setMember(a, var("P"), "stat", num(1));
        row(a, "function member", enumerated(var("P")));
        // A clip's children and variables.
        set(a, "v1", num(1));
        // The clips are made in the order k1, k2, k3 at depths 5, 2 and 9, with variables set in
        // between. Order of creation and order of depth can thus be told apart.
        run(a, method(var("_root"), "createEmptyMovieClip", {text("k1"), num(5)}));
        set(a, "v2", num(1));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("k2"), num(2)}));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("k3"), num(9)}));
        set(a, "v3", num(1));
        row(a, "clip", enumerated(var("_root")));
        set(a, "k", mem(var("_root"), "k1"));
        setMember(a, var("k"), "z", num(1));
        // The child clip is made between the variables z and y, so the row shows whether children
        // and variables are listed together or in separate groups.
        run(a, method(var("k"), "createEmptyMovieClip", {text("inner"), num(1)}));
        setMember(a, var("k"), "y", num(1));
        row(a, "child clip", enumerated(var("k")));
        // Moves k2 from depth 2 to 20, past k3 at 9. By depth the clips now run k1, k3, k2, while
        // their order of creation is the same as before.
        run(a, method(mem(var("_root"), "k2"), "swapDepths", {num(20)}));
        row(a, "after swapDepths", enumerated(var("_root")));
        run(a, method(mem(var("_root"), "k3"), "removeMovieClip", {}));
        row(a, "after remove", enumerated(var("_root")));
        // Deleting and adding while enumerating: the loop's names are
        // taken before it starts, then read as it goes.
        set(a, "o", object({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}, {"d", num(4)}}));
        {
            const int top = a.newLabel(), done = a.newLabel();
            set(a, "names", text(""));
            // Enumerate2 takes the object off the stack and leaves its names there above a closing
            // null. The loop uses them up one at a time.
            a.push("o").op(GetVariable).op(Enumerate2);
            // Storing to a register leaves the value on the stack, so the name is kept in register
            // 0 and is still there for the comparison with null.
            a.bind(top).storeRegister(0);
            // The comparison uses up the name or, at the end, the closing null, so the stack is
            // level again when the loop is left.
            a.record(Push, {push::Null}).op(Equals2).branchIf(done);
            set(a, "names", [](Code& c) {
                c.push("names").op(GetVariable).pushRegister(0).op(StringAdd).push("=").op(StringAdd);
                // Adds name, "=", value and a comma, such as "a=1,". The value is read at this
                // moment, so a name whose member has been deleted shows what a missing member
                // gives.
                c.push("o").op(GetVariable).pushRegister(0).op(GetMember).op(StringAdd).push(",").op(StringAdd);
            });
            // delete o.b and o.c on the first name, add o.e
            run(a, del(var("o"), "b"));
            // The changes stand in the loop body and are repeated on each pass. The first pass
            // does the work, and later ones find b and c gone and set e to 5 again.
            run(a, del(var("o"), "c"));
            setMember(a, var("o"), "e", num(5));
            a.jump(top).bind(done);
            row(a, "deleting during", var("names"));
        }
        // Enumerate by name, and odd values.
        {
            set(a, "names", text(""));
            const int top = a.newLabel(), done = a.newLabel();
            // Enumerate takes the variable's name from the stack, where Enumerate2 above took the
            // object. o has lost b and c and gained e in the previous loop.
            a.push("o").op(Enumerate);
            a.bind(top).storeRegister(0);
            // Ends on the same closing null as the loop above. The labels are new ones, local to
            // this block.
            a.record(Push, {push::Null}).op(Equals2).branchIf(done);
            set(a, "names",
                [](Code& c) { c.push("names").op(GetVariable).pushRegister(0).op(StringAdd).push(",").op(StringAdd); });
            a.jump(top).bind(done);
            row(a, "by name", var("names"));
        }
        // Runs the enumeration over each value type, including ones that are not objects and may
        // have no names to give.
        for (const auto& [label, v] : oddValues())
            row(a, "enumerate " + label, enumerated(v));
        movie.doAction(a.actions()).showFrame();
    }};

// The three tests run one table each, and each table builds its own movie, so none depends on the
// objects another has changed.
TEST(BehaviourTables, ObjectMethods)
{
    expectTableMatches(kObjectMethods);
}
TEST(BehaviourTables, ObjectBroadcaster)
{
    expectTableMatches(kBroadcaster);
}
TEST(BehaviourTables, ObjectEnumOrder)
{
    expectTableMatches(kEnumOrder);
}

} // namespace
