/*
 * Builds a small movie in memory and plays it, so that tests can work on its script objects from
 * C++ and look at the pixels that result. boxesV8 returns a builder still open to changes; V8Movie
 * parses its bytes, starts a player and advances one frame, after which the named clips can be
 * looked up. The lookup, member and call helpers all go through that player's own engine, so a
 * change made with one is seen by the next. Painting shows the stage as it stands and does not
 * advance the movie.
 */
#pragma once
// A version 8 movie driven through the script engine, for the filter and
// bitmap classes: two 40 x 40 red boxes ("box" at (50, 50), "plain" at
// (200, 50)) and an empty clip "holder" at (300, 200), on white.

#include "Tests/Player/RenderSupport.h"
#include "Player/PlayerCore.h"

#include "Player/Script/ScriptEngine.h"

#include <QPainter>

namespace graphicstest {

using flash::Value;
using namespace rendertest;

// extra runs after characters 1 to 3 are defined and before anything is placed, so what it defines
// needs other ids, and what it places must keep off depths 1 to 3.
inline swf::SwfBuilder boxesV8(
    const std::vector<std::uint8_t>& boxFilters = {}, std::function<void(swf::SwfBuilder&)> extra = {})
{
    swf::SwfBuilder b(8);
    b.setBackgroundColor(0xFFFFFF);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::solid(0xffff0000)));
    // The shape is wrapped in a sprite because scripts can address a sprite by its instance name,
    // but not a bare shape.
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1)).showFrame();
    b.defineSprite(2, inner);
    swf::Timeline empty;
    empty.showFrame();
    b.defineSprite(3, empty);
    if (extra)
        extra(b);
    swf::Place box = swf::Place::of(2, 1, scaleTranslate(1, 1, px(50), px(50)));
    box.name = "box";
    box.filters = boxFilters;
    // PlaceObject2 has no field for filters, so a box with filters needs the later tag.
    if (boxFilters.empty())
        b.placeObject2(box);
    else
        b.placeObject3(box);
    swf::Place plain = swf::Place::of(2, 2, scaleTranslate(1, 1, px(200), px(50)));
    plain.name = "plain";
    swf::Place holder = swf::Place::of(3, 3, scaleTranslate(1, 1, px(300), px(200)));
    holder.name = "holder";
    b.placeObject2(plain).placeObject2(holder);
    b.showFrame();
    return b;
}

// stage and engine are plain pointers taken from core: they hold only as long as that player does,
// and must be fetched again if core is replaced.
struct V8Movie {
    std::shared_ptr<const flash::Movie> movie;
    std::unique_ptr<flash::PlayerCore> core;
    flash::Stage* stage = nullptr;
    flash::ScriptEngine* engine = nullptr;

    explicit V8Movie(const swf::SwfBuilder& b)
    {
        movie = parse(b.bytes());
        EXPECT_TRUE(movie);
        core = std::make_unique<flash::PlayerCore>(movie);
        stage = core->stage();
        engine = core->engine();
        core->advanceFrame();
    }
    flash::ScriptEngine& e() { return *engine; }
    Value clip(const char* path) { return Value(engine->clipObject(engine->resolvePath(path, nullptr))); }
    // The result of the lookup is dereferenced at once, so path must name something now on the
    // stage.
    flash::DisplayObject& object(const char* path) { return *engine->resolvePath(path, nullptr); }
    // flash.<package>.<name>
    Value cls(const char* package, const char* name)
    {
        const Value flashPackage = engine->getMember(Value(engine->global), "flash");
        return engine->getMember(engine->getMember(flashPackage, package), name);
    }
    Value make(const char* package, const char* name, std::vector<Value> args = {})
    {
        return engine->construct(cls(package, name), std::move(args));
    }
    Value get(const Value& o, const char* name) { return engine->getMember(o, name); }
    void set(const Value& o, const char* name, Value v) { engine->setMember(o, name, std::move(v)); }
    std::string str(const Value& o, const char* name) { return engine->toString(get(o, name)); }
    double num(const Value& o, const char* name) { return engine->toNumber(get(o, name)); }
    Value call(const Value& o, const char* method, std::vector<Value> args = {})
    {
        return engine->callMethod(o, method, std::move(args));
    }
    Value array(std::vector<Value> items) { return Value(engine->newArray(std::move(items))); }
    Value object(std::vector<std::pair<const char*, Value>> fields)
    {
        flash::ObjectPtr o = engine->newObject(engine->objectProto);
        for (auto& [k, v] : fields)
            engine->put(o, k, v);
        return Value(o);
    }
    QImage frame()
    {
        QImage img(550, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        flash::RenderOptions o;
        // Without smoothing, pixels at the edges keep their full colour and tests can compare
        // exact values.
        o.antialias = false;
        stage->render(p, QRectF(0, 0, 550, 400), o);
        // Painting has to end before the image is handed back, as the painter would otherwise
        // still be active on it.
        p.end();
        return img;
    }
};

} // namespace graphicstest
