// Levels and movies loaded by scripts: a level is a root of its own drawn
// above the main timeline; a clip a movie was loaded into plays that movie's
// main timeline, its characters taken from that movie.

#include "Player/Display/Stage.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace flash {

namespace {
// A clip or level unloaded keeps a timeline, one with no frames.
const Timeline kNoFrames;
} // namespace

int levelNumberOf(std::string_view name)
{
    constexpr std::string_view prefix = "_level";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9)
        return -1;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return -1;
    int n = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && end == last && n >= 0 ? n : -1;
}

std::optional<std::int32_t> levelOfScriptName(std::string_view name)
{
    if (name.size() < 6)
        return std::nullopt;
    const std::string_view prefix = name.substr(0, 6);
    if (prefix != "_level" && prefix != "_flash")
        return std::nullopt;
    std::size_t i = 6;
    const bool negative = i < name.size() && name[i] == '-';
    if (i < name.size() && (name[i] == '-' || name[i] == '+'))
        ++i;
    std::uint32_t n = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(name[i] - '0');
    if (negative)
        n = 0u - n;
    return static_cast<std::int32_t>(n);
}

DisplayObject* Stage::level(int n)
{
    if (n == 0)
        return m_root.get();
    auto it = m_levels.find(n);
    return it == m_levels.end() ? nullptr : it->second.get();
}

DisplayObject* Stage::levelNamed(std::string_view name)
{
    const int n = levelNumberOf(name);
    return n < 0 ? nullptr : level(n);
}

DisplayObject* Stage::rootOf(DisplayObject* o)
{
    int guard = 0;
    // A clip that locks its root is the _root of all within it.
    while (o && !o->locksRoot() && o->parent() && guard++ < 1000)
        o = o->parent();
    return o ? o : m_root.get();
}

void Stage::keepMovie(const std::shared_ptr<const Movie>& movie)
{
    if (movie && std::find(m_loadedMovies.begin(), m_loadedMovies.end(), movie) == m_loadedMovies.end())
        m_loadedMovies.push_back(movie);
}

// What a clip or level shows goes; for the main timeline, every level as well.
void Stage::clearContent(DisplayObject& t)
{
    for (auto& [d, c] : t.children())
        removeTree(*c);
    t.clearChildren();
    if (&t == m_root.get()) {
        for (auto& [n, level] : m_levels)
            removeTree(*level);
        m_levels.clear();
    }
    t.clearDrawing();
}

void Stage::loadInto(DisplayObject& t, std::shared_ptr<const Movie> movie, const std::string& url)
{
    if (!movie)
        return;
    keepMovie(movie);
    clearContent(t);
    if (&t == m_root.get())
        m_background = movie->backgroundColor();
    // A clip keeps its own character, so that its parent's timeline, going
    // back over the frame that placed it, keeps it with what it loaded. It
    // plays its first frame now and moves on with the next tick.
    t.becomeLoadedRoot(*movie, url, m_tick);
    m_createdInStep = 0;
    if (t.frameCount() > 0)
        enterFrame(t, 0, false, true);
}

DisplayObject* Stage::addLevel(int n, const Character* character)
{
    if (n < 0)
        return nullptr;
    if (DisplayObject* there = level(n))
        return there;
    auto o = std::make_shared<DisplayObject>();
    o->becomeKind(DisplayObject::Kind::Sprite, character);
    o->setLevel(n); // a level answers getDepth() as the main timeline does, raised by its number
    o->rename("_level" + std::to_string(n));
    DisplayObject::Birth birth;
    birth.serial = ++m_serial;
    o->setBirth(birth);
    m_levels[n] = o;
    return o.get();
}

DisplayObject* Stage::loadLevel(int n, std::shared_ptr<const Movie> movie, const std::string& url)
{
    if (n < 0 || !movie)
        return nullptr;
    DisplayObject* target = addLevel(n, nullptr);
    // The movie's own timeline is what it plays now, not the empty clip it stood for.
    if (target != m_root.get())
        target->becomeKind(DisplayObject::Kind::Sprite, nullptr);
    loadInto(*target, std::move(movie), url);
    return target;
}

void Stage::unloadContent(DisplayObject& t)
{
    clearContent(t);
    if (t.parent())
        t.markLoadedRoot();
    if (t.hasTimeline()) {
        t.setTimeline(&kNoFrames);
        t.setCurrentFrame(0);
    }
}

bool Stage::moveLevel(int from, int to)
{
    auto it = m_levels.find(from);
    if (from <= 0 || to <= 0 || from == to || it == m_levels.end())
        return false;
    // Its name stays the one it was loaded as (its string form says so).
    auto renumber = [](DisplayObject& o, int n) { o.setLevel(n); };
    std::shared_ptr<DisplayObject> moving = it->second;
    m_levels.erase(it);
    if (auto there = m_levels.find(to); there != m_levels.end()) {
        std::shared_ptr<DisplayObject> other = there->second;
        m_levels.erase(there);
        renumber(*other, from);
        m_levels[from] = other;
    }
    renumber(*moving, to);
    m_levels[to] = moving;
    return true;
}

void Stage::unloadLevel(int n)
{
    if (n == 0) {
        unloadContent(*m_root);
        return;
    }
    auto it = m_levels.find(n);
    if (it == m_levels.end())
        return;
    std::shared_ptr<DisplayObject> keep = it->second;
    removeTree(*keep); // while still listed, so its unload handlers are found
    m_levels.erase(n);
}

} // namespace flash
