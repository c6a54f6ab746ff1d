// The mouse procedure: the life of a stroke, the host notifications, the cursor, and events that
// arrive when there is no cloth to work on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StrokeFixture.h"
#include "brush/BrushMode.h"
#include "brush/StrokeLifecycle.h"
#include "sdk/Cursors.h"
#include "sdk/Parallel.h"

namespace brushtest {
namespace {

using velmora::fixtures::makeGrid;
using MouseProc = GridFixture;

// Host-side counters that a stroke may move.
struct HostCounters {
    // Each counter only grows, so the tests compare two readings and look at the difference, never
    // at the absolute value.
    int notifications, redraws, geomInvalidations, topologyInvalidations, undoEntries;
    // Reads the node's notification count, the core interface's redraw count, the two mesh cache
    // invalidation counts and the hold's undo count; `n` must be a live node.
    static HostCounters of(const ClothMouseProc& c, const INode* n) {
        return {n->notifyCount, GetCOREInterface()->redrawCount, c.mesh->geomCacheInvalidations,
                c.mesh->topologyCacheInvalidations, theHold.UndoCount()};
    }
};

// A press and a release at the same pixel, with no drag between, still open a hold at the press
// and accept it at the release as a single entry.
TEST_F(MouseProc, PressAndReleaseWithoutDragRecordOneClothStroke) {
    const ClothSnapshot initial = ClothSnapshot::of(cloth);
    // The procedure returns 1 for every event it handles.
    EXPECT_EQ(press(kCentre), 1);
    EXPECT_TRUE(cloth.strokeOpen);
    EXPECT_TRUE(theHold.Holding());
    EXPECT_EQ(release(kCentre), 1);
    EXPECT_FALSE(cloth.strokeOpen);
    EXPECT_FALSE(theHold.Holding());
    ASSERT_EQ(theHold.UndoLabels(), std::vector<std::wstring>{L"ClothStroke"});

    // Undoing that single entry must give back every position, rest value and mask value bit for
    // bit, not merely close to it.
    ASSERT_TRUE(theHold.Undo());
    const ClothSnapshot undone = ClothSnapshot::of(cloth);
    EXPECT_TRUE(sameBits(initial.positions, undone.positions));
    EXPECT_TRUE(sameBits(initial.restLengths, undone.restLengths));
    EXPECT_TRUE(sameBits(initial.restAngles, undone.restAngles));
    EXPECT_TRUE(sameBits(initial.mask, undone.mask));
}

// However many drags and modifier changes happen between press and release, the hold stays open
// throughout and yields exactly one undo entry.
TEST_F(MouseProc, OneStrokeOfManyDragsAndModeChangesIsOneEntry) {
    press(kCentre);
    // No modifier, each single modifier, and all three together, ending with no modifier again.
    const int modes[] = {0, kCtrlBit, kShiftBit, kAltBit, kShiftBit | kCtrlBit | kAltBit, 0};
    int x = kCentre.x;
    // Each drag steps 5 pixels right, so the six drags go 405, 410, and so on to 430, and the
    // release lands where the last drag did.
    for (int flags : modes) drag({x += 5, kCentre.y}, flags);
    release({x, kCentre.y});
    EXPECT_EQ(theHold.UndoCount(), 1);
    EXPECT_FALSE(theHold.Holding());
}

// The brush frame, previous brush point, last mouse point and weights are set at the press in the
// same way for every key combination tried.
TEST_F(MouseProc, PressPlacesTheBrushAndWeighsItWhateverTheKeys) {
    for (const int flags : {0, kCtrlBit, kShiftBit | kCtrlBit | kAltBit}) {
        SCOPED_TRACE(flags);
        // With 12 world units over the view and the centre (5, 5) at (400, 300), a pixel is 0.02
        // units, so 20 pixels right and 20 pixels up (screen y falls) give (5.4, 5.4).
        const IPoint2 p{420, 280};
        press(p, flags);
        const Point3 hit = cloth.brushFrame.GetTrans();
        EXPECT_NEAR(hit.x, 5.4f, 1e-4f);
        EXPECT_NEAR(hit.y, 5.4f, 1e-4f);
        // The previous brush point starts as exactly the press hit, so the first drag measures its
        // motion from there.
        EXPECT_TRUE(sameBits(cloth.prevBrushPoint.x, hit.x));
        EXPECT_EQ(cloth.lastMousePoint, p);
        // The vertex nearest the hit must carry weight, which shows the weights were computed
        // around the new frame.
        EXPECT_GT(cloth.brushWeights[static_cast<size_t>(nearestVertex(hit))], 0.0f);
        release(p);
    }
    // Each of the three press and release pairs is its own entry.
    EXPECT_EQ(theHold.UndoCount(), 3);
}

// A press that hits nothing before any hit has been made leaves the brush frame as the identity
// and weighs around its translation, the origin.
TEST_F(MouseProc, APressOffTheMeshBeforeAnyHitWeighsAroundTheOrigin) {
    // The grid's corner vertex sits at the origin, the translation of the never-moved frame.
    press(kOffMesh);
    EXPECT_TRUE(sameBits(cloth.brushFrame, Matrix3()));
    // Vertex 0 sits exactly at the brush centre and gets full weight, while the vertex nearest the
    // grid centre, 5 units away, gets none.
    EXPECT_EQ(cloth.brushWeights[0], 1.0f);
    EXPECT_EQ(cloth.brushWeights[static_cast<size_t>(nearestVertex(Point3(5.0f, 5.0f, 0.0f)))], 0.0f);
    const Point3 cornerBefore = cloth.mesh->verts[0];
    // A drag of 20 pixels to the right then pulls the corner vertex toward +x, so the stroke does
    // work from that origin frame.
    drag({kOffMesh.x + 20, kOffMesh.y});
    EXPECT_GT(cloth.mesh->verts[0].x, cornerBefore.x);
    release({kOffMesh.x + 20, kOffMesh.y});
    EXPECT_EQ(theHold.UndoCount(), 1);
}

// The same stroke, run once with the default thread count and once with one thread, must end in
// bit-identical positions, velocities, rest values, mask and weights.
TEST_F(MouseProc, AStrokeGivesTheSameBitsWithOneThreadOrMany) {
    auto stroke = [&] {
        IPoint2 p = kCentre;
        press(p);
        const int modes[] = {0,         kCtrlBit, kShiftBit | kCtrlBit, kCtrlBit | kAltBit,
                             kShiftBit, kAltBit,  kShiftBit | kAltBit};
        for (int flags : modes) {
            // Seven drags of 6 pixels right and 2 up, ending at (442, 286).
            p = {p.x + 6, p.y - 2};
            drag(p, flags);
        }
        release(p);
        return ClothSnapshot::of(cloth);
    };
    const ClothSnapshot many = stroke();
    // Undoing the first stroke puts the cloth back to its initial state, so both runs start from
    // the same numbers.
    ASSERT_TRUE(theHold.Undo());
    ClothSnapshot one;
    {
        // The one-thread limit is held only for the second run, within this block.
        velmora::parallel::ThreadLimit single(1);
        one = stroke();
    }
    EXPECT_TRUE(sameBits(many.positions, one.positions));
    EXPECT_TRUE(sameBits(many.velocities, one.velocities));
    EXPECT_TRUE(sameBits(many.restLengths, one.restLengths));
    EXPECT_TRUE(sameBits(many.restAngles, one.restAngles));
    EXPECT_TRUE(sameBits(many.mask, one.mask));
    EXPECT_TRUE(sameBits(many.weights, one.weights));
}

// A release moves the brush frame to the release point but keeps the weights computed at the
// press.
TEST_F(MouseProc, ReleaseMovesTheBrushButNotTheWeights) {
    press(kCentre);
    const std::vector<float> weights = cloth.brushWeights;
    release({450, 300});
    // 50 pixels right of the centre at 0.02 units per pixel is 5 + 1.0 = 6.0.
    EXPECT_NEAR(cloth.brushFrame.GetTrans().x, 6.0f, 1e-4f);
    EXPECT_TRUE(sameBits(cloth.prevBrushPoint.x, cloth.brushFrame.GetTrans().x));
    EXPECT_EQ(cloth.lastMousePoint, (IPoint2{450, 300}));
    EXPECT_TRUE(sameBits(weights, cloth.brushWeights));
}

// A free move and a press move none of the host counters; each drag moves every counter by exactly
// one, whatever its mode.
TEST_F(MouseProc, TenDragsNotifyTenTimesAndPressReleaseAndFreeMoveNever) {
    const HostCounters start = HostCounters::of(cloth, node);
    freeMove({410, 300});
    press(kCentre);
    const HostCounters pressed = HostCounters::of(cloth, node);
    EXPECT_EQ(pressed.notifications, start.notifications);
    EXPECT_EQ(pressed.redraws, start.redraws);
    EXPECT_EQ(pressed.geomInvalidations, start.geomInvalidations);
    EXPECT_EQ(pressed.topologyInvalidations, start.topologyInvalidations);

    // Every mode counts, also those that change nothing in the mesh (Resize, a missed pick).
    const int modes[] = {0,
                         kCtrlBit,
                         kShiftBit,
                         kShiftBit | kCtrlBit,
                         kCtrlBit | kAltBit,
                         kAltBit,
                         kShiftBit | kAltBit,
                         kShiftBit | kCtrlBit | kAltBit,
                         kCtrlBit,
                         0};
    // The ninth drag goes off the mesh with Ctrl held; the others step 3 pixels right from the
    // centre.
    for (int i = 0; i < 10; ++i) drag(i == 8 ? kOffMesh : IPoint2{kCentre.x + 3 * i, kCentre.y}, modes[i]);
    const HostCounters dragged = HostCounters::of(cloth, node);
    EXPECT_EQ(dragged.notifications - pressed.notifications, 10);
    EXPECT_EQ(dragged.redraws - pressed.redraws, 10);
    EXPECT_EQ(dragged.geomInvalidations - pressed.geomInvalidations, 10);
    EXPECT_EQ(dragged.topologyInvalidations - pressed.topologyInvalidations, 10);

    // The last notification must carry exactly these values; they are checked as they stand.
    const INode::Notification& n = node->lastNotification;
    // The interval spans the whole int range; the lower bound is written as -2147483647 - 1
    // because 2147483648 does not fit in an int.
    EXPECT_EQ(n.interval, Interval(-2147483647 - 1, 2147483647));
    EXPECT_EQ(n.partID, 2);
    EXPECT_EQ(n.message, 80);
    EXPECT_EQ(n.sclass, 0xFFFFFFF0u);
    EXPECT_TRUE(n.propagate);
    EXPECT_EQ(n.target, nullptr);
    EXPECT_EQ(n.option, 0);
    EXPECT_EQ(ip->lastRedrawFlags, 2u);

    // The release and a later free move add no notification, redraw or geometry invalidation.
    release(kCentre);
    freeMove({380, 300});
    const HostCounters end = HostCounters::of(cloth, node);
    EXPECT_EQ(end.notifications, dragged.notifications);
    EXPECT_EQ(end.redraws, dragged.redraws);
    EXPECT_EQ(end.geomInvalidations, dragged.geomInvalidations);
}

// The procedure changes the cursor only when the wanted one differs from the current one, so
// repeated events of the same kind cost no further call.
TEST_F(MouseProc, CursorIsSetOnlyWhenItDiffers) {
    press(kCentre);
    EXPECT_EQ(GetCursor(), cloth.pointCursor);
    const int afterPress = SetCursorCallCount();
    // The first drag switches from the point cursor to the drag cursor, the single call counted
    // here.
    drag({410, 300});
    EXPECT_EQ(GetCursor(), cloth.dragCursor);
    EXPECT_EQ(SetCursorCallCount(), afterPress + 1);
    drag({420, 300});
    drag({430, 300});
    // Further drags want the drag cursor already shown, so no call is made.
    EXPECT_EQ(SetCursorCallCount(), afterPress + 1);
    release({430, 300});
    EXPECT_EQ(GetCursor(), cloth.pointCursor);
    freeMove({440, 300});
    freeMove({450, 300});
    // The only second call is the switch back to the point cursor; the free moves after the
    // release want that same cursor.
    EXPECT_EQ(SetCursorCallCount(), afterPress + 2);
}

// A free move after a stroke moves the brush frame over the mesh and copies the frame and radius
// to the display values, but touches no vertex, weight or mask.
TEST_F(MouseProc, FreeMoveFollowsTheMeshAndChangesNoVertexWeightOrMask) {
    press(kCentre);
    release(kCentre);
    const ClothSnapshot before = ClothSnapshot::of(cloth);
    const int notifications = node->notifyCount;

    EXPECT_EQ(freeMove({450, 250}), 1);
    // (450, 250) is 50 pixels right and 50 up from the centre, so the hit is (6, 6).
    EXPECT_NEAR(cloth.brushFrame.GetTrans().x, 6.0f, 1e-4f);
    EXPECT_NEAR(cloth.brushFrame.GetTrans().y, 6.0f, 1e-4f);
    EXPECT_TRUE(sameBits(display.displayFrame, cloth.brushFrame));
    EXPECT_TRUE(sameBits(display.displayRadius, cloth.brushRadius));
    const Matrix3 overMesh = cloth.brushFrame;

    freeMove(kOffMesh);  // over empty space: nothing moves
    EXPECT_TRUE(sameBits(cloth.brushFrame, overMesh));
    EXPECT_TRUE(sameBits(display.displayFrame, overMesh));

    const ClothSnapshot after = ClothSnapshot::of(cloth);
    EXPECT_TRUE(sameBits(before.positions, after.positions));
    EXPECT_TRUE(sameBits(before.weights, after.weights));
    EXPECT_TRUE(sameBits(before.mask, after.mask));
    // A free move never notifies the host.
    EXPECT_EQ(node->notifyCount, notifications);
    // The one entry is the earlier press and release; the free moves add none.
    EXPECT_EQ(theHold.UndoCount(), 1);
}

// Every message code tried, including the unknown 99 and -1, returns 1 for point numbers 0 and 1
// alike.
TEST_F(MouseProc, EveryMessageReturnsOne) {
    for (const int msg : {0, 1, 2, 3, 4, 5, 6, 7, 99, -1}) {
        EXPECT_EQ(cloth.proc(window(), msg, 0, 0, kCentre), 1) << "message " << msg;
        EXPECT_EQ(cloth.proc(window(), msg, 1, 0, kCentre), 1) << "message " << msg;
    }
    // Whatever these messages did, no hold may be left open after the loop.
    EXPECT_FALSE(theHold.Holding());
}

TEST_F(MouseProc, OnlyBitZeroOfThePointNumberTellsPressFromRelease) {
    cloth.proc(window(), MOUSE_POINT, 2, 0, kCentre);  // even: a press
    EXPECT_TRUE(theHold.Holding());
    cloth.proc(window(), MOUSE_POINT, 3, 0, kCentre);  // odd: the release
    EXPECT_FALSE(theHold.Holding());
    // The press at point 2 and the release at point 3 make one entry, as 0 and 1 would.
    EXPECT_EQ(theHold.UndoCount(), 1);
}

// Closing the open stroke accepts its hold and records it only the first time; further closes and
// a late release add no entry.
TEST_F(MouseProc, ClosingAnOpenStrokeAcceptsItOnce) {
    closeOpenStroke(cloth);  // nothing open: nothing happens
    EXPECT_EQ(theHold.UndoCount(), 0);

    press(kCentre);
    drag({420, 300});
    closeOpenStroke(cloth);
    EXPECT_FALSE(cloth.strokeOpen);
    EXPECT_FALSE(theHold.Holding());
    // The forced close records the stroke under the same label as a normal release.
    EXPECT_EQ(theHold.UndoLabels(), std::vector<std::wstring>{L"ClothStroke"});

    closeOpenStroke(cloth);
    release({420, 300});  // the late release of the closed stroke adds nothing
    EXPECT_EQ(theHold.UndoCount(), 1);
    EXPECT_FALSE(theHold.Holding());
}

// A second press while a stroke is still open closes the first stroke before opening the next, so
// two entries result and no hold is left open.
TEST_F(MouseProc, APressWhoseReleaseWasLostClosesTheStrokeBefore) {
    press(kCentre);
    drag({420, 300});
    press({430, 300});
    drag({440, 300});
    release({440, 300});
    EXPECT_EQ(theHold.UndoCount(), 2);
    EXPECT_FALSE(theHold.Holding());
}

// Events that reach no usable cloth: nothing is changed, no hold opens, the host hears nothing.
struct NoClothCase {
    // Used as the test's name suffix.
    const char* name;
    // Runs after the cloth state is built; it takes the fixture's node pointer by reference so
    // that a case that deletes the node can also clear that pointer.
    void (*spoil)(StrokeFixture& f, ClothMouseProc& cloth, INode*& node);
};

// Each case builds a 10 x 10 grid under the top-down camera, then spoils the cloth in its own way.
class NoCloth : public StrokeFixture, public ::testing::WithParamInterface<NoClothCase> {};

TEST_P(NoCloth, EventsDoNothingAndOpenNoHold) {
    buildOn(makeGrid(10, 10, 1.0f));
    lookDown(5.0f, 5.0f, 12.0f);
    // Spoiled after the build and the camera, so the state exists before it is broken.
    GetParam().spoil(*this, cloth, node);
    // The redraw count, the brush frame and the cursor are read after the spoiling and must not
    // change.
    const int redraws = ip->redrawCount;
    const Matrix3 frame = cloth.brushFrame;
    const HCURSOR cursor = GetCursor();

    const IPoint2 points[] = {{400, 300}, {420, 300}, {440, 310}};
    // Flags 0 to 7, with press, drag, free move and release each returning 1 and leaving no hold
    // open.
    for (int flags = 0; flags < 8; ++flags) {
        EXPECT_EQ(press(points[0], flags), 1);
        EXPECT_FALSE(theHold.Holding());
        EXPECT_EQ(drag(points[1], flags), 1);
        EXPECT_EQ(freeMove(points[2]), 1);
        EXPECT_EQ(release(points[2], flags), 1);
    }
    EXPECT_FALSE(cloth.strokeOpen);
    EXPECT_EQ(theHold.UndoCount(), 0);
    EXPECT_EQ(ip->redrawCount, redraws);
    EXPECT_TRUE(sameBits(cloth.brushFrame, frame));
    EXPECT_EQ(GetCursor(), cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoCloth,
                         ::testing::Values(NoClothCase{"NeverBuilt",
                                                       [](StrokeFixture&, ClothMouseProc& c, INode*&) {
                                                           // As if no cloth had ever been built.
                                                           c.mesh = nullptr;
                                                           c.node = nullptr;
                                                       }},
                                           NoClothCase{"NodeDeleted",
                                                       [](StrokeFixture&, ClothMouseProc& c, INode*& n) {
                                                           // The host deletes the node; the fixture's pointer
                                                           // is cleared so nothing later dereferences it.
                                                           ASSERT_TRUE(GetCOREInterface()->DeleteNode(c.node));
                                                           n = nullptr;
                                                       }},
                                           NoClothCase{"ObjectReplaced",
                                                       [](StrokeFixture&, ClothMouseProc& c, INode*&) {
                                                           TriObject* other = CreateNewTriObject();
                                                           other->mesh = makeGrid(10, 10, 1.0f);
                                                           // The node now holds a new object with a grid of the
                                                           // same size, so the mesh the cloth points at is no
                                                           // longer the node's object.
                                                           c.node->SetObjectRef(other);
                                                       }},
                                           NoClothCase{"ObjectNoLongerAMesh",
                                                       [](StrokeFixture&, ClothMouseProc& c, INode*&) {
                                                           // The node's object is no longer a TriObject at all.
                                                           c.node->SetObjectRef(new HelperObject);
                                                       }},
                                           NoClothCase{"MeshChangedSize",
                                                       [](StrokeFixture&, ClothMouseProc& c, INode*&) {
                                                           // Seven more vertices, so the per-vertex arrays
                                                           // built earlier no longer match the mesh.
                                                           c.mesh->setNumVerts(c.mesh->getNumVerts() + 7, true);
                                                       }}),
                         [](const ::testing::TestParamInfo<NoClothCase>& p) {
                             // The case name becomes the test name.
                             return std::string(p.param.name);
                         });

// Deleting the node between two drags of a stroke keeps the hold open, and the release still
// closes it as one entry.
TEST_F(MouseProc, ANodeDeletedMidStrokeStillClosesTheHold) {
    press(kCentre);
    drag({420, 300});
    ASSERT_TRUE(ip->DeleteNode(node));
    drag({440, 300});
    // The drag after the deletion leaves the hold open for the release to close.
    EXPECT_TRUE(theHold.Holding());
    release({440, 300});
    EXPECT_FALSE(theHold.Holding());
    EXPECT_FALSE(cloth.strokeOpen);
    ASSERT_EQ(theHold.UndoCount(), 1);
    // The snapshot's object is gone: undo and redo leave everything alone.
    const int redraws = ip->redrawCount;
    EXPECT_TRUE(theHold.Undo());
    EXPECT_TRUE(theHold.Redo());
    // Undo and redo both report success yet cause no redraw.
    EXPECT_EQ(ip->redrawCount, redraws);
}

}  // namespace
}  // namespace brushtest
