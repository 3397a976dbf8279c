#pragma once
// The quick projector: where the projector goes and, optionally, the icon it
// carries; then one projector of one movie.
#include "Engine/Icon.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class QWidget;

namespace mantaro {

class TCreateProjectorForm : public QDialog {
    Q_OBJECT
public:
    // `dataFolder` holds the stub templates and the default icon.
    TCreateProjectorForm(QWidget* owner, QString dataFolder);

    void SetFlashFilePath(const QString& path);
    // Proposes the movie's name with ".exe", shows the dialog and, when the
    // user confirms, writes the projector. Whether the user confirmed.
    virtual bool Execute();
    void SelectIconButtonClick();
    bool CreateProjectorFile();
    void ConvertToProjector();
    // The projector file the dialog would write.
    QString FileName() const;

    // The worker, shared with the batch command: false on any failure, and
    // `iconFailed` tells a failed icon apart (its box is the caller's).
    static bool CreateAdvancedProjector(const QString& movie, const QString& projector, const pe::CIcon* icon,
        const QString& dataFolder, bool* iconFailed = nullptr);

    QFrame* PicturePanel = nullptr;
    QFrame* PictureBevel = nullptr;
    QLabel* PictureLabel = nullptr;
    QLabel* Image = nullptr;
    QPushButton* SelectButton = nullptr;
    bool IconSelected = false;
    QString IconFile;
    QString FlashFilePath;
    pe::CIcon Icon;

private:
    void browse();
    void accept() override;

    QString m_dataFolder;
    QLineEdit* m_fileEdit = nullptr;
};

// The main window's command: the quick projector dialog for `movie`.
bool RunQuickProjector(QWidget* owner, const QString& movie, const QString& dataFolder);

} // namespace mantaro
