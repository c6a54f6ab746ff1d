// The undo record of a stroke: undo and redo put every bit back, and never touch a cloth the
// snapshot no longer fits.
#include <gtest/gtest.h>

#include <string>

#include "StrokeFixture.h"
#include "brush/BrushMode.h"
#include "brush/ClothRestore.h"
#include "brush/StrokeLifecycle.h"
#include "sdk/HostHeap.h"

namespace brushtest {
namespace {

using velmora::fixtures::makeGrid;
using velmora::fixtures::makeUvSphere;
// A bumpy grid, so that a stroke changes rest angles too.
class Undo : public GridFixture {
public:
    void SetUp() override {
        GridFixture::SetUp();
        // Runs after the base set-up, so every Undo and UndoMismatch test starts from the cloth
        // built on the bumpy mesh under the name L"bumpy".
        buildOn(bumpyGrid(), L"bumpy");
    }
};

// A stroke that moves, grows, shrinks, flattens and paints, so that every saved array changes.
void richStroke(StrokeFixture& f, ClothMouseProc& cloth) {
    // The value the Alt step paints, so that the mask array changes during the stroke, as the
    // first test requires.
    cloth.settings.maskVal = 0.25f;
    IPoint2 p{400, 300};
    // Each step moves the cursor by an offset from where the last event left it and sends one
    // MOUSE_MOVE, whose modifier flags choose the brush mode for that event.
    auto step = [&](int dx, int dy, int flags) {
        p = {p.x + dx, p.y + dy};
        cloth.proc(f.ip->ActiveViewportWindow(), MOUSE_MOVE, 0, flags, p);
    };
    // Point index 0 is the press and index 1 (at the end) the release, so the whole function makes
    // one stroke.
    cloth.proc(f.ip->ActiveViewportWindow(), MOUSE_POINT, 0, 0, p);
    // The flag combinations below run Move, Expand, Shrink, Flatten, MaskPaint, MaskBlur and Drag
    // in that order; the MaskPaint step does not move the cursor.
    step(8, -4, 0);
    step(8, -4, kShiftBit | kCtrlBit);
    step(-5, 6, kCtrlBit | kAltBit);
    step(4, 0, kShiftBit);
    step(0, 0, kAltBit);
    step(3, 3, kShiftBit | kAltBit);
    step(6, 2, kCtrlBit);
    cloth.proc(f.ip->ActiveViewportWindow(), MOUSE_POINT, 1, 0, p);
}

::testing::AssertionResult sameSavedState(const ClothSnapshot& a, const ClothSnapshot& b) {
    // Checks the five saved arrays in a fixed order and reports only the first one that differs;
    // velocities, deltas, weights and brush frame are checked separately by the callers.
    if (!sameBits(a.positions, b.positions)) return ::testing::AssertionFailure() << "positions differ";
    if (!sameBits(a.restLengths, b.restLengths)) return ::testing::AssertionFailure() << "rest lengths differ";
    if (!sameBits(a.restAngles, b.restAngles)) return ::testing::AssertionFailure() << "rest angles differ";
    if (!sameBits(a.mask, b.mask)) return ::testing::AssertionFailure() << "mask differs";
    if (!sameBits(a.colours, b.colours)) return ::testing::AssertionFailure() << "colours differ";
    return ::testing::AssertionSuccess();
}

TEST_F(Undo, UndoAndRedoAlternatedGiveTheSameTwoStatesBitForBit) {
    const ClothSnapshot beforeStroke = ClothSnapshot::of(cloth);
    richStroke(*this, cloth);
    const ClothSnapshot afterStroke = ClothSnapshot::of(cloth);
    ASSERT_FALSE(sameBits(beforeStroke.positions, afterStroke.positions));
    ASSERT_FALSE(sameBits(beforeStroke.restLengths, afterStroke.restLengths));
    ASSERT_FALSE(sameBits(beforeStroke.restAngles, afterStroke.restAngles));
    ASSERT_FALSE(sameBits(beforeStroke.mask, afterStroke.mask));
    // The eight events of the stroke make a single undo entry.
    ASSERT_EQ(theHold.UndoLabels(), std::vector<std::wstring>{L"ClothStroke"});

    // Taken after the stroke, so the 25 undo and redo rounds must leave the host heap with the
    // same number of live blocks.
    const std::int64_t heapBlocks = HostHeapLiveBlocks();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // Read again in each round, so each undo must add exactly one notification and one redraw,
        // and each redo one more notification.
        const int notifications = node->notifyCount;
        const int redraws = ip->redrawCount;
        ASSERT_TRUE(theHold.Undo());
        const ClothSnapshot undone = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameSavedState(beforeStroke, undone));
        // Velocities and deltas come back as zero after undo and after redo; they are not restored
        // from the stroke.
        EXPECT_TRUE(allZero(undone.velocities));
        EXPECT_TRUE(allZero(undone.deltas));
        EXPECT_TRUE(coloursShowMask(cloth));
        // Undo leaves the brush alone.
        EXPECT_TRUE(sameBits(undone.weights, afterStroke.weights));
        EXPECT_TRUE(sameBits(undone.brushFrame, afterStroke.brushFrame));
        EXPECT_EQ(node->notifyCount, notifications + 1);
        EXPECT_EQ(ip->redrawCount, redraws + 1);

        ASSERT_TRUE(theHold.Redo());
        const ClothSnapshot redone = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameSavedState(afterStroke, redone));
        EXPECT_TRUE(allZero(redone.velocities));
        EXPECT_TRUE(allZero(redone.deltas));
        EXPECT_TRUE(coloursShowMask(cloth));
        EXPECT_EQ(node->notifyCount, notifications + 2);

        // Alternating undo and redo keeps a single entry on the undo side and an empty redo side.
        EXPECT_EQ(theHold.UndoCount(), 1);
        EXPECT_EQ(theHold.RedoCount(), 0);
        EXPECT_EQ(HostHeapLiveBlocks(), heapBlocks);
    }
}

TEST_F(Undo, TheRecordHoldsOneCopyPerSideAndDoesNotGrow) {
    // The constructor captures the undo side at once; the redo side stays empty until the first
    // Restore.
    ClothRestore record(&cloth);
    EXPECT_EQ(record.Description(), L" Cloth State");
    const size_t v = cloth.mesh->verts.size();
    const size_t c = cloth.constraints.size();
    EXPECT_EQ(record.undo.positions.size(), v);
    EXPECT_EQ(record.undo.mask.size(), v);
    EXPECT_EQ(record.undo.restLengths.size(), c);
    EXPECT_EQ(record.undo.restAngles.size(), c);
    EXPECT_TRUE(record.redo.positions.empty());

    // Redo before any undo does nothing.
    const int notifications = node->notifyCount;
    // Changes a vertex after the capture, so a Redo that wrote anything would overwrite it.
    const float pressedZ = cloth.mesh->verts[3].z;
    cloth.mesh->verts[3].z = 0.75f;
    record.Redo();
    EXPECT_EQ(cloth.mesh->verts[3].z, 0.75f);
    EXPECT_EQ(node->notifyCount, notifications);

    // The first Restore fills the redo side with the current state (z = 0.75) and writes back the
    // pressed one.
    record.Restore(1);
    // Read after the first fill; thirty more round trips must reuse these buffers and not
    // reallocate them.
    const size_t capacity = record.redo.positions.capacity();
    for (int i = 0; i < 30; ++i) {
        record.Redo();
        record.Restore(1);
    }
    EXPECT_EQ(record.redo.positions.size(), v);
    EXPECT_EQ(record.redo.mask.size(), v);
    EXPECT_EQ(record.redo.restLengths.size(), c);
    EXPECT_EQ(record.redo.restAngles.size(), c);
    EXPECT_EQ(record.redo.positions.capacity(), capacity);
    EXPECT_EQ(cloth.mesh->verts[3].z, pressedZ);
    record.Redo();
    EXPECT_EQ(cloth.mesh->verts[3].z, 0.75f);
}

TEST_F(Undo, AResizeOnlyStrokeUndoesWithoutTouchingTheRadius) {
    const ClothSnapshot before = ClothSnapshot::of(cloth);
    press(kCentre);
    // Shift, Ctrl and Alt together resize the brush; the record restores the cloth arrays but
    // leaves the radius as resized, and it still redraws once.
    drag({400, 320}, kShiftBit | kCtrlBit | kAltBit);
    release({400, 320});
    const float resized = cloth.brushRadius;
    ASSERT_NE(resized, before.brushRadius);
    const int redraws = ip->redrawCount;
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(sameBits(cloth.brushRadius, resized));
    EXPECT_TRUE(sameSavedState(before, ClothSnapshot::of(cloth)));
    EXPECT_EQ(ip->redrawCount, redraws + 1);
}

// Undo and redo of a snapshot that no longer fits the cloth: nothing is read or written.
struct MismatchCase {
    // `change` alters the fixture after a stroke has been undone and redone, so the stroke's
    // record no longer fits the cloth.
    const char* name;
    void (*change)(StrokeFixture& f);
};

class UndoMismatch : public Undo, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(UndoMismatch, LeavesTheCurrentClothAlone) {
    richStroke(*this, cloth);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Redo());
    GetParam().change(*this);
    // When the cloth is no longer usable, for example after its node is deleted, no snapshot can
    // be taken, and only the redraw count is checked.
    const bool usable = clothStateUsable(cloth);
    const ClothSnapshot before = usable ? ClothSnapshot::of(cloth) : ClothSnapshot{};
    const int redraws = ip->redrawCount;
    for (int i = 0; i < 3; ++i) {
        // The hold still reports success; the record itself writes nothing and does not redraw.
        EXPECT_TRUE(theHold.Undo());
        EXPECT_TRUE(theHold.Redo());
    }
    EXPECT_EQ(ip->redrawCount, redraws);
    if (usable) {
        const ClothSnapshot after = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameSavedState(before, after));
        EXPECT_TRUE(sameBits(before.velocities, after.velocities));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoMismatch,
                         ::testing::Values(MismatchCase{"RebuiltOnAnotherObject",
                                                        [](StrokeFixture& f) {
                                                            f.buildOn(makeUvSphere(2.0f, 8, 12), L"other");
                                                        }},
                                           MismatchCase{"RebuiltOnAnotherObjectWithTheSameCounts",
                                                        [](StrokeFixture& f) {
                                                            f.buildOn(makeGrid(10, 10, 1.0f), L"twin");
                                                        }},
                                           MismatchCase{"NodeDeleted",
                                                        [](StrokeFixture& f) {
                                                            ASSERT_TRUE(f.ip->DeleteNode(f.node));
                                                        }},
                                           MismatchCase{"SameNodeRebuiltWithOtherCounts",
                                                        [](StrokeFixture& f) {
                                                            // Same node, but its object is replaced by a 4 x 3
                                                            // grid and the cloth is rebuilt on it, so only the
                                                            // array sizes tell the snapshot apart from the
                                                            // cloth.
                                                            INode* n = f.node;
                                                            TriObject* tri = CreateNewTriObject();
                                                            tri->mesh = makeGrid(4, 3, 1.0f);
                                                            n->SetObjectRef(tri);
                                                            f.rebuild(&tri->mesh);
                                                        }}),
                         [](const ::testing::TestParamInfo<MismatchCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(Undo, ARecordOfAMeshWithoutVerticesDoesNothing) {
    buildOn(Mesh{}, L"empty");
    const int notifications = node->notifyCount;
    // With no vertices, the record captures nothing: Restore fills no redo side, and neither call
    // notifies the node.
    ClothRestore record(&cloth);
    record.Restore(1);
    record.Redo();
    EXPECT_TRUE(record.redo.positions.empty());
    EXPECT_EQ(node->notifyCount, notifications);

    // A null cloth pointer is accepted: Restore and Redo return without effect, and Description is
    // unchanged.
    ClothRestore nobody(nullptr);
    nobody.Restore(1);
    nobody.Redo();
    EXPECT_EQ(nobody.Description(), L" Cloth State");
}

}  // namespace
}  // namespace brushtest
