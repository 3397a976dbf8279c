#pragma once
// The two header and tag rewrites the main window offers on a plain movie:
// a new stage size and frame rate, and new initial texts for its editable
// text fields. Both work on bytes in memory and copy every byte they do not
// mean to change; they answer nothing (std::nullopt) rather than a broken
// movie.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class CInputScript;

namespace mantaro::rewrite {

struct StageEdit {
    int width = 0;  // pixels
    int height = 0; // pixels
    // The integer frame rate; written as 8.8 with a zero fraction only when
    // the user changed it, so 12.5 fps stays 12.5 after a size-only edit.
    int frameRate = 0;
    bool frameRateEdited = false;
};

// The plain movie with its stage RECT re-encoded (Xmin and Ymin kept, Xmax =
// Xmin + width x 20, Ymax = Ymin + height x 20), its rate as StageEdit says,
// everything after the rate copied up to the declared length and the length
// field set to the result's size. Nothing for a compressed, short or
// truncated movie.
std::optional<std::vector<std::uint8_t>> rewriteStageSize(std::span<const std::uint8_t> movie, const StageEdit& edit);

// `script` holds a plain movie walked and loaded (its bytes and TextList()).
// Every DefineEditText whose m_editedText differs from m_initialText is
// written again with the new text (a long header, the bounds re-encoded,
// HasText added when a text is given to a field that had none); fields
// inside sprites are rewritten in place and their sprite's length follows.
// Every other byte is copied; the length field is set. Nothing when a
// record does not lie on a DefineEditText tag or the tags run past the data.
std::optional<std::vector<std::uint8_t>> rewriteEditTexts(CInputScript& script);

// Writes a rewritten movie to `target`: as it is, or compressed again when
// `compress` is set (the source was compressed). The target is replaced only
// once the new file is complete, and never when it is `source` itself.
// False with `error` set on failure.
bool writeMovie(const std::vector<std::uint8_t>& movie, const QString& target, bool compress, const QString& source,
    QString* error);

// 8-bit text inside movies: UTF-8 from version 6, Windows-1252 below.
QString decodeMovieText(std::string_view bytes, int version);
// The encoded text without NUL characters, which would end the field early.
std::string encodeMovieText(const QString& text, int version);

} // namespace mantaro::rewrite
