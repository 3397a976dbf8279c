// How clips start out: when a sprite's init actions run against the frame's
// other actions, its placement and its load and construct events (placed,
// nested, attached before the init actions' frame, defined twice, never
// placed, in a loaded movie); and what copies and attached clips keep of
// their clip events and init objects.

#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

namespace {

using namespace objtables;

// Event bits for the clip handlers. Construct is the one that lies above bit 15, so it does not
// fit the two-byte event word used below version 6, and placed() leaves it out there.
enum : std::uint32_t {
    Load = 0x1,
    EnterFrame = 0x2,
    Unload = 0x4,
    MouseDown = 0x10,
    KeyDown = 0x40,
    Data = 0x100,
    Initialize = 0x200,
    Construct = 0x40000,
};

// trace(<clip's name> + " " + what + more)
Code tracing(const std::string& what, const Expr& more = nullptr)
{
    Code a;
    // The line is an expression evaluated when the clip's code runs, so _name is that of the clip
    // the code finds itself on. For a clip "a" with the load handler it starts "a load".
    Expr line = cat(cat(var("_name"), text(" ")), text(what));
    // The default nullptr makes an empty Expr, and the line then ends with `what`.
    if (more)
        line = cat(line, more);
    traceIt(a, line);
    return a;
}

// _level0.log += piece, from whichever timeline.
void noteRoot(Code& a, const Expr& piece)
{
    // This reads the whole log and writes it back longer, so a movie in another clip adds to the
    // same string. The main movie sets log to "" in the script that starts the first load, before
    // a child can append.
    setMember(a, var("_level0"), "log", cat(mem(var("_level0"), "log"), piece));
}

// Writes the tag at the current place in the movie's stream, so where the call stands among
// doAction and showFrame decides which frame the init action belongs to and which tags it follows.
void initAction(swf::Timeline& movie, std::uint16_t id, const Code& code)
{
    const std::vector<std::uint8_t> bytes = code.actions().bytes();
    const std::size_t mark = movie.beginTag(59); // DoInitAction
    // The tag's body is the sprite's id and then the action bytes, in that order. The mark from
    // beginTag goes back to endTag to close the tag.
    movie.out().u16(id);
    movie.out().bytes(bytes);
    movie.endTag(mark);
}

// An init action tracing `what` with the timeline it runs on.
Code initTracing(const std::string& what)
{
    Code a;
    // Tracing `this` shows whether the init action runs on the main timeline or on the sprite it
    // is written for.
    traceIt(a, words({text("init " + what), text("this="), var("this")}));
    return a;
}

// Places a named sprite with one tracing handler for each pair of event bit and word. The handlers
// also trace v, so a row shows whether the variable was there when the event fired.
swf::Place placed(std::uint16_t id, std::uint16_t depth, const std::string& name, int version,
    const std::vector<std::pair<std::uint32_t, std::string>>& events)
{
    swf::Place p = swf::Place::of(id, depth);
    p.name = name;
    p.shortEventFlags = version < 6;
    // With short event words a bit above 0xFFFF cannot be written, so its handler is dropped. For
    // kStartEvents in version 5, Load (0x1) and Initialize (0x200) stay and Construct (0x40000)
    // goes; from version 6 all three are placed.
    for (const auto& [bit, what] : events)
        if (!(p.shortEventFlags && bit > 0xFFFF))
            p.clipActions.emplace_back(bit, tracing(what, cat(text(" v="), var("v"))).actions());
    return p;
}

// Shared by the clips "a", "n" and the nested "kid", so that their rows can be compared event by
// event.
const std::vector<std::pair<std::uint32_t, std::string>> kStartEvents{
    {Load, "load"}, {Initialize, "initialize"}, {Construct, "construct"}};

// A sprite of one frame tracing it.
swf::Timeline oneFrame()
{
    // The action is added before showFrame, which closes the frame, so it belongs to frame 1.
    swf::Timeline t;
    t.doAction(tracing("frame 1").actions()).showFrame();
    return t;
}

// _global[cls] = function () { trace(name ctor) }, with an onLoad on its
// prototype; registered for `symbol`.
void registerClass(Code& a, const std::string& cls, const std::string& symbol)
{
    // The functions name the clip through `this`, as they are made by the registering script and
    // not on the timeline of the clip they serve.
    Code ctor;
    traceIt(ctor, cat(mem(var("this"), "_name"), text(" " + cls + " ctor")));
    setMember(a, var("_global"), cls, fn({}, ctor));
    Code onLoad;
    traceIt(onLoad, cat(mem(var("this"), "_name"), text(" " + cls + " onLoad")));
    // The handler goes on the prototype and not on the instance, so an onLoad row shows that the
    // instance was linked to the class.
    setMember(a, mem(mem(var("_global"), cls), "prototype"), "onLoad", fn({}, onLoad));
    run(a, method(var("Object"), "registerClass", {text(symbol), mem(var("_global"), cls)}));
}

// ---- clip-init-actions

enum : std::uint16_t { Placed = 1, Kid, Nest, Attached, Twice, Never, Late };

// The main movie's loadMovie and the list of child files both take the name from here, so the two
// must stay in step: version 6 gives "clip-init-child-v6.swf".
std::string initChild(int version)
{
    return "clip-init-child-v" + std::to_string(version) + ".swf";
}

// The child loaded twice: a placed sprite whose init action and frame note
// what they see in _level0.log, so the frame a load lands in does not show.
std::vector<BesideMovie> initChildren()
{
    // One child per version under test, written in that same version, so a row never mixes the
    // rules of two versions.
    std::vector<BesideMovie> out;
    for (int v : versions5to8())
        out.push_back({initChild(v), v, [](swf::SwfBuilder& movie) {
                           Code frame;
                           noteRoot(frame, words({var("_name"), text("frame 1 _root="), var("_root"), text(";")}));
                           swf::Timeline inner;
                           inner.doAction(frame.actions()).showFrame();
                           movie.defineSprite(1, inner);
                           exportAs(movie, 1, "csym");
                           // The placement comes before the sprite's init action in the file, the
                           // same order as in the main movie.
                           swf::Place p = swf::Place::of(1, 1);
                           p.name = "ckid";
                           movie.placeObject2(p);
                           Code root;
                           noteRoot(root, words({text("child root frame 1 this="), var("this"), text(";")}));
                           root.op(Stop);
                           movie.doAction(root.actions());
                           Code init;
                           // The init action notes `seen` before it lengthens it. The first run
                           // reads "" and leaves "+"; if the second load runs it again, that run
                           // notes "+". The main movie also polls `seen` to learn that the first
                           // child has landed.
                           noteRoot(init, words({text("child init this="), var("this"), text("_root="), var("_root"),
                                              text("seen="), mem(var("_level0"), "seen"), text(";")}));
                           setMember(init, var("_level0"), "seen", cat(mem(var("_level0"), "seen"), text("+")));
                           initAction(movie, 1, init);
                           movie.showFrame();
                       }});
    return out;
}

// The frames count 12: five written out one by one, six that share the polling code (6 to 11) and
// a last one that traces the child log. The number after the lambda has to follow when a frame is
// added.
const BehaviourTable kInitActions{"clip-init-actions", versions5to8(),
    [](swf::SwfBuilder& movie, int version) {
        movie.defineSprite(Placed, oneFrame());
        exportAs(movie, Placed, "placedsym");
        movie.defineSprite(Kid, oneFrame());
        swf::Timeline nest;
        // The kid sits inside the first frame of the nest, so its start events can be ordered
        // against those of its parent and against both sprites' init actions.
        nest.placeObject2(placed(Kid, 1, "kid", version, kStartEvents));
        nest.doAction(tracing("frame 1").actions()).showFrame();
        movie.defineSprite(Nest, nest);
        // These four are not placed on a timeline, so they are exported under names. Attached,
        // Twice and Late are later made by attachMovie, while Never gets an init action and no
        // instance at all.
        const std::pair<std::uint16_t, const char*> exported[]{
            {Attached, "attsym"}, {Twice, "twicesym"}, {Never, "neversym"}, {Late, "latesym"}};
        for (const auto& [id, name] : exported) {
            movie.defineSprite(id, oneFrame());
            exportAs(movie, id, name);
        }

        // Frame 1: the placements and the frame's actions come before the
        // init actions in the file.
        movie.placeObject2(placed(Placed, 1, "a", version, kStartEvents));
        movie.placeObject2(placed(Nest, 2, "n", version, kStartEvents));
        Code one;
        traceIt(one, text("root frame 1"));
        // Class A is defined by the init action of Placed, written further down in this frame. The
        // type read here therefore tells whether that init action ran before the frame's own
        // actions.
        trace(one, "global A", typeOf(mem(var("_global"), "A")));
        // The clip is attached in frame 1 though the init action of its symbol is only in frame 2.
        // The "made at" trace that follows marks which rows came from inside the call.
        run(one, method(var("_root"), "attachMovie", {text("attsym"), text("at"), num(10)}));
        traceIt(one, text("made at"));
        movie.doAction(one.actions());
        Code initPlaced = initTracing("placed");
        // The class is registered inside the init action, after its trace. Whether the placed clip
        // "a" gets the constructor depends on the init action running before the clip is made.
        registerClass(initPlaced, "A", "placedsym");
        initAction(movie, Placed, initPlaced);
        // Nest is written before Kid, so the parent's init action comes first in the file even
        // though the kid is part of it.
        initAction(movie, Nest, initTracing("nest"));
        initAction(movie, Kid, initTracing("kid"));
        // Two init actions for the same sprite in one frame, told apart by their words. A third
        // follows in frame 2, after the script that attaches the sprite.
        initAction(movie, Twice, initTracing("twice first"));
        initAction(movie, Twice, initTracing("twice second"));
        initAction(movie, Never, initTracing("never"));
        Code after;
        // A second action block after the init actions in the file, so the rows show whether file
        // order holds between the two kinds of tag.
        traceIt(after, text("root frame 1 second action"));
        movie.doAction(after.actions()).showFrame();

        // Frame 2: init actions for a symbol attached a frame ago, and a
        // third for the one defined twice.
        Code two;
        traceIt(two, text("root frame 2"));
        // This attaches the symbol whose first two init actions were in frame 1, while the third
        // stands later in this same frame.
        run(two, method(var("_root"), "attachMovie", {text("twicesym"), text("tw"), num(11)}));
        traceIt(two, text("made tw"));
        movie.doAction(two.actions());
        initAction(movie, Attached, initTracing("attached"));
        initAction(movie, Twice, initTracing("twice third"));
        movie.showFrame();

        // Frame 3 skips frame 4 and its init actions.
        movie.doAction(swf::Actions().push("root frame 3").trace().gotoFrame(4).play()).showFrame();
        // gotoFrame counts from 0, so the 4 in frame 3's action leads to frame 5. This init action
        // and the "root frame 4" trace both belong to the frame jumped over, and a row from either
        // means that skipped frames were still worked through.
        initAction(movie, Late, initTracing("late"));
        movie.doAction(swf::Actions().push("root frame 4").trace()).showFrame();

        // Frame 5: the skipped frame's symbol attached, a child loaded.
        Code five;
        traceIt(five, text("root frame 5"));
        // Late's only init action lies in the skipped frame, so the order of its row and "made la"
        // shows when it ran, if it did.
        run(five, method(var("_root"), "attachMovie", {text("latesym"), text("la"), num(12)}));
        traceIt(five, text("made la"));
        set(five, "log", text(""));
        set(five, "seen", text(""));
        // Two empty holders at depths of their own, so the second load does not replace the first
        // child. h1 loads now and h2 waits for the polling code.
        run(five, method(var("_root"), "createEmptyMovieClip", {text("h1"), num(20)}));
        run(five, method(var("_root"), "createEmptyMovieClip", {text("h2"), num(21)}));
        run(five, method(var("h1"), "loadMovie", {text(initChild(version))}));
        movie.doAction(five.actions()).showFrame();

        // Frames 6 to 11: once the first child is in, the same movie again.
        Code later;
        // The same code runs in six frames but loads once. While `seen` is "" the first branch
        // skips the load. When the first child has made it "+", `again` is still undefined and the
        // load goes ahead; from the next frame on `again` is 1 and the second branch skips it.
        const int skip = later.newLabel();
        var("seen")(later);
        later.push("").op(StringEquals).branchIf(skip);
        var("again")(later);
        later.branchIf(skip);
        set(later, "again", num(1));
        run(later, method(var("h2"), "loadMovie", {text(initChild(version))}));
        later.bind(skip);
        for (int i = 6; i < 12; ++i)
            movie.doAction(later.actions()).showFrame();
        // The children's notes are traced here in one row, so that the frame in which a load
        // landed does not move rows about.
        Code last;
        trace(last, "child log", var("log"));
        last.op(Stop);
        movie.doAction(last.actions()).showFrame();
    },
    12, initChildren()};

TEST(BehaviourTables, ClipInitActions)
{
    expectTableMatches(kInitActions);
}

// ---- clip-event-copies

enum : std::uint16_t { Leaf = 1, Classed };

// Every event block on the original; data only notes in the log, as a load
// lands in a frame of its own.
swf::Place original(int version)
{
    // Data is missing from this list because placed() would trace it, and the frame in which the
    // variables land can vary. Its handler is added by hand below and writes to the log.
    swf::Place p = placed(Leaf, 1, "orig", version,
        {{Load, "load"}, {EnterFrame, "enterFrame"}, {Unload, "unload"}, {MouseDown, "mouseDown"}, {KeyDown, "keyDown"},
            {Initialize, "initialize"}, {Construct, "construct"}});
    Code data;
    noteRoot(data, words({var("_name"), text("data x="), var("x"), text(";")}));
    p.clipActions.emplace_back(Data, data.actions());
    return p;
}

// attachMovie(clssym, name, depth, init) and a trace after it.
void attachWith(Code& a, const std::string& name, double depth, const Expr& init)
{
    // Rows between two "made" lines come from inside the attachMovie call; those after the clip's
    // own "made" line were put off until later.
    run(a, method(var("_root"), "attachMovie", {text("clssym"), text(name), num(depth), init}));
    traceIt(a, text("made " + name));
}

// Two waits let the clips start before the pointer moves to (20, 20). The click and the "a" key
// then give the MouseDown and KeyDown handlers of the original, and any a copy kept, something to
// hear.
std::vector<std::string> copiesInput()
{
    namespace in = tableinput;
    std::vector<std::string> out = in::waits(2);
    out.push_back(in::mouseMove(20, 20));
    out.push_back(in::wait());
    for (const std::string& e : in::click(20, 20))
        out.push_back(e);
    for (const std::string& e : in::stroke("a"))
        out.push_back(e);
    return out;
}

BehaviourTable copiesTable()
{
    BehaviourTable t{
        "clip-event-copies", versions5to8(), [](swf::SwfBuilder& movie, int version) {
            // Three frames without a stop, so the clip goes on looping and its rows show which
            // frame a copy starts from and whether it has the original's v.
            swf::Timeline leaf;
            for (int f = 1; f <= 3; ++f)
                leaf.doAction(tracing("frame " + std::to_string(f), cat(text(" v="), var("v"))).actions()).showFrame();
            movie.defineSprite(Leaf, leaf);
            swf::Timeline classed;
            classed
                .doAction(tracing(
                    "frame 1", words({text(""), text("v="), var("v"), text("w="), var("w"), text("_x="), var("_x")}))
                              .actions()
                              .stop())
                .showFrame();
            movie.defineSprite(Classed, classed);
            exportAs(movie, Classed, "clssym");
            movie.placeObject2(original(version));

            Code one;
            Code ctor;
            // The constructor reads v, w, _x and onLoad from `this`, so its row shows which
            // members of the init object are in place by the time it runs.
            traceIt(ctor, words({mem(var("this"), "_name"), text("ctor v="), mem(var("this"), "v"), text("w="),
                              mem(var("this"), "w"), text("_x="), mem(var("this"), "_x"), text("onLoad="),
                              typeOf(mem(var("this"), "onLoad"))}));
            setMember(one, var("_global"), "C", fn({}, ctor));
            Code onLoad;
            traceIt(onLoad, words({mem(var("this"), "_name"), text("C onLoad v="), mem(var("this"), "v")}));
            setMember(one, mem(mem(var("_global"), "C"), "prototype"), "onLoad", fn({}, onLoad));
            // The class must be registered before the first attachWith below, or those clips would
            // be made without the constructor.
            run(one, method(var("Object"), "registerClass", {text("clssym"), mem(var("_global"), "C")}));
            set(one, "log", text(""));
            traceIt(one, text("root frame 1"));
            // v is set before the copies are made: a row with "v=o" from dup would mean that
            // variables are copied, and dupi is given "i" of its own to compare.
            setMember(one, var("orig"), "v", text("o"));
            run(one, method(var("orig"), "duplicateMovieClip", {text("dup"), num(5)}));
            traceIt(one, text("made dup"));
            run(one, method(var("orig"), "duplicateMovieClip", {text("dupi"), num(6), object({{"v", text("i")}})}));
            traceIt(one, text("made dupi"));
            // c1 passes a plain object with a variable and a built-in property. c2, c3 and c4 pass
            // a number, a string and undefined in its place, to show what a value that is no plain
            // object does.
            attachWith(one, "c1", 10, object({{"v", num(1)}, {"_x", num(7)}}));
            attachWith(one, "c2", 11, num(5));
            attachWith(one, "c3", 12, text("s"));
            attachWith(one, "c4", 13, undef());
            set(one, "proto", object({{"w", text("inh")}}));
            set(one, "io", object({{"v", num(5)}}));
            // io holds v itself and gets w through its prototype, so c5's row shows "w=inh" only
            // if inherited members are copied too.
            setMember(one, var("io"), "__proto__", var("proto"));
            attachWith(one, "c5", 14, var("io"));
            Code own;
            traceIt(own, words({mem(var("this"), "_name"), text("own onLoad v="), mem(var("this"), "v")}));
            // Both this object and the class prototype offer an onLoad. The words "own onLoad" and
            // "C onLoad" tell which of them c6 runs.
            attachWith(one, "c6", 15, object({{"v", num(6)}, {"onLoad", fn({}, own)}}));
            // The same file is loaded into the copy and the original, so the log shows whether the
            // copy kept the Data handler as well.
            run(one, method(var("dup"), "loadVariables", {text("clip-event-copies.txt")}));
            run(one, method(var("orig"), "loadVariables", {text("clip-event-copies.txt")}));
            movie.doAction(one.actions()).showFrame();
            for (int f = 2; f < 8; ++f)
                movie.doAction(swf::Actions().push("root frame " + std::to_string(f)).trace()).showFrame();
            // This code is frame 8, after the loop for frames 2 to 7. It removes the copies while
            // the original stays, so unload rows here belong to the copies.
            Code seven;
            traceIt(seven, text("root frame 8"));
            run(seven, method(var("dup"), "removeMovieClip", {}));
            run(seven, method(var("dupi"), "removeMovieClip", {}));
            movie.doAction(seven.actions()).showFrame();
            // The original goes too, so no more of its events show.
            Code last;
            // A clip placed by the timeline lies at a negative script depth, where removeMovieClip
            // has no effect. Moving it to depth 100 first is what lets the next line remove it.
            run(last, method(var("orig"), "swapDepths", {num(100)}));
            run(last, method(var("orig"), "removeMovieClip", {}));
            trace(last, "log", var("log"));
            last.op(Stop);
            movie.doAction(last.actions()).showFrame();
        }};
    // Frame 1, six counted frames, the removal frame and the closing one make 9.
    t.frames = 9;
    t.input = copiesInput();
    t.besideFiles.push_back({"clip-event-copies.txt", "x=1"});
    return t;
}

TEST(BehaviourTables, ClipEventCopies)
{
    expectTableMatches(copiesTable());
}

} // namespace
