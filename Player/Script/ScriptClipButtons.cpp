// Sprites as buttons: a clip whose handlers a script set (onPress,
// onRelease, ...) on it or on its class hears the mouse as a button does.

#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <array>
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

} // namespace

bool ScriptEngine::hearsButtonEvents(DisplayObject& clip)
{
    // Before version 6 such handlers make no button of a clip.
    if (m_version < 6 || clip.kind() != DisplayObject::Kind::Sprite || !clip.isOnStage())
        return false;
    // Asking runs no script, and makes no object for a clip scripts never touched.
    // Such a clip answers to what MovieClip.prototype holds.
    const auto it = m_clipObjects.find(&clip);
    const Object* o =
        it != m_clipObjects.end() && it->second->clip.lock().get() == &clip ? it->second.get() : clipProto.get();
    return std::any_of(kButtonHandlers.begin(), kButtonHandlers.end(),
        [&](const auto& handler) { return holdsFunction(o, handler.second); });
}

bool ScriptEngine::mouseDisabled(DisplayObject& o)
{
    // Asking runs no script (a getter counts as enabled) and makes no object.
    const auto it = m_clipObjects.find(&o);
    if (it == m_clipObjects.end() || it->second->clip.lock().get() != &o)
        return false;
    const std::string k = key("enabled");
    int hops = 0;
    for (const Object* p = it->second.get(); p && hops < kMaxProtoHops; p = p->proto.get(), ++hops)
        if (const Property* slot = p->findOwn(k))
            return !slot->hiddenIn(m_version) && !slot->getter && !slot->value.isUndefined() && !toBool(slot->value);
    return false;
}

DisplayObject* ScriptEngine::hitAreaOf(DisplayObject& o)
{
    // Asking runs no script (a getter counts as none) and makes no object.
    const auto it = m_clipObjects.find(&o);
    if (it == m_clipObjects.end() || it->second->clip.lock().get() != &o)
        return nullptr;
    const std::string k = key("hitArea");
    int hops = 0;
    for (const Object* p = it->second.get(); p && hops < kMaxProtoHops; p = p->proto.get(), ++hops)
        if (const Property* slot = p->findOwn(k)) {
            if (slot->hiddenIn(m_version) || slot->getter || !slot->value.isObject())
                return nullptr;
            DisplayObject* area = clipOf(slot->value.o);
            return area && area != &o && area->isOnStage() ? area : nullptr;
        }
    return nullptr;
}

bool ScriptEngine::tracksAsMenu(DisplayObject& o)
{
    // Asking runs no script (a getter counts as unset) and makes no object.
    const auto it = m_clipObjects.find(&o);
    if (it != m_clipObjects.end() && it->second->clip.lock().get() == &o) {
        const std::string k = key("trackAsMenu");
        int hops = 0;
        for (const Object* p = it->second.get(); p && hops < kMaxProtoHops; p = p->proto.get(), ++hops)
            if (const Property* slot = p->findOwn(k)) {
                if (!slot->hiddenIn(m_version) && !slot->getter && !slot->value.isUndefined())
                    return toBool(slot->value);
                break;
            }
    }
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
