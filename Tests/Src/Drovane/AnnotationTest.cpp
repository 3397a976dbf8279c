// The annotation queue and its stream.

#include "Tests/Src/Drovane/AnnotationFixtures.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace drovanetest;

namespace {

// Builds one annotation as the stream holds it: position, description length and bytes, text
// length and bytes, then an object count of 0. The lengths come from the strings themselves, so a
// record made here is well formed apart from a negative position; tests that need a wrong length
// spell the bytes out with Hex instead.
Bytes Record(std::int32_t position, const std::string& description, const std::string& text)
{
    TMemoryStream s;
    s.WriteS32(position);
    s.WriteS32(static_cast<std::int32_t>(description.size()));
    s.WriteString(description);
    s.WriteS32(static_cast<std::int32_t>(text.size()));
    s.WriteString(text);
    s.WriteS32(0); // no objects
    return s.Bytes();
}

// The count is passed apart from the records so that the two can disagree: Stream(-1, {}) gives a
// bad count, and Stream(1, {}) announces one record whose bytes the caller appends by hand.
Bytes Stream(std::int32_t count, std::initializer_list<Bytes> records)
{
    TMemoryStream s;
    s.WriteS32(count);
    for (const auto& r : records)
        s.WriteBytes(r);
    return s.Bytes();
}

// Lists the frames in queue order, so comparing the result checks the sorting as well as the
// content.
std::vector<std::int32_t> Positions(const TFlashAnnotationQueue& q)
{
    std::vector<std::int32_t> out;
    for (int i = 0; i < q.Length(); ++i)
        out.push_back(q[i].Position);
    return out;
}

// Returns the text of the EAnnotationError that f raises. Another kind of exception is not caught
// and fails the test, and the fallback text matches none of the expected messages, so a call that
// wrongly succeeds shows up as a mismatch.
template <typename F> std::string Message(F&& f)
{
    try {
        f();
    } catch (const EAnnotationError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST(AnnotationStream, WrittenAndReadBack)
{
    // Declared before the queues that point to it, so it is destroyed after them.
    TestHost host;
    TFlashAnnotationQueue queue;
    queue.GraphicManager = &host;
    TMemoryStream empty;
    queue.SaveToStream(empty);
    // An empty queue still writes its count, four zero bytes, and nothing more.
    EXPECT_EQ(empty.Bytes(), Hex("00 00 00 00"));

    queue.Add(4, "Frame 5");
    TMemoryStream one;
    queue.SaveToStream(one);
    EXPECT_EQ(one.Bytes(), Stream(1, {Record(4, "Frame 5", "")}));
    // 4 bytes of count, then 4 for the position, 4 + 7 for the description, 4 for the empty text's
    // length and 4 for the object count: 27.
    EXPECT_EQ(one.Size(), 27u);

    // Any bytes, line breaks and bytes above 127 included, and every kind of object.
    QTemporaryDir dir;
    // The explicit lengths matter: built from the bare literal, the text below would end at its
    // zero byte after one character instead of holding 7. Frame 9 sorts behind frame 4, which is
    // why the annotation is looked up at index 1 after reading.
    auto& a = queue.Add(9, std::string("D\xE9sc\r\n", 6));
    a.Text = std::string("T\0xt\r\n\xFF", 7);
    AddEveryKind(a.Objects, host, dir);
    TMemoryStream all;
    queue.SaveToStream(all);

    TFlashAnnotationQueue back;
    back.GraphicManager = &host;
    // Saving leaves the stream's position behind the last byte, so reading has to start over from
    // the front.
    all.Rewind();
    back.LoadFromStream(all);
    ASSERT_EQ(back.Length(), 2);
    EXPECT_EQ(back[1].Description, a.Description);
    EXPECT_EQ(back[1].Text, a.Text);
    ASSERT_EQ(back[1].Objects.Count(), 9);
    // AddEveryKind adds the nine objects in the order of their type values, so the object at index
    // i must report type i. This shows that reading keeps both the order and the kind of the
    // objects.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(back[1].Objects[i]->GetType(), i);
    // Saving the read queue again and comparing bytes covers the object fields that are not
    // compared one by one above.
    TMemoryStream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), all.Bytes());
}

// One queue is used for all the loads, so each of them also has to get rid of what the load before
// it left there.
TEST(AnnotationStream, ReaderSortsAndRefuses)
{
    TestHost host;
    TFlashAnnotationQueue q;
    q.GraphicManager = &host;

    TMemoryStream unordered(Stream(3, {Record(7, "", ""), Record(2, "b", ""), Record(5, "", "c")}));
    q.LoadFromStream(unordered);
    EXPECT_EQ(Positions(q), (std::vector<std::int32_t>{2, 5, 7}));

    // The positions in kept are what the queue holds after the failed load: the records read
    // before the bad one stay, the earlier content does not.
    struct Case {
        const char* what;
        Bytes stream;
        std::string message;
        std::vector<std::int32_t> kept;
    };
    // In the first case frames 4 and 1 are taken before the second 4 is refused, which leaves {1,
    // 4}; in the third, frame 3 stays and -2 is refused. The hand-written bytes are little-endian:
    // position 1 followed by a description length of -1, or by an empty description and a text
    // length of -16.
    const Case cases[] = {
        {"duplicate frame", Stream(3, {Record(4, "", ""), Record(1, "", ""), Record(4, "", "")}),
            "'TFlashAnnotationQueue::Add()'\nThe frame referenced by 'FlashAnnotation'\nparam (to be added) already exists.",
            {1, 4}},
        {"negative count", Stream(-1, {}),
            "'TFlashAnnotationQueue::LoadFromStream()': Invalid 'Flash Frames count' field value read from input stream.",
            {}},
        {"negative frame", Stream(2, {Record(3, "", ""), Record(-2, "", "")}),
            "'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Frame Position' field value read from input stream.",
            {3}},
        {"negative description length", Concat({Stream(1, {}), Hex("01 00 00 00 ff ff ff ff")}),
            "'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Annotation Descriotion Length' field value read from "
            "input stream.",
            {}},
        {"negative text length", Concat({Stream(1, {}), Hex("01 00 00 00 00 00 00 00 f0 ff ff ff")}),
            "'TFlashAnnotation::LoadFromStream()': Invalid 'Flash Annotation Text Length' field value read from input "
            "stream.",
            {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream s(c.stream);
        EXPECT_EQ(Message([&] { q.LoadFromStream(s); }), c.message);
        EXPECT_EQ(Positions(q), c.kept);
    }

    // Lengths past the bytes there fail before anything is taken for them.
    TMemoryStream huge(Concat({Stream(1, {}), Hex("01 00 00 00 ff ff ff 7f 41")}));
    // The record claims a description of 0x7fffffff bytes, about 2 GB, with a single byte behind
    // it. The error is the stream's own, not an EAnnotationError, because the length is a valid
    // positive number.
    EXPECT_THROW(q.LoadFromStream(huge), vcl::StreamReadError);

    // Without a graphic manager nothing changes.
    q.Add(8, "kept");
    // The stream below is a valid empty queue, which would clear this one if it were read. A
    // length of 1 afterwards therefore shows that the manager is checked before the old content is
    // dropped.
    q.GraphicManager = nullptr;
    TMemoryStream any(Stream(0, {}));
    EXPECT_EQ(Message([&] { q.LoadFromStream(any); }),
        "'TFlashAnnotationQueue::CheckFGraphicManagerIsAssigned()': 'GraphicManager' property must be set.");
    EXPECT_EQ(q.Length(), 1);
}

// Cuts a valid stream at each possible length and expects an exception, wherever the cut falls: in
// a count, a length, a string or an object's data.
TEST(AnnotationStream, EveryTruncationFailsCleanly)
{
    TestHost host;
    QTemporaryDir dir;
    TFlashAnnotationQueue q;
    q.GraphicManager = &host;
    AddEveryKind(q.Add(3, "every kind").Objects, host, dir);
    q.Add(6, "second").Text = "text";
    TMemoryStream s;
    q.SaveToStream(s);
    const Bytes bytes = s.Bytes();
    // The bound leaves out n == bytes.size(), the one length that loads.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        TMemoryStream prefix(std::span<const std::uint8_t>(bytes.data(), n));
        TFlashAnnotationQueue r;
        r.GraphicManager = &host;
        EXPECT_THROW(r.LoadFromStream(prefix), std::runtime_error) << "prefix " << n;
        // A prefix lacks at least the last byte of the second annotation, so at most the first can
        // have been completed and added.
        EXPECT_LE(r.Length(), 1);
    }
}

// Walks one queue through lookup, insertion, refused calls and deletion; the steps build on each
// other, so their order matters.
TEST(AnnotationQueue, IndexAddAndDelete)
{
    TestHost host;
    TFlashAnnotationQueue q;
    q.GraphicManager = &host;
    // A frame that is not there gives -1, while a negative frame is an error of the caller and
    // raises.
    EXPECT_EQ(q.FindIndex(0), -1);
    EXPECT_EQ(Message([&] { q.FindIndex(-1); }),
        "'TFlashAnnotationQueue::FindIndex()': 'FramePosition'\nparam must be >= 0.");
    q.Add(10, "a");
    q.Add(30, "c");
    q.Add(20, "b");
    EXPECT_EQ(Positions(q), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(q.FindIndex(20), 1);
    EXPECT_EQ(q.FindIndex(25), -1);
    EXPECT_EQ(Message([&] { q.Add(20, "again"); }),
        "'TFlashAnnotationQueue::Add()'\nThe frame referenced by 'FlashAnnotation'\nparam (to be added) already exists.");
    EXPECT_EQ(Message([&] { q.Add(-1, "x"); }), "'TFlashAnnotationQueue::Add()': 'FramePosition' param must be >= 0.");
    // Neither the duplicate nor the negative frame may have changed the queue before it was
    // refused.
    EXPECT_EQ(q.Length(), 3);
    // Length() is the first index past the end, here 3 with valid indexes 0 to 2, so this checks
    // the upper bound exactly.
    EXPECT_EQ(Message([&] { q.DeleteIndex(q.Length()); }),
        "'TFlashAnnotationQueue::DeleteIndex()': 'FlashAnnotationIndex'\nparam specified is out of the queue's "
        "bounds.");
    EXPECT_EQ(Message([&] { q[-1]; }),
        "'TFlashAnnotationQueue::operator []': 'FlashAnnotationIndex'\nparam is out of the queue's bounds.");
    // Index 1 is frame 20, which was added last but sorted between the other two.
    q.DeleteIndex(1);
    EXPECT_EQ(Positions(q), (std::vector<std::int32_t>{10, 30}));

    // Objects shared with another holder outlive the annotation.
    QTemporaryDir dir;
    TGraphicObjectList manager;
    AddEveryKind(q[0].Objects, host, dir);
    q[0].Objects.CopyTo(manager);
    q.Clear();
    EXPECT_EQ(manager.Count(), 9);
    // A count of 1 means that clearing the queue released the annotation's references and left the
    // manager list's alone.
    EXPECT_EQ(manager[0]->GetRefCount(), 1);
}

// Each picture is small in the stream and large in memory, so the limit has to act on the decoded
// size. The test checks three things: some pictures decode, their sum stays within the budget, and
// the ones left out lose no data.
TEST(AnnotationStream, PicturesClaimingHugeSizesStayWithinTheStreamsBudget)
{
    TestHost host;
    // A small PNG that decodes to 4 MB, thirty times: 120 MB of pixels
    // from well under a megabyte of stream.
    QImage big(1000, 1000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QByteArray png;
    {
        // The buffer is closed at the end of the block, before the bytes are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(big.save(&buffer, "PNG"));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("big.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png);
    }
    host.picturePath = file.toStdString();
    TMemoryStream stream;
    {
        // The writing queue ends with this block, so the read below has only the stream to work
        // from.
        TFlashAnnotationQueue queue;
        queue.GraphicManager = &host;
        TFlashAnnotation& a = queue.Add(0, "pictures");
        for (int i = 0; i < 30; ++i) {
            ObjPtr<TPicture> picture(new TPicture(&host));
            Drag(*picture, 10, 10, 60, 60);
            ASSERT_TRUE(picture->IsValid());
            a.Objects.Add(picture.get());
        }
        queue.SaveToStream(stream);
    }
    TFlashAnnotationQueue read;
    read.GraphicManager = &host;
    stream.Rewind();
    read.LoadFromStream(stream);
    std::uint64_t decoded = 0;
    int shown = 0;
    const TGraphicObjectList& objects = read[0].Objects;
    for (int i = 0; i < objects.Count(); ++i) {
        // The cast needs no check because only TPicture objects were added to this annotation.
        const auto* picture = static_cast<const TPicture*>(objects[i]);
        decoded += static_cast<std::uint64_t>(picture->Image.sizeInBytes());
        shown += !picture->Image.isNull();
    }
    // Both bounds are needed: 0 shown would mean that the limit refuses everything, 30 that it
    // never took effect.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 30);
    EXPECT_LE(decoded, PictureBudgetFor(stream.Size()));
    // The pictures left undecoded are written back as they were.
    TMemoryStream again;
    read.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), stream.Bytes());
    // The budget applies only while a stream is read; none may remain current afterwards, or later
    // decoding would be charged to it.
    EXPECT_EQ(TPictureDecodeBudget::Current(), nullptr);
}

namespace {

// One side's annotations, written compactly: frame -> text and the x of
// each rectangle drawn on it (the rectangles differ by their place).
struct Side {
    // Frames count from zero. The x values must be listed in ascending order in the cases, since
    // Describe sorts them before the comparison.
    std::vector<std::tuple<std::int32_t, std::string, std::vector<int>>> items;
};

// Turns the compact form into a real queue. The description depends on the frame number alone, so
// it is equal on all sides and the merge cases differ only in text and objects.
void Fill(TFlashAnnotationQueue& q, TestHost& host, const Side& side)
{
    q.GraphicManager = &host;
    for (const auto& [frame, text, rectangles] : side.items) {
        TFlashAnnotation& a = q.Add(frame, "Frame " + std::to_string(frame + 1));
        a.Text = text;
        for (int x : rectangles) {
            // The holder keeps the object alive until the list has it, and gives up its own
            // reference at the end of each turn.
            ObjPtr<TGraphicObject> o(TGraphicObject::Create(GOT_RECTANGLE, &host));
            Drag(*o, x, 10, x + 30, 40);
            a.Objects.Add(o.get());
        }
    }
}

// The reverse of Fill, without the description. A rectangle is known by its left edge, which is
// the x that Fill dragged from.
Side Describe(const TFlashAnnotationQueue& q)
{
    Side out;
    for (int i = 0; i < q.Length(); ++i) {
        std::vector<int> xs;
        for (int k = 0; k < q[i].Objects.Count(); ++k)
            xs.push_back(q[i].Objects[k]->FRect.Left);
        // Sorted so that the cases do not depend on the order in which the merge appends the
        // objects of the two sides.
        std::sort(xs.begin(), xs.end());
        out.items.emplace_back(q[i].Position, q[i].Text, xs);
    }
    return out;
}

} // namespace

// Another program saved the movie since it was read here: what each side
// changed since then is kept, frame by frame.
TEST(AnnotationMerge, EachSidesChangesSurvive)
{
    struct Case {
        const char* name;
        Side base, ours, theirs, merged;
    };
    // The base decides what counts as a change. With base {10}, ours {10, 70} and theirs {10, 90}
    // the result is {10, 70, 90}: the shared rectangle is not doubled. Two new texts are joined
    // with a line break, ours first. A deletion holds only if the other side left the frame as it
    // was; an edited frame comes back.
    const std::vector<Case> cases = {
        {"only they added", {{{1, "a", {}}}}, {{{1, "a", {}}}}, {{{1, "a", {}}, {4, "t", {50}}}},
            {{{1, "a", {}}, {4, "t", {50}}}}},
        {"each added another frame", {}, {{{2, "o", {10}}}}, {{{5, "t", {50}}}}, {{{2, "o", {10}}, {5, "t", {50}}}}},
        {"only they drew", {{{1, "a", {10}}}}, {{{1, "a", {10}}}}, {{{1, "a", {10, 90}}}}, {{{1, "a", {10, 90}}}}},
        {"only we drew", {{{1, "a", {10}}}}, {{{1, "a", {10, 70}}}}, {{{1, "a", {10}}}}, {{{1, "a", {10, 70}}}}},
        {"both drew on one frame", {{{1, "a", {10}}}}, {{{1, "a", {10, 70}}}}, {{{1, "a", {10, 90}}}},
            {{{1, "a", {10, 70, 90}}}}},
        {"both wrote on one frame", {{{1, "a", {}}}}, {{{1, "ours", {}}}}, {{{1, "theirs", {}}}},
            {{{1, "ours\r\ntheirs", {}}}}},
        {"they deleted what we kept", {{{1, "a", {}}, {3, "b", {}}}}, {{{1, "a", {}}, {3, "b", {}}}}, {{{1, "a", {}}}},
            {{{1, "a", {}}}}},
        {"they deleted what we edited", {{{3, "b", {}}}}, {{{3, "b", {20}}}}, {}, {{{3, "b", {20}}}}},
        {"we deleted what they edited", {{{3, "b", {}}}}, {}, {{{3, "b", {20}}}}, {{{3, "b", {20}}}}},
        {"we deleted what they kept", {{{3, "b", {}}}}, {}, {{{3, "b", {}}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        TFlashAnnotationQueue base, ours, theirs;
        Fill(base, host, c.base);
        Fill(ours, host, c.ours);
        Fill(theirs, host, c.theirs);
        // The result is written into ours, the first argument, so that is the queue to describe
        // afterwards.
        MergeAnnotations(ours, base, theirs, &host);
        const Side merged = Describe(ours);
        EXPECT_EQ(merged.items, c.merged.items);
    }
}
