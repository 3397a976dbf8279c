#pragma once
// The web publish dialog: on its first page a web page for the selected
// movie, filled from the program folder's page templates with the movie
// copied beside it; on its second page a picture album of several movies,
// with a copy and a snapshot of each and numbered pages when the album needs
// more than one.
//
// Created once at start-up and kept until the program ends; the main window
// opens it with ShowFor(), handing over what it needs of the selection.
// Every question and message goes through the dialog service.
#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

#include "Src/Mantaro/Dialogs/AlbumSnapshot.h"
#include "Src/Mantaro/Dialogs/PublishTemplate.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace mantaro {

// What the main window hands over when it opens the dialog.
struct TPublishSource {
    QString SelectedFile; // full path of the selected movie
    int MovieWidth = 0;   // its stage size in pixels
    int MovieHeight = 0;
    QStringList SelectedPaths; // every selected item, in the list's order
};

class TPublishForm : public QDialog {
    Q_OBJECT
public:
    explicit TPublishForm(QWidget* parent = nullptr);
    ~TPublishForm() override;

    // Prepares the dialog for `source` and shows it modally; the dialog's result.
    int ShowFor(const TPublishSource& source);

    // Renders the album's pictures; the player's snapshot unless a test set another.
    using Snapshotter = std::function<publish::SnapshotResult(const QString& movie, const QString& jpeg, QSize size)>;
    void setSnapshotter(Snapshotter snapshotter) { m_snapshotter = std::move(snapshotter); }
    // The folder of the page and album templates; the program folder's
    // "Templates/" unless set.
    void setTemplatesDir(const QString& dir) { m_templatesDir = dir; }
    QString templatesDir() const;

    // --- Event handlers ---
    void FormActivate();
    void FormatComboClick();
    void DimensionsComboClick();
    void ColorsButtonClick();
    void BrowseButtonClick();
    void PageControlChange();
    void PublishButtonClick();
    void AddButtonClick();
    void ClearButtonClick();
    void BgColorButtonClick(int tag);
    void TemplateButtonClick();
    void TemplatesComboBoxChange();
    void ListBoxDelete();

    // --- Operations ---
    bool PublishPage(const QString& outputFile, const QString& movieFile);
    void FillTemplateVariables(const QString& movieFile);
    bool WriteTemplatePage(const QString& outputFile);
    bool GenerateAlbum();

    // --- State other windows and tests read ---
    QString OutputFile;
    QString AlbumTemplate;
    QStringList AlbumFiles;
    int MovieWidth = 1;
    int MovieHeight = 1;
    int LastDimensionsIndex = -1;
    QList<QByteArray> TemplateVariableNames;
    QList<QByteArray> TemplateVariableValues;
    // Output path of the last album; stored with the main window's values.
    QString AlbumLocation;
    // The page background ("$BG"): black until the user picks a colour.
    QColor PageColour = QColor(0, 0, 0);
    publish::BodyColours AlbumColours;
    TPublishSource Source;

    // --- Controls ---
    QTabWidget* PageControl() const { return m_pages; }
    QLineEdit* TitleEdit() const { return m_titleEdit; }
    QPushButton* ColorsButton() const { return m_colorsButton; }
    QComboBox* FormatCombo() const { return m_formatCombo; }
    QComboBox* DimensionsCombo() const { return m_dimensionsCombo; }
    QSpinBox* WidthEdit() const { return m_widthEdit; }
    QSpinBox* HeightEdit() const { return m_heightEdit; }
    QCheckBox* AutoPlayCheck() const { return m_autoPlayCheck; }
    QCheckBox* LoopCheck() const { return m_loopCheck; }
    QCheckBox* MenuCheck() const { return m_menuCheck; }
    QComboBox* QualityCombo() const { return m_qualityCombo; }
    QComboBox* ScaleCombo() const { return m_scaleCombo; }
    QComboBox* HorizCombo() const { return m_horizCombo; }
    QComboBox* VertCombo() const { return m_vertCombo; }
    QLineEdit* FileNameEdit() const { return m_fileNameEdit; }
    QPushButton* BrowseButton() const { return m_browseButton; }
    QCheckBox* PreviewCheck() const { return m_previewCheck; }
    QPushButton* PublishButton() const { return m_publishButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QLineEdit* ColumnsEdit() const { return m_columnsEdit; }
    QLineEdit* LinesEdit() const { return m_linesEdit; }
    QLineEdit* ItemWidthEdit() const { return m_itemWidthEdit; }
    QLineEdit* ItemHeightEdit() const { return m_itemHeightEdit; }
    QListWidget* ListBox() const { return m_listBox; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* ClearButton() const { return m_clearButton; }
    QComboBox* TemplatesComboBox() const { return m_templatesCombo; }
    QPushButton* TemplateButton() const { return m_templateButton; }
    QLineEdit* PgTitleEdit() const { return m_pgTitleEdit; }
    QLineEdit* AlbumTitleEdit() const { return m_albumTitleEdit; }
    bool isRunning() const { return m_running; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPagePage();
    QWidget* buildAlbumPage();
    void addAlbumFile(const QString& path);
    void paintPanels();
    void findTemplates();
    bool isSpecialTemplate(const QString& templatePath, std::string_view name) const;
    int numberFrom(QLineEdit* edit, int fallback, const char* resetText);
    QSize snapshotSize();
    bool copyInto(const QString& source, const QString& target, bool readOnly);
    // One movie of the album; false when its copy failed (the run ends).
    bool albumMovie(const QString& movie, const QString& folder, bool polaroidEx, QByteArray& page);
    void setRunning(bool running);
    void message(const QString& text);

    Snapshotter m_snapshotter;
    QString m_templatesDir;
    QByteArray m_albumTemplateText; // of the run in progress
    QString m_confirmedOverwrite;   // the Browse question already answered Yes for this name
    bool m_running = false;
    QStringList m_written; // the files this run wrote, told to the user at its end

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QPushButton* m_colorsButton = nullptr;
    QComboBox* m_formatCombo = nullptr;
    QComboBox* m_dimensionsCombo = nullptr;
    QSpinBox* m_widthEdit = nullptr;
    QSpinBox* m_heightEdit = nullptr;
    QCheckBox* m_autoPlayCheck = nullptr;
    QCheckBox* m_loopCheck = nullptr;
    QCheckBox* m_menuCheck = nullptr;
    QComboBox* m_qualityCombo = nullptr;
    QComboBox* m_scaleCombo = nullptr;
    QComboBox* m_horizCombo = nullptr;
    QComboBox* m_vertCombo = nullptr;
    QLineEdit* m_fileNameEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QCheckBox* m_previewCheck = nullptr;
    QPushButton* m_publishButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLineEdit* m_columnsEdit = nullptr;
    QLineEdit* m_linesEdit = nullptr;
    QLineEdit* m_itemWidthEdit = nullptr;
    QLineEdit* m_itemHeightEdit = nullptr;
    QFrame* m_panels[5] = {};
    QListWidget* m_listBox = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QComboBox* m_templatesCombo = nullptr;
    QPushButton* m_templateButton = nullptr;
    QLineEdit* m_pgTitleEdit = nullptr;
    QLineEdit* m_albumTitleEdit = nullptr;
};

} // namespace mantaro
