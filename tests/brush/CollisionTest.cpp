// Collision with collider meshes, driven through the mouse procedure: cloth draped by gravity over
// a closed sphere, pulled into a box, dropped on a sheet from either side; colliders added and
// cleared between strokes; undo; the ground plane beside a collider; the bits at 1, 2 and 8 threads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "StrokeFixture.h"
#include "brush/Colliders.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Collision.h"

namespace brushtest {
namespace {

using velmora::fixtures::makeBox;
using velmora::fixtures::makeGrid;
using velmora::fixtures::makeUvSphere;

Mesh shifted(Mesh m, const Point3& by) {
    for (Point3& p : m.verts) p = p + by;
    return m;
}

// How far p lies inside a convex closed mesh (outward faces): the distance to the nearest face
// plane when inside, 0 or less when outside.
float depthInConvex(const Mesh& m, const Point3& p) {
    float depth = INFINITY;
    for (const Face& f : m.faces) {
        const Point3 a = m.verts[f.v[0]], b = m.verts[f.v[1]], c = m.verts[f.v[2]];
        const Point3 n = ((b - a) ^ (c - a)).Normalize();
        depth = std::min(depth, -DotProd(p - a, n));
    }
    return depth;
}

class Collision : public StrokeFixture {
protected:
    // A 20 x 20 cloth of 8 x 8 units centred over the origin at height z.
    void buildCloth(float z, int quads = 20) {
        const float size = 8.0f;
        buildOn(shifted(makeGrid(quads, quads, size / static_cast<float>(quads)), Point3(-size / 2, -size / 2, z)));
        lookDown(0.0f, 0.0f, 12.0f);
        cloth.settings.gravityEnabled = true;
        cloth.settings.gravity = 3.0f;
    }
    INode* addColliderNode(Mesh mesh, const wchar_t* name) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = std::move(mesh);
        INode* n = ip->CreateObjectNode(tri, name);
        EXPECT_EQ(addCollider(cloth, n), ColliderRefusal::None);
        return n;
    }
    const Mesh& meshOf(INode* n) { return static_cast<TriObject*>(n->GetObjectRef())->GetMesh(); }
    // One stroke of `events` drag events that hold the mouse still on the cloth (gravity works).
    void holdStill(int events, IPoint2 at = {400, 300}) {
        press(at);
        for (int i = 0; i < events; ++i) drag(at);
        release(at);
    }
    int centreVertex() const {
        int best = 0;
        float bestD = INFINITY;
        for (int i = 0; i < cloth.mesh->getNumVerts(); ++i) {
            const Point3& p = cloth.mesh->verts[static_cast<size_t>(i)];
            const float d = p.x * p.x + p.y * p.y;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }
    void setArea(SimulationAreaMode mode, float scale = 2.5f) {
        cloth.area.mode = mode;
        cloth.area.radiusScale = scale;
        prepareSimulationArea(cloth);
    }
    bool allFinite() const {
        for (const Point3& p : cloth.mesh->verts)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        return true;
    }
};

TEST_F(Collision, ClothDrapedBySphereRestsOnItWithoutSinking) {
    buildCloth(3.6f);
    INode* ball = addColliderNode(makeUvSphere(3.0f, 16, 24), L"ball");
    cloth.settings.gravity = 1.0f;
    // Explicit thickness and friction; and the automatic thickness before them, a fraction of the
    // cloth's diagonal.
    EXPECT_FLOAT_EQ(cloth.colliders.thickness, kAutoThicknessFraction * std::sqrt(2.0f * 64.0f));
    const float t = 0.1f;
    cloth.colliders.thicknessSetting = t;
    cloth.colliders.friction = 0.5f;
    rebuildColliders(cloth);
    ASSERT_EQ(cloth.colliders.thickness, t);
    const int centre = centreVertex();
    for (int round = 0; round < 3; ++round) {
        holdStill(60);
        ASSERT_TRUE(allFinite());
        float deepest = -INFINITY;
        for (const Point3& p : cloth.mesh->verts) deepest = std::max(deepest, depthInConvex(meshOf(ball), p));
        // On the shell, give or take the contact plane's stand-in for the curved surface.
        EXPECT_LE(deepest, -0.9f * t) << "round " << round;
        const Point3 top = cloth.mesh->verts[static_cast<size_t>(centre)];
        EXPECT_NEAR(top.z, 3.0f + t, 0.1f * t) << "round " << round;  // resting on the pole
        EXPECT_LT(std::hypot(top.x, top.y), 0.2f) << "round " << round;
    }
    // The cloth hangs: its rim is far below the top, so it did drape rather than float.
    float lowest = INFINITY;
    for (const Point3& p : cloth.mesh->verts) lowest = std::min(lowest, p.z);
    EXPECT_LT(lowest, 1.5f);
}

TEST_F(Collision, DragStrokePullsClothAgainstABoxButNeverIntoIt) {
    // Cloth 0..10 x 0..10 at z = 0; a box beside its +x edge, reaching above and below it.
    const Point3 boxMin(10.6f, 2.0f, -1.0f), boxSize(3.0f, 6.0f, 2.0f);
    const float t = 0.05f;
    auto insideDepth = [&](const Point3& p) {
        return std::min({p.x - boxMin.x, boxMin.x + boxSize.x - p.x, p.y - boxMin.y, boxMin.y + boxSize.y - p.y,
                         p.z - boxMin.z, boxMin.z + boxSize.z - p.z});
    };
    auto pull = [&](bool withBox, SimulationAreaMode area) {
        ip->Reset();
        theHold.ClearHistory();
        buildOn(makeGrid(20, 20, 0.5f));
        lookDown(5.0f, 5.0f, 12.0f);
        cloth.settings.moveStrength = 100.0f;  // the top of its range: the cloth keeps up with the mouse
        // An area at full strength over all the cloth the stroke carries (its pinned rim would
        // hold the cloth back from the box): the area's own solver meets the box.
        setArea(area, 100.0f);
        if (withBox) {
            addColliderNode(makeBox(boxMin, boxSize), L"box");
            EXPECT_TRUE(cloth.colliders.queries != nullptr);
            cloth.colliders.thicknessSetting = t;
            rebuildColliders(cloth);
        }
        const IPoint2 from = screenOf(Point3(7.0f, 5.0f, 0.0f)), to = screenOf(Point3(12.5f, 5.0f, 0.0f));
        press(from, MOUSE_CTRL);
        for (int i = 1; i <= 40; ++i) drag({from.x + (to.x - from.x) * i / 40, from.y}, MOUSE_CTRL);
        release(to, MOUSE_CTRL);
        float deepest = -INFINITY;
        for (const Point3& p : cloth.mesh->verts) deepest = std::max(deepest, insideDepth(p));
        return deepest;
    };
    // The whole cloth, and a simulation area that follows the brush (the area's own solver tests
    // its vertices against the colliders).
    for (SimulationAreaMode area : {SimulationAreaMode::Global, SimulationAreaMode::Dynamic}) {
        SCOPED_TRACE("area mode " + std::to_string(static_cast<int>(area)));
        EXPECT_GT(pull(false, area), 0.3f);  // without the box the stroke carries cloth well into its space
        EXPECT_LE(pull(true, area), -0.95f * t);
        ASSERT_TRUE(allFinite());
        // and the cloth was pressed against the box's face, not stopped short of it
        float nearest = INFINITY;
        for (const Point3& p : cloth.mesh->verts)
            if (p.y > boxMin.y && p.y < boxMin.y + boxSize.y) nearest = std::min(nearest, boxMin.x - p.x);
        EXPECT_LT(nearest, 1.5f * t);
    }
}

// A sheet is open: it has no inside, and a vertex stays on the side it started on, even when the
// fall carries it further than the thickness in one iteration.
TEST_F(Collision, ASheetStopsClothFromEitherSide) {
    struct Case {
        float clothZ, gravity;
        const char* name;
    };
    for (const Case& c : {Case{0.0f, 60.0f, "falling onto it"}, Case{-2.0f, -60.0f, "rising against it"}}) {
        ip->Reset();
        theHold.ClearHistory();
        buildCloth(c.clothZ, 10);
        addColliderNode(shifted(makeGrid(4, 4, 4.0f), Point3(-8.0f, -8.0f, -1.0f)), L"sheet");
        ASSERT_FALSE(colliderClosed(*cloth.colliders.queries, 0)) << c.name;
        const float t = cloth.colliders.thickness;
        cloth.settings.gravity = c.gravity;
        holdStill(25);
        ASSERT_TRUE(allFinite()) << c.name;
        for (const Point3& p : cloth.mesh->verts) {
            if (c.gravity > 0)
                EXPECT_GE(p.z, -1.0f + 0.95f * t) << c.name;
            else
                EXPECT_LE(p.z, -1.0f - 0.95f * t) << c.name;
        }
        // The fall was fast: the cloth reached the sheet and the steps before it were long.
        EXPECT_NEAR(cloth.mesh->verts[static_cast<size_t>(centreVertex())].z, -1.0f + (c.gravity > 0 ? t : -t),
                    0.1f * t)
            << c.name;
    }
}

TEST_F(Collision, CollidersAddedAndClearedBetweenStrokesActFromThenOn) {
    buildCloth(3.6f);
    addColliderNode(makeUvSphere(3.0f, 16, 24), L"ball");
    const int centre = centreVertex();
    holdStill(60);
    const float rest = cloth.mesh->verts[static_cast<size_t>(centre)].z;
    EXPECT_NEAR(rest, 3.0f + cloth.colliders.thickness, 0.1f * cloth.colliders.thickness);
    clearColliders(cloth);
    EXPECT_TRUE(cloth.colliders.previous.empty());
    holdStill(60);
    EXPECT_LT(cloth.mesh->verts[static_cast<size_t>(centre)].z, rest - 1.0f);  // through the ball now
}

TEST_F(Collision, UndoAndRedoOfAStrokeAgainstAColliderAreBitExact) {
    buildCloth(3.6f);
    addColliderNode(makeUvSphere(3.0f, 16, 24), L"ball");
    holdStill(30);  // the cloth already lies on the ball
    const ClothSnapshot before = ClothSnapshot::of(cloth);
    press({400, 300});
    for (int i = 1; i <= 20; ++i) drag({400 + 3 * i, 300});
    release({460, 300});
    const ClothSnapshot after = ClothSnapshot::of(cloth);
    ASSERT_FALSE(sameBits(after.positions, before.positions));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(sameBits(cloth.mesh->verts, before.positions));
    EXPECT_TRUE(allZero(cloth.velocities));  // undo stops the cloth, colliders or not
    ASSERT_TRUE(theHold.Redo());
    EXPECT_TRUE(sameBits(cloth.mesh->verts, after.positions));
}

TEST_F(Collision, GroundPlaneAndColliderTogether) {
    // A ball resting on the ground (z from 0 to 4); a wide cloth falls over it and onto the ground.
    buildCloth(4.5f, 24);
    INode* ball = addColliderNode(makeUvSphere(2.0f, 16, 24), L"ball");
    static_cast<TriObject*>(ball->GetObjectRef())->GetMesh() =
        shifted(makeUvSphere(2.0f, 16, 24), Point3(0.0f, 0.0f, 2.0f));
    rebuildColliders(cloth);
    cloth.settings.groundCollision = true;
    for (int round = 0; round < 4; ++round) holdStill(50);
    ASSERT_TRUE(allFinite());
    float deepest = -INFINITY, lowest = INFINITY;
    for (const Point3& p : cloth.mesh->verts) {
        deepest = std::max(deepest, depthInConvex(meshOf(ball), p));
        lowest = std::min(lowest, p.z);
    }
    EXPECT_LE(deepest, -0.9f * cloth.colliders.thickness);
    EXPECT_LT(lowest, 0.5f);   // the rim reached the ground
    EXPECT_GT(lowest, -0.5f);  // and the ground rule holds it there
    EXPECT_NEAR(cloth.mesh->verts[static_cast<size_t>(centreVertex())].z, 4.0f + cloth.colliders.thickness,
                0.1f * cloth.colliders.thickness);
}

// Each vertex asks the structure on its own; whatever the threads, the bits are the same. A
// collider away from the cloth changes no bit at all, nor does one added and cleared again.
TEST_F(Collision, SameBitsAtAnyThreadCountAndNoneChangedByAnIdleCollider) {
    auto run = [&](int threads, int colliderKind, SimulationAreaMode area = SimulationAreaMode::Global) {
        ip->Reset();
        theHold.ClearHistory();
        buildCloth(3.4f, 64);  // 4225 vertices: several runs of the parallel loop
        setArea(area);
        INode* ball = nullptr;
        if (colliderKind == 1) ball = addColliderNode(makeUvSphere(3.0f, 24, 32), L"ball");
        if (colliderKind == 2) addColliderNode(makeUvSphere(3.0f, 24, 32), L"ball"), clearColliders(cloth);
        if (colliderKind == 3) addColliderNode(shifted(makeUvSphere(3.0f, 24, 32), Point3(30.0f, 0.0f, 0.0f)), L"far");
        const velmora::parallel::ThreadLimit limit(threads);
        press({400, 300});
        for (int i = 0; i < 12; ++i) drag({400 + 2 * i, 300});
        release({424, 300});
        if (colliderKind == 1) {
            float deepest = -INFINITY;
            for (const Point3& p : cloth.mesh->verts) deepest = std::max(deepest, depthInConvex(meshOf(ball), p));
            EXPECT_LE(deepest, -0.9f * cloth.colliders.thickness) << "area mode " << static_cast<int>(area);
        }
        return std::make_pair(cloth.mesh->verts, cloth.velocities);
    };
    const auto one = run(1, 1);
    for (int threads : {2, 8}) {
        const auto many = run(threads, 1);
        EXPECT_TRUE(sameBits(one.first, many.first)) << threads << " threads";
        EXPECT_TRUE(sameBits(one.second, many.second)) << threads << " threads";
    }
    const auto plain = run(2, 0);
    EXPECT_FALSE(sameBits(plain.first, one.first));  // the ball did act
    // In a simulation area too: the same bits, and the ball acts there.
    const auto local = run(1, 1, SimulationAreaMode::Local);
    EXPECT_TRUE(sameBits(local.first, run(2, 1, SimulationAreaMode::Local).first));
    EXPECT_TRUE(sameBits(local.first, run(8, 1, SimulationAreaMode::Local).first));
    EXPECT_FALSE(sameBits(local.first, run(2, 0, SimulationAreaMode::Local).first));
    for (int kind : {2, 3}) {
        const auto idle = run(2, kind);
        EXPECT_TRUE(sameBits(plain.first, idle.first)) << "collider kind " << kind;
        EXPECT_TRUE(sameBits(plain.second, idle.second)) << "collider kind " << kind;
    }
}

}  // namespace
}  // namespace brushtest
