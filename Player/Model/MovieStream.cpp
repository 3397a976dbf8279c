#include "Player/Model/MovieStream.h"

#include "Player/Model/MovieParser.h"
#include "Engine/InflateFeed.h"
#include "Engine/MovieSignature.h"

#include <algorithm>

namespace flash {

namespace {

// Room at the start is what the header declares, but a header that claims a
// huge body on a small movie reserves no more than this.
constexpr std::size_t kMostFirstRoom = std::size_t(64) << 20;
constexpr std::size_t kLeastRoom = 64 * 1024;

} // namespace

MovieStream::MovieStream(ParseOptions options) : m_options(options) {}

MovieStream::~MovieStream() = default;

std::uint64_t MovieStream::bytesParsed() const
{
    return m_parsedBefore + (m_parser ? m_parser->bytesParsed() : 0);
}

void MovieStream::reset()
{
    m_movie.reset();
    m_parser.reset();
    m_inflate.reset();
    m_signature.reset();
    m_fed = 0;
}

// What the body may hold once `fileSize` bytes have arrived: the cap of a
// whole parse of that many bytes.
std::size_t MovieStream::bodyLimit(std::size_t fileSize) const
{
    std::size_t limit = m_options.maxBodyBytes;
    if (m_signature->packed())
        limit =
            std::min(limit, std::max<std::size_t>(fileSize - swf::MovieHeaderBytes, 4096) * m_options.maxPackingRatio);
    return limit;
}

void MovieStream::newMovie(std::vector<std::uint8_t> body)
{
    if (m_parser)
        m_parsedBefore += m_parser->bytesParsed();
    m_movie = MovieParser::startMovie(m_options, *m_signature, m_fed, std::move(body));
    m_parser = std::make_unique<MovieParser>(*m_movie);
    ++m_started;
}

void MovieStream::start(std::span<const std::uint8_t> file)
{
    const auto signature = swf::readMovieSignature(file);
    if (!signature || file.size() < swf::MovieHeaderBytes)
        return;
    m_signature = std::make_unique<swf::MovieSignature>(*signature);
    if (signature->packing == swf::MoviePacking::Zlib)
        m_inflate = std::make_unique<swf::InflateFeed>();
    std::vector<std::uint8_t> body;
    body.reserve(std::max(
        std::min({std::size_t(signature->declaredBody()), m_options.maxBodyBytes, kMostFirstRoom}), kLeastRoom));
    m_fed = swf::MovieHeaderBytes;
    newMovie(std::move(body));
}

// Adds to the body without moving it; a body without room for `bytes` moves
// into a new Movie with twice the room. True when it had to.
bool MovieStream::appendBody(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t>& body = MovieParser::body(*m_movie);
    if (bytes.size() <= body.capacity() - body.size()) {
        body.insert(body.end(), bytes.begin(), bytes.end());
        return false;
    }
    std::vector<std::uint8_t> moved;
    moved.reserve(std::max(body.capacity() * 2, body.size() + bytes.size()));
    moved.insert(moved.end(), body.begin(), body.end());
    moved.insert(moved.end(), bytes.begin(), bytes.end());
    newMovie(std::move(moved));
    return true;
}

bool MovieStream::update(std::span<const std::uint8_t> file)
{
    if (file.size() < m_fed)
        reset();
    const Movie* const before = m_movie.get();
    const int framesBefore = m_movie ? m_movie->framesLoaded() : 0;
    const bool completeBefore = m_movie && m_movie->isComplete();
    if (!m_movie)
        start(file);
    if (!m_movie)
        return false;
    // An LZMA body's unpacker starts once its stream's property bytes are here.
    if (m_signature->packing == swf::MoviePacking::Lzma && !m_inflate) {
        if (file.size() < m_signature->bodyOffset())
            return !before;
        m_inflate = std::make_unique<swf::InflateFeed>(
            file.subspan(swf::MovieHeaderBytes + 4).first<5>(), m_signature->declaredBody());
        m_fed = m_signature->bodyOffset();
    }
    const std::span<const std::uint8_t> arrived = file.subspan(m_fed);
    m_fed = file.size();
    MovieParser::setFileBytes(*m_movie, file.size());
    // Bytes after the End tag are no part of the movie.
    if (!m_parser->stopped()) {
        const std::size_t limit = bodyLimit(file.size());
        if (m_inflate) {
            m_inflate->give(arrived);
            m_unpacked.clear();
            m_inflate->take(m_unpacked, limit);
            appendBody(m_unpacked);
        } else {
            const std::size_t room = limit - std::min(limit, MovieParser::bodySize(*m_movie));
            appendBody(arrived.first(std::min(arrived.size(), room)));
        }
        m_parser->parseBody();
    }
    return m_movie.get() != before || m_movie->framesLoaded() != framesBefore
           || m_movie->isComplete() != completeBefore;
}

} // namespace flash
