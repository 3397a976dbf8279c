// visual_check FOLDER [--script-free]
//
// For every test.toml under FOLDER: plays its movie's timeline (no scripts
// run) for num_ticks ticks (else num_frames frames), takes each of the test's
// image comparisons at its trigger tick (or after the last one) and compares
// it with its expected picture. Prints one line per comparison,
//   PASS|FAIL|ERROR <folder>[:<comparison>] <largest channel difference> close <share>% [notes]
// PASS/FAIL is the test's own tolerance ("exact"); the share is of pixels that
// are within 24 levels per channel of the expected picture at the same place
// or one pixel away, and a comparison is "close" from 99% on. The last lines
// give tests, exact passes and close ones for script-free tests, for tests
// with scripts and for known failures apart. Movies that need ActionScript 3
// are left out and counted.
//
// VISUAL_CHECK_SAVE=DIR writes, for each comparison, the actual picture and
// a side-by-side picture (expected | actual) into DIR, which must lie outside
// FOLDER.
//
// The test.toml keys read: num_ticks, num_frames (default 1), known_failure /
// ignore = true, player_options' quality ("low" draws without antialiasing),
// [image_comparisons.NAME] with tolerance, max_outliers and trigger (a tick
// from 1), also written as dotted keys, and a movie path (swf, swf_path,
// movie) when the movie is not test.swf or the folder's only .swf.
// The expected picture is NAME.expected.png; a test without comparison tables
// uses the first that exists of expected.png, <folder name>.png, or the
// folder's only other PNG.

#include "Player/PlayerCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace visualcheck {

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
    template <typename Stop>
    static qsizetype scan(const QString& line, Stop stop)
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
    static qsizetype keyEnd(const QString& line) { return scan(line, [](QChar c) { return c == u'='; }); }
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

QString findMovie(const QDir& dir, const TinyToml& toml)
{
    for (const char* key : {"swf", "swf_path", "movie"}) {
        const QString p = toml.text(QString::fromLatin1(key));
        if (!p.isEmpty() && QFileInfo::exists(dir.filePath(p)))
            return dir.filePath(p);
    }
    if (QFileInfo::exists(dir.filePath(QStringLiteral("test.swf"))))
        return dir.filePath(QStringLiteral("test.swf"));
    const QStringList swfs = dir.entryList({QStringLiteral("*.swf")}, QDir::Files);
    return swfs.size() == 1 ? dir.filePath(swfs.front()) : QString();
}

// The picture of a test without comparison tables.
QString findLoneExpected(const QDir& dir)
{
    for (const QString& c : {QStringLiteral("expected.png"), dir.dirName() + QStringLiteral(".png")})
        if (QFileInfo::exists(dir.filePath(c)))
            return dir.filePath(c);
    QStringList pngs;
    for (const QString& p : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!p.startsWith(u"actual"))
            pngs << p;
    return pngs.size() == 1 ? dir.filePath(pngs.front()) : QString();
}

struct Comparison {
    QString name; // empty for a test's only picture without a table
    QString expectedPath;
    // Pixels over each tolerance that may be: every check must hold.
    struct Check {
        int tolerance = 0, maxOutliers = 0;
    };
    std::vector<Check> checks;
    std::optional<int> tick;  // from 1; none = after the last tick
    QString otherTrigger;     // a trigger that is not a tick (an event)
};

struct Outcome {
    enum Kind { Pass, Fail, Error } kind = Error;
    QString name;
    int maxDiff = -1;
    double closeShare = 0;
    QString note;
};

struct TestRun {
    bool as3 = false, scripts = false;
    std::vector<Outcome> outcomes;
};

// The share of expected pixels matched within kCloseLevels by the actual
// pixel at the same place or one of its eight neighbours.
double closeShare(const QImage& expected, const QImage& actual)
{
    const int w = expected.width(), h = expected.height();
    if (w == 0 || h == 0)
        return 0;
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= kCloseLevels && std::abs(qGreen(a) - qGreen(b)) <= kCloseLevels
               && std::abs(qBlue(a) - qBlue(b)) <= kCloseLevels && std::abs(qAlpha(a) - qAlpha(b)) <= kCloseLevels;
    };
    qint64 matched = 0;
    for (int y = 0; y < h; ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            bool ok = false;
            for (int dy = -1; dy <= 1 && !ok; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(yy));
                if (near(e[x], a[x]))
                    ok = true;
                else if (x > 0 && near(e[x], a[x - 1]))
                    ok = true;
                else if (x + 1 < w && near(e[x], a[x + 1]))
                    ok = true;
            }
            matched += ok;
        }
    }
    return static_cast<double>(matched) / (static_cast<double>(w) * h);
}

QString safeName(const QString& relative) { return QString(relative).replace(u'/', u'_'); }

void savePictures(const QString& saveDir, const QString& label, const QImage& expected, const QImage& actual)
{
    const QString base = QDir(saveDir).filePath(safeName(label));
    actual.save(base + QStringLiteral(".actual.png"));
    QImage side(expected.width() * 2 + 4, expected.height(), QImage::Format_ARGB32);
    side.fill(qRgb(255, 0, 255));
    QPainter p(&side);
    p.drawImage(0, 0, expected);
    p.drawImage(expected.width() + 4, 0, actual);
    p.end();
    side.save(base + QStringLiteral(".side.png"));
}

TestRun runTest(const QString& tomlPath, const QString& label, const QString& saveDir)
{
    TestRun run;
    auto fail = [&run](const QString& note) {
        Outcome o;
        o.note = note;
        run.outcomes.push_back(o);
        return run;
    };
    QFile f(tomlPath);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read test.toml"));
    const TinyToml toml(QString::fromUtf8(f.readAll()));
    const QDir dir = QFileInfo(tomlPath).dir();
    const QString moviePath = findMovie(dir, toml);
    if (moviePath.isEmpty())
        return fail(QStringLiteral("no movie"));
    QFile mf(moviePath);
    if (!mf.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the movie"));
    const QByteArray bytes = mf.readAll();
    auto movie = flash::Movie::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!movie)
        return fail(QStringLiteral("not a movie"));
    run.scripts = movie->hasActionTags();
    if (movie->usesActionScript3()) {
        run.as3 = true;
        return run;
    }

    std::vector<Comparison> comparisons;
    QStringList names = toml.comparisons();
    names.sort();
    for (const QString& name : names) {
        const QString table = QStringLiteral("image_comparisons.") + name;
        Comparison c;
        c.name = name;
        c.expectedPath = dir.filePath(name + QStringLiteral(".expected.png"));
        QStringList checkTables = toml.arrayTables(table + QStringLiteral(".checks"));
        if (checkTables.isEmpty())
            checkTables << table;
        for (const QString& t : checkTables)
            c.checks.push_back({toml.integer(QStringLiteral("tolerance"), t, false).value_or(0),
                                toml.integer(QStringLiteral("max_outliers"), t, false).value_or(0)});
        if (const auto trigger = toml.find(QStringLiteral("trigger"), table, false)) {
            bool ok = false;
            const int t = TinyToml::unquote(*trigger).toInt(&ok);
            if (ok && t >= 1)
                c.tick = std::min(t, kMaxTicks);
            else
                c.otherTrigger = TinyToml::unquote(*trigger);
        }
        comparisons.push_back(c);
    }
    if (comparisons.empty()) {
        Comparison c;
        c.expectedPath = findLoneExpected(dir);
        c.checks.push_back({toml.integer(QStringLiteral("tolerance")).value_or(0),
                            toml.integer(QStringLiteral("max_outliers")).value_or(0)});
        comparisons.push_back(c);
    }

    const int ticks = std::clamp(toml.integer(QStringLiteral("num_ticks"), QString(), false)
                                     .value_or(toml.integer(QStringLiteral("num_frames"), QString(), false).value_or(1)),
                                 1, kMaxTicks);
    flash::RenderOptions options;
    options.timeLimitMs = 2000;
    options.scaleMode = flash::ScaleMode::ExactFit;
    // low quality draws without antialiasing or bitmap smoothing
    static const QRegularExpression lowQuality(QStringLiteral("quality\\s*=\\s*[\"']low[\"']"));
    if (toml.find(QStringLiteral("with_renderer")).value_or(QString()).contains(lowQuality)) {
        options.antialias = false;
        options.smoothBitmaps = false;
    }

    std::vector<Outcome> outcomes(comparisons.size());
    int lastTick = ticks;
    for (const Comparison& c : comparisons)
        lastTick = std::max(lastTick, c.tick.value_or(0));
    flash::PlayerOptions inert;
    inert.scripts = false;
    flash::PlayerCore core(movie, std::move(inert));
    for (int tick = 1; tick <= lastTick; ++tick) {
        core.advanceFrame();
        for (std::size_t i = 0; i < comparisons.size(); ++i) {
            const Comparison& c = comparisons[i];
            Outcome& out = outcomes[i];
            out.name = c.name;
            if (c.tick ? *c.tick != tick : tick != ticks)
                continue;
            if (!c.otherTrigger.isEmpty()) {
                out.note = QStringLiteral("trigger %1 needs scripts").arg(c.otherTrigger);
                continue;
            }
            QImage expected;
            if (c.expectedPath.isEmpty() || !expected.load(c.expectedPath)) {
                out.note = QStringLiteral("no expected picture");
                continue;
            }
            expected = expected.convertToFormat(QImage::Format_ARGB32);
            QImage actual(expected.size(), QImage::Format_ARGB32_Premultiplied);
            {
                QPainter p(&actual);
                core.render(p, QRectF(QPointF(0, 0), QSizeF(actual.size())), options);
            }
            actual = actual.convertToFormat(QImage::Format_ARGB32);

            std::vector<int> outliers(c.checks.size());
            int largest = 0;
            for (int y = 0; y < expected.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
                const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < expected.width(); ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                                            std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
                    largest = std::max(largest, d);
                    for (std::size_t k = 0; k < c.checks.size(); ++k)
                        outliers[k] += d > c.checks[k].tolerance;
                }
            }
            out.maxDiff = largest;
            out.closeShare = closeShare(expected, actual);
            out.kind = Outcome::Pass;
            for (std::size_t k = 0; k < c.checks.size(); ++k)
                if (outliers[k] > c.checks[k].maxOutliers) {
                    out.kind = Outcome::Fail;
                    if (!out.note.isEmpty())
                        out.note += QStringLiteral(", ");
                    out.note += QStringLiteral("%1 pixels over %2").arg(outliers[k]).arg(c.checks[k].tolerance);
                }
            if (!saveDir.isEmpty())
                savePictures(saveDir, c.name.isEmpty() || comparisons.size() == 1 ? label : label + u'.' + c.name,
                             expected, actual);
        }
    }
    run.outcomes = std::move(outcomes);
    return run;
}

struct Totals {
    int tests = 0, exact = 0, close = 0;
    QString line(const char* what) const
    {
        return QStringLiteral("%1: %2 tests, %3 exact, %4 close").arg(QString::fromLatin1(what)).arg(tests).arg(exact).arg(close);
    }
};

} // namespace visualcheck

int main(int argc, char** argv)
{
    using namespace visualcheck;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString folder;
    bool scriptFree = false;
    for (const QString& a : args) {
        if (a == u"--script-free")
            scriptFree = true;
        else if (folder.isEmpty())
            folder = a;
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "usage: visual_check FOLDER [--script-free]\n");
        return 2;
    }
    const QString saveDir = qEnvironmentVariable("VISUAL_CHECK_SAVE");
    if (!saveDir.isEmpty()) {
        // the tests stay as they are: nothing is written among them
        const QString tests = QFileInfo(folder).canonicalFilePath() + u'/';
        auto inside = [&tests](const QString& path) { return (path + u'/').startsWith(tests); };
        if (inside(QDir::cleanPath(QFileInfo(saveDir).absoluteFilePath())) || !QDir().mkpath(saveDir)
            || inside(QFileInfo(saveDir).canonicalFilePath())) {
            std::fprintf(stderr, "visual_check: VISUAL_CHECK_SAVE must be a folder outside %s\n", qPrintable(folder));
            return 2;
        }
    }
    QStringList tomls;
    QDirIterator it(folder, {QStringLiteral("test.toml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        tomls << it.next();
    tomls.sort();

    QTextStream cout(stdout);
    const QDir base(folder);
    Totals free, scripted, known;
    int as3 = 0;
    for (const QString& tomlPath : tomls) {
        QFile f(tomlPath);
        bool isKnown = false;
        if (f.open(QIODevice::ReadOnly)) {
            const TinyToml toml(QString::fromUtf8(f.readAll()));
            isKnown = toml.flag(QStringLiteral("known_failure")) || toml.flag(QStringLiteral("ignore"));
        }
        const QString label = base.relativeFilePath(QFileInfo(tomlPath).path());
        const TestRun run = runTest(tomlPath, label, saveDir);
        if (run.as3) {
            ++as3;
            continue;
        }
        if (scriptFree && run.scripts)
            continue;
        for (const Outcome& o : run.outcomes) {
            const char* word = o.kind == Outcome::Pass ? "PASS" : o.kind == Outcome::Fail ? "FAIL" : "ERROR";
            const bool isClose = o.kind != Outcome::Error && o.closeShare >= kCloseShare;
            QString line = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(word),
                                                          run.outcomes.size() > 1 ? label + u':' + o.name : label)
                               .arg(o.maxDiff);
            if (o.kind != Outcome::Error)
                line += QStringLiteral(" close %1%").arg(o.closeShare * 100, 0, 'f', 2);
            if (run.scripts)
                line += QStringLiteral(" [scripts]");
            if (isKnown)
                line += QStringLiteral(" [known failure]");
            if (!o.note.isEmpty())
                line += QStringLiteral(" (") + o.note + u')';
            cout << line << Qt::endl;
            Totals& t = isKnown ? known : run.scripts ? scripted : free;
            ++t.tests;
            t.exact += o.kind == Outcome::Pass;
            t.close += isClose;
        }
    }
    cout << QStringLiteral("ActionScript 3 movies left out: %1").arg(as3) << Qt::endl;
    cout << free.line("script-free") << Qt::endl;
    cout << scripted.line("with scripts") << Qt::endl;
    cout << known.line("known failures") << Qt::endl;
    return 0;
}
