#pragma once
// The news window: the stored news page in a small window at the bottom
// right of the screen, hidden when it loses the focus. The page is shown as
// rich text (no scripts, nothing fetched from the network); a link opens in
// the desktop's browser, and only when it is an http or https address.
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QMenu;

namespace mantaro {

// The browser of the news window: resources come only from the page's own folder.
class TNewsBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    void setPageFolder(const QString& folder) { m_folder = folder; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_folder;
};

// The largest news page shown; a bigger file is not read.
inline constexpr qint64 NEWS_PAGE_LIMIT = 1024 * 1024;

class TfrmNews : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNews(QWidget* parent = nullptr);

    // Shows the page at `url` (the news page in the user's data folder).
    void Navigate(const QUrl& url);
    const QUrl& url() const { return m_url; }
    // The main window's news command: loads the page and shows the window.
    void ShowNews(const QUrl& url);

    TNewsBrowser* HTMLContent() const { return m_browser; }
    QMenu* PopupMenu() const { return m_menu; }

    // The menu's commands.
    void RefreshClick() { emit refreshRequested(); }
    void OptionsItemClick() { emit optionsRequested(); }
    void NewsArchiveItemClick();
    void CloseItemClick() { close(); }
    // A link in the page was clicked.
    void LinkClicked(const QUrl& url);

signals:
    void refreshRequested();
    void optionsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeBottomRight();

    TNewsBrowser* m_browser = nullptr;
    QMenu* m_menu = nullptr;
    QUrl m_url;
    bool m_framePending = false;
    // Places the window again once its frame is known.
    void placeForFrame();
};

} // namespace mantaro
