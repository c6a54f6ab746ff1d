// The stroke guard: a drag event that overflows is put back and reported.
#include <gtest/gtest.h>

#include <string>

#include "StrokeFixture.h"
#include "brush/BrushMode.h"
#include "brush/StrokeGuard.h"

namespace brushtest {
namespace {

using velmora::fixtures::makeGrid;
using velmora::fixtures::makeUvSphere;

// `closedMesh` picks a UV sphere under a perspective camera instead of the flat grid; `flags` are
// the modifiers of the drag that overflows; `overflow` spoils the settings just before it.
struct OverflowCase {
    const char* name;
    bool closedMesh;
    int flags;
    void (*overflow)(BrushSettings& s);
};

class StrokeGuard : public StrokeFixture, public ::testing::WithParamInterface<OverflowCase> {};

// One drag under spoiled settings must leave the cloth exactly as it was before that drag, mark
// the event as reverted, and still notify the host once.
TEST_P(StrokeGuard, AnEventThatOverflowsIsPutBackAndReported) {
    const OverflowCase& c = GetParam();
    if (c.closedMesh) {
        // A sphere of radius 2, seen from 10 units along -y.
        buildOn(makeUvSphere(2.0f, 12, 16));
        lookAt(Point3(0.0f, -10.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f));
    } else {
        buildOn(makeGrid(10, 10, 1.0f));
        lookDown(5.0f, 5.0f, 12.0f);
    }
    const IPoint2 start{400, 300};
    // The press opens the stroke's hold, which stays open through the reverted event.
    press(start);
    // A sound event first, so that velocities and the mask are not trivially zero or one.
    drag({405, 300});
    // A mask value of 0.3 applied with Alt makes the mask differ from 1 before the snapshot is
    // taken.
    cloth.settings.maskVal = 0.3f;
    drag({405, 300}, kAltBit);
    EXPECT_FALSE(cloth.lastEventReverted);
    // This snapshot, taken after two sound drags, is the state the overflowing event must return
    // to.
    const ClothSnapshot before = ClothSnapshot::of(cloth);
    const int notifications = node->notifyCount;

    c.overflow(cloth.settings);
    // A drag to a new pixel, so the event would move the brush if it went through.
    drag({412, 296}, c.flags);
    EXPECT_TRUE(cloth.lastEventReverted);
    const ClothSnapshot after = ClothSnapshot::of(cloth);
    EXPECT_TRUE(sameBits(before.positions, after.positions));
    EXPECT_TRUE(sameBits(before.velocities, after.velocities));
    EXPECT_TRUE(sameBits(before.restLengths, after.restLengths));
    EXPECT_TRUE(sameBits(before.restAngles, after.restAngles));
    EXPECT_TRUE(sameBits(before.mask, after.mask));
    // After a revert, the per-vertex deltas are left at zero.
    EXPECT_TRUE(allZero(after.deltas));
    // The vertex colours are restored too, and still match the mask bit for bit.
    EXPECT_TRUE(coloursShowMask(cloth));
    EXPECT_EQ(node->notifyCount, notifications + 1);  // the host still hears of the event

    // Back to sane settings, the next event goes through.
    cloth.settings = BrushSettings{};
    drag({420, 292}, c.flags);
    EXPECT_FALSE(cloth.lastEventReverted);
    // After the good event, no NaN or infinity remains anywhere in the cloth state.
    EXPECT_TRUE(clothStateFinite(cloth));
    release({420, 292});
    // Both the reverted event and the good one belong to the same stroke, so there is a single
    // entry.
    EXPECT_EQ(theHold.UndoCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Overflows, StrokeGuard,
                         ::testing::Values(
                             // Mask values are kept in [0, 1] (a huge blur strength or maskVal no longer overflows:
                             // tests/reliability/HostileSettingsTest.cpp); bendiness and gravity still can.
                             OverflowCase{"HugeBendiness", true, kCtrlBit,
                                          [](BrushSettings& s) {
                                              // A rest-angle stiffness so large that one step on
                                              // the sphere leaves the finite range.
                                              s.bendiness = 1e30f;
                                          }},
                             OverflowCase{"InfinitePressure", true, 0,
                                          [](BrushSettings& s) {
                                              s.pressureEnabled = true;
                                              // An infinite pressure turns any value it scales
                                              // into infinity or NaN.
                                              s.pressure = INFINITY;
                                          }},
                             OverflowCase{"HugeMoveStrength", false, kCtrlBit,
                                          [](BrushSettings& s) {
                                              // Close to the largest finite float (about 3.4e38),
                                              // so any product with a factor above about 1.13 is
                                              // infinite.
                                              s.moveStrength = 3e38f;
                                          }},
                             OverflowCase{"NotANumberGravity", false, 0,
                                          [](BrushSettings& s) {
                                              s.gravityEnabled = true;
                                              // NaN gravity makes every value it touches NaN.
                                              s.gravity = NAN;
                                          }}),
                         [](const ::testing::TestParamInfo<OverflowCase>& p) {
                             return std::string(p.param.name);
                         });

// The finite check must find a single NaN or infinity anywhere in positions, velocities, mask or
// constraint rest values, including at the first and last entries.
TEST_F(StrokeFixture, TheFiniteCheckSeesOneBadValueAnywhere) {
    // A 120 x 120 grid of 0.1 quads has 121 x 121 = 14641 vertices.
    buildOn(makeGrid(120, 120, 0.1f));  // big enough to be checked in several chunks
    ASSERT_TRUE(clothStateFinite(cloth));
    const size_t v = cloth.mesh->verts.size();
    const size_t c = cloth.constraints.size();
    struct Spot {
        const char* name;
        float* value;
    };
    // The first and last entries of each array, and one in the middle, for four different arrays.
    const Spot spots[] = {
        {"first position", &cloth.mesh->verts[0].x},
        {"last position", &cloth.mesh->verts[v - 1].z},
        {"middle velocity", &cloth.velocities[v / 2].y},
        {"last mask", &cloth.mask[v - 1]},
        {"first rest length", &cloth.constraints[0].restLength},
        {"last rest angle", &cloth.constraints[c - 1].restAngle},
    };
    for (const Spot& s : spots) {
        // NaN and both infinities must each be caught; the kept value is put back before the next
        // one is tried.
        for (const float bad : {NAN, INFINITY, -INFINITY}) {
            const float kept = *s.value;
            *s.value = bad;
            EXPECT_FALSE(clothStateFinite(cloth)) << s.name;
            *s.value = kept;
        }
        *s.value = 3.4e38f;  // huge but finite
        EXPECT_TRUE(clothStateFinite(cloth)) << s.name;
    }
}

}  // namespace
}  // namespace brushtest
