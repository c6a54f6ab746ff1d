// Strokes in a simulation area, through the mouse procedure: every mode in Local and Dynamic, the
// area's reach, its boundary, undo and redo.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "StrokeFixture.h"
#include "brush/BrushMode.h"
#include "solver/Area.h"

namespace brushtest {
namespace {

class AreaStroke : public GridFixture {
public:
    void SetUp() override {
        GridFixture::SetUp();
        buildOn(bumpyGrid(), L"bumpy");
    }
    void setArea(SimulationAreaMode mode, float scale = 2.5f, float falloff = 0.75f) {
        cloth.area.mode = mode;
        cloth.area.radiusScale = scale;
        cloth.area.falloff = falloff;
        prepareSimulationArea(cloth);
    }
    // A press at the grid's centre and `steps` drags of (dx, dy) pixels with `flags`, then the release.
    void stroke(int flags, int steps, int dx, int dy = 0) {
        IPoint2 p = kCentre;
        press(p);
        for (int i = 0; i < steps; ++i) {
            p = {p.x + dx, p.y + dy};
            drag(p, flags);
        }
        release(p);
    }
    static float distance(const Point3& a, const Point3& b) { return Length(a - b); }
};

struct ModeCase {
    const char* name;
    int flags;
    bool moves;  // the mode moves vertices (else it changes rest values)
};
constexpr ModeCase kSolverModes[] = {
    {"Move", 0, true},
    {"Drag", kCtrlBit, true},
    {"Flatten", kShiftBit, false},
    {"Expand", kShiftBit | kCtrlBit, false},
    {"Shrink", kCtrlBit | kAltBit, false},
};

// The solver modes touch nothing beyond the area's reach: in Local the press's sphere, even with
// the brush dragged out of it; in Dynamic the spheres along the brush's path. Inside, they act.
TEST_F(AreaStroke, EverySolverModeInEveryAreaChangesNothingBeyondIt) {
    cloth.brushRadius = 1.0f;
    cloth.settings.moveStrength = 20.0f;
    const ClothSnapshot start = ClothSnapshot::of(cloth);
    const Point3 pressPoint(5.0f, 5.0f, 0.0f);
    for (const SimulationAreaMode mode : {SimulationAreaMode::Local, SimulationAreaMode::Dynamic}) {
        for (const ModeCase& m : kSolverModes) {
            SCOPED_TRACE(std::string(m.name) + (mode == SimulationAreaMode::Local ? " Local" : " Dynamic"));
            setArea(mode);
            // The brush leaves for +x: 8 events of 0.3 units, 2.4 in all.
            stroke(m.flags, 8, 15);
            // How far from the press point the area reached: the press's radius in Local; in
            // Dynamic the last centre's distance on top (the modes that pick move it).
            float reach = 2.5f + 1e-3f;
            if (mode == SimulationAreaMode::Dynamic) reach += distance(cloth.area.centre, pressPoint);
            const ClothSnapshot after = ClothSnapshot::of(cloth);
            bool changedInside = false;
            for (size_t v = 0; v < after.positions.size(); ++v) {
                const Point3 p = start.positions[v];
                const float d = std::hypot(p.x - pressPoint.x, p.y - pressPoint.y);
                const bool same = sameBits(std::vector<Point3>{after.positions[v]}, std::vector<Point3>{p});
                if (d > reach) {
                    ASSERT_TRUE(same) << "vertex " << v << " at " << d;
                    ASSERT_TRUE(
                        sameBits(std::vector<Point3>{after.velocities[v]}, std::vector<Point3>{start.velocities[v]}));
                }
                changedInside = changedInside || !same;
            }
            bool restChanged = false;
            for (size_t c = 0; c < cloth.constraints.size(); ++c) {
                const EdgeConstraint& r = cloth.constraints[c];
                const bool changed = !sameBits(after.restLengths[c], start.restLengths[c]) ||
                                     !sameBits(after.restAngles[c], start.restAngles[c]);
                restChanged = restChanged || changed;
                if (!changed) continue;
                // A record whose rest values changed reaches the area with one of its points.
                float nearest = distance(start.positions[static_cast<size_t>(r.vert0)], pressPoint);
                for (const int v : {r.vert1, r.opposite0, r.opposite1}) {
                    nearest = std::min(nearest, distance(start.positions[static_cast<size_t>(v)], pressPoint));
                }
                ASSERT_LE(nearest, reach) << "record " << c;
            }
            EXPECT_TRUE(m.moves ? changedInside : restChanged);
            // Back to the start for the next case: undo puts positions and rest values back.
            ASSERT_TRUE(theHold.Undo());
            for (Point3& u : cloth.velocities) u = Point3(0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(sameBits(cloth.mesh->verts, start.positions));
        }
    }
}

// The mask modes and Resize do what they do without an area; Resize's radius sizes the next area.
TEST_F(AreaStroke, MaskModesAndResizeAreUnchangedAndTheAreaFollowsTheRadius) {
    cloth.brushRadius = 1.5f;
    cloth.settings.maskVal = 0.25f;
    const auto maskStroke = [&] {
        stroke(kAltBit, 3, 12, 4);
        stroke(kShiftBit | kAltBit, 3, -8, 6);
    };
    maskStroke();
    const ClothSnapshot global = ClothSnapshot::of(cloth);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Undo());
    for (const SimulationAreaMode mode : {SimulationAreaMode::Local, SimulationAreaMode::Dynamic}) {
        setArea(mode);
        maskStroke();
        const ClothSnapshot inArea = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameBits(inArea.mask, global.mask));
        EXPECT_TRUE(sameBits(inArea.colours, global.colours));
        EXPECT_TRUE(sameBits(inArea.positions, global.positions));
        ASSERT_TRUE(theHold.Undo());
        ASSERT_TRUE(theHold.Undo());
    }
    // Dynamic: Resize up twice, then a drag that picks places the area at 2.5 x the new radius.
    setArea(SimulationAreaMode::Dynamic);
    IPoint2 p = kCentre;
    press(p);
    EXPECT_EQ(cloth.area.radius, 2.5f * 1.5f);
    drag({p.x, p.y - 5}, kShiftBit | kCtrlBit | kAltBit);
    drag({p.x, p.y - 10}, kShiftBit | kCtrlBit | kAltBit);
    EXPECT_EQ(cloth.brushRadius, 1.5f * 1.1f * 1.1f);
    drag({p.x + 5, p.y - 10}, kCtrlBit);
    EXPECT_EQ(cloth.area.radius, 2.5f * cloth.brushRadius);
    release({p.x + 5, p.y - 10});
}

// Dynamic follows the brush in the modes that pick it; in Move the brush stays at the press, and so
// does the area: Move is then Local.
TEST_F(AreaStroke, DynamicFollowsTheBrushExceptInMove) {
    cloth.brushRadius = 1.0f;
    setArea(SimulationAreaMode::Dynamic);
    press(kCentre);
    const Point3 atPress = cloth.area.centre;
    for (int i = 1; i <= 4; ++i) drag({kCentre.x + 20 * i, kCentre.y});
    EXPECT_TRUE(sameBits(std::vector<Point3>{cloth.area.centre}, std::vector<Point3>{atPress}));
    drag({kCentre.x + 100, kCentre.y}, kCtrlBit);
    EXPECT_GT(cloth.area.centre.x, atPress.x + 1.5f);
    release({kCentre.x + 100, kCentre.y});
}

TEST_F(AreaStroke, UndoAndRedoOfALocalStrokeRestoreTheMeshBitForBit) {
    for (const SimulationAreaMode mode : {SimulationAreaMode::Local, SimulationAreaMode::Dynamic}) {
        setArea(mode);
        const ClothSnapshot before = ClothSnapshot::of(cloth);
        IPoint2 p = kCentre;
        press(p);
        const int flags[] = {0, kCtrlBit, kShiftBit, kShiftBit | kCtrlBit, kCtrlBit | kAltBit, kAltBit, 0};
        for (const int f : flags) {
            p = {p.x + 9, p.y - 4};
            drag(p, f);
        }
        release(p);
        const ClothSnapshot after = ClothSnapshot::of(cloth);
        ASSERT_FALSE(sameBits(before.positions, after.positions));
        ASSERT_FALSE(sameBits(before.restLengths, after.restLengths));
        ASSERT_TRUE(theHold.Undo());
        const ClothSnapshot undone = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameBits(undone.positions, before.positions));
        EXPECT_TRUE(sameBits(undone.restLengths, before.restLengths));
        EXPECT_TRUE(sameBits(undone.restAngles, before.restAngles));
        EXPECT_TRUE(sameBits(undone.mask, before.mask));
        EXPECT_TRUE(sameBits(undone.colours, before.colours));
        ASSERT_TRUE(theHold.Redo());
        const ClothSnapshot redone = ClothSnapshot::of(cloth);
        EXPECT_TRUE(sameBits(redone.positions, after.positions));
        EXPECT_TRUE(sameBits(redone.restLengths, after.restLengths));
        EXPECT_TRUE(sameBits(redone.restAngles, after.restAngles));
        EXPECT_TRUE(sameBits(redone.mask, after.mask));
        ASSERT_TRUE(theHold.Undo());
        for (Point3& u : cloth.velocities) u = Point3(0.0f, 0.0f, 0.0f);
    }
}

// The unsigned angle between the normals of a record's faces.
float foldAngle(const Mesh& mesh, const EdgeConstraint& r) {
    const Point3 n0 = mesh.FaceNormal(r.face0, true);
    const Point3 n1 = mesh.FaceNormal(r.face1, true);
    return std::atan2(Length(CrossProd(n0, n1)), DotProd(n0, n1));
}

// Strokes whose brush reaches the area's edge: the largest change of fold on the edges that cross
// the boundary, against the median change on the edges of the (default) falloff band. The fade
// keeps that ratio at most 1, and well below a hard boundary's (falloff 1), which creases the
// cloth along it.
TEST_F(AreaStroke, TheFadeKeepsTheBoundaryFarSmootherThanAHardEdge) {
    std::vector<float> ratios;
    for (const float falloff : {0.75f, 0.5f, 1.0f}) {
        SCOPED_TRACE("falloff " + std::to_string(falloff));
        // Gentle bumps, so that pushing the cloth along it folds it; the band (1.25 units at the
        // default falloff) five edges wide.
        Mesh fine = velmora::fixtures::makeGrid(80, 80, 0.25f);
        for (Point3& q : fine.verts) q.z = 0.15f * std::sin(2.0f * q.x) * std::cos(1.5f * q.y);
        buildOn(std::move(fine), L"fine");
        lookDown(10.0f, 10.0f, 24.0f);
        cloth.brushRadius = 2.0f;
        cloth.settings.moveStrength = 10.0f;
        setArea(SimulationAreaMode::Local, 2.5f, falloff);
        const Mesh before = *cloth.mesh;
        // Press at the centre, move the brush 2.8 units out (Ctrl drags), then push the cloth
        // sideways there: the brush's edge reaches the area's.
        IPoint2 p = kCentre;
        press(p);
        for (int i = 0; i < 7; ++i) drag(p = {p.x + 10, p.y}, kCtrlBit);
        for (int i = 0; i < 10; ++i) drag(p = {p.x, p.y - 6}, kCtrlBit);
        release(p);
        const SimulationArea& a = cloth.area;
        const float inner = 0.75f * a.radius;
        std::vector<float> ring, band;
        for (const EdgeConstraint& r : cloth.constraints) {
            if (r.openEdge) continue;
            const float d0 = Length(before.verts[static_cast<size_t>(r.vert0)] - a.centre);
            const float d1 = Length(before.verts[static_cast<size_t>(r.vert1)] - a.centre);
            const float change = std::fabs(foldAngle(*cloth.mesh, r) - foldAngle(before, r));
            if ((d0 < a.radius) != (d1 < a.radius)) ring.push_back(change);
            if (d0 > inner && d1 > inner && d0 < a.radius && d1 < a.radius) band.push_back(change);
        }
        ASSERT_FALSE(ring.empty());
        ASSERT_GE(band.size(), 10u);
        std::sort(band.begin(), band.end());
        const float median = band[band.size() / 2];
        ASSERT_GT(median, 0.0f);
        ratios.push_back(*std::max_element(ring.begin(), ring.end()) / median);
    }
    // At the boundary the fold changes no more than in the middle of the band (measured 0.31 and
    // 0.13; a hard edge 14).
    EXPECT_LE(ratios[0], 1.0f) << "falloff 0.75";
    EXPECT_LE(ratios[1], 1.0f) << "falloff 0.5";
    EXPECT_LT(ratios[0], 0.5f * ratios[2]) << "falloff 0.75: " << ratios[0] << ", hard: " << ratios[2];
    EXPECT_LT(ratios[1], 0.5f * ratios[2]) << "falloff 0.5: " << ratios[1] << ", hard: " << ratios[2];
}

}  // namespace
}  // namespace brushtest
