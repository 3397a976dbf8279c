#include "Player/PlayerCore.h"

#include "Player/Model/Movie.h"
#include "Player/Media/SoundMixer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace flash {

namespace {

// The key codes button conditions use: a few named keys, else the
// character, from a Flash key code and the character typed.
int buttonKeyCode(int keyCode, char32_t ch)
{
    switch (keyCode) {
    case 37: return 1;  // left
    case 39: return 2;  // right
    case 36: return 3;  // home
    case 35: return 4;  // end
    case 45: return 5;  // insert
    case 46: return 6;  // delete
    case 8: return 8;   // backspace
    case 13: return 13; // enter
    case 38: return 14; // up
    case 40: return 15; // down
    case 33: return 16; // page up
    case 34: return 17; // page down
    case 9: return 18;  // tab
    case 27: return 19; // escape
    default: break;
    }
    return ch >= 32 && ch < 128 ? static_cast<int>(ch) : 0;
}

// Browsers take the reserved window names in any letter case, and "blank"
// without its underscore as "_blank".
std::string windowName(const std::string& target)
{
    std::string lower = target;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "blank" || lower == "_blank")
        return "_blank";
    if (lower == "_self" || lower == "_parent" || lower == "_top")
        return lower;
    return target;
}

} // namespace

PlayerCore::PlayerCore() = default;

PlayerCore::PlayerCore(std::shared_ptr<const Movie> movie, PlayerOptions options)
{
    load(std::move(movie), std::move(options));
}

PlayerCore::~PlayerCore()
{
    unload();
}

template <class F> bool PlayerCore::guarded(F&& f)
{
    if (m_depth > 0 || !m_stage)
        return false;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(m_depth);
    // The engine ends what its scripts throw where it runs them; whatever
    // still gets this far ends here the same way, and the movie plays on.
    try {
        f();
    } catch (...) {
        if (!m_engine)
            throw;
        m_engine->endEscapedScript();
    }
    return true;
}

const std::shared_ptr<const Movie>& PlayerCore::movie() const
{
    static const std::shared_ptr<const Movie> none;
    return m_stage ? m_stage->moviePtr() : none;
}

bool PlayerCore::scriptsNotRun() const
{
    return m_stage && m_stage->movie().usesActionScript3();
}

void PlayerCore::unload()
{
    m_pressedButton = {};
    m_hoverButton = {};
    m_mouseIsDown = false;
    m_streamTimelines.clear();
    if (m_sound)
        m_sound->stopAll();
    m_engine.reset();
    m_stage.reset();
    m_started = false;
}

bool PlayerCore::load(std::shared_ptr<const Movie> movie, PlayerOptions options)
{
    unload();
    if (m_sound)
        m_sound->clearCache();
    if (!movie)
        return false;
    m_loop = options.loop;
    // The first frames are entered as the Stage is built: with scripts they
    // are recorded, to run with the first advanceFrame().
    m_stage = std::make_unique<Stage>(std::move(movie), options.scripts, std::move(options.imports));
    m_stage->setLoop(m_loop);
    if (!options.scripts)
        return true;
    m_engine = std::make_unique<ScriptEngine>(
        *m_stage, ScriptEngineOptions{
                      .limits = options.limits,
                      .loadBaseFolder = std::move(options.loadBaseFolder),
                      .movieUrl = std::move(options.movieUrl),
                      .movieAddress = std::move(options.movieAddress),
                      .fetcher = std::move(options.fetcher),
                      .sharedObjectFolder = std::move(options.sharedObjectFolder),
                      .outside = std::move(options.outside),
                      .randomSeed = options.randomSeed ? *options.randomSeed : std::random_device{}(),
                      .pixelScale = options.pixelScale,
                      .screenWidth = options.screenWidth,
                      .screenHeight = options.screenHeight,
                  });
    ScriptEngine& e = *m_engine;
    e.onTrace = [this](const std::string& line) {
        if (onTrace)
            onTrace(line);
    };
    e.onUrl = [this](const std::string& url, const std::string& target, const UrlForm& form) {
        static constexpr std::string_view kFsCommand = "FSCommand:";
        const bool fs = url.size() >= kFsCommand.size()
                        && std::equal(kFsCommand.begin(), kFsCommand.end(), url.begin(),
                            [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        if (fs) {
            if (onFsCommand)
                onFsCommand(url.substr(kFsCommand.size()), target);
        } else if (onNavigate) {
            onNavigate(url, windowName(target), form);
        }
    };
    e.onRequest = [this](const FetchRequest& request) {
        if (onFetch)
            onFetch(request);
    };
    if (options.clock == ScriptClock::Real) {
        m_loadedAt = std::chrono::steady_clock::now();
        e.clock = [this] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_loadedAt).count();
        };
    }
    e.onScriptsStopped = [this](const std::string& message) {
        if (onScriptsStopped)
            onScriptsStopped(message);
    };
    e.onFrameEntered = [this](const EnteredFrame& entered) { frameSounds(entered); };
    e.onSound = [this](const Sound* sound, const SoundInfo& info) {
        if (!m_sound)
            return;
        if (sound)
            m_sound->startSound(sound, info);
        else
            m_sound->stopAll();
    };
    return true;
}

bool PlayerCore::extend(std::shared_ptr<const Movie> longer)
{
    if (!m_stage || !m_stage->extend(std::move(longer)))
        return false;
    // Decoded sounds are keyed by addresses inside the older parse.
    if (m_sound)
        m_sound->clearCache();
    // Handles to instances gone from the stage still point into the old parse.
    if (m_pressedButton && !m_pressedButton.object->isOnStage())
        m_pressedButton = {};
    if (m_hoverButton && !m_hoverButton.object->isOnStage())
        m_hoverButton = {};
    changed();
    return true;
}

double PlayerCore::frameRate() const
{
    const double rate = m_stage ? m_stage->movie().frameRate() : 12.0;
    if (!(rate > 0.01) || !std::isfinite(rate))
        return 12.0;
    return std::min(rate, 120.0);
}

void PlayerCore::changed()
{
    if (onChanged)
        onChanged();
}

void PlayerCore::runEntered()
{
    if (m_engine)
        m_engine->processEnteredFrames();
}

void PlayerCore::advanceFrame()
{
    if (!m_stage)
        return;
    guarded([this] {
        if (m_engine)
            m_engine->beginFrame(); // one budget for everything this frame runs
        if (!m_started) {
            m_started = true;
            runEntered();
            // What the first frame's scripts loaded arrives after them, and
            // its timers run, as with any later frame.
            if (m_engine) {
                m_engine->runIntervals();
                runEntered();
                if (m_engine->runHostEvents())
                    runEntered();
            }
            return;
        }
        const Movie& movie = m_stage->movie();
        const bool atEnd = m_stage->currentFrame() >= movie.framesLoaded() - 1;
        // While frames are still arriving the root waits on its last loaded
        // frame instead of wrapping; its sprites keep running meanwhile.
        const bool hold = m_stage->isPlaying() && atEnd && !movie.isComplete();
        if (hold)
            m_stage->stop();
        if (m_engine)
            m_engine->countTick();
        m_stage->nextFrame();
        if (hold)
            m_stage->play();
        if (m_engine) {
            runEntered();
            m_engine->runIntervals();
            runEntered();
            if (m_engine->runHostEvents())
                runEntered();
        }
    });
    endLostStreams();
    retestHover();
    changed();
}

void PlayerCore::retestHover()
{
    // A highlight the keyboard gave stays until the pointer itself moves;
    // while the button is held, the pressed one waits for the release; and
    // one a frame took off (or put a new instance in the place of) keeps
    // what the pointer does until it moves, as a press at rest does.
    if (!m_stage || !m_pointerInside || m_focusHighlight || m_mouseIsDown)
        return;
    if (m_hoverButton && !m_hoverButton.object->isOnStage())
        return;
    updateHover(m_pointer);
}

void PlayerCore::play()
{
    if (m_stage)
        m_stage->play();
    changed();
}

void PlayerCore::stop()
{
    if (!m_stage)
        return;
    m_stage->stop();
    if (m_sound)
        m_sound->resetStream();
    changed();
}

void PlayerCore::gotoFrame(int frame)
{
    if (!m_stage || m_stage->movie().framesLoaded() <= 0)
        return;
    frame = std::clamp(frame, 0, m_stage->movie().framesLoaded() - 1);
    if (frame != m_stage->currentFrame())
        guarded([&] {
            m_stage->gotoFrame(frame);
            if (m_engine) {
                m_engine->beginFrame();
                runEntered();
            }
        });
    changed();
}

void PlayerCore::haltScripts()
{
    if (m_engine)
        m_engine->haltScripts();
}

void PlayerCore::resumeScripts()
{
    if (m_engine)
        m_engine->resumeScripts();
}

void PlayerCore::setLoop(bool on)
{
    m_loop = on;
    if (m_stage)
        m_stage->setLoop(on);
}

// ------------------------------------------------------------------ sounds

void PlayerCore::frameSounds(const EnteredFrame& e)
{
    if (!m_sound || !e.data)
        return;
    const Frame& f = *e.data;
    // A loaded (or imported) timeline's sounds are its own movie's.
    const Movie* from = e.target && e.target->sourceMovie() ? e.target->sourceMovie() : &m_stage->movie();
    // An ActionScript 3 movie's timelines loop where its scripts would have
    // held them, restarting every event sound each time round: its sounds
    // start as a "start" sound does, never a second copy beside one playing.
    const bool once = scriptsNotRun();
    for (const auto& s : f.startSounds) {
        if (!s.className.empty())
            continue;
        SoundInfo info = s.info;
        info.syncNoMultiple = info.syncNoMultiple || once;
        m_sound->startSound(from->sound(s.soundId), info);
    }
    if (!f.streamHead && !f.streamBlock)
        return;
    // Each timeline plays a stream of its own.
    const std::shared_ptr<DisplayObject> timeline = e.target ? e.target : m_stage->handleOf(m_stage->root());
    if (!timeline)
        return;
    const SoundMixer::StreamKey key = timeline.get();
    auto known = m_streamTimelines.find(key);
    if (known != m_streamTimelines.end() && known->second.lock() != timeline) {
        // Another timeline that lay at the same address: its stream is over.
        m_sound->endStream(key);
        m_streamTimelines.erase(known);
        known = m_streamTimelines.end();
    }
    if (known == m_streamTimelines.end())
        m_streamTimelines.emplace(key, timeline);
    if (f.streamHead)
        m_sound->setStreamHead(*f.streamHead, key);
    if (f.streamBlock) {
        if (e.jumped)
            m_sound->resetStream(key);
        m_sound->queueStreamBlock(*f.streamBlock, key);
    }
}

void PlayerCore::endLostStreams()
{
    // A timeline taken off the stage takes its stream with it.
    for (auto it = m_streamTimelines.begin(); it != m_streamTimelines.end();) {
        const std::shared_ptr<DisplayObject> timeline = it->second.lock();
        if (timeline && (timeline->isOnStage() || !timeline->parent()))
            ++it;
        else {
            if (m_sound)
                m_sound->endStream(it->first);
            it = m_streamTimelines.erase(it);
        }
    }
}

void PlayerCore::playButtonSound(const std::shared_ptr<DisplayObject>& button, int transition)
{
    const Button* def = button ? button->button() : nullptr;
    if (!m_sound || !def || transition < 0 || transition >= static_cast<int>(def->sounds.size()))
        return;
    const auto& sound = def->sounds[static_cast<std::size_t>(transition)];
    const Movie* from = button->sourceMovie() ? button->sourceMovie() : &m_stage->movie();
    if (sound && sound->soundId != 0)
        m_sound->startSound(from->sound(sound->soundId), sound->info);
}

// ------------------------------------------------------------------- input

std::shared_ptr<DisplayObject> PlayerCore::buttonAt(QPointF stagePoint) const
{
    if (!m_stage)
        return nullptr;
    if (!m_engine)
        return m_stage->hitTestInteractive(stagePoint);
    return m_stage->hitTestInteractive(
        stagePoint, [this](DisplayObject& clip) { return m_engine->hearsButtonEvents(clip); },
        [this](DisplayObject& o) { return m_engine->mouseDisabled(o); },
        [this](DisplayObject& o) { return m_engine->hitAreaOf(o); });
}

PlayerCore::Hovered PlayerCore::hovered(std::shared_ptr<DisplayObject> object)
{
    Hovered h;
    if (!object || !m_stage)
        return h;
    DisplayObject* owner = object->isOnStage() && object->parent() ? object->parent() : &m_stage->root();
    h.owner = m_stage->handleOf(*owner);
    h.object = std::move(object);
    return h;
}

void PlayerCore::buttonEvent(const Hovered& button, unsigned conditionMask)
{
    if (!button || !m_stage || !m_engine)
        return;
    guarded([&] {
        m_engine->beginFrame(); // a user event starts its own budget
        const Button* def = button.object->button();
        if (def) {
            // A button's actions act on the timeline that holds it.
            for (const auto& cond : def->actions)
                if (cond.conditions & conditionMask)
                    m_engine->runBlock(cond.actions, button.owner.get());
        }
        // From version 6 a button is an object too: its handlers follow its actions.
        if ((def && m_engine->version() >= 6)
            || (button.object->kind() == DisplayObject::Kind::Sprite && button.object->isOnStage())) {
            using Cond = ButtonCondAction;
            using Clip = ClipAction;
            std::uint32_t events = 0;
            if (conditionMask & Cond::OverUpToOverDown)
                events |= Clip::Press;
            if (conditionMask & Cond::OverDownToOverUp)
                events |= Clip::Release;
            if (conditionMask & Cond::OutDownToIdle)
                events |= Clip::ReleaseOutside;
            if (conditionMask & Cond::IdleToOverUp)
                events |= Clip::RollOver;
            if (conditionMask & Cond::OverUpToIdle)
                events |= Clip::RollOut;
            if (conditionMask & (Cond::OutDownToOverDown | Cond::IdleToOverDown))
                events |= Clip::DragOver;
            if (conditionMask & (Cond::OverDownToOutDown | Cond::OverDownToIdle))
                events |= Clip::DragOut;
            m_engine->clipButtonEvent(button.object.get(), events);
        }
        runEntered();
    });
    changed();
}

// The pointer's events as a button hears them: its state, its sound and
// the actions of the transitions they stand for.
void PlayerCore::pointerEvent(const Hovered& target, Pointer event)
{
    if (!target || !m_stage)
        return;
    using Cond = ButtonCondAction;
    ButtonRecord::State state = ButtonRecord::Up;
    unsigned mask = 0;
    int sound = -1;
    switch (event) {
    case Pointer::RollOver: state = ButtonRecord::Over, mask = Cond::IdleToOverUp, sound = 1; break;
    case Pointer::RollOut: state = ButtonRecord::Up, mask = Cond::OverUpToIdle, sound = 0; break;
    case Pointer::DragOver: state = ButtonRecord::Down, mask = Cond::OutDownToOverDown | Cond::IdleToOverDown; break;
    case Pointer::DragOut: state = ButtonRecord::Over, mask = Cond::OverDownToOutDown | Cond::OverDownToIdle; break;
    case Pointer::Press: state = ButtonRecord::Down, mask = Cond::OverUpToOverDown, sound = 2; break;
    case Pointer::Release: state = ButtonRecord::Over, mask = Cond::OverDownToOverUp, sound = 3; break;
    case Pointer::ReleaseOutside: state = ButtonRecord::Up, mask = Cond::OutDownToIdle; break;
    }
    if (target.object->isOnStage()) {
        m_stage->setButtonState(*target.object, state);
        playButtonSound(target.object, sound);
    }
    buttonEvent(target, mask);
}

void PlayerCore::mouseMove(QPointF p)
{
    if (!m_stage)
        return;
    // A pointer that stays where it was leaves the focused one shown over.
    const bool focusShown = p == m_pointer && m_focusHighlight;
    if (p != m_pointer)
        m_focusHighlight = false;
    m_pointer = p;
    m_pointerInside = true;
    // Scripts see the pointer (and dragged clips follow it) in stage pixels.
    bool moved = false;
    if (m_engine)
        guarded([&] { moved = m_engine->pointerAt(p.x(), p.y()); });
    // What the pointer leaves and what it comes onto hear it before the
    // mouse handlers and listeners do.
    if (!focusShown)
        updateHover(p);
    if (m_engine && moved && m_stage)
        guarded([&] { m_engine->mouseMoveEvents(); });
}

namespace {

bool hiddenOnStage(const DisplayObject& o)
{
    int hops = 0;
    for (const DisplayObject* a = &o; a && hops < 1000; a = a->parent(), ++hops)
        if (!a->visible())
            return o.isOnStage();
    return false;
}

} // namespace

void PlayerCore::updateHover(QPointF p)
{
    if (!m_stage)
        return;
    auto over = buttonAt(p);
    if (over == m_hoverButton.object)
        return;
    // What the pointer leaves hears it first, even when it is gone from the
    // stage; with the button held down the two hear a drag.
    const Hovered left = std::move(m_hoverButton);
    m_hoverButton = hovered(std::move(over));
    if (m_engine)
        m_engine->shownOver = m_hoverButton.object;
    if (m_mouseIsDown && m_pressedButton && m_pressedButton.object->isOnStage()) {
        // While one is pressed only it hears the pointer leave and come back,
        // and what tracks as a menu; the rest hear nothing. One that hid
        // itself as it was pressed hears only how the press ends. (One a
        // frame took off leaves what took its place to hear it.)
        auto menu = [this](const Hovered& h) { return h && m_engine && m_engine->tracksAsMenu(*h.object); };
        if (left.object == m_pressedButton.object ? !hiddenOnStage(*left.object) : menu(left))
            pointerEvent(left, Pointer::DragOut);
        if (m_hoverButton.object == m_pressedButton.object || menu(m_hoverButton))
            pointerEvent(m_hoverButton, Pointer::DragOver);
    } else {
        pointerEvent(left, m_mouseIsDown ? Pointer::DragOut : Pointer::RollOut);
        pointerEvent(m_hoverButton, m_mouseIsDown ? Pointer::DragOver : Pointer::RollOver);
    }
    changed();
}

void PlayerCore::mouseDown(QPointF p)
{
    if (!m_stage)
        return;
    // A press somewhere else is a move there first. A press where the
    // pointer rests goes to what it last moved onto, even when a new frame
    // has put another instance in its place.
    if (p != m_pointer)
        mouseMove(p);
    else if (m_hoverButton && m_hoverButton.object->isOnStage() && buttonAt(p) != m_hoverButton.object)
        updateHover(p); // still there but no longer under the pointer (hidden, moved away)
    m_mouseIsDown = true;
    m_focusHighlight = false;
    if (m_engine)
        guarded([&] {
            m_engine->mouseButton(true);
            m_engine->focusAtPoint(p.x(), p.y());
            m_engine->followLinkAt(p.x(), p.y());
            // What the focus moving rolls out hears it after the press.
            m_engine->processEnteredFrames(false);
        });
    if (!m_stage)
        return;
    m_pressedButton = m_hoverButton;
    pointerEvent(m_pressedButton, Pointer::Press);
    guarded([&] { runEntered(); });
}

void PlayerCore::mouseUp(QPointF p)
{
    if (!m_stage)
        return;
    if (p != m_pointer)
        mouseMove(p);
    m_mouseIsDown = false;
    m_focusHighlight = false;
    if (m_engine)
        guarded([&] { m_engine->mouseButton(false); });
    if (!m_stage)
        return;
    const Hovered pressed = std::move(m_pressedButton);
    m_pressedButton = {};
    if (pressed && pressed.object == m_hoverButton.object) {
        pointerEvent(pressed, Pointer::Release);
        return;
    }
    pointerEvent(pressed, Pointer::ReleaseOutside);
    // What the pointer came onto with the button held rolls over now.
    if (m_hoverButton && m_hoverButton.object->isOnStage())
        pointerEvent(m_hoverButton, Pointer::RollOver);
}

void PlayerCore::contextClick(QPointF p)
{
    if (!m_stage)
        return;
    mouseMove(p);
    m_focusHighlight = false;
    changed();
}

void PlayerCore::mouseLeave()
{
    m_pointerInside = false;
    if (m_stage && m_hoverButton && m_hoverButton.object->isOnStage() && !m_pressedButton) {
        m_stage->setButtonState(*m_hoverButton.object, ButtonRecord::Up);
        changed();
    }
    m_hoverButton = {};
}

void PlayerCore::mouseWheel(int delta)
{
    if (m_engine)
        guarded([&] { m_engine->mouseWheel(delta); });
    changed();
}

bool PlayerCore::runKeyPress(int code)
{
    // The first button on stage whose condition names this key runs its
    // actions: one key press is one press, however many buttons know it.
    std::vector<std::shared_ptr<DisplayObject>> buttons;
    std::vector<DisplayObject*> pending{&m_stage->root()};
    for (std::size_t i = 0; i < pending.size() && i < 4096; ++i) {
        for (const auto& [depth, child] : pending[i]->children()) {
            if (child->kind() == DisplayObject::Kind::Button)
                buttons.push_back(child);
            pending.push_back(child.get());
        }
    }
    for (const auto& b : buttons) {
        const Button* def = b->button();
        if (m_keyTakenByButton || !def || !b->isOnStage())
            continue;
        DisplayObject* owner = b->parent() ? b->parent() : &m_stage->root();
        for (const auto& cond : def->actions)
            if (cond.keyCode() == code) {
                m_engine->runBlock(cond.actions, owner);
                m_keyTakenByButton = true;
            }
    }
    return m_keyTakenByButton;
}

bool PlayerCore::keyDown(int keyCode, char32_t ch)
{
    if (!m_stage)
        return false;
    m_keyTakenByButton = false;
    m_keyTyped = ch != 0;
    bool taken = false;
    // Space and Enter press what had the focus as the key went down, even
    // when the movie moves the focus on hearing the key.
    const std::shared_ptr<DisplayObject> focusedAtPress = m_engine ? m_engine->focus() : nullptr;
    if (m_engine && keyCode != 0)
        taken = guarded([&] {
            m_engine->keyEvent(keyCode, ch < 128 ? static_cast<int>(ch) : 0, true);
            runEntered();
        });
    const int code = buttonKeyCode(keyCode, ch);
    if (code == 0 || !m_stage || !m_engine) {
        changed();
        return taken;
    }
    guarded([&] {
        m_engine->beginFrame();
        taken = runKeyPress(code) || taken;
        runEntered();
        // Tab moves the keyboard focus once the movie has heard the key,
        // unless a button's keyPress took it.
        if (keyCode == 9 && m_stage && !m_keyTakenByButton) {
            m_focusHighlight = true;
            m_engine->tabFocus(m_engine->keysDown.count(16) > 0);
            runEntered();
            // The focused one shows over until the pointer moves elsewhere;
            // what the focus rolled out (or a disabled one) shows nothing.
            m_hoverButton = hovered(m_engine->shownOver.lock());
        }
    });
    // Space and Enter press the focused button (or clip acting as one) as a
    // click would, unless a button's keyPress took the key or it is
    // disabled; letting go of the key releases it.
    if ((keyCode == 32 || keyCode == 13) && !m_keyTakenByButton && !m_keyPressed && m_stage && m_engine) {
        const std::shared_ptr<DisplayObject>& focused = focusedAtPress;
        if (focused && focused->isOnStage() && !m_engine->mouseDisabled(*focused)
            && (focused->kind() == DisplayObject::Kind::Button
                || (focused->kind() == DisplayObject::Kind::Sprite && m_engine->hearsButtonEvents(*focused)))) {
            m_keyPressed = hovered(focused);
            m_keyPressedCode = keyCode;
            pointerEvent(m_keyPressed, Pointer::Press);
            taken = true;
        }
    }
    changed();
    return taken;
}

void PlayerCore::keyUp(int keyCode, char32_t ch)
{
    // What the key pressed hears the release before the movie hears the key go up.
    if (m_keyPressed && keyCode == m_keyPressedCode) {
        const Hovered pressed = std::move(m_keyPressed);
        m_keyPressed = {};
        pointerEvent(pressed, Pointer::Release);
    }
    if (m_engine && keyCode != 0)
        guarded([&] {
            m_engine->keyEvent(keyCode, ch < 128 ? static_cast<int>(ch) : 0, false);
            runEntered();
        });
    changed();
}

void PlayerCore::textInput(char32_t ch)
{
    if (!m_engine || m_keyTakenByButton)
        return;
    // A key that came without its character is a button's keyPress by what
    // it typed (a composed character is heard as itself); what no button
    // takes goes into the focused field.
    const int code = m_keyTyped ? 0 : buttonKeyCode(0, ch);
    if (!m_keyTyped && ch < 128)
        m_engine->lastAscii = static_cast<int>(ch); // what Key.getAscii tells from now on
    guarded([&] {
        m_engine->beginFrame();
        if (code == 0 || !runKeyPress(code))
            m_engine->typeText(QString::fromUcs4(&ch, 1));
        m_keyTakenByButton = false; // the next character is heard on its own
        runEntered();
    });
    changed();
}

void PlayerCore::textControl(TextControl control)
{
    if (!m_engine)
        return;
    using Edit = ScriptEngine::EditCommand;
    guarded([&] {
        m_engine->beginFrame();
        switch (control) {
        case TextControl::MoveLeft: m_engine->editFocused(Edit::Left); break;
        case TextControl::MoveRight: m_engine->editFocused(Edit::Right); break;
        case TextControl::Home: m_engine->editFocused(Edit::Home); break;
        case TextControl::End: m_engine->editFocused(Edit::End); break;
        case TextControl::SelectAll: m_engine->editFocused(Edit::SelectAll); break;
        case TextControl::Backspace: m_engine->editFocused(Edit::Backspace); break;
        case TextControl::Delete: m_engine->editFocused(Edit::Delete); break;
        case TextControl::Enter: m_engine->editFocused(Edit::Enter); break;
        case TextControl::Paste:
            // Pasting nothing leaves the selection as it is.
            if (!m_clipboard.empty())
                m_engine->typeText(QString::fromStdString(m_clipboard));
            break;
        }
        runEntered();
    });
    changed();
}

void PlayerCore::focusIn()
{
    m_focus = true;
}

void PlayerCore::focusOut()
{
    m_focus = false;
    // Keys held when the focus left are never released to the movie.
    if (m_engine)
        m_engine->keysDown.clear();
    // Nothing in the movie keeps the keyboard focus the player lost.
    if (m_engine && m_engine->focus())
        guarded([&] {
            m_engine->beginFrame();
            m_engine->setFocus(nullptr, true);
            runEntered();
        });
    changed();
}

// --------------------------------------------------------------- painting

void PlayerCore::render(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const
{
    if (m_stage)
        m_stage->render(painter, viewport, options);
    drawFocusHighlight(painter, viewport, options);
}

void PlayerCore::drawFocusHighlight(QPainter& painter, const QRectF& viewport, const RenderOptions& options) const
{
    if (!m_focusHighlight || !m_engine || !m_stage)
        return;
    const std::shared_ptr<DisplayObject> focused = m_engine->focus();
    if (!focused || focused->kind() == DisplayObject::Kind::EditText)
        return;
    for (const DisplayObject* o = focused.get(); o; o = o->parent())
        if (!o->visible())
            return;
    const QTransform full = focused->worldMatrix();
    // A button's frame goes around where it takes the pointer, whatever it shows.
    const QRectF bounds = focused->kind() == DisplayObject::Kind::Button ? m_stage->hitAreaOf(*focused, full)
                                                                         : m_stage->boundsOf(*focused, full);
    if (bounds.isEmpty())
        return;
    // A yellow frame three pixels wide just inside the object's bounds, over everything.
    const QTransform view = stageToViewport(m_stage->movie().stageRect(), viewport, options.scaleMode);
    const QRectF r = view.mapRect(bounds);
    const double w = 3 * std::abs(view.m11()) * 20;
    painter.save();
    painter.setClipRect(viewport, Qt::IntersectClip);
    const QColor yellow(255, 255, 0);
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), yellow);
    painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), yellow);
    painter.fillRect(QRectF(r.left(), r.top(), w, r.height()), yellow);
    painter.fillRect(QRectF(r.right() - w, r.top(), w, r.height()), yellow);
    painter.restore();
}

QPointF PlayerCore::viewportToStage(QPointF p, const QRectF& viewport, const RenderOptions& options) const
{
    return m_stage ? m_stage->viewportToStage(p, viewport, options) : p;
}

QImage renderFrame(const Movie& movie, int frame, QSize outSize, const RenderOptions& options)
{
    QSize size = outSize.isEmpty() ? movie.stageSize() : outSize;
    size = size.boundedTo(QSize(8192, 8192));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    // The caller owns the movie; the core only borrows it for this call.
    PlayerOptions inert;
    inert.scripts = false;
    inert.loop = false;
    PlayerCore core(std::shared_ptr<const Movie>(std::shared_ptr<const Movie>(), &movie), std::move(inert));
    Stage* stage = core.stage();
    core.advanceFrame();
    // Playing up to the frame lets sprites run their own timelines as a
    // viewer would see them; far frames are reached by a jump.
    constexpr int kMaxPlayedFrames = 2000;
    if (frame <= kMaxPlayedFrames)
        for (int i = 0; i < frame && stage->currentFrame() < frame && stage->isPlaying(); ++i)
            core.advanceFrame();
    if (stage->currentFrame() != frame)
        core.gotoFrame(frame);
    QPainter p(&img);
    core.render(p, QRectF(QPointF(0, 0), QSizeF(size)), options);
    return img;
}

} // namespace flash
