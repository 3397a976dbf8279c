#pragma once
// The command of the extension: collect the movies of one page, then show
// the save dialog (or say that there are none), once per run. The page is a
// file on disk, as a browser saved it or any local HTML file; the list of
// found URLs lives only while the command runs.

#include <QString>
#include <QStringList>
#include <memory>

namespace pellum {

class MovieCache;
class TSaveForm;

// The dialog while it exists, else null.
extern TSaveForm* SaveForm;

// Why a page cannot be read, as the user is told.
struct PageRefusal {
    QString text;
    QString caption;
};

class TMZRExtensionImpl {
public:
    // `cacheFolder`: where movies of other sites may lie (host[_port]/path); may be empty.
    explicit TMZRExtensionImpl(QString cacheFolder = {});
    ~TMZRExtensionImpl();

    // The page given as a path or a file URL: collects its movies and shows
    // the dialog. False, after saying why, when the page is no readable
    // local file.
    bool Exec(const QString& page);

    // Appends the movies of the page and its frames; false when the page
    // itself cannot be read.
    bool CollectFlashFiles(
        const QString& pageUrl, const QString& localFile, const MovieCache& cache, QStringList& list);
    // Shows what the walk found.
    void ShowSaveDialog(const MovieCache& cache);

    // Non-null only while a command runs.
    const QStringList* UrlList() const { return m_urlList.get(); }

    // The local file of a page argument (a path or a file URL), or empty text.
    static QString PageFile(const QString& page);
    // What a page argument that gives no readable page is: missing, a folder,
    // a fifo, a socket or a device (none of them opened), an address of
    // another computer, or a file that cannot be read.
    static PageRefusal WhyNoPage(const QString& page);

    // Started without a page (from the desktop's menu): a window asks for
    // one, in the Downloads folder where browsers save pages. Empty when
    // the user cancels.
    static QString AskForPage();

private:
    QString m_cacheFolder;
    std::unique_ptr<QStringList> m_urlList;
};

} // namespace pellum
