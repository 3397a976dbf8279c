#pragma once
// The annotation tag inside a movie file: found, handed out as a memory
// stream, and written back in place of the old tag (or in front of the End
// tag). A compressed movie is worked on through a plain copy in the
// process's temporary folder, made once and kept while the movie is the
// same file unchanged (a save updates it with the movie), so opening and
// saving inflate the movie once.
//
// Saving never writes over the movie in place: the new movie is written
// beside it and renamed over it, so an interrupted save leaves the old
// movie. Nothing throws; failures answer false or null.

#include "Vcl/GraphicManager/MemoryStream.h"

#include "Engine/Convert.h"
#include "Engine/SWFParser.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace swf {
class ReadOnlyFile;
}

namespace Vorlane::Mantaro::Drovane {

// The annotator's header reader and its movie compression are the engine's.
using swf::CompressSwf;
using swf::DecompressSwf;
using swf::TSwfParser;

inline constexpr std::uint16_t ANNOTATION_TAG_CODE = 777;
inline constexpr char ANNOTATION_TAG_IDENTIFIER[] = "Vorlane/Drovane";
inline constexpr std::uint32_t ANNOTATION_TAG_TRAILER = 0xD0AD5EEA;
// Data up to this size is stored as it is in a plain movie.
inline constexpr std::size_t ANNOTATION_RAW_LIMIT = 1024;
// Inflated annotation data past this size is refused.
inline constexpr std::size_t ANNOTATION_INFLATE_CAP = std::size_t(64) << 20;

// Why a save did not store the annotations; ok() when it did.
struct TSaveFault {
    enum class Kind {
        None,
        Place,    // the file or its folder could not be written
        Movie,    // the movie itself: `detail` says what is wrong with it
        KeptCopy, // the write broke off in the file: `detail` names the complete copy kept
    };
    Kind kind = Kind::None;
    std::string detail;
    bool ok() const { return kind == Kind::None; }
};

class TSwfEmbed {
public:
    TSwfEmbed();
    TSwfEmbed(const TSwfEmbed&) = delete;
    TSwfEmbed& operator=(const TSwfEmbed&) = delete;
    virtual ~TSwfEmbed();

    void SetMovie(const std::filesystem::path& FileName);
    // True when the movie holds an annotation tag; scans once per movie.
    bool Prepare();
    // The tag's data (empty when there is none), owned here, at position 0;
    // null on failure. The same stream until the next Commit.
    vcl::TMemoryStream* GetAnnotationStream();
    // With Write, stores the stream's content as the movie's annotation tag
    // (an empty stream removes the tag). Always lets go of the stream.
    bool Commit(bool Write);

    // Stores `data` as the annotations of `movie` (empty data removes the
    // tag) in one call, and says what stopped it.
    TSaveFault WriteAnnotations(const std::filesystem::path& movie, std::span<const std::uint8_t> data);

    std::function<void(std::int64_t Current, std::int64_t Total)> OnProgress;

    // What the last scan found, for the owner's messages and for tests.
    bool TagFound() const { return m_PayloadStart != 0; }
    // Why the last Commit(true) failed when the movie itself is at fault
    // (its tags), empty when it was the file or the disk.
    const std::string& MovieFault() const { return m_MovieFault; }
    // Why the last Commit(true) could not write the movie, when the write
    // failed half-way in the file itself: names the complete copy of the
    // new content that the next open puts in place. Empty otherwise.
    const std::string& KeptCopyFault() const { return m_KeptCopyFault; }
    bool TagCompressed() const { return m_Compressed != 0; }

private:
    bool Open();
    void Close(); // lets go of the file; the plain copy stays for the next use
    void DropWorkFile();
    bool WorkFileCurrent() const;
    void StampWorkFile();
    // Tag headers are read through a window of the file, not one call each.
    std::size_t ReadBuffered(std::int64_t pos, std::uint8_t* out, std::size_t n);
    bool Scan();
    bool ReadHeader();
    bool FindAnnotationTag();
    bool WriteTag(const std::vector<std::uint8_t>& data);

    std::filesystem::path m_MovieName;
    std::filesystem::path m_WorkFileName;
    std::unique_ptr<swf::ReadOnlyFile> m_SwfStream;
    std::unique_ptr<vcl::TMemoryStream> m_MemStream;
    std::int64_t m_FirstTag = 0;
    std::int64_t m_TagStart = 0;
    std::int64_t m_PayloadStart = 0;
    std::int64_t m_PayloadLength = 0;
    std::int64_t m_TagEnd = 0;
    std::int64_t m_EndTagStart = 0;
    std::uint8_t m_Compressed = 0;
    bool m_SourceCompressed = false;
    bool m_Scanned = false;
    bool m_WalkedToEnd = false; // the tags end exactly where the file does
    // The movie the plain copy was made from, as it was then.
    std::filesystem::path m_WorkSource;
    std::uintmax_t m_WorkSourceSize = 0;
    std::filesystem::file_time_type m_WorkSourceTime{};
    std::vector<std::uint8_t> m_Window;
    std::int64_t m_WindowStart = -1;
    std::string m_MovieFault;
    std::string m_KeptCopyFault;
};

} // namespace Vorlane::Mantaro::Drovane
