// Pellum's page scanner over arbitrary pages: the charset sniffing, the
// parse-depth cut, the scan of one page, and the walk of a saved page whose
// frames name itself and its neighbours. Every movie found must be an
// absolute address, and the cut must fall inside the page.

#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/PageScan.h"

#include "Tests/Fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#define FUZZ_QT_APP QCoreApplication
#include "Tests/Fuzz/FuzzQtApp.h"
#include <QFile>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 262144)
        return 0;
    const QByteArray html(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = pellum::ParseableLength(html, pellum::MAX_PARSE_DEPTH);
    fuzz::check(cut >= 0 && cut <= html.size());
    const pellum::PageContent content = pellum::ScanPage(html, QStringLiteral("http://example.com/dir/page.html"));
    for (const QString& movie : content.movies)
        fuzz::check(!QUrl(movie).isRelative());

    // The same page saved to disk, walked with its frames.
    static const QString folder = QString::fromStdString(fuzz::scratchDir().string());
    static const pellum::MovieCache cache(folder + QStringLiteral("/page_files"), folder + QStringLiteral("/cache"));
    const QString page = folder + QStringLiteral("/page.html");
    QFile f(page);
    fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(html) == html.size());
    f.close();
    pellum::PageScanner scanner(cache);
    QStringList found;
    scanner.CollectFlashFiles(QUrl::fromLocalFile(page).toString(), page, found);
    return 0;
}
