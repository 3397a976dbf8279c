#pragma once
// How large a movie the program still reads whole to draw a picture of it
// (the list's thumbnails, the album's snapshots). Past this a worker would be
// held far beyond any time budget, so such a movie gets its caption only.
#include <QtGlobal>

#include <cstddef>

namespace mantaro::thumbs {

// The frame such a picture shows, counted from 0 (a movie's second frame;
// clamped to the last one of shorter movies).
inline constexpr int THUMBNAIL_FRAME = 1;

inline constexpr qint64 MAX_MOVIE_BYTES = qint64(64) << 20;
// The parsed model of a movie within that cap may take twice its bytes.
inline constexpr std::size_t MAX_MODEL_BYTES = std::size_t(2) * std::size_t(MAX_MOVIE_BYTES);

} // namespace mantaro::thumbs
