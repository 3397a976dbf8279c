// --extract OUTDIR: takes every movie apart as the resource export dialog's
// folder extraction does (images, sounds, streams, shapes, movie clips and
// videos), plus the preview movies of sounds, streams and placed clips, into
// one folder per movie under OUTDIR, and counts the outcomes:
//   "extracted": {"jpeg", "bmp", "wav", "mp3", "swf", "skipped", "failed"}

#include "Engine/Convert.h"
#include "Engine/MovieSignature.h"
#include "Engine/Dumper.h"
#include "Engine/InputScript.h"
#include "Tools/CorpusReport/ReportFields.h"
#include "Platform/Core/TempArea.h"

#include <algorithm>
#include <string>

namespace fs = std::filesystem;

namespace {

// What one movie may write before extraction stops: clips copy every
// definition before them, so a movie of many clips could otherwise fill
// the disk.
constexpr std::uintmax_t kOutputBudget = 512ull << 20;

struct Tally {
    std::uint64_t jpeg = 0, bmp = 0, wav = 0, mp3 = 0, swf = 0, skipped = 0, failed = 0;
    std::uintmax_t bytes = 0;
    bool capped = false;
    std::string firstFailure;

    bool full() { return capped = capped || bytes >= kOutputBudget; }

    void count(const DumpResult& r, const fs::path& file, std::string_view what)
    {
        if (r.isSkipped()) {
            ++skipped;
            return;
        }
        if (r.isFailed()) {
            ++failed;
            if (firstFailure.empty())
                firstFailure = file.filename().string() + ": " + std::to_string(r.code);
            return;
        }
        std::error_code ec;
        bytes += fs::file_size(file, ec);
        const std::string ext = file.extension().string();
        if (ext == ".bmp")
            ++bmp;
        else if (ext == ".wav")
            ++wav;
        else if (ext == ".mp3")
            ++mp3;
        else if (ext == ".swf")
            ++swf;
        else if (what == "image")
            ++jpeg; // JPEG, and the PNG or GIF some JPEG tags hold
    }

    std::string json() const
    {
        report::JsonLine o;
        o.add("jpeg", jpeg).add("bmp", bmp).add("wav", wav).add("mp3", mp3).add("swf", swf);
        o.add("skipped", skipped).add("failed", failed);
        if (capped)
            o.add("capped", true);
        if (!firstFailure.empty())
            o.add("firstFailure", firstFailure);
        return o.str();
    }
};

// The movie as a plain file: itself, or inflated and taken out of a
// projector into the private temporary folder.
bool plainMovieFile(const report::ReportContext& ctx, fs::path& plain, std::vector<fs::path>& temps)
{
    const auto bytes = ctx.head();
    if (bytes.size() < 8)
        return false;
    fs::path source = ctx.path();
    if (bytes[0] == 'M' && bytes[1] == 'Z') {
        const fs::path movie = platform::TempArea::uniqueFile("M_Z_X_", ".swf");
        temps.push_back(movie);
        if (movie.empty() || !swf::ExtractSwfFromProjector(source, movie))
            return false;
        source = movie;
    }
    std::FILE* f = std::fopen(source.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t head[swf::MovieHeaderBytes] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const auto signature = swf::readMovieSignature({head, got});
    if (!signature)
        return false;
    if (signature->packed()) {
        const fs::path inflated = platform::TempArea::uniqueFile("M_Z_X_", ".swf");
        temps.push_back(inflated);
        if (inflated.empty() || !swf::DecompressSwf(source, inflated))
            return false;
        source = inflated;
    }
    plain = source;
    return true;
}

// The movie's folder under OUTDIR, named after its path in the corpus.
fs::path movieFolder(const fs::path& outRoot, const std::string& relative)
{
    fs::path folder = outRoot;
    for (const auto& part : fs::path(relative))
        if (part != ".." && part != "." && part != "/")
            folder /= part;
    return folder;
}

std::string name(const char* prefix, unsigned long long n, std::string_view ext)
{
    return prefix + std::to_string(n) + std::string(ext.empty() ? ".bin" : ext);
}

// Calls each(offset, id) for the listed tags, in list order, until the
// output budget is used up; tags that do not frame are passed over.
template <class Each>
void forEachTagWithId(const CInputScript& s, const std::vector<std::uint32_t>& list, Tally& t, Each&& each)
{
    const auto movie = s.Bytes();
    for (const std::uint32_t offset : list) {
        if (t.full())
            return;
        dump::TagView tag;
        if (dump::tagAt(movie, offset, tag))
            each(offset, dump::tagId(movie, tag));
    }
}

void extractImages(CInputScript& s, const fs::path& dir, Tally& t)
{
    std::vector<std::uint32_t> images;
    for (const auto* list : {&s.m_DefineBitsList, &s.m_DefineBitsJPEG2List, &s.m_DefineBitsJPEG3List,
             &s.m_DefineBitsLosslessList, &s.m_DefineBitsLossless2List})
        images.insert(images.end(), list->begin(), list->end());
    for (std::size_t i = 0; i < images.size() && !t.full(); ++i) {
        const fs::path file = dir / name("Image ", i, ImageFileExtension(&s, images[i]));
        t.count(DumpImage(&s, images[i], file), file, "image");
    }
}

void extractSounds(CInputScript& s, const fs::path& dir, Tally& t)
{
    forEachTagWithId(s, s.m_DefineSoundList, t, [&](std::uint32_t offset, std::uint16_t id) {
        const fs::path file = dir / name("Sound ", id, SoundFileExtension(GetSoundFormat(&s, id)));
        t.count(DumpDefineSound(&s, id, file), file, "sound");
        const fs::path preview = dir / name("Sound preview ", id, ".swf");
        t.count(DumpSoundMovie(&s, offset, preview), preview, "movie");
    });
    if (t.full())
        return;
    // As the export dialog lists them: streams only in a movie with blocks,
    // and a head that gathers none is no resource.
    if (s.m_SoundStreamBlockList.empty())
        return;
    for (std::size_t n = 1; n <= s.m_SoundStreamHeadList.size() && n <= 0xffff && !t.full(); ++n) {
        const auto number = static_cast<std::uint16_t>(n);
        if (TestSoundStream(&s, number).isFailed())
            continue;
        const fs::path file = dir / name("Sound stream ", n, SoundFileExtension(GetSoundStreamFormat(&s, number)));
        t.count(DumpSoundStream(&s, number, file), file, "sound");
        const fs::path preview = dir / name("Sound stream preview ", n, ".swf");
        t.count(DumpSoundStreamMovie(&s, s.m_SoundStreamHeadList[n - 1], preview), preview, "movie");
    }
}

void extractMovies(CInputScript& s, const fs::path& dir, Tally& t)
{
    for (const SHAPEINFO& shape : s.ShapeList()) {
        if (t.full())
            return;
        const fs::path file = dir / name("Shape ", shape.m_shapeID, ".swf");
        t.count(DumpShapeMovie(&s, shape, file), file, "movie");
    }
    forEachTagWithId(s, s.m_DefineSpriteList, t, [&](std::uint32_t offset, std::uint16_t id) {
        const fs::path file = dir / name("Sprite ", id, ".swf");
        t.count(DumpSpriteMovie(&s, id, file), file, "movie");
        const bool placed = std::any_of(
            s.PlaceObjList().begin(), s.PlaceObjList().end(), [id](const PLACEOBJINFO& p) { return p.m_charID == id; });
        if (placed) {
            const fs::path preview = dir / name("Sprite preview ", id, ".swf");
            t.count(DumpSprite(&s, offset, preview), preview, "movie");
        }
    });
    forEachTagWithId(s, s.m_DefineVideoStreamList, t, [&](std::uint32_t, std::uint16_t id) {
        const fs::path file = dir / name("Stream ", id, ".swf");
        t.count(DumpVideoStream(&s, id, file), file, "movie");
    });
}

void extractFields(const report::ReportContext& ctx, report::JsonLine& out)
{
    if (!ctx.options().has("--extract"))
        return;
    const fs::path outRoot = ctx.options().value("--extract");
    std::vector<fs::path> temps;
    fs::path plain;
    const bool isMovie = plainMovieFile(ctx, plain, temps);
    CInputScript script;
    const bool loaded = isMovie && script.ParseFileKeep(plain);
    std::error_code ec;
    for (const fs::path& p : temps)
        if (!p.empty())
            fs::remove(p, ec);
    if (!loaded)
        return;

    const fs::path dir = movieFolder(outRoot, ctx.relativePath());
    Tally tally;
    fs::create_directories(dir, ec);
    if (ec) {
        out.add("extractError", ec.message());
        return;
    }
    extractImages(script, dir, tally);
    extractSounds(script, dir, tally);
    extractMovies(script, dir, tally);
    out.addRaw("extracted", tally.json());
}

} // namespace

MZR_REPORT_OPTION("--extract", true,
    "OUTDIR: write every movie's images, sounds and single-resource movies "
    "into OUTDIR, one folder per movie, and count them");
MZR_REPORT_FIELDS(400, extractFields);
