// What scripts find and drive on timelines beyond the clips they make: the
// things the timeline places found by their instance names and by paths
// (shapes, texts, fields, buttons, videos), and movies loaded into levels
// and clips, per movie version.

#include "Tests/Player/BehaviourTable.h"
#include "Tests/Player/ObjectTableCode.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace objtables;

void place(swf::Timeline& t, std::uint16_t id, std::uint16_t depth, const std::string& name)
{
    swf::Place p = swf::Place::of(id, depth);
    p.name = name;
    t.placeObject2(p);
}

swf::Shape box()
{
    return swf::Shape::rectangle({0, 400, 0, 400}, swf::Fill::solid(0xFF3366CC));
}

// A named thing of every kind the timeline places, on the root and inside a
// sprite "holder": a shape "sh", a field "tf" (bound to "fv"), a static text
// "st", a button "btn", a video "vid" (version 6 on) and, in the holder, a
// field "inner" and a shape "ish".
void namedThings(swf::SwfBuilder& movie, int version)
{
    movie.defineShape(1, box());
    swf::EditText field;
    field.variableName = "fv";
    field.initialText = "hi";
    movie.defineEditText(2, field);
    swf::Glyph g;
    g.code = 'A';
    g.outline.fill1(1).rectangle(swf::Rect{0, 1024, -1024, 0});
    g.advance = 1024;
    movie.defineFont(3, {g});
    swf::TextRun run;
    run.fontId = 3;
    run.height = 400;
    run.color = 0xFF000000;
    run.x = 0;
    run.y = 400;
    run.glyphs = {{0, 400}};
    movie.defineText(4, {0, 800, 0, 600}, {}, {run});
    movie.defineButton2(5, {{0x0F, 1, 1, {}, {}}});
    swf::EditText innerField;
    innerField.initialText = "in";
    movie.defineEditText(6, innerField);
    swf::Timeline holder;
    place(holder, 6, 1, "inner");
    place(holder, 1, 2, "ish");
    holder.showFrame();
    movie.defineSprite(7, holder);
    place(movie, 1, 1, "sh");
    place(movie, 2, 2, "tf");
    place(movie, 4, 3, "st");
    place(movie, 5, 4, "btn");
    place(movie, 7, 5, "holder");
    if (version >= 6) {
        movie.defineVideoStream(8, 1, 32, 24);
        place(movie, 8, 6, "vid");
    }
}

const BehaviourTable kNamedKinds{
    "clip-named-kinds", versions5to8(), [](swf::SwfBuilder& movie, int version) {
        namedThings(movie, version);
        Code a;
        set(a, "log", text(""));
        std::vector<std::string> names{"sh", "tf", "st", "btn", "holder.inner", "holder.ish"};
        if (version >= 6)
            names.push_back("vid");
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& n = names[i];
            row(a, "typeof " + n, typeOf(var(n)));
            row(a, "  as text", cat(text(""), var(n)));
            row(a, "  is its parent", [n](Code& c) {
                const std::size_t dot = n.rfind('.');
                var(n)(c);
                var(dot == std::string::npos ? "_root" : n.substr(0, dot))(c);
                c.op(Equals2);
            });
            for (const char* m : {"_name", "_target", "_parent", "_x", "_width"})
                row(a, "  ." + std::string(m), mem(var(n), m));
            row(a, "  getDepth()", method(var(n), "getDepth", {}));
            row(a, "  targetPath", [n](Code& c) {
                var(n)(c);
                c.op(TargetPath);
            });
            row(a, "  getProperty _name", [n](Code& c) { c.push(std::string_view(n)).push(13.0).op(GetProperty); });
            row(a, "  getProperty _target", [n](Code& c) { c.push(std::string_view(n)).push(11.0).op(GetProperty); });
            // A member written through the name, and where it landed.
            const std::string w = "w" + std::to_string(i);
            setMember(a, var(n), w, num(7));
            row(a, "  ." + w + " = 7, back", mem(var(n), w));
            row(a, "  _root." + w, mem(var("_root"), w));
            row(a, "  holder." + w, mem(var("holder"), w));
            // A path through a version 5 button (see peer-differences.txt).
            if (version < 6 && n == "btn")
                continue;
            row(a, "  path " + n + "." + w, var(n + "." + w));
            row(a, "  path " + n + ":" + w, var(n + ":" + w));
            row(a, "  path " + n + "._name", var(n + "._name"));
        }
        row(a, "fv", var("fv"));
        movie.doAction(a.actions()).showFrame();
    }};

TEST(BehaviourTables, ClipNamedKinds)
{
    expectTableMatches(kNamedKinds);
}

// ---- loading movies into levels and clips

// The child a version's table loads: of the table's own version, three
// frames, stopped on its first. Its first frame notes what it sees in the
// log of the target it landed in (_level0's "L" + its _target), so a load
// that lands a frame earlier or later reads the same.
std::string childFile(int version)
{
    return "clip-load-child-v" + std::to_string(version) + ".swf";
}

Expr logOf(const std::string& target)
{
    return mem(var("_level0"), "L" + target);
}
// _level0["L" + this] += piece
void noteHere(Code& a, const Expr& piece)
{
    var("_level0")(a);
    cat(text("L"), var("this"))(a);
    var("_level0")(a);
    cat(text("L"), var("this"))(a);
    a.op(GetMember);
    piece(a);
    a.op(StringAdd).op(SetMember);
}

std::vector<BesideMovie> children()
{
    std::vector<BesideMovie> out;
    for (int v : versions5to8())
        out.push_back({childFile(v), v, [](swf::SwfBuilder& movie) {
                           Code a;
                           noteHere(a, cat(cat(text("child frame 1 root="), var("_root")),
                                           cat(cat(text(" frames="), var("_totalframes")), text(";"))));
                           set(a, "childVar", num(1));
                           a.op(Stop);
                           movie.doAction(a.actions()).showFrame();
                           movie.showFrame().showFrame();
                       }});
    return out;
}

// loadMovie(url, target) and loadMovieNum as compiled: a target path or
// "_levelN" with the url, through GetURL2 (0x40: the target is a clip).
void loadInto(Code& a, const std::string& url, const std::string& target, bool clip)
{
    a.push(std::string_view(url)).push(std::string_view(target));
    a.record(GetURL2, {static_cast<std::uint8_t>(clip ? 0x40 : 0)});
}

// A clip event block that notes its event in the clip's log.
swf::Actions noting(const std::string& what)
{
    Code a;
    noteHere(a, text(what + ";"));
    return a.actions();
}

// A two-frame sprite placed as "holder", with load, unload, data and
// enterFrame blocks (enterFrame notes the frames of what it plays).
void placeHolder(swf::SwfBuilder& movie, int version)
{
    movie.defineSprite(20, swf::Timeline().showFrame().showFrame());
    swf::Place p = swf::Place::of(20, 20);
    p.name = "holder";
    p.shortEventFlags = version < 6;
    p.clipActions.emplace_back(0x1, noting("load"));
    p.clipActions.emplace_back(0x4, noting("unload"));
    p.clipActions.emplace_back(0x100, noting("data"));
    Code ef;
    setMember(ef, var("_level0"), "efHolder", var("_totalframes"));
    p.clipActions.emplace_back(0x2, ef.actions());
    movie.placeObject2(p);
}

const std::vector<std::string> kLoadLogs{
    "_level1", "_level2", "_level3", "_level4", "_level0.holder", "_level0.kept", "_level0.m1", "_level0.m2"};

void reportLoads(Code& a, const std::string& when, int version)
{
    for (const std::string& l : kLoadLogs)
        trace(a, when + " log " + l, logOf(l));
    for (const char* level : {"_level1", "_level2", "_level3", "_level4"}) {
        trace(a, when + " typeof " + level, typeOf(var(level)));
        for (const char* m : {"_framesloaded", "_totalframes", "_currentframe", "childVar", "_name", "_target"})
            trace(a, when + "   " + level + "." + m, mem(var(level), m));
    }
    for (const char* clip : {"holder", "kept", "m1", "m2"}) {
        if (version < 6 && std::string(clip) != "holder")
            continue;
        trace(a, when + " typeof " + clip, typeOf(var(clip)));
        for (const char* m :
            {"_framesloaded", "_totalframes", "_currentframe", "childVar", "v", "_name", "_lockroot", "getDepth"})
            trace(a, when + "   " + clip + "." + m, typeOf(mem(var(clip), m)));
        for (const char* m : {"_framesloaded", "_totalframes", "childVar", "v", "_lockroot"})
            trace(a, when + "   " + clip + "." + m + " is", mem(var(clip), m));
    }
    trace(a, when + " holder's enterFrame saw frames", var("efHolder"));
    trace(a, when + " holder's onEnterFrame saw frames", var("efScript"));
}

// A MovieClipLoader listener method noting its arguments in _level0.M.
Code listenerNote(const std::string& event)
{
    Code body;
    setMember(body, var("_level0"), "M", [event](Code& c) {
        mem(var("_level0"), "M")(c);
        c.push(std::string_view(event + "(")).op(StringAdd);
        mem(var("arguments"), "length")(c);
        c.op(StringAdd);
        for (int i = 0; i < 3; ++i) {
            c.push(" ").op(StringAdd);
            typeOf(mem(var("arguments"), std::to_string(i)))(c);
            c.op(StringAdd);
        }
        c.push(" ").op(StringAdd);
        mem(mem(var("arguments"), "0"), "_name")(c);
        c.op(StringAdd).push(");").op(StringAdd);
    });
    return body;
}

const BehaviourTable kClipLoad = [] {
    BehaviourTable t{
        "clip-load", versions5to8(), [](swf::SwfBuilder& movie, int version) {
            placeHolder(movie, version);
            const std::string child = childFile(version);
            Code a;
            set(a, "M", text(""));
            trace(a, "typeof _level1 before", typeOf(var("_level1")));
            loadInto(a, child, "_level1", false);
            trace(a, "typeof _level1 just after", typeOf(var("_level1")));
            loadInto(a, child, "_level2.5", false);
            loadInto(a, child, "_level03", false);
            loadInto(a, child, "_level4", false);
            loadInto(a, "", "_level4", false); // unloaded before it came
            setMember(a, var("holder"), "v", num(1));
            loadInto(a, child, "holder", true);
            trace(a, "holder.v just after", mem(var("holder"), "v"));
            if (version >= 6) {
                Code ef;
                setMember(ef, var("_level0"), "efScript", mem(var("this"), "_totalframes"));
                setMember(a, var("holder"), "onEnterFrame", fn({}, ef));
                run(a, method(var("_root"), "createEmptyMovieClip", {text("kept"), num(21)}));
                setMember(a, var("kept"), "_lockroot", num(1));
                trace(a, "kept._lockroot set", mem(var("kept"), "_lockroot"));
                run(a, method(var("kept"), "loadMovie", {text(child)}));
                trace(a, "typeof MovieClipLoader", typeOf(var("MovieClipLoader")));
                set(a, "mcl", make("MovieClipLoader", {}));
                for (const char* e : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"})
                    setMember(a, var("mcl"), e, fn({}, listenerNote(e)));
                run(a, method(var("_root"), "createEmptyMovieClip", {text("m1"), num(22)}));
                run(a, method(var("_root"), "createEmptyMovieClip", {text("m2"), num(23)}));
                trace(a, "loadClip present", method(var("mcl"), "loadClip", {text(child), var("m1")}));
                trace(
                    a, "loadClip missing", method(var("mcl"), "loadClip", {text("clip-load-missing.swf"), text("m2")}));
                trace(a, "loadClip no args", method(var("mcl"), "loadClip", {}));
                trace(a, "loadClip url only", method(var("mcl"), "loadClip", {text(child)}));
                trace(a, "loadClip to nowhere", method(var("mcl"), "loadClip", {text(child), text("nowhere")}));
                trace(a, "loadClip to undefined", method(var("mcl"), "loadClip", {text(child), undef()}));
                trace(a, "loadClip of ''", method(var("mcl"), "loadClip", {text(""), text("nowhere")}));
                for (const char* what : {"bytesLoaded", "bytesTotal"})
                    trace(a, std::string("getProgress(m1) just after ") + what,
                        mem(method(var("mcl"), "getProgress", {var("m1")}), what));
                trace(a, "typeof getProgress(nowhere)", typeOf(method(var("mcl"), "getProgress", {text("nowhere")})));
            }
            movie.doAction(a.actions()).showFrame();
            for (int f = 2; f < 14; ++f)
                movie.showFrame();
            // Frame 14: every load has landed.
            Code b;
            reportLoads(b, "landed", version);
            if (version >= 6) {
                trace(b, "loader heard", var("M"));
                for (const char* what : {"bytesLoaded", "bytesTotal"})
                    trace(b, std::string("getProgress(m1) ") + what + " is the file's", [what](Code& c) {
                        mem(method(var("mcl"), "getProgress", {var("m1")}), what)(c);
                        method(var("m1"), "getBytesTotal", {})(c);
                        c.op(Equals2);
                    });
                set(b, "M", text(""));
                trace(b, "unloadClip(m1)", method(var("mcl"), "unloadClip", {var("m1")}));
                run(b, method(var("kept"), "unloadMovie", {}));
            }
            for (const std::string& l : kLoadLogs)
                setMember(b, var("_level0"), "L" + l, text(""));
            loadInto(b, "", "holder", true);
            loadInto(b, "", "_level1", false);
            movie.doAction(b.actions()).showFrame();
            for (int f = 15; f < 20; ++f)
                movie.showFrame();
            // Frame 20: the unloads have run, a frame late or not.
            Code c;
            reportLoads(c, "unloaded", version);
            if (version >= 6)
                trace(c, "loader heard", var("M"));
            c.op(Stop);
            movie.doAction(c.actions()).showFrame();
        }};
    t.frames = 22;
    t.beside = children();
    return t;
}();

// The recordings are the second player's and this player does not follow them
// yet: a level is there (empty) from the moment loadMovieNum asks for it and
// its root's _target is "/"; "_level2.5" names level 2; an unload asked
// before the load came leaves the load to land; a placed clip a movie lands
// in hears unload and load before the movie's load; unloading keeps the
// clip's variables and an empty level, and the placed clip hears load again;
// with MovieClipLoader a missing movie reads -1 frames loaded. The missing
// movie's events follow a reference trace rather than the second player
// (onLoadError of three arguments, no onLoadStart before it: see
// peer-differences.txt). Run it with --gtest_also_run_disabled_tests while
// teaching the player these; clip-levels (ClipLevelTablesTest) keeps the
// level rules this player has yet to learn beside the ones it has.
TEST(BehaviourTables, DISABLED_ClipLoad)
{
    expectTableMatches(kClipLoad);
}

// ---- timeline odds

// A stopped three-frame sprite "tl" labelled "Mid" on frame 2, and clips made
// at depths for the depth methods: what the frame methods do at the ends
// (read a frame later, when a played clip has moved on), labels in other
// letter case, and the depth methods given odd arguments.
const BehaviourTable kTimelineOdds{"clip-timeline-odds", versions5to8(),
    [](swf::SwfBuilder& movie, int version) {
        swf::Timeline inner;
        inner.doAction(swf::Actions().stop()).showFrame();
        inner.frameLabel("Mid").showFrame();
        inner.showFrame();
        movie.defineSprite(1, inner);
        place(movie, 1, 1, "tl");
        place(movie, 1, 2, "other");
        Code a;
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<Expr>>>>> steps{
            {"at 1", {{"prevFrame", {}}}},
            {"at 3", {{"nextFrame", {}}}},
            {"at 3", {{"gotoAndPlay", {num(3)}}}},
            {"at 1", {{"gotoAndPlay", {num(1)}}}},
            {"at 1", {{"gotoAndStop", {text("mid")}}}},
            {"at 1", {{"gotoAndStop", {text("MID")}}}},
            {"at 1", {{"gotoAndStop", {text("Mid")}}}},
            {"at 1", {{"gotoAndPlay", {text("mid")}}}},
        };
        const std::vector<std::string> argLabels{"", "", "3", "1", "'mid'", "'MID'", "'Mid'", "'mid'"};
        // Each step on its own frame: set up, act, read now; read again next frame.
        std::vector<Code> frames(steps.size() + 1);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& [at, calls] = steps[i];
            Code& c = frames[i];
            if (i > 0)
                trace(c, "  next frame", mem(var("tl"), "_currentframe"));
            run(c, method(var("tl"), "gotoAndStop", {num(at == "at 1" ? 1 : 3)}));
            for (const auto& [m, args] : calls)
                run(c, method(var("tl"), m, args));
            trace(c, at + " " + calls[0].first + "(" + argLabels[i] + ")", mem(var("tl"), "_currentframe"));
        }
        trace(frames.back(), "  next frame", mem(var("tl"), "_currentframe"));
        // The depth methods.
        Code& d = frames.back();
        if (version >= 6) {
            for (const auto& [label, arg] : std::vector<std::pair<std::string, Expr>>{{"-16383", num(-16383)},
                     {"'-16383'", text("-16383")}, {"-16382.7", num(-16382.7)}, {"-16383.5", num(-16383.5)},
                     {"1", num(1)}, {"undefined", undef()}, {"NaN", num(std::numeric_limits<double>::quiet_NaN())}})
                trace(d, "getInstanceAtDepth(" + label + ")",
                    cat(text(""), method(var("_root"), "getInstanceAtDepth", {arg})));
            trace(d, "getNextHighestDepth()", method(var("_root"), "getNextHighestDepth", {}));
            trace(d, "tl.getNextHighestDepth()", method(var("tl"), "getNextHighestDepth", {}));
        }
        for (const auto& [label, arg] : std::vector<std::pair<std::string, Expr>>{{"'other'", text("other")},
                 {"other", var("other")}, {"7", num(7)}, {"7.6", num(7.6)}, {"'9'", text("9")}, {"undefined", undef()},
                 {"'nothing'", text("nothing")}}) {
            run(d, method(var("tl"), "swapDepths", {arg}));
            trace(d, "swapDepths(" + label + ")",
                cat(cat(method(var("tl"), "getDepth", {}), text(" ")), method(var("other"), "getDepth", {})));
        }
        d.op(Stop);
        for (Code& c : frames)
            movie.doAction(c.actions()).showFrame();
    },
    10};

TEST(BehaviourTables, ClipTimelineOdds)
{
    expectTableMatches(kTimelineOdds);
}

} // namespace
