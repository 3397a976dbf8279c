#pragma once
// The news window: the maker's news page beside the tray.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QUrl>
#include <QWidget>

class TfrmNews : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNews(QWidget* parent = nullptr);

    // Shows the page at `url` (the news page in the data folder).
    void Navigate(const QUrl& url) { m_url = url; }
    const QUrl& url() const { return m_url; }

private:
    QUrl m_url;
};
