// The engine's side of the display list: the movie's frames and events,
// clip objects and their properties, target paths, and the MovieClip class.

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/ScriptEngine.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <cmath>
#include <numbers>

namespace flash {

namespace {

// Script depths start here inside the display list.
constexpr int kDepthOffset = 16384;

// A depth scripts may ask for, as the player allows them: the number wraps
// as a 32-bit integer (NaN and the infinities are 0), and from -16384 up to
// 2130690044; anything else makes or moves no clip.
bool scriptDepth(double d, int& out)
{
    const std::int32_t wrapped = toInt32(std::isfinite(d) ? d : 0.0);
    if (wrapped < -16384 || wrapped > 2130690044)
        return false;
    out = wrapped + kDepthOffset;
    return true;
}
// Rounds of frames queued by the frames' own scripts within one tick.
constexpr int kMaxRounds = 64;
constexpr std::size_t kMaxFramesPerCall = 4096;
constexpr std::size_t kCollectEvery = std::size_t(8) << 20;
// Timer calls within one tick, however short the intervals.
constexpr int kMaxTimerCallsPerTick = 4096;
// An interval comes round no more often than this: the clock intervals
// run on counts in steps of about ten milliseconds.
constexpr double kShortestIntervalMs = 10;
// Timers one movie may keep at once.
constexpr std::size_t kMaxTimers = 10000;

// While a timer's call runs on the movie's own clock, the time it fell due
// at stands for the engine's time (getTimer, the timers it sets).
struct FiringAt {
    const ScriptEngine* engine = nullptr;
    double at = 0;
};
thread_local FiringAt t_firing;

class FiringClock {
public:
    FiringClock(const ScriptEngine& e, double at) : m_saved(t_firing)
    {
        if (at >= 0)
            t_firing = {&e, at};
    }
    ~FiringClock() { t_firing = m_saved; }
    FiringClock(const FiringClock&) = delete;
    FiringClock& operator=(const FiringClock&) = delete;

private:
    FiringAt m_saved;
};

double arg(std::vector<Value>& a, std::size_t i, ScriptEngine& e)
{
    return i < a.size() ? e.toNumber(a[i]) : std::nan("");
}

// The screen a movie plays on: its view, and what System.capabilities says of it.
void tellScreen(ScriptEngine& e, int width, int height)
{
    e.viewWidth = width;
    e.viewHeight = height;
    const Value caps = e.getMember(e.getMember(Value(e.global), "System"), "capabilities");
    if (!caps.isObject())
        return;
    e.put(caps.o, "screenResolutionX", Value(width));
    e.put(caps.o, "screenResolutionY", Value(height));
    std::string server = e.toString(e.get(caps.o, "serverString"));
    if (const auto at = server.find("R=1024x768"); at != std::string::npos)
        server.replace(at, 10, "R=" + std::to_string(width) + "x" + std::to_string(height));
    e.put(caps.o, "serverString", Value(server));
}

} // namespace

ScriptEngine::ScriptEngine(Stage& stage, ScriptEngineOptions options) : m_stage(stage), m_limits(options.limits)
{
    m_version = m_stage.movie().version();
    namesAnyCase = m_version < 7;
    m_emptySprite = std::make_unique<Sprite>(0);
    m_frameStart = std::chrono::steady_clock::now();
    installBuiltins();
    installPackages();
    installClipClass();
    installPlayerClasses();
    // The built-in classes are made by Function, and say so.
    const Property* functionClass = global->findOwn(key("Function"));
    const Value functionCtor = functionClass ? functionClass->value : Value();
    for (auto& [name, p] : global->props) {
        const Value& v = p.value;
        if (v.isObject() && v.o->isFunction() && v.o->findOwn(key("prototype")) && !v.o->findOwn(key("constructor")))
            v.o->setOwn(key("constructor"), "constructor", functionCtor, Property::DontEnum);
    }
    // The player's version, as movies read it from the main timeline.
    clipObject(root())->setOwn("$version", "$version", Value("LNX 32,0,0,0"));
    m_stage.setRecordEnteredFrames(true);
    m_stage.setHearsUnload([this](const DisplayObject& o) { return hearsUnload(o); });
    m_stage.setOnWatchedLeaving([this](const std::shared_ptr<DisplayObject>& o) {
        if (o == m_focus.lock())
            loseFocus(o);
    });
    m_stage.setRecordEnterFrameEvents(true);
    loadBaseFolder = std::move(options.loadBaseFolder);
    movieAddress = options.movieAddress.empty() ? options.movieUrl : std::move(options.movieAddress);
    movieUrl = std::move(options.movieUrl);
    fetcher = std::move(options.fetcher);
    randomState = options.randomSeed;
    sharedObjectFolder = std::move(options.sharedObjectFolder);
    outside = std::move(options.outside);
    if (std::isfinite(options.pixelScale) && options.pixelScale > 0)
        pixelScale = std::clamp(options.pixelScale, 0.01, 100.0);
    if (options.screenWidth > 0 && options.screenHeight > 0)
        tellScreen(*this, options.screenWidth, options.screenHeight);
}

ScriptEngine::~ScriptEngine()
{
    m_stage.setHearsUnload(nullptr);
    m_stage.setOnWatchedLeaving(nullptr);
    // Shared objects are written as the movie goes, as the player does on unload.
    flushSharedObjects();
    // Objects refer to each other in cycles (prototypes and constructors,
    // closures and their scopes): empty them all so the memory goes.
    std::vector<ObjectPtr> live;
    eachMade([&live](const ObjectPtr& o) { live.push_back(o); });
    for (auto& o : live)
        o->clear();
    // What outlives the engine (held by its owner, or by the members below)
    // must not reach back into its list when it dies.
    for (Object* o = m_made; o;) {
        Object* const next = o->nextMade;
        o->nextMade = nullptr;
        o->prevMade = nullptr;
        o = next;
    }
    m_made = nullptr;
}

double ScriptEngine::nowMs() const
{
    if (clock)
        return clock();
    if (t_firing.engine == this)
        return t_firing.at;
    const double rate = movie().frameRate() > 0 ? movie().frameRate() : 12;
    return m_ticks * 1000.0 / rate;
}

void ScriptEngine::beginFrame()
{
    m_frameStart = std::chrono::steady_clock::now();
    m_budgetHit = m_halted;
    // Values one frame's blocks leave on the stack are there for the next
    // block of that frame only.
    if (m_depth == 0)
        m_stack.clear();
    // Cycles go between frames, once the scripts made enough since the last
    // walk to be worth one (a walk costs about what the objects count).
    if (m_depth == 0 && m_chargedSinceCollect > std::max(kCollectEvery, m_measured / 2))
        collectCycles();
}

void ScriptEngine::processEnteredFrames(bool focusRolls)
{
    // Frames whose scripts jump about queue more frames: the rounds and the
    // frames run per call are both bounded.
    std::size_t total = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!m_budgetHit)
            hearFocusLeaving();
        std::vector<EnteredFrame> entered = m_stage.takeEnteredFrames();
        // The timelines' warnings show in the trace output, before the frames' scripts.
        for (const std::string& warning : m_stage.takeWarnings())
            if (onTrace)
                onTrace(warning);
        if (entered.empty() || m_budgetHit || total + entered.size() > kMaxFramesPerCall) {
            dropUnloadEntries(entered);
            break;
        }
        total += entered.size();
        syncTextVariables();
        // What a script's jump took off hears its unload before the frames
        // the jump entered run their scripts.
        if (std::exchange(m_jumpRemoved, false))
            runUnloads();
        runFrames(std::move(entered));
        runUnloads();
    }
    runUnloads();
    dropUnloadEntries(m_stage.takeEnteredFrames());
    syncTextVariables();
    if (focusRolls && !m_focusRolls.empty() && !m_budgetHit)
        runFocusRolls();
}

namespace {

// A field's variable set by script, kept on its object under a name no
// property lookup produces.
const std::string kVariableSlot("\x01variable");
// The object a bound field's text was last taken from.
const std::string kShownSlot("\x01shown");
// Set once a field has had its one chance to give an unset variable its text.
const std::string kSeededSlot("\x01seeded");

const std::string kHtmlSlot("\x01html");
// The field's style sheet, and the markup it was last given while it had one.
const std::string kStyleSheetSlot("\x01styleSheet");
const std::string kStyledHtmlSlot("\x01styledHtml");
const std::string kTextColorSlot("\x01tf.textColor");
const std::string kBorderColorSlot("\x01tf.borderColor");
const std::string kBackgroundColorSlot("\x01tf.backgroundColor");
const std::string kColorSlot("\x01color");

// Lines of the field's text (twips each) and how many show from line `from` (0-based) in its height.
struct FieldLines {
    std::vector<double> heights;
    double visible = 0;
    int shownFrom(std::size_t from) const
    {
        double used = 0;
        int n = 0;
        for (std::size_t i = from; i < heights.size() && used + heights[i] <= visible + 1e-6; ++i, ++n)
            used += heights[i];
        return std::max(n, 1);
    }
    // The last first line that still shows the text's end: maxscroll.
    int maxScroll() const
    {
        double used = 0;
        std::size_t n = 0;
        while (n < heights.size() && used + heights[heights.size() - 1 - n] <= visible + 1e-6)
            used += heights[heights.size() - 1 - n++];
        return static_cast<int>(std::max<std::size_t>(heights.size() - std::max<std::size_t>(n, 1), 0)) + 1;
    }
};

FieldLines fieldLines(ScriptEngine& e, DisplayObject& field)
{
    FieldLines out;
    const auto* def = static_cast<const EditText*>(field.character());
    if (!def)
        return out;
    e.fieldTextSize(field, &out.heights);
    out.visible = def->bounds.height() - 80; // inside the two-pixel gutters
    return out;
}

double maxHScroll(ScriptEngine& e, DisplayObject& field)
{
    const auto* def = static_cast<const EditText*>(field.character());
    if (!def)
        return 0;
    return std::max(0.0, std::floor(e.fieldTextSize(field).first + 4 - def->bounds.width() / 20));
}

// A field's html flag: as set by script, else as its definition has it.
bool fieldHtml(ScriptEngine& e, DisplayObject& field)
{
    if (Property* p = e.clipObject(&field)->findOwn(kHtmlSlot))
        return p->value.kind == Value::Kind::Bool && p->value.b;
    const auto* def = static_cast<const EditText*>(field.character());
    return def && def->html;
}

// The style sheet a field was given, if any.
ObjectPtr fieldStyleSheet(ScriptEngine& e, DisplayObject& field)
{
    const Property* p = e.clipObject(&field)->findOwn(kStyleSheetSlot);
    return p && p->value.isObject() ? p->value.o : nullptr;
}

// The text of an HTML string; false when the markup is broken (an unquoted attribute, say).
bool parseHtml(const std::string& html, std::string& text)
{
    text.clear();
    std::size_t i = 0;
    auto entity = [&](std::size_t at, std::string& out) {
        static const std::pair<const char*, const char*> names[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
        for (const auto& [n, v] : names)
            if (html.compare(at, std::strlen(n), n) == 0) {
                out += v;
                return std::strlen(n);
            }
        out += '&';
        return std::size_t(1);
    };
    while (i < html.size()) {
        const char ch = html[i];
        if (ch == '&') {
            i += entity(i, text);
            continue;
        }
        if (ch != '<') {
            text += ch;
            ++i;
            continue;
        }
        // A tag left open ends the markup: the text before it stays.
        const std::size_t close = html.find('>', i);
        if (close == std::string::npos)
            return true;
        const std::string tag = html.substr(i + 1, close - i - 1);
        i = close + 1;
        std::size_t k = 0;
        while (k < tag.size() && tag[k] != ' ' && tag[k] != '/')
            ++k;
        std::string name = tag.substr(0, k);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "br")
            text += '\r';
        // Attributes: name="value" or name='value'.
        while (k < tag.size()) {
            while (k < tag.size() && (tag[k] == ' ' || tag[k] == '/'))
                ++k;
            const std::size_t eq = tag.find('=', k);
            if (k >= tag.size() || eq == std::string::npos)
                break;
            k = eq + 1;
            if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\''))
                return false;
            const std::size_t end = tag.find(tag[k], k + 1);
            if (end == std::string::npos)
                return false;
            k = end + 1;
        }
    }
    return true;
}

std::string fieldVariable(ScriptEngine& e, DisplayObject& field)
{
    if (Property* p = e.clipObject(&field)->findOwn(kVariableSlot))
        return p->value.isString() ? p->value.str() : std::string();
    const auto* def = static_cast<const EditText*>(field.character());
    return def ? def->variableName : std::string();
}

} // namespace

// The object and name a text field's variable ("a.b.c", "/a/b:c") names, from the field's parent.
static bool variableSlot(ScriptEngine& e, DisplayObject& field, ObjectPtr& holder, std::string& name)
{
    std::string path = fieldVariable(e, field);
    if (path.empty() || !field.parent())
        return false;
    DisplayObject* base = field.parent();
    const auto colon = path.rfind(':');
    const auto cut = colon != std::string::npos ? colon : path.rfind('.');
    if (cut != std::string::npos) {
        base = e.resolvePath(std::string_view(path).substr(0, cut), base);
        path = path.substr(cut + 1);
    }
    if (!base || path.empty())
        return false;
    holder = e.clipObject(base);
    name = path;
    return true;
}

bool ScriptEngine::getTextProperty(DisplayObject& field, const std::string& k, Value& out)
{
    // The variable's getter and toString may remove the field.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(field);
    if (k == key("html")) {
        out = Value(fieldHtml(*this, field));
        return true;
    }
    if (k == key("textColor") || k == key("borderColor") || k == key("backgroundColor")) {
        // Colours are kept as 24-bit RGB; a field shows its definition's until set.
        const std::string slot = k == key("textColor")     ? kTextColorSlot
                                 : k == key("borderColor") ? kBorderColorSlot
                                                           : kBackgroundColorSlot;
        if (const Property* p = clipObject(&field)->findOwn(slot)) {
            out = p->value;
            return true;
        }
        const auto* def = static_cast<const EditText*>(field.character());
        std::uint32_t rgb = 0;
        if (k == key("backgroundColor"))
            rgb = 0xffffff;
        else if (k == key("textColor") && def)
            rgb = (static_cast<std::uint32_t>(def->color.r) << 16) | (static_cast<std::uint32_t>(def->color.g) << 8)
                  | def->color.b;
        out = Value(static_cast<double>(rgb));
        return true;
    }
    if (k == key("styleSheet")) {
        const Property* sheet = clipObject(&field)->findOwn(kStyleSheetSlot);
        out = sheet && sheet->value.isObject() ? sheet->value : Value();
        return true;
    }
    if (k == key("htmlText") && fieldStyleSheet(*this, field)) {
        // A styled field answers with the markup it was given, as given.
        const Property* given = clipObject(&field)->findOwn(kStyledHtmlSlot);
        out = given && given->value.isString() ? given->value : checkString(fieldHtmlText(field));
        return true;
    }
    if (k == key("htmlText") && fieldHtml(*this, field)) {
        out = checkString(fieldHtmlText(field));
        return true;
    }
    if (k == key("text") || k == key("htmlText")) {
        ObjectPtr holder;
        std::string name;
        // A variable that is there, even undefined, shows at once; the
        // field keeps its text while its variable is not there at all.
        if (variableSlot(*this, field, holder, name) && hasProperty(holder, name)) {
            const Value v = get(holder, name);
            const ObjectPtr self = clipObject(&field);
            const Property* shown = self->findOwn(kShownSlot);
            if (!shown || !strictEquals(shown->value, v)) {
                self->setOwn(kShownSlot, kShownSlot, v, Property::DontEnum);
                keepFieldText(field, QString::fromStdString(toString(v)));
            }
        }
        out = checkString(field.text().toStdString());
        return true;
    }
    if (k == key("variable")) {
        // An unbound field reads null, one bound to "" reads "".
        const Property* given = clipObject(&field)->findOwn(kVariableSlot);
        const std::string v = fieldVariable(*this, field);
        out = v.empty() && !(given && given->value.isString()) ? Value::null() : Value(v);
        return true;
    }
    if (k == key("hscroll") || k == key("maxhscroll")) {
        // The text scrolls sideways by as many pixels as it runs past the field's gutters.
        const double most = maxHScroll(*this, field);
        out = Value(k == key("maxhscroll") ? most : std::min(field.hscroll(), most));
        return true;
    }
    if (k == key("scroll") || k == key("maxscroll") || k == key("bottomScroll")) {
        const FieldLines lines = fieldLines(*this, field);
        const int most = lines.maxScroll();
        const int at = std::min(field.scrollLine() + 1, most);
        out = Value(
            static_cast<double>(k == key("maxscroll") ? most
                                : k == key("scroll")  ? at
                                                      : at + lines.shownFrom(static_cast<std::size_t>(at - 1)) - 1));
        return true;
    }
    if (k == key("textWidth") || k == key("textHeight")) {
        const auto [w, h] = fieldTextSize(field);
        out = Value(k == key("textWidth") ? w : h);
        return true;
    }
    if (k == key("length")) {
        out = Value(static_cast<double>(field.text().size()));
        return true;
    }
    return false;
}

namespace {

// A scrolled field whose text shrinks scrolls back to what the text has
// left: growing again, it stays there. Fields never scrolled skip the layout.
void keepScrollInText(ScriptEngine& e, DisplayObject& field)
{
    if (field.scrollLine() > 0)
        field.setScrollLine(std::clamp(field.scrollLine(), 0, fieldLines(e, field).maxScroll() - 1));
}

} // namespace

void ScriptEngine::keepFieldText(DisplayObject& field, QString text, std::vector<std::uint16_t>* charFormats)
{
    // Each character as UTF-16 with its format's index.
    const std::size_t bytes = static_cast<std::size_t>(text.size()) * (sizeof(QChar) + sizeof(std::uint16_t));
    // A script filling fields looks at the frame's clock at each one (each
    // may be laid out at length); text typed between frames does not.
    if (m_running)
        checkBudget();
    if (bytes > field.keptTextBytes())
        charge(bytes - field.keptTextBytes());
    if (charFormats)
        field.setCharFormats(std::move(*charFormats));
    field.keepText(text, bytes, m_keptBytes);
}

void ScriptEngine::setFieldText(DisplayObject& field, const std::string& s)
{
    keepFieldText(field, QString::fromStdString(s));
    resetFieldFormats(field);
    ObjectPtr holder;
    std::string name;
    if (variableSlot(*this, field, holder, name)) {
        put(holder, name, Value(s));
        // What the variable holds now (a read-only one keeps its value)
        // is what the field's text stands for.
        clipObject(&field)->setOwn(kShownSlot, kShownSlot, get(holder, name), Property::DontEnum);
    }
    autoSizeField(field);
}

bool ScriptEngine::setTextProperty(DisplayObject& field, const std::string& k, const Value& v0)
{
    // The value's toString and the variable's setter may remove the field.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(field);
    const Value v = v0;
    if (k == key("html")) {
        clipObject(&field)->setOwn(kHtmlSlot, kHtmlSlot, Value(toBool(v)), Property::DontEnum);
        return true;
    }
    if (k == key("textColor") || k == key("borderColor") || k == key("backgroundColor")) {
        const std::string slot = k == key("textColor")     ? kTextColorSlot
                                 : k == key("borderColor") ? kBorderColorSlot
                                                           : kBackgroundColorSlot;
        const double n = toNumber(v);
        const std::uint32_t rgb =
            std::isfinite(n)
                ? static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(std::trunc(n), 4294967296.0)))
                      & 0xffffffu
                : 0u;
        clipObject(&field)->setOwn(slot, slot, Value(static_cast<double>(rgb)), Property::DontEnum);
        // The text colour is the colour of all the text, and of the text to come.
        if (k == key("textColor")) {
            clipObject(&field)->setOwn(kColorSlot, kColorSlot, Value(static_cast<double>(rgb)), Property::DontEnum);
            std::vector<FieldFormat> formats = field.fieldFormats();
            for (FieldFormat& f : formats)
                if (f.color)
                    f.color = rgb;
            field.setFieldFormats(std::move(formats));
        }
        updateFieldLook(field);
        return true;
    }
    if (k == key("styleSheet")) {
        // Any object but a clip; anything else takes the sheet away, and
        // with it the markup the field was given.
        const bool sheet = v.isObject() && !clipOf(v);
        clipObject(&field)->setOwn(kStyleSheetSlot, kStyleSheetSlot, sheet ? v : Value(), Property::DontEnum);
        const Property* given = clipObject(&field)->findOwn(kStyledHtmlSlot);
        if (!sheet)
            clipObject(&field)->setOwn(kStyledHtmlSlot, kStyledHtmlSlot, Value(), Property::DontEnum);
        else if (given && given->value.isString())
            setTextProperty(field, key("htmlText"), Value(given->value)); // styled anew
        return true;
    }
    const ObjectPtr sheet = fieldStyleSheet(*this, field);
    // With a style sheet, text and htmlText both take markup.
    if ((k == key("htmlText") && fieldHtml(*this, field)) || ((k == key("text") || k == key("htmlText")) && sheet)) {
        std::string text;
        const std::string html = toString(v);
        // Broken markup (an unquoted attribute, say) leaves the field empty.
        const bool valid = parseHtml(html, text);
        if (!valid)
            text.clear();
        setFieldText(field, text);
        if (valid)
            setFieldHtmlText(field, QString::fromStdString(html), sheet);
        if (sheet)
            clipObject(&field)->setOwn(kStyledHtmlSlot, kStyledHtmlSlot, Value(html), Property::DontEnum);
        autoSizeField(field);
        keepScrollInText(*this, field);
        return true;
    }
    if (k == key("text") || k == key("htmlText")) {
        setFieldText(field, toString(v));
        keepScrollInText(*this, field);
        return true;
    }
    if (k == key("scroll")) {
        // The first line shown, counted from 1: a whole 32-bit number whose
        // line index (one less, wrapping) is kept within the text.
        const double n = toNumber(v);
        const std::int32_t whole = std::isfinite(n) ? static_cast<std::int32_t>(static_cast<std::uint32_t>(
                                       static_cast<std::int64_t>(std::fmod(std::trunc(n), 4294967296.0))))
                                                    : 0;
        const std::int32_t index = static_cast<std::int32_t>(static_cast<std::uint32_t>(whole) - 1u);
        const int most = fieldLines(*this, field).maxScroll();
        field.setScrollLine(std::clamp(index, 0, most - 1));
        return true;
    }
    if (k == key("hscroll")) {
        // A whole 32-bit number, within what the text can scroll.
        const double n = toNumber(v);
        const double whole =
            std::isfinite(n) ? static_cast<double>(static_cast<std::int32_t>(
                static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(std::trunc(n), 4294967296.0)))))
                             : 0.0;
        const double kept = std::clamp(whole, 0.0, maxHScroll(*this, field));
        field.setHScroll(kept);
        return true;
    }
    if (k == key("variable")) {
        // A new binding shows its variable. Without one (no name, or an
        // unset variable) the field shows its text as its definition gives
        // it, and an unset variable takes that text unless it is empty.
        const ObjectPtr self = clipObject(&field);
        self->setOwn(kVariableSlot, kVariableSlot, v.isNullish() ? Value() : Value(toString(v)), Property::DontEnum);
        self->setOwn(kSeededSlot, kSeededSlot, Value(true), Property::DontEnum);
        self->removeOwn(kShownSlot);
        ObjectPtr holder;
        std::string name;
        const bool bound = variableSlot(*this, field, holder, name);
        if (bound && hasProperty(holder, name)) {
            const Value current = get(holder, name);
            self->setOwn(kShownSlot, kShownSlot, current, Property::DontEnum);
            keepFieldText(field, QString::fromStdString(toString(current)));
            return true;
        }
        if (const auto* def = static_cast<const EditText*>(field.character()); def && !def->html)
            keepFieldText(field, def->initialText);
        if (bound && !field.text().isEmpty())
            put(holder, name, Value(field.text().toStdString()));
        return true;
    }
    return false;
}

// Fields bound to variables show them; a field whose variable is unset sets it from its text.
void ScriptEngine::syncTextVariables()
{
    // The fields are listed first and held: the variables' getters, setters
    // and toString methods may change the display list.
    std::vector<std::shared_ptr<DisplayObject>> fields;
    std::vector<DisplayObject*> pending{root()};
    for (std::size_t i = 0; i < pending.size() && i < 200000; ++i)
        for (const auto& [d, child] : pending[i]->children()) {
            pending.push_back(child.get());
            if (child->kind() == DisplayObject::Kind::EditText)
                fields.push_back(child);
        }
    // Each variable's getter, setter or toString is a script of its own.
    const auto sync = [this](const std::shared_ptr<DisplayObject>& child) {
        ObjectPtr holder;
        std::string name;
        if (!variableSlot(*this, *child, holder, name))
            return;
        const ObjectPtr self = clipObject(child.get());
        if (!hasProperty(holder, name)) {
            // A field placed with text gives it to its unset variable, once:
            // later the field keeps its text while the variable is gone.
            const bool seeded = self->findOwn(kSeededSlot);
            self->setOwn(kSeededSlot, kSeededSlot, Value(true), Property::DontEnum);
            if (!seeded && !child->text().isEmpty())
                put(holder, name, Value(child->text().toStdString()));
            return;
        }
        self->setOwn(kSeededSlot, kSeededSlot, Value(true), Property::DontEnum);
        const Value v = get(holder, name);
        // The field takes its text again only when the variable changes:
        // an object keeps the text it gave when it was put there, and
        // text set on the field stays while its variable is read-only.
        const Property* shown = self->findOwn(kShownSlot);
        if (shown && strictEquals(shown->value, v))
            return;
        self->setOwn(kShownSlot, kShownSlot, v, Property::DontEnum);
        keepFieldText(*child, QString::fromStdString(toString(v)));
    };
    for (const std::shared_ptr<DisplayObject>& child : fields)
        if (child->isOnStage() && !m_budgetHit)
            shielded([&] { sync(child); });
}

bool ScriptEngine::hearsUnload(const DisplayObject& clip)
{
    std::vector<const DisplayObject*> pending{&clip};
    for (std::size_t i = 0; i < pending.size() && i < 10000; ++i) {
        const DisplayObject* o = pending[i];
        if (o->kind() != DisplayObject::Kind::Sprite)
            continue;
        if (o->clipEvents() & ClipAction::Unload)
            return true;
        auto it = m_clipObjects.find(o);
        // Looked up without running getters: the display list is changing.
        if (it != m_clipObjects.end() && it->second->clip.lock().get() == o
            && holdsFunction(it->second.get(), "onUnload"))
            return true;
        for (const auto& [d, child] : o->children())
            pending.push_back(child.get());
    }
    return false;
}

// Sprites the timelines removed hear their unload event, handlers and all.
void ScriptEngine::runUnloads()
{
    for (int round = 0; round < 8 && m_stage.removedCount() > 0; ++round) {
        const std::vector<std::shared_ptr<DisplayObject>> removed = m_stage.takeRemoved();
        for (const auto& clip : removed) {
            if (m_budgetHit)
                break;
            hearUnload(clip);
        }
        // Clips kept for their handlers leave with the next frame.
        for (const auto& clip : removed)
            dropParked(clip);
    }
    for (const auto& clip : m_stage.takeRemoved())
        dropParked(clip);
}

void ScriptEngine::hearUnload(const std::shared_ptr<DisplayObject>& clip)
{
    auto actions = clip->sharedClipActions();
    if (actions)
        for (const ClipAction& a : *actions)
            if (a.events & ClipAction::Unload)
                runBlockOn(a.actions, clip, actions);
    auto it = m_clipObjects.find(clip.get());
    if (it != m_clipObjects.end() && it->second->clip.lock() == clip)
        callHandler(it->second, "onUnload");
}

// Unload events that will not run: the clips kept for them leave all the same.
void ScriptEngine::dropUnloadEntries(const std::vector<EnteredFrame>& entered)
{
    for (const EnteredFrame& e : entered)
        if (e.unloadEvent && e.target)
            dropParked(e.target);
}

void ScriptEngine::dropParked(const std::shared_ptr<DisplayObject>& clip)
{
    m_stage.markUnloaded(clip);
}

void ScriptEngine::runInitActions(const EnteredFrame& e)
{
    // A loaded movie's run on its own root.
    DisplayObject* self = e.target ? e.target.get() : root();
    const Movie* from = self->sourceMovie();
    DisplayObject* on = root();
    if (from)
        for (DisplayObject* o = self; o; o = o->parent())
            if (o->isLoadedRoot()) {
                on = o;
                break;
            }
    // Held: an init action may unload the level it runs on.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(*on);
    const Timeline* timeline = self->timeline();
    if (!held || !timeline)
        return;
    const Movie& movie = movieOf(self);
    // The main timeline's init actions act as its frames are read: those of
    // the frames a goto passes over too, and each tag once. One whose sprite
    // was not yet defined when it was read waits for the timeline to come
    // back to its frame once the definition has been read.
    const bool mainTimeline = self == on;
    int& reached = m_initReached.try_emplace(from, -1).first->second;
    const int before = mainTimeline ? reached : -1;
    const int first = mainTimeline && e.frame > before ? before + 1 : e.frame;
    for (int f = first; f <= e.frame && f < timeline->frameCount(); ++f)
        for (const InitAction& init : timeline->frames[static_cast<std::size_t>(f)].initActions) {
            const Movie::Definition* def = movie.definedAt(init.spriteId);
            if (!def || (def->tagOrder > init.tagOrder && def->frame > before))
                continue;
            if (m_initDone.insert({from, init.tagOrder}).second)
                runBlockOn(init.actions, held);
        }
    if (mainTimeline)
        reached = std::max(reached, e.frame);
}

void ScriptEngine::runFrames(std::vector<EnteredFrame> entered)
{
    // Init actions of every frame entered run before any frame action.
    for (const EnteredFrame& e : entered)
        if (e.data && !e.continued && onFrameEntered)
            onFrameEntered(e);
    for (const EnteredFrame& e : entered)
        if (e.data && !e.continued)
            runInitActions(e);
    // Clips just placed: every initialize event first, then every
    // construct event with the class constructor, each in the order placed.
    for (const EnteredFrame& e : entered)
        if (e.placed && e.target && e.target.get() != root() && e.target->isOnStage() && !e.target->constructed())
            clipHandlers(e.target.get(), ClipAction::Initialize, nullptr);
    for (const EnteredFrame& e : entered)
        if (e.placed && e.target && e.target.get() != root() && e.target->isOnStage())
            constructClip(e.target.get(), true);
    for (const EnteredFrame& e : entered) {
        if (e.enterFrameEvent) {
            // A clip's enterFrame, just before the frame it enters; one the
            // timeline took off meanwhile hears no more of them.
            if (e.target && (e.target.get() == root() || (e.target->isOnStage() && !e.target->parked()))
                && ((e.target->clipEvents() & ClipAction::EnterFrame) || m_clipObjects.count(e.target.get())))
                clipHandlers(e.target.get(), ClipAction::EnterFrame, "onEnterFrame");
            continue;
        }
        if (e.unloadEvent) {
            if (e.target && !m_budgetHit)
                hearUnload(e.target);
            if (e.target)
                dropParked(e.target);
            continue;
        }
        if (!e.data)
            continue;
        DisplayObject* self = e.target ? e.target.get() : root();
        // A clip its parent's frame took off this tick runs no more frames,
        // though it waits on stage for its unload handlers.
        if (self != root() && (!self->isOnStage() || self->parked()))
            continue;
        // A clip just placed, attached, duplicated or given a loaded movie
        // hears its load before its first frame's actions run, so those
        // actions read what the load handlers set.
        if (e.placed && self != root())
            clipHandlers(self, ClipAction::Load, "onLoad");
        if (self != root() && !self->isOnStage())
            continue;
        for (const Bytes& code : e.actionRange())
            runBlock(code, self);
    }
    // The main timeline hears its load once its first frame and those of
    // the clips it placed have run.
    for (const EnteredFrame& e : entered)
        if (e.placed && e.target.get() == root() && !e.continued) {
            clipHandlers(root(), 0, "onLoad");
            break;
        }
}

// A clip just placed: the class registered for its symbol becomes its
// prototype, and the constructor runs before its frame actions.
void ScriptEngine::constructClip(DisplayObject* clip, bool initialized)
{
    if (clip->constructed())
        return;
    clip->markConstructed();
    ObjectPtr o = clipObject(clip);
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(*clip);
    // Its initialize (unless they ran already, see runFrames) and construct
    // events come before its class constructor.
    clipHandlers(clip, initialized ? ClipAction::Construct : ClipAction::Initialize | ClipAction::Construct, nullptr);
    // Only movie clips take a registered class; a button stays a Button.
    // The class registered for the symbol's name in the clip's own movie.
    if (clip->character() && clip->character()->kind == Character::Kind::Sprite)
        if (const ObjectPtr ctor = registeredClassFor(movieOf(clip), clip->characterId()))
            shielded([&] {
                const Value proto = get(ctor, "prototype");
                if (proto.isObject())
                    o->proto = proto.o;
                // As `new` would leave them.
                o->setOwn(key("__constructor__"), "__constructor__", Value(ctor), Property::DontEnum);
                o->setOwn(key("constructor"), "constructor", Value(ctor), Property::DontEnum);
                call(Value(ctor), o, {});
            });
    clipHandlers(clip, 0, "onConstruct");
}

void ScriptEngine::clipHandlers(DisplayObject* clip, std::uint32_t events, const char* handler)
{
    if (!clip || m_budgetHit)
        return;
    std::shared_ptr<DisplayObject> keep = m_stage.handleOf(*clip);
    std::shared_ptr<const std::vector<ClipAction>> actions = clip->sharedClipActions();
    if (actions)
        for (const ClipAction& a : *actions)
            if (a.events & events)
                runBlock(a.actions, clip, actions);
    if (handler && clip->isOnStage())
        callHandler(clipObject(clip), handler);
}

void ScriptEngine::callHandler(const ObjectPtr& object, const char* name)
{
    // Held: the caller's reference may sit in a table a getter changes.
    const ObjectPtr o = object;
    // The lookup is a script too: a getter or __resolve may answer it.
    shielded([&] {
        const Value fn = get(o, name);
        if (fn.isObject() && fn.o->isFunction())
            call(fn, o, {});
    });
}

void ScriptEngine::clipEvent(std::uint32_t events, const char* handler)
{
    // Children before their parent; among siblings the top-most first.
    // The main timeline's tree, then each level's, every root after its clips.
    std::vector<std::shared_ptr<DisplayObject>> clips;
    std::vector<std::shared_ptr<DisplayObject>> roots{m_stage.rootHandle()};
    for (const auto& [n, level] : m_stage.levels())
        roots.push_back(level);
    for (const auto& top : roots) {
        // A walk parents first, bottom-most sibling first, read backwards.
        std::vector<std::shared_ptr<DisplayObject>> walk;
        std::vector<std::shared_ptr<DisplayObject>> pending{top};
        while (!pending.empty() && walk.size() < 200000) {
            std::shared_ptr<DisplayObject> o = std::move(pending.back());
            pending.pop_back();
            if (o != top && o->kind() == DisplayObject::Kind::Sprite)
                walk.push_back(o);
            for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
                pending.push_back(it->second);
        }
        clips.insert(clips.end(), walk.rbegin(), walk.rend());
        clips.push_back(top);
    }
    for (const auto& c : clips) {
        if (!c->isOnStage() && c != m_stage.rootHandle())
            continue;
        const bool hasHandler = (c->clipEvents() & events) != 0;
        auto it = m_clipObjects.find(c.get());
        if (!hasHandler && it == m_clipObjects.end())
            continue;
        clipHandlers(c.get(), events, handler);
    }
    if (handler) {
        std::string h(handler);
        std::vector<ObjectPtr>& listeners = h.rfind("onMouse", 0) == 0 ? mouseListeners : keyListeners;
        if (h.rfind("onMouse", 0) == 0 || h.rfind("onKey", 0) == 0) {
            auto copy = listeners;
            for (auto& l : copy)
                shielded([&] { callMethod(Value(l), h, {}); });
        }
    }
    processEnteredFrames();
}

void ScriptEngine::keyEvent(int keyCode, int ascii, bool down)
{
    beginFrame();
    // Key.getCode names the key of the last press or release.
    if (down && keysDown.size() < 256)
        keysDown.insert(keyCode);
    else if (!down)
        keysDown.erase(keyCode);
    lastKeyCode = keyCode;
    lastAscii = ascii;
    // The lock keys switch as they go down.
    if (down && (keyCode == 20 || keyCode == 144 || keyCode == 145) && !keysToggled.erase(keyCode))
        keysToggled.insert(keyCode);
    // Every clip's key events; the onKeyDown / onKeyUp methods only of the
    // button or clip holding the keyboard focus, before Key's listeners.
    clipEvent(down ? ClipAction::KeyDown : ClipAction::KeyUp, nullptr);
    if (const std::shared_ptr<DisplayObject> focused = focus();
        focused && focused->kind() != DisplayObject::Kind::EditText)
        callHandler(clipObject(focused.get()), down ? "onKeyDown" : "onKeyUp");
    broadcast("Key", down ? "onKeyDown" : "onKeyUp");
}

void ScriptEngine::runIntervals()
{
    runPendingLoads();
    runPendingMovies();
    runSoundCompletions();
    const double now = nowMs();
    std::erase_if(videoFeeds, [](const std::weak_ptr<VideoFeed>& f) { return f.expired(); });
    for (const std::weak_ptr<VideoFeed>& held : videoFeeds)
        if (const std::shared_ptr<VideoFeed> feed = held.lock(); feed->video && feed->startedAt >= 0)
            feed->frame = feed->video->frameAt(now - feed->startedAt);
    // Every call that falls due by the end of this tick runs, in the order
    // they fall due (the first set first among equal times), however many
    // times an interval shorter than a frame comes round; what each call
    // queued (frames a goto entered, the load of a clip it attached, ...)
    // runs before the next call. With the movie's own clock the tick ends
    // one frame period after it began, and each call reads the time it fell due at.
    const bool ownClock = !clock;
    const double horizon = ownClock ? now + 1000.0 / (movie().frameRate() > 0 ? movie().frameRate() : 12) : now;
    for (int calls = 0; calls < kMaxTimerCallsPerTick && !m_budgetHit && !m_timerQueue.empty(); ++calls) {
        const auto [due, id] = *m_timerQueue.begin();
        if (due > horizon)
            break;
        // Each call spends the frame's budget, however little its script
        // does: a storm of empty timers ends with the budget too.
        shielded([this] { checkBudget(); });
        if (m_budgetHit)
            break;
        m_timerQueue.erase(m_timerQueue.begin());
        const auto at = m_timers.find(id);
        if (at == m_timers.end())
            continue;
        Interval iv = at->second;
        if (iv.once) {
            m_timers.erase(at);
        } else {
            at->second.due = iv.due + std::max(iv.period, kShortestIntervalMs);
            m_timerQueue.emplace(at->second.due, id);
        }
        const FiringClock firing(*this, ownClock ? std::max(iv.due, now) : -1);
        shielded([&] {
            if (iv.thisObject && !iv.method.empty())
                callMethod(Value(iv.thisObject), iv.method, iv.args);
            else
                call(iv.fn, nullptr, iv.args);
        });
        processEnteredFrames();
    }
    // An interval that could not keep up starts again from the end of the tick.
    std::vector<int> late;
    for (auto it = m_timerQueue.begin(); it != m_timerQueue.end() && it->first <= horizon; ++it)
        if (!m_timers.at(it->second).once)
            late.push_back(it->second);
    for (const int id : late) {
        Interval& iv = m_timers.at(id);
        m_timerQueue.erase({iv.due, id});
        iv.due = horizon + std::max(iv.period, kShortestIntervalMs);
        m_timerQueue.emplace(iv.due, id);
    }
}

int ScriptEngine::addTimer(Interval iv)
{
    if (m_timers.size() >= kMaxTimers)
        return 0;
    if (iv.id == 0) {
        while (m_timers.count(m_nextTimerId) || m_nextTimerId <= 0)
            m_nextTimerId = m_nextTimerId <= 0 ? 1 : m_nextTimerId + 1;
        iv.id = m_nextTimerId++;
    }
    // The queue's order needs times that compare.
    if (std::isnan(iv.due))
        iv.due = nowMs();
    if (std::isnan(iv.period))
        iv.period = 0;
    clearTimer(iv.id);
    m_timerQueue.emplace(iv.due, iv.id);
    const int id = iv.id;
    m_timers.emplace(id, std::move(iv));
    return id;
}

void ScriptEngine::clearTimer(int id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    m_timerQueue.erase({it->second.due, id});
    m_timers.erase(it);
}

// ------------------------------------------------------------ clip objects

ObjectPtr ScriptEngine::clipObject(DisplayObject* clip)
{
    if (!clip)
        return nullptr;
    // Before version 6 a button is no object: its name, and its clips'
    // _parent, lead to the timeline that holds it.
    if (m_version < 6 && clip->kind() == DisplayObject::Kind::Button && clip->parent())
        return clipObject(clip->parent());
    auto it = m_clipObjects.find(clip);
    if (it != m_clipObjects.end()) {
        auto live = it->second->clip.lock();
        if (live.get() == clip || (!clip->parent() && clip == root()))
            return it->second;
    }
    ObjectPtr o = newObject(clip->kind() == DisplayObject::Kind::Button                ? buttonProto
                            : clip->kind() == DisplayObject::Kind::EditText            ? textFieldProto
                            : clip->kind() == DisplayObject::Kind::Video && videoProto ? videoProto
                                                                                       : clipProto);
    o->type = Object::Type::Clip;
    o->clip = m_stage.handleOf(*clip);
    m_clipObjects[clip] = o;
    // A field is a broadcaster that listens to itself from the start.
    if (clip->kind() == DisplayObject::Kind::EditText && m_version >= 6)
        o->setOwn(key("_listeners"), "_listeners", Value(newArray({Value(o)})), Property::DontEnum);
    return o;
}

DisplayObject* ScriptEngine::clipOf(const ObjectPtr& o) const
{
    if (!o || o->type != Object::Type::Clip)
        return nullptr;
    auto c = o->clip.lock();
    return c && !c->detached() ? c.get() : nullptr;
}

DisplayObject* ScriptEngine::clipOf(const Value& v) const
{
    return v.isObject() ? clipOf(v.o) : nullptr;
}

std::shared_ptr<DisplayObject> ScriptEngine::heldClip(const ObjectPtr& o) const
{
    return o && o->type == Object::Type::Clip ? o->clip.lock() : nullptr;
}

std::shared_ptr<DisplayObject> ScriptEngine::heldClip(const Value& v) const
{
    return v.isObject() ? heldClip(v.o) : nullptr;
}

const char* ScriptEngine::propertyName(int index)
{
    static const char* const names[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
        "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
        "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
    if (index >= 0 && index < 22)
        return names[index];
    return nullptr;
}

namespace {

// The numbered clip properties ("_x" .. "_ymouse") ignore letter case in
// every version; other names follow the movie's rule.
// `numbered` tells whether it is one of them.
std::string propertyKey(const ScriptEngine& e, std::string_view name, bool* numbered = nullptr)
{
    std::string lowered(name);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    for (int i = 0; i < 22; ++i)
        if (lowered == ScriptEngine::propertyName(i)) {
            if (numbered)
                *numbered = true;
            return lowered;
        }
    if (numbered)
        *numbered = false;
    return e.key(name);
}

struct Decomposed {
    double sx = 1, sy = 1, rot = 0;
};

Decomposed decompose(const QTransform& m);

// What a clip's scales and rotation read as: those a script set while its
// matrix still scales and turns as they made it (a mirror keeps the axis it
// was set on; moving the clip keeps them), else the matrix's own.
Decomposed decomposeClip(const DisplayObject& c, const std::optional<DisplayObject::ScaleRotation>& set)
{
    const QTransform& m = c.matrix();
    // An infinite scale or turn leaves no number in the matrix; it is still the one they made.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (set && same(set->matrix.m11(), m.m11()) && same(set->matrix.m12(), m.m12()) && same(set->matrix.m21(), m.m21())
        && same(set->matrix.m22(), m.m22()))
        return Decomposed{set->sx, set->sy, set->rot};
    return decompose(c.matrix());
}

// What a script reads of a clip's scales and turn. A version 4 movie
// reads them off the matrix as the player keeps it, in single precision,
// whatever a script set (a mirror reads as a turn, not a negative scale).
Decomposed scaleRotationRead(const DisplayObject& c, int version)
{
    if (version >= 5)
        return decomposeClip(c, c.scaleRotation());
    const QTransform& m = c.matrix();
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    return decompose(QTransform(single(m.m11()), single(m.m12()), single(m.m21()), single(m.m22()), 0, 0));
}

Decomposed decompose(const QTransform& m)
{
    Decomposed d;
    d.sx = std::hypot(m.m11(), m.m12());
    d.sy = std::hypot(m.m21(), m.m22());
    // A mirror shows as a turn, never as a negative scale: a clip flipped
    // across its vertical axis reads as turned half way round.
    d.rot = std::atan2(m.m12(), m.m11());
    return d;
}

QTransform compose(const QTransform& old, const Decomposed& d)
{
    const double c = std::cos(d.rot), s = std::sin(d.rot);
    return QTransform(d.sx * c, d.sx * s, -d.sy * s, d.sy * c, old.dx(), old.dy());
}

double round2(double v)
{
    return std::round(v * 100) / 100;
}

// The number a script gives a numeric clip property: null, undefined and
// what reads as no number leave the property as it was.
std::optional<double> propertyNumber(ScriptEngine& e, const Value& v)
{
    if (v.isNullish())
        return std::nullopt;
    const double d = e.toNumber(v);
    if (std::isnan(d))
        return std::nullopt;
    return d;
}

// The player keeps positions (in twips) and the sound buffer time as 32-bit
// whole numbers: what lies beyond them, infinities included, becomes the
// lowest one.
double whole32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return std::numeric_limits<std::int32_t>::min();
    return d;
}

// A place a script gives in pixels, as the whole twips the player keeps:
// the fraction of a twip dropped toward zero, a place past the highest
// stopping there (past the lowest, or infinite, it is the lowest).
double scriptTwips(double pixels)
{
    const double twips = std::trunc(pixels * 20);
    return std::isfinite(twips) && twips >= 2147483647.0 ? 2147483647.0 : whole32(twips);
}

// A script's point {x, y} from one clip's space to another's: the player
// takes it in as whole twips (the fraction dropped) and gives back the whole
// twips it lands on.
void mapPoint(ScriptEngine& e, const QTransform& m, const ObjectPtr& point)
{
    // A point whose x or y is no number (a numeric string neither) is left
    // as it is; NaN is 0.
    const Value x = e.get(point, "x"), y = e.get(point, "y");
    if (!x.isNumber() || !y.isNumber())
        return;
    const auto at = [](double d) { return std::isnan(d) ? 0.0 : scriptTwips(d); };
    const QPointF pt = m.map(QPointF(at(x.n), at(y.n)));
    e.put(point, "x", Value(measuredTwips(pt.x()) / 20));
    e.put(point, "y", Value(measuredTwips(pt.y()) / 20));
}

// The movie's _focusrect takes a number's truth: only zero turns it off. An
// object turns it off without being asked for its value; null and
// undefined change nothing. What reads as no number leaves it as it was in
// version 6 movies and turns it on in the others.
std::optional<bool> movieFocusRect(ScriptEngine& e, const Value& v)
{
    if (v.isObject())
        return false;
    if (v.kind == Value::Kind::Bool)
        return v.b;
    if (v.isNullish())
        return std::nullopt;
    const double d = e.toNumber(v);
    if (std::isnan(d) && e.version() == 6)
        return std::nullopt;
    return d != 0;
}

// _quality's names, by the level _highquality counts too.
constexpr std::array<std::string_view, 4> kQualityNames = {"LOW", "MEDIUM", "HIGH", "BEST"};

// A text field stands where its box's corner is: the box its definition
// gives it is part of its place. The corner's offset from the field's
// origin, in twips of its parent; none for other objects.
QPointF fieldCorner(const DisplayObject& c)
{
    if (c.kind() != DisplayObject::Kind::EditText || !c.character())
        return {};
    const QTransform& m = c.matrix();
    return m.map(static_cast<const EditText*>(c.character())->bounds.topLeft()) - m.map(QPointF());
}

// A text field has no frames: it answers none of the frame counts.
bool isTextField(const DisplayObject& c)
{
    return c.kind() == DisplayObject::Kind::EditText;
}

// Movie clips and level roots can lock their root; buttons and fields cannot.
bool hasTimelineRoot(const DisplayObject& c)
{
    return c.kind() == DisplayObject::Kind::Sprite || c.kind() == DisplayObject::Kind::Root;
}

} // namespace

bool ScriptEngine::getClipProperty(DisplayObject& c, std::string_view name0, Value& out)
{
    const std::string name = propertyKey(*this, name0);
    const QTransform& m = c.matrix();
    const auto turned = [&](const DisplayObject& clip) { return scaleRotationRead(clip, m_version); };
    if (name == "_x")
        out = Value((m.dx() + fieldCorner(c).x()) / 20.0);
    else if (name == "_y")
        out = Value((m.dy() + fieldCorner(c).y()) / 20.0);
    else if (name == "_xscale")
        out = Value(turned(c).sx * 100);
    else if (name == "_yscale")
        out = Value(turned(c).sy * 100);
    else if (name == "_rotation" && m_version < 5)
        out = Value(turned(c).rot * 180 / std::numbers::pi);
    else if (name == "_rotation")
        out = Value(round2(turned(c).rot * 180 / std::numbers::pi));
    else if (name == "_alpha")
        out = Value(c.colorTransform().am * 100);
    else if (name == "_visible")
        out = Value(c.visible());
    else if ((name == "_currentframe" || name == "_totalframes" || name == "_framesloaded") && !isTextField(c)) {
        // A clip a script made empty counts one frame, loaded, that it stands
        // before until a script asks it to go to a frame.
        if (c.character() == emptySprite())
            out = Value(name == "_currentframe" ? (c.gotoAsked() ? 1 : 0) : 1);
        else if (name == "_currentframe")
            // An unloaded clip or level, its timeline with no frames, stands on none.
            out = Value(c.hasTimeline() ? (c.frameCount() == 0 ? 0 : c.currentFrame() + 1) : 1);
        else if (c.hasTimeline())
            out = Value(c.timeline()->noShownFrame ? 0 : c.frameCount());
        else
            out = Value(1);
    } else if (name == "_name")
        out = Value(nameOf(&c));
    else if (name == "_target")
        out = Value(slashTargetOf(&c));
    else if (name == "_parent")
        out = c.parent() ? Value(clipObject(c.parent())) : Value();
    else if (name == "_root")
        out = Value(clipObject(rootOf(&c)));
    else if (name == "_lockroot" && hasTimelineRoot(c))
        out = Value(c.locksRoot());
    else if (name == "_global")
        out = Value(global);
    else if (name == "_width" || name == "_height")
        out = Value(clipExtent(c, name == "_width"));
    else if (name == "_url") {
        // The address of the movie it belongs to: one a script loaded (or
        // failed to load) into it or a clip above, else the main movie's.
        std::string url = movieAddress;
        for (DisplayObject* o = &c; o; o = o->parent())
            if (o->isLoadedRoot() || !o->url().empty()) {
                url = resolvedAddress(o->url());
                break;
            }
        out = Value(url);
    } else if (const std::optional<std::int32_t> n = levelOfScriptName(name)) {
        DisplayObject* level = *n >= 0 ? m_stage.level(*n) : nullptr;
        out = level ? Value(clipObject(level)) : Value();
    } else if (name == "_droptarget")
        out = Value(dropTargetOf(c));
    else if (name == "_highquality")
        out = Value(m_quality == 0 ? 0 : m_quality == 3 ? 2 : 1);
    else if (name == "_quality")
        out = Value(std::string(kQualityNames[static_cast<std::size_t>(m_quality)]));
    else if (name == "_focusrect") {
        // Before version 6 every object shares the movie's setting, as a
        // number; later the level roots still do, the others have their own.
        if (m_version < 6)
            out = Value(m_focusRect ? 1 : 0);
        else if (!c.parent())
            out = Value(m_focusRect);
        else
            out = c.focusRect() ? Value(*c.focusRect()) : Value::null();
    } else if (name == "_soundbuftime")
        out = Value(m_soundBufTime);
    else if (name == "_xmouse" || name == "_ymouse") {
        const QPointF local = localMouse(c);
        out = Value(name == "_xmouse" ? local.x() : local.y());
    } else
        return false;
    return true;
}

void ScriptEngine::setClipExtent(DisplayObject& clip, bool width, double pixels)
{
    if (pixels < 0)
        return;
    if (clip.kind() == DisplayObject::Kind::EditText) {
        // A text field changes its box, not its scale: its text keeps its
        // size, and the box takes the number as its own width, whatever
        // scale the field is shown at.
        EditText* def = ownFieldDefinition(clip);
        if (!def)
            return;
        const double extent = std::min(std::round(pixels * 20), 2e7);
        def->bounds = width ? QRectF(def->bounds.left(), def->bounds.top(), extent, def->bounds.height())
                            : QRectF(def->bounds.left(), def->bounds.top(), def->bounds.width(), extent);
        return;
    }
    // A size is set as if the clip's turn and slant were all it had: each
    // scale becomes its extent in the parent over what that extent would be
    // unscaled, the size given for the axis set, the present one for the
    // other. An upright clip just scales the axis; a turned one scales its
    // own matching axis, whichever way that now lies, and the other axis
    // takes the scale its present extent shows. A clip that shows nothing
    // keeps its scales.
    if (m_stage.boundsOf(clip, QTransform()).isNull())
        return;
    const QTransform m = clip.matrix();
    const Decomposed dc = decomposeClip(clip, clip.scaleRotation());
    // Each axis keeps its direction (a slant or a mirror stays); an axis
    // scaled to nothing points where the turn has it.
    const auto direction = [](double x, double y, double angle) {
        const double n = std::hypot(x, y);
        return n > 0 ? QPointF(x / n, y / n) : QPointF(std::cos(angle), std::sin(angle));
    };
    const QPointF ux = direction(m.m11(), m.m12(), dc.rot);
    const QPointF uy = direction(m.m21(), m.m22(), dc.rot + std::numbers::pi / 2);
    const QRectF unscaled = m_stage.boundsOf(clip, QTransform(ux.x(), ux.y(), uy.x(), uy.y(), 0, 0));
    const QRectF now = m_stage.boundsOf(clip, m);
    const auto scaleOf = [](double extent, double base, double was) {
        if (!(base > 0) || !std::isfinite(extent))
            return was;
        return std::copysign(std::min(extent / base, 1e6), was);
    };
    const double sx = scaleOf(width ? pixels * 20 : now.width(), unscaled.width(), dc.sx);
    const double sy = scaleOf(width ? now.height() : pixels * 20, unscaled.height(), dc.sy);
    const double ax = std::abs(sx), ay = std::abs(sy);
    clip.setScaleRotation(DisplayObject::ScaleRotation{
        sx, sy, dc.rot, QTransform(ux.x() * ax, ux.y() * ax, uy.x() * ay, uy.y() * ay, m.dx(), m.dy())});
}

bool ScriptEngine::setClipProperty(DisplayObject& c, std::string_view name0, const Value& v0)
{
    // The value's valueOf may remove the clip.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(c);
    const Value v = v0;
    bool numbered = false;
    const std::string name = propertyKey(*this, name0, &numbered);
    // A clip that locks its root stands as _root for the scripts within it.
    if (!numbered && name == "_lockroot" && hasTimelineRoot(c)) {
        c.setLocksRoot(toBool(v));
        return true;
    }
    // Any other name is a plain member: its value is stored, not read.
    if (!numbered)
        return false;
    // A clip a script has placed keeps where the script put it, and the
    // colours it gave it.
    if (name == "_x" || name == "_y" || name == "_xscale" || name == "_yscale" || name == "_rotation"
        || name == "_width" || name == "_height" || name == "_alpha")
        c.markPlacedByScript();
    // Each property converts the value its own way (or not at all): ask only
    // when it does, as the value's valueOf may be a script.
    const auto number = [&] { return propertyNumber(*this, v); };
    if (name == "_x") {
        if (const auto d = number()) {
            const QTransform& m = c.matrix();
            c.setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), scriptTwips(*d) - fieldCorner(c).x(), m.dy()));
        }
    } else if (name == "_y") {
        if (const auto d = number()) {
            const QTransform& m = c.matrix();
            c.setMatrix(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), scriptTwips(*d) - fieldCorner(c).y()));
        }
    } else if (name == "_xscale" || name == "_yscale" || name == "_rotation") {
        const std::optional<double> n = number();
        if (!n)
            return true;
        const double d = *n;
        Decomposed dc = decomposeClip(c, c.scaleRotation());
        if (name == "_xscale")
            dc.sx = d / 100;
        else if (name == "_yscale")
            dc.sy = d / 100;
        else {
            // A turn is kept as one of -180 to 180 degrees.
            double deg = std::fmod(d, 360);
            if (deg > 180)
                deg -= 360;
            else if (deg < -180)
                deg += 360;
            dc.rot = deg * std::numbers::pi / 180;
        }
        c.setScaleRotation(DisplayObject::ScaleRotation{dc.sx, dc.sy, dc.rot, compose(c.matrix(), dc)});
    } else if (name == "_alpha") {
        // 8.8 fixed point, as the colour transform keeps it.
        if (const auto d = number()) {
            ColorTransform x = c.colorTransform();
            x.am = static_cast<std::int16_t>(toInt32(*d * 2.56)) / 256.0;
            c.setColorTransformByScript(x);
        }
    } else if (name == "_visible") {
        // A number's truth, not the value's: a string reading as no number
        // leaves it as it was.
        const std::optional<double> d = number();
        if (!d)
            return true;
        c.setVisible(*d != 0);
        // What is hidden loses the keyboard focus, as does what it holds.
        if (!c.visible())
            if (const std::shared_ptr<DisplayObject> f = focus())
                for (const DisplayObject* o = f.get(); o; o = o->parent())
                    if (o == &c) {
                        setFocus(nullptr);
                        break;
                    }
    } else if (name == "_name") {
        if (!c.parent())
            c.setRootName(toString(v));
        else
            c.rename(toString(v));
    } else if (name == "_width" || name == "_height") {
        if (const auto d = number(); d && !std::isinf(*d))
            setClipExtent(c, name == "_width", *d);
    } else if (name == "_focusrect") {
        if (m_version >= 6 && c.parent()) {
            // An object's own setting is a plain truth value; null or
            // undefined gives it back to the movie's.
            c.setFocusRect(v.isNullish() ? std::nullopt : std::optional<bool>(toBool(v)));
        } else if (const std::optional<bool> on = movieFocusRect(*this, v)) {
            m_focusRect = *on;
        }
    } else if (name == "_highquality") {
        // Zero is low quality, two and more best, any other number high.
        if (const auto d = number())
            m_quality = *d == 0 ? 0 : std::trunc(*d) >= 2 ? 3 : 2;
    } else if (name == "_quality") {
        // One of the names, in any letter case; any other leaves it.
        std::string q = toString(v);
        for (char& ch : q)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        const auto it = std::find(kQualityNames.begin(), kQualityNames.end(), q);
        if (it != kQualityNames.end())
            m_quality = static_cast<int>(it - kQualityNames.begin());
    } else if (name == "_soundbuftime") {
        if (const auto d = number())
            m_soundBufTime = static_cast<std::int32_t>(whole32(std::trunc(*d)));
    } else if (name == "_currentframe" || name == "_totalframes" || name == "_framesloaded" || name == "_target"
               || name == "_url" || name == "_droptarget" || name == "_xmouse" || name == "_ymouse") {
        // read-only
    } else {
        return false;
    }
    return true;
}

DisplayObject* ScriptEngine::resolvePath(std::string_view path, DisplayObject* base, bool thisNamesBase)
{
    if (!base)
        base = root();
    std::string p(path);
    // The running code's version reads the path.
    const PathRules rules{m_version >= 5, m_version >= 7, thisNamesBase};
    if (p == "this" && rules.dotted && thisNamesBase)
        return base;
    DisplayObject* found = m_stage.find(p, base, rules);
    // A target may name its clip the way a variable path does ("/:a").
    if (!found)
        if (const auto colon = p.rfind(':'); colon != std::string::npos && colon + 1 < p.size()) {
            if (colon > 0 && p[colon - 1] == '/')
                p.erase(colon, 1);
            else
                p[colon] = '/';
            found = m_stage.find(p, base, rules);
        }
    // A shape or a static text is no target: its name leads to the clip holding it.
    if (found && found->parent()) {
        const auto kind = found->kind();
        if (kind == DisplayObject::Kind::Shape || kind == DisplayObject::Kind::Morph
            || kind == DisplayObject::Kind::Bitmap || kind == DisplayObject::Kind::Text)
            found = found->parent();
    }
    return found;
}

std::string ScriptEngine::nameOf(const DisplayObject* clip) const
{
    if (!clip->parent())
        return clip->rootName(); // the main timeline and the levels' roots: none until a script gives one
    return clip->name();
}

namespace {

// The names from below the root down to `clip`, each after `separator`;
// `root` is where the walk up ended. Built front to back: prepending to
// the path would copy it once per level.
template <class NameOf>
std::string pathBelowRoot(DisplayObject* clip, char separator, DisplayObject*& root, const NameOf& nameOf)
{
    std::vector<const DisplayObject*> chain;
    DisplayObject* o = clip;
    for (; o && o->parent(); o = o->parent())
        chain.push_back(o);
    root = o;
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += separator;
        path += nameOf(*it);
    }
    return path;
}

} // namespace

std::string ScriptEngine::targetOf(DisplayObject* clip) const
{
    DisplayObject* o = nullptr;
    const std::string path = pathBelowRoot(clip, '.', o, [this](const DisplayObject* c) { return nameOf(c); });
    // A level's root by the name it was loaded as: swapDepths renumbers it, not this.
    std::string target = o && o->level() > 0 ? o->name() : std::string("_level0");
    target += path;
    return target;
}

std::string ScriptEngine::slashTargetOf(DisplayObject* clip) const
{
    DisplayObject* o = nullptr;
    const std::string path = pathBelowRoot(clip, '/', o, [this](const DisplayObject* c) { return nameOf(c); });
    // Clips of the other levels name their level first.
    if (o && o->level() > 0) {
        std::string target = "_level" + std::to_string(o->level());
        target += path;
        return target;
    }
    return path.empty() ? "/" : path;
}

int ScriptEngine::frameIndexOf(DisplayObject& clip, const Value& frame, int bias, bool action)
{
    // Frame numbers wrap as 32-bit integers (a fraction truncates); one
    // before the first frame, NaN or an infinity leaves the clip where it is.
    // The goto action adds its bias first and counts what is left in 16
    // bits, as a movie's frames are counted: past them it wraps, and the
    // frame it wraps to 0 is the first. Every value but a number is a
    // frame's name: its text, unless that is a whole number written in
    // decimal digits.
    const auto fromNumber = [bias](std::int64_t number) {
        const std::int64_t biased = number + bias;
        return biased < 1 ? -1 : std::max(static_cast<int>(biased & 0xffff) - 1, 0);
    };
    const auto numbered = [&fromNumber, action, bias](double d) {
        if (!std::isfinite(d))
            return -1;
        if (action)
            return fromNumber(toInt32(d));
        const auto n = static_cast<std::uint32_t>(toInt32(d)) - 1u;
        const std::int32_t index = static_cast<std::int32_t>(n);
        return index < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(std::int64_t{index} + bias, 1 << 30));
    };
    if (frame.isNumber())
        return numbered(frame.n);
    const std::string s = frame.isString() ? frame.str() : toString(frame);
    const std::size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() > digits && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(digits), s.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return numbered(std::strtod(s.c_str(), nullptr));
    const int label = clip.timeline() ? clip.timeline()->frameOfLabel(s) : -1;
    return label < 0 ? -1 : action ? fromNumber(label + 1) : label + bias;
}

void ScriptEngine::gotoFrame(DisplayObject& clip, const Value& frame, bool play, int bias, bool action)
{
    // The frame's valueOf and the constructors of the clips the jump places
    // run scripts, which may remove the clip.
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(clip);
    clip.noteGotoAsked();
    if (!clip.hasTimeline() || clip.frameCount() == 0)
        return;
    const int index = frameIndexOf(clip, frame, bias, action);
    if (index >= 0)
        gotoFrameIndex(clip, index, play);
}

void ScriptEngine::gotoFrameIndex(DisplayObject& clip, int index, bool play)
{
    const std::shared_ptr<DisplayObject> held = m_stage.handleOf(clip);
    clip.noteGotoAsked();
    if (!clip.hasTimeline() || clip.frameCount() == 0)
        return;
    if (&clip != root() && !clip.isOnStage())
        return;
    if (index < 0)
        index = 0;
    // A jump past the end lands on the last frame without running its actions.
    const bool past = index >= clip.frameCount();
    if (past)
        index = clip.frameCount() - 1;
    const std::size_t before = m_stage.enteredMark();
    const std::size_t removedBefore = m_stage.removedCount();
    if (&clip == root())
        m_stage.gotoFrame(index, !past);
    else
        m_stage.gotoFrame(clip, index, !past);
    hearFocusLeaving();
    m_jumpRemoved = m_jumpRemoved || m_stage.removedCount() > removedBefore;
    // Clips a jump places are constructed before the script goes on; their
    // frame actions wait for the frame's turn.
    for (const auto& p : m_stage.placedSince(before))
        if (p.get() != root() && p->isOnStage())
            constructClip(p.get());
    if (play)
        clip.play();
    else
        clip.stop();
}

void ScriptEngine::removeClip(DisplayObject& clip)
{
    DisplayObject* parent = clip.parent();
    // Scripts remove only what sits in their own depths (a timeline clip
    // a script has moved there included).
    // The very top depths are beyond their reach too.
    constexpr int kRemovableDepthEnd = 2130706416;
    if (!parent || clip.depth() < kDepthOffset || clip.depth() >= kRemovableDepthEnd)
        return;
    // The focus inside what goes is lost first; its handlers may take it away already.
    if (!loseFocusWithin(clip))
        return;
    // One with unload handlers waits for them, found by its name meanwhile.
    m_stage.remove(clip);
}

std::shared_ptr<DisplayObject> ScriptEngine::createClip(DisplayObject& parent, const Character* c,
    const std::string& name, int depth, const ObjectPtr& init, const ObjectPtr& classProto, const DisplayObject* copyOf)
{
    if (!c || !parent.hasTimeline())
        return nullptr;
    const std::size_t before = m_stage.enteredMark();
    std::shared_ptr<DisplayObject> o = m_stage.placeByScript(parent, c, name, depth);
    if (!o)
        return nullptr;
    // A duplicate takes its original's place and handlers before it is
    // constructed, so its own construct handlers run.
    if (copyOf) {
        // What scripts drew in the original, as a copy of its own.
        const std::size_t drawn = m_stage.copyLook(*o, *copyOf);
        if (copyOf->drawing())
            charge(drawn);
    }
    ObjectPtr obj = clipObject(o.get());
    if (classProto)
        obj->proto = classProto;
    // Only movie clips take an initialisation object (an attached button
    // does not): what a for-in loop lists of it (an array's elements, what
    // it inherits), all read before any is stored, as setters may change it.
    if (init && o->kind() == DisplayObject::Kind::Sprite) {
        std::vector<std::pair<std::string, Value>> fields;
        for (std::string& n : enumerate(init)) {
            Value v = get(init, n);
            fields.emplace_back(std::move(n), std::move(v));
        }
        for (auto& [n, v] : fields)
            put(obj, n, std::move(v));
    }
    // A clip made by a script is constructed at once, and then what its
    // first frame places, before the script goes on.
    constructClip(o.get());
    for (const auto& p : m_stage.placedSince(before))
        if (p != o && p->isOnStage())
            constructClip(p.get());
    return o;
}

// ------------------------------------------------------------ MovieClip

// MovieClip's native members: they reach into the clips they run on.
struct ScriptEngine::ClipMembers {
    static Value play(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        if (DisplayObject* c = e.clipOf(t))
            c->play();
        return Value();
    }

    static Value stop(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        if (DisplayObject* c = e.clipOf(t))
            c->stop();
        return Value();
    }

    template <bool play> static Value gotoAnd(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (DisplayObject* c = e.clipOf(t); c && !a.empty())
            e.gotoFrame(*c, a[0], play);
        return Value();
    }

    template <int step> static Value stepFrame(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        if (DisplayObject* c = e.clipOf(t))
            e.gotoFrameIndex(*c, c->currentFrame() + step, false);
        return Value();
    }

    static Value getDepth(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        DisplayObject* c = e.clipOf(t);
        return c ? Value(c->depth() - kDepthOffset) : Value();
    }

    static Value getInstanceAtDepth(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.empty())
            return Value();
        const double d = e.toNumber(a[0]); // first: its valueOf may remove the clip
        DisplayObject* c = e.clipOf(t);
        // Any depth a clip can be moved to finds it, the highest included.
        if (!c || !(std::abs(d) < 2147483647.0 - kDepthOffset))
            return Value();
        // A fraction is cut toward zero.
        auto it = c->children().find(static_cast<int>(std::trunc(d)) + kDepthOffset);
        if (it == c->children().end())
            return Value();
        // Shapes and static texts answer as the clip that holds them.
        const auto kind = it->second->kind();
        if (kind == DisplayObject::Kind::Shape || kind == DisplayObject::Kind::Morph
            || kind == DisplayObject::Kind::Bitmap || kind == DisplayObject::Kind::Text)
            return Value(t);
        return Value(e.clipObject(it->second.get()));
    }

    static Value getNextHighestDepth(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        DisplayObject* c = e.clipOf(t);
        if (!c)
            return Value();
        int next = 0;
        if (!c->children().empty())
            next = std::max(0, c->children().rbegin()->first - kDepthOffset + 1);
        return Value(next);
    }

    static Value createEmptyMovieClip(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.size() < 2)
            return Value();
        // The arguments before the clip: their conversions may remove it.
        int depth = 0;
        const bool depthOk = scriptDepth(e.toNumber(a[1]), depth);
        const std::string name = e.toString(a[0]);
        DisplayObject* c = e.clipOf(t);
        if (!c || !depthOk)
            return Value();
        const auto made = e.createClip(*c, e.emptySprite(), name, depth);
        return made ? Value(e.clipObject(made.get())) : Value();
    }

    static Value attachMovie(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.size() < 3 || !e.clipOf(t))
            return Value();
        // The arguments and the class's prototype before the clip: their
        // conversions and getters may remove it.
        const std::string id = e.toString(a[0]);
        const std::string instanceName = e.toString(a[1]);
        int depth = 0;
        const bool depthOk = scriptDepth(e.toNumber(a[2]), depth);
        // The symbol comes from the library of the clip's own movie.
        const Movie& library = e.movieOf(e.clipOf(t));
        auto cid = library.exportedId(id);
        // A symbol imported from another movie is known by the name it was imported under.
        const Character* symbol = cid ? library.character(*cid) : nullptr;
        if (!cid && &library == &e.movie())
            for (const Movie::Import& imp : library.imports())
                for (const auto& [own, name] : imp.symbols)
                    if (!cid && Movie::sameLinkageName(name, id))
                        if (const Character* ch = e.m_stage.characterFor(*e.root(), own)) {
                            cid = own;
                            symbol = ch;
                        }
        if (!cid || !depthOk)
            return Value();
        ObjectPtr init = a.size() > 3 && a[3].isObject() ? a[3].o : nullptr;
        ObjectPtr proto;
        if (symbol->kind == Character::Kind::Sprite)
            if (const ObjectPtr k = e.registeredClassFor(library, *cid)) {
                const Value pv = e.get(k, "prototype");
                proto = pv.isObject() ? pv.o : nullptr;
            }
        DisplayObject* c = e.clipOf(t);
        if (!c)
            return Value();
        const auto made = e.createClip(*c, symbol, instanceName, depth, init, proto);
        if (!made)
            return Value();
        return Value(e.clipObject(made.get()));
    }

    static Value duplicateMovieClip(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.size() < 2)
            return Value();
        // The arguments before the clip: their conversions may remove it.
        // In their own order: the name, then the depth.
        const std::string name = e.toString(a[0]);
        int depth = 0;
        const bool depthOk = scriptDepth(e.toNumber(a[1]), depth);
        const std::shared_ptr<DisplayObject> c = e.heldClip(t);
        if (!c || !c->parent() || !depthOk)
            return Value();
        const Character* ch = c->character() ? c->character() : e.emptySprite();
        // A text field's copy starts from the movie's definition, not from
        // what scripts made of the original's.
        if (c->kind() == DisplayObject::Kind::EditText && ch->id != 0)
            if (const Character* movies = e.m_stage.characterFor(*c->parent(), ch->id);
                movies && movies->kind == Character::Kind::EditText)
                ch = movies;
        ObjectPtr init = a.size() > 2 && a[2].isObject() ? a[2].o : nullptr;
        const auto made = e.createClip(*c->parent(), ch, name, depth, init, t->proto, c.get());
        // Version 5's method makes the copy but answers nothing, as its action did.
        if (!made || e.version() < 6)
            return Value();
        return Value(e.clipObject(made.get()));
    }

    static Value removeMovieClip(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        DisplayObject* c = e.clipOf(t);
        // A level goes once swapDepths took it to a depth scripts may remove.
        if (c && !c->parent() && c->level() >= kDepthOffset)
            e.removeLevel(c->level());
        else if (c && c->depth() >= 0)
            e.removeClip(*c);
        return Value();
    }

    static Value swapDepths(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        // Only a number is a depth, wrapped as a 32-bit integer (NaN is 0):
        // booleans, null and objects that are no clip ask for none, and a
        // string naming a clip by its path asks for that clip's (one naming
        // none, digits too, asks a clip for nothing).
        const auto wrapped = [](double d) { return static_cast<double>(toInt32(std::isnan(d) ? 0.0 : d)); };
        double asked = std::nan("");
        if (!a.empty() && a[0].isNumber())
            asked = wrapped(a[0].n);
        DisplayObject* c = e.clipOf(t);
        DisplayObject* named = !a.empty() ? e.clipOf(a[0]) : nullptr;
        if (c && !a.empty() && a[0].isString()) {
            named = e.resolvePath(a[0].str(), c);
            if (!named && c->parent())
                return Value();
            if (!named)
                asked = wrapped(e.toNumber(a[0])); // a level takes its digits
        }
        if (c && !c->parent() && c->level() > 0 && c->level() < kDepthOffset && !a.empty()) {
            // A level's depth is its number: it moves to the level of the depth
            // asked, and from there (past the levels' own range) moves no more.
            int depth;
            if (DisplayObject* other = named; other && !other->parent())
                depth = other->level();
            else if (std::isnan(asked) || !scriptDepth(asked, depth))
                return Value();
            e.stage().moveLevel(c->level(), depth);
            return Value();
        }
        // A removed clip still hearing its unload stays where it waits.
        if (!c || !c->parent() || a.empty() || c->depth() < 0)
            return Value();
        DisplayObject* parent = c->parent();
        int depth;
        if (DisplayObject* other = named) {
            if (other->parent() != parent || other->depth() < 0)
                return Value();
            depth = other->depth();
        } else {
            if (std::isnan(asked) || !scriptDepth(asked, depth))
                return Value();
        }
        if (depth != c->depth())
            e.stage().swapDepth(*c, depth);
        return Value();
    }

    // The size of the movie a clip's timeline comes from (a loaded one, or the main one);
    // a sprite placed from a movie's library is as large as its own tags.
    static Value bytes(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = e.clipOf(t);
        // A level still waiting for its movie, or a clip or level unloaded, holds nothing.
        if (c
            && ((!c->parent() && c->character() == e.emptySprite())
                || (c->isLoadedRoot() && c->hasTimeline() && c->frameCount() == 0)))
            return Value(0.0);
        if (c && c->parent() && !c->isLoadedRoot() && c->character() && c->character()->kind == Character::Kind::Sprite)
            return Value(static_cast<double>(static_cast<const Sprite*>(c->character())->tagBytes));
        const Movie& m = c && c->sourceMovie() ? *c->sourceMovie() : e.movie();
        return Value(static_cast<double>(m.declaredFileLength()));
    }

    static Value getSWFVersion(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>&)
    {
        const DisplayObject* c = e.clipOf(t);
        return Value(c ? e.swfVersionOf(c) : e.version());
    }

    static Value getURL(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.empty() || !e.onUrl)
            return Value();
        int how = 0;
        if (a.size() > 2) {
            const QString m = QString::fromStdString(e.toString(a[2]));
            how = m.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0  ? 2
                  : m.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0 ? 1
                                                                              : 0;
        }
        e.onUrl(e.toString(a[0]), a.size() > 1 ? e.toString(a[1]) : std::string(), e.urlForm(how, t));
        return Value();
    }

    static Value localToGlobal(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        DisplayObject* c = e.clipOf(t);
        if (!c || a.empty() || !a[0].isObject())
            return Value();
        mapPoint(e, c->worldMatrix(), a[0].o);
        return Value();
    }

    static Value globalToLocal(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        DisplayObject* c = e.clipOf(t);
        if (!c || a.empty() || !a[0].isObject())
            return Value();
        mapPoint(e, c->worldMatrix().inverted(), a[0].o);
        return Value();
    }

    static Value bounds(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
    {
        ObjectPtr r = e.newObject(e.objectProto);
        for (const char* k : {"xMin", "xMax", "yMin", "yMax"})
            e.put(r, k, Value(0.0));
        return Value(r);
    }

    static Value hitTest(ScriptEngine&, const ObjectPtr&, std::vector<Value>&) { return Value(false); }

    // Drawing, dragging, masks and loading have no effect on what scripts see here.
    static Value nothing(ScriptEngine&, const ObjectPtr&, std::vector<Value>&) { return Value(); }

    static Value createTextField(ScriptEngine& e, const ObjectPtr& t, std::vector<Value>& a)
    {
        if (a.size() < 6)
            return Value();
        // createTextField(name, depth, x, y, width, height): a field of its own
        // definition, at most a few thousand per movie. The arguments come
        // before the clip: their conversions may remove it.
        auto size = [&e](const Value& v) {
            const double d = e.toNumber(v);
            return std::isfinite(d) ? std::clamp(d, -1e6, 1e6) * 20 : 0.0;
        };
        int depth = 0;
        const bool depthOk = scriptDepth(e.toNumber(a[1]), depth);
        const double x = size(a[2]), y = size(a[3]), w = size(a[4]), h = size(a[5]);
        const std::string name = e.toString(a[0]);
        DisplayObject* c = e.clipOf(t);
        if (!c || !depthOk || e.m_scriptFields.size() >= 4096)
            return Value();
        auto def = std::make_unique<EditText>(0);
        def->bounds = QRectF(0, 0, std::abs(w), std::abs(h));
        def->readOnly = true; // a made field is dynamic until a script says otherwise
        const auto made = e.createClip(*c, def.get(), name, depth);
        e.m_scriptFields.push_back(std::move(def));
        if (!made)
            return Value();
        made->setMatrix(QTransform::fromTranslate(x, y));
        return e.version() >= 8 ? Value(e.clipObject(made.get())) : Value();
    }
};

Value ScriptEngine::duplicateClip(const ObjectPtr& t, std::vector<Value>& a)
{
    return ClipMembers::duplicateMovieClip(*this, t, a);
}

namespace {

using Clip = ScriptEngine::ClipMembers;

const ClassMember kClipMembers[] = {
    classMethod("play", Clip::play),
    classMethod("stop", Clip::stop),
    classMethod("gotoAndPlay", Clip::gotoAnd<true>),
    classMethod("gotoAndStop", Clip::gotoAnd<false>),
    classMethod("nextFrame", Clip::stepFrame<1>),
    classMethod("prevFrame", Clip::stepFrame<-1>),
    classMethod("getDepth", Clip::getDepth, 6),
    classMethod("getInstanceAtDepth", Clip::getInstanceAtDepth, 7),
    classMethod("getNextHighestDepth", Clip::getNextHighestDepth, 7),
    classMethod("createEmptyMovieClip", Clip::createEmptyMovieClip, 6),
    classMethod("attachMovie", Clip::attachMovie),
    classMethod("duplicateMovieClip", Clip::duplicateMovieClip),
    classMethod("removeMovieClip", Clip::removeMovieClip),
    classMethod("swapDepths", Clip::swapDepths),
    classMethod("getBytesLoaded", Clip::bytes),
    classMethod("getBytesTotal", Clip::bytes),
    classMethod("getSWFVersion", Clip::getSWFVersion),
    classMethod("getURL", Clip::getURL),
    classMethod("localToGlobal", Clip::localToGlobal),
    classMethod("globalToLocal", Clip::globalToLocal),
    classMethod("getBounds", Clip::bounds),
    classMethod("getRect", Clip::bounds, 8),
    classMethod("hitTest", Clip::hitTest),
    classMethod("startDrag", Clip::nothing),
    classMethod("stopDrag", Clip::nothing),
    classMethod("setMask", Clip::nothing, 6),
    classMethod("loadVariables", Clip::nothing),
    classMethod("attachAudio", Clip::nothing, 6),
    classMethod("createTextField", Clip::createTextField),
};

// A button answers its depth as a clip does.
const ClassMember kButtonMembers[] = {
    classMethod("getDepth", Clip::getDepth, 6),
};

} // namespace

void ScriptEngine::installClipClass()
{
    // Clips and buttons that hear the mouse take it, with a hand for a
    // pointer, until a script says otherwise.
    for (const ObjectPtr& proto : {clipProto, buttonProto})
        for (const char* name : {"useHandCursor", "enabled"})
            proto->setOwn(key(name), name, Value(true), Property::DontEnum);
    installMembers(*this, clipProto, kClipMembers);
    installMembers(*this, buttonProto, kButtonMembers);
    (void)arg;
}

} // namespace flash
