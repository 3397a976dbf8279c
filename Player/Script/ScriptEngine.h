#pragma once
// The ActionScript 1/2 virtual machine of the player: one engine per playing
// Stage. It runs frame actions, clip events, init actions and button actions,
// keeps the variables of every timeline, the global object and the built-in
// classes, and drives the Stage for the movie's clip methods.
//
// The code comes from untrusted movies: every read is bounded by its block,
// a time budget per frame ends runaway scripts (the movie then goes on),
// calls nest only so deep, and strings and arrays are capped.

#include "Player/Script/ScriptValue.h"
#include "Player/Display/Stage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace flash {

// A String method run on a primitive string `text`, given at most its
// first two arguments.
using PrimitiveStringMethod = Value (*)(ScriptEngine& e, const Value& text, std::span<const Value> args);

struct ScriptLimits {
    int frameBudgetMs = 2000; // one frame's scripts, all events included
    int maxCallDepth = 256;
    std::size_t maxStringLength = std::size_t(16) << 20;
    std::size_t maxArrayLength = std::size_t(1) << 22;
    std::size_t maxStack = 1 << 16;
    // Movies scripts load (loadMovie, MovieClipLoader): the size of one file,
    // and how many one playing movie may load in all.
    std::size_t maxLoadedMovieBytes = std::size_t(16) << 20; // the fetch step caps media there too
    std::size_t maxLoadedMovies = 32;
    // Everything one movie's scripts keep (objects, strings, arrays, bitmaps,
    // loaded data): past it they stop as an over-long script does.
    std::size_t maxMemoryBytes = std::size_t(256) << 20; // see README.md
};

// What a script load asks of the owner's network (ScriptEngine::fetcher), and what it answers.
// What a getURL sends with its address: "GET" or "POST" and the variables
// of the timeline that asks, in the order a for-in loop lists them; no
// method sends nothing.
struct UrlForm {
    std::string method;
    std::vector<std::pair<std::string, std::string>> variables;
};
struct FetchRequest {
    std::string url;               // absolute, of the movie's own origin
    std::string method = "GET";    // or "POST"
    std::string body, contentType; // POST only
    std::size_t maxBytes = 0;      // a longer answer fails
    int timeoutMs = 20000;
    // What the script added with addRequestHeader, as it gave them; the
    // network leaves out those a movie may not set.
    std::vector<std::pair<std::string, std::string>> headers;
};
struct FetchResult {
    bool ok = false;
    std::string data;
};
// Text (variables, XML) is capped at 1 MiB, media (movies, sounds) at 16 MiB.
enum class FetchKind { Text, Media };
struct FetchOptions {
    FetchKind kind = FetchKind::Text;
    // Sent as a POST to a network movie's own server; a movie from disk
    // sends nothing and reads the file the address names.
    std::optional<std::string> postBody;
    std::string contentType = "application/x-www-form-urlencoded";
    std::vector<std::pair<std::string, std::string>> headers;
};

// What the movie's classes for the outside world (FileReference,
// XMLSocket) ask of the owner. Every `done` is called on the engine's own
// thread (at once, or from a later frame); without a hook the answer is the
// safe one: a dialog is cancelled, a transfer fails, a socket is refused.
struct FileChoice {
    std::string path; // where the file lies; empty for one that has no place here
    std::string name;
    double size = 0;
    std::optional<double> createdMs, modifiedMs; // since 1970
};
struct FileDialogAsk {
    enum class Kind { Open, OpenMany, Save } kind = Kind::Open;
    std::vector<std::pair<std::string, std::string>> filters; // description, "*.a;*.b"
    std::string defaultName;                                  // Save
};
struct FileTransfer {
    bool upload = false;
    std::string url; // as the movie gave it
    FileChoice file;
    std::string fieldName; // upload
};
struct FileTransferResult {
    enum class Outcome { Complete, IoError, HttpError } outcome = Outcome::IoError;
    int httpStatus = 0;
};
// One connection of an XMLSocket, as the owner opened it.
class SocketChannel {
public:
    enum class State { Connecting, Open, Closed };
    virtual ~SocketChannel() = default;
    virtual State state() = 0;
    virtual void send(const std::string& bytes) = 0;
    // What arrived since the last call (the state tells when the peer has gone).
    virtual std::string receive() = 0;
    virtual void close() = 0;
};
// The owner's network (ScriptFetcher in the player widget). It calls
// `done` once, from any thread, at any later time (or never: an engine that
// went away ignores late answers), follows redirects only while
// sameOriginAddress() allows them, and sends no cookies but the ones that
// origin set. Without one, a movie from the network loads nothing.
using Fetcher = std::function<void(const FetchRequest& request, std::function<void(FetchResult)> done)>;

struct OutsideWorld {
    std::function<void(const FileDialogAsk& ask, std::function<void(std::vector<FileChoice>)> done)> fileDialog;
    std::function<void(const FileTransfer& transfer, std::function<void(FileTransferResult)> done)> fileTransfer;
    // Null refuses the connection.
    std::function<std::shared_ptr<SocketChannel>(const std::string& host, int port)> connectSocket;
    // A test harness's stand-in for the web, which answers a movie from disk
    // for http(s) addresses (nullopt: no such page). The player's own
    // owners never set it: a movie from disk reaches no server.
    std::function<std::optional<FetchResult>(const FetchRequest& request)> standInWeb;
};

// Everything an engine is given as it is made: its limits, where its movie
// came from and what it may reach, and the screen it plays on.
struct ScriptEngineOptions {
    ScriptLimits limits;
    std::string loadBaseFolder; // see ScriptEngine::loadBaseFolder
    std::string movieUrl;
    std::string movieAddress; // movieUrl when empty
    Fetcher fetcher;
    std::string sharedObjectFolder;
    OutsideWorld outside;
    std::uint32_t randomSeed = 0x12345678u;
    // Device pixels per stage pixel; one that is not a positive number leaves 1.
    double pixelScale = 1;
    // The screen System.capabilities tells of; 0 leaves 1024 x 768.
    int screenWidth = 0, screenHeight = 0;
};

struct FunctionDecl;
class DecodedCode;

struct ScriptFunction {
    std::shared_ptr<const FunctionDecl> decl; // name, parameters, flags: shared by every closure of one definition
    std::shared_ptr<const void> keep;         // owner of `code`
    std::span<const std::uint8_t> code;
    std::shared_ptr<const std::vector<Value>> constants; // the pool it was defined under, shared
    std::vector<ObjectPtr> scope;
    std::weak_ptr<DisplayObject> target; // the timeline it was defined on
    int version = 0;                     // of the movie whose code defined it
};

template <class Self, class F> void Object::eachReference(Self& o, F&& f)
{
    for (auto& [name, p] : o.props) {
        f(p.value.o);
        f(p.getter);
        f(p.setter);
    }
    f(o.proto);
    for (auto& v : o.elements)
        f(v.o);
    f(o.primitive.o);
    for (auto& [name, w] : o.watches) {
        f(w.first);
        f(w.second.o);
    }
    for (auto& i : o.interfaces)
        f(i);
    // A closure's scope chain, when the function is this object's alone.
    if (o.script && o.script.use_count() == 1)
        for (auto& s : o.script->scope)
            f(s);
}

class ScriptEngine {
public:
    // The movie is the Stage's: one copy, which grows as its bytes arrive.
    explicit ScriptEngine(Stage& stage, ScriptEngineOptions options = {});
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Every trace() line.
    std::function<void(const std::string&)> onTrace;
    // Every frame a timeline enters, before its scripts run (for its sounds).
    std::function<void(const EnteredFrame&)> onFrameEntered;
    // Sound objects: a sound to start as `info` says, or (with syncStop) to
    // stop; a null sound with syncStop stops every sound.
    std::function<void(const Sound* sound, const SoundInfo& info)> onSound;
    // getURL and fscommand ("FSCommand:" prefix kept in the url): the owner decides.
    std::function<void(const std::string& url, const std::string& target, const UrlForm& form)> onUrl;
    // The form a getURL sends by `method` (0 or "" none, 1 or "GET", 2 or "POST") from `from`.
    UrlForm urlForm(int method, const ObjectPtr& from, bool withFunctions = false);

    // Every load a script asks for, as it is asked (before the sandbox answers).
    std::function<void(const FetchRequest& request)> onRequest;

    // Frames advance through PlayerCore, which calls these.
    // Runs the frames queued by the Stage (after a goto from outside, say).
    // `focusRolls` false leaves what a focus change rolled over or out for a
    // later call, after the rest of the event that moved the focus.
    void processEnteredFrames(bool focusRolls = true);
    // Runs one block (button actions, a clip event's actions) on `self`.
    void runBlock(Bytes code, DisplayObject* self, std::shared_ptr<const void> keep = {});
    // The same for a clip that may have left the display list already.
    void runBlockOn(Bytes code, const std::shared_ptr<DisplayObject>& self, std::shared_ptr<const void> keep = {});
    // Clip events (bits of ClipAction::Event) for every clip on stage, with the
    // matching onXxx handlers ("onMouseDown"...).
    void clipEvent(std::uint32_t events, const char* handler);
    // Whether a script gave a sprite (or its class) a button handler (onPress,
    // onRelease, ...): such a clip takes the mouse as a button does.
    bool hearsButtonEvents(DisplayObject& clip);
    // Whether a script disabled a clip or button (enabled = false): it hears
    // no button events then.
    bool mouseDisabled(DisplayObject& o);
    // The clip on stage a script made a clip's hit area (hitArea); null when none.
    DisplayObject* hitAreaOf(DisplayObject& o);
    // Whether a button or clip tracks as a menu (trackAsMenu, else its
    // definition's): it hears the pointer while another is pressed.
    bool tracksAsMenu(DisplayObject& o);
    // Button events (bits of ClipAction::kButtonEvents) on one clip: its clip
    // event actions, then the matching onXxx handlers.
    void clipButtonEvent(DisplayObject* clip, std::uint32_t events);
    void keyEvent(int keyCode, int ascii, bool down);
    void setMouse(double x, double y) { m_mouseX = x, m_mouseY = y; }
    bool budgetExceeded() const { return m_budgetHit; }
    // Why the scripts were last stopped (one of the kScript...Message texts),
    // empty while they never were; onScriptsStopped hears each stop once.
    const std::string& stopMessage() const { return m_stopMessage; }
    std::function<void(const std::string&)> onScriptsStopped;
    // Runs `f`: a script's uncaught throw ends it there, an abort (the time
    // budget, calls nested too deep, memory) stops every script for the rest
    // of the frame. Every way into script from outside the interpreter (a
    // frame, an event, a timer, a load, a socket) goes through one of these,
    // so that nothing a script does leaves the engine.
    template <class F> void shielded(F&& f);
    // For the player's own last guard, called inside its catch handler with
    // no script left running: ends what escaped as shielded() would, and
    // puts the engine at rest (no call counted, no script running). Other
    // kinds of exception go on.
    void endEscapedScript();
    // Stops the scripts for the rest of the movie (the user gave up on them);
    // later frames run their timelines only. A script stopped for running
    // too long halts them the same way: run again each frame, a loop in a
    // frame event or a timer would spend every frame's budget.
    void haltScripts() { m_halted = m_budgetHit = true; }
    // The user chose to let them go on after all: the next frame gives them a full budget.
    void resumeScripts() { m_halted = false; }
    bool scriptsHalted() const { return m_halted; }
    // Movie time in milliseconds (getTimer, intervals, sounds). Without one,
    // each tick is one frame period, so a run is the same however fast it goes.
    std::function<double()> clock;
    // A new frame's time budget.
    void beginFrame();
    void runFrames(std::vector<EnteredFrame> entered);
    void runIntervals();
    // One frame's time goes by: loads arrive and intervals fall due by it.
    void countTick() { ++m_ticks; }

    // ---- services for the built-ins
    int version() const { return m_version; }
    // The version of the movie the running code came from (a loaded movie's
    // own), the root movie's when no code runs.
    int activationVersion() const;
    // System.security.sandboxType for the running code: "remote" for a movie
    // that came over the network, else what its own movie asked for from disk.
    std::string sandboxType() const;
    // The movie a clip came from (a loaded movie's own), the root movie for
    // clips of the root movie; and the movie the running code came from.
    const Movie& movieOf(const DisplayObject* clip) const;
    const Movie& activationMovie() const;
    const ScriptLimits& limits() const { return m_limits; }
    Stage& stage() { return m_stage; }
    const Movie& movie() const { return m_stage.movie(); }
    std::string key(std::string_view name) const;
    // The same for a name held as a string: the name itself where names
    // keep their case, else its folded form, kept in `folded`.
    const std::string& keyOf(const std::string& name, std::string& folded) const
    {
        if (m_version >= 7 || !needsFolding(name))
            return name;
        folded = key(name);
        return folded;
    }
    // Whether folding could change `name`: most names are lower case already.
    static bool needsFolding(std::string_view name)
    {
        for (const char c : name)
            if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80)
                return true;
        return false;
    }
    bool sameName(std::string_view a, std::string_view b) const;

    ObjectPtr newObject(const ObjectPtr& proto = nullptr);
    ObjectPtr newArray(std::vector<Value> elements = {});
    // An array's own length, and setting it (a shorter one drops the elements past it).
    std::int32_t arrayLength(const Object& a) const;
    void setArrayLength(const ObjectPtr& a, std::int32_t length);
    // Once an array's length moves, it reads as its number again.
    static void forgetWrittenLength(Object& a)
    {
        if (a.lengthWritten) {
            a.lengthWritten = false;
            a.primitive = Value();
        }
    }
    // Makes a dense array's elements ordinary members, first in creation order.
    void spreadArray(Object& a);
    // The values at 0..length-1 (absent ones undefined), at most maxArrayLength.
    std::vector<Value> arrayValues(const ObjectPtr& a);
    ObjectPtr newFunction(NativeFunction f, const ObjectPtr& prototype = nullptr);
    ObjectPtr newError(const std::string& message);
    ObjectPtr clipObject(DisplayObject* clip);
    DisplayObject* clipOf(const Value& v) const;
    DisplayObject* clipOf(const ObjectPtr& o) const;
    // The same, kept alive while a built-in works on it: a script it calls
    // (valueOf, a getter, a watcher) may take the clip off the stage. A
    // built-in converts its arguments before it looks a clip up, or holds it so.
    std::shared_ptr<DisplayObject> heldClip(const ObjectPtr& o) const;
    std::shared_ptr<DisplayObject> heldClip(const Value& v) const;

    Value call(const Value& fn, const ObjectPtr& thisObject, std::vector<Value> args, const ObjectPtr& super = nullptr);
    // The same with the arguments where the caller keeps them: a script
    // function takes them from there (they are left moved from).
    Value callWith(const Value& fn, const ObjectPtr& thisObject, std::span<Value> args);
    ObjectPtr makeSuper(const ObjectPtr& proto, const ObjectPtr& thisObject);
    Value callMethod(const Value& object, const std::string& name, std::vector<Value> args);
    Value construct(const Value& ctor, std::vector<Value> args);
    // True inside a native constructor run by `new` on `self`, or by super()
    // on a subclass's `this` (not called as a function).
    bool constructing(const ObjectPtr& self) const { return self && self.get() == m_newObject; }
    // Whether that construction is super()'s, on an object made before.
    bool constructingBySuper() const { return m_newBySuper; }
    // Runs a built-in constructor on `self`, an existing object, as super() does.
    Value constructInto(const Value& ctor, const ObjectPtr& self, std::vector<Value> args);
    // Whether the innermost script function running was called by `new` (ASnew).
    bool inConstructor() const { return m_inConstructor; }
    // Set by a native constructor that refuses its arguments: `new` then answers undefined.
    bool constructionRefused = false;
    Value getMember(const Value& object, const std::string& name);
    void setMember(const Value& object, const std::string& name, Value v);
    bool hasProperty(const ObjectPtr& o, const std::string& name);
    Value get(const ObjectPtr& o, const std::string& name);
    void put(const ObjectPtr& o, const std::string& name, Value v);
    // A member the player keeps on a script's object, out of for..in.
    void hide(const ObjectPtr& o, const std::string& name, Value v);
    // What `name` reads as on `o` when no script can take part (no getter,
    // no clip, array or string rule, no __resolve for a missing member):
    // the value where it is stored, else null and get() decides.
    const Value* plainMember(const Object& o, const std::string& name) const;
    // put() where no script can take part: stores `v` (its slot then holds
    // the old value, to be freed after) and answers true, else leaves it.
    bool plainStore(Object& o, const std::string& key, const std::string& name, Value& v);
    bool deleteMember(const ObjectPtr& o, const std::string& name);
    std::vector<std::string> enumerate(const ObjectPtr& o);

    std::string toString(const Value& v);
    double toNumber(const Value& v);
    bool toBool(const Value& v) const;
    ObjectPtr toObject(const Value& v);
    // String.prototype's own native methods as installed, each beside the
    // same method run on a primitive string as it is: they only read
    // `this`, so a call of one on a primitive needs no wrapper object.
    // Held here, so no other object takes the address of one.
    struct StringMethod {
        ObjectPtr fn;
        PrimitiveStringMethod call;
    };
    std::vector<StringMethod> stringMethods;
    // The method a call of `name` on a primitive string finds, when it is
    // one of those (no getter, no script in between); null otherwise.
    PrimitiveStringMethod primitiveStringMethod(const std::string& name);
    // The string of one ASCII character, shared.
    Value characterString(char c);
    // An object as a primitive: through valueOf, except a date from version
    // 6 as an operand of an addition, which takes its text.
    Value toPrimitive(const Value& v, bool additionOperand = false);
    std::string typeOf(const Value& v) const;
    bool looseEquals(const Value& a, const Value& b);
    bool strictEquals(const Value& a, const Value& b) const;
    bool instanceOf(const Value& v, const ObjectPtr& ctor);
    Value checkString(std::string s);                             // capped, and charged
    Value appendString(const Value& head, std::string_view tail); // head (a String) + tail, the same
    void checkBudget();
    // checkBudget() for the long loops of built-ins, a cheap step at a time:
    // the clock is read every 64 steps.
    // A step of work this large (a bitmap filled, a long string copied)
    // looks at the budget at once: sixty-four of them take seconds.
    static constexpr std::size_t kLargeWorkBytes = std::size_t(1) << 20;
    void checkBudgetStep()
    {
        if ((++m_budgetSteps & 63u) == 0)
            checkBudget();
    }
    // Milliseconds left of the frame's script time (long host work, a draw(), stays within it).
    int budgetLeftMs() const;
    // Counts `bytes` a script is about to keep (or just made) against the
    // movie's memory budget; over it, the scripts stop (ScriptAbort).
    void charge(std::size_t bytes);
    // What the movie's scripts hold as last counted, plus what was charged
    // since and what built-ins hold for their work (ScriptWork).
    std::size_t memoryUsed() const { return m_measured + m_charged + m_working; }
    // Frees the objects only cycles among themselves keep (at a frame's end,
    // no script running); answers how many.
    std::size_t collectCycles();
    [[noreturn]] void throwError(const std::string& message);
    // A carriage return in a traced line ends that line, as a line feed does.
    void trace(std::string line)
    {
        std::replace(line.begin(), line.end(), '\r', '\n');
        line = printableUtf8(std::move(line));
        if (onTrace)
            onTrace(line);
    }

    // Clip properties by name ("_x"...) or by GetProperty index.
    bool getClipProperty(DisplayObject& clip, std::string_view name, Value& out);
    bool setClipProperty(DisplayObject& clip, std::string_view name, const Value& v);
    static const char* propertyName(int index);
    // Text fields: text, htmlText, variable.
    bool getTextProperty(DisplayObject& field, const std::string& key, Value& out);
    bool setTextProperty(DisplayObject& field, const std::string& key, const Value& v);
    void syncTextVariables();
    // Target paths ("/a/b", "_root.a", "../b", "_level0", "this"), from `base`.
    DisplayObject* resolvePath(std::string_view path, DisplayObject* base, bool thisNamesBase = true);
    std::string targetOf(DisplayObject* clip) const;     // "_level0.a.b"
    std::string nameOf(const DisplayObject* clip) const; // "instanceN" for unnamed ones
    // A child instance by name, letter case ignored before version 7.
    DisplayObject* childNamed(const DisplayObject& parent, std::string_view name) const;
    std::string slashTargetOf(DisplayObject* clip) const; // "/a/b"
    DisplayObject* root() { return &m_stage.root(); }
    // A frame as scripts name it (number, numeric string or label) to its
    // index, or -1 where the jump goes nowhere.
    // `action`: the goto action's rules rather than a method's.
    int frameIndexOf(DisplayObject& clip, const Value& frame, int bias, bool action);
    void gotoFrame(DisplayObject& clip, const Value& frame, bool play, int bias = 0, bool action = false);
    void gotoFrameIndex(DisplayObject& clip, int index, bool play); // clamped to the clip's frames
    void removeClip(DisplayObject& clip);
    std::shared_ptr<DisplayObject> createClip(DisplayObject& parent, const Character* c, const std::string& name,
        int depth, const ObjectPtr& init = nullptr, const ObjectPtr& classProto = nullptr,
        const DisplayObject* copyOf = nullptr);
    const Character* emptySprite() const { return m_emptySprite.get(); }
    // duplicateMovieClip(name, depth[, init]) on the clip behind `t`; text
    // fields answer it too, though they have no such method of their own.
    Value duplicateClip(const ObjectPtr& t, std::vector<Value>& a);

    // ---- the player's side (ScriptDisplay.cpp, ScriptDrawing.cpp, ScriptInput.cpp):
    // sizes and hit tests, the drawing methods, dragging, Key and Mouse state.
    // Size in pixels of a clip in its parent (_width, _height), and setting it by scaling.
    double clipExtent(DisplayObject& clip, bool width);
    void setClipExtent(DisplayObject& clip, bool width, double pixels);
    // The pointer moved to a stage point (pixels): a dragged clip follows,
    // mouse handlers and listeners hear it.
    void mouseMoved(double x, double y);
    // The two halves of that, for a player that lets buttons hear the
    // pointer come and go between them: where it is, then who hears it.
    // pointerAt answers false when the point is no place on the stage.
    bool pointerAt(double x, double y);
    void mouseMoveEvents();
    void mouseButton(bool down);
    void mouseWheel(int delta);
    // `limits` in the parent's pixels (left, top, right, bottom as a rectangle).
    void startDrag(DisplayObject& clip, bool lockCenter, std::optional<QRectF> limits);
    void stopDrag();
    // The target ("/a/b") of the clip under a dragged clip's drop point; "" for others.
    std::string dropTargetOf(DisplayObject& clip);
    // A clip's drawing, made on first use when `create`; null when the cap on drawn points is met.
    ClipDrawing* drawingFor(DisplayObject& clip, bool create);
    // Counts `points` more points of a drawing against the movie's memory budget.
    void chargeDrawing(ClipDrawing& d, std::size_t points);
    void clearDrawing(DisplayObject& clip);
    // Where this movie's shared objects are kept (SharedObject.getLocal);
    // empty keeps them for this run only.
    std::string sharedObjectFolder;
    bool flushSharedObject(const std::string& name);
    void flushSharedObjects();
    // ---- loading (ScriptFetch.cpp): what a script may load depends on where
    // its movie came from.
    //  - A movie from disk (loadBaseFolder set): files of its own folder and
    //    below, read by the engine.
    //  - A movie that came over http(s) (movieUrl set): addresses of the same
    //    scheme, host and port (relative ones resolved against movieUrl),
    //    fetched through the owner's `fetcher`.
    //  - Nothing else is ever loaded: other hosts, file:// or data: from a
    //    network movie, anything without a fetcher.
    std::string loadBaseFolder;
    // The player's view in pixels, as a movie that does not scale sees the
    // stage; empty when unknown (the movie's own size then).
    int viewWidth = 0, viewHeight = 0;
    std::string movieUrl;
    // The main movie's address as its scripts read it (_url): its network
    // address, a file: one for a movie from disk; empty when unknown. The
    // addresses of the movies scripts load are read resolved against it.
    std::string movieAddress;
    std::string resolvedAddress(const std::string& url) const;
    // The file a script's address names inside loadBaseFolder; empty when the sandbox refuses it.
    std::string sandboxedPath(const std::string& url) const;

    using FetchRequest = flash::FetchRequest;
    using FetchResult = flash::FetchResult;
    using FetchKind = flash::FetchKind;
    using FetchOptions = flash::FetchOptions;
    using Fetcher = flash::Fetcher;
    Fetcher fetcher;
    static std::size_t fetchCap(FetchKind kind);
    // One load for a script: `done` runs on a later frame (inside
    // runIntervals(), where a throw ends only that handler and the frame
    // budget applies), with the bytes, or ok == false for a refusal, a
    // failure or a cap met. Returns false when the address was refused
    // (done still runs, with a failure). At most 64 loads wait at once:
    // past that fetch() returns false and `done` never runs.
    // Example (a movie or sound): fetch(url, [](FetchResult& r) { ... r.data ... },
    //     {.kind = FetchKind::Media});
    bool fetch(const std::string& url, std::function<void(FetchResult&)> done, const FetchOptions& options = {});
    // Delivers the loads that arrived (called by runIntervals()).
    void runPendingLoads();
    // loadMovie and its kin: a movie (or picture) from `url` into `clip`, or
    // into level `level` when `clip` is null; it arrives with a later tick.
    // A level asked for is there at once, empty. An empty url unloads with
    // the next tick. `loader` (a MovieClipLoader) hears how it went. False
    // when refused at once.
    bool loadMovie(DisplayObject* clip, int level, const std::string& url, const ObjectPtr& loader = nullptr);
    void unloadMovie(DisplayObject* clip, int level);
    // Level `level` goes at once, as removeMovieClip takes it.
    void removeLevel(int level);
    void runPendingMovies();
    // The version of the movie a clip comes from (-1 for a loaded picture).
    int swfVersionOf(const DisplayObject* clip) const;
    // The root `clip` belongs to (_root for it): the main timeline or a level's.
    DisplayObject* rootOf(DisplayObject* clip) { return m_stage.rootOf(clip); }
    // Variables for a clip (loadVariables) or a LoadVars/XML object
    // (`isClip` false: its onData hears the text). False when refused.
    bool queueLoad(const ObjectPtr& into, const std::string& url, bool isClip, const FetchOptions& options = {});
    // loadVariables as the action runs it (and sendAndLoad, `isClip` false):
    // method 0 sends nothing, 1 GET and 2 POST send `from`'s variables.
    bool loadVariables(
        const ObjectPtr& into, const std::string& url, int method, const ObjectPtr& from, bool isClip = true);
    // An object's own enumerable non-function members, url-encoded ("a=1&b=x%26y").
    std::string encodeVariables(const ObjectPtr& o, bool withFunctions = false);
    // The headers a LoadVars or XML object was given (its _customHeaders:
    // names and values in turn).
    std::vector<std::pair<std::string, std::string>> requestHeaders(const ObjectPtr& o);
    // LoadVars's and XML's addRequestHeader: adds to those headers.
    static Value addRequestHeader(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a);
    // Text a script set: the field's formats start again from its new text format.
    void resetFieldFormats(DisplayObject& field);
    // An HTML field's text as its markup, and markup put in as its text and formats.
    std::string fieldHtmlText(DisplayObject& field);
    // `sheet`: a TextField.StyleSheet whose styles the markup's elements and classes take.
    void setFieldHtmlText(DisplayObject& field, const QString& html, const ObjectPtr& sheet = nullptr);
    // A field's text as given, its formats reset and its variable set.
    void setFieldText(DisplayObject& field, const std::string& text);
    // The one way scripts change the text a field keeps (text, htmlText,
    // replaceText, a bound variable): its growth is charged before the
    // field takes it, and the field's text counts for as long as it lives.
    void keepFieldText(DisplayObject& field, QString text, std::vector<std::uint16_t>* charFormats = nullptr);
    // The extent of the field's laid-out text, pixels (textWidth, textHeight):
    // whole ones as scripts read them, or exact ones.
    std::pair<double, double> fieldTextSize(
        DisplayObject& field, std::vector<double>* lineHeights = nullptr, bool wholePixels = true);
    // A field whose autoSize is set takes the size of its text, kept in place
    // at the side autoSize names.
    void autoSizeField(DisplayObject& field);
    void installTextFieldRemoval(); // removeTextField (ScriptFieldAutoSize.cpp)
    // What scripts set of a field's border, background and embedFonts, where the renderer sees it.
    void updateFieldLook(DisplayObject& field);
    // The field's definition of its own (a copy of the movie's); null past the cap.
    EditText* ownFieldDefinition(DisplayObject& field);
    // ---- the outside world (ScriptFileReference.cpp, ScriptXmlSocket.cpp)
    OutsideWorld outside;
    // Runs `f` once the scripts running now have ended, within this frame
    // (runHostEvents()); what it posts runs in the same round.
    void postHostEvent(std::function<void()> f);
    // Polls what the host classes wait on (framePollers), then runs the
    // posted events; answers whether any ran. The owner calls it after
    // each frame's scripts.
    bool runHostEvents();
    // Each answers false once it has nothing more to wait on (it is dropped then).
    std::vector<std::function<bool()>> framePollers;
    // ---- keyboard focus and typing (ScriptFocus.cpp)
    // What holds the keyboard focus: a text field, a button or a clip; null for none.
    std::shared_ptr<DisplayObject> focus() const;
    // Moves the focus (null clears it) and tells the one losing it, the one
    // taking it and Selection's listeners; a text field taking it (or taking
    // it again) has all its text selected.
    // A button or clip taking or losing the focus rolls over or out as under
    // the pointer: at once when `rollNow`, else once the running scripts end.
    void setFocus(const std::shared_ptr<DisplayObject>& to, bool rollNow = false);
    void runFocusRolls();
    // What held the focus left the stage (the stage noted it): the focus is
    // lost, and its handlers and Selection's listeners hear it before any
    // other script runs.
    void hearFocusLeaving();
    // The one button or clip shown rolled over, by the focus or the pointer:
    // the focus moving on from anything rolls out this one.
    std::weak_ptr<DisplayObject> shownOver;
    // The next (or previous) object of the tab order takes the focus.
    void tabFocus(bool backward);
    // The focus goes where a press at this stage point lands: on a text
    // field there, or nowhere when a text field had it.
    void focusAtPoint(double x, double y);
    std::shared_ptr<DisplayObject> fieldAtPoint(double x, double y);
    // The mouse wheel turned by `lines` (positive away from the user).
    void wheelField(int lines);
    // A press at this stage point on a link of a text field follows it:
    // "asfunction:name,argument" calls the function the name reaches from the
    // field's timeline (with the one argument, all after the first comma),
    // any other address goes out as getURL sends it. False off every link.
    bool followLinkAt(double x, double y);
    // Whether scripts may give this object the focus.
    bool focusable(DisplayObject& o);
    bool isInputField(DisplayObject& field);
    // Typing into the focused input field: text replaces the selection
    // (within maxChars and restrict); false when no input field has the focus.
    bool typeText(const QString& text);
    enum class EditCommand { Backspace, Delete, Left, Right, Home, End, SelectAll, Enter };
    bool editFocused(EditCommand command);
    // Replaces a field's selection with `text` and puts the caret after it.
    void replaceSelection(DisplayObject& field, const QString& text);
    std::set<int> keysDown;    // key codes as Key.isDown takes them
    std::set<int> keysToggled; // CapsLock, NumLock, ScrollLock each switched by its presses
    int lastKeyCode = 0, lastAscii = 0;

    ObjectPtr global, objectProto, functionProto, arrayProto, stringProto, numberProto, booleanProto, dateProto,
        errorProto, clipProto, buttonProto, textFieldProto;
    // Object.registerClass's names. Movies of version 7 and later share one
    // table, older movies (names in any letter case) another: a class one
    // movie registers goes to the symbol of that name in any movie of its
    // kind, when that movie exports one.
    using ClassTable = std::map<std::string, ObjectPtr>; // export name -> constructor
    ClassTable registeredClasses[2];
    ClassTable& registeredClassesOf(const Movie& movie);
    // The class registered for character `id` of `library`, if any.
    ObjectPtr registeredClassFor(const Movie& library, std::uint16_t id);
    ObjectPtr videoProto; // what Video objects on the stage answer to
    // The streams playing video: each tick shows the frame due on their feed.
    std::vector<std::weak_ptr<VideoFeed>> videoFeeds;
    struct Interval {
        int id = 0;
        double period = 0, due = 0;
        Value fn;
        ObjectPtr thisObject;
        std::string method;
        std::vector<Value> args;
        bool once = false;
    };
    // A timer to run (setInterval, setTimeout, the player's own later
    // calls): an id of 0 takes the next free one. Answers the id, or 0 when
    // the movie has as many timers as it may.
    int addTimer(Interval iv);
    void clearTimer(int id);
    std::size_t timerCount() const { return m_timers.size(); }
    double nowMs() const; // `clock`, or ticks times frame period
    std::vector<ObjectPtr> keyListeners, mouseListeners;
    double m_mouseX = 0, m_mouseY = 0;
    double pixelScale = 1; // device pixels per stage pixel
    // The pointer in a clip's own coordinates, in pixels.
    QPointF localMouse(const DisplayObject& clip) const;
    // What random() and Math.random() draw from; the core seeds it for each
    // movie (see PlayerOptions::randomSeed).
    std::uint32_t randomState = 0x12345678u;
    // What the core classes' natives keep between calls, set as they are installed.
    std::weak_ptr<Object> mathObject; // the Math object ASnative(200, n) answers from
    ObjectPtr
        broadcasterMethods[3]; // addListener, removeListener, broadcastMessage: what AsBroadcaster.initialize hands out
    // ---- what the native members of the built-in classes declared as
    // tables (ScriptClassTable.h) share: they are plain functions.
    struct ClassTableState {
        std::weak_ptr<Object> point, rectangle, matrix, transform,
            colorTransform;                                 // the flash.geom constructors the natives make instances of
        std::weak_ptr<Object> contextMenuItem, contextMenu; // what copy() makes
        std::shared_ptr<HostData> localChannels;            // LocalConnection's channels among this player's movies
        std::weak_ptr<Object> fileReferenceProto;           // what FileReferenceList's entries are made of
    };
    ClassTableState classTables;
    friend struct SoundClass; // the Sound members work on the engine's own sound state
    // What the display classes' native members need between calls (they
    // keep no state of their own).
    struct DisplayClasses {
        std::weak_ptr<Object> bitmapProto; // BitmapData.prototype as installed: what clone() and compare() make
        std::vector<std::weak_ptr<Object>> filterProtos; // each filter class's prototype as installed, by kind
    };
    DisplayClasses displayClasses;
    // The native members of the display classes, each declared in its own file.
    struct ClipMembers;
    struct DrawingMembers;
    struct DisplayMembers;
    struct SelectionMembers;
    struct ColorMembers;

private:
    // A load of nothing falling due: `clip`, or level `level`, empties.
    void unloadNow(DisplayObject* clip, int level);
    friend class ScriptInterpreter;
    friend class ScriptWork;
    void installBuiltins();
    void installClipClass();
    void installDate();
    void installArray();
    void installPackages();
    void installPlayerClasses();
    void installDrawing();
    void installInput();
    void installSharedObject();
    void installSound();
    void installLoading();
    void installTextFormat();
    void installTextFieldProperties();
    void installTextSnapshot();
    void installXml();
    void installSelection();
    void installStage();
    std::weak_ptr<DisplayObject> m_focus;
    // The focus is gone with `gone`, which its handlers and Selection's listeners hear.
    void loseFocus(const std::shared_ptr<DisplayObject>& gone);
    // The focus held by `clip` or within it is lost before what it shows
    // goes (a load over it, an unload): its handlers hear it at once, while
    // it is still where it was. False when they took `clip` away meanwhile.
    bool loseFocusWithin(DisplayObject& clip);
    std::vector<std::function<void()>> m_hostEvents;
    std::vector<std::pair<std::weak_ptr<DisplayObject>, bool>> m_focusRolls; // object, over
    void installMovieLoading();
    struct MovieLoads;
    std::shared_ptr<MovieLoads> m_movieLoads;
    struct FetchInbox;
    std::shared_ptr<FetchInbox> m_inbox;
    struct SoundState {
        std::weak_ptr<Object> owner;
        const Sound* sound = nullptr;
        double volume = 100;
        double transform[4] = {100, 0, 0, 100}; // setTransform's ll, lr, rl, rr
        // loadSound: bytes are -1 while unknown (undefined to the movie);
        // durationMs is -1 until an MP3 arrived.
        double bytesLoaded = -1, bytesTotal = -1, durationMs = -1;
        double startedAt = -1, fromMs = 0, stoppedAt = 0; // movie time of start(), its offset, where stop() left it
        int loops = 1;
    };
    // Sounds loadSound brought: the mixer keeps their decoded samples by
    // address, so they live as long as the engine (capped in bytes).
    std::vector<std::shared_ptr<const Sound>> m_loadedSounds;
    std::size_t m_loadedSoundBytes = 0;
    SoundState* soundStateOf(const ObjectPtr& o);
    // Sounds that played to their end: onSoundComplete.
    void runSoundCompletions();
    std::map<const Object*, SoundState> m_sounds;
    void followDrag();
    // A message to the listeners of a global broadcaster ("Key", "Mouse").
    void broadcast(const char* object, const char* message);
    void runInitActions(const EnteredFrame& e);
    void runUnloads();
    // One removed clip's unload event: its clip actions, then onUnload.
    void hearUnload(const std::shared_ptr<DisplayObject>& clip);
    void dropUnloadEntries(const std::vector<EnteredFrame>& entered);
    bool hearsUnload(const DisplayObject& clip);
    // Whether `o` or its prototypes hold a function under `name`, read from
    // stored values only (no getter runs; the chain walk is capped).
    bool holdsFunction(const Object* o, const char* name) const;
    // Every script of the frame ends here: the budget is spent.
    void stopScripts(const char* message);
    // A throw no script caught: the player notes it in the trace output.
    void reportUncaught(const Value& thrown);
    // Throws the recursion stop when this thread's stack is nearly spent or,
    // for a call, when calls already nest as deep as the limit.
    void checkDepth(bool calling) const;
    // Runs a script function, the depth already counted; `spent`, when
    // given, is the list `args` lies in, handed back once they are taken.
    Value runFunction(const ObjectPtr& fn, const ObjectPtr& thisObject, std::span<Value> args,
        std::vector<Value>* spent, const ObjectPtr& superProto, bool constructs);
    // Calls o's function member `name` with no arguments, when it has one.
    void callHandler(const ObjectPtr& o, const char* name);
    void dropParked(const std::shared_ptr<DisplayObject>& clip);
    void constructClip(DisplayObject* clip, bool initialized = false);
    void clipHandlers(DisplayObject* clip, std::uint32_t events, const char* handler);

    Stage& m_stage;
    ScriptLimits m_limits;
    // The version of the running code's movie (the main movie's while none
    // runs): its rules apply, letter case of names among them (namesAnyCase).
    int m_version = 6;
    // Set for good once code of version 8 or later asked a clip's bounds.
    bool m_boundsAskedFromV8 = false;
    bool m_focusRect = true;         // the movie's _focusrect, kept when another movie replaces level 0
    int m_quality = 2;               // the movie's _quality: 0 low, 1 medium, 2 high, 3 best
    std::int32_t m_soundBufTime = 5; // the movie's _soundbuftime, in seconds
    bool m_jumpRemoved = false;      // a script's jump took clips off that wait for their unload
    // Every object made here and still alive, newest first (Object::nextMade).
    Object* m_made = nullptr;
    // Each of them, held while `f` runs.
    template <class F> void eachMade(F&& f)
    {
        for (Object* o = m_made; o; o = o->nextMade)
            if (ObjectPtr held = o->weak_from_this().lock())
                f(held);
    }
    std::map<const DisplayObject*, ObjectPtr> m_clipObjects;
    // Init action tags run (by their place among the movie's tags) and the
    // furthest frame of the movie's main timeline entered, per movie: loaded ones have their own.
    std::set<std::pair<const Movie*, std::uint32_t>> m_initDone;
    std::map<const Movie*, int> m_initReached;
    std::unique_ptr<Sprite> m_emptySprite;
    std::vector<std::unique_ptr<EditText>> m_scriptFields; // definitions of createTextField's fields
    std::chrono::steady_clock::time_point m_frameStart;
    bool m_budgetHit = false;
    unsigned m_budgetSteps = 0;
    bool m_halted = false;
    std::string m_stopMessage;
    const Object* m_newObject = nullptr;
    bool m_newBySuper = false;
    // The object a native constructor sets up, while it runs (nested ones restore the outer).
    struct NewScope;
    // Getters and setters running, per holder and member: one already
    // nested that deep answers as a plain member instead.
    std::map<std::pair<const Object*, std::string>, int> m_accessorsRunning;
    bool runAccessor(const Object* holder, const std::string& key, const ObjectPtr& fn, const ObjectPtr& self,
        std::vector<Value> args, Value& out);
    bool m_constructNext = false; // the next call() is a `new` of a script function
    bool m_inConstructor = false;
    int m_depth = 0;
    int m_ticks = 0;
    // The memory budget: bytes counted by the last measure, charged since,
    // and charged since the last collection of cycles.
    std::size_t m_measured = 0, m_charged = 0, m_chargedSinceCollect = 0;
    std::size_t m_working = 0; // held by the ScriptWork of built-ins still at work
    // What the display keeps for the scripts (drawings' points, fields'
    // text: KeptBytes), as long as those live.
    std::shared_ptr<std::size_t> m_keptBytes = std::make_shared<std::size_t>(0);
    std::size_t measureMemory();
    std::vector<Value> m_stack;
    std::vector<Value> m_characterStrings;               // characterString's, made at its first call
    struct ScriptRegisters* m_globalRegisters = nullptr; // the registers of the block running
    class ScriptInterpreter* m_running = nullptr;        // the block or function running
    std::shared_ptr<const std::vector<Value>> m_lastPool;
    // Action blocks decoded once, by where their bytes lie; an entry counts
    // only while the owner of those bytes is the one it was decoded for.
    struct DecodedEntry {
        std::size_t size = 0, hash = 0;
        std::weak_ptr<const void> owner;
        std::shared_ptr<DecodedCode> code;
    };
    std::unordered_map<const std::uint8_t*, DecodedEntry> m_decoded;
    std::size_t m_decodedBytes = 0;
    std::shared_ptr<DecodedCode> decodedBlock(
        std::span<const std::uint8_t> code, const std::shared_ptr<const void>& owner);
    struct Drag {
        std::weak_ptr<DisplayObject> clip;
        bool lockCenter = false;
        QPointF offset;               // registration point minus pointer, in the parent's twips
        std::optional<QRectF> limits; // twips
    };
    Drag m_drag;
    std::weak_ptr<DisplayObject> m_dropped; // the last clip dragged ...
    std::string m_dropTarget;
    // The timers by id, and the same in the order they fall due (the
    // lower id first among equal times): a call finds the next one at once,
    // however many the movie keeps.
    std::map<int, Interval> m_timers;
    std::set<std::pair<double, int>> m_timerQueue;
    int m_nextTimerId = 1;
    std::map<std::string, ObjectPtr>
        m_shared; // getLocal's objects by name               // ... and where it was dropped
    std::string dropTargetNow(DisplayObject& clip);
};

// A place or size the player works out (a point mapped between clips, a
// clip's bounds), in the whole twips it keeps: the nearest, a half to the
// even one; beyond 32 bits the lowest (ScriptDisplay.cpp).
double measuredTwips(double twips);

// Url-encoded variables ("a=1&b=two"), decoded; capped in number.
std::vector<std::pair<std::string, std::string>> decodeVariables(const std::string& text);

// Bytes read as UTF-8 into the engine's text, each broken sequence one
// replacement character.
std::string repairedUtf8(std::string_view bytes);

// How loaded text is read: UTF-8 (movies of version 6 on), the system's code
// page (Windows-1252; movies before version 6), or, with System.useCodepage
// set, whichever the text itself reads as (UTF-8, Shift-JIS, Windows-1252).
enum class LoadedTextCodec { Utf8, Windows1252, Guess };
// Loaded bytes as the engine keeps text (UTF-8).
std::string loadedTextToUtf8(const std::string& bytes, LoadedTextCodec codec);

// The absolute address a movie at `movieUrl` (http or https) may fetch for
// a script's `asked` address (a relative one resolved against the movie's),
// or "" when it leads to another scheme, host or port, or carries a user
// name. Redirects are checked the same way against the address asked.
std::string sameOriginAddress(const std::string& movieUrl, const std::string& asked);

// The local file name a script's address gives, relative or absolute, with
// its query and fragment cut off; empty for an address of another scheme.
std::filesystem::path localNameOf(const std::string& url);

// Whether a name may name a shared object (a plain file name, no path).
bool sharedObjectNameOk(std::string_view name);
// The folder of a movie's shared objects under the user's data folder; empty when there is none.
std::string sharedObjectFolderFor(const std::string& movieLocation);

// Flash key codes (Key.getCode) of a Qt key and its character.
int flashKeyCode(int qtKey, char32_t ch);

// Why the player stopped a movie's scripts, as the owner may tell the user.
extern const char* const kScriptSlowMessage;
extern const char* const kScriptRecursionMessage;
extern const char* const kScriptMemoryMessage;

// The "a script is making the movie run slowly" case, and its kin (calls
// nested too deep, memory over the movie's budget): unwinds every script of
// the frame; never catchable by the movie. `message` is null while an abort
// already recorded goes on unwinding.
struct ScriptAbort {
    const char* message = nullptr;
};
// The one way a built-in's own work for a script stays within the movie's
// budgets (serialising a packet, building a tree, laying out text, walking
// pixels): what it holds as it goes counts against the memory budget beside
// what the scripts keep, and each step looks at the frame's clock now and
// then. Over either, the scripts stop as an over-long script does
// (ScriptAbort). What it held is given back when the work ends; a result
// the movie keeps is charged as any other.
class ScriptWork {
public:
    explicit ScriptWork(ScriptEngine& e) : m_e(e) {}
    ~ScriptWork() { m_e.m_working -= m_held; }
    ScriptWork(const ScriptWork&) = delete;
    ScriptWork& operator=(const ScriptWork&) = delete;
    // The work now holds `bytes` in all (a buffer as it grows, say).
    void holds(std::size_t bytes)
    {
        if (bytes >= m_held + ScriptEngine::kLargeWorkBytes)
            m_e.checkBudget();
        else
            m_e.checkBudgetStep();
        if (bytes <= m_held) {
            m_e.m_working -= m_held - bytes;
            m_held = bytes;
            return;
        }
        m_e.m_working += bytes - m_held;
        m_held = bytes;
        m_e.charge(0);
    }
    // `bytes` more than it held.
    void adds(std::size_t bytes) { holds(m_held + bytes); }
    // One step of the work that holds nothing new.
    void step() { m_e.checkBudgetStep(); }
    std::size_t held() const { return m_held; }

private:
    ScriptEngine& m_e;
    std::size_t m_held = 0;
};

// An ActionScript throw.
struct ScriptThrow {
    Value value;
};

template <class F> void ScriptEngine::shielded(F&& f)
{
    // What a script that ends here leaves, put back as it was.
    const int depth = m_depth;
    ScriptInterpreter* const running = m_running;
    ScriptRegisters* const registers = m_globalRegisters;
    const std::size_t stack = m_stack.size();
    const auto restore = [&] {
        m_depth = depth;
        m_running = running;
        m_globalRegisters = registers;
        if (m_stack.size() > stack)
            m_stack.resize(stack);
    };
    try {
        f();
    } catch (const ScriptThrow& t) {
        restore();
        reportUncaught(t.value);
    } catch (const ScriptAbort& a) {
        restore();
        stopScripts(a.message);
    } catch (const std::bad_alloc&) {
        restore();
        stopScripts(kScriptMemoryMessage);
    } catch (const std::length_error&) {
        restore();
        stopScripts(kScriptMemoryMessage);
    }
}

} // namespace flash
