#pragma once
// The movie parser, inside the player: Movie::parse runs it once over a
// whole body, MovieStream runs it again each time a download's body grows.

#include "Player/Model/Movie.h"
#include "Player/Model/MovieText.h"
#include "Player/Model/MovieRecords.h"
#include "Engine/MovieSignature.h"
#include "Engine/SwfStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace flash {

using swf::SwfReader;

class MovieParser {
public:
    explicit MovieParser(Movie& m) : m_movie(m) {}

    // Parses on from where the last call stopped, over the body as it is
    // now: the header once it is all there, then every tag now complete.
    // The body may have grown since, but never moved (the model keeps spans
    // into it). The first call over a whole body is the whole parse.
    void parseBody();
    // Main timeline bytes (tag headers and bodies) parsed so far: each once,
    // however the body arrived.
    std::uint64_t bytesParsed() const { return m_next > m_tagsStart ? m_next - m_tagsStart : 0; }
    // The End tag was parsed (or memory ran out): later bytes change nothing.
    bool stopped() const { return m_stopped; }

    // For MovieStream, which builds its movie as the file arrives: a movie
    // of no tags yet, with `body` (whose room it keeps) as its body so far.
    static std::shared_ptr<Movie> startMovie(const ParseOptions& options, const swf::MovieSignature& signature,
        std::size_t fileBytes, std::vector<std::uint8_t> body);
    static std::vector<std::uint8_t>& body(Movie& m) { return m.m_body; }
    static std::size_t bodySize(const Movie& m) { return m.m_body.size(); }
    static void setFileBytes(Movie& m, std::size_t n) { m.m_fileBytes = n; }

private:
    // The frame being built when the tags ran out: the next tags add to it.
    struct FrameInProgress {
        Frame frame;
        bool hasContent = false;
    };
    // Answers true when the End tag was reached.
    bool parseTags(SwfReader& r, Timeline& timeline, int nesting, FrameInProgress& open);
    // Tags read so far, sprites' included: the order definitions and init actions are compared in.
    std::uint32_t m_tagOrder = 0;
    void applyJpegTables();
    void closeClipTimeline(Timeline& timeline, Frame& frame, bool frameHasContent, bool ended);
    void placeObject(SwfReader& r, int code, Frame& frame);
    void defineShape(SwfReader& r, int code);
    void defineMorph(SwfReader& r, int code);
    void defineBitmap(SwfReader& r, int code);
    // The outlines of `count` glyphs at start + offsets[i], the last one
    // running to `end`; false once the model budget is spent.
    bool readGlyphs(SwfReader& r, const std::vector<std::size_t>& offsets, std::size_t count, std::size_t start,
        std::size_t end, Font& f);
    void defineFont1(SwfReader& r);
    void defineFont23(SwfReader& r, int code);
    void defineFontInfo(SwfReader& r, int code);
    void defineText(SwfReader& r, int code);
    void defineEditText(SwfReader& r);
    void defineSprite(SwfReader& r, int nesting);
    void defineButton(SwfReader& r, int code);
    void defineButtonCxform(SwfReader& r);
    void defineButtonSound(SwfReader& r);
    void defineSound(SwfReader& r);
    void defineVideo(SwfReader& r);
    void videoFrame(SwfReader& r);
    SoundStreamHead streamHead(SwfReader& r);
    void add(std::unique_ptr<Character> c);
    std::string_view str(SwfReader& r) { return r.cstring(); }
    // A name or text the movie's scripts see: read as their own strings are.
    std::string scriptText(SwfReader& r) { return movieTextToUtf8(r.cstring(), movieTextEncoding(m_movie.m_version)); }

    // Charges what a new record occupies against the model budget; false once
    // the budget is spent, after which the movie ends where it is.
    bool spend(std::size_t bytes)
    {
        if (bytes > m_budget) {
            m_budget = 0;
            return false;
        }
        m_budget -= bytes;
        return true;
    }
    bool spent() const { return m_budget == 0; }
    std::size_t shapeRecordsLeft() const { return m_budget / sizeof(ShapeRecord); }

    Movie& m_movie;
    Bytes m_jpegTables;
    std::size_t m_budget = m_movie.m_options.maxModelBytes;

    // Where the main timeline stands between calls.
    bool m_headerRead = false;
    bool m_stopped = false; // the End tag, or memory ran out
    std::size_t m_tagsStart = 0;
    std::size_t m_next = 0;
    FrameInProgress m_mainFrame;
    // DefineBits bitmaps take the movie's JPEGTables, wherever it stands.
    std::vector<Bitmap*> m_defineBits;
    std::size_t m_tablesGiven = 0; // of m_defineBits, those given m_givenTables
    Bytes m_givenTables;
};

} // namespace flash
