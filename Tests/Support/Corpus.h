#pragma once
// The shared reference movies, when they are beside the checkout
// (../shared/corpus from the source folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

// The corpus folder, or empty when this checkout has none beside it.
inline std::filesystem::path corpusDir()
{
    const char* source = std::getenv("MANTARO_SOURCE_DIR");
    if (!source || !*source)
        return {};
    const std::filesystem::path dir = std::filesystem::path(source) / ".." / "shared" / "corpus";
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir.lexically_normal() : std::filesystem::path();
}

// Under CI the corpus is part of what is tested, so its absence is a fault
// there, not a reason to pass quietly.
inline bool corpusRequired()
{
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

} // namespace testsupport

// Ends the calling test when there is no corpus: plainly skipped on a
// developer's machine, failed under CI.
#define MANTARO_REQUIRE_CORPUS()                                                                                       \
    do {                                                                                                               \
        if (::testsupport::corpusDir().empty()) {                                                                      \
            if (::testsupport::corpusRequired())                                                                       \
                FAIL() << "CI is set but the shared reference movies are missing (../shared/corpus)";                  \
            GTEST_SKIP() << "SKIPPED: the shared reference movies are not beside this checkout (../shared/corpus)";    \
        }                                                                                                              \
    } while (false)
