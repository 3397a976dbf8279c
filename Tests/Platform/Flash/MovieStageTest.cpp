// The playing state: gotos forward and back, ticks of sprites, the frames
// entered for the scripting code, target paths and button hit tests.

#include "RenderSupport.h"

using namespace rendertest;

namespace {

// Main timeline of four frames; frame 1 places a sprite "clip" of three
// frames; frame 3 removes it. Each main frame has a DoAction.
swf::SwfBuilder timelineMovie()
{
    swf::SwfBuilder b(6);
    b.stage(100, 100);
    b.defineShape(1, swf::Shape::rectangle(rectPx(0, 0, 10, 10), swf::Fill::solid(0xffff0000)));
    swf::Timeline inner;
    // Despite its name this holds one play action, which gives the sprite's first frame an action
    // block; its other two frames have none.
    swf::Actions nothing;
    nothing.play();
    inner.placeObject2(swf::Place::of(1, 1)).doAction(nothing).showFrame();
    inner.showFrame();
    inner.frameLabel("last").showFrame();
    b.defineSprite(2, inner);
    // Character 2 at depth 1. The removal in frame 3 refers to it by that depth, not by its name
    // or character number.
    swf::Place clip = swf::Place::of(2, 1);
    clip.name = "clip";
    // Placement, removal and actions go ahead of showFrame(), which closes the frame, so frame 3
    // is already shown without the clip.
    for (int f = 0; f < 4; ++f) {
        if (f == 0)
            b.placeObject2(clip);
        if (f == 3)
            b.removeObject2(1);
        swf::Actions a;
        // Each frame's action names the frame it belongs to.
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
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->currentFrame(), 0);
    stage.nextFrame();
    EXPECT_EQ(stage.currentFrame(), 1);
    EXPECT_EQ(clip->currentFrame(), 1);
    clip->stop();
    stage.nextFrame();
    EXPECT_EQ(stage.currentFrame(), 2);
    EXPECT_EQ(clip->currentFrame(), 1) << "a stopped sprite holds its frame";
    clip->play();
    stage.nextFrame();
    EXPECT_FALSE(clip->isOnStage()) << "frame 3 removed it";
    EXPECT_EQ(stage.find("clip"), nullptr);
}

TEST(MovieStage, MainTimelineLoopsOrStopsAtTheEnd)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage looping(m);
    // Four ticks pass through frames 1, 2 and 3 and wrap round to 0.
    for (int i = 0; i < 4; ++i)
        looping.nextFrame();
    EXPECT_EQ(looping.currentFrame(), 0);
    EXPECT_TRUE(looping.find("clip")) << "frame 0 placed the sprite again";

    flash::Stage once(m);
    once.setLoop(false);
    // Three ticks reach the last frame; the other three must leave the stage there.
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
    stage.nextFrame();
    stage.nextFrame();
    flash::DisplayObject* clip = stage.find("clip");
    ASSERT_TRUE(clip);
    // The clip has reached its own frame 2 along with the main timeline. Going back to main frame
    // 1 must not rewind it.
    const int clipFrame = clip->currentFrame();
    EXPECT_EQ(stage.gotoFrame(1), 1);
    EXPECT_EQ(stage.find("clip"), clip) << "the same instance, placed in frame 0, stays";
    EXPECT_EQ(clip->currentFrame(), clipFrame);
    EXPECT_EQ(stage.gotoFrame(3), 3);
    EXPECT_EQ(stage.find("clip"), nullptr);
    EXPECT_EQ(stage.gotoFrame(0), 0);
    // Looked up again because frame 3 removed the first clip, and the pointer taken earlier does
    // not stand for the new one.
    ASSERT_TRUE(stage.find("clip"));
    EXPECT_EQ(stage.find("clip")->currentFrame(), 0) << "a new instance starts at its first frame";
    EXPECT_EQ(stage.gotoFrame(99), 3) << "clamped to the last frame";
}

TEST(MovieStage, EnteredFramesCarryTheirActionsInOrder)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    // Switched on after the stage has entered frame 0, so the first list holds only what the next
    // tick enters.
    stage.setRecordEnteredFrames(true);
    stage.nextFrame();
    std::vector<flash::EnteredFrame> entered = stage.takeEnteredFrames();
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].target.get(), &stage.root());
    EXPECT_EQ(entered[0].frame, 1);
    EXPECT_EQ(entered[0].data->actions.size(), 1u);
    EXPECT_FALSE(entered[0].jumped);
    // The clip's frame 1 has no actions, yet entering it is recorded, after the frame of the
    // timeline that contains it.
    EXPECT_EQ(entered[1].target->name(), "clip");
    EXPECT_EQ(entered[1].frame, 1);
    // Taking the list empties it, so each later check sees only the frames entered since the one
    // before.
    EXPECT_TRUE(stage.takeEnteredFrames().empty());

    stage.gotoFrame(3);
    entered = stage.takeEnteredFrames();
    // Only the root is listed: frame 2 was passed over, and the clip is gone in frame 3.
    ASSERT_EQ(entered.size(), 1u) << "frames passed over by a goto are not entered";
    EXPECT_EQ(entered[0].frame, 3);
    EXPECT_TRUE(entered[0].jumped);

    stage.gotoFrame(0);
    entered = stage.takeEnteredFrames();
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
    EXPECT_EQ(stage.find("/clip"), clip);
    EXPECT_EQ(stage.find("CLIP"), clip) << "names compare without letter case";
    EXPECT_EQ(stage.find("..", clip), &stage.root());
    // The path climbs from the clip to the root and comes back down to the same object.
    EXPECT_EQ(stage.find("_parent.clip", clip), clip);
    EXPECT_EQ(stage.find("/nothing"), nullptr);
    EXPECT_EQ(clip->targetPath(), "/clip");
    EXPECT_EQ(clip->timeline()->frameOfLabel("last"), 2);
    // Given an object, gotoFrame() moves that sprite's timeline. Labels and frames both count from
    // zero, so 2 is the frame labelled "last".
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
    swf::Place holder = swf::Place::of(5, 1, swf::Matrix::translate(px(40), px(40)));
    holder.name = "holder";
    b.placeObject2(holder).showFrame();
    auto m = parse(b.bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);

    // The two offsets add up to (50, 40) on the stage. The pictures cover x 50 to 70 and y 40 to
    // 60, the hit area x 50 to 90 and y 40 to 80. So (85, 75) lies in the hit area only, and (95,
    // 95) lies beyond it.
    auto hit = stage.hitTestButton(QPointF(85, 75));
    ASSERT_TRUE(hit) << "inside the hit area, outside the up picture";
    EXPECT_EQ(hit->targetPath(), "/holder/b");
    EXPECT_FALSE(stage.hitTestButton(QPointF(45, 45))) << "left of the button";
    EXPECT_FALSE(stage.hitTestButton(QPointF(95, 95)));

    // Draws the stage at one image pixel per stage pixel. A new QImage has undefined content, so
    // the white expected below must come from render() itself, and the painter is ended before the
    // image is read.
    auto pixel = [&stage](int x, int y) {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        stage.render(p, QRectF(0, 0, 100, 100));
        p.end();
        return img.pixel(x, y);
    };
    // The point lies inside both pictures, so its colour tells which state is drawn.
    EXPECT_EQ(pixel(55, 45), qRgb(255, 0, 0));
    stage.setButtonState(*hit, flash::ButtonRecord::Down);
    EXPECT_EQ(pixel(55, 45), qRgb(0, 0, 255));
    EXPECT_EQ(pixel(85, 75), qRgb(255, 255, 255)) << "the hit area is never drawn";
}

TEST(MovieStage, ViewportMapsBackToStagePixels)
{
    auto m = parse(timelineMovie().bytes());
    ASSERT_TRUE(m);
    flash::Stage stage(m);
    // The point is the centre of a 200 x 300 viewport, so it must map to the centre of the 100 x
    // 100 stage although the two differ in proportion.
    const QPointF p = stage.viewportToStage(QPointF(100, 150), QRectF(0, 0, 200, 300));
    EXPECT_NEAR(p.x(), 50, 1e-6);
    EXPECT_NEAR(p.y(), 50, 1e-6);
}

} // namespace
