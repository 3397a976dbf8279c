#pragma once
// Typed ids for the commands of a window. The window lists its items once,
//   #define EDITOR_COMMANDS(X) X(OpenItem) X(SaveButton)
//   VCL_COMMAND_IDS(EditorCommand, EDITOR_COMMANDS)
// which declares enum class EditorCommand { None, OpenItem, SaveButton, Count }
// and commandName(EditorCommand), the object name its QAction carries
// ("OpenItem"). Code then reaches an item as action(EditorCommand::OpenItem):
// a misspelt item fails to compile instead of finding nothing at run time.
#include <QAction>
#include <QLatin1String>

#include <array>
#include <cstddef>

#define VCL_COMMAND_ID_(name) name,
#define VCL_COMMAND_NAME_(name) #name,
// None is no command: a separator where a list of items has one.
#define VCL_COMMAND_IDS(Enum, LIST)                                                                                    \
    enum class Enum : int { None, LIST(VCL_COMMAND_ID_) Count };                                                       \
    inline const char* commandName(Enum command)                                                                       \
    {                                                                                                                  \
        static constexpr std::array names = {"", LIST(VCL_COMMAND_NAME_)};                                             \
        static_assert(names.size() == static_cast<std::size_t>(Enum::Count));                                          \
        return names[static_cast<std::size_t>(command)];                                                               \
    }

namespace vcl {

// The QActions of a window by their command ids (not owned: the window is
// their parent).
template <typename Command> class CommandActions {
public:
    static constexpr std::size_t count = static_cast<std::size_t>(Command::Count);

    // Files `action` under `command` and names it after the command.
    QAction* add(Command command, QAction* action)
    {
        action->setObjectName(QLatin1String(commandName(command)));
        m_actions[static_cast<std::size_t>(command)] = action;
        return action;
    }
    // Null for None and for a command not made yet.
    QAction* operator[](Command command) const { return m_actions[static_cast<std::size_t>(command)]; }
    auto begin() const { return m_actions.begin(); }
    auto end() const { return m_actions.end(); }

private:
    std::array<QAction*, count> m_actions{};
};

} // namespace vcl
