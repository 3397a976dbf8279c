// The Sound class: sounds exported from the movie's library, started and
// stopped by scripts, played through the player's mixer (onSound). Volume and
// pan become the level of the sounds an object starts from then on.

#include "Player/ScriptEngine.h"

#include <algorithm>
#include <cmath>

namespace flash {

// Finds or makes the state kept for an object, so even a getter creates an entry. The map is keyed
// by address, which a later object may reuse; the weak owner tells the two apart. Expired entries
// are swept only when 4096 are held, and if that many owners still live the result is null, which
// callers must handle.
ScriptEngine::SoundState* ScriptEngine::soundStateOf(const ObjectPtr& o)
{
    if (!o)
        return nullptr;
    auto it = m_sounds.find(o.get());
    if (it != m_sounds.end() && it->second.owner.lock() == o)
        return &it->second;
    if (m_sounds.size() >= 4096)
        std::erase_if(m_sounds, [](const auto& entry) { return entry.second.owner.expired(); });
    if (m_sounds.size() >= 4096)
        return nullptr;
    SoundState& s = m_sounds[o.get()];
    // Resets an entry left by a dead object at the same address, so its volume, pan and sound do
    // not pass to the new one.
    s = SoundState();
    s.owner = o;
    return &s;
}

void ScriptEngine::installSound()
{
    const Value klass = get(global, "Sound");
    if (!klass.isObject())
        return;
    const Value protoValue = get(klass.o, "prototype");
    if (!protoValue.isObject())
        return;
    const ObjectPtr proto = protoValue.o;
    auto method = [this, &proto](const char* name, NativeFunction f) {
        proto->setOwn(key(name), name, Value(newFunction(std::move(f))), Property::DontEnum);
    };
    method("attachSound", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        SoundState* s = e.soundStateOf(t);
        if (!s || a.empty())
            return Value();
        const auto id = e.movie().exportedId(e.toString(a[0]));
        // An unknown name clears the sound attached before, and start() then does nothing.
        s->sound = id ? e.movie().sound(*id) : nullptr;
        return Value();
    });
    method("start", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        SoundState* s = e.soundStateOf(t);
        if (!s || !s->sound || !e.onSound)
            return Value();
        SoundInfo info;
        const double offset = a.empty() ? 0 : e.toNumber(a[0]);
        // Seconds become samples at 44100 a second: 1.5 gives 66150. The cap of 86400 seconds
        // gives 3810240000, which still fits 32 bits. Negative or non-finite offsets start at the
        // beginning.
        if (std::isfinite(offset) && offset > 0)
            info.inPoint = static_cast<std::uint32_t>(std::min(offset, 86400.0) * 44100);
        const double loops = a.size() > 1 ? e.toNumber(a[1]) : 1;
        // Clamped before the cast, as the count has 16 bits: 0 and negative counts play once,
        // 100000 becomes 65535.
        info.loopCount = static_cast<std::uint16_t>(std::isfinite(loops) ? std::clamp(loops, 1.0, 65535.0) : 1);
        if (s->volume != 100 || s->pan != 0) {
            // Full level is 32768, and pan lowers only the side it moves away from. Volume 50 with
            // pan 50 gives a level of 16384, so left is 8192 and right 16384.
            const double level = std::clamp(s->volume, 0.0, 100.0) / 100 * 32768;
            const double pan = std::clamp(s->pan, -100.0, 100.0) / 100;
            SoundInfo::EnvelopePoint p;
            p.left = static_cast<std::uint16_t>(std::min(32768.0, level * (pan > 0 ? 1 - pan : 1)));
            p.right = static_cast<std::uint16_t>(std::min(32768.0, level * (pan < 0 ? 1 + pan : 1)));
            info.envelope.push_back(p);
        }
        e.onSound(s->sound, info);
        return Value();
    });
    method("stop", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        if (!e.onSound)
            return Value();
        const Sound* which = nullptr;
        if (!a.empty()) {
            const auto id = e.movie().exportedId(e.toString(a[0]));
            which = id ? e.movie().sound(*id) : nullptr;
            // Returning here matters: a null sound passed on would stop every sound, not just the
            // unknown one.
            if (!which)
                return Value();
        } else if (SoundState* s = e.soundStateOf(t); s && s->sound) {
            which = s->sound;
        }
        SoundInfo info;
        info.syncStop = true;
        e.onSound(which, info); // no sound: every sound stops
        return Value();
    });
    method("setVolume", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        SoundState* s = e.soundStateOf(t);
        // A missing argument becomes NaN and fails the finite test, so the volume stays as it was.
        // Values are clamped when stored: after setVolume(150), getVolume gives 100.
        const double v = a.empty() ? std::nan("") : e.toNumber(a[0]);
        if (s && std::isfinite(v))
            s->volume = std::clamp(v, 0.0, 100.0);
        return Value();
    });
    method("getVolume", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
        SoundState* s = e.soundStateOf(t);
        return s ? Value(s->volume) : Value(100);
    });
    method("setPan", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a) {
        SoundState* s = e.soundStateOf(t);
        const double v = a.empty() ? std::nan("") : e.toNumber(a[0]);
        if (s && std::isfinite(v))
            s->pan = std::clamp(v, -100.0, 100.0);
        return Value();
    });
    method("getPan", [](ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&) {
        SoundState* s = e.soundStateOf(t);
        return s ? Value(s->pan) : Value(0);
    });
}

} // namespace flash
