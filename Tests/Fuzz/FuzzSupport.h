#pragma once
// What the engine's fuzz targets share: a failed property aborts, so the
// fuzzer keeps the input; and the inputs that the file-based readers need as
// files live in one in-memory file per process, never on disk.

#include <cstddef>
#include <filesystem>
#include <vector>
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

// The input as a movie whose signature and length field come from its own
// size, so the fuzzer spends its time inside the tag stream; input byte 3
// (the version) with bit 7 set keeps the header as given instead.
inline std::vector<std::uint8_t> movieOfOwnLength(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> movie(data, data + size);
    if (size >= 8 && !(data[3] & 0x80)) {
        movie[0] = 'F', movie[1] = 'W', movie[2] = 'S';
        const auto n = static_cast<std::uint32_t>(size);
        movie[4] = static_cast<std::uint8_t>(n), movie[5] = static_cast<std::uint8_t>(n >> 8);
        movie[6] = static_cast<std::uint8_t>(n >> 16), movie[7] = static_cast<std::uint8_t>(n >> 24);
    }
    return movie;
}

// A folder of the process's own for targets that must write files: in
// memory (/dev/shm) where the machine has it.
inline const std::filesystem::path& scratchDir()
{
    static const std::filesystem::path dir = [] {
        std::string t = "/dev/shm/mantaro-fuzz-XXXXXX";
        if (!::mkdtemp(t.data())) {
            t = "/tmp/mantaro-fuzz-XXXXXX";
            check(::mkdtemp(t.data()) != nullptr);
        }
        return std::filesystem::path(t);
    }();
    return dir;
}

} // namespace fuzz
