#pragma once
// "Browse For Folder": the program's own folder dialog, which also picks an
// icon file and creates or removes folders. The batch conversion into
// projectors asks it for the target folder and the projectors' icon.

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QPushButton;
class QToolButton;
class QTreeView;

namespace vcl {

class TFolderBrowseDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TFolderBrowseDlgForm(QWidget* parent = nullptr);

    // In: the folder to show first. Out, after OK: the folder chosen.
    QString FolderPath;
    // The icon file chosen with the icon button; empty when none was chosen.
    QString IconFile;

    QTreeView* DirTree() const { return m_dirTree; }
    QFileSystemModel* folderModel() const { return m_model; }
    // The tree's selected folder; empty when none is selected.
    QString selectedFolder() const;
    bool selectFolder(const QString& path);

public slots:
    void FormShow();
    void OkButtonClick();
    void IconButtonClick();
    void CreateFolderButtonClick();
    void DeleteFolderButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_dirTree = nullptr;
    QString m_scrollTarget; // the chosen folder, kept in sight while the tree lists the way to it
    QToolButton* m_iconButton = nullptr;
    QToolButton* m_createFolderButton = nullptr;
    QToolButton* m_deleteFolderButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace vcl
