// Color: the colour transform of a clip, read and written through an
// object that names the clip.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"
#include "Player/Display/Stage.h"

#include <cmath>
#include <optional>

namespace flash {

namespace {

using Args = std::vector<Value>;

Value colorConstruct(ScriptEngine& e, const ObjectPtr& t, Args& a)
{
    // Called as a function it makes nothing.
    if (!e.constructing(t))
        return Value();
    if (t)
        t->setOwn(e.key("target"), "target", argAt(a, 0), Property::DontEnum);
    // The target stays as given; each call resolves it anew.
    if (t && !a.empty()) {
        t->primitive = a[0];
        t->type = Object::Type::Other;
    }
    return Value(t);
}

DisplayObject* colorClip(ScriptEngine& e, const ObjectPtr& t)
{
    if (!t || t->type != Object::Type::Other || t->primitive.isNullish())
        return nullptr;
    if (DisplayObject* c = e.clipOf(t->primitive))
        return c;
    return e.resolvePath(e.toString(t->primitive), e.root());
}

} // namespace

// Color's native members: they write the clip's own colour transform.
struct ScriptEngine::ColorMembers {
    static Value setRGB(ScriptEngine& e, const ObjectPtr& t, Args& a)
    {
        if (a.empty())
            return Value();
        // The number first: its valueOf may remove the clip.
        const std::int32_t rgb = toInt32(e.toNumber(a[0]));
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        // Timeline commands leave its colours, and its place, from here on.
        ColorTransform x = c->colorTransform();
        x.rm = x.gm = x.bm = 0;
        x.ra = (rgb >> 16) & 0xff;
        x.ga = (rgb >> 8) & 0xff;
        x.ba = rgb & 0xff;
        c->setColorTransformByScript(x);
        return Value();
    }

    static Value getRGB(ScriptEngine& e, const ObjectPtr& t, Args&)
    {
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        const ColorTransform& x = c->colorTransform();
        return Value(static_cast<double>(
            (static_cast<int>(x.ra) << 16) | (static_cast<int>(x.ga) << 8) | static_cast<int>(x.ba)));
    }

    static Value setTransform(ScriptEngine& e, const ObjectPtr& t, Args& a)
    {
        if (a.empty() || !a[0].isObject() || !colorClip(e, t))
            return Value();
        // Stored as the player stores them: multipliers in 8.8 fixed point,
        // offsets as whole numbers, both 16 bits wide. Every field is read
        // before the clip is looked up again: its getters may remove the clip.
        static const std::pair<const char*, double ColorTransform::*> fields[] = {{"ra", &ColorTransform::rm},
            {"ga", &ColorTransform::gm}, {"ba", &ColorTransform::bm}, {"aa", &ColorTransform::am},
            {"rb", &ColorTransform::ra}, {"gb", &ColorTransform::ga}, {"bb", &ColorTransform::ba},
            {"ab", &ColorTransform::aa}};
        std::optional<double> read[8];
        for (std::size_t i = 0; i < 8; ++i)
            if (e.hasProperty(a[0].o, fields[i].first)) {
                // A field that is there counts, whatever it holds: one that
                // is not a number clears its part.
                const double d = e.toNumber(e.get(a[0].o, fields[i].first));
                read[i] = i < 4 ? static_cast<std::int16_t>(toInt32(d * 2.56)) / 256.0
                                : static_cast<double>(static_cast<std::int16_t>(toInt32(d)));
            }
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        ColorTransform x = c->colorTransform();
        for (std::size_t i = 0; i < 8; ++i)
            if (read[i])
                x.*fields[i].second = *read[i];
        c->setColorTransformByScript(x);
        return Value();
    }

    static Value getTransform(ScriptEngine& e, const ObjectPtr& t, Args&)
    {
        DisplayObject* c = colorClip(e, t);
        if (!c)
            return Value();
        const ColorTransform x = c->colorTransform(); // a copy: the stores below may run setters
        ObjectPtr o = e.newObject(e.objectProto);
        e.put(o, "ra", Value(x.rm * 100));
        e.put(o, "rb", Value(x.ra));
        e.put(o, "ga", Value(x.gm * 100));
        e.put(o, "gb", Value(x.ga));
        e.put(o, "ba", Value(x.bm * 100));
        e.put(o, "bb", Value(x.ba));
        e.put(o, "aa", Value(x.am * 100));
        e.put(o, "ab", Value(x.aa));
        return Value(o);
    }
};

namespace {

using Color = ScriptEngine::ColorMembers;

const ClassMember kColorMembers[] = {
    classMethod("setRGB", Color::setRGB),
    classMethod("getRGB", Color::getRGB),
    classMethod("setTransform", Color::setTransform),
    classMethod("getTransform", Color::getTransform),
};

} // namespace

void installColorClass(ScriptEngine& e)
{
    ObjectPtr proto = e.newObject(e.objectProto);
    installGlobalClass(e, "Color", proto, colorConstruct);
    installMembers(e, proto, kColorMembers);
}

} // namespace flash
