// Image extraction: every JPEG written must decode, every BMP must open in an
// independent reader with the right pixels, and the BMP layouts are pinned
// byte for byte.

#include "Tests/Engine/DumperTestHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

using namespace dumptest;

namespace {

// ---------------------------------------------------------------- JPEG side

struct JpegErrors {
    // This must stay the first member: the two callbacks below get only a pointer to the manager
    // and cast it back to the whole JpegErrors.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int warnings = 0;
};

// Takes the place of libjpeg's own error_exit, which would end the test process. The library
// relies on this callback not returning, so it jumps back to the setjmp in decodeJpeg.
void jpegFail(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1);
}

void jpegMessage(j_common_ptr c, int level)
{
    // libjpeg passes a negative level for a warning about corrupt data and zero or more for trace
    // messages. Warnings are counted and nothing is printed.
    if (level < 0)
        ++reinterpret_cast<JpegErrors*>(c->err)->warnings;
}

struct Decoded {
    bool ok = false;
    unsigned width = 0, height = 0;
    int warnings = 0;
};

// A full decode; corrupt data (a warning) counts as a failure too.
Decoded decodeJpeg(const Bytes& data)
{
    Decoded d;
    jpeg_decompress_struct c{};
    JpegErrors err{};
    // The buffer is built before setjmp, so an error jump never passes over its construction and
    // the early return still frees it. It holds one row of the widest JPEG a 16-bit width can
    // state, at three samples a pixel.
    std::vector<JSAMPLE> row(65536 * 3);
    // jpeg_std_error fills in the whole manager, so the two callbacks have to be set after it or
    // they would be overwritten.
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    // Control comes back here with 1 after a fatal error. No field of d is set until decoding has
    // finished, so the caller then gets ok false and a size of 0 x 0.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return d;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data.data(), data.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // The library moves output_scanline on as it delivers rows. Each row overwrites the last,
    // because only the success of the decoding and the size matter here.
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&c, rows, 1);
    }
    jpeg_finish_decompress(&c);
    d.width = c.image_width;
    d.height = c.image_height;
    d.warnings = err.warnings;
    // libjpeg carries on after a warning and fills in what it could not decode, so reaching this
    // line is not enough to call the stream good.
    d.ok = err.warnings == 0;
    jpeg_destroy_decompress(&c);
    return d;
}

struct JpegSet {
    Bytes full;   // one complete stream
    Bytes tables; // tables only: SOI DQT DHT EOI
    Bytes image;  // abbreviated image: SOI SOF SOS ... EOI without tables
};

// The small size keeps the gradient in writeRows inside one byte: the largest samples are 23 * 10
// = 230 and 9 * 20 = 180. Width and height differ, so swapped fields would show.
constexpr unsigned kJpegWidth = 24;
constexpr unsigned kJpegHeight = 10;

// Copies a buffer that jpeg_mem_dest allocated and frees it, since the library leaves it to the
// caller. The pointer is passed by reference and cleared because the next jpeg_mem_dest allocates
// a new buffer only when it finds a null pointer or a zero size.
Bytes takeMem(unsigned char*& buf, unsigned long size)
{
    Bytes out(buf, buf + size);
    std::free(buf);
    buf = nullptr;
    return out;
}

void writeRows(jpeg_compress_struct& c)
{
    std::vector<JSAMPLE> row(kJpegWidth * 3);
    for (unsigned y = 0; y < kJpegHeight; ++y) {
        for (unsigned x = 0; x < kJpegWidth; ++x) {
            row[3 * x] = static_cast<JSAMPLE>(x * 10);
            row[3 * x + 1] = static_cast<JSAMPLE>(y * 20);
            row[3 * x + 2] = 128;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
}

// The input colour space has to be set before jpeg_set_defaults, which derives the colour space of
// the file and its component settings from it.
void setUp(jpeg_compress_struct& c)
{
    c.image_width = kJpegWidth;
    c.image_height = kJpegHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
}

const JpegSet& jpegs()
{
    // Built once, on first use, and then shared by the case table and the tests. All three streams
    // come from one compressor, so the tables and the abbreviated image are sure to belong
    // together.
    static const JpegSet set = [] {
        JpegSet s;
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        unsigned char* buf = nullptr;
        unsigned long size = 0;

        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        setUp(c);
        jpeg_mem_dest(&c, &buf, &size);
        // TRUE asks for every table to be written, which makes this stream complete in itself.
        jpeg_start_compress(&c, TRUE);
        writeRows(c);
        jpeg_finish_compress(&c);
        s.full = takeMem(buf, size);

        // The split form the movie format stores: tables once, then images
        // that leave them out.
        jpeg_mem_dest(&c, &buf, &size);
        jpeg_suppress_tables(&c, FALSE); // the full stream marked them as sent
        jpeg_write_tables(&c);
        s.tables = takeMem(buf, size);
        jpeg_mem_dest(&c, &buf, &size);
        // jpeg_write_tables has just marked the tables as sent, and FALSE keeps those marks, so
        // this image goes out without them. With TRUE they would be written again and the image
        // would no longer be abbreviated.
        jpeg_start_compress(&c, FALSE);
        writeRows(c);
        jpeg_finish_compress(&c);
        s.image = takeMem(buf, size);
        jpeg_destroy_compress(&c);
        return s;
    }();
    return set;
}

// Drops the two-byte end marker FF D9. The stream must hold at least two bytes.
Bytes withoutEnd(const Bytes& b)
{
    return Bytes(b.begin(), b.end() - 2);
}
// Drops the two-byte start marker FF D8, the counterpart of withoutEnd when two streams are
// joined.
Bytes withoutStart(const Bytes& b)
{
    return Bytes(b.begin() + 2, b.end());
}

// The markers stand in reverse order, end before start. Cutting these four bytes off the front
// leaves a stream that begins with its own start marker.
const Bytes kEmptyStream{0xff, 0xd9, 0xff, 0xd8};

struct JpegCase {
    const char* name;
    std::uint16_t code;
    bool withTables; // a JPEGTables tag in the movie
    Bytes data;      // what the tag stores
    Bytes expected;  // the file
};

// Pairs what each tag stores with the exact file it should become. A single stream comes out as it
// is, an empty stream in front is dropped, and separate tables are merged into the image.
std::vector<JpegCase> jpegCases()
{
    const JpegSet& j = jpegs();
    const Bytes split = concat({j.tables, j.image});
    // Only the inner FF D9 FF D8 at the seam is removed, so the result has one start marker, the
    // tables, the image and one end marker.
    const Bytes joined = concat({withoutEnd(j.tables), withoutStart(j.image)});
    // Some writers put an empty stream before the image.
    const Bytes prefixed = concat({kEmptyStream, j.full});
    return {
        {"DefineBitsWithTables", stagDefineBits, true, j.image, joined},
        {"Jpeg2SingleStream", stagDefineBitsJPEG2, false, j.full, j.full},
        {"Jpeg2TablesThenImage", stagDefineBitsJPEG2, false, split, joined},
        {"Jpeg2EmptyStreamFirst", stagDefineBitsJPEG2, false, prefixed, j.full},
        {"Jpeg3TablesThenImage", stagDefineBitsJPEG3, false, split, joined},
        {"Jpeg3SingleStream", stagDefineBitsJPEG3, false, j.full, j.full},
        {"Jpeg3EmptyStreamFirst", stagDefineBitsJPEG3, false, prefixed, j.full},
        {"DefineBitsEmptyStreamFirst", stagDefineBits, true, concat({kEmptyStream, j.image}), joined},
    };
}

Bytes alphaPlane()
{
    // One byte per pixel, 24 * 10 = 240. The DefineBitsJPEG3 cases expect a file without these
    // bytes.
    return Bytes(kJpegWidth * kJpegHeight, 0x80);
}

// A movie holding the case's tag (and the tables when asked), loaded.
std::unique_ptr<CInputScript> jpegMovie(const JpegCase& c, std::uint32_t& offset)
{
    swf::SwfBuilder b;
    if (c.withTables)
        b.jpegTables(jpegs().tables);
    if (c.code == stagDefineBits)
        b.defineBits(1, c.data);
    else if (c.code == stagDefineBitsJPEG2)
        b.defineBitsJPEG2(1, c.data);
    else
        b.defineBitsJPEG3(1, c.data, alphaPlane());
    // The offset comes from the builder's record of where it put the tag. at(0) throws if no such
    // tag was written, where an index would read past the end.
    offset = static_cast<std::uint32_t>(b.offsetsOf(c.code).at(0));
    return load(b);
}

class JpegExtraction : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegExtraction, WritesOneStreamThatDecodesToTheTagsSize)
{
    const JpegCase& c = GetParam();
    std::uint32_t offset = 0;
    auto script = jpegMovie(c, offset);
    ScratchDir dir;
    const auto path = dir.file("image.jpg");
    EXPECT_EQ(ImageFileExtension(script.get(), offset), ".jpg");
    const DumpResult r = DumpImage(script.get(), offset, path);
    ASSERT_TRUE(r.isWritten()) << r.code;
    const Bytes file = readFile(path);
    // The comparison pins the bytes, and the decoding after it shows that the expected bytes are
    // themselves a valid picture.
    EXPECT_EQ(file, c.expected);
    const Decoded d = decodeJpeg(file);
    EXPECT_TRUE(d.ok) << "warnings: " << d.warnings;
    EXPECT_EQ(d.width, kJpegWidth);
    EXPECT_EQ(d.height, kJpegHeight);
    // One entry means that nothing but the image is left in the folder, such as a temporary file.
    EXPECT_EQ(dir.entries(), 1u);
}

// The case name becomes the last part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tags, JpegExtraction, testing::ValuesIn(jpegCases()),
    [](const testing::TestParamInfo<JpegCase>& row) { return row.param.name; });

TEST(JpegExtraction, TheSplitFixtureReallyIsSplit)
{
    // Guards the cases above: the image alone lacks its tables.
    EXPECT_GT(jpegs().tables.size(), 100u);
    EXPECT_FALSE(decodeJpeg(jpegs().image).ok);
    EXPECT_TRUE(decodeJpeg(jpegs().full).ok);
}

TEST(JpegExtraction, FailuresLeaveNoFile)
{
    // All the blocks share this folder and target path, so the single count at the end covers
    // every failure in the test.
    ScratchDir dir;
    const auto path = dir.file("image.jpg");
    {
        // DefineBits without JPEGTables.
        swf::SwfBuilder b;
        b.defineBits(1, jpegs().image);
        auto s = load(b);
        const auto r = DumpDefineBits(s.get(), static_cast<std::uint32_t>(b.offsetsOf(stagDefineBits)[0]), path);
        EXPECT_EQ(r.code, DUMP_ERR_NO_JPEG_TABLES);
    }
    {
        // No tag of the kind, and an offset that is not one.
        swf::SwfBuilder b;
        b.defineBitsJPEG2(1, jpegs().full);
        auto s = load(b);
        const auto jpeg2 = static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsJPEG2)[0]);
        // The movie holds no DefineBits at all, which is reported before the offset matters. In
        // the two checks after it the kind exists, but the offset is one byte into the tag or far
        // past the movie.
        EXPECT_EQ(DumpDefineBits(s.get(), jpeg2, path).code, DUMP_ERR_NO_TAG_KIND);
        EXPECT_EQ(DumpDefineBitsJPEG2(s.get(), jpeg2 + 1, path).code, DUMP_ERR_BAD_TAG);
        EXPECT_EQ(DumpDefineBitsJPEG2(s.get(), 1u << 30, path).code, DUMP_ERR_BAD_TAG);
    }
    {
        // A JPEG length that claims more than the tag holds.
        swf::SwfBuilder b;
        // Character id 1, then the 32-bit length FF FF 00 00, which is 65535 in little-endian
        // order and far more than the small JPEG appended next. The raw tag call is used because
        // the body has to contradict itself.
        Bytes body{1, 0, 0xff, 0xff, 0, 0};
        body.insert(body.end(), jpegs().full.begin(), jpegs().full.end());
        b.tag(stagDefineBitsJPEG3, body);
        auto s = load(b);
        const auto r =
            DumpDefineBitsJPEG3(s.get(), static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsJPEG3)[0]), path);
        EXPECT_EQ(r.code, DUMP_ERR_BAD_TAG);
    }
    EXPECT_EQ(dir.entries(), 0u);
}

TEST(JpegExtraction, PngAndGifPayloadsAreWrittenUnchanged)
{
    // Both payloads hold FF D9 FF D8 just after their signature. A writer that cleaned them up as
    // if they were JPEG data would cut these bytes out and fail the comparison.
    const Bytes png{
        0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0xd9, 0xff, 0xd8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 0xff, 0xd9, 0xff, 0xd8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    swf::SwfBuilder b;
    b.defineBitsJPEG2(1, png);
    b.defineBitsJPEG3(2, gif, alphaPlane());
    auto s = load(b);
    const auto o2 = static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsJPEG2)[0]);
    const auto o3 = static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsJPEG3)[0]);
    EXPECT_EQ(ImageFileExtension(s.get(), o2), ".png");
    EXPECT_EQ(ImageFileExtension(s.get(), o3), ".gif");
    ScratchDir dir;
    ASSERT_TRUE(DumpImage(s.get(), o2, dir.file("a.png")).isWritten());
    ASSERT_TRUE(DumpImage(s.get(), o3, dir.file("b.gif")).isWritten());
    EXPECT_EQ(readFile(dir.file("a.png")), png);
    EXPECT_EQ(readFile(dir.file("b.gif")), gif);
}

// ----------------------------------------------------------------- BMP side

swf::LosslessImage paletted(
    std::uint16_t w, std::uint16_t h, std::vector<std::uint32_t> palette, std::vector<std::uint8_t> indices)
{
    // Format 3 is the colour-mapped kind: one index byte per pixel into a palette of 0xAARRGGBB
    // entries.
    swf::LosslessImage img;
    img.format = 3;
    img.width = w;
    img.height = h;
    img.palette = std::move(palette);
    img.indices = std::move(indices);
    return img;
}

swf::LosslessImage truecolour(std::uint16_t w, std::uint16_t h, std::vector<std::uint32_t> pixels)
{
    // Format 5 is the direct kind, with one 0xAARRGGBB value per pixel, row by row from the top.
    swf::LosslessImage img;
    img.format = 5;
    img.width = w;
    img.height = h;
    img.pixels = std::move(pixels);
    return img;
}

Bytes extractBmp(const swf::LosslessImage& img, bool withAlpha, ScratchDir& dir, const char* name = "image.bmp")
{
    swf::SwfBuilder b;
    b.defineBitsLossless(7, img, withAlpha);
    auto s = load(b);
    const auto offset =
        static_cast<std::uint32_t>(b.offsetsOf(withAlpha ? stagDefineBitsLossless2 : stagDefineBitsLossless).at(0));
    // The checks here are EXPECT and not ASSERT, because the fatal form needs a function that
    // returns void. After a failure the function still goes on and returns what it can read.
    EXPECT_EQ(ImageFileExtension(s.get(), offset), ".bmp");
    const DumpResult r = DumpImage(s.get(), offset, dir.file(name));
    EXPECT_TRUE(r.isWritten()) << r.code;
    return readFile(dir.file(name));
}

Bytes bmpHeader(std::uint32_t fileSize, std::uint32_t pixelOffset, std::uint32_t width, std::int32_t height,
    std::uint16_t bits, std::uint32_t imageSize, std::uint32_t colours)
{
    // The fields add up to 54 bytes: 14 for the file header and 40 for the info header. The size
    // is at offset 2, the pixel offset at 10, width at 18, height at 22 and the bit count at 28.
    swf::SwfWriter w;
    w.bytes("BM");
    w.u32(fileSize);
    w.u32(0);
    w.u32(pixelOffset);
    w.u32(40);
    w.u32(width);
    // Height is signed: a negative value says that the rows are stored top first, a positive one
    // bottom first.
    w.s32(height);
    w.u16(1);
    w.u16(bits);
    w.u32(0);
    w.u32(imageSize);
    // Horizontal and vertical resolution in pixels per metre; 3780 is 0x0EC4, the C4 0E in the
    // golden bytes below.
    w.u32(3780);
    w.u32(3780);
    w.u32(colours);
    w.u32(0);
    return w.take();
}

TEST(BmpLayout, PalettedThreeByTwoGolden)
{
    ScratchDir dir;
    const Bytes bmp = extractBmp(paletted(3, 2, {0xFF102030, 0xFF405060}, {0, 1, 0, 1, 0, 1}), false, dir);
    // Three index bytes are padded to a stride of 4, so two rows take 8 bytes. With 54 bytes of
    // headers and two 4-byte palette entries the pixels start at 62 (0x3E) and the file ends at 70
    // (0x46). The fourth palette byte is 0 here although the entries carry 0xFF.
    const Bytes expected{0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00,
        0x00, // file header
        0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,                          // info header
        0x30, 0x20, 0x10, 0x00, 0x60, 0x50, 0x40, 0x00,  // palette B G R 0
        0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}; // rows, top first, stride 4
    EXPECT_EQ(bmp, expected);
}

TEST(BmpLayout, PaletteSizeFollowsTheStrideNotTheWidth)
{
    ScratchDir dir;
    // Four indices already fill the stride, so this file is as long as the 3 x 2 one: 54 + 8 + 8.
    // A width of 5 needs a stride of 8, which the next check adds to a single 4-byte palette
    // entry.
    EXPECT_EQ(extractBmp(paletted(4, 2, {0xFF000000, 0xFFFFFFFF}, {0, 1, 0, 1, 1, 0, 1, 0}), false, dir).size(), 70u);
    EXPECT_EQ(extractBmp(paletted(5, 1, {0xFF000000}, {0, 0, 0, 0, 0}), false, dir).size(), 54u + 4 + 8);
}

TEST(BmpLayout, PalettedWithAlphaKeepsTheEntriesAlpha)
{
    ScratchDir dir;
    const Bytes bmp = extractBmp(paletted(3, 2, {0xFF102030, 0x00000000}, {0, 1, 0, 1, 0, 1}), true, dir);
    ASSERT_EQ(bmp.size(), 70u);
    // A paletted picture keeps the negative height with either tag, unlike the true-colour one in
    // the next test. What the alpha tag changes is the fourth byte of each palette entry.
    EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), bmpHeader(70, 62, 3, -2, 8, 8, 2));
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 62), (Bytes{0x30, 0x20, 0x10, 0xFF, 0, 0, 0, 0}));
}

TEST(BmpLayout, TrueColourRowOrderDiffersByTag)
{
    // Four different pixels, so an exchange of rows, columns or colour bytes would show.
    // 0xFF112233 must come out as 33 22 11 FF.
    const std::vector<std::uint32_t> px{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    const Bytes top{0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF};
    const Bytes bottom{0x99, 0x88, 0x77, 0xFF, 0xCC, 0xBB, 0xAA, 0xFF};
    // Both extractions use the same file name. That works because each one reads its file back
    // before the next overwrites it.
    ScratchDir dir;
    // DefineBitsLossless: negative height, first row first.
    EXPECT_EQ(extractBmp(truecolour(2, 2, px), false, dir), concat({bmpHeader(70, 54, 2, -2, 32, 16, 0), top, bottom}));
    // DefineBitsLossless2: positive height, last row first.
    EXPECT_EQ(extractBmp(truecolour(2, 2, px), true, dir), concat({bmpHeader(70, 54, 2, 2, 32, 16, 0), bottom, top}));
}

QImage readBmp(const Bytes& bmp)
{
    // The reader refers to the buffer and the buffer to this array, so all three must live until
    // read() returns. A picture Qt cannot read comes back as a null image.
    QByteArray data(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "bmp");
    return reader.read();
}

TEST(BmpLayout, AnIndependentReaderSeesTheSamePicture)
{
    const std::vector<std::uint32_t> palette{0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // The second row mirrors the first, so a picture flipped in one direction or with red and blue
    // exchanged would differ from the expected pixels.
    const std::vector<std::uint8_t> indices{0, 1, 2, 2, 1, 0};
    std::vector<std::uint32_t> pixels;
    for (std::uint8_t i : indices)
        pixels.push_back(palette[i]);
    for (const bool withAlpha : {false, true}) {
        for (const bool mapped : {false, true}) {
            ScratchDir dir;
            const auto img = mapped ? paletted(3, 2, palette, indices) : truecolour(3, 2, pixels);
            // Four combinations of tag and pixel format must give the same picture. The comparison
            // masks out the top byte, because the formats treat alpha differently.
            const QImage q = readBmp(extractBmp(img, withAlpha, dir));
            ASSERT_FALSE(q.isNull()) << withAlpha << mapped;
            ASSERT_EQ(q.width(), 3);
            ASSERT_EQ(q.height(), 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(q.pixel(x, y) & 0xFFFFFF, pixels[static_cast<std::size_t>(y * 3 + x)] & 0xFFFFFF)
                        << "alpha " << withAlpha << " mapped " << mapped << " at " << x << "," << y;
        }
    }
}

// A lossless tag written by hand: id 7, format, size, [table size], stream.
Bytes losslessBody(std::uint8_t format, std::uint16_t w, std::uint16_t h, const Bytes& stream, int tableSize = -1)
{
    swf::SwfWriter body;
    body.u16(7);
    body.u8(format);
    body.u16(w);
    body.u16(h);
    // A negative size leaves the byte out, as the formats without a palette need. Any other value
    // is written as given, without turning a count into count minus one.
    if (tableSize >= 0)
        body.u8(static_cast<std::uint8_t>(tableSize));
    body.bytes(stream);
    return body.take();
}

struct LosslessFailure {
    const char* name;
    Bytes body;
    // Outcome and code are checked separately, because a skipped picture comes with DUMP_OK and
    // the code alone would look like success.
    DumpOutcome outcome;
    int code;
};

TEST(BmpLayout, UnusableBitmapsLeaveNoFile)
{
    const Bytes pixels4x4(4 * 4 * 4, 0x5A);
    const Bytes good = swf::zlibCompress(pixels4x4);
    // Half of a valid stream: it starts with a correct zlib header and fails only when the data
    // runs out.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // The code depends on where each body breaks. 65535 x 65535 pixels would need about 17 GB and
    // is refused for its size. 4000 x 4000 needs 64,000,000 bytes, and is refused because the
    // stream holds only 64. The 0x11 bytes are no zlib header, since their method is not deflate.
    // The last body ends before the width.
    const LosslessFailure cases[] = {
        {"fifteen-bit", losslessBody(4, 4, 4, good), DumpOutcome::Failed, DUMP_ERR_UNSUPPORTED_IMAGE},
        {"unknown format", losslessBody(7, 4, 4, good), DumpOutcome::Skipped, DUMP_OK},
        {"cut stream", losslessBody(5, 4, 4, cut), DumpOutcome::Failed, DUMP_ERR_INFLATE},
        {"not zlib", losslessBody(5, 4, 4, Bytes(40, 0x11)), DumpOutcome::Failed, DUMP_ERR_INFLATE},
        {"huge claim", losslessBody(5, 65535, 65535, good), DumpOutcome::Failed, DUMP_ERR_TOO_LARGE},
        {"claim beyond the stream", losslessBody(5, 4000, 4000, good), DumpOutcome::Failed, DUMP_ERR_BAD_TAG},
        {"no fields", Bytes{7, 0, 5}, DumpOutcome::Failed, DUMP_ERR_BAD_TAG},
    };
    for (const LosslessFailure& c : cases) {
        swf::SwfBuilder b;
        b.tag(stagDefineBitsLossless, c.body);
        auto s = load(b);
        // A folder of its own for each case, so a leftover file is blamed on the case that made
        // it.
        ScratchDir dir;
        const DumpResult r = DumpDefineBitsLossless(
            s.get(), static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsLossless)[0]), dir.file("x.bmp"));
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(dir.entries(), 0u) << c.name;
    }
}

TEST(BmpLayout, AStreamThatEndsEarlyLeavesTheRestBlack)
{
    // A complete zlib stream holding one row of a two-row picture.
    const Bytes oneRow{0xFF, 0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60};
    swf::SwfBuilder b;
    // The tag claims 2 x 2 pixels, which is 16 bytes, and the stream inflates without error to 8.
    // Unlike the cut stream above, this one is accepted.
    b.tag(stagDefineBitsLossless, losslessBody(5, 2, 2, swf::zlibCompress(oneRow)));
    auto s = load(b);
    ScratchDir dir;
    ASSERT_TRUE(
        DumpImage(s.get(), static_cast<std::uint32_t>(b.offsetsOf(stagDefineBitsLossless)[0]), dir.file("x.bmp"))
            .isWritten());
    const Bytes bmp = readFile(dir.file("x.bmp"));
    // The stored A R G B bytes come out as B G R A. The missing row is written as 8 zero bytes, so
    // its alpha is 0 as well, and the file has its full 70 bytes.
    EXPECT_EQ(bmp, concat({bmpHeader(70, 54, 2, -2, 32, 16, 0), Bytes{0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0xFF},
                       Bytes(8, 0)}));
}

// ------------------------------------------------------------------ corpus

// The first lossless bitmap of a corpus movie as a BMP, and the corpus PNG.
bool corpusPair(const char* movie, const char* png, QImage& bmpImage, Bytes& bmp, QImage& expected)
{
    const auto dir = corpusDir() / "formats";
    ScratchDir scratch;
    auto script = loadFile(dir / movie, scratch.file(""));
    EXPECT_TRUE(script) << movie;
    if (!script)
        return false;
    // The DefineBitsLossless offsets go first, so a DefineBitsLossless2 bitmap is taken only when
    // the movie has none of the other kind, wherever the tags stand in the file.
    std::vector<std::uint32_t> offsets = script->m_DefineBitsLosslessList;
    offsets.insert(offsets.end(), script->m_DefineBitsLossless2List.begin(), script->m_DefineBitsLossless2List.end());
    EXPECT_FALSE(offsets.empty()) << movie;
    if (offsets.empty())
        return false;
    const DumpResult r = DumpImage(script.get(), offsets[0], scratch.file("out.bmp"));
    EXPECT_TRUE(r.isWritten()) << r.code;
    bmp = readFile(scratch.file("out.bmp"));
    bmpImage = readBmp(bmp);
    expected = QImage(QString::fromStdString((dir / png).string())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(expected.isNull()) << png;
    return !bmpImage.isNull() && !expected.isNull();
}

TEST(BmpCorpus, LosslessMatchesThePicturePixelForPixel)
{
    MANTARO_REQUIRE_CORPUS();
    QImage got, expected;
    Bytes bmp;
    ASSERT_TRUE(corpusPair("DefineBitsLossless.swf", "dummy.png", got, bmp, expected));
    // The sizes have to agree before the loop, which uses the coordinates of one picture to read
    // the other.
    ASSERT_EQ(got.size(), expected.size());
    // Only the colours are compared; the mask removes the alpha byte on both sides.
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            EXPECT_EQ(got.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

// The alpha written is the tag's own: a DefineBitsLossless2 stores
// premultiplied ARGB, and its alpha byte is the picture's alpha as it is
// (the corpus PNG beside the movie is a picture of another frame, so it is no
// reference for these bytes).
TEST(BmpCorpus, Lossless2KeepsTheAlphaExactly)
{
    MANTARO_REQUIRE_CORPUS();
    const auto path = corpusDir() / "formats" / "DefineBitsLossless2.swf";
    ScratchDir scratch;
    auto script = loadFile(path, scratch.file(""));
    ASSERT_TRUE(script);
    ASSERT_FALSE(script->m_DefineBitsLossless2List.empty());
    const std::uint32_t offset = script->m_DefineBitsLossless2List[0];
    ASSERT_TRUE(DumpImage(script.get(), offset, scratch.file("out.bmp")).isWritten());
    const Bytes bmp = readFile(scratch.file("out.bmp"));

    // The tag: header, id, format 5, width, height, then zlib'd ARGB rows.
    const auto all = script->Bytes();
    auto u32 = [&](std::size_t i) {
        return std::uint32_t{all[i]} | std::uint32_t{all[i + 1]} << 8 | std::uint32_t{all[i + 2]} << 16
               | std::uint32_t{all[i + 3]} << 24;
    };
    std::size_t at = offset;
    // The low six bits of the tag's first word hold its length. The value 0x3F means that the real
    // length follows as a 32-bit number, so the body starts 6 bytes after the offset and not 2.
    std::uint32_t length = (all[at] | (all[at + 1] << 8)) & 0x3Fu;
    at += 2;
    if (length == 0x3F) {
        length = u32(at);
        at += 4;
    }
    // From here on, at is the start of the body: the id at 0, format at 2, width at 3, height at 5
    // and the zlib stream at 7. That is why 7 is taken from the length below.
    ASSERT_EQ(all[at + 2], 5) << "a 32-bit lossless picture";
    const int w = all[at + 3] | (all[at + 4] << 8), h = all[at + 5] | (all[at + 6] << 8);
    Bytes argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    uLongf size = argb.size();
    // size goes in as the room available and comes back as the bytes produced. Z_OK rules out a
    // stream that needs more than w * h * 4 bytes, and the next check rules out one that gives
    // fewer.
    ASSERT_EQ(uncompress(argb.data(), &size, all.data() + at + 7, length - 7), Z_OK);
    ASSERT_EQ(size, argb.size());

    ASSERT_EQ(le16(bmp, 28), 32u);
    const auto height = static_cast<std::int32_t>(le32(bmp, 22));
    const std::uint32_t pixelsAt = le32(bmp, 10);
    for (int y = 0; y < h; ++y) {
        // With a height of 2, tag row 0 is then file row 1.
        const int row = height > 0 ? h - 1 - y : y; // positive height: rows bottom first
        for (int x = 0; x < w; ++x) {
            const std::size_t px =
                pixelsAt
                + (static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            // Stops the test before it can read past the end of a file that is too short. Alpha is
            // the fourth byte of a pixel in the BMP and the first one in the tag, hence px + 3
            // here and no added offset in argb.
            ASSERT_LT(px + 3, bmp.size());
            EXPECT_EQ(bmp[px + 3],
                argb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4])
                << x << "," << y;
        }
    }
}

} // namespace
