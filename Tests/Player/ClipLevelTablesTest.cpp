// Movies loaded into levels and clips, as scripts see them: a level asked
// for before and after its movie lands, a level loaded again and unloaded,
// _level0 replaced, and a placed clip a movie lands in; the handlers each
// hears, in order.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace objtables;

// Used both for the versions the tables run in and for building the child files, so a movie finds
// the children it asks for by version.
std::vector<int> versions6to8()
{
    return {6, 7, 8};
}

// _level0.G += piece
void logPiece(Code& a, const Expr& piece)
{
    // The log is kept on _level0 so that a child in level 1 or in the holder adds to the same
    // string as the main movie's handlers.
    setMember(a, var("_level0"), "G", cat(mem(var("_level0"), "G"), piece));
}

// loadMovieNum(url, level) and loadMovie(url, target) as compiled.
void loadInto(Code& a, const std::string& url, const std::string& target, bool clip)
{
    // GetURL2 takes the target from the top of the stack and the url below it, so the url is
    // pushed first. The flag 0x40 marks the target as a clip's path; a level goes by its name,
    // "_level1", with 0. An empty url unloads the target.
    a.push(std::string_view(url)).push(std::string_view(target));
    a.record(GetURL2, {static_cast<std::uint8_t>(clip ? 0x40 : 0)});
}

// The loads and the child list both build names here: "a" in version 6 is "clip-levels-a-v6.swf".
std::string childFile(const std::string& which, int version)
{
    return "clip-levels-" + which + "-v" + std::to_string(version) + ".swf";
}

// A child of two frames, stopped on its first, which logs where it landed
// and what it sees there, and gives itself an onUnload that logs.
BesideMovie child(const std::string& which, int version)
{
    // `which` is captured by value because the lambda is kept in the returned BesideMovie and used
    // after this call has ended.
    return {childFile(which, version), version, [which](swf::SwfBuilder& movie) {
                Code a;
                // v and w are not set by the child. Values in this row were left by what was in
                // the clip or level before, so they show whether variables outlive a load.
                logPiece(a, cat(cat(text(which + " frame 1 in "), var("this")),
                                cat(cat(text(" v="), var("v")), cat(text(" w="), var("w")))));
                logPiece(a, cat(cat(text(" frames="), var("_totalframes")), text(";")));
                set(a, "mark", text(which));
                Code unload;
                logPiece(unload, cat(cat(text(which + " onUnload "), var("this")), text(";")));
                // The handler is set by the child's own script, so it can be heard only when this
                // movie is itself replaced or unloaded, not when it arrives.
                setMember(a, var("this"), "onUnload", fn({}, unload));
                a.op(Stop);
                movie.doAction(a.actions()).showFrame();
                movie.showFrame();
            }};
}

// A handler that logs its name and the clip it runs on.
Expr logging(const std::string& what)
{
    // The body reads `this` when the handler is called, so the entry names the clip that heard the
    // event.
    Code body;
    logPiece(body, cat(cat(text(what + " "), var("this")), text(";")));
    return fn({}, body);
}

// Adds the same set of rows wherever it is called, with `when` in front, so the states of level 1
// before and after a load can be compared line by line. On a level that does not exist the reads
// are still made.
void readLevel(Code& a, const std::string& when)
{
    trace(a, when + " typeof _level1", typeOf(var("_level1")));
    for (const char* m : {"_framesloaded", "_totalframes", "_currentframe", "mark", "v", "w", "_name", "_target"})
        trace(a, when + "   _level1." + m, mem(var("_level1"), m));
    trace(a, when + "   _level1.getBytesLoaded()", method(var("_level1"), "getBytesLoaded", {}));
    // The two byte counts are pushed and compared, leaving true or false. The row then does not
    // depend on the size of the child file.
    trace(a, when + "   loaded all", [](Code& c) {
        method(var("_level1"), "getBytesLoaded", {})(c);
        method(var("_level1"), "getBytesTotal", {})(c);
        c.op(Equals2);
    });
    trace(a, when + "   typeof onUnload", typeOf(mem(var("_level1"), "onUnload")));
}

// The holder keeps its place on the parent timeline, so besides the child's `mark` and frame
// counts this reads what the main script gave it: _x, v and the three handlers.
void readHolder(Code& a, const std::string& when)
{
    trace(a, when + " typeof holder", typeOf(var("holder")));
    for (const char* m : {"_x", "_y", "_name", "_target", "mark", "v", "_framesloaded", "_totalframes"})
        trace(a, when + "   holder." + m, mem(var("holder"), m));
    trace(a, when + "   holder.getDepth()", method(var("holder"), "getDepth", {}));
    for (const char* m : {"onEnterFrame", "onUnload", "onLoad"})
        trace(a, when + "   typeof holder." + m, typeOf(mem(var("holder"), m)));
}

// Tracing and then emptying means that a row holds only what was logged since the previous call.
// Calling it first in a later frame gathers what happened in between.
void traceLog(Code& a, const std::string& when)
{
    trace(a, when + " log", mem(var("_level0"), "G"));
    setMember(a, var("_level0"), "G", text(""));
}

// The lambda is called on the spot, so the table is complete, with its child files, before the
// test uses it.
const BehaviourTable kClipLevels = [] {
    BehaviourTable t{"clip-levels", versions6to8(), [](swf::SwfBuilder& movie, int version) {
                         // The holder has two frames and the script stops it on the second, so a
                         // frame count or position read later can be told from a fresh start.
                         movie.defineSprite(20, swf::Timeline().showFrame().showFrame());
                         swf::Place p = swf::Place::of(20, 20);
                         p.name = "holder";
                         movie.placeObject2(p);
                         Code a;
                         // G has to be a string before the first append, and the loads below bring
                         // movies that append to it.
                         setMember(a, var("_level0"), "G", text(""));
                         trace(a, "typeof _level1 before", typeOf(var("_level1")));
                         loadInto(a, childFile("a", version), "_level1", false);
                         // Read in the same script as the load, to show whether level 1 exists at
                         // once or only when its movie lands.
                         readLevel(a, "just after");
                         run(a, method(var("holder"), "gotoAndStop", {num(2)}));
                         setMember(a, var("holder"), "_x", num(33));
                         setMember(a, var("holder"), "v", num(1));
                         // The handlers are set before the load, so the log shows which of them
                         // the old clip still hears and readHolder shows which are left on it.
                         setMember(a, var("holder"), "onEnterFrame", logging("holder onEnterFrame"));
                         setMember(a, var("holder"), "onUnload", logging("holder onUnload"));
                         setMember(a, var("holder"), "onLoad", logging("holder onLoad"));
                         loadInto(a, childFile("a", version), "holder", true);
                         readHolder(a, "just after");
                         traceLog(a, "frame 1");
                         movie.doAction(a.actions()).showFrame();
                         // Six empty frames, 2 to 7, give the loads time to land before frame 8
                         // reads the result.
                         for (int f = 2; f < 8; ++f)
                             movie.showFrame();
                         // Frame 8: both have landed. Level 1 loaded again, over its movie.
                         Code b;
                         traceLog(b, "landed");
                         readLevel(b, "landed");
                         readHolder(b, "landed");
                         // w is put on level 1 just before the second movie is asked for. Child b
                         // logs " w=" on its first frame, so the 5 turns up there only if the
                         // level keeps its variables.
                         setMember(b, var("_level1"), "w", num(5));
                         loadInto(b, childFile("b", version), "_level1", false);
                         readLevel(b, "again, just after");
                         traceLog(b, "again, just after");
                         movie.doAction(b.actions()).showFrame();
                         for (int f = 9; f < 15; ++f)
                             movie.showFrame();
                         // Frame 15: the second movie is in; level 1 and the holder unloaded.
                         Code c;
                         traceLog(c, "again, landed");
                         readLevel(c, "again, landed");
                         // The empty url unloads level 1. It is read and logged before the holder
                         // is unloaded, which keeps the onUnload entries of the two apart.
                         loadInto(c, "", "_level1", false);
                         readLevel(c, "unloaded, just after");
                         traceLog(c, "unloaded, just after");
                         loadInto(c, "", "holder", true);
                         readHolder(c, "holder unloaded, just after");
                         traceLog(c, "holder unloaded, just after");
                         movie.doAction(c.actions()).showFrame();
                         // Frames 16 and 17 are empty, so an unload that is put off has been
                         // carried out by the time frame 18 reads again.
                         movie.showFrame();
                         movie.showFrame();
                         // Frame 18: a frame or two later.
                         Code d;
                         traceLog(d, "unloaded");
                         readLevel(d, "unloaded");
                         readHolder(d, "unloaded");
                         d.op(Stop);
                         movie.doAction(d.actions()).showFrame();
                     }};
    // The timeline has 18 frames and stops on its last; the table asks for two more, in which late
    // rows would still show.
    t.frames = 20;
    for (int v : versions6to8()) {
        t.beside.push_back(child("a", v));
        t.beside.push_back(child("b", v));
    }
    return t;
}();

TEST(BehaviourTables, ClipLevels)
{
    expectTableMatches(kClipLevels);
}

// _level0 replaced by a movie: what the new one finds of the old (its
// variables, _global, level 1, the old root's handlers) and whether the old
// timeline's frames go on.
const BehaviourTable kClipLevelZero = [] {
    BehaviourTable t{"clip-level-zero", versions6to8(), [](swf::SwfBuilder& movie, int version) {
                         Code a;
                         set(a, "kept", num(1));
                         setMember(a, var("_global"), "gk", num(2));
                         // This handler traces directly and does not use the log, because the log
                         // lives on the very level being replaced.
                         setMember(a, var("this"), "onUnload", [](Code& c) {
                             Code body;
                             trace(body, "old root onUnload", var("this"));
                             fn({}, body)(c);
                         });
                         // Level 1 is asked for before _level0 is replaced, so the new movie can
                         // tell whether other levels outlive the change.
                         loadInto(a, childFile("a", version), "_level1", false);
                         loadInto(a, "clip-level-zero-new-v" + std::to_string(version) + ".swf", "_level0", false);
                         trace(a, "just after, kept", var("kept"));
                         movie.doAction(a.actions()).showFrame();
                         // Frames 2 to 7 trace their number for as long as the old timeline plays,
                         // so the last such row shows where the new movie took over.
                         for (int f = 2; f < 8; ++f) {
                             Code c;
                             trace(c, "old frame " + std::to_string(f), var("kept"));
                             movie.doAction(c.actions()).showFrame();
                         }
                     }};
    // The old movie has only 7 frames; the rest leave room for the new one to land and play its
    // two.
    t.frames = 12;
    for (int v : versions6to8()) {
        t.beside.push_back(child("a", v));
        // This name must match the one the main movie loads into _level0.
        t.beside.push_back({"clip-level-zero-new-v" + std::to_string(v) + ".swf", v, [](swf::SwfBuilder& movie) {
                                Code a;
                                trace(a, "new frame 1 kept", var("kept"));
                                trace(a, "new gk", var("gk"));
                                // Pushes both references and compares them, to show that _root now
                                // means the new movie's own timeline.
                                trace(a, "new _root is this", [](Code& c) {
                                    var("_root")(c);
                                    var("this")(c);
                                    c.op(Equals2);
                                });
                                // The new movie has 2 frames and the old one 7, so the count tells
                                // which timeline answers.
                                trace(a, "new _totalframes", var("_totalframes"));
                                trace(a, "new typeof onUnload", typeOf(mem(var("this"), "onUnload")));
                                trace(a, "new typeof _level1", typeOf(var("_level1")));
                                // `mark` is set by child a, so reading "a" here means level 1
                                // still holds its movie.
                                trace(a, "new _level1.mark", mem(var("_level1"), "mark"));
                                trace(a, "new G", var("G"));
                                movie.doAction(a.actions()).showFrame();
                                // A second frame shows that the new movie plays on after landing,
                                // and the stop keeps it from looping and repeating its rows.
                                Code b;
                                trace(b, "new frame 2", var("_currentframe"));
                                b.op(Stop);
                                movie.doAction(b.actions()).showFrame();
                            }});
    }
    return t;
}();

TEST(BehaviourTables, ClipLevelZero)
{
    expectTableMatches(kClipLevelZero);
}

} // namespace
