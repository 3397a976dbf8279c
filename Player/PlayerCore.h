#pragma once
// One playing movie, headless: the one copy of its parse (which grows as its
// bytes arrive), its Stage, its script engine, its frame clock and its
// outward requests. Everything that plays a movie drives one of these: the
// player widget (which adds timers, painting, the audio device and Qt's
// events), the tools, the thumbnails, the projector and the tests.
//
// advanceFrame() is the one way a frame goes by. The first call shows the
// first frame (its scripts run); every later one is one tick of the movie.
// The input calls take stage pixels and key codes, so that a harness can
// give a movie the same input a window gives it.
//
// An inert core (PlayerOptions::scripts false) runs no script at all: what
// thumbnails and snapshots use, since a movie's scripts are untrusted.

#include "Player/Script/ScriptEngine.h"
#include "Player/Display/Stage.h"

#include <QPointF>
#include <QRectF>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace flash {

class SoundMixer;

// What scripts read as time. Real: milliseconds since the movie was loaded,
// as a user sees them (a slow frame shows, a late one is not made up).
// Fixed: each advanceFrame() is exactly one frame period, so a harness gets
// the same run however fast or slow the machine is.
enum class ScriptClock { Fixed, Real };

struct PlayerOptions {
    bool scripts = true;
    ScriptClock clock = ScriptClock::Fixed;
    bool loop = true;
    ScriptLimits limits;
    // Characters the movie takes from others (ImportAssets), already loaded.
    ImportedCharacters imports;
    // Where scripts may load from (see ScriptEngine): a movie from disk its
    // folder, one from the network its own origin through `fetcher`.
    std::string loadBaseFolder;
    std::string movieUrl;
    // What the movie reads as its own address (see ScriptEngine::movieAddress); movieUrl when empty.
    std::string movieAddress;
    ScriptEngine::Fetcher fetcher;
    std::string sharedObjectFolder;
    // File dialogs, file transfers and sockets (see OutsideWorld).
    OutsideWorld outside;
    // The screen System.capabilities tells of, in logical pixels; 0 leaves 1024 x 768.
    int screenWidth = 0, screenHeight = 0;
    // Device pixels per stage pixel: a clip reads the pointer through its
    // place snapped to whole device pixels.
    double pixelScale = 1;
    // Where random() and Math.random() start. None draws a fresh seed for
    // each load, so that every start of a movie plays out differently; a
    // harness that compares runs asks for a fixed one.
    std::optional<std::uint32_t> randomSeed;
};
// The seed the tools and tests that compare runs ask for.
inline constexpr std::uint32_t kFixedRandomSeed = 0x12345678u;

// What the user is told wherever an ActionScript 3 movie plays: the player
// shows its timelines, and runs none of its scripts.
inline constexpr const char* kActionScript3Notice = "ActionScript 3 movie: its scripts are not run";

class PlayerCore {
public:
    PlayerCore();
    explicit PlayerCore(std::shared_ptr<const Movie> movie, PlayerOptions options = {});
    ~PlayerCore();
    PlayerCore(const PlayerCore&) = delete;
    PlayerCore& operator=(const PlayerCore&) = delete;

    // Plays `movie` from its first frame (shown by the next advanceFrame()).
    // False for no movie.
    bool load(std::shared_ptr<const Movie> movie, PlayerOptions options = {});
    // A longer parse of the same download: the stage and the scripts go on
    // with it, and what later frames define becomes visible to both. False
    // when `longer` does not continue the movie playing.
    bool extend(std::shared_ptr<const Movie> longer);
    void unload();

    bool hasMovie() const { return m_stage != nullptr; }
    // The movie playing is ActionScript 3 (see kActionScript3Notice).
    bool scriptsNotRun() const;
    const std::shared_ptr<const Movie>& movie() const;
    Stage* stage() { return m_stage.get(); }
    const Stage* stage() const { return m_stage.get(); }
    // Null for an inert core or without a movie.
    ScriptEngine* engine() { return m_engine.get(); }

    // ---- the clock
    // One frame goes by (see the top of this file).
    void advanceFrame();
    bool started() const { return m_started; }
    // Frames per second the timeline runs at: a rate of 0 (or nonsense)
    // runs at 12, and rates are capped at 120.
    double frameRate() const;

    // ---- the owner's controls of the main timeline
    void play();
    void stop();
    // Clamped to the loaded frames; the frame's scripts run.
    void gotoFrame(int frame);
    int currentFrame() const { return m_stage ? m_stage->currentFrame() : -1; }
    bool isPlaying() const { return m_stage && m_stage->isPlaying(); }
    void setLoop(bool on);

    // ---- input, in stage pixels (a press or release elsewhere than the
    // pointer is moves it there first)
    void mouseMove(QPointF stagePoint);
    void mouseDown(QPointF stagePoint);
    void mouseUp(QPointF stagePoint);
    // The right button went down or up there: the menu it opens is the
    // player's, so the movie hears a move only, and the focus highlight goes.
    void contextClick(QPointF stagePoint);
    // The pointer left the player.
    void mouseLeave();
    void mouseWheel(int delta);
    // Flash key codes (Key.getCode) and the character typed, 0 for none.
    // keyDown answers whether the movie took the key.
    bool keyDown(int keyCode, char32_t ch);
    void keyUp(int keyCode, char32_t ch);
    void textInput(char32_t ch);
    // Editing commands for the focused text field (the keys a window
    // turns into them, and the clipboard's paste).
    enum class TextControl { MoveLeft, MoveRight, Home, End, SelectAll, Backspace, Delete, Enter, Paste };
    void textControl(TextControl control);
    void focusIn();
    void focusOut();
    bool hasFocus() const { return m_focus; }
    void setClipboardText(std::string text) { m_clipboard = std::move(text); }
    const std::string& clipboardText() const { return m_clipboard; }
    // Whether the pointer is over something that takes clicks (for a hand cursor).
    bool overButton() const { return m_hoverButton.object != nullptr; }

    // ---- outward requests: the owner decides; the core opens nothing.
    std::function<void(const std::string& line)> onTrace;
    // getURL and its kin (not fscommand).
    // The target's reserved names ("_blank", "_self", ...) come in one letter
    // case; `form` is what the movie sends with the address.
    std::function<void(const std::string& url, const std::string& target, const UrlForm& form)> onNavigate;
    std::function<void(const std::string& command, const std::string& args)> onFsCommand;
    // A load a script asked for (a movie, variables, XML, a sound).
    std::function<void(const FetchRequest& request)> onFetch;
    // The scripts were stopped (one of the kScript...Message texts): once
    // per stop, from inside the scripts; the owner reports it later.
    std::function<void(const std::string& message)> onScriptsStopped;
    // The user gave up on this movie's scripts: none runs again until the next load.
    void haltScripts();
    // Lets scripts halted for running too long run again from the next frame.
    void resumeScripts();
    // The picture or the timeline's state changed.
    std::function<void()> onChanged;
    // Sound goes here; none plays without it.
    void setSoundOutput(SoundMixer* mixer) { m_sound = mixer; }

    // ---- painting
    void render(QPainter& painter, const QRectF& viewport, const RenderOptions& options = {}) const;
    QPointF viewportToStage(QPointF p, const QRectF& viewport, const RenderOptions& options = {}) const;

private:
    void runEntered();
    void frameSounds(const EnteredFrame& e);
    void endLostStreams();
    // What a frame moved under a resting pointer, or away from it, hears so.
    void retestHover();
    // What the pointer does to a button or a clip that hears the mouse.
    enum class Pointer { RollOver, RollOut, DragOver, DragOut, Press, Release, ReleaseOutside };
    // A button or clip under the pointer, with the timeline its actions run
    // on (kept, since the pointer's events reach it after its removal too).
    struct Hovered {
        std::shared_ptr<DisplayObject> object;
        std::shared_ptr<DisplayObject> owner;
        explicit operator bool() const { return object != nullptr; }
    };
    Hovered hovered(std::shared_ptr<DisplayObject> object);
    void pointerEvent(const Hovered& target, Pointer event);
    // What is under the pointer now hears it arrive, what it left hears it go.
    void updateHover(QPointF stagePoint);
    void buttonEvent(const Hovered& button, unsigned conditionMask);
    // Runs the actions of the first button whose keyPress names `code` (a
    // button key code); answers whether one took the key.
    bool runKeyPress(int code);
    void playButtonSound(const std::shared_ptr<DisplayObject>& button, int transition);
    std::shared_ptr<DisplayObject> buttonAt(QPointF stagePoint) const;
    void changed();
    // Runs `f` unless scripts are running already (an owner reacting to a
    // signal from inside them); answers whether it ran. Nothing a script
    // throws leaves it: the player's last guard.
    template <class F> bool guarded(F&& f);

    std::unique_ptr<Stage> m_stage;
    // Declared after the Stage it drives, so it goes first.
    std::unique_ptr<ScriptEngine> m_engine;
    SoundMixer* m_sound = nullptr;
    bool m_started = false;
    bool m_loop = true;
    std::chrono::steady_clock::time_point m_loadedAt;
    bool m_focus = false;
    // A button took the last key pressed: the character it typed goes nowhere else.
    bool m_keyTakenByButton = false;
    // The last key pressed came with the character it types; otherwise the
    // character arrives through textInput.
    bool m_keyTyped = false;
    // The focused button Space or Enter pressed, until that key goes up.
    Hovered m_keyPressed;
    int m_keyPressedCode = 0;
    // The focused button or clip shows a highlight from a tab until the pointer moves.
    bool m_focusHighlight = false;
    void drawFocusHighlight(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const;
    int m_depth = 0;
    QPointF m_pointer{-1, -1};
    // The pointer is over the player (it moved there and has not left).
    bool m_pointerInside = false;
    std::string m_clipboard;
    Hovered m_pressedButton;
    Hovered m_hoverButton;
    bool m_mouseIsDown = false;
    // The timelines whose sound streams the mixer plays, by the key it knows them by.
    std::map<const void*, std::weak_ptr<DisplayObject>> m_streamTimelines;
};

// One frame (from 0) of a movie as a picture of outSize (the stage size when
// empty), played by an inert core: timelines only, no scripts. Thread-safe:
// each call has its own core.
QImage renderFrame(const Movie& movie, int frame, QSize outSize, const RenderOptions& options = {});

} // namespace flash
