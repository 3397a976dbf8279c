// What a movie's scripts may spend: the memory their objects keep (charged
// as it grows, measured again when the charge runs past the limit, cycles
// collected) and the time one frame's scripts take.

#include "Player/Script/ScriptCosts.h"
#include "Player/Script/ScriptEngine.h"
#include "Platform/Core/Termination.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace flash {

void ScriptEngine::charge(std::size_t bytes)
{
    // Built-ins that make much in one call (a split into millions of parts, a
    // long array, bitmaps) charge as they go: while a script runs, that is where
    // they stop when the frame's time is up or the program is asked to close.
    if (m_running && bytes >= kLargeWorkBytes)
        checkBudget();
    else if (m_running)
        checkBudgetStep();
    m_charged += bytes;
    m_chargedSinceCollect += bytes;
    if (memoryUsed() <= m_limits.maxMemoryBytes)
        return;
    // Much of what was charged may be gone already (temporaries): count again.
    m_measured = measureMemory();
    m_charged = bytes;
    if (memoryUsed() > m_limits.maxMemoryBytes) {
        m_charged = 0;
        throw ScriptAbort{kScriptMemoryMessage};
    }
}

std::size_t ScriptEngine::measureMemory()
{
    // Large strings are shared between values: each counts once.
    std::unordered_set<const std::string*> seen;
    auto text = [&seen](const Value& v) -> std::size_t {
        if (!v.s)
            return 0;
        // An appended string's buffer holds the room it reserved too.
        const std::size_t size = v.len ? v.s->capacity() : v.s->size();
        if (size < kSmallString)
            return size + 48;
        return seen.insert(v.s.get()).second ? size : 0;
    };
    std::size_t total = 0;
    eachMade([&](const ObjectPtr& o) {
        total += kObjectCost + o->props.capacity() * kPropertyCost + o->elements.capacity() * sizeof(Value);
        for (const auto& [name, p] : o->props)
            total += 2 * name.size() + text(p.value);
        for (const Value& v : o->elements)
            total += text(v);
        total += text(o->primitive);
        if (o->host)
            total += o->host->bytes();
    });
    total += m_stack.capacity() * sizeof(Value) + m_decodedBytes + *m_keptBytes;
    for (const Value& v : m_stack)
        total += text(v);
    return total;
}

std::size_t ScriptEngine::collectCycles()
{
    // Every object the engine made that is still alive. One is garbage when
    // nothing but other such objects refers to it, directly or not: an
    // object with more owners than the references the objects hold to it is
    // held from outside (a variable of the stage, the player, a closure, a
    // running native) and keeps what it reaches. References the walk cannot
    // see only make more objects look held, so nothing live is ever freed.
    std::vector<ObjectPtr> live;
    eachMade([&live](const ObjectPtr& o) { live.push_back(o); });
    std::unordered_map<const Object*, std::size_t> slot;
    slot.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i)
        slot.emplace(live[i].get(), i);
    auto edges = [](const Object& o, auto&& visit) { Object::eachReference(o, visit); };
    std::vector<long> inner(live.size(), 0);
    for (const ObjectPtr& o : live)
        edges(*o, [&](const ObjectPtr& p) {
            if (!p)
                return;
            auto it = slot.find(p.get());
            if (it != slot.end())
                ++inner[it->second];
        });
    std::vector<char> reached(live.size(), 0);
    std::vector<std::size_t> work;
    for (std::size_t i = 0; i < live.size(); ++i)
        if (live[i].use_count() - 1 > inner[i]) // less the one `live` holds
            reached[i] = 1, work.push_back(i);
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        edges(*live[i], [&](const ObjectPtr& p) {
            if (!p)
                return;
            auto it = slot.find(p.get());
            if (it != slot.end() && !reached[it->second])
                reached[it->second] = 1, work.push_back(it->second);
        });
    }
    std::vector<ObjectPtr> garbage;
    for (std::size_t i = 0; i < live.size(); ++i)
        if (!reached[i])
            garbage.push_back(std::move(live[i]));
    live.clear();
    for (const ObjectPtr& o : garbage)
        o->clear();
    const std::size_t freed = garbage.size();
    garbage.clear();
    m_measured = measureMemory();
    m_charged = 0;
    m_chargedSinceCollect = 0;
    return freed;
}

void ScriptEngine::checkBudget()
{
    // A program asked to close ends the script at once, so that it closes
    // now rather than when the frame's budget runs out.
    if (m_budgetHit || platform::terminationRequested())
        throw ScriptAbort{};
    if (std::chrono::steady_clock::now() - m_frameStart > std::chrono::milliseconds(m_limits.frameBudgetMs))
        throw ScriptAbort{kScriptSlowMessage};
}

int ScriptEngine::budgetLeftMs() const
{
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_frameStart);
    return static_cast<int>(std::max<std::int64_t>(0, m_limits.frameBudgetMs - spent.count()));
}

} // namespace flash
