// The playing state: gotos forward and back, ticks of sprites, the frames
// entered for the scripting code, target paths and button hit tests.

#include "Tests/Player/RenderSupport.h"

#include "Tests/Player/ClipHandlerSupport.h"

using namespace rendertest;

namespace {

// Main timeline of four frames; frame 1 places a sprite "clip" of three
// frames; frame 3 removes it. Each main frame has a DoAction.
swf::SwfBuilder timelineMovie()
{
    // Counting frames from 0, the clip is placed in frame 0 and removed in frame 3, so it exists
    // in frames 0 to 2. The tests below rely on that span.
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    swf::Timeline inner;
    swf::Actions nothing;
    nothing.play();
    inner.placeObject2(swf::Place::of(1, 1)).doAction(nothing).showFrame();
    inner.showFrame();
    // The label is on the third inner frame, index 2.
    inner.frameLabel("last").showFrame();
    b.defineSprite(2, inner);
    swf::Place clip = swf::Place::of(2, 1);
    clip.name = "clip";
    // Within a frame the place or remove tag comes before the DoAction. The order matters to the
    // recording tests, which expect the root's action after the new clip's first frame.
    for (int f = 0; f < 4; ++f) {
        if (f == 0)
            b.placeObject2(clip);
        if (f == 3)
            b.removeObject2(1);
        swf::Actions a;
        // The frame's own number is the operand, so the action bytes differ from frame to frame.
        a.gotoFrame(static_cast<std::uint16_t>(f));
        b.doAction(a).showFrame();
    }
    return b;
}

TEST(MovieStage, TicksAdvanceTheMainTimelineAndEverySprite)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    flash::DisplayObject* clip = stage.find("/clip");
    // Constructing the stage has already entered frame 0, so the clip exists before the first
    // tick.
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->currentFrame(), 0);
    stage.nextFrame();
    EXPECT_EQ(stage.currentFrame(), 1);
    EXPECT_EQ(clip->currentFrame(), 1);
    // Stops the clip's timeline only; the next tick still moves the main one from 1 to 2.
    clip->stop();
    stage.nextFrame();
    EXPECT_EQ(stage.currentFrame(), 2);
    EXPECT_EQ(clip->currentFrame(), 1) << "a stopped sprite holds its frame";
    clip->play();
    stage.nextFrame();
    // The pointer held in clip is not used from here on, because the stage may have let go of the
    // removed instance.
    EXPECT_EQ(stage.find("/clip"), nullptr) << "frame 3 removed it";
    EXPECT_EQ(stage.find("clip"), nullptr);
}

TEST(MovieStage, MainTimelineLoopsOrStopsAtTheEnd)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage looping(m);
    // Starting on frame 0, four ticks reach 1, 2, 3 and then 0 again.
    for (int i = 0; i < 4; ++i)
        looping.nextFrame();
    EXPECT_EQ(looping.currentFrame(), 0);
    EXPECT_TRUE(looping.find("clip")) << "frame 0 placed the sprite again";

    flash::Stage once(m);
    once.setLoop(false);
    // Three ticks reach frame 3, the last. The other three have nowhere to go, so the playhead
    // stays and the stage reports that it is not playing.
    for (int i = 0; i < 6; ++i)
        once.nextFrame();
    EXPECT_EQ(once.currentFrame(), 3);
    EXPECT_FALSE(once.isPlaying());
}

TEST(MovieStage, GotoBackKeepsObjectsPlacedBeforeAndRebuildsTheRest)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    // Two ticks put both the main timeline and the clip on frame 2.
    stage.nextFrame();
    stage.nextFrame();
    flash::DisplayObject* clip = stage.find("clip");
    ASSERT_TRUE(clip);
    // Taken before the jump, to show that going back on the main timeline does not rewind a sprite
    // that survives it.
    const int clipFrame = clip->currentFrame();
    EXPECT_EQ(stage.gotoFrame(1), 1);
    EXPECT_EQ(stage.find("clip"), clip) << "the same instance, placed in frame 0, stays";
    EXPECT_EQ(clip->currentFrame(), clipFrame);
    // Going forward applies the removal in frame 3, so the jump back to frame 0 has to create the
    // clip anew.
    EXPECT_EQ(stage.gotoFrame(3), 3);
    EXPECT_EQ(stage.find("clip"), nullptr);
    EXPECT_EQ(stage.gotoFrame(0), 0);
    ASSERT_TRUE(stage.find("clip"));
    EXPECT_EQ(stage.find("clip")->currentFrame(), 0) << "a new instance starts at its first frame";
    // Frames run from 0 to 3, and the return value is the frame really reached, not the one asked
    // for.
    EXPECT_EQ(stage.gotoFrame(99), 3) << "clamped to the last frame";
}

TEST(MovieStage, EnteredFramesCarryTheirActionsInOrder)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    // Recording is off for a stage built from the movie alone, so the frames entered during
    // construction are not in the list: only the coming tick counts.
    stage.setRecordEnteredFrames(true);
    stage.nextFrame();
    std::vector<flash::EnteredFrame> entered = stage.takeEnteredFrames();
    ASSERT_EQ(entered.size(), 2u);
    // Timelines advance the newest instance first, the root last.
    EXPECT_EQ(entered[0].target->name(), "clip");
    EXPECT_EQ(entered[0].frame, 1);
    // The root has no name to compare, so it is recognised by address.
    EXPECT_EQ(entered[1].target.get(), &stage.root());
    EXPECT_EQ(entered[1].frame, 1);
    EXPECT_EQ(entered[1].data->actions.size(), 1u);
    EXPECT_FALSE(entered[1].jumped);
    // Taking the list also empties it, so each entry is handed out once.
    EXPECT_TRUE(stage.takeEnteredFrames().empty());

    // From frame 1 this passes over frame 2. Frame 3 removes the clip, which leaves the root as
    // the single entry.
    stage.gotoFrame(3);
    entered = stage.takeEnteredFrames();
    ASSERT_EQ(entered.size(), 1u) << "frames passed over by a goto are not entered";
    EXPECT_EQ(entered[0].frame, 3);
    EXPECT_TRUE(entered[0].jumped);

    stage.gotoFrame(0);
    entered = stage.takeEnteredFrames();
    // One entry for the root and one for the clip that frame 0 placed again. Construction, by
    // contrast, splits the root's frame in two around the clip.
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].target.get(), &stage.root()) << "a timeline's frame before its new objects' first frames";
    EXPECT_EQ(entered[1].target->name(), "clip");
    EXPECT_EQ(entered[1].frame, 0);
}

TEST(MovieStage, SpriteGotoAndTargetPaths)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    flash::DisplayObject* clip = stage.find("_root.clip");
    ASSERT_TRUE(clip);
    // Slash and dot notation lead to the same object.
    EXPECT_EQ(stage.find("/clip"), clip);
    EXPECT_EQ(stage.find("CLIP"), clip) << "names compare without letter case";
    // The second argument is the object a relative path starts from; without it the search starts
    // at the root.
    EXPECT_EQ(stage.find("..", clip), &stage.root());
    EXPECT_EQ(stage.find("_parent.clip", clip), clip);
    EXPECT_EQ(stage.find("/nothing"), nullptr);
    EXPECT_EQ(clip->targetPath(), "/clip");
    EXPECT_EQ(clip->timeline()->frameOfLabel("last"), 2);
    // This overload moves the timeline of the given object, here to the frame labelled "last" and
    // then back to the first.
    stage.gotoFrame(*clip, 2);
    EXPECT_EQ(clip->currentFrame(), 2);
    stage.gotoFrame(*clip, 0);
    EXPECT_EQ(clip->currentFrame(), 0);
}

TEST(MovieStage, ButtonHitTestAndStates)
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 20, 20), swf::Fill::solid(0xffff0000)));
    b.defineShape(2, swf::Shape::rectangle(rectPx(0, 0, 20, 20), swf::Fill::solid(0xff0000ff)));
    b.defineShape(3, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::solid(0xff000000)));
    // up: red; down: blue; hit area: a 40 x 40 square larger than both
    b.defineButton2(4, {{0x01, 1, 1, {}, {}}, {0x04, 2, 2, {}, {}}, {0x08, 3, 3, {}, {}}});
    swf::Timeline inner;
    swf::Place button = swf::Place::of(4, 1, swf::Matrix::translate(px(10), 0));
    button.name = "b";
    inner.placeObject2(button).showFrame();
    b.defineSprite(5, inner);
    // The shifts add up: 10 in the sprite and 40 on the stage put the button's origin at (50, 40).
    // Its pictures then cover x 50 to 70 and y 40 to 60, its hit area x 50 to 90 and y 40 to 80.
    swf::Place holder = swf::Place::of(5, 1, swf::Matrix::translate(px(40), px(40)));
    holder.name = "holder";
    b.placeObject2(holder).showFrame();
    auto m = parse(b.bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);

    // Hit testing takes stage pixels and has to undo both shifts: (85, 75) is (35, 35) in the
    // button's own space.
    auto hit = stage.hitTestButton(QPointF(85, 75));
    ASSERT_TRUE(hit) << "inside the hit area, outside the up picture";
    EXPECT_EQ(hit->targetPath(), "/holder/b");
    EXPECT_FALSE(stage.hitTestButton(QPointF(45, 45))) << "left of the button";
    EXPECT_FALSE(stage.hitTestButton(QPointF(95, 95)));

    // Renders the whole stage afresh on each call, so a state change shows in the next reading. A
    // new QImage has undefined contents, so the white expected further down must come from the
    // stage painting its background.
    auto pixel = [&stage](int x, int y) {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        stage.render(p, QRectF(0, 0, 100, 100));
        // Painting has to be finished before the image is read.
        p.end();
        return img.pixel(x, y);
    };
    EXPECT_EQ(pixel(55, 45), qRgb(255, 0, 0));
    // The state belongs to the instance that the hit test returned, not to the button's
    // definition.
    stage.setButtonState(*hit, flash::ButtonRecord::Down);
    EXPECT_EQ(pixel(55, 45), qRgb(0, 0, 255));
    EXPECT_EQ(pixel(85, 75), qRgb(255, 255, 255)) << "the hit area is never drawn";
}

TEST(MovieStage, ViewportMapsBackToStagePixels)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    // The middle of the 200 by 300 viewport must map to the middle of the 100 by 100 stage.
    // Scaling by 2 from the top left corner, without centring, would give y = 75.
    const QPointF p = stage.viewportToStage(QPointF(100, 150), QRectF(0, 0, 200, 300));
    EXPECT_NEAR(p.x(), 50, 1e-6);
    EXPECT_NEAR(p.y(), 50, 1e-6);
}

TEST(MovieStage, ConstructionRecordsTheFirstFramesWhenAsked)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    struct Case {
        bool record;
        // Three entries come from two timelines, because the root's frame 0 is split by the clip
        // it places.
        std::size_t entries;
    };
    for (const Case c : {Case{true, 3}, Case{false, 0}}) {
        // The second argument turns recording on before the first frames are entered;
        // setRecordEnteredFrames() can only be called after that.
        flash::Stage stage(m, c.record);
        std::vector<flash::EnteredFrame> entered = stage.takeEnteredFrames();
        ASSERT_EQ(entered.size(), c.entries) << "recording " << c.record;
        // Nothing was recorded, so there is no entry to index.
        if (c.entries == 0)
            continue;
        EXPECT_EQ(entered[0].target.get(), &stage.root()) << "the root's frame before those of what it placed";
        EXPECT_EQ(entered[0].frame, 0);
        // The entry points into the movie's own frame, so the movie has to outlive it.
        EXPECT_EQ(entered[0].data, &m->timeline().frames[0]);
        EXPECT_EQ(entered[0].data->actions.size(), 1u);
        // data names the whole frame, with its one action, while actionRange() is the part to run
        // for this entry. The first part ends at the place command, before any action.
        EXPECT_TRUE(entered[0].actionRange().empty()) << "its DoAction follows the place command";
        EXPECT_EQ(entered[1].target->name(), "clip");
        EXPECT_EQ(entered[1].frame, 0);
        EXPECT_EQ(entered[1].actionRange().size(), 1u) << "the sprite's own frame 0 action";
        EXPECT_EQ(entered[2].target.get(), &stage.root());
        EXPECT_EQ(entered[2].actionRange().size(), 1u) << "the root's DoAction, in file order after the clip's frame";
        EXPECT_TRUE(entered[2].continued);
        // The first two entries are placed and the third is continued, never both: the continued
        // one resumes a frame already entered.
        for (const auto& e : entered) {
            EXPECT_EQ(e.placed, !e.continued);
            EXPECT_FALSE(e.jumped);
        }
        // Later frames are recorded as before, and are not "placed".
        stage.nextFrame();
        entered = stage.takeEnteredFrames();
        ASSERT_EQ(entered.size(), 2u);
        EXPECT_FALSE(entered[0].placed);
        EXPECT_FALSE(entered[1].placed);
    }
    flash::Stage plain(m);
    EXPECT_TRUE(plain.takeEnteredFrames().empty()) << "the one-argument Stage records nothing";
}

namespace {

// Main timeline of 8 frames: a sprite "clip" of 6 frames placed on frame 0,
// and a blue square (defined just before frame 5) placed on frame 5.
swf::SwfBuilder growingMovie()
{
    // The sprite's 6 frames and the main timeline's 8 make 14 ShowFrame tags in the file. Ticking
    // from frame 0 keeps both playheads equal up to frame 5.
    swf::SwfBuilder b(6);
    b.stage(100, 100).setBackgroundColor(0xffffff);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1));
    for (int f = 0; f < 6; ++f)
        inner.showFrame();
    b.defineSprite(2, inner);
    swf::Place clip = swf::Place::of(2, 1);
    clip.name = "clip";
    b.placeObject2(clip);
    for (int f = 0; f < 8; ++f) {
        if (f == 5) {
            // Defined this late on purpose: a file cut before frame 5 does not know character 3 at
            // all.
            b.defineShape(3, swf::Shape::rectangle(rectPx(50, 50, 100, 100), swf::Fill::solid(0xff0000ff)));
            b.placeObject2(swf::Place::of(3, 2));
        }
        b.showFrame();
    }
    return b;
}

// The file cut just after the main timeline's frame `lastFrame` (from 0).
std::vector<std::uint8_t> cutAfterFrame(const swf::SwfBuilder& b, int lastFrame)
{
    const std::vector<std::uint8_t> all = b.bytes();
    // Tag code 1 is ShowFrame; the offsets include the tags nested in the sprite.
    const std::vector<std::size_t> shows = b.offsetsOf(1);
    // The sprite's six ShowFrames come first in the file.
    const std::size_t end = shows.at(6 + static_cast<std::size_t>(lastFrame)) + 2;
    return std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

TEST(MovieStage, ExtendGoesOnIntoTheNewFramesWithoutRestarting)
{
    const swf::SwfBuilder b = growingMovie();
    // Keeps frames 0 to 2 and ends right behind a ShowFrame, with no End tag.
    auto partial = parse(cutAfterFrame(b, 2));
    auto full = parse(b.bytes());
    ASSERT_TRUE(partial && full);
    ASSERT_EQ(partial->framesLoaded(), 3);
    ASSERT_EQ(full->framesLoaded(), 8);
    ASSERT_EQ(partial->character(3), nullptr);

    flash::Stage stage(partial, true);
    // Drops the entries from construction.
    stage.takeEnteredFrames();
    // Two ticks reach frame 2, the last one the shorter parse holds, so the next tick would have
    // nothing new to enter without extend().
    stage.nextFrame();
    stage.nextFrame();
    flash::DisplayObject* clip = stage.find("clip");
    ASSERT_TRUE(clip);
    ASSERT_EQ(stage.currentFrame(), 2);
    ASSERT_EQ(clip->currentFrame(), 2);
    stage.takeEnteredFrames();

    ASSERT_TRUE(stage.extend(full));
    // Gives up the test's own reference, so the shorter movie lives on only if something else
    // still holds it.
    partial.reset(); // nothing may point into the shorter parse any more
    EXPECT_EQ(&stage.movie(), full.get());
    EXPECT_EQ(stage.frameCount(), 8);
    EXPECT_EQ(stage.currentFrame(), 2) << "the playhead stays";
    EXPECT_EQ(stage.find("clip"), clip) << "the same instance";
    EXPECT_EQ(clip->currentFrame(), 2) << "the sprite did not restart";
    // The instance is kept but its timeline and character now come from the longer parse; pointers
    // into the old one would dangle once that is freed.
    EXPECT_EQ(clip->timeline(), &full->sprite(2)->timeline);
    EXPECT_EQ(clip->character(), full->character(2));

    stage.nextFrame();
    EXPECT_EQ(stage.currentFrame(), 3);
    EXPECT_EQ(clip->currentFrame(), 3);
    std::vector<flash::EnteredFrame> entered = stage.takeEnteredFrames();
    ASSERT_FALSE(entered.empty());
    // Comparing the address shows that the frame was taken from the longer movie, not merely one
    // with the same number.
    EXPECT_EQ(entered.back().data, &full->timeline().frames[3]) << "the root's timeline runs last";
    // Frames 4 and 5; the second of them places the blue square.
    stage.nextFrame();
    stage.nextFrame();
    ASSERT_EQ(stage.currentFrame(), 5);
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    stage.render(p, QRectF(0, 0, 100, 100));
    p.end();
    EXPECT_EQ(img.pixel(75, 75), qRgb(0, 0, 255)) << "a definition that only the longer parse holds";
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(MovieStage, ExtendRefusesWhatDoesNotContinueTheMovie)
{
    const swf::SwfBuilder b = growingMovie();
    auto full = parse(b.bytes());
    auto shorter = parse(cutAfterFrame(b, 2));
    // Differs from the full movie in its stage size only, so the refusal can have no other cause.
    // The version case below is built the same way.
    swf::SwfBuilder other = growingMovie();
    other.stage(200, 100);
    auto otherStage = parse(other.bytes());
    swf::SwfBuilder v5 = growingMovie();
    v5.version(5);
    auto otherVersion = parse(v5.bytes());
    ASSERT_TRUE(full && shorter && otherStage && otherVersion);
    struct Case {
        const char* what;
        std::shared_ptr<const flash::Movie> movie;
    };
    const Case cases[] = {{"no movie", nullptr}, {"fewer frames", shorter}, {"another stage size", otherStage},
        {"another version", otherVersion}};
    for (const Case& c : cases) {
        flash::Stage stage(full);
        // Moves off frame 0 first, so that a stage wrongly restarted by a refused movie would be
        // noticed.
        stage.nextFrame();
        flash::DisplayObject* clip = stage.find("clip");
        // A refusal must change nothing: movie, playhead and clip instance are compared with their
        // values before the call.
        EXPECT_FALSE(stage.extend(c.movie)) << c.what;
        EXPECT_EQ(&stage.movie(), full.get()) << c.what;
        EXPECT_EQ(stage.currentFrame(), 1) << c.what;
        EXPECT_EQ(stage.find("clip"), clip) << c.what;
    }
}

TEST(MovieStage, ClipActionRecordsParse)
{
    using cliptest::Handler;
    swf::Actions stop;
    stop.stop();
    swf::Actions play;
    play.play();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int version;
        std::vector<std::uint32_t> events;
        // Each action list here is one action byte and the terminating zero, hence the sizes of 2.
        std::vector<std::size_t> sizes; // of each record's actions
        std::uint8_t key = 0;           // of the last record
    };
    std::vector<std::uint8_t> truncated = cliptest::clipActionRecords({{0x1, stop}, {0x2, play}});
    // In version 6 the list ends with a four-byte zero word, so six bytes are that word and the
    // second record's two action bytes. The record still declares them, so it is dropped and the
    // first one kept.
    truncated.resize(truncated.size() - 6); // the second record's actions run past the end
    // Event flags are 16 bits wide up to version 5 and 32 bits from version 6. Release, 0x800,
    // fits both; key press, 0x20000, needs the wider form, and its key code is stored with the
    // record.
    const Case cases[] = {
        {"load and enter frame", cliptest::clipActionRecords({{0x1, stop}, {0x2, play}}), 6, {0x1, 0x2}, {2, 2}},
        {"release, version 5 words", cliptest::clipActionRecords({{0x800, stop}}, 5), 5, {0x800}, {2}},
        {"key press with its code", cliptest::clipActionRecords({{0x20000, play, 13}}), 6, {0x20000}, {2}, 13},
        {"a record running past the end", truncated, 6, {0x1}, {2}},
        {"nothing", {}, 6, {}, {}},
        {"only the reserved word", {0, 0}, 6, {}, {}},
    };
    for (const Case& c : cases) {
        const auto actions = flash::parseClipActions(flash::Bytes(c.bytes), c.version);
        ASSERT_EQ(actions.size(), c.events.size()) << c.what;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i].events, c.events[i]) << c.what;
            EXPECT_EQ(actions[i].actions.size(), c.sizes[i]) << c.what;
        }
        // back() needs a non-empty list. Records without a key press are expected to report a key
        // code of 0.
        if (!actions.empty()) {
            EXPECT_EQ(actions.back().keyCode, c.key) << c.what;
        }
    }
}

TEST(MovieStage, SpriteInstancesExposeTheirClipHandlers)
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 40, 40), swf::Fill::solid(0xffff0000)));
    swf::Timeline inner;
    inner.placeObject2(swf::Place::of(1, 1)).showFrame();
    b.defineSprite(2, inner);
    swf::Actions stop;
    stop.stop();
    // Tag 26 is PlaceObject2, passed as a ready-made body so that it can carry clip handlers.
    // There are two records, the first answering two events.
    b.tag(
        26, cliptest::placeWithHandlers(2, 1, "handled",
                {{flash::ClipAction::Load | flash::ClipAction::EnterFrame, stop}, {flash::ClipAction::Release, stop}}));
    // A second instance of the same sprite, without handlers, shows that they belong to the
    // placement and not to the definition.
    swf::Place plain = swf::Place::of(2, 2, swf::Matrix::translate(px(50), px(50)));
    plain.name = "plain";
    b.placeObject2(plain).showFrame();
    auto m = parse(b.bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m, true);

    flash::DisplayObject* handled = stage.find("handled");
    flash::DisplayObject* other = stage.find("plain");
    ASSERT_TRUE(handled && other);
    // Two records but three events: clipEvents() joins the flags of all records into one mask.
    EXPECT_EQ(handled->clipActions().size(), 2u);
    EXPECT_EQ(
        handled->clipEvents(), flash::ClipAction::Load | flash::ClipAction::EnterFrame | flash::ClipAction::Release);
    EXPECT_TRUE(other->clipActions().empty());

    struct EventCase {
        std::uint32_t events;
        std::size_t found;
    };
    // The stage is searched by event mask. EnterFrame is found although it shares its record with
    // Load, and MouseDown, which no instance handles, gives an empty list.
    for (const EventCase c : {EventCase{flash::ClipAction::EnterFrame, 1}, {flash::ClipAction::Release, 1},
             {flash::ClipAction::MouseDown, 0}}) {
        const auto found = stage.instancesWithClipEvents(c.events);
        ASSERT_EQ(found.size(), c.found) << c.events;
        if (c.found) {
            EXPECT_EQ(found[0].get(), handled);
        }
    }

    // A sprite with a release handler answers the mouse on its shapes like a button.
    struct HitCase {
        QPointF at;
        const char* expected; // instance name, or null for nothing
    };
    // The handled clip covers 0 to 40 and the plain one 50 to 90 on both axes. So (20, 20) hits
    // the first, (70, 70) lies on a sprite with no handler, and (45, 45) falls in the gap between
    // them.
    for (const HitCase c : {HitCase{{20, 20}, "handled"}, {{70, 70}, nullptr}, {{45, 45}, nullptr}}) {
        auto hit = stage.hitTestInteractive(c.at);
        if (c.expected) {
            ASSERT_TRUE(hit) << c.at.x();
            EXPECT_EQ(hit->name(), c.expected);
        } else {
            EXPECT_FALSE(hit) << c.at.x();
        }
    }
    EXPECT_FALSE(stage.hitTestButton(QPointF(20, 20))) << "buttons only";
}

} // namespace
