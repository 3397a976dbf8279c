// Members of objects, per movie version: which members a missing name is
// asked of (__resolve), what getters, setters and watchers see, and what
// delete takes away from each kind of member.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

// __resolve, own and inherited: what it is given and which lookups ask it.
const BehaviourTable kResolve{
    "obj-resolve", versions5to8(), [](swf::SwfBuilder& movie, int) {
        // The version parameter is left unnamed because the script is the same for each version.
        // Rows run top to bottom on shared variables, so moving one can change what later rows
        // see.
        Code a;
        set(a, "log", text(""));
        // function(n) { log += "[" + n + "," + arguments.length + "," + this.tag + "]"; return "r:" + n; }
        Code resolver;
        // A row that reaches the resolver leaves a trace in the log as well as an answer. Asking o
        // for x leaves "[x,1,o]" if the name is the one argument and `this` is o.
        note(resolver,
            cat(cat(cat(cat(cat(cat(text("["), var("n")), text(",")), mem(var("arguments"), "length")), text(",")),
                    mem(var("this"), "tag")),
                text("]")));
        // The result of cat is itself a piece of code that can be put onto a Code. Here it leaves
        // "r:" + n on the stack for the Return that follows.
        cat(text("r:"), var("n"))(resolver);
        resolver.op(Return);
        set(a, "resolver", fn({"n"}, resolver));
        set(a, "o", object({{"tag", text("o")}, {"y", num(1)}}));
        // The resolver is attached before the first row, while tag and y are already own members.
        // Reads of y can therefore show whether a found member still asks it.
        setMember(a, var("o"), "__resolve", var("resolver"));
        row(a, "missing", mem(var("o"), "x"));
        row(a, "own", mem(var("o"), "y"));
        // The name goes on the stack as the number 5 instead of text, so the row also shows how a
        // numeric name reaches the resolver.
        row(a, "number name", [](Code& c) { c.push("o").op(GetVariable).push(5.0).op(GetMember); });
        row(a, "inherited method", typeOf(mem(var("o"), "toString")));
        row(a, "typeof missing", typeOf(mem(var("o"), "z")));
        // The resolver answers this lookup with the text "r:m", which cannot be called. The row
        // records what the call gives then, and the two arguments can be told from the resolver's
        // own single one.
        row(a, "call missing", method(var("o"), "m", {num(1), num(2)}));
        row(a, "hasOwnProperty", method(var("o"), "hasOwnProperty", {text("x")}));
        row(a, "__resolve", typeOf(mem(var("o"), "__resolve")));
        row(a, "__proto__", typeOf(mem(var("o"), "__proto__")));
        row(a, "constructor", typeOf(mem(var("o"), "constructor")));
        // w is written once the resolver is in place. Reading 3 back means the member was stored
        // and found, while "r:w" would mean the read was still treated as missing.
        setMember(a, var("o"), "w", num(3));
        row(a, "after set", mem(var("o"), "w"));
        row(a, "enumerated", enumerated(var("o")));
        // A resolver that hands back a function: the call goes to it.
        Code inner;
        // Answers "called:" plus its own argument count, so go(1) gives "called:1" when the call's
        // argument reaches the function that was handed back.
        cat(text("called:"), mem(var("arguments"), "length"))(inner);
        inner.op(Return);
        Code maker;
        note(maker, cat(text("<"), var("n")));
        maker.push("n").op(GetVariable).op(Pop);
        // Puts the definition of the inner function into maker's body, which leaves a function on
        // the stack for Return to hand back.
        fn({}, inner)(maker);
        maker.op(Return);
        set(a, "o2", object({{"tag", text("o2")}}));
        setMember(a, var("o2"), "__resolve", fn({"n"}, maker));
        row(a, "call through", method(var("o2"), "go", {num(1)}));
        // Inherited from a prototype.
        set(a, "P", fn({}, Code()));
        // Just the prototype holds the resolver, and the tag is set on the instance. The tag in
        // the log thus tells which of the two was `this`.
        setMember(a, mem(var("P"), "prototype"), "__resolve", var("resolver"));
        set(a, "i", make("P", {}));
        setMember(a, var("i"), "tag", text("i"));
        row(a, "inherited", mem(var("i"), "q"));
        // The prototype gets its own tag only after the inherited row has run. Set earlier, it
        // would blur that row, because a tag of "proto" could then also be found there.
        setMember(a, mem(var("P"), "prototype"), "tag", text("proto"));
        row(a, "prototype asked", mem(mem(var("P"), "prototype"), "q"));
        // Not a function, or giving nothing back.
        set(a, "o3", object({{"__resolve", num(5)}}));
        // The member exists but holds 5, so the lookup finds a resolver that it cannot call.
        row(a, "not a function", mem(var("o3"), "x"));
        set(a, "o4", object({{"__resolve", fn({}, Code())}}));
        row(a, "returns nothing", mem(var("o4"), "x"));
        // On a clip, and the clip's own names.
        setMember(a, var("_root"), "tag", text("root"));
        // From here until the delete row, names missing on _root can reach the resolver and add to
        // the log, including names looked up as plain variables.
        setMember(a, var("_root"), "__resolve", var("resolver"));
        row(a, "clip missing", mem(var("_root"), "nothing"));
        row(a, "clip property", mem(var("_root"), "_name"));
        // This and the next row reach the clip by variable lookup, once with a bare name and once
        // with a dotted path, where the rows above use a member read.
        row(a, "clip variable", var("unknownVariable"));
        row(a, "clip path", var("_root.thing"));
        row(a, "delete", del(var("_root"), "__resolve"));
        // Asks for the same name as the "clip missing" row, so the two answers differ only by the
        // delete in between.
        row(a, "clip after delete", mem(var("_root"), "nothing"));
        // Deleting the resolver from the object.
        row(a, "delete own", del(var("o"), "__resolve"));
        row(a, "after delete", mem(var("o"), "x"));
        movie.doAction(a.actions()).showFrame();
    }};

// addProperty getters and setters and watch/unwatch: return values, who is
// `this`, recursion, and a watcher on a getter.
const BehaviourTable kAccessors{
    "obj-accessors", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        Code getter;
        // Logs whose getter ran, then returns this._v. The value sits in a separate member, so
        // this getter does not read the property it serves.
        note(getter, cat(cat(text("[get "), mem(var("this"), "tag")), text("]")));
        mem(var("this"), "_v")(getter);
        getter.op(Return);
        Code setter;
        note(setter, cat(cat(cat(cat(text("[set "), mem(var("this"), "tag")), text(" ")), var("v")), text("]")));
        // The added "*" marks a value that came through the setter: writing 5 to p leaves "5*" in
        // _v, while a plain store would read back as 5.
        setMember(setter, var("this"), "_v", cat(var("v"), text("*")));
        set(a, "g", fn({}, getter));
        set(a, "s", fn({"v"}, setter));
        set(a, "o", object({{"tag", text("o")}, {"_v", num(1)}}));
        row(a, "add", method(var("o"), "addProperty", {text("p"), var("g"), var("s")}));
        row(a, "read", mem(var("o"), "p"));
        setMember(a, var("o"), "p", num(5));
        row(a, "after write", mem(var("o"), "p"));
        // q uses the same getter as p, so both read _v. After 7 is written, "5*" means the write
        // was dropped and 7 means it replaced the property.
        row(a, "null setter", method(var("o"), "addProperty", {text("q"), var("g"), null()}));
        setMember(a, var("o"), "q", num(7));
        row(a, "write read-only", mem(var("o"), "q"));
        // Leaves the third argument out altogether, to compare with passing null for it just
        // above.
        row(a, "no setter", method(var("o"), "addProperty", {text("q2"), var("g")}));
        setMember(a, var("o"), "q2", num(8));
        row(a, "write without setter", mem(var("o"), "q2"));
        // Passes the text "s", which is also the name of the variable that holds the setter, in
        // place of the function itself.
        row(a, "text setter", method(var("o"), "addProperty", {text("q3"), var("g"), text("s")}));
        row(a, "q3", mem(var("o"), "q3"));
        row(a, "empty name", method(var("o"), "addProperty", {text(""), var("g"), var("s")}));
        row(a, "getter not a function", method(var("o"), "addProperty", {text("z"), num(5), var("s")}));
        // Asks for the type only, which is enough to tell whether the refused or accepted
        // addProperty call left a member behind.
        row(a, "z", typeOf(mem(var("o"), "z")));
        row(a, "null getter", method(var("o"), "addProperty", {text("z2"), null(), var("s")}));
        row(a, "no arguments", method(var("o"), "addProperty", {}));
        row(a, "enumerated", enumerated(var("o")));
        row(a, "hasOwnProperty", method(var("o"), "hasOwnProperty", {text("p")}));
        // Replacing a plain member, then a plain write over the property.
        setMember(a, var("o"), "plain", num(1));
        // plain holds 1 at this point. If the accessor takes its place, the next row reads _v
        // through the getter instead of 1.
        row(a, "over plain", method(var("o"), "addProperty", {text("plain"), var("g"), var("s")}));
        row(a, "plain", mem(var("o"), "plain"));
        // A getter that reads its own property, a setter that writes its own.
        Code rec;
        note(rec, text("[rec]"));
        // The getter reads the property it is answering for. Each entry logs one "[rec]" and each
        // return puts an "x" in front, so the log and the value both show how deep the reads went.
        cat(text("x"), mem(var("this"), "rec"))(rec);
        rec.op(Return);
        run(a, method(var("o"), "addProperty", {text("rec"), fn({}, rec), null()}));
        row(a, "recursive getter", mem(var("o"), "rec"));
        Code recSet;
        note(recSet, cat(text("[rs "), var("v")));
        // Writes rs from inside the setter of rs, with a "+" added. If that write calls the setter
        // again, the log shows "[rs a" followed by "[rs a+".
        setMember(recSet, var("this"), "rs", cat(var("v"), text("+")));
        Code rsGet;
        mem(var("this"), "_rs")(rsGet);
        rsGet.op(Return);
        // Comes after the inner write on purpose of order: if nested calls return normally, the
        // outermost call stores last, and _rs ends as the "a" first written.
        setMember(recSet, var("this"), "_rs", var("v"));
        run(a, method(var("o"), "addProperty", {text("rs"), fn({}, rsGet), fn({"v"}, recSet)}));
        setMember(a, var("o"), "rs", text("a"));
        row(a, "recursive setter", mem(var("o"), "rs"));
        // On a prototype: `this` is the instance, and the write stays a call.
        set(a, "P", fn({}, Code()));
        row(a, "prototype add", method(mem(var("P"), "prototype"), "addProperty", {text("pp"), var("g"), var("s")}));
        set(a, "i", make("P", {}));
        setMember(a, var("i"), "tag", text("i"));
        // The instance has its own _v, so the "instance write" and "prototype _v" rows together
        // show which object the setter's store landed on.
        setMember(a, var("i"), "_v", text("iv"));
        row(a, "instance read", mem(var("i"), "pp"));
        setMember(a, var("i"), "pp", num(3));
        row(a, "instance write", mem(var("i"), "pp"));
        row(a, "instance own", method(var("i"), "hasOwnProperty", {text("pp")}));
        row(a, "prototype _v", mem(mem(var("P"), "prototype"), "_v"));
        // On a clip.
        setMember(a, var("_root"), "tag", text("root"));
        row(a, "clip add", method(var("_root"), "addProperty", {text("cp"), var("g"), var("s")}));
        // The clip property is written twice, here as a member with 4 and below as a variable with
        // 6. The "*" tells for each way whether the setter was called.
        setMember(a, var("_root"), "cp", num(4));
        row(a, "clip read", mem(var("_root"), "cp"));
        set(a, "cp", num(6));
        row(a, "clip variable", var("cp"));
        row(a, "delete", del(var("o"), "p"));
        row(a, "after delete", typeOf(mem(var("o"), "p")));

        // watch
        Code watcher;
        // Logs the four arguments and the tag of `this`, in the form "[a old>new U o]".
        note(watcher, cat(cat(cat(cat(cat(cat(cat(cat(cat(text("["), var("prop")), text(" ")), var("oldv")), text(">")),
                                          var("newv")),
                                      text(" ")),
                                  var("ud")),
                              text(" ")),
                          cat(mem(var("this"), "tag"), text("]"))));
        // The "!" separates the watcher's answer from the value written: after writing 1, reading
        // "1!" means the answer was stored, and 1 means it was ignored.
        cat(var("newv"), text("!"))(watcher);
        watcher.op(Return);
        set(a, "w", fn({"prop", "oldv", "newv", "ud"}, watcher));
        set(a, "o", object({{"tag", text("o")}}));
        // o has just been replaced, so none of the accessors above are on it. Member a does not
        // exist yet, and the first write shows what the watcher gets as its old value.
        row(a, "watch", method(var("o"), "watch", {text("a"), var("w"), text("U")}));
        setMember(a, var("o"), "a", num(1));
        row(a, "watched write", mem(var("o"), "a"));
        // The old value logged here tells whether the watcher is given the stored result of the
        // first write, "1!", or the raw 1.
        setMember(a, var("o"), "a", num(2));
        row(a, "second write", mem(var("o"), "a"));
        row(a, "watch not a function", method(var("o"), "watch", {text("b"), num(5)}));
        row(a, "watch no arguments", method(var("o"), "watch", {}));
        row(a, "watch empty name", method(var("o"), "watch", {text(""), var("w")}));
        row(a, "unwatch", method(var("o"), "unwatch", {text("a")}));
        row(a, "unwatch again", method(var("o"), "unwatch", {text("a")}));
        row(a, "unwatch missing", method(var("o"), "unwatch", {text("none")}));
        // Reads back as a bare 3 if the watcher is gone, and as "3!" if it is still asked.
        setMember(a, var("o"), "a", num(3));
        row(a, "after unwatch", mem(var("o"), "a"));
        // A watcher on a getter property.
        setMember(a, var("o"), "_v", num(10));
        run(a, method(var("o"), "addProperty", {text("gp"), var("g"), var("s")}));
        row(a, "watch getter", method(var("o"), "watch", {text("gp"), var("w"), text("G")}));
        // Watcher and setter leave different marks, so the order can be read from the result: 11
        // passed through the watcher first and the setter second gives "11!*".
        setMember(a, var("o"), "gp", num(11));
        row(a, "getter write", mem(var("o"), "gp"));
        // Watch, delete, write again.
        run(a, method(var("o"), "watch", {text("d"), var("w")}));
        setMember(a, var("o"), "d", num(1));
        // Removes the member and not the watcher. The write that follows shows whether the watcher
        // outlives the member it was set on.
        row(a, "delete watched", del(var("o"), "d"));
        setMember(a, var("o"), "d", num(2));
        row(a, "write after delete", mem(var("o"), "d"));
        // A watcher that gives nothing back.
        run(a, method(var("o"), "watch", {text("n"), fn({}, Code())}));
        setMember(a, var("o"), "n", num(5));
        row(a, "watcher returns nothing", mem(var("o"), "n"));
        // On a prototype: a write to the instance does not ask it.
        run(a, method(mem(var("P"), "prototype"), "watch", {text("pw"), var("w")}));
        setMember(a, var("i"), "pw", num(1));
        row(a, "prototype watcher", mem(var("i"), "pw"));
        // On a clip, through a variable write.
        run(a, method(var("_root"), "watch", {text("rv"), var("w"), text("R")}));
        set(a, "rv", num(5));
        row(a, "clip variable watched", var("rv"));
        // _x is one of the clip's built-in properties, unlike the variable rv above, so it gets a
        // case of its own.
        run(a, method(var("_root"), "watch", {text("_x"), var("w")}));
        setMember(a, var("_root"), "_x", num(5));
        row(a, "clip property watched", mem(var("_root"), "_x"));
        movie.doAction(a.actions()).showFrame();
    }};

// delete on every kind of member and variable.
const BehaviourTable kDelete{
    "obj-delete", versions5to8(), [](swf::SwfBuilder& movie, int) {
        Code a;
        set(a, "log", text(""));
        set(a, "P", fn({}, Code()));
        // b exists only on the prototype. Deleting it through o can then be told from deleting an
        // own member, and reading 2 afterwards means the prototype kept it.
        setMember(a, mem(var("P"), "prototype"), "b", num(2));
        set(a, "o", make("P", {}));
        setMember(a, var("o"), "a", num(1));
        row(a, "own", del(var("o"), "a"));
        row(a, "own after", typeOf(mem(var("o"), "a")));
        row(a, "own again", del(var("o"), "a"));
        row(a, "inherited", del(var("o"), "b"));
        row(a, "inherited after", mem(var("o"), "b"));
        row(a, "inherited method", del(var("o"), "toString"));
        row(a, "missing", del(var("o"), "nothing"));
        row(a, "empty name", del(var("o"), ""));
        setMember(a, var("o"), "f", num(1));
        // Flag 2 protects a member from delete, and flag 1, used on h below, only hides it from
        // enumeration. The pair shows which flag delete pays attention to.
        run(a, call("ASSetPropFlags", {var("o"), text("f"), num(2)}));
        row(a, "protected", del(var("o"), "f"));
        row(a, "protected after", mem(var("o"), "f"));
        setMember(a, var("o"), "h", num(1));
        run(a, call("ASSetPropFlags", {var("o"), text("h"), num(1)}));
        row(a, "hidden", del(var("o"), "h"));
        // Placed after the rows on inherited members, because losing the link to the prototype
        // would change their answers. Reading b afterwards shows whether the link still works.
        row(a, "__proto__", del(var("o"), "__proto__"));
        row(a, "__proto__ after", typeOf(mem(var("o"), "__proto__")));
        row(a, "b after __proto__", mem(var("o"), "b"));
        row(a, "constructor", del(var("o"), "constructor"));
        row(a, "Math.PI", del(var("Math"), "PI"));
        row(a, "Math.PI after", mem(var("Math"), "PI"));
        row(a, "Math.max", del(var("Math"), "max"));
        row(a, "Math.max after", typeOf(mem(var("Math"), "max")));
        row(a, "Key.SPACE", del(var("Key"), "SPACE"));
        row(a, "prototype", del(var("P"), "prototype"));
        row(a, "number", del(num(5), "x"));
        row(a, "string length", del(text("abc"), "length"));
        row(a, "undefined", del(undef(), "x"));
        set(a, "arr", [](Code& c) { c.push(3.0).push(2.0).push(1.0).push(3.0).op(InitArray); });
        // arr is [1,2,3]: its elements were pushed last first, with the count on top. The index is
        // pushed as a number, so this removes the element holding 2.
        row(a, "array element", [](Code& c) { c.push("arr").op(GetVariable).push(1.0).op(Delete); });
        // Joins the length and the array's text, which shows whether the delete left a gap or
        // closed it.
        row(a, "array after", cat(mem(var("arr"), "length"), cat(text(" "), var("arr"))));
        row(a, "array length", del(var("arr"), "length"));
        // Clip members.
        setMember(a, var("_root"), "tl", num(1));
        // The variable is set and deleted as a member of _root, then looked up by its bare name in
        // the next row.
        row(a, "clip variable", del(var("_root"), "tl"));
        row(a, "clip variable after", typeOf(var("tl")));
        row(a, "clip property", del(var("_root"), "_x"));
        row(a, "clip property after", typeOf(mem(var("_root"), "_x")));
        row(a, "clip method", del(var("_root"), "gotoAndStop"));
        row(a, "clip method after", typeOf(mem(var("_root"), "gotoAndStop")));
        run(a, method(var("_root"), "createEmptyMovieClip", {text("kid"), num(1)}));
        // kid was made by createEmptyMovieClip and not by an assignment, so it is on the display
        // list. The next row shows whether the name still leads to the clip.
        row(a, "child", del(var("_root"), "kid"));
        row(a, "child after", typeOf(mem(var("_root"), "kid")));
        // Variables by name.
        set(a, "tv", num(1));
        // del2 takes a bare name, where del takes an object and a name, so the player has to find
        // the owner itself.
        row(a, "variable", del2("tv"));
        row(a, "variable after", typeOf(var("tv")));
        row(a, "missing variable", del2("nothing"));
        row(a, "object variable", del2("arr"));
        setMember(a, var("_global"), "gv", num(1));
        row(a, "global variable", del2("gv"));
        row(a, "global after", typeOf(mem(var("_global"), "gv")));
        // Kept after the Math.PI and Math.max rows, which need the object to be reachable by name.
        row(a, "built-in global", del2("Math"));
        row(a, "built-in global after", typeOf(var("Math")));
        // Local variables exist only while the function runs, so the body notes its findings in
        // the log as it goes. The call itself returns nothing.
        Code body;
        local(body, "lv", num(1));
        note(body, cat(text("del lv "), del2("lv")));
        note(body, cat(text(" then "), typeOf(var("lv"))));
        note(body, cat(text(" arguments "), del2("arguments")));
        note(body, cat(text(" then "), typeOf(var("arguments"))));
        note(body, cat(text(" this "), del2("this")));
        set(a, "f", fn({"prm"}, body));
        row(a, "local", call("f", {num(1)}));
        movie.doAction(a.actions()).showFrame();
    }};

// Each table has its own test, so a mismatch points at one group of members.
TEST(BehaviourTables, ObjectResolve)
{
    expectTableMatches(kResolve);
}
TEST(BehaviourTables, ObjectAccessors)
{
    expectTableMatches(kAccessors);
}
TEST(BehaviourTables, ObjectDelete)
{
    expectTableMatches(kDelete);
}

} // namespace
