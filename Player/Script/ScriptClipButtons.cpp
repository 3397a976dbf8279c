// Sprites as buttons: a clip whose handlers a script set (onPress,
// onRelease, ...) on it or on its class hears the mouse as a button does.

#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

namespace flash {

namespace {

constexpr std::array<std::pair<std::uint32_t, const char*>, 7> kButtonHandlers{{
    {ClipAction::Press, "onPress"},
    {ClipAction::Release, "onRelease"},
    {ClipAction::ReleaseOutside, "onReleaseOutside"},
    {ClipAction::RollOver, "onRollOver"},
    {ClipAction::RollOut, "onRollOut"},
    {ClipAction::DragOver, "onDragOver"},
    {ClipAction::DragOut, "onDragOut"},
}};

// Prototype chains longer than this are a movie's mischief, not a class.
constexpr int kMaxProtoHops = 64;

// The object scripts made for `clip`, if they ever touched it.
const Object* touchedObject(const std::map<const DisplayObject*, ObjectPtr>& objects, const DisplayObject& clip)
{
    const auto it = objects.find(&clip);
    return it != objects.end() && it->second->clip.lock().get() == &clip ? it->second.get() : nullptr;
}

// What the nearest slot named `k` holds, where reading it runs no script:
// null when there is none, or it is hidden from the version, or a getter
// stands there.
const Value* quietValue(const Object* o, const std::string& k, int version)
{
    int hops = 0;
    for (; o && hops < kMaxProtoHops; o = o->proto.get(), ++hops)
        if (const Property* slot = o->findOwn(k))
            return slot->hiddenIn(version) || slot->getter ? nullptr : &slot->value;
    return nullptr;
}

} // namespace

bool ScriptEngine::hearsButtonEvents(DisplayObject& clip)
{
    // Before version 6 such handlers make no button of a clip.
    if (m_version < 6 || clip.kind() != DisplayObject::Kind::Sprite || !clip.isOnStage())
        return false;
    // Asking runs no script, and makes no object for a clip scripts never touched.
    // Such a clip answers to what MovieClip.prototype holds.
    const Object* touched = touchedObject(m_clipObjects, clip);
    const Object* o = touched ? touched : clipProto.get();
    return std::any_of(kButtonHandlers.begin(), kButtonHandlers.end(),
        [&](const auto& handler) { return holdsFunction(o, handler.second); });
}

// Asking these runs no script (a getter counts as unset) and makes no object.

bool ScriptEngine::mouseDisabled(DisplayObject& o)
{
    const Value* v = quietValue(touchedObject(m_clipObjects, o), key("enabled"), m_version);
    return v && !v->isUndefined() && !toBool(*v);
}

DisplayObject* ScriptEngine::hitAreaOf(DisplayObject& o)
{
    const Value* v = quietValue(touchedObject(m_clipObjects, o), key("hitArea"), m_version);
    DisplayObject* area = v && v->isObject() ? clipOf(v->o) : nullptr;
    return area && area != &o && area->isOnStage() ? area : nullptr;
}

bool ScriptEngine::tracksAsMenu(DisplayObject& o)
{
    if (const Value* v = quietValue(touchedObject(m_clipObjects, o), key("trackAsMenu"), m_version);
        v && !v->isUndefined())
        return toBool(*v);
    const Button* def = o.button();
    return def && def->trackAsMenu;
}

bool ScriptEngine::holdsFunction(const Object* o, const char* name) const
{
    const std::string k = key(name);
    int hops = 0;
    // The nearest slot of that name decides, as a lookup would.
    for (; o && hops < kMaxProtoHops; o = o->proto.get(), ++hops)
        if (const Property* p = o->findOwn(k))
            return !p->hiddenIn(m_version) && p->value.isObject() && p->value.o->isFunction();
    return false;
}

void ScriptEngine::clipButtonEvent(DisplayObject* clip, std::uint32_t events)
{
    if (!clip)
        return;
    beginFrame();
    std::shared_ptr<DisplayObject> keep = m_stage.handleOf(*clip);
    for (const auto& [event, name] : kButtonHandlers)
        if (events & event)
            clipHandlers(clip, event, name);
    processEnteredFrames();
}

} // namespace flash
