#include "Src/Drovane/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

namespace Vorlane::Mantaro::Drovane {

namespace {

// Open-file-description locks: they belong to the descriptor, so two
// windows of one process see each other's locks as well.
bool SetLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The type of a lock that would keep `type` out, F_UNLCK when none.
short Conflict(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return F_WRLCK;
    return fl.l_type;
}

} // namespace

bool TFileLock::Open(const std::filesystem::path& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    if (!SetLock(fd, F_RDLCK)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void TFileLock::Close()
{
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool TFileLock::CanOpen(const std::filesystem::path& path, TLockMode mode)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    const bool ok =
        mode == TLockMode::ReadDenyWrite ? Conflict(fd, F_RDLCK) == F_UNLCK : Conflict(fd, F_WRLCK) == F_UNLCK;
    ::close(fd);
    return ok;
}

} // namespace Vorlane::Mantaro::Drovane
