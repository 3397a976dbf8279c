#pragma once
// The web publish dialog: a web page or a picture album of the selected movies.
// Created once at start-up and kept until the program ends; its controls
// and behaviour are filled in with the window's own work.
#include <QDialog>

class TPublishForm : public QDialog {
    Q_OBJECT
public:
    explicit TPublishForm(QWidget* parent = nullptr);

    // Folder of the last album; stored with the main window's values.
    QString AlbumLocation;
};
