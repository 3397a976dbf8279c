// What scripts do to the display list, done by the Stage itself: depths
// swapped, clips taken off and parked for their unload handlers, clips a
// script places and the instances their first frames place, duplicates.

#include "Tests/Player/RenderSupport.h"

#include <algorithm>
#include <utility>

using namespace rendertest;

namespace {

// The root places sprites "a" (depth 1) and "b" (depth 2) of character 2,
// each of which places a square; character 3 is a sprite holding one of 2.
std::shared_ptr<const flash::Movie> twoClips()
{
    // Two nested timelines of one frame each: the square timeline places shape 1, the holder
    // places character 2. A clip made from character 3 therefore brings a second sprite with it in
    // its first frame.
    swf::Timeline square, holder;
    square.placeObject2(swf::Place::of(1, 1)).showFrame();
    holder.placeObject2(swf::Place::of(2, 1)).showFrame();
    swf::SwfBuilder b(8);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    b.defineSprite(2, square);
    b.defineSprite(3, holder);
    // Both clips show the same character, so only name and depth tell them apart.
    for (const auto& [name, depth] : {std::pair<const char*, std::uint16_t>{"a", 1}, {"b", 2}}) {
        swf::Place p = swf::Place::of(2, depth);
        p.name = name;
        b.placeObject2(p);
    }
    b.showFrame();
    return parse(b.bytes());
}

TEST(StageScriptOperations, SwappedDepthsKeepTheDisplayListInStep)
{
    auto m = twoClips();
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    flash::DisplayObject* a = stage.find("/a");
    flash::DisplayObject* b = stage.find("/b");
    ASSERT_TRUE(a && b);
    // The cases build on each other. From a=1, b=2, moving a to 2 trades them to a=2, b=1; moving
    // a to the free 5 leaves b at 1; moving b to 5 trades again, giving a=1, b=5.
    struct Case {
        flash::DisplayObject* moved;
        int to;
        int aDepth, bDepth;
    };
    // Onto the other (they trade places), then onto a free depth (the old one empties).
    for (const Case& c : {Case{a, 2, 2, 1}, Case{a, 5, 5, 1}, Case{b, 5, 1, 5}}) {
        ASSERT_TRUE(stage.swapDepth(*c.moved, c.to));
        EXPECT_EQ(a->depth(), c.aDepth);
        EXPECT_EQ(b->depth(), c.bDepth);
        const auto& kids = stage.root().children();
        EXPECT_EQ(kids.size(), 2u);
        for (const auto& [depth, child] : kids)
            EXPECT_EQ(child->depth(), depth) << "each child sits at the depth it answers";
    }
    // Names still lead to the same objects, so a swap changes depths and makes no new clips.
    EXPECT_EQ(stage.find("/a"), a);
    EXPECT_EQ(stage.find("/b"), b);
}

TEST(StageScriptOperations, ARemovedClipWaitsForItsUnloadHandlersThenLeaves)
{
    auto m = twoClips();
    ASSERT_TRUE(m);
    flash::Stage stage(m, true);
    // Only "a" counts as having unload handlers, so the two removals below take the two different
    // ways out.
    stage.setHearsUnload([](const flash::DisplayObject& o) { return o.name() == "a"; });
    (void)stage.takeEnteredFrames();
    // These shared handles keep both objects alive once the list lets go of them; the raw pointers
    // from find would not, and the checks below still question them off the stage.
    const std::shared_ptr<flash::DisplayObject> a = stage.handleOf(*stage.find("/a"));
    const std::shared_ptr<flash::DisplayObject> b = stage.handleOf(*stage.find("/b"));
    stage.remove(*a);
    stage.remove(*b);
    EXPECT_TRUE(a->parked() && a->isOnStage()) << "one with unload handlers waits, parked";
    // A negative depth keeps the parked clip clear of depths 1 and 2, where the timeline places
    // its own.
    EXPECT_LT(a->depth(), 0);
    EXPECT_FALSE(b->isOnStage()) << "one without leaves at once";
    const std::vector<std::shared_ptr<flash::DisplayObject>> removed = stage.takeRemoved();
    EXPECT_NE(std::find(removed.begin(), removed.end(), a), removed.end());
    EXPECT_TRUE(stage.takeRemoved().empty()) << "taken once";
    stage.stop(); // the frame does not place them again
    stage.nextFrame();
    EXPECT_TRUE(a->isOnStage()) << "still waiting: it has not heard its handlers";
    // Marking alone does not take the clip off; the next frame does, once it finds the mark.
    // Without the mark the clip outlives the frame, as the check above shows.
    stage.markUnloaded(a);
    stage.nextFrame();
    EXPECT_FALSE(a->isOnStage()) << "heard them: it leaves with the next frame";
    EXPECT_TRUE(stage.root().children().empty());
}

TEST(StageScriptOperations, PlacedSinceListsAScriptsClipAndWhatItsFirstFramePlaces)
{
    auto m = twoClips();
    ASSERT_TRUE(m);
    flash::Stage stage(m, true);
    (void)stage.takeEnteredFrames();
    // The mark remembers how far the record of entered clips has come, so a later placedSince
    // answers only with what was placed after it.
    const std::size_t mark = stage.enteredMark();
    EXPECT_TRUE(stage.placedSince(mark).empty());
    // Character 3 is used because its first frame places another sprite. Two clips are expected
    // from one call: the made one and the sprite of character 2 inside it. The square that sprite
    // places is a shape and is not listed.
    const std::shared_ptr<flash::DisplayObject> made =
        stage.placeByScript(stage.root(), m->character(3), "made", 16384);
    ASSERT_TRUE(made);
    EXPECT_EQ(stage.find("/made"), made.get());
    const std::vector<std::shared_ptr<flash::DisplayObject>> placed = stage.placedSince(mark);
    ASSERT_EQ(placed.size(), 2u);
    // The order of the two is left open: the flag finds which entry is the made clip, and the
    // other must be its child.
    const bool madeFirst = placed[0] == made;
    EXPECT_EQ(placed[madeFirst ? 0 : 1], made);
    EXPECT_EQ(placed[madeFirst ? 1 : 0]->parent(), made.get()) << "the sprite its first frame places";
    EXPECT_TRUE(stage.placedSince(stage.enteredMark()).empty());
}

TEST(StageScriptOperations, ADuplicateTakesItsOriginalsLookAndACopyOfItsDrawing)
{
    auto m = twoClips();
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    flash::DisplayObject& a = *stage.find("/a");
    // Twice as wide, three times as high, moved by 40 and 60: each number differs from the
    // identity, so a copy that missed one would show.
    a.setMatrixByScript(QTransform(2, 0, 0, 3, 40, 60));
    flash::ColorTransform cx;
    cx.am = 0.5;
    a.setColorTransformByScript(cx);
    a.setVisible(false);
    // One running total is shared by the drawings. The 48 bytes added to the original count here
    // at once, and the copy adds its own 48, which makes the 96 below.
    const auto total = std::make_shared<std::size_t>(0);
    a.drawingToChange(total).bytes.add(48);
    const std::shared_ptr<flash::DisplayObject> copy =
        stage.placeByScript(stage.root(), m->character(2), "copy", 16385);
    ASSERT_TRUE(copy);
    // The answer is the size of the drawing copied, 48 bytes, not the total.
    EXPECT_EQ(stage.copyLook(*copy, a), 48u);
    EXPECT_EQ(copy->matrix(), a.matrix());
    EXPECT_EQ(copy->colorTransform().am, 0.5);
    EXPECT_FALSE(copy->visible());
    ASSERT_TRUE(copy->drawing());
    EXPECT_NE(copy->drawing(), a.drawing()) << "a copy of its own";
    EXPECT_EQ(*total, 96u) << "both drawings are counted";
}

// The list's own operations, on objects no Stage made: whichever way a
// child comes to a depth, it answers that depth and its parent, and the
// depth it left holds nothing.
TEST(StageScriptOperations, AChildAnswersTheDepthAndParentOfItsPlaceInTheList)
{
    auto parent = std::make_shared<flash::DisplayObject>();
    auto a = std::make_shared<flash::DisplayObject>();
    auto b = std::make_shared<flash::DisplayObject>();
    auto inStep = [&](const char* step) {
        for (const auto& [depth, child] : parent->children()) {
            EXPECT_EQ(child->depth(), depth) << step;
            EXPECT_EQ(child->parent(), parent.get()) << step;
        }
    };
    parent->placeChild(3, a);
    parent->placeChild(7, b);
    inStep("placed");
    // Moving from 3 to -4 takes the entry out of its old place, so the iterator passed in can't be
    // used to go on. The returned one stands at 7, the next child, which lets a loop over the
    // children continue.
    auto next = parent->moveChild(parent->children().find(3), -4);
    EXPECT_TRUE(next == parent->children().find(7)) << "the one after its old place";
    EXPECT_EQ(parent->children().count(3), 0u);
    inStep("moved to a free depth");
    // Depth -4 is taken by a, so the two trade: b goes from 7 to -4 and a from -4 to 7. Both count
    // as set by script, including the one that was only pushed aside.
    ASSERT_TRUE(parent->swapChildDepth(*b, -4));
    EXPECT_EQ(b->depth(), -4);
    EXPECT_EQ(a->depth(), 7);
    EXPECT_TRUE(a->depthSetByScript() && b->depthSetByScript());
    inStep("swapped");
    EXPECT_FALSE(parent->swapChildDepth(flash::DisplayObject(), 99)) << "nothing at its depth here";
    parent->takeChildOff(parent->children().find(7));
    EXPECT_EQ(parent->children().size(), 1u);
    inStep("taken off");
}

} // namespace
