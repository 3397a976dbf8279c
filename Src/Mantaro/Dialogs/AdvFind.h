#pragma once
// The advanced find window: searches folders for files by name, contents,
// dates, attributes and size, and movies by their header facts. It stays on
// top of the main window without blocking it; a found file is shown in the
// main window through the callbacks the main window gives.
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

#include "Src/Mantaro/Dialogs/FileSearch.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

namespace mantaro {

// What the window needs of the main window.
struct TAdvFindHost {
    std::function<QString()> currentFolder;                                   // the folder the file list shows
    std::function<void(const QString& folder, const QString& name)> showFile; // open the folder, select the file
};

// "\\server\share", "//server/share" and "smb://..." name network places.
bool IsNetworkLocation(const QString& location);

class TfrmAdvFind : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAdvFind(QWidget* parent = nullptr);
    ~TfrmAdvFind() override;

    // The main window's search command: shows the window beside it.
    void ShowFor(const TAdvFindHost& host);

    // The criteria as the controls hold them.
    advfind::FindOptions Options() const;

    void FindButtonClick();
    void StopButtonClick();
    void BrowseButtonClick();
    void ViewButtonClick();
    void FilenameChange();

    // Controls, for the tests.
    QComboBox* Filename() const { return m_filename; }
    QLineEdit* Containing() const { return m_containing; }
    QCheckBox* IgnoreCase() const { return m_ignoreCase; }
    QLineEdit* Location() const { return m_location; }
    QCheckBox* Subfolders() const { return m_subfolders; }
    QTabWidget* Pages() const { return m_pages; }
    QTreeWidget* FoundFiles() const { return m_found; }
    QPushButton* FindButton() const { return m_findButton; }
    QPushButton* StopButton() const { return m_stopButton; }
    QPushButton* ViewButton() const { return m_viewButton; }
    QString statusText() const;
    bool Searching() const { return m_searching; }
    advfind::FileSearch& Search() { return m_search; }
    bool flashPageShown() const;

    struct Criterion {
        QCheckBox* check = nullptr;
        QComboBox* op = nullptr;
        QSpinBox* value = nullptr;
    };
    Criterion VersionCriterion() const { return m_version; }
    Criterion FramesCriterion() const { return m_frames; }
    Criterion WidthCriterion() const { return m_width; }
    Criterion HeightCriterion() const { return m_height; }
    Criterion FramerateCriterion() const { return m_framerate; }
    QCheckBox* CompressedSwfCheck() const { return m_compressedCheck; }
    QComboBox* CompressionComboBox() const { return m_compressionCombo; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildKeyPage();
    void buildDatePage();
    void buildAdvancedPage();
    void buildFlashPage();
    void FindFileFound(const QVector<advfind::FoundFile>& files);
    void FindFileNewFolder(const QString& folder);
    void FindFileComplete(int folders);
    void setStatus(const QString& text);
    void fitNameColumn();

    static constexpr int kNarrowestName = 100;

    TAdvFindHost m_host;
    advfind::FileSearch m_search;
    QElapsedTimer m_searchStart;
    int m_foldersSearched = 0;
    bool m_searching = false;

    QTabWidget* m_pages = nullptr;
    QWidget* m_flashPage = nullptr;
    QComboBox* m_filename = nullptr;
    QLineEdit* m_containing = nullptr;
    QCheckBox* m_ignoreCase = nullptr;
    QLineEdit* m_location = nullptr;
    // The folder the location box was last set to, and how the box shows it.
    QString m_locationFolder, m_locationShown;
    void setLocation(const QString& folder);
    QCheckBox* m_subfolders = nullptr;
    QButtonGroup* m_dateKind = nullptr;
    QCheckBox* m_ad = nullptr;
    QCheckBox* m_at = nullptr;
    QCheckBox* m_bd = nullptr;
    QCheckBox* m_bt = nullptr;
    QDateEdit* m_afterDate = nullptr;
    QTimeEdit* m_afterTime = nullptr;
    QDateEdit* m_beforeDate = nullptr;
    QTimeEdit* m_beforeTime = nullptr;
    QCheckBox* m_readonly = nullptr;
    QCheckBox* m_hidden = nullptr;
    QCheckBox* m_archive = nullptr;
    QCheckBox* m_system = nullptr;
    QCheckBox* m_exactAttr = nullptr;
    QSpinBox* m_sizeMin = nullptr;
    QSpinBox* m_sizeMax = nullptr;
    Criterion m_version, m_frames, m_width, m_height, m_framerate;
    QCheckBox* m_compressedCheck = nullptr;
    QComboBox* m_compressionCombo = nullptr;
    QTreeWidget* m_found = nullptr;
    QPushButton* m_findButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_viewButton = nullptr;
    QProgressBar* m_animate = nullptr;
    QStatusBar* m_statusBar = nullptr;
};

} // namespace mantaro
