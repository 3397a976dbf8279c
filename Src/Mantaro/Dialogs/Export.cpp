/*
 * Lists the resources of a Flash movie in a tree, previews the selected one and writes chosen ones
 * to files. The exportres functions need no window: they turn the parsed script into leaves, pick
 * a file extension for a leaf and pass it to the dump function for its tag kind. The form keeps
 * the script and that tree together from Load onward; its nodes hold indexes into the leaves, so
 * the leaf list must stay unchanged while the nodes exist. Selecting a node drives the preview
 * through temporary files, while the Extract button leads to a save dialog or a folder.
 */
#include "Src/Mantaro/Dialogs/Export.h"
#include "Src/Mantaro/Model/Text.h"
#include "Platform/FileNames.h"

#include "Engine/Constants.h"
#include "Platform/Core/TempArea.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Platform/SettingsStore.h"
#include "Src/Mantaro/Model/SettingsKeys.h"
#include "Player/Widget/ShockwaveFlash.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include <exception>
#include <new>

namespace mantaro {

namespace exportres {

namespace {

// The id a listed tag's body starts with; false when the tag lies outside the bytes.
bool listedId(const CInputScript& script, std::uint32_t offset, std::uint16_t& id)
{
    dump::TagView tag;
    // On failure id is left untouched, so callers may read it after a true result and must skip
    // the tag otherwise.
    if (!dump::tagAt(script.Bytes(), offset, tag))
        return false;
    id = dump::tagId(script.Bytes(), tag);
    return true;
}

// The first entry with the id wins. Null means no such shape, which ExtractLeaf reports as
// DUMP_ERR_NOT_FOUND.
const SHAPEINFO* shapeById(const CInputScript& script, std::uint16_t id)
{
    for (const SHAPEINFO& shape : script.ShapeList())
        if (shape.m_shapeID == id)
            return &shape;
    return nullptr;
}

bool isImageKind(std::uint16_t kind)
{
    return kind == stagDefineBits || kind == stagDefineBitsJPEG2 || kind == stagDefineBitsJPEG3
           || kind == stagDefineBitsLossless || kind == stagDefineBitsLossless2;
}

} // namespace

QString categoryName(Category category)
{
    // Indexed directly by the enum value, so the order must follow Category, and CategoryCount
    // itself is not a valid argument.
    static const char* names[] = {"Images", "Sounds", "Shapes", "Movie Clips", "Videos"};
    return QString::fromLatin1(names[category]);
}

int ResourceTree::count(Category category) const
{
    return static_cast<int>(std::count_if(
        leaves.begin(), leaves.end(), [category](const ResourceLeaf& l) { return l.category == category; }));
}

// Leaf numbers differ in meaning by kind: images get a running index into imageOffsets, shapes,
// sprites, sounds and videos their character id, and sound streams a count from 1. Whatever
// consumes a leaf must look at its kind before using the number.
ResourceTree BuildResourceTree(CInputScript& script)
{
    ResourceTree tree;
    auto add = [&tree](Category category, QString text, std::uint16_t number, std::uint16_t kind) {
        tree.leaves.push_back({category, std::move(text), number, kind});
    };
    // AddImageNodes
    const std::pair<const std::vector<std::uint32_t>*, std::uint16_t> images[] = {
        {&script.m_DefineBitsList, stagDefineBits}, {&script.m_DefineBitsJPEG2List, stagDefineBitsJPEG2},
        {&script.m_DefineBitsJPEG3List, stagDefineBitsJPEG3},
        {&script.m_DefineBitsLosslessList, stagDefineBitsLossless},
        {&script.m_DefineBitsLossless2List, stagDefineBitsLossless2}};
    // The index runs on across the lists. With two DefineBits tags and three DefineBitsJPEG2 tags,
    // the first list yields Image 0 and 1 and the second Image 2, 3 and 4.
    for (const auto& [list, kind] : images) {
        for (const std::uint32_t offset : *list) {
            // An index has to fit in 16 bits: 65535 is the last one given out. The break leaves
            // just this list, but the size stays at the limit, so later lists stop at their first
            // tag too.
            if (tree.imageOffsets.size() > 0xFFFF)
                break;
            const auto index = static_cast<std::uint16_t>(tree.imageOffsets.size());
            // Pushed together with the leaf, so that position and leaf number stay equal;
            // ExtractLeaf and NodeFileExt find the tag through that number.
            tree.imageOffsets.push_back(offset);
            add(Images, QStringLiteral("Image %1").arg(index), index, kind);
        }
    }
    // AddShapeNodes
    for (const SHAPEINFO& shape : script.ShapeList())
        add(Shapes, QStringLiteral("Shape ") + QString::number(shape.m_shapeID), shape.m_shapeID, stagDefineShape);
    // AddTagNodes: movie clips and event sounds
    std::uint16_t id = 0;
    for (const std::uint32_t offset : script.m_DefineSpriteList)
        if (listedId(script, offset, id))
            add(MovieClips, QStringLiteral("Sprite %1").arg(id), id, stagDefineSprite);
    for (const std::uint32_t offset : script.m_DefineSoundList)
        if (listedId(script, offset, id))
            add(Sounds, QStringLiteral("Sound %1").arg(id), id, stagDefineSound);
    // Sound streams, while each would extract.
    if (!script.m_SoundStreamBlockList.empty()) {
        std::uint16_t streamCount = 0;
        for (std::size_t i = 0; i < script.m_SoundStreamHeadList.size() && streamCount < 0xFFFF; ++i) {
            // Counted up before the test, so the first stream is number 1. The loop bound keeps
            // the counter from wrapping past 65535.
            ++streamCount;
            if (TestSoundStream(&script, streamCount).isFailed())
                break;
            add(Sounds, QStringLiteral("Sound stream %1").arg(streamCount), streamCount, stagSoundStreamHead);
        }
    }
    for (const std::uint32_t offset : script.m_DefineVideoStreamList)
        if (listedId(script, offset, id))
            add(Videos, QStringLiteral("Stream %1").arg(id), id, stagDefineVideoStream);
    return tree;
}

// The extension follows the data where the tag kind does not settle it: sounds by their format
// code, images by their content. It must agree with what ExtractLeaf writes, as the save dialog
// and folder extraction both build file names from it.
QString NodeFileExt(const CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf)
{
    switch (leaf.kind) {
    case stagDefineShape:
    case stagDefineSprite:
    case stagDefineVideoStream: return QStringLiteral(".swf");
    case stagDefineSound:
        return GetSoundFormat(&script, leaf.number) == 2 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    case stagSoundStreamHead:
        return GetSoundStreamFormat(&script, leaf.number) == 2 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    default: break;
    }
    if (isImageKind(leaf.kind) && leaf.number < tree.imageOffsets.size()) {
        // A JPEG-kind tag may hold PNG or GIF data, which is written as it is.
        const std::string_view ext = ImageFileExtension(&script, tree.imageOffsets[leaf.number]);
        if (!ext.empty())
            return QString::fromLatin1(ext.data(), qsizetype(ext.size()));
        // Reached when the content gives no extension: the two lossless kinds fall back to a
        // bitmap and the JPEG kinds to .jpg.
        return leaf.kind == stagDefineBitsLossless || leaf.kind == stagDefineBitsLossless2 ? QStringLiteral(".bmp")
                                                                                           : QStringLiteral(".jpg");
    }
    return {};
}

// Derived from NodeFileExt, so the dialog offers the one type the leaf will be written as. An
// unknown extension gives an empty filter and an empty suffix.
SaveChoice SaveChoiceFor(const CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf)
{
    const QString ext = NodeFileExt(script, tree, leaf);
    if (ext == QLatin1String(".swf"))
        return {QStringLiteral("Macromedia Flash files (*.swf)|*.swf"), QStringLiteral("swf")};
    if (ext == QLatin1String(".jpg"))
        return {QStringLiteral("JPEG Files (*.jpg)|*.jpg"), QStringLiteral("jpg")};
    if (ext == QLatin1String(".png"))
        return {QStringLiteral("PNG Files (*.png)|*.png"), QStringLiteral("png")};
    if (ext == QLatin1String(".gif"))
        return {QStringLiteral("GIF Files (*.gif)|*.gif"), QStringLiteral("gif")};
    if (ext == QLatin1String(".mp3"))
        return {QStringLiteral("Audio files (*.mp3)|*.mp3"), QStringLiteral("mp3")};
    if (ext == QLatin1String(".wav"))
        return {QStringLiteral("Audio files (*wav)|*.wav"), QStringLiteral("wav")};
    if (ext == QLatin1String(".bmp"))
        return {QStringLiteral("Bitmap Files (*.bmp)|*.bmp"), QStringLiteral("bmp")};
    return {};
}

// Dispatches on the tag kind. A sprite is taken from the movie file on disk, the other kinds from
// the parsed script, which is why both are passed in.
DumpResult ExtractLeaf(CInputScript& script, const ResourceTree& tree, const ResourceLeaf& leaf,
    const std::filesystem::path& movieFile, const std::filesystem::path& target)
{
    switch (leaf.kind) {
    case stagDefineShape: {
        const SHAPEINFO* shape = shapeById(script, leaf.number);
        return shape ? DumpShapeMovie(&script, *shape, target) : DumpResult::failed(DUMP_ERR_NOT_FOUND);
    }
    case stagDefineSound: return DumpDefineSound(&script, leaf.number, target);
    case stagSoundStreamHead: return DumpSoundStream(&script, leaf.number, target);
    case stagDefineSprite: return DumpSpriteMovie(movieFile, leaf.number, target);
    case stagDefineVideoStream: return DumpVideoStream(&script, leaf.number, target);
    default: break;
    }
    // Guards the index before it is used: an unknown kind or an image number outside imageOffsets
    // ends as not found.
    if (!isImageKind(leaf.kind) || leaf.number >= tree.imageOffsets.size())
        return DumpResult::failed(DUMP_ERR_NOT_FOUND);
    const std::uint32_t offset = tree.imageOffsets[leaf.number];
    switch (leaf.kind) {
    case stagDefineBits: return DumpDefineBits(&script, offset, target);
    case stagDefineBitsJPEG2: return DumpDefineBitsJPEG2(&script, offset, target);
    case stagDefineBitsJPEG3: return DumpDefineBitsJPEG3(&script, offset, target);
    case stagDefineBitsLossless: return DumpDefineBitsLossless(&script, offset, target);
    // Stands for DefineBitsLossless2 alone, since isImageKind has already turned away kinds
    // outside its five and the other four have their own case.
    default: return DumpDefineBitsLossless2(&script, offset, target);
    }
}

// Works in integers except for the scaled side, which is cut down to a whole pixel. A picture that
// equals the area in one direction takes the scaling path, where its size comes out unchanged if
// the other side fits.
QRect FitPictureRect(QSize picture, QSize control)
{
    // Held in 64 bits so that the cross products below cannot overflow for large pictures.
    const qint64 w = picture.width(), h = picture.height();
    const qint64 W = control.width(), H = control.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    // In an area of 353 by 289, a picture of 100 by 50 goes to x 126, y 119 at its own size.
    if (w < W && h < H)
        return {int((W - w) / 2), int((H - h) / 2), int(w), int(h)};
    // The smaller factor, so that the whole picture shows.
    if (w * H >= h * W) {
        // Width is the tighter side. For 706 by 289 in an area of 353 by 289, 289 * 353 / 706 is
        // 144.5, cut to 144, and the top is (289 - 144) / 2 = 72.
        const auto drawn = static_cast<int>(static_cast<double>(h) * static_cast<double>(W) / static_cast<double>(w));
        return {0, int((H - drawn) / 2), int(W), drawn};
    }
    // Height is the tighter side. For 100 by 578 in the same area, the width becomes 100 * 289 /
    // 578 = 50 and the left edge (353 - 50) / 2 = 151.
    const auto drawn = static_cast<int>(static_cast<double>(w) * static_cast<double>(H) / static_cast<double>(h));
    return {int((W - drawn) / 2), 0, drawn, int(H)};
}

} // namespace exportres

using namespace exportres;

namespace {

constexpr int kClientWidth = 370;
constexpr int kClientHeight = 529;
// Also the height of the window while the preview is off: cutting it here hides the player and
// picture area, which start at this line.
constexpr int kPlayerTop = 232;
const QRect kPlayerRect(8, kPlayerTop, 353, 289);
constexpr int kLeafRole = Qt::UserRole;     // index into the tree's leaves
constexpr int kDataRole = Qt::UserRole + 1; // number << 16 | kind

QString fromPath(const std::filesystem::path& p)
{
    return platform::fromFsPath(p);
}

} // namespace

// Builds the fixed layout with the root and empty category nodes; the leaves arrive in Load.
// Extract starts disabled and is switched by ResTreeViewChange once a node becomes current.
TExportForm::TExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TExportForm"));
    setWindowTitle(QStringLiteral("Extract Resources"));
    setFixedSize(kClientWidth, kClientHeight);

    // Read without creating anything: a missing value leaves the folder empty.
    if (platform::SettingsStore::keyExists(registryKey())) {
        const platform::SettingsStore store(registryKey());
        m_extractDir = store.read(settings::ExtractDir).value_or(QString());
    }

    m_tree_view = new QTreeWidget(this);
    m_tree_view->setObjectName(QStringLiteral("ResTreeView"));
    m_tree_view->setGeometry(8, 8, 257, 217);
    m_tree_view->setHeaderHidden(true);
    m_tree_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_root = new QTreeWidgetItem(m_tree_view, {QStringLiteral("Flash File")});
    for (int c = 0; c < CategoryCount; ++c)
        m_categories[c] = new QTreeWidgetItem(m_root, {categoryName(Category(c))});

    m_extractButton = new QPushButton(QStringLiteral("&Extract"), this);
    m_extractButton->setObjectName(QStringLiteral("ExtractButton"));
    m_extractButton->setGeometry(281, 16, 75, 25);
    m_extractButton->setEnabled(false);
    m_doneButton = new QPushButton(QStringLiteral("&Done"), this);
    m_doneButton->setObjectName(QStringLiteral("DoneButton"));
    m_doneButton->setGeometry(281, 48, 75, 25);
    m_previewBox = new QCheckBox(QStringLiteral("Preview"), this);
    m_previewBox->setObjectName(QStringLiteral("PreviewBox"));
    m_previewBox->setGeometry(282, 89, 73, 17);
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(280, 155, 80, 39);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_previewFlash = new TShockwaveFlash(this);
    m_previewFlash->setObjectName(QStringLiteral("PreviewFlash"));
    m_previewFlash->setGeometry(kPlayerRect);
    // Shares the player's rectangle, so one of the two has to be hidden for the other to be seen;
    // the preview methods switch between them.
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setGeometry(kPlayerRect);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->hide();

    connect(m_tree_view, &QTreeWidget::itemSelectionChanged, this, &TExportForm::confineSelection);
    connect(m_tree_view, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current) { ResTreeViewChange(current); });
    connect(m_extractButton, &QPushButton::clicked, this, &TExportForm::ExtractButtonClick);
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // clicked is used rather than toggled because it is not sent by setChecked. Load can thus set
    // the box without running PreviewBoxClick.
    connect(m_previewBox, &QCheckBox::clicked, this, &TExportForm::PreviewBoxClick);
}

// Stores the folder on each close, whether or not anything was extracted. The child widgets still
// exist at this point, as QWidget deletes them later in its own destructor.
TExportForm::~TExportForm()
{
    platform::SettingsStore store(registryKey());
    store.write(settings::ExtractDir, m_extractDir);
    // The player is taken off the preview file before that file is deleted.
    m_previewFlash->setMovie(QString());
    if (!m_lastPreviewFile.isEmpty())
        QFile::remove(m_lastPreviewFile);
}

// Call it once per form: nodes are appended to the categories without clearing earlier ones.
// Parsing and listing sit in the same try block, so an exception in either shows the message and
// returns false before nodes are added.
bool TExportForm::Load(const QString& movieFile, const QString& shownPath, bool previewChecked)
{
    m_movieFile = movieFile;
    m_root->setText(0, shownPath);
    try {
        m_script = std::make_unique<CInputScript>();
        // A movie that cannot be read leaves every category empty.
        m_script->ParseFileKeep(platform::fsPath(movieFile));
        m_tree = BuildResourceTree(*m_script);
    } catch (const std::exception&) {
        platform::dialogs().message(QStringLiteral("Critical error!"), QStringLiteral("Mantaro"),
            platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
        return false;
    }
    for (std::size_t i = 0; i < m_tree.leaves.size(); ++i) {
        const ResourceLeaf& leaf = m_tree.leaves[i];
        // The parent is chosen by the leaf's category, so the order in which BuildResourceTree
        // listed the kinds does not affect the order of the categories.
        auto* node = new QTreeWidgetItem(m_categories[leaf.category], {leaf.text});
        node->setData(0, kLeafRole, int(i));
        // Packs both values into one number: stream 3 of kind 18 is 3 * 65536 + 18 = 196626.
        node->setData(0, kDataRole, qulonglong(leaf.data()));
    }
    for (int c = 0; c < CategoryCount; ++c)
        m_categories[c]->setText(
            0, QStringLiteral("%1 (%2)").arg(categoryName(Category(c))).arg(m_tree.count(Category(c))));
    m_tree_view->expandAll();
    m_tree_view->scrollToTop();
    m_previewChecked = previewChecked;
    // This sends no clicked signal, so the window size and the first movie are set explicitly in
    // the next steps.
    m_previewBox->setChecked(previewChecked);
    setPreviewArea(previewChecked);
    if (previewChecked)
        PlayPreviewMovie(m_movieFile);
    return true;
}

// Depth tells what a node is: 0 for the root, 1 for a category, 2 for a leaf. A null node also
// gives 0.
int TExportForm::level(const QTreeWidgetItem* node) const
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

const ResourceLeaf* TExportForm::leafOf(const QTreeWidgetItem* node) const
{
    // The level test has to come first. Category nodes carry no index, and a missing value reads
    // as 0, which would otherwise name the first leaf.
    if (!node || level(node) != 2)
        return nullptr;
    const int i = node->data(0, kLeafRole).toInt();
    return i >= 0 && std::size_t(i) < m_tree.leaves.size() ? &m_tree.leaves[std::size_t(i)] : nullptr;
}

// Returns the first match in category order, or null; a second leaf with the same text is not
// reachable this way.
QTreeWidgetItem* TExportForm::leafNode(const QString& text) const
{
    for (QTreeWidgetItem* category : m_categories)
        for (int i = 0; i < category->childCount(); ++i)
            if (category->child(i)->text(0) == text)
                return category->child(i);
    return nullptr;
}

// A selection spans one level only: that of the current node.
void TExportForm::confineSelection()
{
    const QTreeWidgetItem* current = m_tree_view->currentItem();
    if (!current)
        return;
    const int keep = level(current);
    // Deselecting would send itemSelectionChanged again and re-enter this method, so the tree's
    // signals are held back until it returns.
    const QSignalBlocker blocker(m_tree_view);
    for (QTreeWidgetItem* item : m_tree_view->selectedItems())
        if (level(item) != keep)
            item->setSelected(false);
    m_tree_view->viewport()->update();
}

void TExportForm::setPreviewArea(bool shown)
{
    setFixedSize(kClientWidth, shown ? kClientHeight : kPlayerTop);
}

// Central reaction to a new current node, also called by PreviewBoxClick to refresh. The Preview
// box is disabled off the leaves but keeps its check mark, so returning to a leaf resumes
// previewing.
void TExportForm::ResTreeViewChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const int depth = level(node);
    m_extractButton->setEnabled(depth > 0);
    if (depth == 2) {
        m_previewBox->setEnabled(true);
        if (m_previewBox->isChecked())
            previewNode(node);
        return;
    }
    clearImage();
    ShowBlankPreview();
    // Forgetting the node makes a later return to the same leaf build its preview again, as the
    // areas have just been emptied.
    m_previewedNode = nullptr;
    m_previewBox->setEnabled(false);
    // The root stands for the whole movie, so it plays the loaded file itself and no temporary
    // file is made.
    if (depth == 0 && !m_movieFile.isEmpty() && m_previewBox->isChecked()) {
        m_image->hide();
        m_previewFlash->show();
        PlayPreviewMovie(m_movieFile);
    }
}

void TExportForm::previewNode(QTreeWidgetItem* node)
{
    const ResourceLeaf* leaf = leafOf(node);
    if (!leaf)
        return;
    if (leaf->category == Images) {
        // Runs before the player is blanked; the blanking then stops a movie left from an earlier
        // node.
        PreviewImage(node, *leaf);
        ShowBlankPreview();
        return;
    }
    // For the node already shown, PreviewMovie returns at once, so what is on screen must not be
    // cleared here.
    if (node != m_previewedNode)
        clearImage();
    PreviewMovie(node, *leaf);
}

void TExportForm::clearImage()
{
    m_image->clear();
}

void TExportForm::PreviewImage(QTreeWidgetItem* node, const ResourceLeaf& leaf)
{
    if (node == m_previewedNode)
        return;
    // Set before the work is done, so a picture that fails is not tried again until another node
    // is previewed or the Preview box is clicked.
    m_previewedNode = node;
    m_previewFlash->hide();
    m_image->show();
    clearImage();
    const QString ext = NodeFileExt(*m_script, m_tree, leaf);
    // One name per extension, reused by each picture: a JPEG goes to MZRTmp.jpg whichever leaf it
    // came from.
    const std::filesystem::path file = platform::TempArea::file("MZRTmp" + ext.toStdString());
    if (file.empty())
        return;
    // A picture left from an earlier preview must never show for this one.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    ++m_previewBuilds;
    if (!ExtractLeaf(*m_script, m_tree, leaf, platform::fsPath(m_movieFile), file).isWritten())
        return;
    const QImage picture(fromPath(file));
    if (picture.isNull())
        return;
    const QSize area = m_image->size();
    const QRect target = FitPictureRect(picture.size(), area);
    // The pixmap covers the whole label and is filled with the button colour first, which leaves a
    // plain border around a picture that does not fill it.
    QPixmap shown(area);
    shown.fill(palette().color(QPalette::Button));
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    // Painting must end before the pixmap is handed to the label.
    painter.end();
    m_image->setPixmap(shown);
}

// Builds a small movie for the leaf and plays it. Images do not come here, since previewNode sends
// them to PreviewImage; a kind without a case keeps the failed result and blanks the player.
void TExportForm::PreviewMovie(QTreeWidgetItem* node, const ResourceLeaf& leaf)
{
    if (node == m_previewedNode)
        return;
    m_previewedNode = node;
    // A sound has no picture, so the visible widget is left as it is.
    if (leaf.category != Sounds) {
        m_previewFlash->show();
        m_image->hide();
    }
    const std::filesystem::path movie = platform::fsPath(m_movieFile);
    std::filesystem::path file;
    // A shape gets a fresh name for each build. Other kinds get a name made from the movie's file
    // name and the leaf text, which comes out the same when that leaf is previewed again.
    if (leaf.category == Shapes)
        file = platform::TempArea::uniqueFile("M_Z_R_", ".swf");
    else
        file = platform::TempArea::file("M_Z_R_" + movie.filename().string() + "_" + leaf.text.toStdString() + ".swf");
    if (file.empty()) {
        ShowBlankPreview();
        return;
    }
    ++m_previewBuilds;
    DumpResult result = DumpResult::failed(DUMP_ERR_NOT_FOUND);
    CInputScript* s = m_script.get();
    switch (leaf.kind) {
    case stagDefineShape: result = ExtractLeaf(*s, m_tree, leaf, movie, file); break;
    // Sounds are wrapped in a movie here so that the player can play them, whereas ExtractLeaf
    // writes them as sound files.
    case stagDefineSound: result = DumpSoundMovie(s, FindTagOffset(s, s->m_DefineSoundList, leaf.number), file); break;
    case stagSoundStreamHead:
        result = DumpSoundStreamMovie(s, GetTagOffsetAt(s->m_SoundStreamHeadList, leaf.number), file);
        break;
    case stagDefineSprite: result = DumpSprite(s, FindTagOffset(s, s->m_DefineSpriteList, leaf.number), file); break;
    case stagDefineVideoStream: result = DumpVideoStream(s, leaf.number, file); break;
    default: break;
    }
    if (!result.isWritten()) {
        // Whatever lies under the preview name is not this resource.
        std::error_code ec;
        std::filesystem::remove(file, ec);
        ShowBlankPreview();
        if (leaf.category == Shapes)
            showError(QStringLiteral("An error has occured extracting the shape!"), QString());
        return;
    }
    const QString path = fromPath(file);
    PlayPreviewMovie(path);
    // The old file goes after the player has moved to the new one. When the names are equal it
    // must stay, because it is the file just written.
    if (!m_lastPreviewFile.isEmpty() && m_lastPreviewFile != path)
        QFile::remove(m_lastPreviewFile);
    m_lastPreviewFile = path;
}

void TExportForm::PlayPreviewMovie(const QString& path)
{
    // A path that is already loaded is left alone, so the movie does not start over.
    if (m_previewFlash->Movie().compare(path, Qt::CaseInsensitive) == 0)
        return;
    m_previewFlash->setBackgroundColor(-1);
    m_previewFlash->setMovie(path);
    m_previewFlash->Play();
}

// Empties the player's path as well, so that PlayPreviewMovie does not take the next request for
// the same file as already loaded.
void TExportForm::ShowBlankPreview()
{
    m_previewFlash->setBackgroundColor(-1);
    m_previewFlash->setMovie(QString());
}

void TExportForm::PreviewBoxClick()
{
    // Either way the preview has to be built anew next time; without this, the current leaf would
    // count as already shown.
    m_previewedNode = nullptr;
    m_previewChecked = m_previewBox->isChecked();
    if (m_previewChecked) {
        setPreviewArea(true);
        if (QTreeWidgetItem* node = m_tree_view->currentItem())
            ResTreeViewChange(node);
        return;
    }
    ShowBlankPreview();
    m_previewFlash->hide();
    clearImage();
    setPreviewArea(false);
}

void TExportForm::showError(const QString& text, const QString& caption)
{
    platform::dialogs().message(
        text, caption, platform::MessageIcon::Error, platform::MessageButtons::OK, platform::MessageResult::None, this);
}

// Returns true for a skipped resource too and counts it in m_skipped, so callers compare that
// counter to tell written from skipped. The counter is reset by the caller, not here.
bool TExportForm::ExtractNode(const ResourceLeaf& leaf, const QString& path)
{
    m_label1->setText(QStringLiteral("Extraction in progress, please wait..."));
    // Extraction runs on the GUI thread and blocks the event loop; setText alone would schedule a
    // paint that comes too late to be seen.
    m_label1->repaint();
    const DumpResult result =
        ExtractLeaf(*m_script, m_tree, leaf, platform::fsPath(m_movieFile), platform::fsPath(path));
    m_label1->clear();
    if (result.isFailed()) {
        showError(QStringLiteral("Operation failed!"), QStringLiteral("Error"));
        return false;
    }
    if (result.isSkipped())
        ++m_skipped;
    return true;
}

void TExportForm::ExtractButtonClick()
{
    const QList<QTreeWidgetItem*> selected = m_tree_view->selectedItems();
    QTreeWidgetItem* node = m_tree_view->currentItem();
    const ResourceLeaf* leaf = leafOf(node);
    // Several nodes, or a category as the current node, go to a folder; a single leaf goes through
    // the save dialog.
    if (selected.size() > 1 || !leaf) {
        ExtractSelectedToFolder();
        return;
    }
    const SaveChoice choice = SaveChoiceFor(*m_script, m_tree, *leaf);
    platform::FileDialogRequest request;
    request.parent = this;
    request.filter = choice.filter;
    request.defaultSuffix = choice.defaultExt;
    request.initialDir = m_extractDir;
    request.fileName = leaf->text;
    const platform::FileDialogResult chosen = platform::dialogs().saveFile(request);
    if (!chosen.accepted())
        return;
    const QString path = chosen.file();
    if (platform::pathExists(path)
        && platform::dialogs().message(QStringLiteral("File already exists. Overwrite?"), QStringLiteral("Question"),
               platform::MessageIcon::Question, platform::MessageButtons::YesNo)
               != platform::MessageResult::Yes)
        return;
    m_skipped = 0;
    const bool extracted = ExtractNode(*leaf, path);
    // Checked before success, because a skipped resource also makes ExtractNode return true
    // although there is no file to report.
    if (m_skipped > 0)
        m_label1->setText(QStringLiteral("Skipped: format not supported"));
    else if (extracted)
        ReportWrittenFile(this, path);
    m_extractDir = QFileInfo(path).absolutePath();
}

void TExportForm::ExtractSelectedToFolder()
{
    const QString folder =
        platform::dialogs().chooseFolder(this, QStringLiteral("Please select a folder to extract to"), m_extractDir);
    if (folder.isEmpty())
        return;
    // Gathers leaves first, a category standing for its children. Since confineSelection keeps the
    // selection on one level, a category and its own leaves are not both collected.
    std::vector<const ResourceLeaf*> work;
    for (QTreeWidgetItem* node : m_tree_view->selectedItems()) {
        if (level(node) == 1) {
            for (int i = 0; i < node->childCount(); ++i)
                if (const ResourceLeaf* leaf = leafOf(node->child(i)))
                    work.push_back(leaf);
        } else if (const ResourceLeaf* leaf = leafOf(node)) {
            work.push_back(leaf);
        }
    }
    // Files of the same name are replaced without asking.
    m_skipped = 0;
    QStringList written;
    for (const ResourceLeaf* leaf : work) {
        const QString name = leaf->text + NodeFileExt(*m_script, m_tree, *leaf);
        // An unchanged counter after a true result means a file was written. With three leaves of
        // which one is skipped, two names are reported and the label says 1 skipped.
        const int skippedBefore = m_skipped;
        if (ExtractNode(*leaf, QDir(folder).filePath(name)) && m_skipped == skippedBefore)
            written.append(name);
    }
    if (m_skipped > 0)
        m_label1->setText(QStringLiteral("%1 skipped: format not supported").arg(m_skipped));
    if (!written.isEmpty())
        ReportWritten(this, folder, written);
}

bool ExecExportDialog(QWidget* parent, const QString& movieFile, const QString& shownPath, bool previewChecked)
{
    // The form's destructor does the closing work, storing the folder and removing the preview
    // file, also when Load fails. In that case the caller gets its own Preview setting back.
    TExportForm form(parent);
    if (!form.Load(movieFile, shownPath, previewChecked))
        return previewChecked;
    platform::dialogs().runModal(form);
    return form.PreviewChecked();
}

} // namespace mantaro
