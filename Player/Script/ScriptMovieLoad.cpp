// Movies that scripts load into clips and levels (loadMovie, loadMovieNum,
// their unload forms and MovieClipLoader). The bytes come through the
// engine's one fetch step (the movie's own folder, or its own web origin),
// are parsed by the player's own parser and shown from a later tick, as a
// download would arrive; the Stage keeps every loaded movie while it lives.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include "Engine/SwfWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>

#include <algorithm>
#include <map>
#include <set>

namespace flash {

struct ScriptEngine::MovieLoads {
    struct Request {
        std::weak_ptr<DisplayObject> clip; // the clip it goes into ...
        int level = -1;                    // ... or the level, when no clip
        std::string url;
        ObjectPtr loader; // a MovieClipLoader, or null
        int due = 0;      // the earliest tick it arrives with
        std::uint64_t id = 0;
        bool arrived = false; // the fetch answered (or refused at once)
        bool unload = false;  // a load of nothing: the target empties when it falls due
        FetchResult result;
    };
    std::vector<Request> pending;
    std::uint64_t nextId = 1;
    // Parses by the digest of their bytes: a movie that loads the same file
    // again and again (a banner rotation) holds one copy.
    std::map<QByteArray, std::shared_ptr<const Movie>> parsed;
    std::size_t parsedBytes = 0;
    // Of those, the ones wrapped around a picture.
    std::set<const Movie*> pictures;
};

namespace {

constexpr std::size_t kMaxPendingMovies = 16;
constexpr std::size_t kMaxLevels = 32;
constexpr int kMaxLevelNumber = 0x7fff;
// What all the files a movie loads may add up to.
constexpr std::size_t kMaxLoadedBytesInAll = std::size_t(128) << 20;

bool isPicture(const QByteArray& b)
{
    return b.startsWith("\xff\xd8") || b.startsWith("\x89PNG") || b.startsWith("GIF8");
}

// A JPEG, PNG or GIF loaded into a clip shows as the clip's content: it is
// wrapped in a one-frame movie (the picture as a bitmap, a shape it fills,
// placed at the origin) that the player's own parser and decoders then read.
std::vector<std::uint8_t> pictureMovie(const QByteArray& picture)
{
    QBuffer buffer;
    buffer.setData(picture);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    // Edges are written with 17-bit fields, in pixels: far more than a picture's side.
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384)
        return {};
    const std::int32_t w = size.width(), h = size.height();
    swf::SwfWriter out;
    out.bytes(std::string_view("FWS"));
    out.u8(8);
    const std::size_t lengthAt = out.size();
    out.u32(0);
    out.rect({0, w * 20, 0, h * 20});
    out.u16(12 << 8);
    out.u16(1);
    std::size_t tag = out.beginTag(21, true); // DefineBitsJPEG2 takes PNG and GIF data too
    out.u16(1);
    out.bytes(
        Bytes(reinterpret_cast<const std::uint8_t*>(picture.constData()), static_cast<std::size_t>(picture.size())));
    out.endTag(tag);
    tag = out.beginTag(2, true); // DefineShape, in pixels: the placement scales it to twips
    out.u16(2);
    out.rect({0, w, 0, h});
    out.u8(1);
    out.u8(0x41); // clipped bitmap, one pixel per unit
    out.u16(1);
    out.matrix(swf::Matrix{});
    out.u8(0);
    out.bits(1, 4);        // fill index bits
    out.bits(0, 4);        // line index bits
    out.bits(0b000101, 6); // style change: fill 1 and a move
    out.bits(1, 5);
    out.sbits(0, 1);
    out.sbits(0, 1);
    out.bits(1, 1);
    auto edge = [&out](bool vertical, std::int32_t delta) {
        out.bits(0b11, 2); // a straight edge
        out.bits(15, 4);   // of 17-bit deltas
        out.bit(false);    // along one axis
        out.bit(vertical);
        out.sbits(delta, 17);
    };
    edge(false, w);
    edge(true, h);
    edge(false, -w);
    edge(true, -h);
    out.bits(0, 6); // end of shape
    out.flushBits();
    out.endTag(tag);
    tag = out.beginTag(26); // PlaceObject2 with a character and a matrix
    out.u8(0x06);
    out.u16(1);
    out.u16(2);
    swf::Matrix scale;
    scale.scaleX = scale.scaleY = 20 << 16;
    out.matrix(scale);
    out.endTag(tag);
    out.tag(1, {});
    out.tag(0, {});
    // The length a clip's getBytesTotal reads: the picture's own (the
    // parser reads on to the End tag whatever the length says).
    out.patchU32(lengthAt, static_cast<std::uint32_t>(picture.size()));
    return out.ok() ? out.take() : std::vector<std::uint8_t>{};
}

std::shared_ptr<const Movie> parseLoaded(const QByteArray& bytes, std::size_t cap)
{
    if (isPicture(bytes)) {
        std::vector<std::uint8_t> wrapped = pictureMovie(bytes);
        return wrapped.empty() ? nullptr : Movie::parse(std::move(wrapped));
    }
    ParseOptions options;
    // A loaded movie is one of several the player holds: a tighter budget.
    options.maxBodyBytes = std::min(options.maxBodyBytes, cap * 16);
    options.maxModelBytes = std::min<std::size_t>(options.maxModelBytes, std::size_t(32) << 20);
    auto movie = Movie::parse(
        Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        options);
    if (!movie || movie->usesActionScript3() || movie->framesLoaded() == 0)
        return nullptr;
    return movie;
}

} // namespace

bool ScriptEngine::loadMovie(DisplayObject* clip, int level, const std::string& url, const ObjectPtr& loader)
{
    // The main timeline and the levels' roots are loaded as levels.
    if (clip && clip == root()) {
        clip = nullptr;
        level = 0;
    } else if (clip && !clip->parent()) {
        level = clip->level();
        clip = nullptr;
    }
    if ((!clip && (level < 0 || level > kMaxLevelNumber)) || url.size() > 4096
        || (clip && clip->kind() != DisplayObject::Kind::Sprite))
        return false;
    if (!m_movieLoads)
        m_movieLoads = std::make_shared<MovieLoads>();
    auto& pending = m_movieLoads->pending;
    // A new load into a target, or its unload, replaces the one still on its way there.
    std::erase_if(pending, [&](const MovieLoads::Request& r) {
        return clip ? r.clip.lock().get() == clip : (r.level == level && r.clip.expired());
    });
    if (pending.size() >= kMaxPendingMovies)
        return false;
    // A level asked for is there at once, an empty clip, long before its
    // movie lands: scripts that wait on its frames find it.
    if (!clip && level > 0 && !url.empty() && !m_stage.level(level)) {
        if (m_stage.levels().size() >= kMaxLevels)
            return false;
        m_stage.addLevel(level, emptySprite());
    }
    MovieLoads::Request r;
    if (clip)
        r.clip = m_stage.handleOf(*clip);
    else
        r.level = level;
    r.url = url;
    r.loader = loader;
    r.id = m_movieLoads->nextId++;
    if (url.empty()) {
        // What it holds plays on through this frame: it goes with the next,
        // in turn with the loads asked before it.
        r.unload = true;
        r.arrived = true;
        r.due = m_ticks + 1;
        pending.push_back(std::move(r));
        return true;
    }
    r.due = m_ticks;
    const std::uint64_t id = r.id;
    pending.push_back(std::move(r));
    std::weak_ptr<MovieLoads> loads = m_movieLoads;
    FetchOptions options;
    options.kind = FetchKind::Media;
    const bool asked = fetch(
        url,
        [loads, id](FetchResult& result) {
            if (auto l = loads.lock())
                for (MovieLoads::Request& q : l->pending)
                    if (q.id == id && !q.arrived) {
                        q.arrived = true;
                        q.result = std::move(result);
                    }
        },
        options);
    if (!asked)
        for (MovieLoads::Request& q : pending)
            if (q.id == id)
                q.arrived = true; // refused: it fails on its tick, whatever the fetch says later
    return true;
}

void ScriptEngine::unloadMovie(DisplayObject* clip, int level)
{
    loadMovie(clip, level, std::string());
}

void ScriptEngine::removeLevel(int level)
{
    if (level <= 0)
        return;
    if (m_movieLoads)
        std::erase_if(
            m_movieLoads->pending, [&](const MovieLoads::Request& r) { return r.level == level && r.clip.expired(); });
    if (DisplayObject* there = m_stage.level(level); there && !loseFocusWithin(*there))
        return;
    // It hears its unload with the removed clips.
    m_stage.unloadLevel(level);
}

void ScriptEngine::unloadNow(DisplayObject* clip, int level)
{
    if (!clip)
        clip = m_stage.level(level);
    if (!clip)
        return;
    // The clip or level stays, empty, with no frames, its variables and
    // handlers kept; its own unload handlers run now, its children's with
    // the other removed clips. The handlers may remove it meanwhile.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(*clip);
    if (!loseFocusWithin(*clip))
        return;
    clipHandlers(clip, ClipAction::Unload, "onUnload");
    if (clip->parent() && !clip->isOnStage())
        return;
    if (!clip->parent() && clip != m_stage.level(clip->level()))
        return;
    m_stage.unloadContent(*clip);
}

void ScriptEngine::runPendingMovies()
{
    if (!m_movieLoads || m_movieLoads->pending.empty())
        return;
    std::vector<MovieLoads::Request> due;
    auto& pending = m_movieLoads->pending;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->arrived && it->due <= m_ticks) {
            due.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    // Loads that arrive together land in the order they were asked for.
    // A MovieClipLoader's listeners hear each step.
    auto tell = [this](const ObjectPtr& loader, const char* event, std::vector<Value> args) {
        if (!loader || m_budgetHit)
            return;
        args.insert(args.begin(), Value(event));
        shielded([&] { callMethod(Value(loader), "broadcastMessage", std::move(args)); });
    };
    for (MovieLoads::Request& r : due) {
        std::shared_ptr<DisplayObject> clip = r.clip.lock();
        if (r.level < 0 && (!clip || !clip->isOnStage()))
            continue; // the target left the stage while the movie was on its way
        if (r.unload) {
            unloadNow(clip.get(), r.level);
            runUnloads();
            continue;
        }
        DisplayObject* before = clip ? clip.get() : m_stage.level(r.level);
        const Value target = before ? Value(clipObject(before)) : Value();
        auto fail = [&](const char* why) {
            // The clip reads as holding what it was asked to load, though nothing came.
            if (clip && !clip->isLoadedRoot())
                clip->setUrl(r.url);
            tell(r.loader, "onLoadError", {target, Value(why), Value(0)});
        };

        if (!r.result.ok) {
            fail("URLNotFound");
            continue;
        }
        const QByteArray bytes = QByteArray::fromStdString(r.result.data);
        r.result.data.clear();
        std::shared_ptr<const Movie> movie;
        bool capped = static_cast<std::size_t>(bytes.size()) > m_limits.maxLoadedMovieBytes;
        if (!capped) {
            const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
            auto& known = m_movieLoads->parsed;
            if (auto it = known.find(digest); it != known.end()) {
                movie = it->second;
            } else if (known.size() >= m_limits.maxLoadedMovies
                       || m_movieLoads->parsedBytes + static_cast<std::size_t>(bytes.size()) > kMaxLoadedBytesInAll) {
                capped = true;
            } else if ((movie = parseLoaded(bytes, m_limits.maxLoadedMovieBytes))) {
                known.emplace(digest, movie);
                if (isPicture(bytes))
                    m_movieLoads->pictures.insert(movie.get());
                m_movieLoads->parsedBytes += static_cast<std::size_t>(bytes.size());
            }
        }
        const bool newLevel = !clip && !before;
        if (!movie || capped || (newLevel && m_stage.levels().size() >= kMaxLevels)) {
            fail("LoadNeverCompleted");
            continue;
        }
        // The target takes the new movie first, its script state started
        // again: the loader's listeners see the new clip, and what they set
        // on it stays for the movie's first frame.
        // The target's init actions run again even where another copy of
        // the movie already ran them.
        std::erase_if(m_initDone, [&](const auto& done) { return done.first == movie.get(); });
        m_initReached.erase(movie.get());
        // The focus within what the movie replaces is lost before it goes.
        if (before && !loseFocusWithin(*before))
            continue;
        DisplayObject* loaded = nullptr;
        if (clip) {
            m_stage.loadInto(*clip, movie, r.url);
            loaded = clip.get();
        } else if (r.level == 0) {
            m_stage.loadInto(*root(), movie, r.url);
            loaded = root();
        } else {
            loaded = m_stage.loadLevel(r.level, movie, r.url);
        }
        if (!loaded)
            continue;
        // Its first frame's scripts may unload it again.
        const std::shared_ptr<DisplayObject> heldLoaded = m_stage.handleOf(*loaded);
        // The clip's own object empties rather than being replaced, so the
        // references scripts kept to it see the new movie's variables.
        if (auto it = m_clipObjects.find(loaded);
            it != m_clipObjects.end() && it->second->clip.lock().get() == loaded) {
            Object& o = *it->second;
            o.props.clear();
            o.reindex();
            o.watches.clear();
            o.interfaces.clear();
            o.proto = clipProto;
        } else {
            m_clipObjects.erase(loaded);
        }
        if (loaded == root())
            clipObject(root())->setOwn("$version", "$version", Value("LNX 32,0,0,0"));
        const Value now(clipObject(loaded));
        // The address's query holds the movie's own variables, as a page
        // gives a movie its parameters.
        if (const std::size_t q = r.url.find('?'); q != std::string::npos) {
            const std::string query = r.url.substr(q + 1, r.url.find('#', q) - q - 1);
            for (auto& [name, value] : decodeVariables(query))
                put(now.o, name, Value(std::move(value)));
        }
        const double size = static_cast<double>(bytes.size());
        tell(r.loader, "onLoadStart", {now});
        tell(r.loader, "onLoadProgress", {now, Value(size), Value(size)});
        tell(r.loader, "onLoadComplete", {now, Value(0)});
        // What it held hears its unload first; then its first frame runs,
        // and its loader hears onLoadInit after that.
        runUnloads();
        processEnteredFrames();
        if (loaded == root() || loaded->isOnStage())
            tell(r.loader, "onLoadInit", {Value(clipObject(loaded))});
    }
}

int ScriptEngine::swfVersionOf(const DisplayObject* clip) const
{
    const Movie* source = clip ? clip->sourceMovie() : nullptr;
    if (!source)
        return movie().version();
    // A picture has no movie version.
    return m_movieLoads && m_movieLoads->pictures.count(source) ? -1 : source->version();
}

namespace {

// ---- the clip's own loadMovie and unloadMovie

Value clipLoadMovie(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    if (a.empty())
        return Value();
    const std::string url = e.toString(a[0]); // first: its toString may remove the clip
    if (DisplayObject* c = e.clipOf(t))
        e.loadMovie(c, -1, url);
    return Value();
}

Value clipUnloadMovie(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    if (DisplayObject* c = e.clipOf(t))
        e.unloadMovie(c, -1);
    return Value();
}

const ClassMember kClipLoadMembers[] = {
    classMethod("loadMovie", clipLoadMovie),
    classMethod("unloadMovie", clipUnloadMovie),
};

// ---- MovieClipLoader

// A loader's target: a level number, a "_levelN" name, a path or a clip.
struct LoadTarget {
    DisplayObject* clip = nullptr;
    int level = -1;
    bool found() const { return clip || level >= 0; }
};

LoadTarget targetOf(ScriptEngine& e, const Value& v)
{
    LoadTarget t;
    if (v.isNumber()) {
        const double d = v.n;
        if (d >= 0 && d <= kMaxLevelNumber)
            t.level = static_cast<int>(d);
    } else if (v.isString()) {
        if (const int n = levelNumberOf(v.str()); n >= 0)
            t.level = n;
        else if (!v.str().empty())
            t.clip = e.resolvePath(v.str(), e.root());
    } else {
        t.clip = e.clipOf(v);
    }
    if (t.clip && t.clip->detached())
        t.clip = nullptr;
    return t;
}

Value loaderConstruct(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
{
    // Each loader is its own first listener.
    if (t)
        t->setOwn(e.key("_listeners"), "_listeners", Value(e.newArray({Value(t)})), Property::DontEnum);
    return Value(t);
}

Value loaderLoadClip(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
{
    // Short of a url and a target it answers nothing; with them, whether it asked.
    if (!t || a.size() < 2)
        return Value();
    const std::string url = e.toString(a[0]);
    const LoadTarget target = targetOf(e, a[1]);
    if (url.empty() || !target.found())
        return Value(false);
    return Value(e.loadMovie(target.clip, target.level, url, t));
}

Value loaderUnloadClip(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
{
    if (a.empty())
        return Value();
    const LoadTarget target = targetOf(e, a[0]);
    if (!target.found())
        return Value(false);
    e.unloadMovie(target.clip, target.level);
    return Value(true);
}

Value loaderGetProgress(ScriptEngine& e, const ObjectPtr&, std::vector<Value>& a)
{
    // A clip, a level number or a path: anything else has no progress.
    if (a.empty() || !(a[0].isNumber() || a[0].isString() || e.clipOf(a[0])))
        return Value();
    const LoadTarget target = targetOf(e, a[0]);
    DisplayObject* clip = target.clip ? target.clip : (target.level >= 0 ? e.stage().level(target.level) : nullptr);
    // Loads finish within one tick here: what has arrived is whole, the
    // file's own bytes; a target that is not there has sizes unknown.
    const Movie* movie = !clip ? nullptr : clip->sourceMovie() ? clip->sourceMovie() : &e.movie();
    const Value size = movie ? Value(static_cast<double>(movie->fileBytes())) : Value();
    ObjectPtr o = e.newObject(nullptr);
    o->setOwn(e.key("bytesLoaded"), "bytesLoaded", size);
    o->setOwn(e.key("bytesTotal"), "bytesTotal", size);
    return Value(o);
}

const ClassMember kLoaderMembers[] = {
    classMethod("loadClip", loaderLoadClip),
    classMethod("unloadClip", loaderUnloadClip),
    classMethod("getProgress", loaderGetProgress),
};

} // namespace

void ScriptEngine::installMovieLoading()
{
    installMembers(*this, clipProto, kClipLoadMembers);

    ObjectPtr proto = newObject(objectProto);
    ObjectPtr ctor = newFunction(loaderConstruct, proto);
    global->setOwn(key("MovieClipLoader"), "MovieClipLoader", Value(ctor), Property::DontEnum);
    const Value broadcaster = get(global, "AsBroadcaster");
    if (broadcaster.isObject())
        for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
            proto->setOwn(key(name), name, get(broadcaster.o, name), Property::DontEnum);
    installMembers(*this, proto, kLoaderMembers);
}

} // namespace flash
