#pragma once
// "Save SWF": lists the movies found on a page that have a local copy,
// previews the selected one and copies the ticked ones into a folder. It
// keeps the last folder, a history of five folders and the "Close after
// save" choice and its own size in the Pellum settings.

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TShockwaveFlash;

namespace pellum {

class MovieCache;

// Copies `source` over `target` through a file beside the target that is
// renamed over it when complete; a failed copy leaves the target as it was.
// Only regular files are copied. On failure `error` tells why.
bool CopyMovieFile(const QString& source, const QString& target, QString* error = nullptr);

class TSaveForm : public QDialog {
    Q_OBJECT
public:
    // Reads the settings. `cache` must outlive the dialog.
    explicit TSaveForm(const MovieCache& cache, QWidget* parent = nullptr);
    ~TSaveForm() override; // writes the settings

    // The list is not owned; rows are removed from it with their movies.
    void SetUrlList(QStringList* urls) { UrlList = urls; }

    // --- Handlers
    // Fills the list once, when the dialog is first shown.
    void FormActivate();
    void FormDestroy();
    void SaveClick();
    void BrowseButtonClick();
    void FilesListViewClick();
    void FilesListViewKeyUp(int key);
    void SelectAllButtonClick() { CheckAllItems(true); }
    void UnselectAllButtonClick() { CheckAllItems(false); }

    // --- Operations
    QString LocalFileForUrl(const QString& url) const;
    QString GetCacheFileName(const QString& url) const;
    static QString FileNameFromUrl(const QString& url);
    // On failure `error` names the source, the target and why.
    bool SaveFromCache(const QString& url, const QString& destination, QString* error = nullptr) const;
    void PreviewCurrentFile();
    static qint64 GetFileSizeOf(const QString& path);
    static QString FormatFileSize(qint64 size);
    void CheckAllItems(bool checked);

    // --- State
    QString LastPath;
    QString CurrentFile;
    bool CloseAfterSave = false;
    QStringList* UrlList = nullptr;

    // The folder history, newest first, as the folder box lists it.
    QStringList history() const;
    void setHistory(const QStringList& folders);

    // --- Controls
    QLabel* Label1 = nullptr;
    QComboBox* LocationComboBox = nullptr;
    QToolButton* BrowseButton = nullptr;
    QLabel* Label2 = nullptr;
    QTreeWidget* FilesListView = nullptr;
    QFrame* BevelShape = nullptr;
    TShockwaveFlash* PreviewFlash = nullptr;
    QLabel* CurFileLabel = nullptr;
    QPushButton* Save = nullptr;
    QPushButton* SelectAllButton = nullptr;
    QPushButton* UnselectAllButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QCheckBox* CloseBox = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSettings();
    void placeControls();

    static constexpr QSize DESIGN_SIZE{383, 385};

    const MovieCache& m_cache;
    bool m_activated = false;
    bool m_settingsWritten = false;
};

} // namespace pellum
