#pragma once
// Writes a result file beside its target and renames it over the target only
// when every byte was written: a failed or interrupted write leaves the
// target as it was, and the target is never deleted first.
//
// The target is the file a name stands for: a symbolic link is followed and
// the real file replaced, the link stays. A file whose other names (hard
// links) or owner a rename would lose, or one in a folder where no file can
// be created, is written in place from the complete, flushed result instead.
// Partial files that a killed write left beside the target (unlocked ones
// of this naming) are removed by the next open.
//
// A write in place cannot be undone by a rename, so it is journalled: the
// complete result is on the disk beside the target (in a folder where no
// file can be created: in the journal folder) before a journal entry naming
// it and the target is made durable, and only then is the target
// overwritten. A write killed or failed half-way is finished from that copy
// by the next start of a program of the suite or the next open of the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

// True when both paths name one existing file (same device and inode).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes the partial files that killed writes of `target` left beside it
// (every open does so too); a write under way keeps its file.
void removeStalePartialFiles(const std::filesystem::path& target);

// Waits until what was written on the file system holding `folder` is on
// the disk (one call for a whole batch); false when it could not.
bool syncFileSystemOf(const std::filesystem::path& folder);

// Finishes the writes in place that were cut off half-way (their journal
// entries name the file and its complete new content). With a path: only
// that file's, under whichever of its names. Every open calls it with its
// target, each program at its start without. False when an entry could not
// be finished (it stays for the next time).
bool finishInterruptedWrites(const std::filesystem::path& target = {});

// The journal of writes in place: $XDG_STATE_HOME/Vorlane/Journal, else
// ~/.local/state/Vorlane/Journal. Private to the user and kept over a
// restart, unlike the temporary folder.
std::filesystem::path writeJournalFolder();

// The steps of a write that reach the disk, for tests that cut a write off
// (a kill, a full disk) at each of them.
enum class WriteStep { Data, Reserve, Sync, Truncate, Rename, Journal };
// Called before each step; for Data it may lower `size` (never to 0) to
// write fewer bytes. A non-zero answer fails the step with that errno.
using WriteStepHook = int (*)(WriteStep step, std::size_t& size);
void setWriteStepHook(WriteStepHook hook);

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile(); // removes the partial file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Refuses (false) when `source` names the target itself.
    bool open(const std::filesystem::path& source = {});
    bool isOpen() const { return m_file != nullptr; }

    // Sticky: after the first failure every write answers false.
    bool write(const void* data, std::size_t size);
    bool put8(std::uint8_t v) { return write(&v, 1); }
    bool put16(std::uint16_t v);
    bool put32(std::uint32_t v);
    bool ok() const { return m_ok && m_file; }
    std::FILE* stream() { return m_file; }
    std::uint64_t written() const { return m_written; }

    // Seeks inside the partial file, for formats that patch a length afterwards.
    bool seek(std::uint64_t pos);
    std::uint64_t tell() const;

    // Gives the result these permission bits (default: the target's, or 0644).
    void setMode(unsigned mode) { m_mode = mode; }
    // Off: commit does not wait for the bytes to reach the disk. For a batch
    // of many files that ends in one syncFileSystemOf.
    void setSync(bool on) { m_sync = on; }
    // The waits for the disk made so far (commits and syncFileSystemOf), for tests.
    static std::uint64_t syncCount();

    // Flushes, closes and renames over the target. False leaves the target untouched.
    bool commit();
    void discard();
    const std::string& error() const { return m_error; }
    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& partialPath() const { return m_partial; }
    // The file the commit writes: the target with its links followed.
    const std::filesystem::path& realTarget() const { return m_real; }
    // True when the commit copies into the target instead of renaming.
    bool inPlace() const { return m_inPlace; }
    // After a write in place that failed half-way: the file that holds the
    // complete result (error() names it too); empty otherwise.
    const std::filesystem::path& keptCopy() const { return m_kept; }

private:
    bool commitInPlace();

    std::filesystem::path m_target;
    std::filesystem::path m_real;
    bool m_inPlace = false;
    std::filesystem::path m_partial;
    std::FILE* m_file = nullptr;
    bool m_ok = true;
    std::uint64_t m_written = 0;
    int m_mode = -1;
    bool m_sync = true;
    std::string m_error;
    std::filesystem::path m_kept;
};

// Writes all `size` bytes at `offset` of an open file, going on after an
// interrupted write; false on an error or a write that took nothing.
bool writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

} // namespace platform
