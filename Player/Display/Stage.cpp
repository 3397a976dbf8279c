// The display list: instances created, changed and removed by the timelines'
// commands, frame by frame.

#include "Player/Display/Stage.h"

#include "Player/Model/FoldCase.h"
#include "Player/Display/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace flash {

namespace {

// Deeper nesting than this is a movie placing itself inside itself.
constexpr int kMaxNesting = 48;
constexpr std::size_t kMaxInstances = 200000;
// Far more than any real movie places in one frame.
constexpr std::size_t kMaxCreatedPerStep = 20000;
// The first depth of the zone scripts place in (their depth 0).
constexpr int kScriptZone = 16384;

bool sameName(std::string_view a, std::string_view b)
{
    const auto nonAscii = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    if (nonAscii(a) || nonAscii(b))
        return foldCase(a) == foldCase(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

DisplayObject::Kind kindOf(const Character* c)
{
    switch (c->kind) {
    case Character::Kind::Shape: return DisplayObject::Kind::Shape;
    case Character::Kind::Morph: return DisplayObject::Kind::Morph;
    case Character::Kind::Bitmap: return DisplayObject::Kind::Bitmap;
    case Character::Kind::Text: return DisplayObject::Kind::Text;
    case Character::Kind::EditText: return DisplayObject::Kind::EditText;
    case Character::Kind::Sprite: return DisplayObject::Kind::Sprite;
    case Character::Kind::Button: return DisplayObject::Kind::Button;
    case Character::Kind::Video: return DisplayObject::Kind::Video;
    default: return DisplayObject::Kind::Other;
    }
}

bool isSprite(const Character* c)
{
    return c && c->kind == Character::Kind::Sprite;
}

// What a move naming another character does to the object at its depth: a
// clip stays itself (the character is passed over), a drawing with no state
// of its own takes the new character in place, anything else is made anew.
enum class Replace : std::uint8_t { Keep, Swap, New };

bool stateless(const Character* c)
{
    return c->kind == Character::Kind::Shape || c->kind == Character::Kind::Morph || c->kind == Character::Kind::Bitmap
           || c->kind == Character::Kind::Text;
}

Replace replaceRule(const Character* from, const Character* to)
{
    if (!from || !to || isSprite(from) || isSprite(to))
        return Replace::Keep;
    return stateless(from) && stateless(to) ? Replace::Swap : Replace::New;
}

// Later commands for a depth folded onto the one that placed the object.
void merge(PlaceCommand& into, const PlaceCommand& c)
{
    if (c.matrix)
        into.matrix = c.matrix;
    if (c.colorTransform)
        into.colorTransform = c.colorTransform;
    if (c.ratio)
        into.ratio = c.ratio;
    if (c.name)
        into.name = c.name;
    if (c.clipDepth)
        into.clipDepth = c.clipDepth;
    if (c.filters)
        into.filters = c.filters;
    if (c.blendMode)
        into.blendMode = c.blendMode;
    if (c.cacheAsBitmap)
        into.cacheAsBitmap = c.cacheAsBitmap;
    if (c.visible)
        into.visible = c.visible;
    if (c.opaqueBackground)
        into.opaqueBackground = c.opaqueBackground;
    if (!c.clipActions.empty())
        into.clipActions = c.clipActions;
}

} // namespace

// ------------------------------------------------------------ ClipAction

std::vector<ClipAction> parseClipActions(Bytes data, int swfVersion)
{
    std::vector<ClipAction> out;
    const std::size_t flagSize = swfVersion >= 6 ? 4 : 2;
    std::size_t pos = 2; // reserved
    auto readFlags = [&](std::uint32_t& v) {
        if (data.size() - pos < flagSize)
            return false;
        v = 0;
        for (std::size_t i = 0; i < flagSize; ++i)
            v |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
        pos += flagSize;
        return true;
    };
    std::uint32_t all = 0;
    if (data.size() < pos || !readFlags(all))
        return out;
    // A movie may hold any number of records; this many is beyond any real one.
    constexpr std::size_t kMaxRecords = 4096;
    while (out.size() < kMaxRecords) {
        std::uint32_t events = 0;
        if (!readFlags(events) || events == 0)
            break;
        if (data.size() - pos < 4)
            break;
        std::size_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<std::size_t>(data[pos + static_cast<std::size_t>(i)]) << (8 * i);
        pos += 4;
        if (size > data.size() - pos)
            break;
        ClipAction a;
        a.events = events;
        std::size_t begin = pos;
        if ((events & ClipAction::KeyPress) && size > 0) {
            a.keyCode = data[pos];
            ++begin;
        }
        a.actions.assign(
            data.begin() + static_cast<std::ptrdiff_t>(begin), data.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
        out.push_back(std::move(a));
    }
    return out;
}

// ------------------------------------------------------------ DisplayObject

std::string DisplayObject::targetPath() const
{
    if (!parent())
        return "/";
    std::vector<std::string> parts;
    for (const DisplayObject* o = this; o && o->parent(); o = o->parent())
        parts.push_back(o->m_name);
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        path += "/" + *it;
    return path;
}

const Button* DisplayObject::button() const
{
    return m_kind == Kind::Button ? static_cast<const Button*>(m_character) : nullptr;
}

QTransform DisplayObject::worldMatrix() const
{
    QTransform full;
    for (const DisplayObject* o = this; o; o = o->parent())
        full = full * o->m_matrix;
    return full;
}

ColorTransform DisplayObject::worldColorTransform() const
{
    ColorTransform x = m_cxform;
    for (const DisplayObject* p = parent(); p; p = p->parent())
        x = p->m_cxform.after(x);
    return x;
}

void DisplayObject::setScriptMask(const std::shared_ptr<DisplayObject>& mask)
{
    if (auto old = m_scriptMask.lock())
        old->m_isScriptMask = false;
    m_scriptMask = mask;
    if (mask)
        mask->m_isScriptMask = true;
}

ClipDrawing& DisplayObject::drawingToChange(const std::shared_ptr<std::size_t>& total)
{
    if (!m_drawing) {
        m_drawing = std::make_shared<ClipDrawing>();
        m_drawing->bytes.total = total;
    }
    return *m_drawing;
}

DisplayObject* DisplayObject::childByName(std::string_view name) const
{
    for (const auto& [depth, c] : m_children)
        if (sameName(c->m_name, name))
            return c.get();
    return nullptr;
}

void DisplayObject::applyPlaceCommand(const PlaceCommand& c)
{
    auto take = [](auto& to, const auto& given) {
        if (given)
            to = *given;
    };
    take(m_matrix, c.matrix);
    take(m_cxform, c.colorTransform);
    take(m_ratio, c.ratio);
    if (c.name) {
        m_name = *c.name;
        m_numbered = false;
    }
    take(m_clipDepth, c.clipDepth);
    take(m_filters, c.filters);
    take(m_blend, c.blendMode);
    take(m_cacheAsBitmap, c.cacheAsBitmap);
    take(m_visible, c.visible);
    take(m_opaqueBackground, c.opaqueBackground);
}

void DisplayObject::resetPlaceProperties(bool transformToo)
{
    if (transformToo) {
        m_matrix = QTransform();
        m_cxform = ColorTransform();
    }
    m_ratio = 0;
    m_clipDepth = 0;
    m_filters.clear();
    m_blend = BlendMode::Normal;
    m_visible = true;
}

void DisplayObject::setClipActions(std::shared_ptr<const std::vector<ClipAction>> actions)
{
    m_clipActions = std::move(actions);
    m_clipEvents = 0;
    if (m_clipActions)
        for (const ClipAction& a : *m_clipActions)
            m_clipEvents |= a.events;
}

std::size_t DisplayObject::copyLookOf(const DisplayObject& original)
{
    m_matrix = original.m_matrix;
    m_cxform = original.m_cxform;
    m_visible = original.m_visible;
    m_clipActions = original.m_clipActions;
    m_clipEvents = original.m_clipEvents;
    if (!original.m_drawing)
        return 0;
    m_drawing = std::make_shared<ClipDrawing>(*original.m_drawing);
    return m_drawing->bytes.own;
}

void DisplayObject::placeChild(int depth, std::shared_ptr<DisplayObject> child)
{
    child->setParent(this);
    child->m_depth = depth;
    m_children[depth] = std::move(child);
}

DisplayObject::ChildList::const_iterator DisplayObject::takeChildOff(ChildList::const_iterator it)
{
    return m_children.erase(it);
}

DisplayObject::ChildList::const_iterator DisplayObject::moveChild(ChildList::const_iterator it, int depth)
{
    std::shared_ptr<DisplayObject> child = it->second;
    auto next = m_children.erase(it);
    child->m_depth = depth;
    m_children[depth] = std::move(child);
    return next;
}

bool DisplayObject::swapChildDepth(const DisplayObject& child, int depth)
{
    const int from = child.m_depth;
    auto mine = m_children.find(from);
    if (mine == m_children.end())
        return false;
    std::shared_ptr<DisplayObject> me = mine->second;
    m_children.erase(mine);
    auto theirs = m_children.find(depth);
    if (theirs != m_children.end()) {
        std::shared_ptr<DisplayObject> other = theirs->second;
        other->m_depth = from;
        other->m_scriptDepth = true;
        m_children.erase(theirs);
        m_children[from] = other;
    }
    me->m_depth = depth;
    me->m_scriptDepth = true;
    m_children[depth] = me;
    return true;
}

void DisplayObject::becomeLoadedRoot(const Movie& movie, const std::string& url, std::uint64_t tick)
{
    m_loadedRoot = true;
    m_url = url;
    m_source = &movie;
    m_timeline = &movie.timeline();
    m_frame = 0;
    m_playing = true;
    m_constructed = true;
    m_createdTick = tick;
}

// ------------------------------------------------------------ Stage

Stage::Stage(std::shared_ptr<const Movie> movie) : Stage(std::move(movie), false) {}

Stage::Stage(std::shared_ptr<const Movie> movie, bool recordEnteredFrames)
    : Stage(std::move(movie), recordEnteredFrames, {})
{}

Stage::Stage(std::shared_ptr<const Movie> movie, bool recordEnteredFrames, ImportedCharacters imports)
    : m_movie(std::move(movie)), m_imports(std::move(imports)), m_record(recordEnteredFrames)
{
    m_root = std::make_shared<DisplayObject>();
    m_root->becomeKind(DisplayObject::Kind::Root, nullptr);
    m_root->setLevel(0);
    m_root->setTimeline(&m_movie->timeline());
    m_background = m_movie->backgroundColor();
    if (m_root->frameCount() > 0)
        enterFrame(*m_root, 0, false, true);
}

Stage::~Stage() = default;

// A character placed inside itself (directly or through others) would
// recurse until the nesting limit on every rebuild.
bool Stage::containedIn(const DisplayObject* o, const Character* c) const
{
    // An empty clip (scripts make them) places nothing, so it may nest.
    if (c->kind == Character::Kind::Sprite && static_cast<const Sprite*>(c)->timeline.frames.empty())
        return false;
    for (; o; o = o->parent())
        if (o->character() == c)
            return true;
    return false;
}

int Stage::nestingOf(const DisplayObject* o) const
{
    int n = 0;
    for (; o; o = o->parent())
        ++n;
    return n;
}

const Character* Stage::characterFor(const DisplayObject& t, std::uint16_t id) const
{
    if (const Movie* source = t.sourceMovie())
        return source->character(id);
    if (const Character* c = m_movie->character(id))
        return c;
    auto it = m_imports.find(id);
    return it == m_imports.end() ? nullptr : it->second.character;
}

std::shared_ptr<DisplayObject> Stage::sharedOf(DisplayObject& o)
{
    if (!o.parent()) {
        if (&o == m_root.get())
            return m_root;
        auto level = m_levels.find(o.level());
        return level != m_levels.end() && level->second.get() == &o ? level->second : nullptr;
    }
    const auto& kids = o.parent()->children();
    auto it = kids.find(o.depth());
    if (it != kids.end() && it->second.get() == &o)
        return it->second;
    return {};
}

void Stage::record(DisplayObject& t, int frame, bool jumped, std::size_t at, bool placed, std::size_t firstAction,
    std::size_t endAction, bool continued)
{
    if (!m_record || !t.hasTimeline() || frame < 0 || frame >= t.frameCount())
        return;
    // A timeline's frame comes before the first frames of the objects it placed.
    at = std::min(at, m_entered.size());
    EnteredFrame e{sharedOf(t), frame, &t.timeline()->frames[static_cast<std::size_t>(frame)], jumped, placed};
    e.firstAction = firstAction;
    e.endAction = endAction;
    e.continued = continued;
    if (continued)
        e.placed = false;
    m_entered.insert(m_entered.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
}

std::vector<EnteredFrame> Stage::takeEnteredFrames()
{
    std::vector<EnteredFrame> out;
    out.swap(m_entered);
    return out;
}

std::shared_ptr<DisplayObject> Stage::makeInstance(
    DisplayObject* parent, const PlaceCommand& cmd, const Character* c, int depth)
{
    if (!c || nestingOf(parent) >= kMaxNesting || m_instanceCount >= kMaxInstances || containedIn(parent, c))
        return {};
    // Replaced instances leave the live count low, so a movie whose buttons
    // or clips fan out over many levels could create without end inside one
    // step: creations are budgeted per step as well.
    if (m_createdInStep >= kMaxCreatedPerStep)
        return {};
    ++m_createdInStep;
    auto o = std::make_shared<DisplayObject>();
    ++m_instanceCount;
    o->becomeKind(kindOf(c), c);
    const Movie* source = parent->sourceMovie();
    if (!source)
        for (const auto& [id, imp] : m_imports)
            if (imp.character == c)
                source = imp.movie.get();
    o->setBirth({parent->currentFrame(), cmd.ratio.value_or(0), source, m_tick, ++m_serial});
    o->applyPlaceCommand(cmd);
    // An object placed without a name that scripts can reach is known by a
    // numbered one; only these take a number, a parent before what it places.
    if (!cmd.name
        && (o->kind() == DisplayObject::Kind::Sprite || o->kind() == DisplayObject::Kind::Button
            || o->kind() == DisplayObject::Kind::EditText)) {
        o->nameByNumber(++m_unnamedCount);
    }
    if (o->kind() == DisplayObject::Kind::EditText) {
        const auto* def = static_cast<const EditText*>(c);
        if (def->html) {
            // Scripts read the markup's text; the formats it gave are kept per character.
            // The definition's markup reads as a script's would in the same movie.
            const Movie& from = o->sourceMovie() ? *o->sourceMovie() : movie();
            const bool early = from.version() < 7;
            FieldHtml parsed = parseFieldHtml(def->initialText, early || def->multiline, {}, false, early,
                from.version() >= 8, std::round(def->height / 20.0));
            if (from.version() < 8)
                alignMarkupLeft(parsed);
            else if (def->initialText.isEmpty())
                parsed.formats[0].align = EditText::Align::Left; // no markup: the new text format starts left-aligned
            o->setText(std::move(parsed.text));
            o->setFieldFormats(std::move(parsed.formats));
            o->setCharFormats(std::move(parsed.perChar));
        } else {
            o->setText(def->initialText);
        }
    }
    // What goes may hold the focus, whose handlers may put another there.
    for (int tries = 0; tries < 8; ++tries) {
        auto old = parent->children().find(depth);
        if (old == parent->children().end())
            break;
        takeOff(*parent, old);
    }
    if (parent->children().count(depth)) {
        --m_instanceCount;
        return nullptr;
    }
    parent->placeChild(depth, o);
    if (o->kind() == DisplayObject::Kind::Sprite) {
        o->setTimeline(&static_cast<const Sprite*>(c)->timeline);
        if (!cmd.clipActions.empty()) {
            o->setClipActions(clipActionsOf(cmd, *parent));
            m_anyClipActions = m_anyClipActions || o->clipEvents() != 0;
        }
        if (o->frameCount() > 0)
            enterFrame(*o, 0, false, true);
    } else if (o->kind() == DisplayObject::Kind::Button) {
        buildButtonState(*o);
    }
    return o;
}

// A timeline takes an object off: one with unload handlers to hear waits
// at a depth of its own below every other (-1 - depth), still on stage and
// found by its name, until the scripts have run them.
DisplayObject::ChildList::const_iterator Stage::takeOff(
    DisplayObject& parent, DisplayObject::ChildList::const_iterator it)
{
    std::shared_ptr<DisplayObject> o = it->second;
    if (m_watched && m_watchedLeaving) {
        std::shared_ptr<DisplayObject> watched;
        int hops = 0;
        for (const DisplayObject* w = m_watched; w && hops < 1000 && !watched; w = w->parent(), ++hops)
            if (w == o.get())
                watched = sharedOf(*m_watched);
        if (watched) {
            m_watched = nullptr;
            m_watchedLeaving(watched);
            // Its scripts may have changed the list, or taken it off themselves.
            const int depth = o->depth();
            it = parent.children().find(depth);
            if (it == parent.children().end() || it->second != o)
                return parent.children().upper_bound(depth);
        }
    }
    const int parked = -1 - o->depth();
    if (m_record && m_hearsUnload && o->depth() >= 0 && !parent.children().count(parked) && m_removed.size() < 10000
        && m_hearsUnload(*o)) {
        auto next = parent.moveChild(it, parked);
        // It and what it holds now hear their unload events, children first.
        parkTree(o);
        return next;
    }
    removeTree(*o);
    return parent.takeChildOff(it);
}

void Stage::parkTree(const std::shared_ptr<DisplayObject>& o)
{
    if (o.get() == m_watched) {
        m_watchedLeft = o;
        m_watched = nullptr;
    }
    const bool hears = o->kind() == DisplayObject::Kind::Sprite && o->isOnStage() && !o->parked();
    o->park();
    for (auto& [d, c] : o->children())
        parkTree(c);
    if (hears && m_removed.size() < 10000)
        m_removed.push_back(o);
}

void Stage::removeTree(DisplayObject& o, bool hearUnload)
{
    std::shared_ptr<DisplayObject> keep;
    if (hearUnload && m_record && o.kind() == DisplayObject::Kind::Sprite && o.isOnStage() && !o.parked())
        keep = sharedOf(o);
    if (&o == m_watched) {
        m_watchedLeft = sharedOf(o);
        m_watched = nullptr;
    }
    o.leaveStage();
    if (m_instanceCount > 0)
        --m_instanceCount;
    for (auto& [d, c] : o.children())
        removeTree(*c, hearUnload);
    o.clearChildren();
    // Children hear their unload before their parent.
    if (keep && m_removed.size() < 10000)
        m_removed.push_back(std::move(keep));
}

void Stage::applyCommand(DisplayObject& t, const PlaceCommand& cmd, int)
{
    auto it = t.children().find(cmd.depth);
    if (cmd.kind == PlaceCommand::Kind::Remove) {
        if (it != t.children().end())
            takeOff(t, it);
        return;
    }
    const bool exists = it != t.children().end();
    if (cmd.move && exists) {
        DisplayObject& o = *it->second;
        // What a script made or moved there is out of the timeline's hands.
        if (o.createdByScript() || o.depthSetByScript())
            return;
        const Character* to = cmd.characterId ? characterFor(t, *cmd.characterId) : nullptr;
        const Replace rule =
            cmd.characterId && *cmd.characterId != o.characterId() ? replaceRule(o.character(), to) : Replace::Keep;
        if (cmd.characterId && *cmd.characterId != o.characterId() && rule != Replace::New) {
            if (rule == Replace::Swap) {
                o.becomeKind(kindOf(to), to);
            }
            // The instance keeps its name.
            PlaceCommand rest = cmd;
            rest.name.reset();
            if (o.placedByScript()) {
                rest.matrix.reset();
                rest.colorTransform.reset();
            }
            o.applyPlaceCommand(rest);
            return;
        }
        if (rule == Replace::New) {
            // The object at the depth changes character, keeping what the
            // command does not set.
            PlaceCommand merged;
            merged.matrix = o.matrix();
            merged.colorTransform = o.colorTransform();
            merged.ratio = o.ratio();
            merged.name = o.name();
            merged.clipDepth = o.clipDepth();
            merge(merged, cmd);
            makeInstance(&t, merged, to, cmd.depth);
            return;
        }
        if (o.placedByScript() && (cmd.matrix || cmd.colorTransform)) {
            PlaceCommand rest = cmd;
            rest.matrix.reset();
            rest.colorTransform.reset();
            o.applyPlaceCommand(rest);
            return;
        }
        o.applyPlaceCommand(cmd);
        return;
    }
    if (!cmd.move && exists) {
        // A new object never pushes out the one at its depth.
        if (m_record && m_warnings.size() < 100)
            m_warnings.push_back("Warning: Failed to place object at depth " + std::to_string(cmd.depth) + ".");
        return;
    }
    if (cmd.characterId)
        makeInstance(&t, cmd, characterFor(t, *cmd.characterId), cmd.depth);
}

std::shared_ptr<const std::vector<ClipAction>> Stage::clipActionsOf(
    const PlaceCommand& cmd, const DisplayObject& parent)
{
    auto& cached = m_clipActionCache[cmd.clipActions.data()];
    // The records' layout follows the version of the movie that holds them.
    const int version = parent.sourceMovie() ? parent.sourceMovie()->version() : m_movie->version();
    if (!cached)
        cached = std::make_shared<const std::vector<ClipAction>>(parseClipActions(cmd.clipActions, version));
    return cached;
}

void Stage::enterFrame(DisplayObject& t, int frame, bool jumped, bool placed, bool recordSelf)
{
    if (!t.hasTimeline() || frame < 0 || frame >= t.frameCount())
        return;
    t.setCurrentFrame(frame);
    const std::size_t at = m_entered.size();
    const Frame& f = t.timeline()->frames[static_cast<std::size_t>(frame)];
    // The frame's actions come in file order with the first frames of what
    // it places: each DoAction after the objects placed before it.
    std::vector<std::size_t> entryAt; // per place command: where the entries stood before it
    entryAt.reserve(f.commands.size() + 1);
    for (const PlaceCommand& c : f.commands) {
        entryAt.push_back(m_entered.size());
        const std::size_t removed = m_removed.size();
        applyCommand(t, c, frame);
        queueUnloads(removed);
    }
    entryAt.push_back(m_entered.size());
    if (&t == m_root.get() && f.backgroundColor)
        m_background = *f.backgroundColor;
    if (!recordSelf)
        return;
    if (f.actions.empty() || f.commandsBefore.size() != f.actions.size()) {
        record(t, frame, jumped, at, placed);
        return;
    }
    // Pieces of the actions that share a place in the commands, the last
    // inserted first so that the earlier places stay where they were. When
    // the first DoAction follows a place command, an entry without actions
    // marks the moment the frame is entered (its sounds, a new clip's events).
    auto placeOf = [&](std::size_t action) { return entryAt[std::min(f.commandsBefore[action], f.commands.size())]; };
    const bool head = placeOf(0) != at;
    std::size_t end = f.actions.size();
    while (end > 0) {
        std::size_t first = end - 1;
        while (first > 0 && placeOf(first - 1) == placeOf(end - 1))
            --first;
        record(t, frame, jumped, placeOf(first), placed, first, end == f.actions.size() ? SIZE_MAX : end,
            head || first > 0);
        end = first;
    }
    if (head)
        record(t, frame, jumped, at, placed, 0, 0);
}

void Stage::queueUnloads(std::size_t from)
{
    if (!m_unloadsInPlace || from >= m_removed.size())
        return;
    for (std::size_t i = from; i < m_removed.size(); ++i) {
        EnteredFrame e{m_removed[i], m_removed[i]->currentFrame()};
        e.unloadEvent = true;
        m_entered.push_back(std::move(e));
    }
    m_removed.resize(from);
}

std::size_t Stage::rebuild(DisplayObject& t, int frame)
{
    struct Wanted {
        PlaceCommand cmd;
        int placedFrame = 0;
        int placedRatio = 0;
    };
    std::map<int, Wanted> wanted;
    Rgba background = t.sourceMovie() ? t.sourceMovie()->backgroundColor() : m_movie->backgroundColor();
    for (int f = 0; f <= frame; ++f) {
        const Frame& fr = t.timeline()->frames[static_cast<std::size_t>(f)];
        if (fr.backgroundColor)
            background = *fr.backgroundColor;
        for (const PlaceCommand& c : fr.commands) {
            auto it = wanted.find(c.depth);
            if (c.kind == PlaceCommand::Kind::Remove) {
                if (it != wanted.end())
                    wanted.erase(it);
                continue;
            }
            if (c.move && it != wanted.end()) {
                const Replace rule = c.characterId && *c.characterId != *it->second.cmd.characterId ? replaceRule(
                                         characterFor(t, *it->second.cmd.characterId), characterFor(t, *c.characterId))
                                                                                                    : Replace::Keep;
                if (rule == Replace::New) {
                    it->second.cmd.characterId = c.characterId;
                    it->second.placedFrame = f;
                    merge(it->second.cmd, c);
                    it->second.placedRatio = it->second.cmd.ratio.value_or(0);
                } else if (c.characterId && *c.characterId != *it->second.cmd.characterId) {
                    if (rule == Replace::Swap)
                        it->second.cmd.characterId = c.characterId;
                    PlaceCommand rest = c;
                    rest.name.reset();
                    merge(it->second.cmd, rest);
                } else {
                    merge(it->second.cmd, c);
                }
            } else if (c.characterId) {
                Wanted w;
                w.cmd = c;
                w.cmd.move = false;
                w.placedFrame = f;
                w.placedRatio = c.ratio.value_or(0);
                wanted[c.depth] = std::move(w);
            }
        }
    }
    if (&t == m_root.get())
        m_background = background;

    // Depths from kScriptZone up belong to scripts: the timeline neither
    // removes nor replaces what is there. Below it, an object the timeline
    // no longer places goes, whoever made it; a timeline object a script
    // moved there stays and keeps its depth from the one the timeline
    // wants; one placed with the same ratio stays with its own state,
    // whichever frame placed it (a clip even when another clip was wanted:
    // the ratio is what tells placements apart); any other, a script's own
    // clips included, gives way to the timeline's.
    for (auto it = t.children().begin(); it != t.children().end();) {
        DisplayObject& o = *it->second;
        if (it->first >= kScriptZone || it->first < 0) {
            wanted.erase(it->first);
            ++it;
            continue;
        }
        auto w = wanted.find(it->first);
        if (w != wanted.end() && o.depthSetByScript() && !o.createdByScript()) {
            wanted.erase(w);
            ++it;
        } else if (w != wanted.end() && !o.createdByScript() && w->second.placedRatio == o.placedRatio()
                   && (*w->second.cmd.characterId == o.characterId()
                       || (o.kind() == DisplayObject::Kind::Sprite
                           && isSprite(characterFor(t, *w->second.cmd.characterId))))) {
            if (o.placedByScript()) {
                w->second.cmd.matrix.reset();
                w->second.cmd.colorTransform.reset();
            }
            o.resetPlaceProperties(!o.placedByScript());
            // It keeps the name it has (a later command may have placed it under another).
            w->second.cmd.name.reset();
            o.applyPlaceCommand(w->second.cmd);
            wanted.erase(w);
            ++it;
        } else {
            const std::size_t removed = m_removed.size();
            it = takeOff(t, it);
            queueUnloads(removed);
        }
    }
    const std::size_t ownEntry = m_entered.size();
    const int keep = t.currentFrame();
    for (auto& [depth, w] : wanted) {
        t.setCurrentFrame(w.placedFrame); // instances remember the frame that placed them
        makeInstance(&t, w.cmd, characterFor(t, *w.cmd.characterId), depth);
    }
    t.setCurrentFrame(keep);
    return ownEntry;
}

int Stage::gotoFrame(int frame, bool actions)
{
    m_createdInStep = 0;
    gotoFrame(*m_root, frame, actions);
    return m_root->currentFrame();
}

void Stage::gotoFrame(DisplayObject& t, int frame, bool actions)
{
    const int count = t.frameCount();
    if (count == 0)
        return;
    frame = std::clamp(frame, 0, count - 1);
    if (frame == t.currentFrame())
        return;
    if (frame > t.currentFrame()) {
        // Frames passed over run no actions of their own; what they place
        // is still born (constructed, its first frame run).
        for (int f = t.currentFrame() + 1; f < frame; ++f)
            enterFrame(t, f, true, false, false);
        enterFrame(t, frame, true, false, actions);
        return;
    }
    const std::size_t at = rebuild(t, frame);
    t.setCurrentFrame(frame);
    if (actions)
        record(t, frame, true, at);
}

void Stage::advance(DisplayObject& t)
{
    if (t.hasTimeline() && t.isPlaying() && t.frameCount() > 0) {
        const int next = t.currentFrame() + 1;
        if (next < t.frameCount()) {
            enterFrame(t, next, false);
        } else if (&t == m_root.get() && !m_loop) {
            t.stop();
        } else if (t.frameCount() > 1 && t.timeline()->loops) {
            const std::size_t at = rebuild(t, 0);
            t.setCurrentFrame(0);
            record(t, 0, false, at);
        }
    }
}

// Clips that stayed for their unload handlers leave; what those handlers
// made in them meanwhile goes without unload events of its own.
void Stage::dropUnloaded()
{
    std::vector<std::shared_ptr<DisplayObject>> done;
    done.swap(m_unloaded);
    for (const auto& clip : done) {
        if (!clip->isOnStage() || clip->depth() >= 0 || !clip->parent())
            continue;
        DisplayObject& parent = *clip->parent();
        auto it = parent.children().find(clip->depth());
        if (it == parent.children().end() || it->second != clip)
            continue;
        removeTree(*clip, false);
        parent.takeChildOff(it);
    }
}

void Stage::nextFrame()
{
    dropUnloaded();
    m_createdInStep = 0;
    ++m_tick;
    // Timelines run in the reverse of the order their instances were made:
    // the newest first, the root last, whatever their place in the tree.
    std::vector<std::shared_ptr<DisplayObject>> order;
    std::vector<DisplayObject*> pending{m_root.get()};
    for (auto& [n, level] : m_levels)
        pending.push_back(level.get());
    for (std::size_t i = 0; i < pending.size(); ++i)
        for (auto& [d, c] : pending[i]->children()) {
            if (c->hasTimeline())
                order.push_back(c);
            if (!c->children().empty())
                pending.push_back(c.get());
        }
    std::stable_sort(
        order.begin(), order.end(), [](const auto& a, const auto& b) { return a->serial() > b->serial(); });
    // The levels' roots, the later loaded first, and the main timeline's last.
    for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it)
        order.push_back(it->second);
    order.push_back(m_root);
    m_unloadsInPlace = m_record && m_hearsUnload;
    for (const auto& c : order) {
        if (!c->isOnStage() || c->createdTick() == m_tick)
            continue;
        if (m_record && m_recordEnterFrame)
            m_entered.push_back(EnteredFrame{c, c->currentFrame(), nullptr, false, false, true});
        advance(*c);
    }
    m_unloadsInPlace = false;
}

void Stage::buildButtonState(DisplayObject& b)
{
    const Button* def = b.button();
    if (!def)
        return;
    for (auto& [d, c] : b.children())
        removeTree(*c);
    b.clearChildren();
    for (const ButtonRecord& r : def->records) {
        if (!(r.states & b.buttonState()))
            continue;
        PlaceCommand c;
        c.matrix = r.matrix;
        c.colorTransform = def->colorTransform ? *def->colorTransform : r.colorTransform;
        if (!r.filters.empty())
            c.filters = r.filters;
        c.blendMode = r.blendMode;
        makeInstance(&b, c, characterFor(b, r.characterId), r.depth);
    }
}

void Stage::setButtonState(DisplayObject& button, ButtonRecord::State state)
{
    if (button.kind() != DisplayObject::Kind::Button || button.buttonState() == state)
        return;
    button.setButtonState(state);
    m_createdInStep = 0;
    buildButtonState(button);
}

// Points one instance and its subtree at the definitions of `longer`; with
// `apply` false it only answers whether that can be done.
bool Stage::remapTree(DisplayObject& o, const Movie& longer, bool apply)
{
    if (&o == m_root.get()) {
        if (apply)
            o.setTimeline(&longer.timeline());
    } else if (o.isLoadedRoot()) {
        return true; // another movie's: the longer parse changes nothing there
    } else {
        const Character* c = longer.character(o.characterId());
        if (!c || !o.character() || c->kind != o.character()->kind)
            return false;
        if (o.kind() == DisplayObject::Kind::Sprite) {
            const Timeline& t = static_cast<const Sprite*>(c)->timeline;
            if (!o.hasTimeline() || t.frameCount() != o.timeline()->frameCount())
                return false;
            if (apply)
                o.setTimeline(&t);
        }
        if (apply)
            o.setDefinition(c);
    }
    for (auto& [d, child] : o.children())
        if (!remapTree(*child, longer, apply))
            return false;
    return true;
}

bool Stage::extend(std::shared_ptr<const Movie> longer)
{
    if (!longer)
        return false;
    if (longer == m_movie) {
        // The same movie grown in place (Player/Model/MovieStream.h): the main
        // timeline's frames may have moved as it grew.
        const Timeline& main = m_movie->timeline();
        for (EnteredFrame& e : m_entered)
            if (e.data && e.target && e.target->timeline() == &main && e.frame < main.frameCount())
                e.data = &main.frames[static_cast<std::size_t>(e.frame)];
        dropRenderCaches();
        return true;
    }
    if (m_root->isLoadedRoot()) {
        // A movie loaded into level 0 plays instead; the download goes on unseen.
        m_loadedMovies.push_back(std::move(m_movie));
        m_movie = std::move(longer);
        return true;
    }
    const Movie& old = *m_movie;
    const Timeline& was = old.timeline();
    const Timeline& now = longer->timeline();
    if (longer->version() != old.version() || longer->stageRect() != old.stageRect()
        || now.frameCount() < was.frameCount())
        return false;
    // The frames both parses hold must be the same frames.
    for (int f = 0; f < was.frameCount(); ++f) {
        const Frame& a = was.frames[static_cast<std::size_t>(f)];
        const Frame& b = now.frames[static_cast<std::size_t>(f)];
        if (a.commands.size() != b.commands.size() || a.actions.size() != b.actions.size())
            return false;
    }
    if (!remapTree(*m_root, *longer, false))
        return false;
    remapTree(*m_root, *longer, true);
    // Queued frames point into the old parse: their timelines were remapped
    // above, unless they left the stage, and then nothing is left to run.
    std::erase_if(m_entered,
        [this](const EnteredFrame& e) { return !e.target || (e.target != m_root && !e.target->isOnStage()); });
    for (EnteredFrame& e : m_entered)
        e.data = &e.target->timeline()->frames[static_cast<std::size_t>(e.frame)];
    m_clipActionCache.clear();
    dropRenderCaches();
    m_movie = std::move(longer);
    return true;
}

std::vector<std::shared_ptr<DisplayObject>> Stage::instancesWithClipEvents(std::uint32_t events)
{
    std::vector<std::shared_ptr<DisplayObject>> out;
    if (!m_anyClipActions)
        return out;
    std::vector<DisplayObject*> pending{m_root.get()};
    for (auto& [n, level] : m_levels) {
        if (level->clipEvents() & events)
            out.push_back(level);
        pending.push_back(level.get());
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        for (const auto& [d, child] : pending[i]->children()) {
            if (child->clipEvents() & events)
                out.push_back(child);
            pending.push_back(child.get());
        }
    }
    return out;
}

namespace {

// "_level0.a" as a version 4 path reads it: the level's number ends at
// its last digit, whatever follows.
std::string_view levelDigits(std::string_view part)
{
    std::size_t end = 6;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9')
        ++end;
    return part.substr(0, end);
}

} // namespace

DisplayObject* Stage::find(std::string_view path, DisplayObject* from, PathRules rules)
{
    DisplayObject* cur = from ? from : m_root.get();
    if (path.empty())
        return cur;
    // A removed clip is a tree of its own: it has no parent and is its own
    // root (its old parents may be gone).
    DisplayObject* const detached = cur->detached() ? cur : nullptr;
    auto rootHere = [&](DisplayObject* o) { return detached ? detached : rootOf(o); };
    // Once a slash has parted two names, a dot no longer does: "a.b/c"
    // names c in a.b, "a/b.c" a child called "b.c". A colon parts names in
    // either form.
    bool slashed = false;
    if (path.front() == '/') {
        cur = rootHere(cur);
        path.remove_prefix(1);
        slashed = true;
    }
    while (!path.empty() && cur) {
        std::size_t cut = path.find_first_of(slashed || !rules.dotted ? "/:" : "/.:");
        // ".." is a component of its own, not two separators
        if (path.substr(0, 2) == "..")
            cut = 2;
        // An empty name between two slashes names nothing.
        if (cut == 0 && path.front() == '/')
            return nullptr;
        const std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut);
        if (!path.empty()
            && (path.front() == '/' || path.front() == ':'
                || (path.front() == '.' && rules.dotted && path.substr(0, 2) != ".."))) {
            slashed = slashed || path.front() == '/';
            path.remove_prefix(1);
        }
        const auto named = [&](std::string_view a, std::string_view b) {
            return rules.exactCase ? a == b : sameName(a, b);
        };
        if (part.empty() || (rules.dotted && rules.thisNamesBase && named(part, "this")))
            continue;
        if (rules.dotted && named(part, "_root"))
            cur = rootHere(cur);
        else if (part.size() > 6 && named(part.substr(0, 6), "_level"))
            cur = levelNamed(rules.dotted ? part : levelDigits(part));
        else if (part == ".." || (rules.dotted && named(part, "_parent")))
            cur = cur == detached ? nullptr : cur->parent();
        else if (!rules.exactCase)
            cur = cur->childByName(part);
        else {
            const auto& children = cur->children();
            const auto it = std::find_if(
                children.begin(), children.end(), [part](const auto& child) { return child.second->name() == part; });
            cur = it == children.end() ? nullptr : it->second.get();
        }
    }
    return cur;
}

std::vector<std::shared_ptr<DisplayObject>> Stage::placedSince(std::size_t mark) const
{
    std::vector<std::shared_ptr<DisplayObject>> placed;
    for (std::size_t i = mark; i < m_entered.size(); ++i)
        if (m_entered[i].placed && m_entered[i].target)
            placed.push_back(m_entered[i].target);
    return placed;
}

void Stage::markUnloaded(const std::shared_ptr<DisplayObject>& clip)
{
    if (clip->parked() && clip->isOnStage() && clip->depth() < 0 && m_unloaded.size() < 10000)
        m_unloaded.push_back(clip);
}

std::shared_ptr<DisplayObject> Stage::placeByScript(
    DisplayObject& parent, const Character* c, const std::string& name, int depth)
{
    PlaceCommand cmd;
    cmd.name = name;
    std::shared_ptr<DisplayObject> o = makeInstance(&parent, cmd, c, depth);
    if (o)
        o->markCreatedByScript();
    return o;
}

std::size_t Stage::copyLook(DisplayObject& copy, const DisplayObject& original)
{
    const std::size_t bytes = copy.copyLookOf(original);
    m_anyClipActions = m_anyClipActions || copy.clipEvents();
    return bytes;
}

void Stage::remove(DisplayObject& child)
{
    DisplayObject* parent = child.parent();
    if (!parent)
        return;
    auto it = parent->children().find(child.depth());
    if (it == parent->children().end() || it->second.get() != &child)
        return;
    const std::shared_ptr<DisplayObject> keep = it->second;
    takeOff(*parent, it);
}

bool Stage::swapDepth(DisplayObject& child, int depth)
{
    DisplayObject* parent = child.parent();
    return parent && parent->swapChildDepth(child, depth);
}

DisplayObject* Stage::attachSurface(DisplayObject& parent, int depth, std::shared_ptr<const BitmapSurface> surface,
    bool smoothing, const Character* placeholder)
{
    if (!parent.hasTimeline() || !surface)
        return nullptr;
    PlaceCommand cmd;
    std::shared_ptr<DisplayObject> o = makeInstance(&parent, cmd, placeholder, depth);
    if (!o)
        return nullptr;
    o->markCreatedByScript();
    o->showSurface(std::move(surface), smoothing);
    return o.get();
}

namespace {

// The points a path draws through: a move that no edge follows (the pen's
// start before a moveTo, the last moveTo) marks nothing and widens nothing.
QRectF drawnBounds(const PathData& path)
{
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < path.ops.size() && k < path.points.size(); ++i) {
        const std::size_t count = path.ops[i] == PathData::QuadTo ? 2 : 1;
        const bool drawn =
            path.ops[i] != PathData::MoveTo || (i + 1 < path.ops.size() && path.ops[i + 1] != PathData::MoveTo);
        for (std::size_t j = 0; drawn && j < count && k + j < path.points.size(); ++j) {
            const QPointF p = path.points[k + j];
            x0 = any ? std::min(x0, p.x()) : p.x();
            x1 = any ? std::max(x1, p.x()) : p.x();
            y0 = any ? std::min(y0, p.y()) : p.y();
            y1 = any ? std::max(y1, p.y()) : p.y();
            any = true;
        }
        k += count;
    }
    return any ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF();
}

} // namespace

QRectF ClipDrawing::bounds() const
{
    QRectF r;
    for (const ShapeLayer& l : geometry.layers) {
        for (const PathData& p : l.fillPaths)
            if (!p.empty())
                r = r.united(drawnBounds(p));
        for (std::size_t i = 0; i < l.linePaths.size() && i < l.styles.lines.size(); ++i) {
            if (l.linePaths[i].ops.size() < 2)
                continue;
            const double half = std::max(l.styles.lines[i].width, 20.0) / 2;
            r = r.united(drawnBounds(l.linePaths[i]).adjusted(-half, -half, half, half));
        }
    }
    return r;
}

// The renderer makes its caches as it draws; the stage only lets them go.
void Stage::dropRenderCaches()
{
    ++m_parse;
    m_cache.reset();
    m_bandCaches.clear();
}

} // namespace flash
