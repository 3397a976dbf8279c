/*
 * Plays a behaviour table's movie in each of its versions and compares the trace, line by line,
 * with the recording kept for that version; it also supplies the values and input events tables
 * are built from. expectTableMatches first writes the files the movies may load into a temporary
 * folder, then builds, plays and compares one version at a time. Empty lines are dropped from both
 * sides before comparing. Two environment variables steer it: MANTARO_SOURCE_DIR locates the
 * recordings and must be set, while MANTARO_TABLE_OUT asks for the movies and traces to be written
 * out as well.
 */
#include "Tests/Player/BehaviourTable.h"

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"
#include "Tools/Harness/CorpusHarness.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using namespace swf::action;

// The second player prints no empty lines, so neither side's are compared.
std::vector<std::string> withoutEmptyLines(std::vector<std::string> lines)
{
    // A row that traces nothing but an empty string vanishes from the comparison, so a table
    // testing one needs other text on the same line.
    std::erase_if(lines, [](const std::string& s) { return s.empty(); });
    return lines;
}

// Carriage returns are dropped wherever they stand, so a recording with Windows line ends splits
// the same way: "a\r\nb" gives "a" and "b".
std::vector<std::string> splitLines(const QByteArray& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (c != '\r') {
            current += c;
        }
    }
    // Keeps a last line that has no newline after it, while a closing newline adds no extra empty
    // line.
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

QString tablesFolder()
{
    return qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Tests/Player/Tables");
}

// ASSERT_TRUE returns from this function alone, which is why it must return void. The caller
// carries on after a failed open, with the test already marked as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Every line gets a closing newline, the last one too, so splitLines gives back the same lines as
// long as none holds a line break itself.
QByteArray joined(const std::vector<std::string>& lines)
{
    QByteArray out;
    for (const std::string& line : lines)
        out.append(line.data(), static_cast<qsizetype>(line.size())).append('\n');
    return out;
}

// The rows that differ, first ones first, each with its line number.
std::string differences(const std::vector<std::string>& expected, const std::vector<std::string>& got)
{
    std::ostringstream out;
    int shown = 0;
    const std::size_t n = std::max(expected.size(), got.size());
    for (std::size_t i = 0; i < n && shown < 40; ++i) {
        const std::string* e = i < expected.size() ? &expected[i] : nullptr;
        const std::string* g = i < got.size() ? &got[i] : nullptr;
        if (e && g && *e == *g)
            continue;
        out << "  line " << (i + 1) << ": expected " << (e ? "\"" + *e + "\"" : "(nothing)") << ", got "
            << (g ? "\"" + *g + "\"" : "(nothing)") << '\n';
        ++shown;
        if (!e || !g)
            break; // one side ended: the rest is all shifted
    }
    return out.str();
}

QByteArray bytesOf(swf::SwfBuilder& builder)
{
    const std::vector<std::uint8_t> bytes = builder.bytes();
    // The byte array copies the data, so it stays valid after the local vector is gone.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The events are taken as finished JSON objects and only joined. The last one gets no comma, since
// JSON allows none before the closing bracket.
QByteArray inputJson(const std::vector<std::string>& events)
{
    std::string out = "[\n";
    for (std::size_t i = 0; i < events.size(); ++i)
        out += "  " + events[i] + (i + 1 < events.size() ? ",\n" : "\n");
    out += "]\n";
    return QByteArray::fromStdString(out);
}

// Like playTracesWith, giving the corpus harness's input after each frame.
std::vector<std::string> playWithInput(
    swf::SwfBuilder& b, int frames, flash::PlayerOptions options, const std::vector<harness::InputEvent>& input)
{
    auto movie = flash::Movie::parse(b.bytes());
    // A function that returns a value cannot use ASSERT_TRUE, so a movie that fails to parse is
    // reported here and then leaves by the empty return.
    EXPECT_TRUE(movie);
    if (!movie)
        return {};
    // Replaces any seed the caller set, so that random numbers repeat from run to run and the
    // trace can be compared with a recording.
    options.randomSeed = flash::kFixedRandomSeed;
    flash::PlayerCore core(movie, options);
    std::vector<std::string> lines;
    core.onTrace = [&](const std::string& s) { lines.push_back(s); };
    std::size_t next = 0;
    for (int i = 0; i < frames; ++i) {
        core.advanceFrame();
        // The returned index is where the next frame's events begin. Input is given after the
        // frame has run, so scripts of the first frame see none of it, and events left over after
        // the last frame are not given.
        next = harness::giveFrameInput(core, input, next);
    }
    return lines;
}

// The table's trace, with the movies beside it in `folder` to load.
std::vector<std::string> playTable(
    swf::SwfBuilder& b, const BehaviourTable& table, const QString& folder, const QByteArray& input)
{
    flash::PlayerOptions options;
    // The load folder is set only for tables that bring files along; the others keep the default
    // options.
    if (!table.beside.empty() || !table.besideFiles.empty())
        options.loadBaseFolder = folder.toStdString();
    if (table.input.empty())
        return playTracesWith(b, table.frames, std::move(options));
    return playWithInput(b, table.frames, std::move(options), harness::readInputJson(input));
}

} // namespace

// Failures here are not fatal: a version that differs or has no recording is reported and the
// remaining versions still play.
void expectTableMatches(const BehaviourTable& table)
{
    const QString out = qEnvironmentVariable("MANTARO_TABLE_OUT");
    if (!out.isEmpty())
        QDir().mkpath(out);
    // The second player finds them beside the table's movie: they go there
    // too, without a .frames file, so they are not played as tables.
    QTemporaryDir besideFolder;
    // These files must be in place before any version plays, because the table's movies may load
    // them. All versions share them, and the temporary folder lives until the function ends.
    for (const BesideMovie& m : table.beside) {
        swf::SwfBuilder builder(static_cast<std::uint8_t>(m.version));
        m.build(builder);
        const QByteArray bytes = bytesOf(builder);
        writeFile(besideFolder.path() + QLatin1Char('/') + QString::fromStdString(m.file), bytes);
        if (!out.isEmpty())
            writeFile(out + QLatin1Char('/') + QString::fromStdString(m.file), bytes);
    }
    for (const BesideFile& f : table.besideFiles) {
        const QByteArray bytes = QByteArray::fromStdString(f.bytes);
        writeFile(besideFolder.path() + QLatin1Char('/') + QString::fromStdString(f.file), bytes);
        if (!out.isEmpty())
            writeFile(out + QLatin1Char('/') + QString::fromStdString(f.file), bytes);
    }
    for (int version : table.versions) {
        // The stem names the recording and every output file of one version, such as
        // clip-event-order-v6, and SCOPED_TRACE adds it to failures raised further down.
        const std::string stem = table.name + "-v" + std::to_string(version);
        SCOPED_TRACE(stem);
        swf::SwfBuilder builder(static_cast<std::uint8_t>(version));
        table.build(builder, version);
        const QByteArray input = table.input.empty() ? QByteArray() : inputJson(table.input);
        const std::vector<std::string> got = withoutEmptyLines(playTable(builder, table, besideFolder.path(), input));
        // Written before the recording is looked for, so a new table that has none yet still puts
        // out the movie and frame count needed to make one. The trace saved here already lacks its
        // empty lines.
        if (!out.isEmpty()) {
            const QString base = out + QLatin1Char('/') + QString::fromStdString(stem);
            writeFile(base + QStringLiteral(".swf"), bytesOf(builder));
            writeFile(base + QStringLiteral(".frames"), QByteArray::number(table.frames));
            writeFile(base + QStringLiteral(".ours.txt"), joined(got));
            if (!input.isEmpty())
                writeFile(base + QStringLiteral(".input.json"), input);
        }
        QFile recorded(tablesFolder() + QLatin1Char('/') + QString::fromStdString(stem) + QStringLiteral(".txt"));
        if (!recorded.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no recorded trace " << recorded.fileName().toStdString()
                          << " (record it with Tools/peer_tables.sh)";
            continue;
        }
        const std::vector<std::string> expected = withoutEmptyLines(splitLines(recorded.readAll()));
        if (expected != got)
            ADD_FAILURE() << stem << " differs from its recording (" << expected.size() << " lines recorded, "
                          << got.size() << " traced):\n"
                          << differences(expected, got);
    }
}

// The list is built once, on the first call, and the reference stays valid for the rest of the
// run. Its order is the order of rows in any table that walks it, so adding or moving a value
// changes what those tables trace.
const std::vector<TableValue>& everyValueType()
{
    using swf::Actions;
    static const std::vector<TableValue> values = [] {
        std::vector<TableValue> v;
        // The number is captured by value because the stored function runs long after this helper
        // has returned; v is captured by reference and used only while the list is built.
        auto number = [&v](std::string label, double d) {
            v.push_back({std::move(label), [d](Actions& a) { a.push(d); }});
        };
        auto text = [&v](std::string label, std::string s) {
            // The stored function keeps its own copy of the string, so the view it pushes points
            // at live text whenever it is called.
            v.push_back({std::move(label), [s](Actions& a) { a.push(std::string_view(s)); }});
        };
        v.push_back({"undefined", [](Actions& a) { a.pushUndefined(); }});
        v.push_back({"null", [](Actions& a) { a.pushNull(); }});
        v.push_back({"true", [](Actions& a) { a.pushBool(true); }});
        v.push_back({"false", [](Actions& a) { a.pushBool(false); }});
        number("0", 0.0);
        // The sign survives in the double, and a script can see it: 1 divided by it is -Infinity.
        number("-0", -0.0);
        number("1", 1.0);
        number("-1", -1.0);
        number("0.5", 0.5);
        number("NaN", std::numeric_limits<double>::quiet_NaN());
        number("Infinity", std::numeric_limits<double>::infinity());
        number("-Infinity", -std::numeric_limits<double>::infinity());
        number("1e20", 1e20);
        // The smallest positive double; half of it rounds to 0.
        number("5e-324", 5e-324);
        // 2 to the power 32, one past the largest unsigned 32-bit number, which wraps to 0 in a
        // conversion to 32 bits.
        number("4294967296", 4294967296.0);
        text("''", "");
        text("'0'", "0");
        text("'12'", "12");
        text("'-1.5e2'", "-1.5e2");
        text("'0x1F'", "0x1F");
        text("' 7 '", " 7 ");
        text("'abc'", "abc");
        text("'true'", "true");
        // InitObject takes the number of name and value pairs from the top of the stack, so 0
        // makes an object without members.
        v.push_back({"{}", [](Actions& a) { a.push(0.0).op(InitObject); }});
        v.push_back({"{valueOf:3}", [](Actions& a) {
                         Actions body;
                         body.push(3.0).op(Return);
                         // A function defined with an empty name stays on the stack, where it
                         // becomes the value for the name pushed before it; the 1 counts that
                         // single pair.
                         a.push("valueOf").defineFunction("", {}, body).push(1.0).op(InitObject);
                     }});
        v.push_back({"{toString:'s'}", [](Actions& a) {
                         Actions body;
                         body.push("s").op(Return);
                         a.push("toString").defineFunction("", {}, body).push(1.0).op(InitObject);
                     }});
        // InitArray pops the count and then the elements, first element first, so they are pushed
        // in reverse: 2, 1, then the count 2.
        v.push_back({"[1,2]", [](Actions& a) { a.push(2.0).push(1.0).push(2.0).op(InitArray); }});
        v.push_back({"function", [](Actions& a) { a.defineFunction("", {}, Actions()); }});
        v.push_back({"_root", [](Actions& a) { a.push("_root").op(GetVariable); }});
        return v;
    }();
    return values;
}

namespace tableinput {

namespace {

// Only quotes and backslashes are escaped, so the text must not hold control characters such as a
// newline, which JSON forbids inside a string.
std::string jsonString(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A press at 10, 20 gives {"type": "MouseDown", "pos": [10, 20], "btn": "Left"}. The stream writes
// coordinates with its default six significant digits.
std::string at(std::string_view type, double x, double y, bool button)
{
    std::ostringstream out;
    out << "{\"type\": \"" << type << "\", \"pos\": [" << x << ", " << y << "]" << (button ? ", \"btn\": \"Left\"" : "")
        << "}";
    return out.str();
}

// A character key goes as {"Char": c}, a named one by its name.
std::string key(std::string_view type, std::string_view name)
{
    // The length in bytes decides: "a" becomes {"Char": "a"} and "Tab" stays "Tab".
    const std::string k = name.size() == 1 ? "{\"Char\": " + jsonString(name) + "}" : jsonString(name);
    return "{\"type\": \"" + std::string(type) + "\", \"key\": " + k + "}";
}

} // namespace

std::string wait()
{
    return R"({"type": "Wait"})";
}
std::string mouseMove(double x, double y)
{
    return at("MouseMove", x, y, false);
}
std::string mouseDown(double x, double y)
{
    return at("MouseDown", x, y, true);
}
std::string mouseUp(double x, double y)
{
    return at("MouseUp", x, y, true);
}
std::string keyDown(std::string_view name)
{
    return key("KeyDown", name);
}
std::string keyUp(std::string_view name)
{
    return key("KeyUp", name);
}
std::string textInput(char32_t ch)
{
    // The second player reads a code point only as a number.
    return "{\"type\": \"TextInput\", \"codepoint\": " + std::to_string(static_cast<std::uint32_t>(ch)) + "}";
}
std::vector<std::string> waits(int frames)
{
    // The count must not be negative, as the cast would turn it into a huge size.
    return std::vector<std::string>(static_cast<std::size_t>(frames), wait());
}
std::vector<std::string> click(double x, double y)
{
    // The wait between press and release puts them in different frames, so a click takes two
    // frames of the table's count.
    return {mouseDown(x, y), wait(), mouseUp(x, y), wait()};
}
// Stroking "a" gives KeyDown, TextInput 97, Wait, KeyUp, Wait; "Tab" gives the same without the
// text. Going through unsigned char keeps a byte above 127 from turning negative and then into a
// huge code point.
std::vector<std::string> stroke(std::string_view name)
{
    // A character key types its character, as the corpus's inputs give it.
    if (name.size() == 1)
        return {keyDown(name), textInput(static_cast<unsigned char>(name[0])), wait(), keyUp(name), wait()};
    return {keyDown(name), wait(), keyUp(name), wait()};
}

} // namespace tableinput
