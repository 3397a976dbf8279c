#include "Platform/Core/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {
std::atomic<std::uint64_t> g_syncs{0};
std::atomic<WriteStepHook> g_hook{nullptr};

// False with errno set when the test hook fails the step.
bool allowStep(WriteStep step)
{
    std::size_t none = 0;
    const WriteStepHook hook = g_hook.load(std::memory_order_relaxed);
    if (const int e = hook ? hook(step, none) : 0) {
        errno = e;
        return false;
    }
    return true;
}

// How many of `left` bytes the next write may take; 0 with errno set when the hook fails it.
std::size_t allowData(std::size_t left)
{
    std::size_t size = left;
    const WriteStepHook hook = g_hook.load(std::memory_order_relaxed);
    if (const int e = hook ? hook(WriteStep::Data, size) : 0) {
        errno = e;
        return 0;
    }
    return std::clamp<std::size_t>(size, 1, left);
}

// Writes all of `data` at `offset`; `touched` turns true once a byte reached the file.
bool writeAllAt(int fd, const char* data, std::size_t size, off_t offset, bool* touched = nullptr)
{
    while (size > 0) {
        const std::size_t n = allowData(size);
        if (n == 0)
            return false;
        const ssize_t w = ::pwrite(fd, data, n, offset);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        if (touched)
            *touched = true;
        data += w;
        size -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

// True when this user may give a file `group`: its own or a supplementary one.
bool inGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), group) != groups.begin() + std::max(n, 0);
}

bool syncFd(int fd)
{
    if (!allowStep(WriteStep::Sync))
        return false;
    g_syncs.fetch_add(1, std::memory_order_relaxed);
    return ::fsync(fd) == 0;
}

} // namespace

void setWriteStepHook(WriteStepHook hook)
{
    g_hook.store(hook, std::memory_order_relaxed);
}

std::uint64_t AtomicFile::syncCount()
{
    return g_syncs.load(std::memory_order_relaxed);
}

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
    struct stat sa {
    }, sb{};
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
using FileId = std::pair<std::uint64_t, std::uint64_t>;
std::set<FileId> journalledCopies();

// Removes a file that no writer holds locked: one a killed write left.
void removeIfUnheld(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(p.c_str());
    ::close(fd);
}

// The names in a folder that look like partial files ("." + name + "." + six
// letters), grouped by the target they were for. A folder is listed once per
// run: listing it before every write made writing n files into one folder
// read n squared entries. A write killed later in the run, in another
// process, is cleaned at the next run.
class PartialNames {
public:
    // The candidates for `prefix` in `dir`, taken out of the list.
    std::vector<std::string> take(const fs::path& dir, const std::string& prefix)
    {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0)
            return {};
        const std::lock_guard lock(m_mutex);
        // The path too: a folder removed and made again may get the same inode.
        auto [folder, fresh] = m_folders.try_emplace({dir.string(), st.st_dev, st.st_ino});
        if (fresh)
            list(dir, folder->second);
        const auto found = folder->second.find(prefix);
        if (found == folder->second.end())
            return {};
        std::vector<std::string> names = std::move(found->second);
        folder->second.erase(found);
        return names;
    }

private:
    using Key = std::tuple<std::string, dev_t, ino_t>;
    using ByPrefix = std::map<std::string, std::vector<std::string>, std::less<>>;

    static void list(const fs::path& dir, ByPrefix& into)
    {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.')
                continue;
            into[name.substr(0, name.size() - 6)].push_back(std::move(name));
        }
    }

    std::mutex m_mutex;
    std::map<Key, ByPrefix> m_folders;
};

void removeStalePartials(const fs::path& dir, const std::string& prefix)
{
    static PartialNames partials;
    const std::vector<std::string> names = partials.take(dir, prefix);
    if (names.empty())
        return;
    const std::set<FileId> journalled = journalledCopies();
    for (const std::string& name : names) {
        const fs::path path = dir / name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (journalled.count({st.st_dev, st.st_ino}))
            continue; // the complete content of a write in place not yet finished
        removeIfUnheld(path);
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
        struct stat byName {
        }, byFd{};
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

// One write in place under way: the file, by name and identity, and where
// its complete new content waits. Paths are kept as hex, whatever bytes they hold.
struct JournalEntry {
    fs::path target;
    fs::path copy;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    long mode = -1;
};

constexpr const char* JournalMagic = "mantaro-write-journal 1";
constexpr const char* PendingPrefix = ".pending.";

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool fromHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto nibble = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string formatEntry(const JournalEntry& e)
{
    return std::string(JournalMagic) + "\ntarget " + toHex(e.target.string()) + "\ncopy " + toHex(e.copy.string())
           + "\ndevice " + std::to_string(e.device) + "\ninode " + std::to_string(e.inode) + "\nsize "
           + std::to_string(e.size) + "\nmode " + std::to_string(e.mode) + "\nend\n";
}

bool parseEntry(const std::string& text, JournalEntry& e)
{
    std::size_t pos = 0;
    const auto line = [&](const std::string& key, std::string& value) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return false;
        const std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        if (key.empty())
            return l == JournalMagic;
        if (l.compare(0, key.size() + 1, key + " ") != 0)
            return false;
        value = l.substr(key.size() + 1);
        return !value.empty();
    };
    std::string magic, target, copy, device, inode, size, mode, end;
    if (!line("", magic) || !line("target", target) || !line("copy", copy) || !line("device", device)
        || !line("inode", inode) || !line("size", size) || !line("mode", mode) || text.substr(pos) != "end\n")
        return false;
    std::string t, c;
    if (!fromHex(target, t) || !fromHex(copy, c))
        return false;
    char* stop = nullptr;
    e.target = t;
    e.copy = c;
    e.device = std::strtoull(device.c_str(), &stop, 10);
    e.inode = std::strtoull(inode.c_str(), &stop, 10);
    e.size = std::strtoull(size.c_str(), &stop, 10);
    e.mode = std::strtol(mode.c_str(), &stop, 10);
    return !e.target.empty() && !e.copy.empty();
}

bool readAll(int fd, std::string& text)
{
    text.clear();
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0 || text.size() > 65536)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

bool isEntryName(const std::string& name)
{
    return name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0 && name[0] != '.';
}

// The copies that live journal entries still need: no clean-up may take them.
std::set<FileId> journalledCopies()
{
    std::set<FileId> copies;
    std::error_code ec;
    for (fs::directory_iterator it(writeJournalFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!isEntryName(it->path().filename().string()))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        std::string text;
        JournalEntry e;
        struct stat st {};
        if (fd >= 0 && readAll(fd, text) && parseEntry(text, e) && ::lstat(e.copy.c_str(), &st) == 0)
            copies.insert({st.st_dev, st.st_ino});
        if (fd >= 0)
            ::close(fd);
    }
    return copies;
}

bool syncFolder(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncFd(fd);
    ::close(fd);
    return ok;
}

// Makes `e` a live, durable entry, held locked by `fd` until the write is
// done. An entry is written whole under a pending name first, so that a
// kill never leaves a live entry that is cut short.
bool writeEntry(const JournalEntry& e, int& fd, fs::path& live)
{
    const fs::path dir = writeJournalFolder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    fs::path pending;
    fd = createPartial(dir, PendingPrefix, pending);
    if (fd < 0)
        return false;
    const std::string text = formatEntry(e);
    struct stat st {};
    bool ok = allowStep(WriteStep::Journal) && writeAllAt(fd, text.data(), text.size(), 0) && syncFd(fd)
              && ::fstat(fd, &st) == 0;
    // Named after its inode: unique among the entries that exist.
    live = dir / (std::to_string(st.st_ino) + ".journal");
    ok = ok && allowStep(WriteStep::Rename) && ::rename(pending.c_str(), live.c_str()) == 0 && syncFolder(dir);
    if (!ok) {
        const int e2 = errno;
        ::unlink(pending.c_str());
        ::unlink(live.c_str());
        ::close(fd);
        fd = -1;
        errno = e2;
    }
    return ok;
}

// Copies the `size` bytes of `from` over `out` from its start and cuts it
// there. The space is reserved first where the file system can, so that a
// full disk stops the copy before it has changed a byte.
bool copyOver(int from, int out, std::uint64_t size, long mode, bool& touched)
{
    if (!allowStep(WriteStep::Reserve))
        return false;
    if (size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS)
        return false;
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        const ssize_t n = ::pread(from, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the copy is shorter than its entry says
            return false;
        }
        if (!writeAllAt(out, buffer.data(), static_cast<std::size_t>(n), static_cast<off_t>(at), &touched))
            return false;
        at += static_cast<std::uint64_t>(n);
    }
    if (!allowStep(WriteStep::Truncate) || ::ftruncate(out, static_cast<off_t>(size)) != 0)
        return false;
    touched = true;
    if (mode >= 0 && ::fchmod(out, static_cast<mode_t>(mode)) != 0)
        return false;
    return syncFd(out);
}

// The file of `e` opened for writing, under `also` or its recorded name,
// when it is still that file; -1 when not.
int openEntryTarget(const JournalEntry& e, const fs::path& also)
{
    for (const fs::path& p : {also, e.target}) {
        if (p.empty())
            continue;
        const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == e.device && st.st_ino == e.inode)
            return fd;
        if (fd >= 0)
            ::close(fd);
    }
    return -1;
}

enum class Finish { Done, Dropped, Later };

Finish finishEntry(const JournalEntry& e, const fs::path& also)
{
    const int from = ::open(e.copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat cs {};
    if (from < 0 || ::fstat(from, &cs) != 0 || static_cast<std::uint64_t>(cs.st_size) != e.size) {
        // Without its complete copy the entry can never be finished.
        if (from >= 0)
            ::close(from);
        return Finish::Dropped;
    }
    const int out = openEntryTarget(e, also);
    bool touched = false;
    const bool ok = out >= 0 && copyOver(from, out, e.size, e.mode, touched);
    if (out >= 0)
        ::close(out);
    ::close(from);
    return ok ? Finish::Done : Finish::Later;
}

} // namespace

fs::path writeJournalFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    fs::path base;
    if (state && *state == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = fs::path(home) / ".local" / "state";
    }
    return base / "Vorlane" / "Journal";
}

bool finishInterruptedWrites(const fs::path& target)
{
    const fs::path dir = writeJournalFolder();
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return true;
    struct stat wanted {};
    if (!target.empty() && ::stat(target.c_str(), &wanted) != 0)
        return true;
    bool all = true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        if (!isEntryName(entry.filename().string()))
            continue;
        const int fd = ::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A write under way holds its entry; one another program finished
        // meanwhile is no longer under its name.
        struct stat byName {
        }, byFd{};
        std::string text;
        JournalEntry e;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::stat(entry.c_str(), &byName) != 0 || ::fstat(fd, &byFd) != 0
            || byName.st_ino != byFd.st_ino || !readAll(fd, text)) {
            ::close(fd);
            continue;
        }
        if (!parseEntry(text, e)) {
            ::unlink(entry.c_str());
            ::close(fd);
            continue;
        }
        if (!target.empty() && (e.device != wanted.st_dev || e.inode != wanted.st_ino)) {
            ::close(fd);
            continue;
        }
        switch (finishEntry(e, target)) {
        case Finish::Done:
            ::unlink(entry.c_str());
            ::unlink(e.copy.c_str());
            break;
        case Finish::Dropped: ::unlink(entry.c_str()); break;
        case Finish::Later: all = false; break;
        }
        ::close(fd);
    }
    if (target.empty()) {
        // What killed writes left in the journal folder: entries never made
        // live, and copies no entry names.
        const std::set<FileId> needed = journalledCopies();
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            struct stat st {};
            if (name.empty() || name[0] != '.' || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)
                || needed.count({st.st_dev, st.st_ino}))
                continue;
            removeIfUnheld(it->path());
        }
    }
    return all;
}

void removeStalePartialFiles(const fs::path& target)
{
    const fs::path real = followLinks(target);
    finishInterruptedWrites(real);
    const fs::path dir = real.parent_path();
    removeStalePartials(dir.empty() ? fs::path(".") : dir, partialPrefix(real));
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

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
    m_kept.clear();
    // A write in place that a kill cut off is finished before this one starts.
    finishInterruptedWrites(m_real);
    fs::path dir = m_real.parent_path();
    if (dir.empty())
        dir = ".";
    const std::string prefix = partialPrefix(m_real);
    struct stat st {};
    if (::stat(m_real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A rename would split other names from the file, or hand it to
        // this user when it cannot be given back.
        m_inPlace = st.st_nlink > 1 || (::geteuid() != 0 && (st.st_uid != ::geteuid() || !inGroup(st.st_gid)));
    }
    removeStalePartials(dir, prefix);
    fs::path partial;
    int fd = createPartial(dir, prefix, partial);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) && ::access(m_real.c_str(), W_OK) == 0) {
        // A writable file in a folder where nothing can be created: the
        // result is made complete in the journal folder, then copied in. Not
        // in the temporary folder: that one may be emptied by a restart
        // while the copy is the only complete content, and others see it.
        std::error_code ec;
        const fs::path journal = writeJournalFolder();
        fs::create_directories(journal, ec);
        ::chmod(journal.c_str(), 0700);
        removeStalePartials(journal, prefix);
        fd = createPartial(journal, prefix, partial);
        m_inPlace = fd >= 0;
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
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = allowData(left);
        if (n == 0 || std::fwrite(bytes, 1, n, m_file) != n) {
            m_error = std::strerror(errno);
            m_ok = false;
            return false;
        }
        bytes += n;
        left -= n;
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
    if (good && (m_sync || m_inPlace))
        good = syncFd(::fileno(m_file));
    if (good && m_inPlace)
        return commitInPlace();
    struct stat st {};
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
    if (good && (!allowStep(WriteStep::Rename) || ::rename(m_partial.c_str(), m_real.c_str()) != 0)) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (!good)
        ::unlink(m_partial.c_str());
    m_partial.clear();
    m_ok = good;
    return good;
}

// The result is complete and on the disk in the partial file; a journal
// entry naming it and the target is made durable before the target is
// opened for the copy. Should the copy break off, or the process die in
// it, the next open of the file or start of a program finishes it from the
// partial file, which the error names.
bool AtomicFile::commitInPlace()
{
    const int from = ::fileno(m_file);
    std::error_code ec;
    JournalEntry entry;
    entry.target = fs::absolute(m_real, ec);
    entry.copy = fs::absolute(m_partial, ec);
    entry.mode = m_mode;
    struct stat cs {
    }, ts{};
    int journal = -1;
    fs::path live;
    bool touched = false;
    std::string why;
    const int out = ::open(m_real.c_str(), O_WRONLY | O_CLOEXEC);
    bool good = out >= 0 && ::fstat(out, &ts) == 0 && ::fstat(from, &cs) == 0;
    if (!good)
        why = std::strerror(errno);
    if (good) {
        entry.device = ts.st_dev;
        entry.inode = ts.st_ino;
        entry.size = static_cast<std::uint64_t>(cs.st_size);
        good = writeEntry(entry, journal, live);
        if (!good)
            why = std::string("the journal in ") + writeJournalFolder().string()
                  + " could not be written: " + std::strerror(errno);
    }
    if (good) {
        good = copyOver(from, out, entry.size, entry.mode, touched);
        if (!good)
            why = std::strerror(errno);
    }
    if (out >= 0 && ::close(out) != 0 && good) {
        why = std::strerror(errno);
        good = false;
    }
    std::fclose(m_file);
    m_file = nullptr;
    if (good || !touched) {
        if (journal >= 0)
            ::unlink(live.c_str());
        ::unlink(m_partial.c_str());
        if (!good)
            m_error = why + "; the file was left as it was";
    } else {
        m_kept = entry.copy;
        m_error = why + "; the complete new content is in " + m_kept.string()
                  + ", and it is put in place when the file is next opened";
    }
    if (journal >= 0)
        ::close(journal);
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

bool writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        in += w;
        size -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
    return true;
}

} // namespace platform
