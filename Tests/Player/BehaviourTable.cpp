#include "Tests/Player/BehaviourTable.h"

#include "Tests/Player/ScriptPlaySupport.h"
#include "Tools/Fixtures/ActionCodes.h"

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
    std::erase_if(lines, [](const std::string& s) { return s.empty(); });
    return lines;
}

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
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

QString tablesFolder()
{
    return qEnvironmentVariable("MANTARO_SOURCE_DIR") + QStringLiteral("/Tests/Player/Tables");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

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
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Like playTraces, with the movies beside the table's in `folder` to load.
std::vector<std::string> playBeside(swf::SwfBuilder& b, int frames, const QString& folder)
{
    flash::PlayerOptions options;
    options.loadBaseFolder = folder.toStdString();
    return playTracesWith(b, frames, std::move(options));
}

} // namespace

void expectTableMatches(const BehaviourTable& table)
{
    const QString out = qEnvironmentVariable("MANTARO_TABLE_OUT");
    if (!out.isEmpty())
        QDir().mkpath(out);
    // The second player finds them beside the table's movie: they go there
    // too, without a .frames file, so they are not played as tables.
    QTemporaryDir besideFolder;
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
    const bool loadsBeside = !table.beside.empty() || !table.besideFiles.empty();
    for (int version : table.versions) {
        const std::string stem = table.name + "-v" + std::to_string(version);
        SCOPED_TRACE(stem);
        swf::SwfBuilder builder(static_cast<std::uint8_t>(version));
        table.build(builder, version);
        const std::vector<std::string> got = withoutEmptyLines(
            loadsBeside ? playBeside(builder, table.frames, besideFolder.path()) : playTraces(builder, table.frames));
        if (!out.isEmpty()) {
            const QString base = out + QLatin1Char('/') + QString::fromStdString(stem);
            writeFile(base + QStringLiteral(".swf"), bytesOf(builder));
            writeFile(base + QStringLiteral(".frames"), QByteArray::number(table.frames));
            writeFile(base + QStringLiteral(".ours.txt"), joined(got));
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

const std::vector<TableValue>& everyValueType()
{
    using swf::Actions;
    static const std::vector<TableValue> values = [] {
        std::vector<TableValue> v;
        auto number = [&v](std::string label, double d) {
            v.push_back({std::move(label), [d](Actions& a) { a.push(d); }});
        };
        auto text = [&v](std::string label, std::string s) {
            v.push_back({std::move(label), [s](Actions& a) { a.push(std::string_view(s)); }});
        };
        v.push_back({"undefined", [](Actions& a) { a.pushUndefined(); }});
        v.push_back({"null", [](Actions& a) { a.pushNull(); }});
        v.push_back({"true", [](Actions& a) { a.pushBool(true); }});
        v.push_back({"false", [](Actions& a) { a.pushBool(false); }});
        number("0", 0.0);
        number("-0", -0.0);
        number("1", 1.0);
        number("-1", -1.0);
        number("0.5", 0.5);
        number("NaN", std::numeric_limits<double>::quiet_NaN());
        number("Infinity", std::numeric_limits<double>::infinity());
        number("-Infinity", -std::numeric_limits<double>::infinity());
        number("1e20", 1e20);
        number("5e-324", 5e-324);
        number("4294967296", 4294967296.0);
        text("''", "");
        text("'0'", "0");
        text("'12'", "12");
        text("'-1.5e2'", "-1.5e2");
        text("'0x1F'", "0x1F");
        text("' 7 '", " 7 ");
        text("'abc'", "abc");
        text("'true'", "true");
        v.push_back({"{}", [](Actions& a) { a.push(0.0).op(InitObject); }});
        v.push_back({"{valueOf:3}", [](Actions& a) {
                         Actions body;
                         body.push(3.0).op(Return);
                         a.push("valueOf").defineFunction("", {}, body).push(1.0).op(InitObject);
                     }});
        v.push_back({"{toString:'s'}", [](Actions& a) {
                         Actions body;
                         body.push("s").op(Return);
                         a.push("toString").defineFunction("", {}, body).push(1.0).op(InitObject);
                     }});
        v.push_back({"[1,2]", [](Actions& a) { a.push(2.0).push(1.0).push(2.0).op(InitArray); }});
        v.push_back({"function", [](Actions& a) { a.defineFunction("", {}, Actions()); }});
        v.push_back({"_root", [](Actions& a) { a.push("_root").op(GetVariable); }});
        return v;
    }();
    return values;
}
