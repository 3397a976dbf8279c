// Movies loaded by scripts: into a clip, into levels and level 0, unloaded,
// through MovieClipLoader; with the sandbox and the size cap refusing loads.
// Fixtures: a main movie and a child movie written into a temporary folder,
// both defining character 1 (red in the main movie, blue in the child), so a
// character taken from the wrong movie shows.

#include "Player/Script/ScriptEngine.h"
#include "Player/PlayerCore.h"

#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

swf::Actions& traceOf(swf::Actions& a, const std::string& label, const std::string& variable)
{
    return a.push(label).push(variable).op(GetVariable).op(Add2).trace();
}

// obj.method(args) with string arguments, its result dropped or traced.
swf::Actions& callMethod(swf::Actions& a, const std::string& object, const std::string& method,
    const std::vector<std::string>& args, bool traceResult = false)
{
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.push(*it);
    a.push(static_cast<double>(args.size())).push(object).op(GetVariable).push(method).op(CallMethod);
    return traceResult ? a.trace() : a.op(Pop);
}

// Frame 1 runs init actions for "inner" (they trace "child init"), traces
// this and _root, sets childVar and an onUnload that traces; frame 2 traces
// and stops. It shows a blue square (character 1, 100 px) and
// holds a sprite "inner".
std::vector<std::uint8_t> childMovie()
{
    swf::SwfBuilder m(7);
    m.stage(200, 200);
    m.defineShape(1, swf::Shape::rectangle({0, 2000, 0, 2000}, swf::Fill::solid(0xff0000ff)));
    swf::Timeline inner;
    inner.showFrame();
    m.defineSprite(2, inner);
    m.placeObject2(swf::Place::of(1, 1));
    swf::Place pi = swf::Place::of(2, 2);
    pi.name = "inner";
    m.placeObject2(pi);
    swf::Actions init;
    init.push("child init").trace();
    std::vector<std::uint8_t> initBody{2, 0};
    const std::vector<std::uint8_t> initCode = init.bytes();
    initBody.insert(initBody.end(), initCode.begin(), initCode.end());
    m.tag(59, initBody, true);
    swf::Actions f1;
    traceOf(f1, "child this ", "this");
    traceOf(f1, "child root ", "_root");
    f1.push("childVar").push(42.0).op(SetVariable);
    swf::Actions onUnload;
    traceOf(onUnload, "unloaded ", "this");
    f1.push("this").op(GetVariable).push("onUnload").defineFunction("", {}, onUnload).op(SetMember);
    m.doAction(f1).showFrame();
    swf::Actions f2;
    f2.push("child frame 2").trace().stop();
    m.doAction(f2).showFrame();
    return m.bytes();
}

// A red full-stage shape (character 1) under "holder" (character 2, holding
// a red square too), then `script` on frame 1 (or on a second frame).
std::shared_ptr<const flash::Movie> mainMovie(const swf::Actions& script, bool onSecondFrame)
{
    swf::SwfBuilder m(7);
    m.stage(200, 200);
    m.defineShape(1, swf::Shape::rectangle({0, 4000, 0, 4000}, swf::Fill::solid(0xffff0000)));
    swf::Timeline holder;
    holder.placeObject2(swf::Place::of(1, 1));
    holder.showFrame();
    m.defineSprite(2, holder);
    m.placeObject2(swf::Place::of(1, 1));
    swf::Place ph = swf::Place::of(2, 2, swf::Matrix::translate(200, 400));
    ph.name = "holder";
    m.placeObject2(ph);
    if (onSecondFrame)
        m.showFrame();
    m.doAction(script).showFrame();
    return flash::Movie::parse(m.bytes());
}

struct Player {
    QTemporaryDir dir;
    std::shared_ptr<const flash::Movie> movie;
    std::unique_ptr<flash::PlayerCore> core;
    flash::Stage* stage = nullptr;
    flash::ScriptEngine* engine = nullptr;
    std::vector<std::string> log;

    explicit Player(const swf::Actions& script, flash::ScriptLimits limits = {}, bool onSecondFrame = false)
    {
        QDir(dir.path()).mkpath("movies");
        write("movies/child.swf", childMovie());
        write("outside.swf", childMovie());
        write("movies/bad.swf", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
        movie = mainMovie(script, onSecondFrame);
        flash::PlayerOptions options;
        options.limits = limits;
        options.loadBaseFolder = (dir.path() + "/movies").toStdString();
        core = std::make_unique<flash::PlayerCore>(movie, std::move(options));
        stage = core->stage();
        engine = core->engine();
        core->onTrace = [this](const std::string& s) { log.push_back(s); };
        core->advanceFrame();
    }
    void write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    flash::DisplayObject* holder() { return stage->root().childByName("holder"); }
    void run(const swf::Actions& a)
    {
        // Functions it defines point into its bytes: they live as long as those.
        auto code = std::make_shared<const std::vector<std::uint8_t>>(a.bytes());
        engine->runBlock(*code, &stage->root(), code);
        engine->processEnteredFrames();
    }
    std::string value(flash::DisplayObject* clip, const std::string& name)
    {
        return engine->toString(engine->get(engine->clipObject(clip), name));
    }
    QRgb pixel(int x, int y)
    {
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        flash::RenderOptions o;
        o.antialias = false;
        stage->render(p, QRectF(0, 0, 200, 200), o);
        p.end();
        return img.pixel(x, y) & 0xffffff;
    }
};

TEST(LoadMovie, ClipTakesTheLoadedTimelineAfterTheFrameThatAsked)
{
    swf::Actions script;
    script.push("holder").op(GetVariable).push("mark").push(1.0).op(SetMember);
    script.push("kept").push("holder").op(GetVariable).op(SetVariable);
    callMethod(script, "holder", "loadMovie", {"child.swf"});
    script.push("holder").op(GetVariable).push("mark").op(GetMember).trace();
    Player p(script);
    flash::DisplayObject* holder = p.holder();
    ASSERT_TRUE(holder);
    ASSERT_EQ(p.holder(), holder) << "the clip keeps its place";
    // Not at once: the rest of the asking script still sees the clip as it was.
    EXPECT_EQ(p.log, (std::vector<std::string>{"1", "child init", "child this _level0.holder", "child root _level0"}));
    EXPECT_EQ(holder->name(), "holder");
    EXPECT_EQ(holder->depth(), 2);
    EXPECT_EQ(holder->matrix().dx(), 200);
    EXPECT_EQ(holder->matrix().dy(), 400);
    EXPECT_EQ(holder->frameCount(), 2);
    EXPECT_TRUE(holder->isLoadedRoot());
    EXPECT_NE(p.value(holder, "_url").find("child.swf"), std::string::npos);
    EXPECT_EQ(p.value(holder, "mark"), "undefined") << "script state starts again";
    EXPECT_EQ(p.value(holder, "childVar"), "42");
    // A reference kept from before the load reads the new movie's variables.
    swf::Actions kept;
    kept.push("kept").op(GetVariable).push("childVar").op(GetMember).trace();
    kept.push("kept").op(GetVariable).push("mark").op(GetMember).trace();
    p.run(kept);
    EXPECT_EQ(std::vector<std::string>(p.log.end() - 2, p.log.end()), (std::vector<std::string>{"42", "undefined"}));
    // Its characters are the child's: a sprite "inner" and a blue square.
    ASSERT_TRUE(holder->childByName("inner"));
    EXPECT_EQ(p.engine->resolvePath("_root.holder.inner", nullptr), holder->childByName("inner"));
    EXPECT_EQ(p.pixel(15, 25), 0x0000ffu);
    EXPECT_EQ(p.pixel(150, 150), 0xff0000u);

    p.core->advanceFrame();
    EXPECT_EQ(p.log.back(), "child frame 2");

    // unloadMovie empties the clip with the next frame; it stays, and its onUnload runs.
    swf::Actions unload;
    callMethod(unload, "holder", "unloadMovie", {});
    p.run(unload);
    EXPECT_FALSE(holder->children().empty()) << "what it holds plays on through this frame";
    p.core->advanceFrame();
    EXPECT_EQ(p.log.back(), "unloaded _level0.holder");
    EXPECT_EQ(p.holder(), holder);
    EXPECT_TRUE(holder->children().empty());
    EXPECT_EQ(holder->frameCount(), 0);
}

TEST(LoadMovie, TimelineGoingBackKeepsWhatAClipLoaded)
{
    swf::Actions script;
    callMethod(script, "holder", "loadMovie", {"child.swf"});
    script.stop();
    Player p(script, {}, true);
    p.core->advanceFrame(); // frame 2: the load is asked for
    p.core->advanceFrame(); // it arrives
    flash::DisplayObject* holder = p.holder();
    ASSERT_TRUE(holder && holder->isLoadedRoot());
    p.engine->gotoFrame(p.stage->root(), flash::Value(1), false);
    p.engine->processEnteredFrames();
    EXPECT_EQ(p.holder(), holder);
    EXPECT_TRUE(holder->childByName("inner"));
}

TEST(LoadMovie, LoadedMoviesAreCountedOncePerFile)
{
    swf::Actions script;
    callMethod(script, "holder", "loadMovie", {"child.swf"});
    flash::ScriptLimits limits;
    limits.maxLoadedMovies = 1;
    Player p(script, limits);
    p.core->advanceFrame();
    ASSERT_TRUE(p.holder()->isLoadedRoot());
    // The same file again reuses its parse; another one is over the count.
    swf::Actions again;
    again.getURL("child.swf", "_level1").getURL("pic.png", "_level2");
    QImage green(4, 4, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(p.dir.path() + "/movies/pic.png"));
    p.run(again);
    p.core->advanceFrame();
    ASSERT_TRUE(p.stage->level(1));
    EXPECT_EQ(p.stage->level(1)->sourceMovie(), p.holder()->sourceMovie());
    // Level 2, there since it was asked for, stays empty.
    ASSERT_TRUE(p.stage->level(2));
    EXPECT_EQ(p.stage->level(2)->sourceMovie(), nullptr);
}

TEST(LoadMovie, PictureShowsAsTheClipContent)
{
    Player p(swf::Actions{});
    QImage green(30, 40, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(p.dir.path() + "/movies/pic.png"));
    swf::Actions script;
    callMethod(script, "holder", "loadMovie", {"pic.png"});
    p.run(script);
    p.core->advanceFrame();
    flash::DisplayObject* holder = p.holder();
    ASSERT_TRUE(holder && holder->isLoadedRoot());
    EXPECT_EQ(p.value(holder, "_width"), "30");
    EXPECT_EQ(p.value(holder, "_height"), "40");
    // The holder sits at (10, 20): the picture covers (10..40, 20..60).
    EXPECT_EQ(p.pixel(25, 50), 0x00ff00u);
    EXPECT_EQ(p.pixel(45, 50), 0xff0000u);
    // Its size is the picture file's, and a picture has no movie version.
    swf::Actions read;
    callMethod(read, "holder", "getBytesTotal", {}, true);
    callMethod(read, "holder", "getSWFVersion", {}, true);
    p.run(read);
    const auto fileSize = QFileInfo(p.dir.path() + "/movies/pic.png").size();
    EXPECT_EQ(std::vector<std::string>(p.log.end() - 2, p.log.end()),
        (std::vector<std::string>{std::to_string(fileSize), "-1"}));
}

TEST(LoadMovie, LevelsLoadResolveDrawAboveAndUnload)
{
    swf::Actions script;
    script.getURL("child.swf", "_level1");
    Player p(script);
    flash::DisplayObject* level = p.stage->level(1);
    ASSERT_TRUE(level);
    EXPECT_EQ(p.log, (std::vector<std::string>{"child init", "child this _level1", "child root _level1"}));
    EXPECT_EQ(p.engine->resolvePath("_level1.inner", nullptr), level->childByName("inner"));
    EXPECT_EQ(p.engine->slashTargetOf(level->childByName("inner")), "_level1/inner");
    // Variables by path, and the level above level 0 in the picture.
    swf::Actions read;
    read.push("_level1.childVar").op(GetVariable).trace();
    read.push("_level1/inner").op(GetVariable).push("_name").op(GetMember).trace();
    callMethod(read, "_level1", "getDepth", {}, true);
    p.run(read);
    EXPECT_EQ(
        std::vector<std::string>(p.log.end() - 3, p.log.end()), (std::vector<std::string>{"42", "inner", "-16383"}));
    EXPECT_EQ(p.pixel(50, 50), 0x0000ffu);
    EXPECT_EQ(p.pixel(150, 150), 0xff0000u);
    p.core->advanceFrame();
    EXPECT_EQ(p.log.back(), "child frame 2") << "levels play with the main timeline";

    // unloadMovieNum(1): with the next frame the level empties, hearing
    // onUnload; it stays, with no frames, and draws nothing.
    swf::Actions unload;
    unload.getURL("", "_level1");
    p.run(unload);
    EXPECT_EQ(p.pixel(50, 50), 0x0000ffu);
    p.core->advanceFrame();
    EXPECT_EQ(p.log.back(), "unloaded _level1");
    EXPECT_EQ(p.stage->level(1), level);
    EXPECT_EQ(level->frameCount(), 0);
    EXPECT_EQ(p.engine->resolvePath("_level1", nullptr), level);
    EXPECT_EQ(p.pixel(50, 50), 0xff0000u);
}

TEST(LoadMovie, LevelsTakeTheirDepthAsNumberAndArriveInTheOrderAsked)
{
    swf::Actions script;
    script.getURL("child.swf", "_level2").getURL("child.swf", "_level1");
    Player p(script);
    ASSERT_TRUE(p.stage->level(1) && p.stage->level(2));
    // The same file twice: each load runs its init actions.
    EXPECT_EQ(p.log, (std::vector<std::string>{"child init", "child this _level2", "child root _level2", "child init",
                         "child this _level1", "child root _level1"}));
    // swapDepths(10) moves level 1 to the level of depth 10; from there it moves no more, and may be removed.
    flash::DisplayObject* moved = p.stage->level(1);
    swf::Actions swap;
    callMethod(swap, "_level1", "swapDepths", {"10"});
    p.run(swap);
    EXPECT_EQ(p.stage->level(1), nullptr);
    EXPECT_EQ(p.stage->level(16394), moved);
    EXPECT_EQ(p.engine->slashTargetOf(moved), "_level16394");
    EXPECT_EQ(p.engine->targetOf(moved), "_level1") << "its string form keeps the name it was loaded as";
    EXPECT_EQ(p.value(moved, "_name"), "");
    EXPECT_EQ(p.value(moved, "childVar"), "42");
    swf::Actions remove;
    callMethod(remove, "_level16394", "swapDepths", {"20"});
    callMethod(remove, "_level16394", "removeMovieClip", {});
    p.run(remove);
    EXPECT_EQ(p.stage->level(16394), nullptr);
    EXPECT_EQ(p.stage->levels().size(), 1u);
}

TEST(LoadMovie, LevelZeroReplacesEverything)
{
    swf::Actions script;
    script.getURL("child.swf", "_level3");
    Player p(script);
    p.core->advanceFrame();
    ASSERT_TRUE(p.stage->level(3));
    // loadMovieNum("child.swf", 0) from the level-0 timeline (GetURL2, load flag off).
    swf::Actions replace;
    replace.push("child.swf").push("_level0").record(GetURL2, std::vector<std::uint8_t>{0});
    p.run(replace);
    p.core->advanceFrame();
    EXPECT_EQ(p.stage->level(3), nullptr);
    EXPECT_EQ(p.holder(), nullptr);
    EXPECT_TRUE(p.stage->root().childByName("inner"));
    EXPECT_EQ(p.log.back(), "child root _level0");
    EXPECT_EQ(p.value(&p.stage->root(), "childVar"), "42");
}

// A MovieClipLoader whose listener traces every event with its target
// (and the error's code), then loadClip(url, "holder") with its result traced.
swf::Actions loaderScript(const std::string& url)
{
    swf::Actions a;
    a.push("mcl").push(0.0).push("MovieClipLoader").op(NewObject).op(SetVariable);
    a.push("l").push(0.0).push("Object").op(NewObject).op(SetVariable);
    for (const char* event : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
        swf::Actions body;
        body.push(std::string(event) + " ").push("t").op(GetVariable).op(Add2);
        if (std::string(event) == "onLoadError")
            body.push(" ").op(Add2).push("c").op(GetVariable).op(Add2);
        body.trace();
        a.push("l").op(GetVariable).push(event).defineFunction("", {"t", "c"}, body).op(SetMember);
    }
    a.push("l").op(GetVariable).push(1.0).push("mcl").op(GetVariable).push("addListener").op(CallMethod).op(Pop);
    callMethod(a, "mcl", "loadClip", {url, "holder"}, true);
    return a;
}

TEST(LoadMovie, MovieClipLoaderEventsInOrder)
{
    Player p(loaderScript("child.swf"));
    EXPECT_EQ(p.log, (std::vector<std::string>{"true", "onLoadStart _level0.holder", "onLoadProgress _level0.holder",
                         "onLoadComplete _level0.holder", "child init", "child this _level0.holder",
                         "child root _level0", "onLoadInit _level0.holder"}));
    // getProgress: the whole file has arrived.
    const flash::Value mcl = p.engine->get(p.engine->clipObject(&p.stage->root()), "mcl");
    ASSERT_TRUE(mcl.isObject());
    const flash::Value prog = p.engine->callMethod(mcl, "getProgress", {flash::Value("holder")});
    ASSERT_TRUE(prog.isObject());
    EXPECT_GT(p.engine->toNumber(p.engine->get(prog.o, "bytesTotal")), 100);
    EXPECT_EQ(p.engine->toNumber(p.engine->get(prog.o, "bytesLoaded")),
        p.engine->toNumber(p.engine->get(prog.o, "bytesTotal")));
}

// The target takes the new movie before its loader's first event: a value
// set on the clip before is gone, what the listeners set stays for the
// movie's first frame and onLoadInit. A load the first frame asked for ends
// (either way) before that frame's advance returns.
TEST(LoadMovie, LoaderListenersSeeTheNewClipAndAnswerAfterTheAskingFrame)
{
    struct Case {
        const char* url;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"child.swf", {"start undefined", "complete start", "child init", "child this _level0.holder",
                          "child root _level0", "init complete"}},
        {"missing.swf", {"error old URLNotFound"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        swf::Actions a;
        a.push("holder").op(GetVariable).push("message").push("old").op(SetMember);
        a.push("mcl").push(0.0).push("MovieClipLoader").op(NewObject).op(SetVariable);
        const std::pair<const char*, const char*> events[] = {
            {"onLoadStart", "start"}, {"onLoadComplete", "complete"}, {"onLoadInit", "init"}, {"onLoadError", "error"}};
        for (const auto& [event, label] : events) {
            swf::Actions body;
            body.push(std::string(label) + " ").push("t").op(GetVariable).push("message").op(GetMember).op(Add2);
            if (std::string(label) == "error")
                body.push(" ").op(Add2).push("c").op(GetVariable).op(Add2);
            body.trace();
            body.push("t").op(GetVariable).push("message").push(label).op(SetMember);
            a.push("mcl").op(GetVariable).push(event).defineFunction("", {"t", "c"}, body).op(SetMember);
        }
        callMethod(a, "mcl", "loadClip", {c.url, "holder"});
        Player p(a);
        EXPECT_EQ(p.log, c.expected);
    }
}

// A clip removed while its movie is on the way: the load is dropped, and the
// references kept to the clip name no clip any more, in the frame that
// removed it and later.
TEST(LoadMovie, RemovingTheTargetCancelsItsLoad)
{
    for (const bool withLoader : {false, true}) {
        SCOPED_TRACE(withLoader ? "loadClip" : "loadMovie");
        swf::Actions a;
        a.push("m")
            .push(1.0)
            .push("m")
            .push(2.0)
            .push("this")
            .op(GetVariable)
            .push("createEmptyMovieClip")
            .op(CallMethod)
            .op(SetVariable);
        if (withLoader) {
            a.push("mcl").push(0.0).push("MovieClipLoader").op(NewObject).op(SetVariable);
            a.push("m")
                .op(GetVariable)
                .push("child.swf")
                .push(2.0)
                .push("mcl")
                .op(GetVariable)
                .push("loadClip")
                .op(CallMethod)
                .op(Pop);
        } else {
            callMethod(a, "m", "loadMovie", {"child.swf"});
        }
        callMethod(a, "m", "removeMovieClip", {});
        traceOf(a, "now: ", "m");
        a.push("m").op(GetVariable).op(TypeOf).trace();
        Player p(a);
        p.core->advanceFrame();
        swf::Actions later;
        p.run(traceOf(later, "later: ", "m"));
        EXPECT_EQ(p.log, (std::vector<std::string>{"now: ", "movieclip", "later: "}));
    }
}

// The query of a loaded movie's address gives the clip it loads into its
// variables (decoded), before the movie's first frame; nothing else gets them.
TEST(LoadMovie, QueryOfTheAddressBecomesTheClipsVariables)
{
    swf::Actions script;
    callMethod(script, "holder", "loadMovie", {"child.swf?a=1&b=x%20y+z&childVar=7#frag"});
    Player p(script);
    ASSERT_TRUE(p.holder()->isLoadedRoot());
    EXPECT_EQ(p.value(p.holder(), "a"), "1");
    EXPECT_EQ(p.value(p.holder(), "b"), "x y z");
    EXPECT_EQ(p.value(p.holder(), "childVar"), "42") << "the movie's own script runs after";
    EXPECT_EQ(p.value(&p.stage->root(), "a"), "undefined");
}

TEST(LoadMovie, RefusedLoadsLeaveTheTargetAsItWas)
{
    struct Case {
        const char* name;
        std::string url;
        std::size_t cap;
        const char* error;
    };
    const Case cases[] = {
        {"missing file", "missing.swf", std::size_t(32) << 20, "URLNotFound"},
        {"outside the movie's folder", "../outside.swf", std::size_t(32) << 20, "URLNotFound"},
        {"absolute path outside", "/etc/passwd", std::size_t(32) << 20, "URLNotFound"},
        {"another host", "http://example.com/child.swf", std::size_t(32) << 20, "URLNotFound"},
        {"not a movie", "bad.swf", std::size_t(32) << 20, "LoadNeverCompleted"},
        {"over the size cap", "child.swf", 64, "LoadNeverCompleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash::ScriptLimits limits;
        limits.maxLoadedMovieBytes = c.cap;
        Player p(loaderScript(c.url), limits);
        flash::DisplayObject* holder = p.holder();
        ASSERT_TRUE(holder);
        const flash::DisplayObject* before = holder->children().begin()->second.get();
        p.core->advanceFrame();
        p.core->advanceFrame();
        EXPECT_EQ(p.log, (std::vector<std::string>{"true", std::string("onLoadError _level0.holder ") + c.error}));
        EXPECT_EQ(p.holder(), holder);
        EXPECT_FALSE(holder->isLoadedRoot());
        ASSERT_EQ(holder->children().size(), 1u);
        EXPECT_EQ(holder->children().begin()->second.get(), before);
    }
}

TEST(LoadMovie, NetworkMovieLoadsFromItsOwnOriginOnly)
{
    Player p(swf::Actions{});
    p.engine->loadBaseFolder.clear();
    p.engine->movieUrl = "http://example.com/show/main.swf";
    std::vector<std::string> asked;
    p.engine->fetcher = [&asked](const flash::FetchRequest& request, std::function<void(flash::FetchResult)> done) {
        asked.push_back(request.url);
        flash::FetchResult r;
        r.ok = request.url == "http://example.com/show/child.swf";
        if (r.ok) {
            const std::vector<std::uint8_t> bytes = childMovie();
            r.data.assign(bytes.begin(), bytes.end());
        }
        done(std::move(r));
    };
    p.run(loaderScript("http://elsewhere.org/child.swf"));
    p.core->advanceFrame();
    EXPECT_TRUE(asked.empty()) << "another host is never asked";
    EXPECT_EQ(p.log.back(), "onLoadError _level0.holder URLNotFound");
    p.run(loaderScript("child.swf"));
    p.core->advanceFrame();
    EXPECT_EQ(asked, (std::vector<std::string>{"http://example.com/show/child.swf"}));
    EXPECT_EQ(p.log.back(), "onLoadInit _level0.holder");
    EXPECT_TRUE(p.holder()->isLoadedRoot());
}

// getProgress reads the file's own bytes (packed, for a compressed movie);
// a path or level that names nothing has sizes unknown; other values no progress.
TEST(LoadMovie, MovieClipLoaderProgressOfWhatATargetNames)
{
    swf::SwfBuilder packed(8);
    packed.compressed();
    packed.showFrame();
    const std::vector<std::uint8_t> bytes = packed.bytes();
    const auto parsed = flash::Movie::parse(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fileBytes(), bytes.size());
    EXPECT_NE(parsed->fileBytes(), parsed->declaredFileLength());

    Player p(loaderScript("child.swf"));
    p.core->advanceFrame();
    flash::ScriptEngine& e = *p.engine;
    const flash::Value mcl = e.get(e.clipObject(&p.stage->root()), "mcl");
    const double mainSize = static_cast<double>(p.movie->fileBytes());
    struct Case {
        flash::Value target;
        const char* expected; // bytesTotal, or "none" for no answer
    };
    const std::vector<Case> cases = {
        {flash::Value(0), "main"},
        {flash::Value(0.5), "main"},
        {flash::Value(3), "undefined"},
        {flash::Value("nowhere"), "undefined"},
        {flash::Value(), "none"},
        {flash::Value(e.newObject(e.objectProto)), "none"},
        {flash::Value::null(), "none"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const flash::Value prog = e.callMethod(mcl, "getProgress", {cases[i].target});
        const std::string expected = cases[i].expected;
        if (expected == "none") {
            EXPECT_TRUE(prog.isUndefined()) << i;
            continue;
        }
        ASSERT_TRUE(prog.isObject()) << i;
        const flash::Value total = e.get(prog.o, "bytesTotal");
        if (expected == "main")
            EXPECT_EQ(e.toNumber(total), mainSize) << i;
        else
            EXPECT_TRUE(total.isUndefined()) << i;
    }
}

TEST(LoadMovie, MovieClipLoaderRefusesWhatNamesNoTarget)
{
    swf::Actions script;
    script.push("mcl").push(0.0).push("MovieClipLoader").op(NewObject).op(SetVariable);
    callMethod(script, "mcl", "loadClip", {"child.swf", "nothing"}, true);
    callMethod(script, "mcl", "loadClip", {"", "holder"}, true);
    script.push("mcl").op(GetVariable).push("_listeners").op(GetMember).push("length").op(GetMember).trace();
    Player p(script);
    p.core->advanceFrame();
    EXPECT_EQ(p.log, (std::vector<std::string>{"false", "false", "1"}));
    EXPECT_FALSE(p.holder()->isLoadedRoot());
}

} // namespace

TEST(LoadMovie, ClipsReportTheSizeOfTheirOwnTimeline)
{
    // A sprite from the library is as large as its own tags, far less than
    // the movie holding it; a clip that loaded a movie is that movie's size.
    const auto size = [](const std::string& clip, const char* method) {
        swf::Actions a;
        callMethod(a, clip, method, {}, true);
        return a;
    };
    Player p(swf::Actions{});
    for (const char* method : {"getBytesLoaded", "getBytesTotal"}) {
        SCOPED_TRACE(method);
        p.log.clear();
        p.run(size("holder", method));
        p.run(size("_root", method));
        ASSERT_EQ(p.log.size(), 2u);
        const double sprite = std::stod(p.log[0]), movie = std::stod(p.log[1]);
        EXPECT_GT(sprite, 0);
        EXPECT_LT(sprite, 64) << "one placement and a frame's end";
        EXPECT_EQ(movie, static_cast<double>(p.movie->declaredFileLength()));
    }
    swf::Actions load;
    callMethod(load, "holder", "loadMovie", {"child.swf"});
    p.run(load);
    p.core->advanceFrame();
    ASSERT_TRUE(p.holder()->isLoadedRoot());
    p.log.clear();
    p.run(size("holder", "getBytesTotal"));
    p.run(size("holder.inner", "getBytesTotal"));
    // "inner" holds a ShowFrame and the End tag: two bytes each.
    EXPECT_EQ(p.log, (std::vector<std::string>{std::to_string(childMovie().size()), "4"}));
}

// The stage reports the size of the movie at the root: a movie loaded in
// place of the root brings its own.
TEST(LoadMovie, AMovieLoadedAtTheRootBringsItsStageSize)
{
    Player p{swf::Actions()};
    swf::SwfBuilder wide(7);
    wide.stage(320, 90);
    wide.doAction(swf::Actions().stop()).showFrame();
    p.write("movies/wide.swf", wide.bytes());
    swf::Actions size;
    traceOf(size, "", "Stage.width");
    p.run(size);
    swf::Actions load;
    callMethod(load, "_root", "loadMovie", {"wide.swf"});
    p.run(load);
    p.core->advanceFrame();
    p.core->advanceFrame();
    p.run(size);
    EXPECT_EQ(p.log, (std::vector<std::string>{"200", "320"}));
}

// A loaded movie's code runs under its own version's rules, a function under
// those of the movie that defined it, whoever calls it; the names every
// movie shares are found either way.
TEST(LoadMovie, LoadedCodeRunsUnderItsOwnMoviesVersion)
{
    struct Case {
        std::uint8_t version;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {6, {"own ", "main undefined", "12"}},
        {7, {"own undefined", "main undefined", "12"}},
    };
    for (const Case& c : cases) {
        swf::Actions body;
        traceOf(body, "main ", "nothing");
        swf::Actions script;
        script.push("_global").op(GetVariable).push("fromMain").defineFunction("", {}, body).op(SetMember);
        Player p(script);
        swf::SwfBuilder child(c.version);
        child.stage(200, 200);
        swf::Actions f;
        traceOf(f, "own ", "nothing");
        f.push(0.0).push("fromMain").op(CallFunction).op(Pop);
        f.push("12").push(1.0).push("parseInt").op(CallFunction).trace();
        child.doAction(f.stop()).showFrame();
        p.write("movies/versioned.swf", child.bytes());
        swf::Actions load;
        callMethod(load, "holder", "loadMovie", {"versioned.swf"});
        p.run(load);
        p.core->advanceFrame();
        p.core->advanceFrame();
        EXPECT_EQ(p.log, c.expected) << "version " << int(c.version);
    }
}

// _url: a loaded movie's address resolved against the main movie's, also
// for the clips inside it and for a clip whose load failed; the main
// timeline answers the name a script gave it and keeps its path.
TEST(LoadMovie, AddressesReadResolvedAgainstTheMainMovies)
{
    Player p{swf::Actions()};
    p.engine->movieAddress = "file:///games/main.swf";
    swf::Actions a;
    callMethod(a, "holder", "loadMovie", {"child.swf"});
    callMethod(a, "_root", "createEmptyMovieClip", {"empty", "5"});
    callMethod(a, "empty", "loadMovie", {"missing.swf"});
    a.push("_root").op(GetVariable).push("_name").push("main").op(SetMember);
    p.run(a);
    p.core->advanceFrame();
    p.core->advanceFrame();
    struct Case {
        const char* clip;
        const char* property;
        const char* expected;
    };
    const Case cases[] = {
        {"_root", "_url", "file:///games/main.swf"},
        {"_root.holder", "_url", "file:///games/child.swf"},
        {"_root.holder.inner", "_url", "file:///games/child.swf"},
        {"_root.empty", "_url", "file:///games/missing.swf"},
        {"_root", "_name", "main"},
        {"_root", "_target", "/"},
        {"_root.holder", "_target", "/holder"},
    };
    for (const Case& c : cases) {
        flash::DisplayObject* clip = p.engine->resolvePath(c.clip, nullptr);
        ASSERT_TRUE(clip) << c.clip;
        EXPECT_EQ(p.value(clip, c.property), c.expected) << c.clip << " " << c.property;
    }
}

// A clip whose _lockroot is set is the _root of everything inside it, so a
// loaded movie's scripts keep addressing their own main timeline; the clips
// above it still see the level.
TEST(LoadMovie, ClipThatLocksItsRootIsTheRootOfTheMovieInside)
{
    swf::Actions script;
    callMethod(script, "holder", "loadMovie", {"child.swf"});
    Player p(script);
    flash::DisplayObject* holder = p.holder();
    ASSERT_TRUE(holder && holder->childByName("inner"));
    flash::DisplayObject* inner = holder->childByName("inner");
    const auto setLock = [&](bool on) {
        swf::Actions a;
        a.push("holder").op(GetVariable).push("_lockroot").pushBool(on).op(SetMember);
        p.run(a);
    };
    // _root read as a member, as a path and by a script running in the clip
    const auto roots = [&](flash::DisplayObject* from) {
        swf::Actions a;
        a.push("_root").op(GetVariable).trace();
        auto code = std::make_shared<const std::vector<std::uint8_t>>(a.bytes());
        p.engine->runBlock(*code, from, code);
        flash::DisplayObject* byPath = p.engine->resolvePath("_root", from);
        return std::vector<std::string>{
            p.value(from, "_root"), byPath ? p.value(byPath, "_target") : "none", p.log.back()};
    };
    EXPECT_EQ(p.value(holder, "_lockroot"), "false");
    struct Case {
        bool locked;
        flash::DisplayObject* from;
        std::string root;
    };
    const std::vector<Case> cases = {
        {false, inner, "_level0"},
        {true, inner, "_level0.holder"},
        {true, holder, "_level0.holder"},
        {true, &p.stage->root(), "_level0"},
        {false, holder, "_level0"},
    };
    for (const Case& c : cases) {
        setLock(c.locked);
        EXPECT_EQ(p.value(holder, "_lockroot"), c.locked ? "true" : "false");
        const std::string target = c.root == "_level0" ? "/" : "/holder";
        EXPECT_EQ(roots(c.from), (std::vector<std::string>{c.root, target, c.root})) << p.value(c.from, "_target");
    }
}
