// The round of outside-world events the owner runs after each frame's
// scripts: dialogs answered, transfers finished, sockets heard from.

#include "Player/Script/Classes/ScriptNet.h"

namespace flash {

namespace {

// Events posting events: rounds stop here, the rest waits for the next frame.
constexpr int kMaxHostRounds = 64;
constexpr std::size_t kMaxHostEvents = 4096;

} // namespace

void ScriptEngine::postHostEvent(std::function<void()> f)
{
    if (m_hostEvents.size() < kMaxHostEvents)
        m_hostEvents.push_back(std::move(f));
}

bool ScriptEngine::runHostEvents()
{
    if (m_halted)
        return false;
    // A poller may add pollers (a socket connecting from an event): walk by index.
    for (std::size_t i = 0; i < framePollers.size();) {
        std::function<bool()> poll = framePollers[i];
        bool more = false;
        shielded([&] { more = poll(); });
        if (more)
            ++i;
        else
            framePollers.erase(framePollers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    bool ran = false;
    for (int round = 0; round < kMaxHostRounds && !m_hostEvents.empty() && !m_budgetHit; ++round) {
        std::vector<std::function<void()>> events;
        events.swap(m_hostEvents);
        for (auto& f : events) {
            if (m_budgetHit)
                break;
            shielded(f);
            ran = true;
        }
    }
    return ran;
}

} // namespace flash
