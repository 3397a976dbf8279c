#pragma once
// corpus_report's extension point: every source file of Tools/CorpusReport
// may add fields to each file's JSON line and command-line options, without
// touching the other files.
//
//   static void myFields(const report::ReportContext& ctx, report::JsonLine& out)
//   {
//       out.add("tags", countTags(ctx.bytes()));
//   }
//   MZR_REPORT_FIELDS(200, myFields);
//   MZR_REPORT_OPTION("--extract", true, "OUTDIR: also extract every movie's resources");
//
// Providers run in ascending order (ties by registration name); the built-in
// "path" comes first and "us" (the time all providers took) last. A provider
// must never throw past its own body: main catches what escapes and records
// it in an "error" field, but a crash or hang is the provider's fault.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace report {

// One JSON object on one line, fields in the order they are added.
class JsonLine {
public:
    JsonLine& add(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonLine& add(std::string_view key, T value)
    {
        if constexpr (std::is_signed_v<T>)
            return addSigned(key, static_cast<std::int64_t>(value));
        else
            return addUnsigned(key, static_cast<std::uint64_t>(value));
    }
    JsonLine& add(std::string_view key, double value);
    // `json` must already be valid JSON (an array or object built by the caller).
    JsonLine& addRaw(std::string_view key, std::string_view json);

    std::string str() const { return "{" + m_body + "}"; }
    bool empty() const { return m_body.empty(); }

    // A JSON string literal, quotes included. Bytes that are not valid UTF-8
    // come out as \u00XX so that every line stays parseable.
    static std::string quote(std::string_view text);

private:
    void key(std::string_view k);
    JsonLine& addSigned(std::string_view key, std::int64_t value);
    JsonLine& addUnsigned(std::string_view key, std::uint64_t value);
    std::string m_body;
};

// The command line after the folder: registered options with their values.
class ReportOptions {
public:
    bool has(std::string_view name) const { return m_values.count(std::string(name)) != 0; }
    // The option's value, or `fallback` when it was not given (or takes none).
    std::string value(std::string_view name, std::string_view fallback = {}) const;
    void set(std::string name, std::string value) { m_values[std::move(name)] = std::move(value); }

private:
    std::map<std::string, std::string> m_values;
};

// What a provider learns about the file in hand.
class ReportContext {
public:
    ReportContext(std::filesystem::path root, std::filesystem::path path, std::string relativePath,
        std::uint64_t fileSize, const ReportOptions& options)
        : m_root(std::move(root)), m_path(std::move(path)), m_relative(std::move(relativePath)), m_fileSize(fileSize),
          m_options(options)
    {}

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& path() const { return m_path; }
    // Relative to the folder given on the command line, "/"-separated.
    const std::string& relativePath() const { return m_relative; }
    std::uint64_t fileSize() const { return m_fileSize; }
    const ReportOptions& options() const { return m_options; }

    // The whole file, read once on first use and shared by the providers.
    // Empty when it cannot be read or is larger than maxBytesInMemory.
    std::span<const std::uint8_t> bytes() const;
    static constexpr std::uint64_t maxBytesInMemory = 512ull << 20;
    // Hands the whole file over to a provider that would otherwise copy it
    // (so a movie is held once); later providers see head() only, and a
    // later bytes() reads the file again.
    std::vector<std::uint8_t> takeBytes() const;
    // The file's first bytes (up to 16), also after takeBytes().
    std::span<const std::uint8_t> head() const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_path;
    std::string m_relative;
    std::uint64_t m_fileSize;
    const ReportOptions& m_options;
    mutable std::optional<std::vector<std::uint8_t>> m_bytes;
    mutable std::vector<std::uint8_t> m_head;
};

using FieldProvider = void (*)(const ReportContext& ctx, JsonLine& out);

struct FieldRegistration {
    int order;
    const char* name;
    FieldProvider fn;
};

struct OptionRegistration {
    const char* name; // "--extract"
    bool takesValue;
    const char* help;
};

// Called through the macros during static initialisation.
bool registerFields(int order, const char* name, FieldProvider fn);
bool registerOption(const char* name, bool takesValue, const char* help);

std::vector<FieldRegistration> registeredFields(); // sorted by order, then name
std::vector<OptionRegistration> registeredOptions();

} // namespace report

#define MZR_REPORT_CAT2(a, b) a##b
#define MZR_REPORT_CAT(a, b) MZR_REPORT_CAT2(a, b)

#define MZR_REPORT_FIELDS(order, fn)                                                                                   \
    [[maybe_unused]] static const bool MZR_REPORT_CAT(mzrReportFields_, __LINE__) =                                    \
        ::report::registerFields((order), #fn, (fn))

#define MZR_REPORT_OPTION(name, takesValue, help)                                                                      \
    [[maybe_unused]] static const bool MZR_REPORT_CAT(mzrReportOption_, __LINE__) =                                    \
        ::report::registerOption((name), (takesValue), (help))
