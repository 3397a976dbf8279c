#include "Src/Mantaro/Dialogs/NewsList.h"
#include "Src/Mantaro/Model/Text.h"

#include "Platform/FileNames.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include "Engine/Constants.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Dialogs/NewsGetter.h"

#include <algorithm>

namespace mantaro {

QVariant TNewsBrowser::loadResource(int type, const QUrl& name)
{
    // Pictures beside the page may show; nothing else is read, and nothing is fetched.
    if (!name.isLocalFile() && !name.isRelative())
        return {};
    if (m_folder.isEmpty())
        return {};
    // The file checked is the file read: every link resolved, and a name
    // the system would read only up to a NUL refused.
    const QString path =
        platform::canonicalPath(name.isRelative() ? QDir(m_folder).filePath(name.path()) : name.toLocalFile());
    const QString folder = platform::canonicalPath(m_folder);
    if (path.isEmpty() || folder.isEmpty() || QFileInfo(path).path() != folder)
        return {};
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    if (QFileInfo(path).size() > NEWS_PAGE_LIMIT)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TfrmNews::TfrmNews(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TfrmNews"));
    setWindowTitle(QStringLiteral("News"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new TNewsBrowser(this);
    m_browser->setObjectName(QStringLiteral("HTMLContent"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_browser);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu"));
    const auto item = [this](const char* name, const char* caption, void (TfrmNews::*handler)()) {
        QAction* a = m_menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
    };
    item("Refresh", "Refresh Now!", &TfrmNews::RefreshClick);
    m_menu->addSeparator();
    item("OptionsItem", "Options...", &TfrmNews::OptionsItemClick);
    item("NewsArchiveItem", "News Archive...", &TfrmNews::NewsArchiveItemClick);
    m_menu->addSeparator();
    item("CloseItem", "Close", &TfrmNews::CloseItemClick);

    connect(m_browser, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_menu->popup(m_browser->mapToGlobal(at)); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TfrmNews::LinkClicked);
    resize(228, 337);
}

void TfrmNews::Navigate(const QUrl& url)
{
    m_url = url;
    QString html;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        m_browser->setPageFolder(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.size() <= NEWS_PAGE_LIMIT && file.open(QIODevice::ReadOnly))
            html = QString::fromUtf8(file.readAll());
    }
    if (html.trimmed().isEmpty()) {
        // No page fetched yet: an empty window would look broken.
        const QString key = registryKey();
        const QString notice =
            ConfiguredNewsUrl(key).isEmpty() ? NewsOffNotice(key) : QStringLiteral("No news have arrived yet.");
        html = QStringLiteral("<p>%1</p>").arg(notice.toHtmlEscaped());
    }
    m_browser->setHtml(html);
}

void TfrmNews::ShowNews(const QUrl& url)
{
    Navigate(url);
    show();
    raise();
    activateWindow();
}

void TfrmNews::LinkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        platform::dialogs().openUrl(url);
}

void TfrmNews::NewsArchiveItemClick()
{
    platform::dialogs().openUrl(QUrl(fromView(swf::URL_NEWS_ARCHIVE)));
}

void TfrmNews::placeBottomRight()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // move() places the frame's corner, so the frame's size is what must fit.
    move(std::max(area.left(), area.right() - frame.width() + 1),
        std::max(area.top(), area.bottom() - frame.height() + 1));
}

void TfrmNews::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBottomRight();
    // The window manager adds its frame after the window shows; placed
    // before that, the frame would hang past the screen's edge.
    m_framePending = true;
}

void TfrmNews::placeForFrame()
{
    if (m_framePending && frameGeometry() != geometry()) {
        m_framePending = false;
        placeBottomRight();
    }
}

// A window manager that keeps the window where it asked to be and only
// draws its frame around it moves nothing: the frame is known by the time
// the window is first painted or activated, so it is looked for then too.
void TfrmNews::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeForFrame();
}

void TfrmNews::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    placeForFrame();
}

void TfrmNews::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        placeForFrame();
    // Like a tray pop-up: gone once the user turns elsewhere (but not while its own menu is open).
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !m_menu->isVisible())
        hide();
}

void TfrmNews::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mantaro
