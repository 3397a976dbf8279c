#include "Platform/Core/AtomicFile.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {
std::atomic<std::uint64_t> g_syncs{0};
}

std::uint64_t AtomicFile::syncCount() { return g_syncs.load(std::memory_order_relaxed); }

bool syncFileSystemOf(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The partial files of a target: "." + its name + "." + six mkstemp letters.
// GCC 12 at -O3 sees an overlapping copy in a literal + string (its bug
// 105651): a false warning, silenced here only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string partialPrefix(const fs::path& target)
{
    return "." + target.filename().string() + ".";
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

fs::path followLinks(const fs::path& p)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)))
        return p;
    fs::path real = fs::weakly_canonical(p, ec);
    return ec || real.empty() ? p : real;
}

// A partial file nobody holds (its writer locks it until it is renamed or
// removed) was left by a write that was killed.
void removeStalePartials(const fs::path& dir, const std::string& prefix)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// A locked partial file in `dir`; -1 with errno on failure.
int createPartial(const fs::path& dir, const std::string& prefix, fs::path& created)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string templ = (dir / (prefix + "XXXXXX")).string();
        const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Another writer's clean-up may have taken the name between its
        // creation and the lock: then the name is no longer this file.
        struct stat byName{}, byFd{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::stat(templ.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0
            && byName.st_ino == byFd.st_ino && byName.st_dev == byFd.st_dev) {
            created = templ;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void removeStalePartialFiles(const fs::path& target)
{
    const fs::path real = followLinks(target);
    const fs::path dir = real.parent_path();
    removeStalePartials(dir.empty() ? fs::path(".") : dir, partialPrefix(real));
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const fs::path& source)
{
    discard();
    m_ok = true;
    m_written = 0;
    m_error.clear();
    if (m_target.empty()) {
        m_error = "no target";
        return m_ok = false;
    }
    if (!source.empty() && (source == m_target || sameFile(source, m_target))) {
        m_error = "source and target are the same file";
        return m_ok = false;
    }
    // Past the file-size limit the kernel would kill the process mid-write
    // and leave the partial file behind; ignored, the write fails with EFBIG
    // and the partial file is removed like after any other failed write.
    static std::once_flag sizeLimit;
    std::call_once(sizeLimit, [] { std::signal(SIGXFSZ, SIG_IGN); });
    m_real = followLinks(m_target);
    m_inPlace = false;
    fs::path dir = m_real.parent_path();
    if (dir.empty())
        dir = ".";
    const std::string prefix = partialPrefix(m_real);
    struct stat st{};
    if (::stat(m_real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A rename would split other names from the file, or hand it to
        // this user when it cannot be given back.
        m_inPlace = st.st_nlink > 1 || (st.st_uid != ::geteuid() && ::geteuid() != 0);
    }
    removeStalePartials(dir, prefix);
    fs::path partial;
    int fd = createPartial(dir, prefix, partial);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) && ::access(m_real.c_str(), W_OK) == 0) {
        // A writable file in a folder where nothing can be created: the
        // result is made complete elsewhere, then copied in.
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        if (!ec) {
            removeStalePartials(temp, prefix);
            fd = createPartial(temp, prefix, partial);
            m_inPlace = fd >= 0;
        }
    }
    if (fd < 0) {
        m_error = std::strerror(errno);
        return m_ok = false;
    }
    const std::string templ = partial.string();
    m_partial = templ;
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        m_error = std::strerror(errno);
        ::close(fd);
        ::unlink(m_partial.c_str());
        m_partial.clear();
        return m_ok = false;
    }
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (!m_ok || !m_file)
        return false;
    if (size && std::fwrite(data, 1, size, m_file) != size) {
        m_error = std::strerror(errno);
        m_ok = false;
        return false;
    }
    m_written += size;
    return true;
}

bool AtomicFile::put16(std::uint16_t v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return write(b, 2);
}

bool AtomicFile::put32(std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return write(b, 4);
}

bool AtomicFile::seek(std::uint64_t pos)
{
    if (!m_ok || !m_file)
        return false;
    if (::fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) != 0) {
        m_error = std::strerror(errno);
        return m_ok = false;
    }
    return true;
}

std::uint64_t AtomicFile::tell() const
{
    if (!m_file)
        return 0;
    const off_t p = ::ftello(m_file);
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

bool AtomicFile::commit()
{
    if (!m_file) {
        if (m_error.empty())
            m_error = "not open";
        return false;
    }
    bool good = m_ok && std::fflush(m_file) == 0;
    // A write in place copies this file over the target: it must be on the
    // disk first, whatever the caller asked.
    if (good && (m_sync || m_inPlace)) {
        g_syncs.fetch_add(1, std::memory_order_relaxed);
        good = ::fsync(::fileno(m_file)) == 0;
    }
    if (good && m_inPlace)
        return commitInPlace();
    struct stat st{};
    const bool existed = ::stat(m_real.c_str(), &st) == 0;
    if (good) {
        mode_t mode = 0644;
        if (m_mode >= 0)
            mode = static_cast<mode_t>(m_mode);
        else if (existed)
            mode = st.st_mode & 07777;
        // The owner first: a change of owner may clear the set-id bits.
        if (existed && ::geteuid() == 0)
            good = ::fchown(::fileno(m_file), st.st_uid, st.st_gid) == 0;
        else if (existed)
            (void)!::fchown(::fileno(m_file), static_cast<uid_t>(-1), st.st_gid); // only a group of this user's
        good = good && ::fchmod(::fileno(m_file), mode) == 0;
    }
    if (!good && m_error.empty())
        m_error = std::strerror(errno);
    if (std::fclose(m_file) != 0 && good) {
        m_error = std::strerror(errno);
        good = false;
    }
    m_file = nullptr;
    if (good && ::rename(m_partial.c_str(), m_real.c_str()) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (!good)
        ::unlink(m_partial.c_str());
    m_partial.clear();
    m_ok = good;
    return good;
}

// The result is complete and on disk in the partial file before the target
// is opened: should the copy break off, that copy is kept and the error
// names it.
bool AtomicFile::commitInPlace()
{
    bool good = true;
    const int out = ::open(m_real.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    std::uint64_t copied = 0;
    bool touched = false;
    if (good && std::fseek(m_file, 0, SEEK_SET) == 0) {
        std::vector<char> buffer(1 << 16);
        std::size_t n = 0;
        while (good && (n = std::fread(buffer.data(), 1, buffer.size(), m_file)) > 0) {
            for (std::size_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, n - done);
                if (w < 0 && errno == EINTR)
                    continue;
                touched = true;
                if (w <= 0) {
                    m_error = std::strerror(w < 0 ? errno : ENOSPC);
                    good = false;
                    break;
                }
                done += static_cast<std::size_t>(w);
            }
            copied += n;
        }
        if (good && std::ferror(m_file)) {
            m_error = "the result could not be read back";
            good = false;
        }
    } else if (good) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (good && (::ftruncate(out, static_cast<off_t>(copied)) != 0 || ::fsync(out) != 0)) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (good && m_mode >= 0 && ::fchmod(out, static_cast<mode_t>(m_mode)) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (out >= 0 && ::close(out) != 0 && good) {
        m_error = std::strerror(errno);
        good = false;
    }
    std::fclose(m_file);
    m_file = nullptr;
    if (good || !touched) {
        ::unlink(m_partial.c_str());
    } else {
        // Kept under a name no later open clears as a stale partial file.
        fs::path kept = m_partial.parent_path() / (m_real.filename().string() + ".saved");
        if (::rename(m_partial.c_str(), kept.c_str()) != 0)
            kept = m_partial;
        m_error += "; the complete result is in " + kept.string();
    }
    m_partial.clear();
    m_ok = good;
    return good;
}

void AtomicFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_partial.empty()) {
        ::unlink(m_partial.c_str());
        m_partial.clear();
    }
}

} // namespace platform
