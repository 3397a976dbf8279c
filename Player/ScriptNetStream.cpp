// NetStream for progressive video, over a connection to no server
// (NetConnection.connect(null)): streams that play an FLV file from the movie's
// own folder or origin, telling their onStatus as playback starts, fills,
// drains and stops. The stream's length comes from the file's own tags.

#include "Player/ScriptClassTable.h"
#include "Player/ScriptGraphics.h"

#include <algorithm>
#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

struct StreamHost : HostData {
    // Each play() or close() starts a new run: what an older one scheduled is dropped.
    int run = 0;
    double bufferTime = 0.1;
};

// Milliseconds an FLV file runs: its latest tag's timestamp. -1 for what is no FLV.
double flvLengthMs(const std::string& data)
{
    auto byte = [&data](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
    if (data.size() < 13 || data.compare(0, 3, "FLV") != 0)
        return -1;
    const std::size_t header = (byte(5) << 24) | (byte(6) << 16) | (byte(7) << 8) | byte(8);
    std::uint32_t latest = 0;
    for (std::size_t at = header + 4; at + 11 <= data.size();) {
        const std::size_t size = (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        const std::uint32_t time = (byte(at + 7) << 24) | (byte(at + 4) << 16) | (byte(at + 5) << 8) | byte(at + 6);
        latest = std::max(latest, time);
        at += 11 + size + 4;
    }
    return latest;
}

// onStatus({code, level}) of a stream or connection.
void tellStatus(ScriptEngine& e, const ObjectPtr& o, const char* level, const char* code)
{
    const Value handler = e.get(o, "onStatus");
    if (!handler.isObject() || !handler.o->isFunction())
        return;
    ObjectPtr info = e.newObject(e.objectProto);
    // A for..in loop lists the level first.
    e.put(info, "code", Value(code));
    e.put(info, "level", Value(level));
    e.call(handler, o, {Value(info)});
}

StreamHost* streamOf(const ObjectPtr& o)
{
    return o ? dynamic_cast<StreamHost*>(o->host.get()) : nullptr;
}

ObjectPtr prototypeOf(ScriptEngine& e, const char* className)
{
    const Value klass = e.get(e.global, className);
    const Value proto = klass.isObject() ? e.get(klass.o, "prototype") : Value();
    return proto.isObject() ? proto.o : nullptr;
}

// play(url): the file arrives, playback starts at once and ends when
// the file's time has gone by on the movie's clock.
Value streamPlay(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value();
    if (!streamOf(t))
        t->host = std::make_shared<StreamHost>();
    const int run = ++streamOf(t)->run;
    const std::weak_ptr<Object> owner = t;
    ScriptEngine::FetchOptions options;
    options.kind = ScriptEngine::FetchKind::Media;
    en.fetch(en.toString(a[0]), [&en, owner, run](ScriptEngine::FetchResult& result) {
        const ObjectPtr o = owner.lock();
        const StreamHost* s = streamOf(o);
        if (!s || s->run != run)
            return;
        const double length = result.ok ? flvLengthMs(result.data) : -1;
        if (length < 0) {
            tellStatus(en, o, "error", "NetStream.Play.StreamNotFound");
            return;
        }
        tellStatus(en, o, "status", "NetStream.Play.Start");
        tellStatus(en, o, "status", "NetStream.Buffer.Full");
        ScriptEngine::Interval end;
        end.id = en.nextIntervalId++;
        end.once = true;
        end.due = en.nowMs() + length;
        end.fn = Value(en.newFunction([owner, run](ScriptEngine& e2, const ObjectPtr&, Args&) {
            const ObjectPtr stopped = owner.lock();
            const StreamHost* h = streamOf(stopped);
            if (!h || h->run != run)
                return Value();
            for (const char* code : {"NetStream.Buffer.Flush", "NetStream.Play.Stop", "NetStream.Buffer.Empty"})
                tellStatus(e2, stopped, "status", code);
            return Value();
        }));
        en.intervals[end.id] = std::move(end);
    }, options);
    return Value();
}

Value streamClose(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (StreamHost* s = streamOf(t))
        ++s->run;
    return Value();
}

Value streamSetBufferTime(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    if (!t || a.empty())
        return Value();
    if (!streamOf(t))
        t->host = std::make_shared<StreamHost>();
    const double seconds = en.toNumber(a[0]);
    if (std::isfinite(seconds) && seconds >= 0)
        streamOf(t)->bufferTime = seconds;
    return Value();
}

Value streamBufferTime(ScriptEngine&, const ObjectPtr& t, Args&)
{
    const StreamHost* s = streamOf(t);
    return Value(s ? s->bufferTime : 0.1);
}

const ClassMember kStreamMembers[] = {
    classMethod("play", streamPlay),
    classMethod("close", streamClose),
    classMethod("setBufferTime", streamSetBufferTime),
};

} // namespace

void installNetStream(ScriptEngine& e)
{
    const ObjectPtr stream = prototypeOf(e, "NetStream");
    if (!stream)
        return;
    installMembers(e, stream, kStreamMembers);
    // A getter alone: a movie's write to bufferTime goes where it always went.
    Property& buffer = stream->setOwn(e.key("bufferTime"), "bufferTime", Value(), Property::DontEnum);
    buffer.getter = e.newFunction(streamBufferTime);
}

} // namespace flash
