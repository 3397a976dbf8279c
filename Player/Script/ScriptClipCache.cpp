// The bitmap-caching properties of clips: cacheAsBitmap, opaqueBackground and
// scrollRect, read and written through the display object the renderer uses.

#include "Player/Script/Classes/ScriptGraphics.h"

#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

// A Rectangle of flash.geom when the movie has one, else a plain object with its fields.
Value rectangleOf(ScriptEngine& e, const QRectF& r)
{
    const std::vector<Value> fields{
        Value(r.x() / 20), Value(r.y() / 20), Value(r.width() / 20), Value(r.height() / 20)};
    const Value geom = e.getMember(e.getMember(Value(e.global), "flash"), "geom");
    const Value ctor = geom.isObject() ? e.getMember(geom, "Rectangle") : Value();
    if (ctor.isObject() && ctor.o->isFunction())
        return e.construct(ctor, fields);
    ObjectPtr o = e.newObject(e.objectProto);
    const char* names[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < 4; ++i)
        e.put(o, names[i], fields[i]);
    return Value(o);
}

// The window a value gives (twips); none when it is no rectangle: a
// non-object clears the window, an object missing a number leaves it as it was.
std::optional<std::optional<QRectF>> windowOf(ScriptEngine& e, const Value& v)
{
    if (!v.isObject())
        return std::optional<QRectF>();
    double f[4];
    const char* names[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < 4; ++i) {
        f[i] = e.toNumber(e.getMember(v, names[i]));
        if (!std::isfinite(f[i]))
            return std::nullopt;
    }
    // the renderer's space holds a bounded stage: larger windows change nothing more
    auto twips = [](double d) { return std::clamp(d, -1e7, 1e7) * 20; };
    return std::optional<QRectF>(
        QRectF(twips(f[0]), twips(f[1]), std::max(0.0, twips(f[2])), std::max(0.0, twips(f[3]))));
}

} // namespace

void installClipCache(ScriptEngine& e)
{
    auto accessor = [&e](const char* name, NativeFunction get, NativeFunction set) {
        Property& p = e.clipProto->setOwn(e.key(name), name, Value(), Property::DontEnum | Property::OnlyV8);
        p.getter = e.newFunction(std::move(get));
        p.setter = e.newFunction(std::move(set));
    };
    accessor(
        "cacheAsBitmap",
        [](ScriptEngine& en, const ObjectPtr& t, Args&) {
            const DisplayObject* c = en.clipOf(t);
            return c ? Value(c->cacheAsBitmap()) : Value();
        },
        [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            const bool on = !a.empty() && en.toBool(a[0]);
            if (DisplayObject* c = en.clipOf(t))
                c->setCacheAsBitmap(on);
            return Value();
        });
    accessor(
        "opaqueBackground",
        [](ScriptEngine& en, const ObjectPtr& t, Args&) {
            const DisplayObject* c = en.clipOf(t);
            if (!c || !c->opaqueBackground())
                return Value();
            const Rgba& k = *c->opaqueBackground();
            return Value(static_cast<double>((k.r << 16) | (k.g << 8) | k.b));
        },
        [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            const Value v = a.empty() ? Value() : a[0];
            std::optional<Rgba> colour;
            if (!v.isUndefined() && !v.isNull()) {
                const double n = en.toNumber(v);
                const auto rgb = std::isfinite(n) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(n)) : 0u;
                colour = Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb), 255};
            }
            if (DisplayObject* c = en.clipOf(t))
                c->setOpaqueBackground(colour);
            return Value();
        });
    accessor(
        "scrollRect",
        [](ScriptEngine& en, const ObjectPtr& t, Args&) {
            const DisplayObject* c = en.clipOf(t);
            return c && c->scrollRect() ? rectangleOf(en, *c->scrollRect()) : Value();
        },
        [](ScriptEngine& en, const ObjectPtr& t, Args& a) {
            // Read first: the fields' getters may run anything.
            const auto window = windowOf(en, a.empty() ? Value() : a[0]);
            if (DisplayObject* c = en.clipOf(t); c && window)
                c->setScrollRect(*window);
            return Value();
        });
}

} // namespace flash
