// The Stage object's properties: the stage's size as the movie sees it,
// how it is aligned and scaled in the player's view, and whether it is
// shown on the whole screen. Changes reach the Stage's listeners.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

namespace flash {

namespace {

// What scripts set on the Stage object, kept out of their reach.
struct StageHost : HostData {
    std::string align;
    std::string scaleMode = "showAll";
    std::string displayState = "normal";
};

// The settings an object holds; one that holds none reads as the defaults.
const StageHost& settingsOf(const ObjectPtr& stage)
{
    static const StageHost kDefaults;
    const auto* held = stage ? dynamic_cast<const StageHost*>(stage->host.get()) : nullptr;
    return held ? *held : kDefaults;
}

// The settings to write, made on the first write; an object that keeps
// another class's data takes none.
StageHost* writableSettingsOf(const ObjectPtr& stage)
{
    if (!stage)
        return nullptr;
    if (!stage->host)
        stage->host = std::make_shared<StageHost>();
    return dynamic_cast<StageHost*>(stage->host.get());
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The edges a text names, in the one order the player writes them; other
// letters are ignored.
std::string alignOf(std::string_view text)
{
    std::string out;
    for (const char edge : {'L', 'T', 'R', 'B'}) {
        for (const char ch : text) {
            if (std::toupper(static_cast<unsigned char>(ch)) == edge) {
                out += edge;
                break;
            }
        }
    }
    return out;
}

// The scale mode a text names, letter case ignored; any other text is the
// default one.
std::string scaleModeOf(std::string_view text)
{
    static constexpr std::array<const char*, 4> kModes{"showAll", "exactFit", "noBorder", "noScale"};
    for (const char* m : kModes)
        if (sameLetters(text, m))
            return m;
    return kModes[0];
}

// The stage's size as the movie sees it, in pixels.
int stageSize(ScriptEngine& e, const ObjectPtr& s, bool width)
{
    const bool noScale = settingsOf(s).scaleMode == "noScale";
    if (noScale && e.viewWidth > 0 && e.viewHeight > 0)
        return width ? e.viewWidth : e.viewHeight;
    // A movie loaded in place of the root brings its own size.
    const Movie* shown = e.stage().root().sourceMovie();
    const QRectF r = (shown ? *shown : e.movie()).stageRect();
    return static_cast<int>((width ? r.width() : r.height()) / 20);
}

Value stageWidth(ScriptEngine& e, const ObjectPtr& s, std::vector<Value>&)
{
    return Value(stageSize(e, s, true));
}

Value stageHeight(ScriptEngine& e, const ObjectPtr& s, std::vector<Value>&)
{
    return Value(stageSize(e, s, false));
}

Value stageAlign(ScriptEngine&, const ObjectPtr& s, std::vector<Value>&)
{
    return Value(settingsOf(s).align);
}

Value stageSetAlign(ScriptEngine& e, const ObjectPtr& s, std::vector<Value>& a)
{
    const std::string text = e.toString(a.empty() ? Value() : a[0]);
    if (StageHost* kept = writableSettingsOf(s))
        kept->align = alignOf(text);
    return Value();
}

Value stageScaleMode(ScriptEngine&, const ObjectPtr& s, std::vector<Value>&)
{
    return Value(settingsOf(s).scaleMode);
}

Value stageSetScaleMode(ScriptEngine& e, const ObjectPtr& s, std::vector<Value>& a)
{
    const std::string text = e.toString(a.empty() ? Value() : a[0]);
    const int w = stageSize(e, s, true), h = stageSize(e, s, false);
    if (StageHost* kept = writableSettingsOf(s))
        kept->scaleMode = scaleModeOf(text);
    // The stage the movie sees changed size: its listeners hear it.
    if (stageSize(e, s, true) != w || stageSize(e, s, false) != h) {
        std::vector<Value> args{Value("onResize")};
        e.call(e.get(s, "broadcastMessage"), s, args);
    }
    return Value();
}

Value stageDisplayState(ScriptEngine&, const ObjectPtr& s, std::vector<Value>&)
{
    return Value(settingsOf(s).displayState);
}

Value stageSetDisplayState(ScriptEngine& e, const ObjectPtr& s, std::vector<Value>& a)
{
    const std::string text = e.toString(a.empty() ? Value() : a[0]);
    const char* state = sameLetters(text, "normal")       ? "normal"
                        : sameLetters(text, "fullScreen") ? "fullScreen"
                                                          : nullptr;
    StageHost* kept = state ? writableSettingsOf(s) : nullptr;
    if (!kept || kept->displayState == state)
        return Value();
    kept->displayState = state;
    std::vector<Value> args{Value("onFullScreen"), Value(std::string_view(state) == "fullScreen")};
    e.call(e.get(s, "broadcastMessage"), s, args);
    return Value();
}

constexpr std::uint16_t kStageFlags = Property::DontEnum | Property::DontDelete;

// The size takes no writes.
const ClassMember kStageMembers[] = {
    classAccessor("width", stageWidth, nullptr, 5, kStageFlags),
    classAccessor("height", stageHeight, nullptr, 5, kStageFlags),
    classAccessor("align", stageAlign, stageSetAlign, 5, kStageFlags),
    classAccessor("scaleMode", stageScaleMode, stageSetScaleMode, 5, kStageFlags),
    classAccessor("displayState", stageDisplayState, stageSetDisplayState, 5, kStageFlags),
};

} // namespace

void ScriptEngine::installStage()
{
    const Value stageValue = get(global, "Stage");
    if (!stageValue.isObject())
        return;
    installMembers(*this, stageValue.o, kStageMembers);
}

} // namespace flash
