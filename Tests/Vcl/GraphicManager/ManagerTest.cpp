// The graphic manager driven through its methods, as its owner forwards
// input: scripted mouse sequences, keys, z-order, properties, transfers,
// painting passes and printing. The parent is a plain widget; its "screen"
// is an image the repaint handler recomposes synchronously.

#include "Vcl/GraphicManager/GraphicManager.h"

#include "Tests/Support/ScriptedDialogs.h"

#include "Platform/Core/Assert.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// One mouse event of a script. Run adds the button's own bit on a press only, so moves with the
// button held must state ssLeft themselves, and a release normally has no button bit.
struct Step {
    char op; // 'd' down, 'm' move, 'u' up
    int x, y;
    TShiftState shift = 0;
    TMouseButton button = mbLeft;
};

// The fixture wires a manager to an image through its callbacks and counts what it reports. Tests
// feed it input with Run, build drawings with Rect, and compare selection and z-order as short
// strings of labels.
class ManagerTest : public ::testing::Test {
protected:
    // The image has the size of the parent, so client coordinates are pixel coordinates. The
    // handlers are installed before SetParent and SetEnabled, so that a callback made by either
    // one already finds them.
    ManagerTest() : image(400, 300, QImage::Format_RGB32), canvas(&image)
    {
        platform::setAssertionsThrow(true);
        image.fill(Qt::white);
        parent.resize(400, 300);
        m.Canvas = &canvas;
        m.DragThresholdX = m.DragThresholdY = 4;
        m.CursorPosProvider = [this] { return cursor; };
        m.OnParentNeedsRepaint = [this](const TRect& r, bool callOnPaint) {
            ++repaints;
            // A request without callOnPaint is only counted as a flush: the manager has painted
            // already and nothing needs recomposing.
            if (!callOnPaint) {
                ++flushes;
                return;
            }
            QPainter p(&image);
            // The rectangle can arrive with its corners swapped, so it is normalised before the
            // width and height are taken.
            const TRect n = NormalizedRect(r);
            p.fillRect(QRect(n.Left, n.Top, n.Width(), n.Height()), Qt::white);
            // The background painter is closed before the manager paints, because Qt allows one
            // active painter on an image at a time. The white fill must come first or it would
            // wipe out the objects.
            p.end();
            m.Paint(&n);
        };
        m.OnChange = [this](TGraphicManager*) { ++changes; };
        m.SetParent(&parent);
        m.SetEnabled(true);
    }

    // A filled rectangle drawn with the rectangle tool, left unselected.
    TGraphicObject* Rect(int l, int t, int r, int b, TColor fill = clRed)
    {
        m.SetTool(GMT_RECTANGLE);
        Run({{'d', l, t}, {'m', r, b, ssLeft}, {'u', r, b}});
        m.SetTool(GMT_SELECT);
        // New objects go on top, which is the end of ObjectList.
        TGraphicObject* o = m.ObjectList()[m.ObjectList().Count() - 1];
        TProperties p(o->FProp);
        p.FillColor = fill;
        p.FillStyle = bsSolid;
        o->SetProperties(p);
        // Without an end handler a newly created object is left selected, so the selection is
        // cleared to give each test the same start.
        m.SelectObject(nullptr, false);
        return o;
    }

    // The cursor is moved before the event is sent, because the manager can also ask for the
    // position through CursorPosProvider and both answers must agree.
    void Run(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            cursor = {s.x, s.y};
            if (s.op == 'd')
                m.MouseDown(s.button, s.shift | (s.button == mbLeft ? ssLeft : ssRight), s.x, s.y);
            else if (s.op == 'm')
                m.MouseMove(s.shift, s.x, s.y);
            else
                m.MouseUp(s.button, s.shift, s.x, s.y);
        }
    }

    // The labels come out in the order of SelectList, so comparisons are sensitive to order. An
    // object without a label adds an empty string and would go unnoticed.
    std::string Selected()
    {
        std::string out;
        for (int i = 0; i < m.SelectList().Count(); ++i)
            out += names[m.SelectList()[i]];
        return out;
    }
    // The string runs from the back of the drawing to the front.
    std::string Order()
    {
        std::string out;
        for (int i = 0; i < m.ObjectList().Count(); ++i)
            out += names[m.ObjectList()[i]];
        return out;
    }
    // The selection is rebuilt from nothing, adding objects in the order of the letters. Letters
    // without an object are skipped. The cast is needed because the map has pointers to const as
    // keys.
    void Select(const std::string& which)
    {
        m.SelectObject(nullptr, false);
        for (char c : which)
            for (auto& [o, n] : names)
                if (n == std::string(1, c))
                    m.SelectObject(const_cast<TGraphicObject*>(o), true);
    }

    // Members are destroyed in reverse order, so the manager goes before the canvas, the image and
    // the parent it refers to. The canvas also needs the image constructed before it.
    QWidget parent;
    QImage image;
    TCanvas canvas;
    TGraphicManager m;
    TPoint cursor{-1, -1};
    int repaints = 0;
    // Repaint requests that asked for no painting, also counted in repaints.
    int flushes = 0;
    int changes = 0;
    // Labels by address. The map holds no references, so an entry does not keep its object alive.
    std::map<const TGraphicObject*, std::string> names;
};

// ---- selection by click and rectangle

struct SelectionCase {
    const char* name;
    // The selection to start from and the one expected, as labels in selection order.
    const char* before;
    bool insideOnly;
    std::vector<Step> steps;
    const char* after;
};

TEST_F(ManagerTest, SelectionScripts)
{
    // The scripts rely on A, B and C at x 10..60, 100..150 and 200..250. The drag from (5, 5) to
    // (155, 70) encloses A and B; the one from 55 to 105 overlaps each by 5 pixels and encloses
    // neither. The last one moves exactly 4 each way and would touch A at x 59 if it counted as a
    // rectangle.
    const std::vector<SelectionCase> cases = {
        {"click on empty space clears", "A", true, {{'d', 300, 200}, {'u', 300, 200}}, ""},
        {"Ctrl click on empty space keeps", "A", true, {{'d', 300, 200, ssCtrl}, {'u', 300, 200, ssCtrl}}, "A"},
        {"click on a body selects it alone", "A", true, {{'d', 120, 30}, {'u', 120, 30}}, "B"},
        {"Ctrl click adds", "A", true, {{'d', 120, 30, ssCtrl}, {'u', 120, 30, ssCtrl}}, "AB"},
        {"Ctrl click on a selected one removes it", "AB", true, {{'d', 30, 30, ssCtrl}, {'u', 30, 30, ssCtrl}}, "B"},
        {"rectangle takes what lies inside", "", true, {{'d', 5, 5}, {'m', 155, 70, ssLeft}, {'u', 155, 70}}, "AB"},
        {"Ctrl rectangle toggles", "A", true,
            {{'d', 5, 5, ssCtrl}, {'m', 155, 70, ssLeft | ssCtrl}, {'u', 155, 70, ssCtrl}}, "B"},
        {"touching is not enough by default", "", true, {{'d', 55, 5}, {'m', 105, 70, ssLeft}, {'u', 105, 70}}, ""},
        {"touching is enough when asked", "", false, {{'d', 55, 5}, {'m', 105, 70, ssLeft}, {'u', 105, 70}}, "AB"},
        {"a rectangle within the thresholds takes nothing", "", false,
            {{'d', 63, 30}, {'m', 59, 34, ssLeft}, {'u', 59, 34}}, ""},
    };
    names[Rect(10, 10, 60, 60)] = "A";
    names[Rect(100, 10, 150, 60)] = "B";
    names[Rect(200, 10, 250, 60)] = "C";
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.SetSelectOnlyObjectsInsideSelRect(c.insideOnly);
        // All cases share one drawing and one manager, so the selection is set anew for each. The
        // inside-only mode is set first.
        Select(c.before);
        Run(c.steps);
        EXPECT_EQ(Selected(), c.after);
        // Each gesture must leave the manager idle and without a selection rectangle, or the next
        // case would start in the middle of one.
        EXPECT_EQ(m.GetStatus(), GMS_IDLE);
        EXPECT_FALSE(m.HasSelectionRect());
    }
}

// A press only arms the move. It starts when the pointer is more than 4 pixels away on an axis,
// and from then on each step shifts the whole selection.
TEST_F(ManagerTest, MoveStartsBeyondTheThresholdAndAppliesTheLastStep)
{
    TGraphicObject* a = Rect(10, 10, 60, 60);
    TGraphicObject* b = Rect(100, 10, 150, 60);
    // Exactly the threshold: a click, no move.
    Run({{'d', 30, 30}, {'m', 34, 34, ssLeft}, {'u', 34, 34}});
    EXPECT_EQ(a->FRect, (TRect{10, 10, 60, 60}));
    EXPECT_TRUE(a->Selected());

    // With B added, a drag moves both; the release differs from the last
    // move in x only and still counts.
    m.SelectObject(b, true);
    const int before = changes;
    // The script stops before the release so that the status in mid-drag can be checked; the next
    // Run continues the same gesture.
    Run({{'d', 30, 30}, {'m', 40, 50, ssLeft}});
    EXPECT_EQ(m.GetStatus(), GMS_MOVE);
    EXPECT_EQ(changes, before + 1); // a move reports when it starts
    Run({{'m', 50, 70, ssLeft}, {'u', 55, 70}});
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    // The whole way counts, including the part within the threshold: from (30, 30) to (55, 70) is
    // 25 and 40, so 10 becomes 35 and 50.
    EXPECT_EQ(a->FRect, (TRect{35, 50, 85, 100}));
    EXPECT_EQ(b->FRect, (TRect{125, 50, 175, 100}));
    // Ctrl-click deselects; dragging it on (Ctrl held) selects it again and
    // moves the whole selection.
    Run({{'d', 50, 60, ssCtrl}});
    // The deselection happens at the press, before it is known whether a drag will follow. The
    // drag has to undo it, or the object under the pointer would stay behind.
    EXPECT_FALSE(a->Selected());
    Run({{'m', 60, 60, ssLeft | ssCtrl}, {'u', 60, 60, ssCtrl}});
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_EQ(a->FRect.Left, 45);
    // B stayed selected throughout and moves by the same 10 pixels.
    EXPECT_EQ(b->FRect.Left, 135);
}

// Grips of several selected objects are active at once, but a resize acts on one object. Taking a
// grip therefore reduces the selection to its owner.
TEST_F(ManagerTest, ResizeByAGripClampsFlipsAndNormalises)
{
    TGraphicObject* a = Rect(100, 100, 150, 150);
    TGraphicObject* b = Rect(200, 100, 250, 150);
    TGraphicObject* c = Rect(300, 100, 350, 150);
    Select("");
    m.SelectObject(a, true);
    m.SelectObject(b, true);
    m.SelectObject(c, true);
    // Right-middle grip of A: the selection shrinks to A.
    Run({{'d', 150, 125}, {'m', 130, 125, ssLeft}});
    EXPECT_EQ(m.GetStatus(), GMS_RESIZE);
    EXPECT_EQ(m.SelectList().Count(), 1);
    EXPECT_EQ(a->FRect.Right, 130);
    // Too narrow: the edge stays 15 pixels from the left one.
    Run({{'m', 110, 125, ssLeft}});
    // The pointer asks for a width of 10, so the edge is held at 115 although the pointer goes on
    // to 110.
    EXPECT_EQ(a->FRect.Right, 115);
    // Far enough past the left edge it turns over, and is normalised on release.
    Run({{'m', 80, 125, ssLeft}, {'u', 80, 125}});
    // The edge lands exactly on the pointer's 80, so the distance lost while it was held has not
    // shifted it: the step is taken from 115, not from 110. The width of -20 then becomes a
    // rectangle from 80 to 100.
    EXPECT_EQ(a->FRect, (TRect{80, 100, 100, 150}));
    EXPECT_EQ(b->FRect, (TRect{200, 100, 250, 150}));
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
}

// Each begin is matched by one end, whether the object was kept, too small or cancelled. An owner
// can rely on that to undo what it set up at the start.
TEST_F(ManagerTest, CreationAddsValidObjectsAndReportsEveryEnd)
{
    // The pointers are stored without a reference and discarded objects may be gone, so the test
    // looks at the flag alone.
    std::vector<std::pair<TGraphicObject*, bool>> ends;
    int begins = 0;
    m.OnBeginObjectCreation = [&](TGraphicObject*) { ++begins; };
    m.OnEndObjectCreation = [&](TGraphicObject* o, bool cancelled) { ends.emplace_back(o, cancelled); };
    m.SetTool(GMT_ELLIPSE);
    // Press and release at once: too small, discarded, still reported.
    Run({{'d', 10, 10}, {'u', 10, 10}});
    EXPECT_EQ(m.ObjectList().Count(), 0);
    ASSERT_EQ(ends.size(), 1u);
    // An object dropped for its size is not reported as cancelled. The flag is set when the
    // operation was broken off, as by Escape below.
    EXPECT_FALSE(ends[0].second);
    // A real one is added on top; no selection without the default handling.
    Run({{'d', 10, 10}, {'m', 100, 80, ssLeft}, {'u', 100, 80}});
    ASSERT_EQ(m.ObjectList().Count(), 1);
    EXPECT_EQ(m.ObjectList()[0]->FRect, (TRect{10, 10, 100, 80}));
    EXPECT_EQ(m.ObjectList()[0]->GetType(), GOT_ELLIPSE);
    EXPECT_EQ(ends.size(), 2u);
    // Escape cancels a creation in progress.
    Run({{'d', 200, 100}, {'m', 260, 160, ssLeft}});
    EXPECT_EQ(m.GetStatus(), GMS_CREATE);
    std::uint16_t key = VK_ESCAPE;
    m.KeyDown(key, 0);
    // The key is passed by reference, and a handler sets it to 0 when it uses it up. Escape is
    // left as it was even though it ended the creation, so the owner still sees it.
    EXPECT_EQ(key, VK_ESCAPE);
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(ends[2].second);
    EXPECT_EQ(m.ObjectList().Count(), 1);
    EXPECT_EQ(begins, 3);

    // Without an end handler a new object ends up selected alone.
    m.OnEndObjectCreation = nullptr;
    m.SetTool(GMT_LINE);
    Run({{'d', 20, 200}, {'m', 120, 250, ssLeft}, {'u', 120, 250}});
    EXPECT_EQ(m.SelectList().Count(), 1);
    EXPECT_EQ(m.SelectList()[0]->GetType(), GOT_LINE);
}

// Unlike the other tools, a release does not end the creation. The moves carry no ssLeft because
// the button is up between clicks.
TEST_F(ManagerTest, PolylineTakesPointsOnReleasesUntilADoubleClick)
{
    m.SetTool(GMT_POLYLINE);
    Run({{'d', 10, 10}, {'u', 10, 10}, {'m', 100, 10}, {'d', 100, 10}, {'u', 100, 10}, {'m', 100, 100}, {'d', 100, 100},
        {'u', 100, 100}});
    EXPECT_EQ(m.GetStatus(), GMS_CREATE);
    // The second press of the pair lies on the last point, so it ends the polyline without adding
    // another.
    Run({{'d', 100, 100, ssDouble}, {'u', 100, 100}});
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    ASSERT_EQ(m.ObjectList().Count(), 1);
    EXPECT_EQ(m.ObjectList()[0]->GetType(), GOT_POLYLINE);
}

// The chooser runs inside the release of the mouse, so CancelCurrentOperation is entered while
// MouseUp is still on the stack. When the outer call resumes, its object has already been
// cancelled and it must not finish the creation.
TEST_F(ManagerTest, ForcedCancelWhileAPictureIsChosen)
{
    std::vector<std::string> events;
    m.OnEndObjectCreation = [&](TGraphicObject*, bool cancelled) {
        events.push_back(cancelled ? "end cancelled" : "end");
    };
    m.OnCancelChoosePictureFile = [&](TGraphicObject*) { events.push_back("cancel choice"); };
    m.OnChoosePictureFile = [&](std::string& path) {
        // Asked politely, the picture refuses; forced, it gives in.
        EXPECT_FALSE(m.CancelCurrentOperation(false));
        EXPECT_EQ(m.GetStatus(), GMS_CREATE);
        EXPECT_TRUE(m.CancelCurrentOperation(true));
        // The path is filled in after the cancel to prove that it is ignored.
        path = "/nonexistent.png";
    };
    m.SetTool(GMT_PICTURE);
    Run({{'d', 10, 10}, {'m', 100, 100, ssLeft}, {'u', 100, 100}});
    // The comparison is exact: the chooser is told to close before the end is reported, and the
    // unwinding release does not report a second end.
    EXPECT_EQ(events, (std::vector<std::string>{"cancel choice", "end cancelled"}));
    EXPECT_EQ(m.ObjectList().Count(), 0);
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    EXPECT_EQ(m.GetCurrentObject(), nullptr);
}

// Raising or lowering moves the selected objects as a block, and both groups keep their inner
// order. With B and D selected, ABCDE becomes ACEBD and then BDACE.
TEST_F(ManagerTest, ZOrderKeepsTheSelectedInTheirOrder)
{
    for (const char* n : {"A", "B", "C", "D", "E"})
        names[Rect(10 + 20 * (n[0] - 'A'), 10, 80 + 20 * (n[0] - 'A'), 80)] = n;
    Select("BD");
    m.BringToFront();
    EXPECT_EQ(Order(), "ACEBD");
    m.SendToBack();
    EXPECT_EQ(Order(), "BDACE");
    // With everything selected there is nothing to pass, so the order stays and no change is
    // reported.
    Select("ABCDE");
    const int before = changes;
    m.BringToFront();
    m.SendToBack();
    EXPECT_EQ(Order(), "BDACE");
    EXPECT_EQ(changes, before);
}

// Deletion drops the manager's references. An object that another list still holds lives on, here
// in annotation, which is also what makes it valid to read a afterwards.
TEST_F(ManagerTest, DeleteKeyDeletesTheSelectionButNotWhatOthersHold)
{
    TGraphicObject* a = Rect(10, 10, 60, 60);
    TGraphicObject* b = Rect(100, 10, 150, 60);
    TGraphicObjectList annotation;
    m.CopyObjectsTo(annotation); // an annotation shares them after saving
    std::uint16_t key = VK_DELETE;
    m.KeyDown(key, 0);
    // A key that has no effect keeps its value, so the owner can pass it on; 0 below means that it
    // was used.
    EXPECT_EQ(key, VK_DELETE); // nothing selected: not used
    m.SelectObject(a, false);
    m.KeyDown(key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(m.ObjectList().Count(), 1);
    EXPECT_EQ(m.ObjectList()[0], b);
    EXPECT_EQ(a->GetRefCount(), 1); // the annotation's reference
    // A survivor must not stay marked as selected, or it would show grips wherever it is used
    // next.
    EXPECT_FALSE(a->Selected());
}

// The reference counts prove that objects are shared and not duplicated. Each list an object is in
// adds one, and a move hands the manager's reference over while clearing the selection.
TEST_F(ManagerTest, TransfersOnlyMoveReferences)
{
    TGraphicObject* a = Rect(10, 10, 60, 60);
    TGraphicObject* b = Rect(100, 10, 150, 60);
    TGraphicObjectList list;

    m.SelectObject(a, false);
    m.CopyObjectsTo(list);
    EXPECT_EQ(a->GetRefCount(), 3); // ObjectList, SelectList, list
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_TRUE(a->Selected());

    m.MoveObjectsTo(list, true);
    EXPECT_EQ(m.ObjectList().Count(), 0);
    EXPECT_EQ(m.SelectList().Count(), 0);
    // The list already held both objects from the copy. It still counts 2, so the move replaces
    // its content and does not append.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_FALSE(a->Selected());

    m.CopyObjectsFrom(list, true);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(list.Count(), 2);

    m.MoveObjectsFrom(list, true);
    EXPECT_EQ(list.Count(), 0);
    // The manager also held both from the copy before, and again the result is 2 and not 4.
    ASSERT_EQ(m.ObjectList().Count(), 2);
    EXPECT_EQ(m.ObjectList()[0], a); // same objects, same order
    EXPECT_EQ(m.ObjectList()[1], b);
    EXPECT_EQ(a->GetRefCount(), 1);

    // They come back at the parent's size: rescaled from creation geometry.
    parent.resize(800, 600);
    // Resize is called by hand, as the owner would do it. It compares the parent's size with the
    // one at creation: 800 against 400 doubles each coordinate.
    m.Resize();
    EXPECT_EQ(a->FRect, (TRect{20, 20, 120, 120}));
    parent.resize(400, 300);
    m.Resize();
    // The exact return to the first numbers shows that the geometry comes from the creation
    // snapshot and not from the enlarged one.
    EXPECT_EQ(a->FRect, (TRect{10, 10, 60, 60}));

    m.Clear(true);
    EXPECT_EQ(m.ObjectList().Count(), 0);
}

// Loading replaces the drawing. An empty stream is accepted as an empty drawing, while a cut one
// throws and leaves nothing, neither the objects from before nor those read before the damage.
TEST_F(ManagerTest, StreamRoundTripAndEmptyStream)
{
    Rect(10, 10, 60, 60);
    Rect(100, 10, 150, 60, clBlue);
    TMemoryStream s;
    m.SaveToStream(s);
    const std::vector<std::uint8_t> saved = s.Bytes();

    const int before = repaints;
    TMemoryStream empty;
    m.LoadFromStream(empty, false);
    EXPECT_EQ(m.ObjectList().Count(), 0);
    // With false as the second argument the load asks for no repaint, even though the objects are
    // gone.
    EXPECT_EQ(repaints, before);

    TMemoryStream again(saved);
    m.LoadFromStream(again, true);
    ASSERT_EQ(m.ObjectList().Count(), 2);
    EXPECT_EQ(m.ObjectList()[1]->FProp.FillColor, clBlue);

    // A damaged stream leaves no half drawing behind.
    std::vector<std::uint8_t> cut(saved.begin(), saved.end() - 3);
    TMemoryStream broken(cut);
    EXPECT_ANY_THROW(m.LoadFromStream(broken, true));
    EXPECT_EQ(m.ObjectList().Count(), 0);
}

// The dialog gets a TProperties whose Names mark what the selected objects have in common. Its
// result is applied to each object for those properties alone, and the change is reported once.
TEST_F(ManagerTest, PropertiesOfASelectionOrOfThePopupsObject)
{
    m.SetTool(GMT_LINE);
    Run({{'d', 10, 100}, {'m', 100, 100, ssLeft}, {'u', 100, 100}});
    m.SetTool(GMT_SELECT);
    TGraphicObject* line = m.ObjectList()[0];
    TGraphicObject* rect = Rect(150, 50, 250, 150);
    std::vector<std::string> captions;
    std::vector<int> propNames;
    bool answer = false;
    m.OnInvokePropertiesDialog = [&](const std::string& caption, TProperties& prop) {
        EXPECT_EQ(m.GetStatus(), GMS_PROPERTIES);
        captions.push_back(caption);
        propNames.push_back(prop.Names.Bits());
        // The colour is written before the answer is given, so the cancelled round also checks
        // that an edited copy is thrown away.
        prop.PenColor = clBlue;
        return answer;
    };
    m.SelectObject(line, true);
    m.SelectObject(rect, true);
    const int before = changes;
    m.ChangeProperties(); // cancelled
    EXPECT_EQ(changes, before);
    EXPECT_EQ(line->FProp.PenColor, clBlack);
    answer = true;
    m.ChangeProperties();
    EXPECT_EQ(captions, (std::vector<std::string>{"Selection Properties", "Selection Properties"}));
    // Pen colour, width and style are what a line and a rectangle share.
    EXPECT_EQ(propNames[0], (1 << PN_PEN_COLOR) | (1 << PN_PEN_WIDTH) | (1 << PN_PEN_STYLE));
    EXPECT_EQ(line->FProp.PenColor, clBlue);
    EXPECT_EQ(rect->FProp.PenColor, clBlue);
    // The fill is not shared with the line, so it is not among the names offered and must not be
    // overwritten.
    EXPECT_EQ(rect->FProp.FillColor, clRed); // its own values stay
    EXPECT_EQ(changes, before + 1);

    // From the popup menu: only the object it was opened on, with the
    // manager idle when the command runs.
    QMenu menu;
    QAction* props = menu.addAction(QStringLiteral("Properties"));
    QObject::connect(props, &QAction::triggered, [&] {
        EXPECT_EQ(m.GetStatus(), GMS_IDLE);
        m.ChangeProperties();
    });
    m.SetPopupMenu(&menu);
    // The runner takes the place of showing the menu and returns the chosen action. The manager
    // triggers it after leaving GMS_POPUP, since ChangeProperties has to start from idle.
    m.PopupRunner = [&](QMenu*, const QPoint&) {
        EXPECT_EQ(m.GetStatus(), GMS_POPUP);
        EXPECT_EQ(m.GetPopupObject(), rect);
        return props;
    };
    m.SelectObject(line, true);
    // The popup belongs to the release of the right button. Both objects are selected at this
    // point, yet the command applies to the one under the pointer, and the selection is reduced to
    // it.
    Run({{'u', 200, 100, 0, mbRight}});
    EXPECT_EQ(captions.back(), "Rectangle Properties");
    EXPECT_EQ(m.SelectList().Count(), 1);
    EXPECT_EQ(m.SelectList()[0], rect);
    EXPECT_EQ(m.GetPopupObject(), nullptr);
    // Over empty space there is no menu.
    const std::size_t asked = captions.size();
    Run({{'u', 380, 280, 0, mbRight}});
    // The stored count shows that no dialog opened; comparing the last caption would miss a
    // repeated one.
    EXPECT_EQ(captions.size(), asked);

    // A double click opens the properties of what it hits.
    Run({{'d', 200, 100}, {'u', 200, 100}, {'d', 50, 100, ssDouble}, {'u', 50, 100}});
    // The rectangle had just been selected by the first click, but the double press goes to the
    // line under it.
    EXPECT_EQ(captions.back(), "Line Properties");
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
}

TEST_F(ManagerTest, NoCommonPropertyIsToldAndChangesNothing)
{
    // The expected message is scripted before the call that shows it, so the test does not wait
    // for a user.
    testsupport::ScriptedDialogs dialogs;
    dialogs.expectMessage(
        platform::MessageResult::OK, "Properties", "There is no property available\nto set for the current selection.");
    TGraphicObject* r = Rect(10, 10, 60, 60);
    TProperties none;
    // The names are cleared directly on the object to get a selection that offers no property at
    // all.
    r->FProp.Names.Clear();
    m.SelectObject(r, false);
    bool asked = false;
    m.OnInvokePropertiesDialog = [&](const std::string&, TProperties&) { return asked = true; };
    m.ChangeProperties();
    EXPECT_FALSE(asked);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].icon, platform::MessageIcon::Information);
}

// Grips are looked up before bodies, across the z-order, so a selected object can be resized even
// where another one covers its grip. The moves carry no button, as when hovering.
TEST_F(ManagerTest, CursorEvents)
{
    std::vector<std::pair<TGraphicObject*, int>> events;
    m.OnMouseCursorNeedsChange = [&](TGraphicObject* o, TMouseCursorEvent e, QCursor&) { events.emplace_back(o, e); };
    TGraphicObject* a = Rect(10, 10, 60, 60);
    TGraphicObject* b = Rect(40, 40, 120, 120); // above A, over A's corner
    m.SelectObject(a, false);
    // Drawing the two rectangles produced events of its own.
    events.clear();
    // A's bottom-right grip lies under B: the grip wins.
    Run({{'m', 60, 60}});
    ASSERT_FALSE(events.empty());
    // Grip zones are reported as event codes with an offset of 3, so reordering either enumeration
    // would break this relation.
    EXPECT_EQ(events.back(), (std::pair<TGraphicObject*, int>(a, GZ_BOTTOM_RIGHT + 3)));
    Run({{'m', 100, 100}});
    EXPECT_EQ(events.back(), (std::pair<TGraphicObject*, int>(b, MCE_OBJ_BODY)));
    Run({{'m', 300, 250}});
    EXPECT_EQ(events.back(), (std::pair<TGraphicObject*, int>(nullptr, MCE_OBJ_NONE)));
    // A creation tool: always "none", with the tool's own cursor.
    m.SetTool(GMT_TEXT);
    Run({{'m', 100, 100}});
    EXPECT_EQ(events.back(), (std::pair<TGraphicObject*, int>(nullptr, MCE_OBJ_NONE)));
    // Equal cache keys mean the same pixmap data, which is stricter than a cursor that merely
    // looks alike.
    EXPECT_EQ(m.GetLastCursor().pixmap().cacheKey(), TCursorTable::Get(109).pixmap().cacheKey());
    for (int id = 101; id <= 111; ++id)
        EXPECT_TRUE(TCursorTable::Contains(id)) << id;
    // An out-of-range tool is refused.
    EXPECT_FALSE(m.SetTool(10));
    // A refused tool leaves the current one in place.
    EXPECT_EQ(m.GetTool(), GMT_TEXT);
}

// The script is one that would select and move A if the manager were enabled.
TEST_F(ManagerTest, ADisabledManagerIgnoresTheMouse)
{
    TGraphicObject* a = Rect(10, 10, 60, 60);
    m.SetEnabled(false);
    Run({{'d', 30, 30}, {'m', 80, 80, ssLeft}, {'u', 80, 80}});
    EXPECT_EQ(a->FRect, (TRect{10, 10, 60, 60}));
    EXPECT_EQ(m.SelectList().Count(), 0);
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
}

// No release follows, so the setter itself must bring the manager back to idle. The drag is
// finished and not rolled back: 10 + 20 = 30.
TEST_F(ManagerTest, ASetterDuringADragEndsIt)
{
    TGraphicObject* a = Rect(10, 10, 60, 60);
    Run({{'d', 30, 30}, {'m', 50, 30, ssLeft}});
    EXPECT_EQ(m.GetStatus(), GMS_MOVE);
    m.SetOptimizedPaint(true);
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    EXPECT_EQ(a->FRect.Left, 30); // kept where the drag left it
    EXPECT_FALSE(a->IsMoving);
}

// ---- painting

class SpyManager : public TGraphicManager {
public:
    // Each object is noted before the real painting takes place, so painted holds them in painting
    // order.
    void PaintObject(const TGraphicObject* o, bool xor_) override
    {
        painted.push_back(o);
        TGraphicManager::PaintObject(o, xor_);
    }
    std::vector<const TGraphicObject*> painted;
};

// The spy needs its own wiring, as the fixture has a plain manager. The four rectangles form a
// chain in which each overlaps just its neighbours, so it shows how far a repaint spreads.
TEST(ManagerPaint, OverlapsArePaintedAgainAndTheExclusionIsUsedOnce)
{
    platform::setAssertionsThrow(true);
    QWidget parent;
    parent.resize(400, 300);
    QImage image(400, 300, QImage::Format_RGB32);
    TCanvas canvas(&image);
    SpyManager m;
    m.Canvas = &canvas;
    m.OnParentNeedsRepaint = [&](const TRect& r, bool call) {
        if (call)
            m.Paint(&r);
    };
    m.SetParent(&parent);
    m.SetEnabled(true);
    // The rectangle goes in through the mouse interface, and the newest object is the last in the
    // list.
    const auto add = [&](int l, int t, int r, int b) {
        m.SetTool(GMT_RECTANGLE);
        m.MouseDown(mbLeft, ssLeft, l, t);
        m.MouseMove(ssLeft, r, b);
        m.MouseUp(mbLeft, 0, r, b);
        return m.ObjectList()[m.ObjectList().Count() - 1];
    };
    TGraphicObject* below = add(0, 100, 40, 140);
    TGraphicObject* a = add(30, 100, 80, 150);
    TGraphicObject* b = add(70, 100, 120, 150);
    TGraphicObject* c = add(110, 100, 160, 150);
    m.SelectObject(nullptr, false);
    m.painted.clear();
    // Only A meets the area; B overlaps A and C overlaps B; the one below
    // A is not painted again.
    const TRect r{50, 145, 60, 149};
    // Repainting A covers part of B, so B must follow, and then C for the same reason, although C
    // is nowhere near the area. Painting runs from back to front.
    m.Paint(&r);
    EXPECT_EQ(m.painted, (std::vector<const TGraphicObject*>{a, b, c}));
    (void)below;

    m.SelectObject(b, false);
    m.painted.clear();
    m.PaintObjects({0, 0, 400, 300}, true, false);
    // This call leaves out the selected B, as needed while it is drawn separately during a drag.
    EXPECT_EQ(std::count(m.painted.begin(), m.painted.end(), b), 0);
    m.painted.clear();
    m.PaintAllObjects();
    // The exclusion must not outlast the call it was meant for, or B would vanish from the next
    // full painting.
    EXPECT_EQ(std::count(m.painted.begin(), m.painted.end(), b), 1);
}

// An optimized drag restores and repaints just the parts that change. The test compares the
// outcome pixel by pixel with a full repaint of the same final state, so any trace left behind
// shows up.
TEST_F(ManagerTest, OptimizedDragLeavesThePictureAsAFullRepaint)
{
    Rect(10, 10, 60, 60);
    Rect(40, 40, 120, 120, clLime);
    m.SetOptimizedPaint(true);
    // Drag B around with an outside repaint (a new movie frame) in between.
    Run({{'d', 100, 100}, {'m', 120, 110, ssLeft}, {'m', 140, 130, ssLeft}});
    m.Paint(nullptr);
    Run({{'m', 150, 140, ssLeft}, {'m', 160, 150, ssLeft}, {'u', 165, 150}});
    // The incremental result is copied before the image is cleared for the reference painting.
    const QImage incremental = image.copy();
    image.fill(Qt::white);
    m.Paint(nullptr);
    EXPECT_EQ(incremental, image);
    // A flush shows that the manager painted by itself; without it the comparison could pass
    // through ordinary repaints.
    EXPECT_GT(flushes, 0);
}

// ---- printing

TEST_F(ManagerTest, PrintScalesGeometryIntoTheRectangleAndPutsEverythingBack)
{
    // The object is 50 wide with its centre at (35, 35), which the pixel checks below use.
    TGraphicObject* a = Rect(10, 10, 60, 60);
    m.SelectObject(nullptr, false);
    QImage page(900, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        TCanvas printer(&p);
        // The target is 800 x 600, twice the parent's 400 x 300, so a coordinate v ends up at 50 +
        // 2 * v.
        ASSERT_TRUE(m.Print(&printer, {50, 50, 850, 650}));
    }
    // Twice the geometry, offset by the rectangle's corner.
    EXPECT_EQ(page.pixel(50 + 2 * 35, 50 + 2 * 35), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(50 + 2 * 70, 50 + 2 * 35), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50 + 2 * 5, 50 + 2 * 5), qRgb(255, 255, 255));
    // Printing scales the live objects and swaps the canvas for a while, so geometry, status and
    // canvas must all be back afterwards.
    EXPECT_EQ(a->FRect, (TRect{10, 10, 60, 60}));
    EXPECT_EQ(m.GetStatus(), GMS_IDLE);
    EXPECT_EQ(m.Canvas, &canvas);
    // Not while something else is going on.
    Run({{'d', 30, 30}});
    QPainter p(&page);
    TCanvas printer(&p);
    // A press without any move is enough to make the manager busy, and Print then refuses with
    // false.
    EXPECT_FALSE(m.Print(&printer, {0, 0, 100, 100}));
}

// Composing the frame and the objects in an image comes first, because the marker combines its
// colour with what lies beneath. The pixels are checked there; of the PDF the test reads just the
// header and an image entry.
TEST_F(ManagerTest, PrintingToPdfWritesTheFrameAndTheObjects)
{
    Rect(100, 100, 200, 200, clRed);
    // The marker's mask must survive: it is composed in an image first.
    m.SetTool(GMT_MARKER);
    Run({{'d', 20, 250}, {'m', 200, 250, ssLeft}, {'m', 380, 250, ssLeft}, {'u', 380, 250}});
    m.SelectObject(nullptr, false);
    QImage frame(400, 300, QImage::Format_RGB32);
    frame.fill(qRgb(0, 0, 255));

    const QImage composed = ComposeFrameWithObjects(frame, m, QSize(800, 600));
    ASSERT_FALSE(composed.isNull());
    EXPECT_EQ(composed.pixel(20, 20), qRgb(0, 0, 255));   // the frame
    EXPECT_EQ(composed.pixel(300, 300), qRgb(255, 0, 0)); // the rectangle, twice as large
    // This is (200, 250) on the marker's stroke at double size. Lime has only green and blue only
    // blue, so combining them bit by bit leaves black. Plain painting would give lime.
    EXPECT_EQ(composed.pixel(400, 500), qRgb(0, 0, 0));   // lime AND blue

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QPainter p(&printer);
    ASSERT_TRUE(PrintFrameWithObjects(p, QRect(0, 0, 2000, 1500), frame, m));
    // The PDF is completed when the painter ends, so the file is opened after that.
    p.end();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("/Image"));
}

} // namespace
