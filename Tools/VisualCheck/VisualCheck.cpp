// visual_check FOLDER [--script-free]
//
// For every test.toml under FOLDER: plays its movie's timeline for
// num_frames frames (no scripts run), draws the last one and compares it with
// the expected PNG beside test.toml. Prints one line per test,
//   PASS|FAIL|ERROR <folder> <largest channel difference> [notes]
// and a last line "passed P of T". Movies that need ActionScript 3 are left
// out; tests marked as known failures are counted apart from P and T.
//
// The few test.toml keys read, wherever they stand:
//   num_frames (default 1), tolerance (default 0), max_outliers (default 0),
//   known_failure / ignore = true, and a movie path (swf, swf_path, movie)
//   when the movie is not test.swf or the folder's only .swf.
// The expected picture is the first that exists of <comparison>.expected.png,
// expected.png, <folder name>.png, <comparison>.png, or the folder's only other PNG.

#include "Stage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <optional>

namespace {

// A tolerant reader of the small part of TOML these files use: tables,
// key = value lines, comments; values are kept as raw text.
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
                table = line.mid(line.startsWith(u"[[") ? 2 : 1);
                table = table.left(table.indexOf(u']')).trimmed();
                if (!m_tables.contains(table))
                    m_tables << table;
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString key = unquote(line.left(eq).trimmed());
            QString value = line.mid(eq + 1).trimmed();
            // arrays may run over several lines
            int depth = static_cast<int>(value.count(u'[') - value.count(u']'));
            while (depth > 0 && i + 1 < lines.size()) {
                const QString more = stripComment(lines[++i]).trimmed();
                value += u' ' + more;
                depth += static_cast<int>(more.count(u'[') - more.count(u']'));
            }
            m_values.emplace_back(table, key, value);
        }
    }

    // The first value of a key in any table (the root first).
    std::optional<QString> find(const QString& key) const
    {
        for (const auto& [table, k, v] : m_values)
            if (k == key && table.isEmpty())
                return v;
        for (const auto& [table, k, v] : m_values)
            if (k == key)
                return v;
        return std::nullopt;
    }
    int integer(const QString& key, int fallback) const
    {
        bool ok = false;
        const auto v = find(key);
        const double d = v ? unquote(*v).toDouble(&ok) : 0;
        return ok ? static_cast<int>(d) : fallback;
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
    // Names of image comparison tables ("image_comparisons.output" gives "output").
    QStringList comparisons() const
    {
        QStringList out;
        for (const QString& t : m_tables)
            if (t.startsWith(u"image_comparisons."))
                out << unquote(t.mid(18));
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
    static QString stripComment(const QString& line)
    {
        QChar quote;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'#') {
                return line.left(i);
            }
        }
        return line;
    }

    std::vector<std::tuple<QString, QString, QString>> m_values;
    QStringList m_tables;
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

QString findExpected(const QDir& dir, const TinyToml& toml)
{
    QStringList candidates;
    for (const QString& c : toml.comparisons())
        candidates << c + QStringLiteral(".expected.png");
    candidates << QStringLiteral("expected.png") << dir.dirName() + QStringLiteral(".png");
    for (const QString& c : toml.comparisons())
        candidates << c + QStringLiteral(".png");
    for (const QString& c : candidates)
        if (QFileInfo::exists(dir.filePath(c)))
            return dir.filePath(c);
    QStringList pngs;
    for (const QString& p : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!p.startsWith(u"actual"))
            pngs << p;
    return pngs.size() == 1 ? dir.filePath(pngs.front()) : QString();
}

struct Outcome {
    enum Kind { Pass, Fail, Error, Skip } kind = Error;
    int maxDiff = -1;
    bool scripts = false;
    QString note;
};

Outcome runTest(const QString& tomlPath)
{
    Outcome out;
    QFile f(tomlPath);
    if (!f.open(QIODevice::ReadOnly)) {
        out.note = QStringLiteral("cannot read test.toml");
        return out;
    }
    const TinyToml toml(QString::fromUtf8(f.readAll()));
    const QDir dir = QFileInfo(tomlPath).dir();
    const QString moviePath = findMovie(dir, toml);
    if (moviePath.isEmpty()) {
        out.note = QStringLiteral("no movie");
        return out;
    }
    QFile mf(moviePath);
    if (!mf.open(QIODevice::ReadOnly)) {
        out.note = QStringLiteral("cannot read the movie");
        return out;
    }
    const QByteArray bytes = mf.readAll();
    auto movie = flash::Movie::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    if (!movie) {
        out.note = QStringLiteral("not a movie");
        return out;
    }
    out.scripts = movie->hasActionTags();
    if (movie->usesActionScript3()) {
        out.kind = Outcome::Skip;
        return out;
    }
    const QString expectedPath = findExpected(dir, toml);
    QImage expected;
    if (expectedPath.isEmpty() || !expected.load(expectedPath)) {
        out.note = QStringLiteral("no expected picture");
        return out;
    }
    expected = expected.convertToFormat(QImage::Format_ARGB32);

    const int frames = std::max(1, toml.integer(QStringLiteral("num_frames"), 1));
    flash::Stage stage(movie);
    for (int i = 1; i < frames; ++i)
        stage.nextFrame();
    QImage actual(expected.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&actual);
        flash::RenderOptions options;
        options.timeLimitMs = 2000;
        options.scaleMode = flash::ScaleMode::ExactFit;
        stage.render(p, QRectF(QPointF(0, 0), QSizeF(actual.size())), options);
    }
    actual = actual.convertToFormat(QImage::Format_ARGB32);

    const int tolerance = toml.integer(QStringLiteral("tolerance"), 0);
    const int maxOutliers = toml.integer(QStringLiteral("max_outliers"), 0);
    int outliers = 0, largest = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                                    std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            largest = std::max(largest, d);
            outliers += d > tolerance;
        }
    }
    out.maxDiff = largest;
    out.kind = outliers <= maxOutliers ? Outcome::Pass : Outcome::Fail;
    if (out.kind == Outcome::Fail)
        out.note = QStringLiteral("%1 pixels over %2").arg(outliers).arg(tolerance);
    if (qEnvironmentVariableIsSet("VISUAL_CHECK_SAVE"))
        actual.save(dir.filePath(QStringLiteral("actual.png")));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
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
    QStringList tomls;
    QDirIterator it(folder, {QStringLiteral("test.toml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        tomls << it.next();
    tomls.sort();

    QTextStream cout(stdout);
    const QDir base(folder);
    int passed = 0, total = 0, knownPassed = 0, knownTotal = 0;
    int freePassed = 0, freeTotal = 0;
    for (const QString& tomlPath : tomls) {
        QFile f(tomlPath);
        bool known = false;
        if (f.open(QIODevice::ReadOnly)) {
            const TinyToml toml(QString::fromUtf8(f.readAll()));
            known = toml.flag(QStringLiteral("known_failure")) || toml.flag(QStringLiteral("ignore"));
        }
        const Outcome o = runTest(tomlPath);
        if (o.kind == Outcome::Skip || (scriptFree && o.scripts))
            continue;
        const char* word = o.kind == Outcome::Pass ? "PASS" : o.kind == Outcome::Fail ? "FAIL" : "ERROR";
        QString line = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(word),
                                                      base.relativeFilePath(QFileInfo(tomlPath).path()))
                           .arg(o.maxDiff);
        if (o.scripts)
            line += QStringLiteral(" [scripts]");
        if (known)
            line += QStringLiteral(" [known failure]");
        if (!o.note.isEmpty())
            line += QStringLiteral(" (") + o.note + u')';
        cout << line << Qt::endl;
        const bool ok = o.kind == Outcome::Pass;
        if (known) {
            ++knownTotal;
            knownPassed += ok;
            continue;
        }
        ++total;
        passed += ok;
        if (!o.scripts) {
            ++freeTotal;
            freePassed += ok;
        }
    }
    cout << QStringLiteral("script-free: passed %1 of %2; with scripts: passed %3 of %4; known failures: %5 of %6 pass")
                .arg(freePassed).arg(freeTotal).arg(passed - freePassed).arg(total - freeTotal).arg(knownPassed).arg(knownTotal)
         << Qt::endl;
    cout << QStringLiteral("passed %1 of %2").arg(passed).arg(total) << Qt::endl;
    return 0;
}
