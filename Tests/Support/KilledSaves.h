#pragma once
// Saves cut off at each step that reaches the disk: a child process runs the
// program's real save and is killed (SIGKILL) at a chosen step, or sees that
// step fail as on a full disk. The file saved lies in one of the places
// where a save must keep what the user has: a plain file, one of two hard
// links, the target of a symbolic link, a writable file in a read-only folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

enum class SavePlace { Plain, HardLink, SymLink, ReadOnlyFolder };
const char* placeName(SavePlace place);

// A file to save and its surroundings, in a temporary folder with its own
// journal of writes in place (XDG_STATE_HOME, restored at the end).
class SaveScene {
public:
    SaveScene(SavePlace place, const std::string& name, const std::string& content);
    ~SaveScene();
    SaveScene(const SaveScene&) = delete;
    SaveScene& operator=(const SaveScene&) = delete;

    // The name the program saves under and the file behind it.
    const std::filesystem::path& path() const { return m_path; }
    // The hard link's other name, the link's target; else the file itself.
    const std::filesystem::path& otherName() const { return m_other; }
    // Saves run as an ordinary user (nobody) when the tests run as root, so
    // that the read-only folder is read-only to them.
    bool asOrdinaryUser() const { return m_ordinary; }
    SavePlace place() const { return m_place; }

    // Puts `content` back into the same file (same inode, links kept).
    void reset(const std::string& content);
    std::string content() const;
    // Why the scene is no longer as set up (a link lost, a journal entry
    // left); empty when it is.
    std::string damage() const;
    // Nothing left in the journal folder (after a start has cleaned it).
    bool journalFolderEmpty() const;

private:
    SavePlace m_place;
    std::filesystem::path m_root;
    std::filesystem::path m_state;
    std::filesystem::path m_path;
    std::filesystem::path m_other;
    std::filesystem::path m_folder;
    bool m_ordinary = false;
    std::string m_oldState;
    bool m_hadState = false;
    std::string m_oldTemp;
    bool m_hadTemp = false;
};

struct ChildEnd {
    bool killed = false; // by SIGKILL
    bool ok = false;     // ran to its end and `body` answered true
    std::string said;    // what `body` put in its message
};

// Runs `body` in a child process (as nobody when `ordinary` and the tests
// run as root); `body` may fill the message the parent gets back.
ChildEnd runInChild(const std::function<bool(std::string& message)>& body, bool ordinary);

// How many steps reaching the disk `save` takes, counted in a child.
int countWriteSteps(const std::function<bool(std::string&)>& save, bool ordinary);

// Runs `save` in a child that is killed at step `step` (1-based); a data
// step is cut at a byte chosen from `seed` first.
ChildEnd killAtStep(const std::function<bool(std::string&)>& save, bool ordinary, int step, std::uint32_t seed);

// Runs `save` in a child where step `step` fails with `error` (ENOSPC: a full disk).
ChildEnd failAtStep(const std::function<bool(std::string&)>& save, bool ordinary, int step, int error);

} // namespace testsupport
