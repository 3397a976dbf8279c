#pragma once
// A movie parsed while its file arrives (a download, shown as it comes): each
// update unpacks and parses only what arrived since the last, so a whole
// download costs one parse of its bytes however it is cut up.
//
// The Movie grows in place: the same object gains frames, characters and at
// last its End tag, and the player showing it is told by being given it
// again (PlayerCore::extend with the movie it plays). Unlike a Movie from
// Movie::parse it is not immutable meanwhile: it changes inside update(), on
// the thread that feeds the stream, and nothing may read it on another
// thread then. Once its End tag is parsed it changes no more.
//
// The body keeps its place as it grows, since the model holds spans into it:
// it gets room for the length the header declares. A body that outgrows its
// room (a header that understates) starts a new Movie with twice the room,
// parsed from its start, so the work stays linear in the movie's size.

#include "Player/Model/Movie.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace swf {
class InflateFeed;
struct MovieSignature;
} // namespace swf

namespace flash {

class MovieParser;

class MovieStream {
public:
    explicit MovieStream(ParseOptions options = {});
    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // `file` is the download so far: the bytes given before, then any new
    // ones. True when the movie changed for a player: a new Movie, more
    // frames, or its end. A shorter `file` is another download: it starts over.
    bool update(std::span<const std::uint8_t> file);

    // Null until the header has arrived.
    std::shared_ptr<const Movie> movie() const { return m_movie; }

    // Main timeline bytes parsed, over every Movie this stream started: the
    // work done. One parse of the body when nothing had to start over.
    std::uint64_t bytesParsed() const;
    // Movies started: 1, and one more each time the body outgrew its room.
    int moviesStarted() const { return m_started; }

private:
    void reset();
    void start(std::span<const std::uint8_t> file);
    void newMovie(std::vector<std::uint8_t> body);
    bool appendBody(std::span<const std::uint8_t> bytes);
    std::size_t bodyLimit(std::size_t fileSize) const;

    ParseOptions m_options;
    std::shared_ptr<Movie> m_movie;
    std::unique_ptr<MovieParser> m_parser;
    std::unique_ptr<swf::InflateFeed> m_inflate;
    std::unique_ptr<swf::MovieSignature> m_signature;
    std::vector<std::uint8_t> m_unpacked;
    std::size_t m_fed = 0; // bytes of the file taken
    std::uint64_t m_parsedBefore = 0;
    int m_started = 0;
};

} // namespace flash
