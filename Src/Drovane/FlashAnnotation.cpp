/*
 * Keeps annotations tied to movie frames in a queue sorted by frame, reads and writes them as a
 * binary stream, and merges two edited queues against a base queue. The order, with at most one
 * entry per frame, is kept by Add and relied on by the binary search behind each lookup by frame.
 * The saved form also serves the merge, which compares annotations and objects by their bytes and
 * copies annotations by saving and loading them again. GraphicManager must be set before a queue
 * is loaded.
 */
#include "Src/Drovane/FlashAnnotation.h"

#include "Platform/Core/Assert.h"

#include <algorithm>

namespace Vorlane::Mantaro::Drovane {

using vcl::TMemoryStream;

TFlashAnnotation::TFlashAnnotation(std::int32_t APosition, std::string ADescription, std::string AText)
    : Position(APosition), Description(std::move(ADescription)), Text(std::move(AText))
{
    // -1 stands for no frame, and Clear puts it back. A stream cannot bring it in, since
    // LoadFromStream rejects negative positions.
    MZR_ASSERT(APosition >= -1);
}

TFlashAnnotation::~TFlashAnnotation()
{
    Clear();
}

void TFlashAnnotation::Clear()
{
    Position = -1;
    Description.clear();
    Text.clear();
    Objects.Clear();
}

void TFlashAnnotation::LoadFromStream(TMemoryStream& stream, vcl::IGraphicHost* GraphicManager)
{
    MZR_ASSERT(GraphicManager != nullptr);
    Clear();
    const std::int32_t position = stream.ReadS32();
    // Clear has already run, so a throw from here on leaves the old contents gone and just the
    // fields read so far in place.
    if (position < 0)
        throw EAnnotationError("'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Frame Position' field value read "
                               "from input stream.");
    Position = position;
    const std::int32_t descriptionLength = stream.ReadS32();
    if (descriptionLength < 0)
        throw EAnnotationError("'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Annotation Descriotion Length' "
                               "field value read from input stream.");
    // Lengths are checked against the bytes really there before anything is taken.
    Description = stream.ReadString(static_cast<std::uint64_t>(descriptionLength));
    const std::int32_t textLength = stream.ReadS32();
    if (textLength < 0)
        throw EAnnotationError("'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Annotation Text Length' field "
                               "value read from input stream.");
    Text = stream.ReadString(static_cast<std::uint64_t>(textLength));
    Objects.LoadFromStream(stream, GraphicManager);
}

void TFlashAnnotation::SaveToStream(TMemoryStream& stream) const
{
    MZR_ASSERT(IsValid());
    stream.WriteS32(Position);
    // The length counts bytes, not characters, and must come right before its string, because
    // LoadFromStream needs it to know how much to read. Position 7 with description "ab" gives 7,
    // then 2, then the string.
    stream.WriteS32(static_cast<std::int32_t>(Description.size()));
    stream.WriteString(Description);
    stream.WriteS32(static_cast<std::int32_t>(Text.size()));
    stream.WriteString(Text);
    Objects.SaveToStream(stream);
}

// ---- TFlashAnnotationQueue ----

std::uint64_t PictureBudgetFor(std::uint64_t streamBytes)
{
    // The fixed part leaves room for pictures even in a tiny stream. For 1,048,576 bytes the
    // result is 67,108,864 + 33,554,432 = 100,663,296.
    return (std::uint64_t(64) << 20) + 32 * streamBytes;
}

TFlashAnnotationQueue::~TFlashAnnotationQueue()
{
    GraphicManager = nullptr;
    Clear();
}

// A const queue still hands out an editable annotation. Its Position must not be changed through
// the reference, because nothing sorts the queue again.
TFlashAnnotation& TFlashAnnotationQueue::operator[](int FlashAnnotationIndex) const
{
    if (FlashAnnotationIndex < 0 || FlashAnnotationIndex >= Length())
        throw EAnnotationError("'TFlashAnnotationQueue::operator []': 'FlashAnnotationIndex'\nparam is out of the "
                               "queue's bounds.");
    TFlashAnnotation* a = m_items[static_cast<std::size_t>(FlashAnnotationIndex)].get();
    MZR_ASSERT(a != nullptr && a->IsValid());
    return *a;
}

// On a miss, returns -1 and leaves `low` at the first entry with a later frame, where Add inserts.
// With frames 10, 20, 30 and a search for 25, mid 1 moves low to 2, mid 2 drops high to 1, and low
// stays 2.
int TFlashAnnotationQueue::Search(std::int32_t FramePosition, int& low) const
{
    low = 0;
    int high = Length() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const std::int32_t at = m_items[static_cast<std::size_t>(mid)]->Position;
        if (at == FramePosition)
            return mid;
        if (FramePosition < at)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

int TFlashAnnotationQueue::FindIndex(std::int32_t FramePosition) const
{
    // With negative frames refused here, a result of -1 can just mean that the frame has no
    // annotation.
    if (FramePosition < 0)
        throw EAnnotationError("'TFlashAnnotationQueue::FindIndex()': 'FramePosition'\nparam must be >= 0.");
    int low = 0;
    return Search(FramePosition, low);
}

void TFlashAnnotationQueue::Add(std::unique_ptr<TFlashAnnotation> FlashAnnotation)
{
    MZR_ASSERT(FlashAnnotation != nullptr);
    MZR_ASSERT(FlashAnnotation->IsValid());
    int low = 0;
    if (Search(FlashAnnotation->Position, low) >= 0)
        throw EAnnotationError("'TFlashAnnotationQueue::Add()'\nThe frame referenced by 'FlashAnnotation'\nparam (to "
                               "be added) already exists.");
    // Inserting at `low` keeps the order without sorting. For a frame later than the rest, low
    // equals Length() and this appends.
    m_items.insert(m_items.begin() + low, std::move(FlashAnnotation));
}

TFlashAnnotation& TFlashAnnotationQueue::Add(std::int32_t FramePosition, const std::string& Description)
{
    MZR_ASSERT(IsValid());
    if (FramePosition < 0)
        throw EAnnotationError("'TFlashAnnotationQueue::Add()': 'FramePosition' param must be >= 0.");
    auto annotation = std::make_unique<TFlashAnnotation>(FramePosition, Description);
    // Taken before the move below empties the pointer. The object itself stays where it is, so the
    // reference holds until the entry is deleted.
    TFlashAnnotation& ref = *annotation;
    Add(std::move(annotation));
    return ref;
}

void TFlashAnnotationQueue::DeleteIndex(int FlashAnnotationIndex)
{
    if (FlashAnnotationIndex < 0 || FlashAnnotationIndex >= Length())
        throw EAnnotationError("'TFlashAnnotationQueue::DeleteIndex()': 'FlashAnnotationIndex'\nparam specified is out "
                               "of the queue's bounds.");
    // Later entries move down by one, so indexes found before this call may no longer fit.
    m_items.erase(m_items.begin() + FlashAnnotationIndex);
}

void TFlashAnnotationQueue::Clear()
{
    m_items.clear();
}

void TFlashAnnotationQueue::CheckFGraphicManagerIsAssigned() const
{
    if (!GraphicManager)
        throw EAnnotationError("'TFlashAnnotationQueue::CheckFGraphicManagerIsAssigned()': 'GraphicManager' property "
                               "must be set.");
}

void TFlashAnnotationQueue::LoadFromStream(TMemoryStream& stream)
{
    // Checked before Clear, so a queue without a manager throws with its entries intact.
    CheckFGraphicManagerIsAssigned();
    Clear();
    // The pictures' pixels are bounded by the stream's size.
    vcl::TPictureDecodeBudget budget(PictureBudgetFor(stream.Size()));
    const std::int32_t count = stream.ReadS32();
    if (count < 0)
        throw EAnnotationError("'TFlashAnnotationQueue::LoadFromStream()': Invalid 'Flash Frames count' field value "
                               "read from input stream.");
    for (std::int32_t i = 0; i < count; ++i) {
        auto annotation = std::make_unique<TFlashAnnotation>();
        annotation->LoadFromStream(stream, GraphicManager);
        // Add puts entries in order whatever their order in the stream: frames 30, 10 load as 10,
        // 30. A repeated frame throws, with the entries before it still in the queue.
        Add(std::move(annotation));
    }
    MZR_ASSERT(IsValid());
}

void TFlashAnnotationQueue::SaveToStream(TMemoryStream& stream) const
{
    MZR_ASSERT(IsValid());
    stream.WriteS32(Length());
    for (const auto& a : m_items) {
        MZR_ASSERT(a && a->IsValid());
        a->SaveToStream(stream);
    }
}

std::vector<std::uint8_t> AnnotationBytes(const TFlashAnnotation& annotation)
{
    TMemoryStream stream;
    annotation.SaveToStream(stream);
    return stream.TakeBytes();
}

namespace {

std::unique_ptr<TFlashAnnotation> CopyOf(const TFlashAnnotation& annotation, vcl::IGraphicHost* host)
{
    TMemoryStream stream(AnnotationBytes(annotation));
    auto copy = std::make_unique<TFlashAnnotation>();
    copy->LoadFromStream(stream, host);
    return copy;
}

std::vector<std::uint8_t> ObjectBytes(const vcl::TGraphicObject& object)
{
    TMemoryStream stream;
    object.SaveToStream(stream);
    return stream.TakeBytes();
}

const TFlashAnnotation* At(const TFlashAnnotationQueue& queue, std::int32_t frame)
{
    const int i = queue.FindIndex(frame);
    return i >= 0 ? &queue[i] : nullptr;
}

bool Same(const TFlashAnnotation* a, const TFlashAnnotation* b)
{
    // A missing annotation equals just another missing one, so adding or deleting counts as a
    // change.
    if (!a || !b)
        return a == b;
    return AnnotationBytes(*a) == AnnotationBytes(*b);
}

} // namespace

void MergeAnnotations(TFlashAnnotationQueue& ours, const TFlashAnnotationQueue& base,
    const TFlashAnnotationQueue& theirs, vcl::IGraphicHost* host)
{
    // Gathered up front because the loop adds to and deletes from `ours`. Sorting must come first,
    // as std::unique drops only neighbouring duplicates.
    std::vector<std::int32_t> frames;
    for (const TFlashAnnotationQueue* q : {static_cast<const TFlashAnnotationQueue*>(&ours), &base, &theirs})
        for (int i = 0; i < q->Length(); ++i)
            frames.push_back((*q)[i].Position);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (const std::int32_t frame : frames) {
        const TFlashAnnotation* b = At(base, frame);
        const TFlashAnnotation* t = At(theirs, frame);
        // Looked up anew for each frame, since earlier rounds may have shifted the indexes.
        const int oi = ours.FindIndex(frame);
        TFlashAnnotation* o = oi >= 0 ? &ours[oi] : nullptr;
        if (Same(t, b))
            continue; // not changed there: ours stands
        // The old entry has to go before the copy is added, because Add throws on a frame already
        // taken. With `t` null the deletion made there is carried over.
        if (Same(o, b) || !o) {
            // Changed only there, or deleted here but edited there.
            if (o)
                ours.DeleteIndex(oi);
            if (t)
                ours.Add(CopyOf(*t, host));
            continue;
        }
        if (!t)
            continue; // deleted there, edited here: the edit stays
        // Edited on both sides: ours, with what theirs added.
        auto their = CopyOf(*t, host);
        // Objects are compared by saved bytes, so separate objects with equal contents count as
        // one and are not added twice.
        std::vector<std::vector<std::uint8_t>> have;
        for (int i = 0; i < o->Objects.Count(); ++i)
            have.push_back(ObjectBytes(*o->Objects[i]));
        for (int i = 0; i < their->Objects.Count(); ++i)
            if (std::find(have.begin(), have.end(), ObjectBytes(*their->Objects[i])) == have.end())
                o->Objects.Add(their->Objects[i]);
        // Text left as in the base is not appended. From base "a", ours "b" and theirs "c" come
        // "b" and "c" on separate lines; had theirs stayed "a", ours would remain "b".
        if (their->Text != o->Text && (!b || their->Text != b->Text))
            o->Text += (o->Text.empty() ? "" : "\r\n") + their->Text;
    }
}

} // namespace Vorlane::Mantaro::Drovane
