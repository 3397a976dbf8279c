#pragma once
// A small ActionScript 1/2 interpreter for timeline control.
//
// It runs the actions of frames and buttons far enough to drive timelines:
// stop, play, the goto family (with a target set by SetTarget or passed in a
// "path:frame" string), next and previous frame, and the common
// `clip.gotoAndStop(n)` method-call shape. Everything else is skipped by its
// declared length. getURL and fscommand are only reported to the host: the
// player opens and runs nothing itself.
//
// The code comes from untrusted movies: every read is bounded by the action
// block, jumps stay inside it, and a step budget ends runaway loops.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace flash {

// One timeline (the main movie or a sprite instance) as actions see it.
class ActionTimeline {
public:
    virtual ~ActionTimeline() = default;

    virtual void play() = 0;
    virtual void stop() = 0;
    // Frames counted from 0; out-of-range frames are the timeline's to clamp or ignore.
    virtual void gotoFrame(int frame) = 0;
    // False when the timeline has no such label.
    virtual bool gotoLabel(std::string_view label) = 0;
    virtual void nextFrame() = 0;
    virtual void prevFrame() = 0;
    virtual int currentFrame() const = 0;
    virtual int framesLoaded() const = 0;

    // Navigation for target paths; null when there is no such instance.
    virtual ActionTimeline* child(std::string_view instanceName) = 0;
    virtual ActionTimeline* parent() = 0;
};

// The player around the timelines.
class ActionHost {
public:
    virtual ~ActionHost() = default;

    virtual ActionTimeline* root() = 0;
    // A getURL, getURL2 or fscommand ("FSCommand:" prefix kept in `url`).
    virtual void requestUrl(const std::string& url, const std::string& target) = 0;
    virtual void toggleQuality() {}
    virtual void stopSounds() {}
};

struct ActionRunStats {
    int executed = 0; // actions run or skipped
    bool budgetExhausted = false;
    bool malformed = false; // the block ended inside an action
};

// Runs one action block (a DoAction body, a button condition's actions)
// with `self` as the timeline the actions belong to.
ActionRunStats runActions(std::span<const std::uint8_t> code, ActionTimeline& self, ActionHost& host,
    int swfVersion = 6);

// Resolves a target path ("/a/b", "_root.a", "../b", "_parent", "this",
// "_level0", a plain instance name) from `base`; null when it names nothing.
ActionTimeline* resolveTargetPath(std::string_view path, ActionTimeline& base, ActionHost& host);

// Upper bound of actions one block may run, loops included.
inline constexpr int kActionStepBudget = 200000;

} // namespace flash
