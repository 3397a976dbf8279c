#pragma once
// "Extract Resources": the tree of a movie's images, sounds, shapes, movie
// clips and videos, a preview of the selected one, and extraction of one
// resource through a save dialog or of several into a folder. The writing
// itself is the engine's (Engine/Dumper.h).
#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

#include "Engine/Dumper.h"
#include "Engine/InputScript.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TShockwaveFlash;

namespace mantaro {

namespace exportres {

enum Category : int { Images, Sounds, Shapes, MovieClips, Videos, CategoryCount };
QString categoryName(Category category); // "Images", "Sounds", "Shapes", "Movie Clips", "Videos"

struct ResourceLeaf {
    Category category = Images;
    QString text;             // "Image 0", "Sound stream 1", "Shape 4" ...
    std::uint16_t number = 0; // image index, character id or stream number
    std::uint16_t kind = 0;   // the tag kind (18 also for SoundStreamHead2)
    std::uint32_t data() const { return (std::uint32_t(number) << 16) | kind; }
};

struct ResourceTree {
    std::vector<ResourceLeaf> leaves;        // by category, in listing order
    std::vector<std::uint32_t> imageOffsets; // ImageOffsetsVector: one per image leaf
    int count(Category category) const;
};

// Lists what the walked and loaded movie holds. Sound streams are listed
// while each passes a test extraction; the first that does not ends them.
ResourceTree BuildResourceTree(CInputScript& script);

// ".swf", ".jpg", ".png", ".gif", ".bmp", ".mp3" or ".wav" ("" for an unknown kind).
QString NodeFileExt(const CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf);

// The save dialog's filter and default extension for a leaf.
struct SaveChoice {
    QString filter;
    QString defaultExt;
};
SaveChoice SaveChoiceFor(const CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf);

// Writes the leaf's file.
DumpResult ExtractLeaf(CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf,
    const std::filesystem::path& movieFile, const std::filesystem::path& target);

// Where a picture goes in the preview area: its own size, centred, when it is
// smaller both ways; else scaled by the smaller of the two factors, centred.
QRect FitPictureRect(QSize picture, QSize control);

} // namespace exportres

class TExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportForm(QWidget* parent = nullptr);
    ~TExportForm() override; // writes "ExtractDir"; removes the last preview file

    // Reads `movieFile` (uncompressed) and fills the tree; `shownPath` is the
    // root's text. False after "Critical error!" (the dialog is then not shown).
    bool Load(const QString& movieFile, const QString& shownPath, bool previewChecked);

    void ResTreeViewChange(QTreeWidgetItem* node);
    void ExtractButtonClick();
    void PreviewBoxClick();
    bool ExtractNode(const exportres::ResourceLeaf& leaf, const QString& path);
    void ExtractSelectedToFolder();

    bool PreviewChecked() const { return m_previewChecked; }
    QString ExtractDir() const { return m_extractDir; }
    QString LastPreviewFile() const { return m_lastPreviewFile; }
    const exportres::ResourceTree& Tree() const { return m_tree; }
    // Preview files built so far (tests: a leaf selected twice builds once).
    int PreviewBuilds() const { return m_previewBuilds; }
    // Resources of the last extraction that were skipped (no file for their format).
    int Skipped() const { return m_skipped; }

    QTreeWidget* ResTreeView() const { return m_tree_view; }
    QPushButton* ExtractButton() const { return m_extractButton; }
    QCheckBox* PreviewBox() const { return m_previewBox; }
    QLabel* StatusLabel() const { return m_label1; }
    QLabel* Image() const { return m_image; }
    TShockwaveFlash* PreviewFlash() const { return m_previewFlash; }
    // The tree node of a leaf, by its text.
    QTreeWidgetItem* leafNode(const QString& text) const;
    QTreeWidgetItem* categoryNode(exportres::Category category) const { return m_categories[category]; }

private:
    const exportres::ResourceLeaf* leafOf(const QTreeWidgetItem* node) const;
    int level(const QTreeWidgetItem* node) const;
    void confineSelection();
    void previewNode(QTreeWidgetItem* node);
    void PreviewImage(QTreeWidgetItem* node, const exportres::ResourceLeaf& leaf);
    void PreviewMovie(QTreeWidgetItem* node, const exportres::ResourceLeaf& leaf);
    void PlayPreviewMovie(const QString& path);
    void ShowBlankPreview();
    void clearImage();
    void setPreviewArea(bool shown);
    void showError(const QString& text, const QString& caption);

    QString m_movieFile;
    QString m_extractDir;
    QString m_lastPreviewFile;
    QTreeWidgetItem* m_previewedNode = nullptr;
    bool m_previewChecked = false;
    int m_previewBuilds = 0;
    int m_skipped = 0; // resources whose format no file is written for
    std::unique_ptr<CInputScript> m_script;
    exportres::ResourceTree m_tree;

    QTreeWidget* m_tree_view = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    std::array<QTreeWidgetItem*, exportres::CategoryCount> m_categories{};
    QPushButton* m_extractButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    QCheckBox* m_previewBox = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_image = nullptr;
    TShockwaveFlash* m_previewFlash = nullptr;
};

// The export command's dialog: shown modally for the uncompressed
// `movieFile` (whose list path is `shownPath`); answers the Preview box's
// state when it closes.
bool ExecExportDialog(QWidget* parent, const QString& movieFile, const QString& shownPath, bool previewChecked);

} // namespace mantaro
