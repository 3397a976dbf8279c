#pragma once
// "Create Projector": an enhanced projector of the selected movie or
// projector, with its window settings, an optional icon and a preview.
#include "Engine/ProjectorMaker.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace mantaro {

class TEProjectorForm : public QDialog {
    Q_OBJECT
public:
    // `dataFolder` holds "EProjector.bin", the stub templates and the default icon.
    TEProjectorForm(QWidget* owner, QString dataFolder);

    // The selected file and the movie's stage size from the main window's facts.
    void FormActivate(const QString& sourceFile, int movieWidth, int movieHeight);

    void CenterCheckClick();
    void FullScreenCheckClick();
    void BorderCheckClick();
    void ResolutionCheckClick();
    void OKButtonClick();
    void BrowseButtonClick();
    void ChangeIconButtonClick();
    void PreviewClick();

    swf::EnhancedSettings Settings() const;
    QString MakeSettingsText(const QString& projectorFileName) const;
    // Writes the enhanced projector; false after its failure was shown.
    bool BuildEnhancedProjector(const QString& projectorPath, const QString& targetPath);
    bool MakeStandardProjector(const QString& movie, const QString& projector);
    // The temporary projector of `movie`, or empty after a failure.
    QString MakeTempProjector(const QString& movie);

    QLineEdit* TitleEdit = nullptr;
    QGroupBox* PositionGroupBox = nullptr;
    QSpinBox* TopEdit = nullptr;
    QSpinBox* LeftEdit = nullptr;
    QGroupBox* SizeGroupBox = nullptr;
    QSpinBox* WidthEdit = nullptr;
    QSpinBox* HeightEdit = nullptr;
    QPushButton* Preview = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLineEdit* ProjectorFileNameEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QPushButton* ChangeIconButton = nullptr;
    QCheckBox* CenterCheck = nullptr;
    QGroupBox* GeneralGroupBox = nullptr;
    QCheckBox* FullScreenCheck = nullptr;
    QCheckBox* ResolutionCheck = nullptr;
    QComboBox* ResolutionCombo = nullptr;
    QCheckBox* BorderCheck = nullptr;
    QCheckBox* ResizeCheck = nullptr;
    QLabel* IconImage = nullptr;

    QString SourceFile;
    QString ProjectorFile;
    QString TargetFile;
    QString IconFile;
    bool IconChanged = false;
    bool TempProjector = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Steps shared by OK and Preview: the standard projector to embed.
    bool chooseProjector();
    void dropTempProjector();

    QString m_dataFolder;
};

// The main window's command.
void RunEnhancedProjector(
    QWidget* owner, const QString& sourceFile, int movieWidth, int movieHeight, const QString& dataFolder);

} // namespace mantaro
