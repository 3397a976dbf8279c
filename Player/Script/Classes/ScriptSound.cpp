// The Sound class: sounds exported from the movie's library, started and
// stopped by scripts, played through the player's mixer (onSound). Volume and
// pan become the level of the sounds an object starts from then on.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"
#include "Player/Media/SoundDecoder.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace flash {

namespace {

// What every loadSound of one movie may keep in memory, in MP3 bytes.
constexpr std::size_t kMaxLoadedSoundBytes = std::size_t(64) << 20;

// A sound that came from loadSound: an MP3 file held as the movie format's
// MP3 sound (a 2-byte seek count, then the frames), which the mixer decodes
// like any other.
struct LoadedSound : Sound {
    LoadedSound() : Sound(0) {}
    std::vector<std::uint8_t> bytes;
};

// A tag's frames as scripts read them from Sound.id3.
ObjectPtr id3Object(ScriptEngine& e, const std::vector<std::pair<std::string, std::string>>& frames)
{
    static const std::pair<const char*, const char*> aliases[] = {{"TIT2", "songname"}, {"TPE1", "artist"},
        {"TALB", "album"}, {"TYER", "year"}, {"TCON", "genre"}, {"TRCK", "track"}, {"COMM", "comment"}};
    // No prototype: the tag reads as undefined when turned into a string or compared.
    ObjectPtr id3 = e.newObject(nullptr);
    std::vector<Value> comments;
    for (const auto& frame : frames) {
        const Value text(frame.second);
        // The short name goes first, so a listing shows it after its frame's.
        for (const auto& alias : aliases)
            if (frame.first == alias.first)
                e.put(id3, alias.second, text);
        if (frame.first != "COMM") {
            e.put(id3, frame.first, text);
            continue;
        }
        // Every comment is kept, in the file's order; "comment" is the last.
        if (comments.empty())
            e.put(id3, "COMM", Value());
        comments.push_back(text);
    }
    if (!comments.empty())
        e.put(id3, "COMM", Value(e.newArray(std::move(comments))));
    return id3;
}

// Sound.prototype.duration and position come with the first sound the
// movie loads or attaches: what a script stored there before stays its own
// (and older movies never have them).
void addLengthProperties(ScriptEngine& e)
{
    const Value klass = e.get(e.global, "Sound");
    const Value proto = klass.isObject() ? e.get(klass.o, "prototype") : Value();
    if (!proto.isObject() || e.version() < 6 || proto.o->findOwn(e.key("duration")))
        return;
    for (const char* name : {"duration", "position"}) {
        const Value getter = e.get(proto.o, name[0] == 'd' ? "getDuration" : "getPosition");
        Property& p = proto.o->setOwn(e.key(name), name, Value(), Property::DontEnum);
        p.getter = getter.isObject() ? getter.o : nullptr;
    }
}

Value msOrUndefined(double ms)
{
    return ms < 0 ? Value() : Value(std::round(ms));
}

// The target a Sound was made for, as the path it was given as: each call
// finds the clip by that path again, so a clip renamed away is no longer it.
bool hasTarget(const ObjectPtr& t)
{
    return t && t->type == Object::Type::Other && t->primitive.isString();
}

// A level as the player keeps it: cut to a whole number, and anything that
// is no 32-bit number (NaN, the infinities, too large) the lowest one.
std::int32_t wholeLevel(double d)
{
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<std::int32_t>(d)
                                                 : std::numeric_limits<std::int32_t>::min();
}

// Sums of levels wrap around as 32-bit numbers do.
std::int32_t wrapped(std::int64_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

// The pan read back from the channel mix: how far the left side is turned
// down, or else how far the right one is.
std::int32_t panOf(const double (&mix)[4])
{
    const auto ll = static_cast<std::int64_t>(mix[0]), rr = static_cast<std::int64_t>(mix[3]);
    return ll == 100 ? wrapped(std::abs(rr) - 100) : wrapped(100 - std::abs(ll));
}

} // namespace

void ScriptEngine::runSoundCompletions()
{
    const double now = nowMs();
    std::vector<ObjectPtr> ended;
    for (auto& [key, s] : m_sounds) {
        if (s.startedAt < 0 || s.durationMs < 0)
            continue;
        const double playing = std::max(0.0, s.durationMs - s.fromMs) * std::max(1, s.loops);
        if (now - s.startedAt < playing)
            continue;
        s.startedAt = -1;
        s.stoppedAt = s.durationMs;
        if (ObjectPtr o = s.owner.lock())
            ended.push_back(std::move(o));
    }
    for (const ObjectPtr& o : ended)
        shielded([&] { callHandler(o, "onSoundComplete"); });
}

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
    s = SoundState();
    s.owner = o;
    return &s;
}

// The Sound members: they work on the engine's own sound state.
struct SoundClass {
    using SoundState = ScriptEngine::SoundState;
    // Volume, pan and the channel mix belong to the target clip (the whole
    // movie without one), shared by every Sound made for it; none while the
    // target cannot be found.
    static SoundState* levelsOf(ScriptEngine& e, const ObjectPtr& t);
    static DisplayObject* targetClip(ScriptEngine& e, const ObjectPtr& t);
    static bool sameTarget(ScriptEngine& e, const ObjectPtr& t, const ObjectPtr& o);
    static Value construct(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value attachSound(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value start(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value stop(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value loadSound(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getBytesLoaded(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getBytesTotal(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getDuration(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getPosition(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value setVolume(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getVolume(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value setPan(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getPan(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value setTransform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value getTransform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    static Value ignored(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
};

SoundClass::SoundState* SoundClass::levelsOf(ScriptEngine& e, const ObjectPtr& t)
{
    if (!hasTarget(t))
        return e.soundStateOf(e.global);
    DisplayObject* clip = targetClip(e, t);
    return clip ? e.soundStateOf(e.clipObject(clip)) : nullptr;
}

// An empty path names no clip, not the timeline the script runs in.
DisplayObject* SoundClass::targetClip(ScriptEngine& e, const ObjectPtr& t)
{
    const std::string path = e.toString(t->primitive);
    return path.empty() ? nullptr : e.resolvePath(path, e.root());
}

// Whether `o` is a Sound a stop() through `t` reaches: every one for a
// Sound of the whole movie, else the ones made for the same clip.
bool SoundClass::sameTarget(ScriptEngine& e, const ObjectPtr& t, const ObjectPtr& o)
{
    if (!hasTarget(t))
        return true;
    DisplayObject* clip = targetClip(e, t);
    return clip && hasTarget(o) && targetClip(e, o) == clip;
}

// new Sound([target]): the target is turned into its path once, here.
Value SoundClass::construct(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (t && !a.empty() && !a[0].isNullish()) {
        const std::string path = e.toString(a[0]);
        t->primitive = Value(path);
        t->type = Object::Type::Other;
    }
    return Value(t);
}

Value SoundClass::attachSound(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = e.soundStateOf(t);
    if (!s || a.empty())
        return Value();
    // A name the library does not export leaves the sound attached before.
    const auto id = e.movie().exportedId(e.toString(a[0]));
    const Sound* sound = id ? e.movie().sound(*id) : nullptr;
    if (!sound)
        return Value();
    s->sound = sound;
    addLengthProperties(e);
    // A library sound is there whole: its length is known and it has not played.
    static constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
    s->durationMs = s->sound ? s->sound->sampleCount * 1000.0 / kRates[s->sound->rate & 3] : -1;
    s->startedAt = -1;
    s->stoppedAt = s->fromMs = 0;
    return Value();
}

Value SoundClass::start(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = e.soundStateOf(t);
    if (!s || !s->sound || !e.onSound)
        return Value();
    SoundInfo info;
    const double offset = a.empty() ? 0 : e.toNumber(a[0]);
    if (std::isfinite(offset) && offset > 0)
        info.inPoint = static_cast<std::uint32_t>(std::min(offset, 86400.0) * 44100);
    const double loops = a.size() > 1 ? e.toNumber(a[1]) : 1;
    info.loopCount = static_cast<std::uint16_t>(std::isfinite(loops) ? std::clamp(loops, 1.0, 65535.0) : 1);
    const SoundState* levels = levelsOf(e, t);
    const double volume = levels ? levels->volume : 100;
    const double panning = levels ? panOf(levels->transform) : 0;
    if (volume != 100 || panning != 0) {
        const double level = std::clamp(volume, 0.0, 100.0) / 100 * 32768;
        const double pan = std::clamp(panning, -100.0, 100.0) / 100;
        SoundInfo::EnvelopePoint p;
        p.left = static_cast<std::uint16_t>(std::min(32768.0, level * (pan > 0 ? 1 - pan : 1)));
        p.right = static_cast<std::uint16_t>(std::min(32768.0, level * (pan < 0 ? 1 + pan : 1)));
        info.envelope.push_back(p);
    }
    e.onSound(s->sound, info);
    s->loops = info.loopCount;
    s->startedAt = e.nowMs();
    s->fromMs = info.inPoint ? *info.inPoint / 44.1 : 0;
    return Value();
}

Value SoundClass::stop(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (!e.onSound)
        return Value();
    const Sound* which = nullptr;
    if (!a.empty()) {
        const auto id = e.movie().exportedId(e.toString(a[0]));
        which = id ? e.movie().sound(*id) : nullptr;
        if (!which)
            return Value();
    }
    // A name stops that sound wherever it plays; no name, every sound of
    // the Sound's target (all of them for the whole movie's). A stopped
    // sound never completes.
    SoundInfo info;
    info.syncStop = true;
    const bool everyTarget = !hasTarget(t);
    for (auto& [key, state] : e.m_sounds) {
        const ObjectPtr o = state.owner.lock();
        if (!o || state.startedAt < 0 || !state.sound)
            continue;
        if (which ? state.sound != which : !sameTarget(e, t, o))
            continue;
        state.stoppedAt = std::min(e.nowMs() - state.startedAt + state.fromMs, std::max(state.durationMs, 0.0));
        state.startedAt = -1;
        if (!which && !everyTarget)
            e.onSound(state.sound, info);
    }
    if (which || everyTarget)
        e.onSound(which, info); // no sound: every sound stops
    return Value();
}

// loadSound(url, isStreaming): an MP3 through the engine's fetch step;
// onLoad(success) when it arrived (a streaming sound starts playing
// then). A file that decodes to nothing fails.
Value SoundClass::loadSound(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = e.soundStateOf(t);
    if (!s || a.empty())
        return Value();
    const bool streaming = a.size() > 1 && e.toBool(a[1]);
    addLengthProperties(e);
    s->bytesLoaded = 0;
    s->bytesTotal = -1;
    std::weak_ptr<Object> owner = t;
    ScriptEngine::FetchOptions options;
    options.kind = ScriptEngine::FetchKind::Media;
    e.fetch(
        e.toString(a[0]),
        [&e, owner, streaming](ScriptEngine::FetchResult& result) {
            ObjectPtr o = owner.lock();
            SoundState* state = o ? e.soundStateOf(o) : nullptr;
            if (!state)
                return;
            bool ok = false;
            if (result.ok && e.m_loadedSoundBytes + result.data.size() <= kMaxLoadedSoundBytes) {
                int rate = 0;
                const auto* first = reinterpret_cast<const std::uint8_t*>(result.data.data());
                const std::vector<std::int16_t> samples = decodeMp3(Bytes(first, result.data.size()), rate);
                if (rate > 0 && !samples.empty()) {
                    // The tag is read first: onID3 sees the sound with no length yet.
                    const auto frames = id3Frames(first, result.data.size());
                    if (!frames.empty()) {
                        const ObjectPtr id3 = id3Object(e, frames);
                        o->setOwn(e.key("id3"), "id3", Value(id3), Property::DontEnum);
                        state->durationMs = 0;
                        state->startedAt = -1;
                        state->stoppedAt = 0;
                        const Value onID3 = e.get(o, "onID3");
                        if (onID3.isObject() && onID3.o->isFunction())
                            e.call(onID3, o, {Value(true)});
                        state = e.soundStateOf(o); // the handler may have made other sounds
                        if (!state)
                            return;
                    }
                    auto sound = std::make_shared<LoadedSound>();
                    sound->format = 2;
                    sound->rate = 3;
                    sound->stereo = true;
                    sound->sampleCount = static_cast<std::uint32_t>(samples.size() / 2);
                    sound->bytes.reserve(result.data.size() + 2);
                    sound->bytes.assign(2, 0);
                    sound->bytes.insert(sound->bytes.end(), first, first + result.data.size());
                    sound->data = Bytes(sound->bytes);
                    e.m_loadedSoundBytes += sound->bytes.size();
                    e.m_loadedSounds.push_back(sound);
                    state->sound = sound.get();
                    state->durationMs = static_cast<double>(samples.size() / 2) * 1000.0 / rate;
                    state->startedAt = -1;
                    state->stoppedAt = 0;
                    state->bytesLoaded = state->bytesTotal = static_cast<double>(result.data.size());
                    ok = true;
                }
            }
            if (ok && streaming)
                e.callMethod(Value(o), "start", {});
            const Value onLoad = e.get(o, "onLoad");
            if (onLoad.isObject() && onLoad.o->isFunction())
                e.call(onLoad, o, {Value(ok)});
        },
        options);
    return Value();
}

Value SoundClass::getBytesLoaded(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = e.soundStateOf(t);
    return s && s->bytesLoaded >= 0 ? Value(s->bytesLoaded) : Value();
}

Value SoundClass::getBytesTotal(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = e.soundStateOf(t);
    return s && s->bytesTotal >= 0 ? Value(s->bytesTotal) : Value();
}

// Milliseconds of the loaded sound, and how far it has played (by the
// movie's clock: a sound that ended stays at its end).
Value SoundClass::getDuration(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = e.soundStateOf(t);
    return s ? msOrUndefined(s->durationMs) : Value();
}

Value SoundClass::getPosition(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = e.soundStateOf(t);
    if (!s || s->durationMs < 0)
        return Value();
    if (s->startedAt < 0)
        return msOrUndefined(s->stoppedAt);
    return msOrUndefined(std::min(e.nowMs() - s->startedAt + s->fromMs, s->durationMs));
}

Value SoundClass::setVolume(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = levelsOf(e, t);
    if (s)
        s->volume = wholeLevel(e.toNumber(a.empty() ? Value() : a[0]));
    return Value();
}

Value SoundClass::getVolume(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = levelsOf(e, t);
    return s ? Value(s->volume) : Value();
}

Value SoundClass::setPan(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = levelsOf(e, t);
    if (!s)
        return Value();
    // A pan turns one side down and leaves the other whole, with no crossing.
    const std::int32_t pan = wholeLevel(e.toNumber(a.empty() ? Value() : a[0]));
    s->transform[0] = pan > 0 ? wrapped(std::int64_t(100) - pan) : 100;
    s->transform[1] = s->transform[2] = 0;
    s->transform[3] = pan < 0 ? wrapped(std::int64_t(100) + pan) : 100;
    return Value();
}

Value SoundClass::getPan(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = levelsOf(e, t);
    return s ? Value(static_cast<double>(panOf(s->transform))) : Value();
}

// The channel mix: how much of each side goes to each speaker, in percent.
const char* const kMix[] = {"ll", "lr", "rl", "rr"};

Value SoundClass::setTransform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    SoundState* s = levelsOf(e, t);
    if (!s || a.empty() || !a[0].isObject())
        return Value();
    // Only the object's own members count (one set to undefined too), read
    // in this order.
    for (const int i : {0, 2, 1, 3}) {
        if (!a[0].o->findOwn(e.key(kMix[i])))
            continue;
        s->transform[i] = toInt32(e.toNumber(e.getMember(a[0], kMix[i])));
    }
    return Value();
}

Value SoundClass::getTransform(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    SoundState* s = levelsOf(e, t);
    if (!s)
        return Value();
    ObjectPtr o = e.newObject(e.objectProto);
    for (const int i : {0, 1, 3, 2}) // the order a listing shows, backwards
        e.put(o, kMix[i], Value(s->transform[i]));
    return Value(o);
}

// Set by the player only; the calls are there and do nothing.
Value SoundClass::ignored(ScriptEngine&, const ObjectPtr&, std::vector<Value>&)
{
    return Value();
}

namespace {

// What came with version 6 movies is hidden from older ones.
const ClassMember kSoundMembers[] = {
    classMethod("attachSound", SoundClass::attachSound),
    classMethod("start", SoundClass::start),
    classMethod("stop", SoundClass::stop),
    classMethod("loadSound", SoundClass::loadSound, 6),
    classMethod("getBytesLoaded", SoundClass::getBytesLoaded, 6),
    classMethod("getBytesTotal", SoundClass::getBytesTotal, 6),
    classMethod("getDuration", SoundClass::getDuration, 6),
    classMethod("getPosition", SoundClass::getPosition, 6),
    classMethod("setVolume", SoundClass::setVolume),
    classMethod("getVolume", SoundClass::getVolume),
    classMethod("setPan", SoundClass::setPan),
    classMethod("getPan", SoundClass::getPan),
    classMethod("setTransform", SoundClass::setTransform),
    classMethod("getTransform", SoundClass::getTransform),
    classMethod("setDuration", SoundClass::ignored, 6),
    classMethod("setPosition", SoundClass::ignored, 6),
};

} // namespace

void ScriptEngine::installSound()
{
    const Value klass = get(global, "Sound");
    if (!klass.isObject())
        return;
    const Value protoValue = get(klass.o, "prototype");
    if (!protoValue.isObject())
        return;
    const ObjectPtr proto = protoValue.o;
    klass.o->native = SoundClass::construct;
    installMembers(*this, proto, kSoundMembers);
    if (m_version >= 6)
        proto->setOwn(key("id3"), "id3", Value(), Property::DontEnum);
}

} // namespace flash
