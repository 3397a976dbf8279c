// NetStream for progressive video, over a connection to no server
// (NetConnection.connect(null)): streams that play an FLV file from the movie's
// own folder or origin, telling their onStatus as playback starts, fills,
// drains and stops. The stream's length comes from the file's own tags.

#include "Player/Model/FlvFile.h"
#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptGraphics.h"

#include <algorithm>
#include <cmath>

namespace flash {

namespace {

using Args = std::vector<Value>;

struct StreamHost : HostData {
    // Each play() or close() starts a new run: what an older one scheduled is dropped.
    int run = 0;
    double bufferTime = 0.1;
    // What the Video objects it is attached to show.
    std::shared_ptr<VideoFeed> feed = std::make_shared<VideoFeed>();
};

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
    en.fetch(
        en.toString(a[0]),
        [&en, owner, run](ScriptEngine::FetchResult& result) {
            const ObjectPtr o = owner.lock();
            const StreamHost* s = streamOf(o);
            if (!s || s->run != run)
                return;
            FlvFile file = result.ok ? readFlv(std::move(result.data)) : FlvFile{};
            const double length = file.lengthMs;
            if (length < 0) {
                tellStatus(en, o, "error", "NetStream.Play.StreamNotFound");
                return;
            }
            // Its pictures show by their times from now on.
            const std::shared_ptr<VideoFeed>& feed = s->feed;
            feed->video = std::move(file.video);
            feed->startedAt = en.nowMs();
            feed->frame = feed->video ? feed->video->frameAt(0) : -1;
            if (std::none_of(en.videoFeeds.begin(), en.videoFeeds.end(),
                    [&feed](const std::weak_ptr<VideoFeed>& held) { return held.lock() == feed; }))
                en.videoFeeds.push_back(feed);
            tellStatus(en, o, "status", "NetStream.Play.Start");
            tellStatus(en, o, "status", "NetStream.Buffer.Full");
            ScriptEngine::Interval end;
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
            en.addTimer(std::move(end));
        },
        options);
    return Value();
}

Value streamClose(ScriptEngine&, const ObjectPtr& t, Args&)
{
    if (StreamHost* s = streamOf(t)) {
        ++s->run;
        // The picture shown stays; the stream's time stops.
        s->feed->startedAt = -1;
    }
    return Value();
}

// attachVideo(stream): the Video object shows that stream's pictures;
// anything else detaches it.
Value videoAttach(ScriptEngine& en, const ObjectPtr& t, Args& a)
{
    DisplayObject* video = en.clipOf(t);
    if (!video || video->kind() != DisplayObject::Kind::Video)
        return Value();
    const ObjectPtr stream = !a.empty() && a[0].isObject() ? a[0].o : nullptr;
    // A stream not yet played gets the state play() would give it.
    if (stream && !stream->host) {
        const ObjectPtr streamProto = prototypeOf(en, "NetStream");
        int depth = 0;
        for (ObjectPtr p = stream->proto; p && streamProto && depth < 256; p = p->proto, ++depth)
            if (p == streamProto) {
                stream->host = std::make_shared<StreamHost>();
                break;
            }
    }
    const StreamHost* s = streamOf(stream);
    video->setFeed(s ? s->feed : nullptr);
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

const ClassMember kVideoMembers[] = {
    classMethod("attachVideo", videoAttach),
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
    if (e.videoProto)
        installMembers(e, e.videoProto, kVideoMembers);
}

} // namespace flash
