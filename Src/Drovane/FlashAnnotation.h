#pragma once
// The annotations of one movie: at most one per frame, each with a short
// description, a free text and the graphic objects drawn on that frame, kept
// in ascending frame order; and their byte form, the annotation stream.

#include "Vcl/GraphicManager/GraphicObject.h"
#include "Vcl/GraphicManager/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vorlane::Mantaro::Drovane {

// Failures of the annotation classes, with their fixed texts.
class EAnnotationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoded pixels the pictures of a stream of that many bytes may take:
// 64 MB and 32 bytes for each byte of the stream. Pictures past it are kept
// undecoded (and written back as they were).
std::uint64_t PictureBudgetFor(std::uint64_t streamBytes);

class TFlashAnnotation {
public:
    // APosition is -1 (empty) or a frame, 0 first.
    explicit TFlashAnnotation(std::int32_t APosition = -1, std::string ADescription = {}, std::string AText = {});
    TFlashAnnotation(const TFlashAnnotation&) = delete;
    TFlashAnnotation& operator=(const TFlashAnnotation&) = delete;
    virtual ~TFlashAnnotation();

    bool IsValid() const { return Position >= 0; }
    void Clear();
    // One annotation record. Throws EAnnotationError for negative fields and
    // the stream's errors for missing or damaged bytes.
    void LoadFromStream(vcl::TMemoryStream& stream, vcl::IGraphicHost* GraphicManager);
    void SaveToStream(vcl::TMemoryStream& stream) const;

    std::int32_t Position = -1;
    std::string Description; // 8-bit text, any bytes
    std::string Text;
    vcl::TGraphicObjectList Objects;
};

class TFlashAnnotationQueue {
public:
    TFlashAnnotationQueue() = default;
    TFlashAnnotationQueue(const TFlashAnnotationQueue&) = delete;
    TFlashAnnotationQueue& operator=(const TFlashAnnotationQueue&) = delete;
    virtual ~TFlashAnnotationQueue();

    int Length() const { return static_cast<int>(m_items.size()); }
    TFlashAnnotation& operator[](int FlashAnnotationIndex) const;
    // -1 when no annotation is on that frame.
    int FindIndex(std::int32_t FramePosition) const;
    // Takes the annotation over and inserts it at its sorted place.
    void Add(std::unique_ptr<TFlashAnnotation> FlashAnnotation);
    TFlashAnnotation& Add(std::int32_t FramePosition, const std::string& Description);
    void DeleteIndex(int FlashAnnotationIndex);
    void Clear();
    void CheckFGraphicManagerIsAssigned() const;
    bool IsValid() const { return GraphicManager != nullptr; }
    // Replaces the content by the annotations of an annotation stream. On a
    // failure the annotations read before the failing record stay.
    void LoadFromStream(vcl::TMemoryStream& stream);
    void SaveToStream(vcl::TMemoryStream& stream) const;

    // Handed to the object lists when they read objects; not owned.
    vcl::IGraphicHost* GraphicManager = nullptr;

private:
    // Binary search; the index of a match, else -1 with `low` at the place
    // where the frame belongs.
    int Search(std::int32_t FramePosition, int& low) const;

    std::vector<std::unique_ptr<TFlashAnnotation>> m_items;
};

// The annotation record's bytes: two annotations are the same when these are.
std::vector<std::uint8_t> AnnotationBytes(const TFlashAnnotation& annotation);

// Brings into `ours` (the annotations edited here) what another program
// saved into the file since `base` (the annotations as this program last
// read or saved them) was read; `theirs` is what the file holds now. Frame by
// frame: a side that did not change takes the other's; when both changed,
// nothing is lost: a deletion gives way to an edit, and two edits keep ours
// with their objects and text added. Objects are read anew for `host`.
void MergeAnnotations(TFlashAnnotationQueue& ours, const TFlashAnnotationQueue& base,
    const TFlashAnnotationQueue& theirs, vcl::IGraphicHost* host);

} // namespace Vorlane::Mantaro::Drovane
