/*
 * Collects the characters a movie takes from other movie files, keyed by the ids the importing
 * movie gives them. Each url becomes a path through importPath, and an import that fails at some
 * step is skipped without stopping the rest.
 */
#include "Player/Display/MovieImports.h"
#include "Platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace flash {

namespace {
constexpr qint64 kMaxImportBytes = qint64(64) << 20;
}

QString importPath(const QString& folder, const std::string& url)
{
    const QString u = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    if (u.isEmpty() || u.contains(u':') || u.startsWith(u'/') || u.startsWith(u'\\') || u.contains(u'\\')
        || u.contains(QChar(0)))
        return {};
    // Whole segments are compared, so a name such as "a..b" passes.
    for (const QString& part : u.split(u'/'))
        if (part == QLatin1String(".."))
            return {};
    const QString base = platform::canonicalPath(folder);
    if (base.isEmpty())
        return {};
    const QString path = platform::canonicalPath(QDir(base).filePath(u));
    // The added slash keeps out a sibling folder that shares the prefix: with base "/m", "/m2/a"
    // does not match.
    if (path.isEmpty() || !path.startsWith(base + u'/'))
        return {};
    return path;
}

ImportedCharacters loadImports(const Movie& movie, const QString& movieFolder)
{
    ImportedCharacters out;
    for (const Movie::Import& imp : movie.imports()) {
        const QString path = importPath(movieFolder, imp.url);
        if (path.isEmpty())
            continue;
        QFile f;
        if (!platform::openForReading(f, path) || f.size() > kMaxImportBytes)
            continue;
        const QByteArray bytes = f.readAll();
        auto source = Movie::parse(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        if (!source || source->usesActionScript3())
            continue;
        // Names the source does not export are left out, and a repeated id takes the later import.
        // Each entry holds the parsed movie too, since the character pointer leads into it.
        for (const auto& [id, name] : imp.symbols) {
            const auto exported = source->exportedId(name);
            const Character* c = exported ? source->character(*exported) : nullptr;
            if (c)
                out[id] = ImportedCharacter{source, c};
        }
    }
    return out;
}

} // namespace flash
