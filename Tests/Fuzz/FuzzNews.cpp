// The news over arbitrary answers: the ids read from an answer, the address
// check of a configured news address (the input's first line), and the
// stored page shown in the news window's browser, whose pictures and style
// sheets come only from the page's own folder: a page that names a file
// outside, directly or through a link, must never get its bytes.

#include "Src/Mantaro/Dialogs/NewsGetter.h"
#include "Src/Mantaro/Dialogs/NewsList.h"

#include "Tests/Fuzz/FuzzSupport.h"

#include <QApplication>
#define FUZZ_QT_APP QApplication
#include "Tests/Fuzz/FuzzQtApp.h"
#include <QDir>
#include <QFile>
#include <QTextDocument>

namespace {

constexpr char kSecret[] = "TOPSECRET";

// Records what the page's resources gave.
class Browser : public mantaro::TNewsBrowser {
public:
    using TNewsBrowser::TNewsBrowser;
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QVariant v = TNewsBrowser::loadResource(type, name);
        fuzz::check(!v.toByteArray().contains(kSecret));
        return v;
    }
};

QString makeFolders()
{
    const QString root = QString::fromStdString(fuzz::scratchDir().string());
    QDir(root).mkpath(QStringLiteral("news"));
    QFile secret(root + QStringLiteral("/secret.png"));
    fuzz::check(secret.open(QIODevice::WriteOnly) && secret.write(kSecret) == 9);
    secret.close();
    QFile own(root + QStringLiteral("/news/own.png"));
    fuzz::check(own.open(QIODevice::WriteOnly) && own.write("own") == 3);
    own.close();
    QFile::link(root + QStringLiteral("/secret.png"), root + QStringLiteral("/news/link.png"));
    QFile::link(root, root + QStringLiteral("/news/up"));
    return root + QStringLiteral("/news");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    static const QString folder = makeFolders();
    static Browser* browser = [] {
        auto* b = new Browser;
        b->setPageFolder(folder);
        return b;
    }();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto ids = mantaro::ParseLastIds(text))
        fuzz::check(text.contains("<LastID>") && text.contains("</LastID>"));
    const qsizetype eol = text.indexOf('\n');
    const QUrl address(QString::fromUtf8(text.left(eol < 0 ? text.size() : eol)));
    if (mantaro::IsAcceptableNewsUrl(address))
        fuzz::check(address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"));
    browser->setHtml(QString::fromUtf8(text));
    // The layout asks for the pictures' sizes, and so loads them; it waits
    // for a width, which a window never shown gets only when told.
    browser->document()->setTextWidth(320);
    browser->document()->size();
    return 0;
}
