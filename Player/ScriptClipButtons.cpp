// Sprites as buttons: a clip whose handlers a script set (onPress,
// onRelease, ...) on it or on its class hears the mouse as a button does.

#include "Player/ScriptEngine.h"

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
    if (clip.kind() != DisplayObject::Kind::Sprite || !clip.isOnStage())
        return false;
    const ObjectPtr o = clipObject(&clip);
    int hops = 0;
    // Own slots only, getters not called: asking runs no script.
    for (ObjectPtr p = o; p && hops < kMaxProtoHops; p = p->proto, ++hops)
        for (const auto& [event, name] : kButtonHandlers) {
            const Property* prop = p->findOwn(key(name));
            if (prop && !prop->hiddenIn(m_version) && prop->value.isObject() && prop->value.o->isFunction())
                return true;
        }
    return false;
}

void ScriptEngine::clipButtonEvent(DisplayObject* clip, std::uint32_t events)
{
    if (!clip)
        return;
    beginFrame();
    std::shared_ptr<DisplayObject> keep = m_stage.sharedOf(*clip);
    for (const auto& [event, name] : kButtonHandlers)
        if (events & event)
            clipHandlers(clip, event, name);
    processEnteredFrames();
}

} // namespace flash
