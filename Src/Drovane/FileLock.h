#pragma once
// The lock an annotator holds on the movie it has open: the file kept open
// for reading with a shared advisory lock, so a second annotator (or any
// program that asks for locks) sees that the file is in use. Programs that
// ask for no locks are not kept out: Linux has no mandatory sharing modes.

#include <filesystem>

namespace Vorlane::Mantaro::Drovane {

enum class TLockMode {
    // Reading while nobody writes (nobody holds an exclusive lock).
    ReadDenyWrite,
    // Nobody else has the file open for the lock (no lock of any kind).
    Exclusive,
};

class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Close(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Opens `path` and takes a shared lock; false (nothing held) when the
    // file does not open or someone holds an exclusive lock.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return m_fd != -1; }

    // Whether `path` could be opened in `mode` now (nothing is kept).
    static bool CanOpen(const std::filesystem::path& path, TLockMode mode);

private:
    int m_fd = -1;
};

} // namespace Vorlane::Mantaro::Drovane
