/*
 * Runs the command for one page: Exec turns the argument into a local file, has PageScanner fill
 * m_urlList, and hands that list to a modal save dialog. A page that gives no file, or fails while
 * being read, goes to WhyNoPage, which examines it afresh to word the refusal. The list is created
 * in Exec and dropped before it returns, so ShowSaveDialog depends on being called in between. The
 * MovieCache built from the page's location is shared by the scan and the dialog.
 */
#include "Src/Pellum/MZRExtensionImpl.h"

#include <QStandardPaths>

#include "Src/Pellum/Helper.h"
#include "Src/Pellum/MovieCache.h"
#include "Src/Pellum/PageScan.h"
#include "Src/Pellum/SaveDlg.h"

#include "Platform/DialogService.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pellum {

TSaveForm* SaveForm = nullptr;

TMZRExtensionImpl::TMZRExtensionImpl(QString cacheFolder) : m_cacheFolder(std::move(cacheFolder)) {}

TMZRExtensionImpl::~TMZRExtensionImpl() = default;

namespace {

// The local path a page argument names: the argument itself, or the path of
// a file URL of this computer. Empty, with `remote` set, for an address of
// another computer: no page is fetched.
QString pagePath(const QString& page, bool& remote)
{
    remote = false;
    if (page.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        UrlParts parts;
        const bool local =
            CrackUrl(page, parts)
            && (parts.host.isEmpty() || parts.host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
        // A file URL that does not parse counts as remote too, so the caller never gets an empty
        // path without this flag for such text.
        remote = !local;
        return local ? parts.path : QString();
    }
    return page;
}

// The system's words for an error number.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString TMZRExtensionImpl::PageFile(const QString& page)
{
    bool remote = false;
    // The flag is not needed here: a remote page gives an empty path, which regularFileInside
    // answers with empty text.
    return MovieCache::regularFileInside(pagePath(page, remote));
}

PageRefusal TMZRExtensionImpl::WhyNoPage(const QString& page)
{
    bool remote = false;
    const QString path = pagePath(page, remote);
    const QString shown = platform::displayFileName(page);
    UrlParts parts;
    // Text with a scheme but no host does not count as an address, so a plain file name holding a
    // colon is still reported as a missing file.
    const bool address = CrackUrl(page, parts) && !parts.host.isEmpty();
    const auto notAPage = [&shown](const QString& what) {
        return PageRefusal{shown + QStringLiteral("\nis ") + what + QStringLiteral(", not a web page: it is not read."),
            QStringLiteral("Not a web page!")};
    };
    // Looked at, never opened: a fifo's open would wait for a writer.
    struct stat st {};
    const int found = remote ? -1 : ::stat(platform::encodeFileName(path).constData(), &st);
    // Copied at once, since later calls may change errno. After a remote page no stat was made,
    // but that case returns before `error` is used.
    const int error = errno;
    // Text that looks like a network address is first tried as a path, so an existing file of that
    // very name is examined as a file. Only when stat fails do the host and scheme decide the
    // wording.
    if (remote || (found != 0 && address && parts.scheme != QLatin1String("file")))
        return {shown
                    + QStringLiteral("\nis not on this computer. Pellum reads web pages saved on disk and fetches "
                                     "nothing from the network."),
            QStringLiteral("Not a saved page!")};
    if (found != 0) {
        if (error == ENOENT || error == ENOTDIR || path.isEmpty())
            return {shown, QStringLiteral("File not found!")};
        return {shown + QStringLiteral("\ncannot be reached: ") + systemError(error) + QLatin1Char('.'),
            QStringLiteral("Cannot read the page!")};
    }
    // stat follows links, so a link to a folder is reported as a folder. The kinds are tested one
    // by one, and whatever passes them all is a regular file that could not be read.
    if (S_ISDIR(st.st_mode))
        return notAPage(QStringLiteral("a folder"));
    if (S_ISFIFO(st.st_mode))
        return notAPage(QStringLiteral("a named pipe (FIFO)"));
    if (S_ISSOCK(st.st_mode))
        return notAPage(QStringLiteral("a socket"));
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return notAPage(QStringLiteral("a device"));
    if (!S_ISREG(st.st_mode))
        return notAPage(QStringLiteral("no regular file"));
    // The system's reason is added only when access denies reading now. If the earlier failure has
    // since gone away, the sentence simply ends with a full stop.
    const QString reason = ::access(platform::encodeFileName(path).constData(), R_OK) != 0
                               ? QStringLiteral(": ") + systemError(errno) + QLatin1Char('.')
                               : QStringLiteral(".");
    return {shown + QStringLiteral("\ncannot be read") + reason, QStringLiteral("Cannot read the page!")};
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
    // Shows the reason and returns false, so that a failing path in Exec can end with a single
    // return.
    const auto refuse = [&page] {
        const PageRefusal why = WhyNoPage(page);
        platform::dialogs().message(why.text, why.caption, platform::MessageIcon::Error);
        return false;
    };
    const QString file = PageFile(page);
    if (file.isEmpty())
        return refuse();
    const MovieCache cache(MovieCache::savedFilesFolderOf(file), m_cacheFolder);
    m_urlList = std::make_unique<QStringList>();
    // The page's URL is rebuilt from the local file, whatever form the argument had, so relative
    // movie addresses become file URLs. For a page /home/u/page.html, "a/b.swf" resolves to the
    // local path /home/u/a/b.swf, which MovieCache::lookup checks directly.
    const bool read = CollectFlashFiles(FileUrlOf(file), file, cache, *m_urlList);
    if (!read) {
        // Gone, replaced or shut between the look and the read.
        m_urlList.reset();
        return refuse();
    }
    // The dialog works on a raw pointer to m_urlList. ShowSaveDialog destroys the form before it
    // returns, so the list may be released only afterwards.
    ShowSaveDialog(cache);
    m_urlList.reset();
    return true;
}

bool TMZRExtensionImpl::CollectFlashFiles(
    const QString& pageUrl, const QString& localFile, const MovieCache& cache, QStringList& list)
{
    PageScanner scanner(cache);
    const bool read = scanner.CollectFlashFiles(pageUrl, localFile, list);
    // The warning does not depend on `read`: pages cut at the size limit are named even though
    // their first parts were scanned and their movies listed.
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
    // A missing list is treated like an empty one, so a call outside Exec shows the message and
    // opens no dialog.
    if (!m_urlList || m_urlList->isEmpty()) {
        platform::dialogs().message(QStringLiteral("No flash files detected on current page!"),
            QStringLiteral("Information"), platform::MessageIcon::Information);
        return;
    }
    auto form = std::make_unique<TSaveForm>(cache);
    // Set before the dialog runs and cleared only after the form is destroyed, so code running in
    // the form's destructor still finds the pointer set.
    SaveForm = form.get();
    form->SetUrlList(m_urlList.get());
    platform::dialogs().runModal(*form);
    form.reset(); // writes the settings
    SaveForm = nullptr;
}

} // namespace pellum
