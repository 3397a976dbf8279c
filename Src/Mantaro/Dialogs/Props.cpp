/*
 * Shows what is known of a selection and, for a single movie, lets its stage size and frame rate
 * be changed into a new file beside it. Execute runs the cycle: FormActivate fills the widgets and
 * notes the movie's present numbers, the dialog runs modally, FormDeactivate hides the movie
 * fields again. OKButtonClick compares the boxes with the noted numbers and, on a difference,
 * fetches the movie's plain bytes, has them rewritten and saves the result. IsPlainMovie and
 * IsCompressedMovie carry the header check from filling to OK; with both false OK just closes.
 */
#include "Platform/FileNames.h"
#include "Src/Mantaro/Dialogs/Props.h"
#include "Src/Mantaro/Model/WrittenReport.h"
#include "Src/Mantaro/Dialogs/NumberKeys.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "Engine/Constants.h"
#include "Engine/Convert.h"
#include "Engine/SWFParser.h"
#include "Platform/Core/TempArea.h"
#include "Platform/DialogService.h"
#include "Src/Mantaro/Dialogs/MovieRewrite.h"

namespace mantaro {

namespace {

QString productTitle()
{
    return QString::fromUtf8(swf::PRODUCT_TITLE.data(), qsizetype(swf::PRODUCT_TITLE.size()));
}

void showError(QWidget* parent, const QString& text, const QString& caption)
{
    platform::dialogs().message(text, caption, platform::MessageIcon::Error, platform::MessageButtons::OK,
        platform::MessageResult::None, parent);
}

bool hasExtension(const QString& path, const char* extension)
{
    return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

// Cuts the name at its last dot and puts the result in the movie's own folder. A dot in first
// place is no extension: "intro.v2.swf" gives "intro.v2_resized.swf", but ".swf" gives
// ".swf_resized.swf". The new name ends in .swf even when the old one ended in .exe.
QString resizedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QDir(info.absolutePath()).filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral("_resized.swf"));
}

// The plain bytes of a movie of kind 1 or 2; empty when they cannot be had.
std::vector<std::uint8_t> plainMovieBytes(const QString& path, bool compressed)
{
    std::vector<std::uint8_t> bytes;
    QString plain = path;
    std::filesystem::path copy;
    // A compressed movie is unpacked into a temporary file first, and that copy is read in place
    // of the original.
    if (compressed) {
        copy = platform::TempArea::uniqueFile("M_Z", ".swf");
        if (copy.empty() || !swf::DecompressSwf(platform::fsPath(path), copy)) {
            // The error_code form of remove does not throw, so failing to delete the copy never
            // hides the real outcome.
            std::error_code ec;
            if (!copy.empty())
                std::filesystem::remove(copy, ec);
            return bytes;
        }
        plain = platform::decodeFileName(QByteArray::fromStdString(copy.string()));
    }
    QFile file;
    // If the file cannot be opened the bytes stay empty, which OKButtonClick takes as the failure.
    if (platform::openForReading(file, plain)) {
        const QByteArray data = file.readAll();
        bytes.assign(data.begin(), data.end());
    }
    if (!copy.empty()) {
        std::error_code ec;
        std::filesystem::remove(copy, ec);
    }
    return bytes;
}

} // namespace

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(306, 319);

    auto* pages = new QTabWidget(this);
    auto* general = new QWidget;
    pages->addTab(general, QStringLiteral("General"));

    m_image = new QLabel(general);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setFixedSize(33, 33);
    m_name = new QLabel(general);
    m_name->setObjectName(QStringLiteral("NameLabel"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location = new QLineEdit(general);
    m_location->setObjectName(QStringLiteral("LocationEdit"));
    m_location->setReadOnly(true);
    m_location->setFrame(false);
    m_location->setBackgroundRole(QPalette::Button);
    m_type = new QLabel(general);
    m_type->setObjectName(QStringLiteral("TypeLabel"));
    m_size = new QLabel(general);
    m_size->setObjectName(QStringLiteral("SizeLabel"));

    // The range starts at 1, so a width, height or rate of zero cannot be entered.
    const auto spin = [general](const char* name, int maximum) {
        auto* box = new QSpinBox(general);
        box->setObjectName(QLatin1String(name));
        box->setRange(1, maximum);
        return box;
    };
    m_width = spin("WidthEdit", 6000);
    m_height = spin("HeightEdit", 6000);
    m_frameRate = spin("FrameRateEdit", 255);
    m_frames = new QLineEdit(general);
    m_frames->setObjectName(QStringLiteral("FramesEdit"));
    m_frames->setReadOnly(true);
    m_frames->setBackgroundRole(QPalette::Button);
    const char* labels[4] = {"Width", "Height", "Framerate", "Frames"};
    const char* labelNames[4] = {"Label2", "Label4", "Label3", "Label5"};
    // The index is the field's place, not the number in its object name: 1 is Height with the name
    // Label4, 2 is Framerate with Label3. The grid below relies on this order.
    for (int i = 0; i < 4; ++i) {
        m_movieLabels[i] = new QLabel(QLatin1String(labels[i]), general);
        m_movieLabels[i]->setObjectName(QLatin1String(labelNames[i]));
    }
    // Without the filter the keys would go straight to the boxes and eventFilter would never see
    // them.
    for (QSpinBox* box : {m_width, m_height, m_frameRate})
        box->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_image);
    top->addSpacing(12);
    top->addWidget(m_name, 1);
    auto* facts = new QFormLayout;
    facts->addRow(QStringLiteral("Location:"), m_location);
    facts->addRow(QStringLiteral("Type:"), m_type);
    facts->addRow(QStringLiteral("Size:"), m_size);
    auto* movie = new QGridLayout;
    movie->addWidget(m_movieLabels[0], 0, 0);
    movie->addWidget(m_width, 0, 1);
    movie->addWidget(m_movieLabels[1], 0, 2);
    movie->addWidget(m_height, 0, 3);
    movie->addWidget(m_movieLabels[2], 1, 0);
    movie->addWidget(m_frameRate, 1, 1);
    movie->addWidget(m_movieLabels[3], 1, 2);
    movie->addWidget(m_frames, 1, 3);
    auto* page = new QVBoxLayout(general);
    page->addLayout(top);
    page->addSpacing(8);
    page->addLayout(facts);
    page->addSpacing(8);
    page->addLayout(movie);
    page->addStretch(1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);

    // Esc and Cancel close without writing anything.
    connect(m_ok, &QPushButton::clicked, this, &TPropertiesForm::OKButtonClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Hidden until FormActivate has found a movie whose header can be read.
    showMovieFields(false);
}

void TPropertiesForm::showMovieFields(bool on)
{
    for (QLabel* label : m_movieLabels)
        label->setVisible(on);
    // The casts give the list one element type; it could not be deduced from spin boxes and a line
    // edit together.
    for (QWidget* w : {static_cast<QWidget*>(m_width), static_cast<QWidget*>(m_height),
             static_cast<QWidget*>(m_frameRate), static_cast<QWidget*>(m_frames)})
        w->setVisible(on);
}

// The caller can still ask WrittenFile after this returns: FormDeactivate leaves m_written alone,
// and the next FormActivate clears it.
int TPropertiesForm::Execute(const TPropertiesInput& input)
{
    FormActivate(input);
    const int result = platform::dialogs().runModal(*this);
    FormDeactivate();
    return result;
}

void TPropertiesForm::FormActivate(const TPropertiesInput& input)
{
    m_written.clear();
    // value(0) gives an empty path for an empty list, where plain indexing would be out of range.
    // Such a selection ends up in the branch that shows "0 files selected".
    FilePath = input.paths.value(0);
    // The form is used again and again, so the last movie's flags must go first; otherwise OK
    // could try to rewrite a file that is no movie.
    IsPlainMovie = IsCompressedMovie = false;
    showMovieFields(false);
    const QFileInfo info(FilePath);
    if (input.paths.size() == 1) {
        m_name->setText(platform::displayFileName(info.fileName()));
        m_type->setText(input.typeText);
        // The extension only lets a file through to the parser. The movie fields appear when the
        // parser reports kind 1 or 2 and then also reads the header of that kind.
        if (hasExtension(FilePath, ".swf") || hasExtension(FilePath, ".exe")) {
            swf::TSWFParser parser(platform::fsPath(FilePath));
            const int kind = parser.GetFileKind();
            if ((kind == 1 || kind == 2) && parser.ReadHeaderOfKind(static_cast<swf::TSWFFileKind>(kind))) {
                IsPlainMovie = kind == 1;
                IsCompressedMovie = kind == 2;
                // These three are the baseline for OKButtonClick: equal boxes mean nothing to
                // write.
                OldWidth = parser.GetWidth();
                OldHeight = parser.GetHeight();
                OldFrameRate = parser.GetFrameRate();
                m_width->setValue(OldWidth);
                m_height->setValue(OldHeight);
                m_frameRate->setValue(OldFrameRate);
                // Taken as unsigned, so the count is never shown with a minus sign.
                m_frames->setText(QString::number(std::uint32_t(parser.GetFrameCount())));
                showMovieFields(true);
            }
        }
    } else {
        m_name->setText(QStringLiteral("%1 files selected").arg(input.paths.size()));
        m_type->setText(QStringLiteral("N/A"));
    }
    // The root folder already ends in "/", and adding another would show "//".
    QString folder = info.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_location->setText(folder);
    m_size->setText(QStringLiteral("%1 bytes").arg(input.totalSize));
    // Three sources in turn: an .ico file's own picture, then the icon the system has for the
    // file, then this window's icon.
    QIcon icon;
    if (hasExtension(FilePath, ".ico"))
        icon = QIcon(FilePath);
    if (icon.isNull())
        icon = QFileIconProvider().icon(info);
    if (icon.isNull())
        icon = windowIcon();
    m_image->setPixmap(icon.pixmap(32, 32));
}

void TPropertiesForm::FormDeactivate()
{
    showMovieFields(false);
}

// Each failure returns without accept, so the dialog stays open with the typed numbers and the
// user can try again.
void TPropertiesForm::OKButtonClick()
{
    if (!IsPlainMovie && !IsCompressedMovie) {
        accept();
        return;
    }
    const int width = m_width->value();
    const int height = m_height->value();
    const int rate = m_frameRate->value();
    if (width == OldWidth && height == OldHeight && rate == OldFrameRate) {
        accept();
        return;
    }
    // The movie is read afresh here; filling the dialog kept only the numbers of its header.
    const std::vector<std::uint8_t> source = plainMovieBytes(FilePath, IsCompressedMovie);
    if (source.empty()) {
        showError(this,
            IsCompressedMovie ? QStringLiteral("Error in compressed file!") : QStringLiteral("Error parsing file!"),
            productTitle());
        return;
    }
    // The last value says whether the rate was changed. A movie of 550 by 400 at rate 12, set to
    // 640 by 480, passes {640, 480, 12, false}.
    const auto resized = mantaro::rewrite::rewriteStageSize(source, {width, height, rate, rate != OldFrameRate});
    if (!resized) {
        showError(this, QStringLiteral("Error parsing file!"), productTitle());
        return;
    }
    const QString target = resizedPath(FilePath);
    // An answer other than Yes returns before anything is written and leaves the dialog open.
    if (platform::pathExists(target)
        && platform::dialogs().message(QStringLiteral("File already exists. Overwrite?"), QFileInfo(target).fileName(),
               platform::MessageIcon::None, platform::MessageButtons::YesNo, platform::MessageResult::None, this)
               != platform::MessageResult::Yes)
        return;
    QString error;
    if (!mantaro::rewrite::writeMovie(*resized, target, IsCompressedMovie, FilePath, &error)) {
        showError(this, QStringLiteral("Operation failed\n\n") + error, QStringLiteral("Error"));
        return;
    }
    // Set only once the file is written, so a failed attempt leaves WrittenFile empty.
    m_written = target;
    ReportWrittenFile(this, target);
    accept();
}

// The number boxes take digits and Backspace; other typed keys beep and are
// dropped, Enter too. Esc still cancels and Tab still moves on.
bool TPropertiesForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested first because the cast to a key event holds only for key events.
    // Returning true keeps the key from the box.
    if (event->type() == QEvent::KeyPress && (watched == m_width || watched == m_height || watched == m_frameRate)
        && dropNonNumberKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace mantaro
