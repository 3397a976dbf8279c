// Work the built-ins do for a movie's scripts counts against the movie's
// budgets as it goes: a remoting packet is measured as written (one string
// in it a thousand times counts a thousand times), drawn points count as
// the drawing grows, and a shared object too big to keep is given up before
// it is built, at close too. Each movie must stop with the memory message
// and go on, or end, without exhausting the program.

#include "Player/PlayerCore.h"
#include "Player/Script/ScriptEngine.h"
#include "Platform/Core/Termination.h"
#include "Tools/Fixtures/SwfBuilder.h"

#include "Tests/Player/BudgetedPlay.h"
#include "Tools/Fixtures/WorkMovies.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using swf::Actions;
using namespace swf::hostile;

using budgettest::Played;

// The first frame runs the work, two more frames follow.
Played play(const Actions& first, flash::ScriptLimits limits, const std::string& sharedObjects = {})
{
    return budgettest::play(first, 3, limits, sharedObjects);
}

const WorkMovie& workMovie(const std::vector<WorkMovie>& all, std::string_view file)
{
    for (const WorkMovie& m : all)
        if (m.file == file)
            return m;
    ADD_FAILURE() << "no work movie " << file;
    return all.front();
}

TEST(ScriptWorkBudget, BuiltInsStopAtTheMemoryBudgetAndTheMovieGoesOn)
{
    const std::vector<WorkMovie> movies = workMovies(WorkSize::Small);
    flash::ScriptLimits limits;
    limits.maxMemoryBytes = std::size_t(24) << 20;
    limits.frameBudgetMs = 600000; // the memory budget alone decides
    // The packets pass the budget only as written: 1 MiB 200 times, 20,000
    // objects 256 times; they are gone once sent, so the later frames run.
    // The drawing's 600,000 points stay: later frames stop as they begin.
    const struct {
        const char* file;
        bool keeps;
    } cases[] = {{"work-amf-string", false}, {"work-amf-objects", false}, {"work-drawing", true}};
    for (const auto& c : cases) {
        const WorkMovie& m = workMovie(movies, c.file);
        const Played run = play(m.actions, limits);
        ASSERT_FALSE(run.stops.empty()) << m.name;
        for (const std::string& stop : run.stops)
            EXPECT_EQ(stop, flash::kScriptMemoryMessage) << m.name;
        if (!c.keeps) {
            EXPECT_EQ(run.stops.size(), 1u) << m.name;
            EXPECT_EQ(run.laterFrames, 2u) << m.name;
        }
        for (std::size_t used : run.memory)
            EXPECT_LE(used, limits.maxMemoryBytes * 3 / 2) << m.name;
    }
}

// The largest the process's resident memory grew to while `f` ran, past
// what it held before (the kernel's peak is reset first).
std::size_t peakGrowth(const std::function<void()>& f)
{
    auto status = [](const char* field) -> std::size_t {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').front().toULongLong()
                       * 1024;
        return 0;
    };
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        EXPECT_TRUE(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1) << "cannot reset the peak";
    }
    const std::size_t before = status("VmRSS:");
    f();
    const std::size_t peak = status("VmHWM:");
    return peak > before ? peak - before : 0;
}

// Under AddressSanitizer freed blocks wait in its quarantine and every byte
// has shadow bytes: the process's growth says nothing about what a movie holds.
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
constexpr bool kProcessGrowthTells = false;
#else
constexpr bool kProcessGrowthTells = true;
#endif

// Text in fields, XML trees and bitmaps: what the built-ins keep for the
// movie counts as it is made, whichever of them makes it, so the movie
// stops at its budget and the process holds little more than the budget.
TEST(ScriptWorkBudget, FieldsTreesAndBitmapsStopAtTheMemoryBudget)
{
    const std::vector<WorkMovie> movies = workMovies(WorkSize::Small);
    flash::ScriptLimits limits;
    limits.maxMemoryBytes = std::size_t(24) << 20;
    limits.frameBudgetMs = 600000; // the memory budget alone decides
    const char* const files[] = {"work-text-fields", "work-text-html", "work-text-append", "work-xml-parse",
        "work-xml-build", "work-bitmap-new"};
    for (const char* file : files) {
        const WorkMovie& m = workMovie(movies, file);
        Played run;
        const std::size_t grew = peakGrowth([&] { run = play(m.actions, limits); });
        EXPECT_FALSE(run.stops.empty()) << m.name;
        for (const std::string& stop : run.stops)
            EXPECT_EQ(stop, flash::kScriptMemoryMessage) << m.name;
        for (std::size_t used : run.memory)
            EXPECT_LE(used, limits.maxMemoryBytes * 3 / 2) << m.name;
        if (kProcessGrowthTells) {
            EXPECT_LE(grew, limits.maxMemoryBytes * 4) << m.name;
        }
    }
}

// A step of a built-in's work that takes megabytes at once (a long string
// copied into a packet) looks at the budget itself, so a program asked to
// close stops the work there: sixty-four such steps would take seconds.
TEST(ScriptWorkBudget, AStepOfMegabytesLooksAtTheBudgetAtOnce)
{
    swf::SwfBuilder b(6);
    b.showFrame();
    flash::PlayerCore core(flash::Movie::parse(b.bytes()));
    ASSERT_TRUE(core.engine());
    flash::ScriptWork work(*core.engine());
    work.holds(1024); // small steps are looked at now and then only
    platform::requestTermination();
    bool stopped = false;
    try {
        work.adds(std::size_t(8) << 20);
    } catch (const flash::ScriptAbort&) {
        stopped = true;
    }
    platform::clearTerminationRequest();
    EXPECT_TRUE(stopped);
}

// Freed drawings give their bytes back: a movie that draws and clears
// again and again stays within the budget however long it runs.
TEST(ScriptWorkBudget, ClearedDrawingsGiveTheirBytesBack)
{
    flash::ScriptLimits limits;
    limits.maxMemoryBytes = std::size_t(24) << 20;
    limits.frameBudgetMs = 600000;
    Actions a =
        compile("'c' 1 'c' 2 '_root' get 'createEmptyMovieClip' callm set 255 1 2 'c' get 'lineStyle' callm pop");
    Actions round = loop("j", 2000, compile("'j' get 'j' get 2 'c' get 'lineTo' callm pop"));
    append(round, compile("0 'c' get 'clear' callm pop 255 1 2 'c' get 'lineStyle' callm pop"));
    append(a, loop("i", 300, round));
    a.push("done").trace();
    const Played run = play(a, limits);
    EXPECT_TRUE(run.stops.empty());
    EXPECT_EQ(run.lines, std::vector<std::string>{"done"});
}

// Runs `f` in a child process that may take `addressBytes` of address
// space beyond what it started with; whether it ended normally.
bool endsWithin(std::size_t addressBytes, const std::function<void()>& f)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::size_t pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const std::size_t total = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + addressBytes;
        const rlimit limit{total, total};
        ::setrlimit(RLIMIT_AS, &limit);
        f();
        ::_exit(0);
    }
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, 0);
    EXPECT_EQ(ended, child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One 16 MiB string 2,000 times: the flush as the movie closes says no
// without building 64 GB of text first, and the program ends normally.
TEST(ScriptWorkBudget, AHugeSharedObjectIsGivenUpAtFlushAndAtClose)
{
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit gives";
#endif
    const WorkMovie& m = workMovie(workMovies(WorkSize::Full), "work-shared-object");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(endsWithin(std::size_t(1) << 30, [&] {
        const Played run = play(m.actions, {}, dir.path().toStdString());
        if (run.laterFrames != 2)
            ::_exit(3);
        // Given up before it is built: a store built until the address
        // space ran out would have touched most of the gigabyte.
        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss > 384 * 1024)
            ::_exit(4);
    }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("work.json"))));
}

} // namespace
