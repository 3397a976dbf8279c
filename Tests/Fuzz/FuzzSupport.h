#pragma once
// What the engine's fuzz targets share: a failed property aborts, so the
// fuzzer keeps the input; and the inputs that the file-based readers need as
// files live in one in-memory file per process, never on disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The process's in-memory file, made on first use and reused for every input.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : m_name(name) {}

    const std::string& path()
    {
        open();
        return m_path;
    }

    // The file becomes `hole` zero bytes (a hole, costing nothing) followed
    // by `size` bytes of `data`.
    void replace(const std::uint8_t* data, std::size_t size, std::uint64_t hole = 0)
    {
        open();
        check(::ftruncate(m_fd, 0) == 0 && ::ftruncate(m_fd, static_cast<off_t>(hole)) == 0);
        check(size == 0 || ::pwrite(m_fd, data, size, static_cast<off_t>(hole)) == static_cast<ssize_t>(size));
    }

private:
    void open()
    {
        if (m_fd >= 0)
            return;
        m_fd = ::memfd_create(m_name, 0);
        check(m_fd >= 0);
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }

    const char* m_name;
    int m_fd = -1;
    std::string m_path;
};

} // namespace fuzz
