#pragma once
// The CD presentation dialog: fills a folder with a projector of the selected
// movie, its icon and "autorun.inf", so that a CD burnt from the folder
// starts the projector by itself. Created once at start-up.
#include <QDialog>

class QFileSystemModel;
class QLabel;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace mantaro {

class TCDPresentForm : public QDialog {
    Q_OBJECT
public:
    explicit TCDPresentForm(QWidget* parent = nullptr);

    // The main window's command: the dialog for `source` (a movie or a
    // projector), shown modally. The data folder holds the stub templates
    // and the default icon; empty means the program's own.
    int ShowFor(const QString& source, const QString& dataFolder = {});

    void FormActivate();
    void BrowseIconButtonClick();
    void FinishButtonClick();
    // Selects `folder` in the folder tree.
    void SelectFolder(const QString& folder);

    QLabel* Label3 = nullptr;
    QLabel* Image = nullptr;
    QPushButton* BrowseIconButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* FinishButton = nullptr;
    QFrame* Bevel = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QTreeView* DirTree = nullptr;
    QString SourceFile;
    QString IconFile;

private:
    QFileSystemModel* m_folders = nullptr;
    QString m_dataFolder;
};

} // namespace mantaro
