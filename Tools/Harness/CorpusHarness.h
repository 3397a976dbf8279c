#pragma once
// The corpus test harness the tools share (trace_check, visual_check and
// the conformance gate): reads a test folder (test.toml, output.txt,
// input.json, expected pictures), plays its movie through the player core
// for its frames at its own rate without waiting, gives it its input before
// each frame, and compares what came out.

#include "Player/PlayerCore.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace harness {

constexpr int kCloseLevels = 24;
constexpr double kCloseShare = 0.99;
constexpr int kMaxTicks = 10000;

// A tolerant reader of the small part of TOML these files use: tables,
// key = value lines (dotted keys too), comments; values are kept as raw text.
class TinyToml {
public:
    explicit TinyToml(const QString& text)
    {
        QString table;
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = stripComment(lines[i]).trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith(u'[')) {
                const bool array = line.startsWith(u"[[");
                table = line.mid(array ? 2 : 1);
                table = normalKey(table.left(lastBracket(table)));
                // each [[x]] is its own table, x#0, x#1, ...
                if (array)
                    table += u'#' + QString::number(m_arrayCounts[table]++);
                if (!m_tables.contains(table))
                    m_tables << table;
                continue;
            }
            const qsizetype eq = keyEnd(line);
            if (eq <= 0)
                continue;
            const QString key = normalKey(line.left(eq));
            QString value = line.mid(eq + 1).trimmed();
            // arrays may run over several lines
            int depth = static_cast<int>(value.count(u'[') - value.count(u']'));
            while (depth > 0 && i + 1 < lines.size()) {
                const QString more = stripComment(lines[++i]).trimmed();
                value += u' ' + more;
                depth += static_cast<int>(more.count(u'[') - more.count(u']'));
            }
            // a.b.c = v is key c of table a.b
            const QString full = table.isEmpty() ? key : table + u'.' + key;
            const qsizetype dot = full.lastIndexOf(u'.');
            m_values.emplace_back(dot < 0 ? QString() : full.left(dot), full.mid(dot + 1), value);
            if (dot >= 0 && !m_tables.contains(full.left(dot)))
                m_tables << full.left(dot);
        }
    }

    // The first value of a key in any table (the root first).
    std::optional<QString> find(const QString& key, const QString& inTable = QString(), bool anyTable = true) const
    {
        for (const auto& [table, k, v] : m_values)
            if (k == key && table == inTable)
                return v;
        if (anyTable)
            for (const auto& [table, k, v] : m_values)
                if (k == key)
                    return v;
        return std::nullopt;
    }
    std::optional<int> integer(const QString& key, const QString& table = QString(), bool anyTable = true) const
    {
        bool ok = false;
        const auto v = find(key, table, anyTable);
        const double d = v ? unquote(*v).toDouble(&ok) : 0;
        return ok ? std::optional<int>(static_cast<int>(d)) : std::nullopt;
    }
    bool flag(const QString& key) const
    {
        const auto v = find(key);
        return v && unquote(*v).compare(u"true", Qt::CaseInsensitive) == 0;
    }
    QString text(const QString& key) const
    {
        const auto v = find(key);
        return v ? unquote(*v) : QString();
    }
    // Names of image comparison tables ("image_comparisons.output" gives
    // "output", as do its checks "image_comparisons.output.checks#N").
    QStringList comparisons() const
    {
        QStringList out;
        for (const QString& t : m_tables) {
            if (!t.startsWith(u"image_comparisons."))
                continue;
            QString name = t.mid(18);
            if (const qsizetype at = name.indexOf(QStringLiteral(".checks#")); at >= 0)
                name.truncate(at);
            if (!out.contains(name))
                out << name;
        }
        return out;
    }
    // The tables of an array of tables [[name]], in order.
    QStringList arrayTables(const QString& name) const
    {
        QStringList out;
        for (const QString& t : m_tables)
            if (t.startsWith(name + u'#'))
                out << t;
        return out;
    }

    static QString unquote(QString s)
    {
        s = s.trimmed();
        if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
            return s.mid(1, s.size() - 2);
        return s;
    }

private:
    // Walks a line outside quotes; `stop` answers true where to end.
    template <typename Stop> static qsizetype scan(const QString& line, Stop stop)
    {
        QChar quote;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (stop(c)) {
                return i;
            }
        }
        return -1;
    }
    static QString stripComment(const QString& line)
    {
        const qsizetype at = scan(line, [](QChar c) { return c == u'#'; });
        return at < 0 ? line : line.left(at);
    }
    static qsizetype keyEnd(const QString& line)
    {
        return scan(line, [](QChar c) { return c == u'='; });
    }
    static qsizetype lastBracket(const QString& s)
    {
        const qsizetype at = scan(s, [](QChar c) { return c == u']'; });
        return at < 0 ? s.size() : at;
    }
    // `image_comparisons . "output.01"` -> image_comparisons.output.01 (only
    // table names hold dots of their own; keys never do).
    static QString normalKey(const QString& raw)
    {
        QStringList parts;
        QString part;
        QChar quote;
        for (const QChar c : raw) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    part += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'.') {
                parts << part.trimmed();
                part.clear();
            } else {
                part += c;
            }
        }
        parts << part.trimmed();
        return parts.join(u'.');
    }

    std::vector<std::tuple<QString, QString, QString>> m_values;
    QStringList m_tables;
    std::map<QString, int> m_arrayCounts;
};

// One event of input.json.
struct InputEvent {
    enum Kind {
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        KeyDown,
        KeyUp,
        TextInput,
        TextControl,
        Clipboard,
        FocusGained,
        FocusLost,
        Wait
    } kind = Wait;
    QPointF pos;
    bool leftButton = true;
    bool rightButton = false;
    int keyCode = 0; // Flash key code
    char32_t ch = 0;
    int delta = 0;
    std::string text; // the clipboard's text; a TextControl's code
};
// The events of an input.json, in order; empty for a missing or unreadable file.
std::vector<InputEvent> readInput(const QString& path);
std::vector<InputEvent> readInputJson(const QByteArray& json);
// Gives the player one frame's share of `input` from `next` on: the events up
// to and including the next Wait. Answers where the next frame's share starts.
// Positions are device pixels, `scaleFactor` of them to a stage pixel.
std::size_t giveFrameInput(
    flash::PlayerCore& core, const std::vector<InputEvent>& input, std::size_t next, double scaleFactor = 1);

struct Comparison {
    QString name; // empty for a test's only picture without a table
    QString expectedPath;
    // Pixels over each tolerance that may be: every check must hold.
    struct Check {
        int tolerance = 0, maxOutliers = 0;
    };
    std::vector<Check> checks;
    std::optional<int> tick;  // from 1; none = after the last frame
    bool onFsCommand = false; // taken at the first fscommand
};

// Lines whose numbers may differ a little: a line that is one number
// (bareNumbers), or the numbers the patterns' groups capture, agree when
// no more than epsilon apart; the rest of the line must match exactly.
struct Approximations {
    double epsilon = 0;
    bool bareNumbers = false;
    QStringList numberPatterns;
    bool any() const { return bareNumbers || !numberPatterns.isEmpty(); }
};

struct CorpusTest {
    QString dir, moviePath;
    int frames = 1;
    bool knownFailure = false;
    bool logFetch = false;
    bool lowQuality = false;
    QSize screen;           // viewport_dimensions over their scale factor; empty when not given
    double scaleFactor = 1; // device pixels per stage pixel: input.json's positions count device pixels
    std::optional<QStringList> expectedLines; // output.txt
    Approximations approximations;
    std::vector<Comparison> comparisons; // pictures the folder holds
    std::vector<InputEvent> input;
    bool hasInput = false;
};
// The test of a folder's test.toml; `pictures` also looks for a lone
// expected picture when there are no comparison tables.
std::optional<CorpusTest> readTest(const QString& tomlPath, bool pictures, QString* error = nullptr);

struct Played {
    QString error;                // no movie, not a movie
    bool as3 = false;             // left out: ActionScript 3
    bool scripts = false;         // the movie has scripts
    QStringList lines;            // trace output (and request lines when the test logs them)
    std::vector<QImage> pictures; // one per comparison; null when never taken
};
// Plays the test's movie through the core for its frames (or up to the
// last picture's frame), with its input, scripts unless `scripts` is false.
Played play(const CorpusTest& test, bool scripts, bool takePictures);

// Text lines with any line endings, trailing empty lines dropped.
QStringList linesOf(QString text);
// "" when equal (numbers within `approx`), else where the first difference is.
QString firstDifference(const QStringList& expected, const QStringList& got, const Approximations& approx = {});
// The strings of a TOML array of basic or literal strings, escapes undone.
QStringList tomlStrings(const QString& array);

struct PictureScore {
    bool exact = false;    // within the test's own tolerance
    double closeShare = 0; // pixels within kCloseLevels here or one pixel away
    int maxDiff = -1;
    QString note;
    bool close() const { return closeShare >= kCloseShare; }
};
PictureScore comparePicture(const Comparison& c, const QImage& expected, const QImage& actual);

} // namespace harness
