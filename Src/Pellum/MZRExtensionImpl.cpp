#include "Src/Pellum/MZRExtensionImpl.h"

#include <QStandardPaths>

#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/PageScan.h"
#include "Src/Pellum/SaveDlg.h"

#include "Platform/DialogService.h"

#include <QFileInfo>

namespace pellum {

TSaveForm* SaveForm = nullptr;

TMZRExtensionImpl::TMZRExtensionImpl(QString cacheFolder) : m_cacheFolder(std::move(cacheFolder)) {}

TMZRExtensionImpl::~TMZRExtensionImpl() = default;

QString TMZRExtensionImpl::PageFile(const QString& page)
{
    // Other addresses give nothing: no page is fetched.
    if (page.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        UrlParts parts;
        const bool local = CrackUrl(page, parts)
                           && (parts.host.isEmpty() || parts.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
        return local ? MovieCache::regularFileInside(parts.path) : QString();
    }
    return MovieCache::regularFileInside(page);
}

QString TMZRExtensionImpl::AskForPage()
{
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Choose a saved web page");
    request.filter = QStringLiteral("Web pages (*.html;*.htm;*.xhtml;*.shtml)|*.html;*.htm;*.xhtml;*.shtml|Any file|*");
    request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return platform::dialogs().openFile(request).file();
}

bool TMZRExtensionImpl::Exec(const QString& page)
{
    const QString file = PageFile(page);
    if (file.isEmpty()) {
        platform::dialogs().message(platform::displayFileName(page), QStringLiteral("File not found!"),
                                    platform::MessageIcon::Error);
        return false;
    }
    const MovieCache cache(MovieCache::savedFilesFolderOf(file), m_cacheFolder);
    m_urlList = std::make_unique<QStringList>();
    CollectFlashFiles(FileUrlOf(file), file, cache, *m_urlList);
    ShowSaveDialog(cache);
    m_urlList.reset();
    return true;
}

bool TMZRExtensionImpl::CollectFlashFiles(const QString& pageUrl, const QString& localFile, const MovieCache& cache,
                                          QStringList& list)
{
    PageScanner scanner(cache);
    const bool read = scanner.CollectFlashFiles(pageUrl, localFile, list);
    if (!scanner.unscannedTails().isEmpty()) {
        platform::dialogs().message(
            QStringLiteral("These pages are too long to be read to their end; movies in their last parts are "
                           "not listed:\n")
                + platform::displayFileName(scanner.unscannedTails().join(QLatin1Char('\n'))),
            QStringLiteral("Warning"), platform::MessageIcon::Warning);
    }
    return read;
}

void TMZRExtensionImpl::ShowSaveDialog(const MovieCache& cache)
{
    if (!m_urlList || m_urlList->isEmpty()) {
        platform::dialogs().message(QStringLiteral("No flash files detected on current page!"),
                                    QStringLiteral("Information"), platform::MessageIcon::Information);
        return;
    }
    auto form = std::make_unique<TSaveForm>(cache);
    SaveForm = form.get();
    form->SetUrlList(m_urlList.get());
    platform::dialogs().runModal(*form);
    form.reset(); // writes the settings
    SaveForm = nullptr;
}

} // namespace pellum
