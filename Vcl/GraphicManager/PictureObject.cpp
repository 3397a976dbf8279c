// The picture object: an image file stretched over the object's rectangle,
// travelling with the object as the component stream of an image control.

#include "Vcl/GraphicManager/ComponentStream.h"
#include "Vcl/GraphicManager/GraphicObject.h"

#include "Platform/Core/Assert.h"
#include "Platform/FileNames.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace vcl {

namespace CS = ComponentStream;

namespace {

// Picture files past this size are refused before they are read.
constexpr qint64 MaxPictureFileBytes = 64 << 20;
// Decoded pictures may claim no more memory than this.
constexpr int MaxDecodedMegabytes = 256;
constexpr std::size_t MaxClassNameLength = 63;

const char* const PictureDataProperty = "Picture.Data";

QByteArray AsQByteArray(const std::vector<std::uint8_t>& v, std::size_t offset = 0)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()) + offset, static_cast<qsizetype>(v.size() - offset));
}

// The format by the first bytes, never by the file name.
QByteArray SniffFormat(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.format().toLower() : QByteArray();
}

thread_local TPictureDecodeBudget* g_budget = nullptr;

// Each decode is bounded by the size its header claims, at four bytes a
// pixel, before any pixel: Qt's own allocation limit is the whole process's,
// and the other pictures of the process are not this one's to limit.
QImage Decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize claimed = reader.size();
    const std::uint64_t need = claimed.isValid() ? std::uint64_t(claimed.width()) * std::uint64_t(claimed.height()) * 4
                                                 : std::uint64_t(MaxDecodedMegabytes) << 20;
    if (need > std::uint64_t(MaxDecodedMegabytes) << 20)
        return {};
    if (TPictureDecodeBudget* budget = TPictureDecodeBudget::Current(); budget && !budget->Take(need))
        return {};
    return reader.read();
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

TPictureDecodeBudget::TPictureDecodeBudget(std::uint64_t bytes) : m_remaining(bytes), m_outer(g_budget)
{
    g_budget = this;
}

TPictureDecodeBudget::~TPictureDecodeBudget()
{
    g_budget = m_outer;
}

bool TPictureDecodeBudget::Take(std::uint64_t bytes)
{
    if (bytes > m_remaining)
        return false;
    m_remaining -= bytes;
    return true;
}

TPictureDecodeBudget* TPictureDecodeBudget::Current()
{
    return g_budget;
}

TPicture::TPicture(IGraphicHost* AGraphicManager) : TGraphicObject(AGraphicManager) {}

TPicture::~TPicture() = default;

bool TPicture::IsValid() const
{
    return TGraphicObject::IsValid();
}

bool TPicture::SetPictureData(const std::vector<std::uint8_t>& fileBytes, std::string* error)
{
    const QByteArray bytes = AsQByteArray(fileBytes);
    const QByteArray format = SniffFormat(bytes);
    const QImage image = Decode(bytes);
    if (format.isEmpty() || image.isNull()) {
        if (error)
            *error = "The picture cannot be read.";
        return false;
    }
    std::vector<std::uint8_t> data;
    std::string className;
    if (format == "bmp" || format == "jpeg" || format == "jpg") {
        // These graphic classes lead their data with its length.
        className = format == "bmp" ? "TBitmap" : "TJPEGImage";
        PutLe32(data, static_cast<std::uint32_t>(fileBytes.size()));
        data.insert(data.end(), fileBytes.begin(), fileBytes.end());
    } else if (format == "png" || format == "gif" || format == "ico") {
        className = format == "png" ? "TPNGObject" : format == "gif" ? "TGIFImage" : "TIcon";
        data = fileBytes;
    } else {
        // Other formats travel as PNG.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            if (error)
                *error = "The picture cannot be read.";
            return false;
        }
        className = "TPNGObject";
        data.assign(png.begin(), png.end());
    }
    Image = image;
    ImageClassName = className;
    ImageData = std::move(data);
    m_storedTail.clear();
    return true;
}

bool TPicture::LoadPictureFile(const std::string& path, std::string* error)
{
    // The name's own bytes: a picture's name need not be UTF-8.
    QFile file;
    if (!platform::openForReading(file, platform::decodeFileName(QByteArray::fromStdString(path)))) {
        if (error)
            *error = "Cannot open file \"" + path + "\".";
        return false;
    }
    if (file.size() > MaxPictureFileBytes) {
        if (error)
            *error = "The picture \"" + path + "\" is too large.";
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::string why;
    if (!SetPictureData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why)) {
        if (error)
            *error = "The picture \"" + path + "\" cannot be read.";
        return false;
    }
    return true;
}

void TPicture::DecodeImageData()
{
    Image = QImage();
    if (ImageData.empty())
        return;
    // Some graphic classes lead their data with its length; skip it when it
    // says exactly that.
    std::size_t offset = 0;
    if (ImageData.size() >= 4) {
        const std::uint32_t n =
            static_cast<std::uint32_t>(ImageData[0]) | (static_cast<std::uint32_t>(ImageData[1]) << 8)
            | (static_cast<std::uint32_t>(ImageData[2]) << 16) | (static_cast<std::uint32_t>(ImageData[3]) << 24);
        if (n == ImageData.size() - 4)
            offset = 4;
    }
    Image = Decode(AsQByteArray(ImageData, offset));
}

bool TPicture::MouseUpWhileCreating(TMouseButton, TShiftState, int X, int Y)
{
    MZR_ASSERT(IsCreating);
    FRect.Right = X;
    FRect.Bottom = Y;
    FRect = NormalizedRect(FRect);
    UpdateCreationInfo();
    UpdateBoundsRect();
    if (IsValid()) {
        bool cancelObjectCreation = false;
        ChoosingPictureFile = true;
        // The owner's dialog may release this object (a forced cancel); the
        // extra reference keeps it alive until the answer is in.
        AddRef();
        const std::string path = GraphicManager->ChoosePictureFile();
        if (Release() == 0)
            return false;
        const bool cancelled = !ChoosingPictureFile;
        ChoosingPictureFile = false;
        if (cancelled || path.empty()) {
            cancelObjectCreation = true;
        } else {
            std::string error;
            if (!LoadPictureFile(path, &error)) {
                GraphicManager->ReportError(error);
                cancelObjectCreation = true;
            }
        }
        if (cancelObjectCreation) {
            FRect.Right = FRect.Left;
            FRect.Bottom = FRect.Top;
            UpdateCreationInfo();
            UpdateBoundsRect();
        }
    }
    IsCreating = false;
    return false;
}

void TPicture::Paint(bool Xor) const
{
    TCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    if (IsCreating || Xor || Image.isNull()) {
        // Placeholder: the box and its diagonals. Pictures whose data cannot
        // be shown here look like this too.
        canvas->Pen = {clBlack, 1, psSolid, Xor ? pmNotXor : pmCopy};
        canvas->Brush.Style = bsClear;
        canvas->Rectangle(FRect);
        canvas->MoveTo(FRect.Left, FRect.Top);
        canvas->LineTo(FRect.Right, FRect.Bottom);
        canvas->MoveTo(FRect.Right, FRect.Top);
        canvas->LineTo(FRect.Left, FRect.Bottom);
        return;
    }
    canvas->StretchDraw(NormalizedRect(GetRect()), Image);
}

bool TPicture::CancelCurrentOperation(bool Force)
{
    if (Force && ChoosingPictureFile) {
        GraphicManager->CancelChoosePictureFile(this);
        ChoosingPictureFile = false;
        return true;
    }
    return !ChoosingPictureFile;
}

void TPicture::LoadFromStream(TMemoryStream& stream)
{
    TGraphicObject::LoadFromStream(stream);
    const std::size_t start = stream.Position();
    if (stream.ReadString(4) != std::string(CS::Signature, 4))
        throw FormatError("Invalid picture data");
    stream.ReadShortString(); // class name of the image control
    stream.ReadShortString(); // component name
    std::string className;
    std::vector<std::uint8_t> data;
    for (;;) {
        const std::string name = stream.ReadShortString();
        if (name.empty())
            break;
        CS::Value v = CS::ReadValue(stream);
        if (name == PictureDataProperty) {
            if (v.type != CS::vaBinary)
                throw FormatError("Invalid picture data");
            TMemoryStream inner(std::move(v.binary));
            className = inner.ReadShortString();
            if (className.size() > MaxClassNameLength)
                throw FormatError("Invalid picture class name");
            data = inner.ReadBytes(inner.Remaining());
        }
    }
    if (stream.ReadU8() != 0)
        throw FormatError("Picture data has child components");
    m_storedTail.assign(stream.Bytes().begin() + static_cast<std::ptrdiff_t>(start),
        stream.Bytes().begin() + static_cast<std::ptrdiff_t>(stream.Position()));
    ImageClassName = std::move(className);
    ImageData = std::move(data);
    DecodeImageData();
}

void TPicture::SaveToStream(TMemoryStream& stream) const
{
    TGraphicObject::SaveToStream(stream);
    if (!m_storedTail.empty()) {
        stream.WriteBytes(m_storedTail);
        return;
    }
    stream.WriteBytes(CS::Signature, 4);
    stream.WriteShortString("TImage");
    stream.WriteShortString("");
    stream.WriteShortString("Visible");
    CS::WriteBool(stream, false);
    if (!ImageClassName.empty()) {
        TMemoryStream inner;
        inner.WriteShortString(ImageClassName);
        inner.WriteBytes(ImageData);
        stream.WriteShortString(PictureDataProperty);
        CS::WriteBinary(stream, inner.Bytes());
    }
    stream.WriteU8(0);
    stream.WriteU8(0);
}

} // namespace vcl
