#include "Platform/Core/AtomicFile.h"

#include <atomic>
#include <csignal>
#include <mutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    fs::path dir = m_target.parent_path();
    if (dir.empty())
        dir = ".";
    std::string templ = (dir / ("." + m_target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        m_error = std::strerror(errno);
        return m_ok = false;
    }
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
    if (good && m_sync) {
        g_syncs.fetch_add(1, std::memory_order_relaxed);
        good = ::fsync(::fileno(m_file)) == 0;
    }
    if (good) {
        mode_t mode = 0644;
        struct stat st{};
        if (m_mode >= 0)
            mode = static_cast<mode_t>(m_mode);
        else if (::stat(m_target.c_str(), &st) == 0)
            mode = st.st_mode & 07777;
        good = ::fchmod(::fileno(m_file), mode) == 0;
    }
    if (!good && m_error.empty())
        m_error = std::strerror(errno);
    if (std::fclose(m_file) != 0 && good) {
        m_error = std::strerror(errno);
        good = false;
    }
    m_file = nullptr;
    if (good && ::rename(m_partial.c_str(), m_target.c_str()) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (!good)
        ::unlink(m_partial.c_str());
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
