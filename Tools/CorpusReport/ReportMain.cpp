// corpus_report FOLDER [options]
//
// For every regular file under FOLDER (recursively, sorted by relative
// path) one JSON line with the fields the providers add, then
// {"files": N, "seconds": S}. A test tool: it reads files and never writes
// beside them.

#include "Tools/CorpusReport/ReportFields.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: corpus_report FOLDER [options]\n");
    for (const auto& o : report::registeredOptions())
        std::fprintf(out, "  %s%s  %s\n", o.name, o.takesValue ? " VALUE" : "", o.help);
}

// Walks the arguments from index 2, since index 1 is the folder. On a bad option it prints the
// reason and returns false, after which main adds the usage text and exits with 2. An option given
// twice keeps its last value.
bool parseOptions(int argc, char** argv, report::ReportOptions& options)
{
    const auto known = report::registeredOptions();
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const auto eq = arg.find('=');
        // Only an argument starting with "--" is split, and at its first '=', so --extract=a=b
        // gives the name --extract and the value a=b.
        const bool inlineValue = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto it = std::find_if(known.begin(), known.end(), [&](const auto& o) { return arg == o.name; });
        if (it == known.end()) {
            std::fprintf(stderr, "corpus_report: unknown option %s\n", argv[i]);
            return false;
        }
        if (it->takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "corpus_report: %s needs a value\n", it->name);
                return false;
            }
            // The next argument is taken as it stands, even if it starts with "--"; advancing i
            // keeps the loop from reading it as an option.
            value = argv[++i];
        }
        options.set(it->name, value);
    }
    return true;
}

struct Entry {
    std::string relative;
    fs::path path;
    std::uint64_t size;
};

// Gathers the whole list before anything is reported, because the iterator yields entries in no
// specified order and the sort makes runs comparable.
std::vector<Entry> collect(const fs::path& root)
{
    std::vector<Entry> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Kept apart from ec: trouble with one entry skips that entry, while an error in ec ends
        // the walk.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || fileEc)
            continue;
        const std::uint64_t size = it->file_size(fileEc);
        if (fileEc)
            continue;
        files.push_back({it->path().lexically_relative(root).generic_string(), it->path(), size});
    }
    // A walk that breaks off is reported on stderr only; the files found up to then still get
    // their lines.
    if (ec)
        std::fprintf(stderr, "corpus_report: %s: %s\n", root.c_str(), ec.message().c_str());
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.relative < b.relative; });
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    report::ReportOptions options;
    if (!parseOptions(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "corpus_report: %s is not a folder\n", argv[1]);
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    // Started before collect, so "seconds" includes the time spent listing the folder.
    const auto started = Clock::now();
    const auto providers = report::registeredFields();
    const std::vector<Entry> files = collect(root);
    for (const Entry& e : files) {
        const auto t0 = Clock::now();
        // A fresh context for each file, so bytes cached for one are released before the next is
        // read. It holds options by reference.
        report::ReportContext ctx(root, e.path, e.relative, e.size, options);
        report::JsonLine line;
        line.add("path", e.relative);
        for (const auto& p : providers) {
            // The try sits inside the provider loop, so one failure leaves the fields already
            // added in place and the remaining providers still run.
            try {
                p.fn(ctx, line);
            } catch (const std::exception& x) {
                line.add("error", std::string(p.name) + ": " + x.what());
            } catch (...) {
                line.add("error", std::string(p.name) + ": unknown failure");
            }
        }
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        line.add("us", static_cast<std::int64_t>(us));
        const std::string text = line.str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    report::JsonLine last;
    last.add("files", files.size());
    last.add("seconds", seconds);
    std::printf("%s\n", last.str().c_str());
    // Output is buffered, so a full disk may show only here; a failed flush makes the exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
