// Behaviour of the solver stages and brush kernels on small meshes.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClothTestUtil.h"
#include "fixtures/MeshBuilders.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

namespace {
using velmora::testing::BuiltCloth;
namespace fx = velmora::fixtures;
constexpr float kPi = std::numbers::pi_v<float>;
const Point3 kZero(0.0f, 0.0f, 0.0f);

// Builds a 2 × 2 grid and moves every vertex to height z, so the ground tests can start the cloth
// below the plane z = 0 or exactly on it.
Mesh loweredGrid(float z) {
    Mesh mesh = fx::makeGrid(2, 2, 1.0f);
    for (Point3& p : mesh.verts) p.z = z;
    return mesh;
}

// A zero or negative iteration count makes runSolverIterations return with nothing changed.
// Gravity, a brush move, a set velocity and full brush weights are all in place, so a single stray
// step would show in the positions, the velocity or the rest angle.
TEST(RunSolverIterations, NoIterationsChangeNothing) {
    for (int iterations : {0, -3}) {
        SCOPED_TRACE(iterations);
        BuiltCloth cloth(fx::makeFoldedPair(1.0f));
        cloth.state.settings.iterations = iterations;
        cloth.state.settings.gravityEnabled = true;
        cloth.state.velocities[2] = Point3(1.0f, 2.0f, 3.0f);
        // The rest angle is moved away from the built fold, so any bending or plasticity step
        // would change it and fail the comparison on the next lines.
        cloth.state.constraints[0].restAngle = 0.3f;
        std::fill(cloth.state.brushWeights.begin(), cloth.state.brushWeights.end(), 1.0f);
        const std::vector<Point3> positions = cloth.mesh.verts;
        const std::vector<EdgeConstraint> records = cloth.state.constraints;
        runSolverIterations(cloth.state, true, Point3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(cloth.mesh.verts, positions);
        EXPECT_EQ(cloth.state.velocities[2], Point3(1.0f, 2.0f, 3.0f));
        for (std::size_t c = 0; c < records.size(); ++c)
            EXPECT_EQ(cloth.state.constraints[c].restAngle, records[c].restAngle);
    }
}

// A vertex below z = 0 is moved a fifth of the way back per iteration, so z is multiplied by 0.8.
// The mask does not affect the ground rule: a mask of 0 still rises.
TEST(RunSolverIterations, GroundRuleRaisesByAFifthPerIteration) {
    struct Case {
        const char* name;
        float mask;
        bool useMask;
    };
    const Case cases[] = {{"unmasked", 1.0f, false}, {"mask 1", 1.0f, true}, {"mask 0 still rises", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(loweredGrid(-1.0f));
        cloth.state.settings.groundCollision = true;
        cloth.state.settings.useVCMask = c.useMask;
        cloth.state.settings.iterations = 1;
        std::fill(cloth.state.mask.begin(), cloth.state.mask.end(), c.mask);
        runSolverIterations(cloth.state, false, kZero);
        // Traced: -1 × 0.8 = -0.8 after the first call of one iteration.
        for (const Point3& p : cloth.mesh.verts) EXPECT_FLOAT_EQ(p.z, -0.8f);
        runSolverIterations(cloth.state, false, kZero);
        // A second call continues from the new height: -0.8 × 0.8 = -0.64, so the lift shrinks as
        // the vertex nears the plane.
        for (const Point3& p : cloth.mesh.verts) EXPECT_FLOAT_EQ(p.z, -0.64f);
    }
    // A cloth lying exactly on the plane is not touched, so the expectation is exact equality
    // rather than a float tolerance.
    BuiltCloth onGround(loweredGrid(0.0f));
    onGround.state.settings.groundCollision = true;
    runSolverIterations(onGround.state, false, kZero);
    for (const Point3& p : onGround.mesh.verts) EXPECT_EQ(p.z, 0.0f);
}

// The expected values fit a gravity step of 0.01 × gravity per iteration, followed by adding the
// velocity to the position. With damping 1: v = -0.01 and z = -0.01, then v = -0.02 and z = -0.03.
// With damping 0 the velocity is not kept, so each call moves z by only -0.01. Gravity 2 doubles
// every number.
TEST(RunSolverIterations, GravityAndDamping) {
    struct Case {
        const char* name;
        float damping;
        float gravity;
        Point3 velocity;
        float z;
    };
    // One vertex, one iteration per call, two calls.
    const Case cases[] = {
        {"damping 1 keeps the velocity", 1.0f, 1.0f, Point3(0.0f, 0.0f, -0.02f), -0.03f},
        {"damping 0 drops it", 0.0f, 1.0f, kZero, -0.02f},
        {"gravity 2", 1.0f, 2.0f, Point3(0.0f, 0.0f, -0.04f), -0.06f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(fx::makePointsOnly(1));
        cloth.state.settings.iterations = 1;
        cloth.state.settings.gravityEnabled = true;
        cloth.state.settings.gravity = c.gravity;
        cloth.state.settings.damping = c.damping;
        runSolverIterations(cloth.state, false, kZero);
        runSolverIterations(cloth.state, false, kZero);
        EXPECT_FLOAT_EQ(cloth.state.velocities[0].z, c.velocity.z);
        EXPECT_FLOAT_EQ(cloth.mesh.verts[0].z, c.z);
        // The per-vertex deltas are cleared by the end of a run, so one call's accumulated pushes
        // never reach the next call.
        EXPECT_EQ(cloth.state.deltas[0], kZero);
    }
    // gravityEnabled is left at its default here. The gravity value alone moves nothing, which the
    // unchanged vertex at the origin shows.
    BuiltCloth off(fx::makePointsOnly(1));
    off.state.settings.gravity = 5.0f;
    runSolverIterations(off.state, false, kZero);
    EXPECT_EQ(off.mesh.verts[0], Point3(0.0f, 0.0f, 0.0f));
}

// Mask 0 pins a vertex. It keeps its position and a zero velocity even under gravity, pressure and
// a full-weight brush move, while every other vertex of the 4 × 4 grid moves.
TEST(RunSolverIterations, MaskZeroHoldsAVertexStill) {
    BuiltCloth cloth(fx::makeGrid(4, 4, 1.0f));
    ClothMouseProc& s = cloth.state;
    s.settings.gravityEnabled = true;
    s.settings.pressureEnabled = true;
    std::fill(s.brushWeights.begin(), s.brushWeights.end(), 1.0f);
    for (int v : {0, 7, 12}) s.mask[v] = 0.0f;
    const std::vector<Point3> before = cloth.mesh.verts;
    runSolverIterations(s, true, Point3(0.1f, 0.0f, 0.2f));
    for (std::size_t v = 0; v < before.size(); ++v) {
        if (s.mask[v] == 0.0f) {
            EXPECT_EQ(cloth.mesh.verts[v], before[v]) << v;
            EXPECT_EQ(s.velocities[v], kZero) << v;
        } else {
            // The check is for every unmasked vertex, so it also shows that the three pins do not
            // hold back their neighbours completely.
            EXPECT_NE(cloth.mesh.verts[v], before[v]) << v;
        }
    }
    // With the mask switched off every vertex moves.
    s.settings.useVCMask = false;
    // The pinned vertices are still at their starting places, so comparing against before also
    // checks that they move once the mask is ignored.
    runSolverIterations(s, true, Point3(0.1f, 0.0f, 0.2f));
    for (int v : {0, 7, 12}) EXPECT_NE(cloth.mesh.verts[v], before[v]);
}

// A face whose corner has left the vertex array since the build (the counts unchanged) has no
// normal and adds to its other corners only: the pressure stages stay inside the arrays (ASan
// checks the writes) and produce no NaN.
TEST(Pressure, FaceCornerOutsideTheVerticesAddsNothingOutside) {
    // On this 3 × 3 grid, vertices are numbered row by row, four to a row.
    BuiltCloth cloth(fx::makeGrid(3, 3, 1.0f));
    ClothMouseProc& s = cloth.state;
    cloth.mesh.faces[0].v[1] = static_cast<DWORD>(cloth.mesh.getNumVerts());  // just past the end
    computeFaceNormals(s);
    // A face with a corner outside the vertex array gets a zero normal instead of reading past the
    // end.
    EXPECT_EQ(s.faceNormals[0], kZero);
    accumulateVertexNormals(s);
    // Each grid face's normal is (0, 0, 1) without normalising, and vertex 10 lies in six faces.
    // The sum is therefore (0, 0, 6), and the broken face 0 adds nothing to it.
    EXPECT_EQ(s.vertexNormals[10], Point3(0.0f, 0.0f, 6.0f));  // interior, away from face 0
    s.settings.pressureEnabled = true;
    s.settings.pressure = 1.0f;
    runSolverIterations(s, false, kZero);
    for (const Point3& p : cloth.mesh.verts) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// Vertex normals are sums of face normals: 1 at a one-face corner and 6 at an interior vertex. Yet
// every delta comes out at 0.02 = 2 × 0.01. The push is therefore taken along the normalised
// vertex normal, scaled by pressure and 0.01.
TEST(Pressure, EveryVertexOfAFlatGridGetsTheSamePush) {
    BuiltCloth cloth(fx::makeGrid(3, 3, 1.0f));
    ClothMouseProc& s = cloth.state;
    s.settings.pressure = 2.0f;
    computeFaceNormals(s);
    accumulateVertexNormals(s);
    // Vertex 3 (corner (3, 0)) lies in one face, vertex 5 (interior) in six.
    EXPECT_EQ(s.vertexNormals[3], Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(s.vertexNormals[5], Point3(0.0f, 0.0f, 6.0f));
    applyPressure(s);
    for (std::size_t v = 0; v < s.deltas.size(); ++v) {
        EXPECT_FLOAT_EQ(s.deltas[v].z, 0.02f) << v;
        EXPECT_EQ(s.deltas[v].x, 0.0f);
        // applyPressure clears the accumulated vertex normals. The next accumulation then starts
        // from zero instead of adding to the last one.
        EXPECT_EQ(s.vertexNormals[v], kZero);
    }
    // A vertex in no face gets no push and no NaN.
    BuiltCloth lonely(fx::makePointsOnly(2));
    // The two points lie in no face, so their normal stays zero. Normalising it must give no push
    // rather than NaN.
    applyPressure(lonely.state);
    EXPECT_EQ(lonely.state.deltas[0], kZero);
}

// Signed volume from the divergence theorem. Each face adds the tetrahedron it forms with the
// origin, v0 · (v1 × v2) / 6. For a closed mesh the origin cancels out, and the sign follows the
// face winding.
float enclosedVolume(const Mesh& mesh) {
    float volume = 0.0f;
    for (const Face& f : mesh.faces) {
        volume += DotProd(mesh.verts[f.v[0]], CrossProd(mesh.verts[f.v[1]], mesh.verts[f.v[2]])) / 6.0f;
    }
    return volume;
}

// On the closed box and sphere, positive pressure must grow the enclosed volume and negative
// pressure must shrink it, after one default run each.
TEST(Pressure, PositiveInflatesAClosedMeshNegativeDeflatesIt) {
    struct Case {
        const char* name;
        Mesh mesh;
    };
    const Case cases[] = {{"box", fx::makeBox(Point3(-1.0f, -1.0f, -1.0f), Point3(2.0f, 2.0f, 2.0f))},
                          {"sphere", fx::makeUvSphere(1.0f, 6, 8)}};
    for (const Case& c : cases) {
        for (float pressure : {5.0f, -5.0f}) {
            SCOPED_TRACE(std::string(c.name) + " pressure " + std::to_string(pressure));
            BuiltCloth cloth(c.mesh);
            const float before = enclosedVolume(cloth.mesh);
            cloth.state.settings.pressureEnabled = true;
            cloth.state.settings.pressure = pressure;
            runSolverIterations(cloth.state, false, kZero);
            const float after = enclosedVolume(cloth.mesh);
            if (pressure > 0.0f) {
                EXPECT_GT(after, before);
            } else {
                EXPECT_LT(after, before);
            }
            // After a full run the vertex normals are cleared, as after applyPressure alone.
            for (const Point3& n : cloth.state.vertexNormals) EXPECT_EQ(n, kZero);
        }
    }
}

// The weights 0, 0.25, 0.75 and 1 give the factors 0, 0.125, 0.875 and 1. This fits a quadratic
// ease: 2w² below one half (2 × 0.0625 = 0.125) and 1 − 2(1 − w)² above it (1 − 2 × 0.0625 =
// 0.875).
TEST(MoveFalloff, EasedWeightTimesTheMoveVector) {
    BuiltCloth cloth(fx::makePointsOnly(4));
    ClothMouseProc& s = cloth.state;
    s.brushWeights = {0.0f, 0.25f, 0.75f, 1.0f};
    const Point3 move(2.0f, -4.0f, 8.0f);
    applyMoveFalloff(s, move);
    EXPECT_EQ(s.deltas[0], kZero);
    EXPECT_EQ(s.deltas[1], move * 0.125f);
    EXPECT_EQ(s.deltas[2], move * 0.875f);
    EXPECT_EQ(s.deltas[3], move);
}

TEST(EdgeStage, StretchPullsAnEdgeBackWithTheStiffness) {
    BuiltCloth cloth(fx::makeSeparateTriangles(1));  // open edges (0,1), (1,2), (2,0)
    ClothMouseProc& s = cloth.state;
    ASSERT_EQ(s.constraints.size(), 3u);
    EdgeConstraint& edge = s.constraints[0];
    ASSERT_EQ(edge.vert0, 0);
    ASSERT_EQ(edge.vert1, 1);
    edge.restLength = 0.5f;  // the edge is 1 long: stretched by 0.5
    solveEdgeConstraints(s);
    // k = 5 with the defaults: vertex 0 is pulled toward vertex 1 by 0.5 x 5.
    EXPECT_EQ(s.deltas[0], Point3(2.5f, 0.0f, 0.0f));
    EXPECT_EQ(s.deltas[1], Point3(-2.5f, 0.0f, 0.0f));
    // The other two edges are at their built rest lengths and add no pull. Vertex 2 therefore
    // stays at zero, and vertices 0 and 1 carry only edge 0's push.
    EXPECT_EQ(s.deltas[2], kZero);
}

// A fold of π/2 with its rest angle set flat is pushed open. Plasticity then moves the rest angle
// a tenth of the way toward the current angle: 0 + 0.1 × (π/2 − 0).
TEST(EdgeStage, BendingPushesTowardTheRestAngleAndPlasticityFollows) {
    BuiltCloth cloth(fx::makeFoldedPair(kPi / 2.0f));
    ClothMouseProc& s = cloth.state;
    EdgeConstraint* shared = nullptr;
    for (EdgeConstraint& r : s.constraints) {
        // Only a shared (non-open) edge carries a bend. The loop keeps the last one found, and the
        // assert catches a pair built without one.
        if (!r.openEdge) shared = &r;
    }
    ASSERT_NE(shared, nullptr);
    shared->restAngle = 0.0f;
    // Face normals are computed first because the bending step measures the fold between the two
    // faces' normals.
    computeFaceNormals(s);
    solveEdgeConstraints(s);
    // The push uses the full error π/2, measured against the rest angle as it was before
    // plasticity moved it.
    EXPECT_FLOAT_EQ(shared->restAngle, 0.1f * kPi / 2.0f);
    // The fold is pushed open: the far corner of face 1 moves against its normal (0, 1, 0)...
    const float b = 1.0f * 0.1f * (kPi / 2.0f);
    EXPECT_NEAR(s.deltas[3].y, -b, 1e-6f);
    EXPECT_NEAR(s.deltas[2].z, -b, 1e-6f);
    // ...and the four pushes cancel.
    Point3 sum;
    for (const Point3& d : s.deltas) sum += d;
    // The four corner pushes sum to zero, so bending moves no net mass.
    EXPECT_NEAR(sum.Length(), 0.0f, 1e-6f);

    // A rest angle equal to the current one adds nothing.
    BuiltCloth rest(fx::makeFoldedPair(kPi / 2.0f));
    // This pair keeps the rest angle it was built with, which equals its current fold. The angle
    // error is zero, so no vertex is pushed.
    computeFaceNormals(rest.state);
    solveEdgeConstraints(rest.state);
    for (const Point3& d : rest.state.deltas) EXPECT_NEAR(d.Length(), 0.0f, 1e-6f);
}

// Degenerate input: a zero-length edge and two zero-area faces. Five runs with pressure and
// gravity must leave positions, velocities and rest angles finite.
TEST(EdgeStage, CoincidentVerticesAndZeroAreaFacesBringNoNaN) {
    Mesh mesh = fx::makeGrid(2, 2, 1.0f);
    mesh.verts[4] = mesh.verts[0];  // collapses faces 0 and 1 around the diagonal (0, 4)
    BuiltCloth cloth(mesh);
    ClothMouseProc& s = cloth.state;
    s.settings.pressureEnabled = true;
    s.settings.gravityEnabled = true;
    // Several calls are made so that a NaN from the degenerate faces would have time to spread
    // through velocities and plasticity.
    for (int call = 0; call < 5; ++call) runSolverIterations(s, false, kZero);
    for (const Point3& p : cloth.mesh.verts) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    for (const Point3& v : s.velocities) EXPECT_TRUE(std::isfinite(v.x + v.y + v.z));
    for (const EdgeConstraint& r : s.constraints) EXPECT_TRUE(std::isfinite(r.restAngle));
}

// On a 10 × 10 quad, expand scales each edge under full weight by 1.01 (10 → 10.1) and shrink by
// 0.98 (10 → 9.8). The mask gates this only when useVCMask is on.
TEST(Kernels, RestLengthsUnderTheBrush) {
    struct Case {
        const char* name;
        bool shrink;
        bool useMask;
        float mask;
        float expected;
    };
    const Case cases[] = {
        {"expand 10 -> 10.1", false, false, 1.0f, 10.1f},
        {"shrink 10 -> 9.8", true, false, 1.0f, 9.8f},
        {"masked expand, mask 1", false, true, 1.0f, 10.1f},
        {"masked shrink, mask 0", true, true, 0.0f, 10.0f},
        {"masked expand, mask 0", false, true, 0.0f, 10.0f},
        {"unmasked shrink ignores mask 0", true, false, 0.0f, 9.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(fx::makeGrid(1, 1, 10.0f));
        ClothMouseProc& s = cloth.state;
        s.settings.useVCMask = c.useMask;
        std::fill(s.brushWeights.begin(), s.brushWeights.end(), 1.0f);
        std::fill(s.mask.begin(), s.mask.end(), c.mask);
        if (c.shrink)
            shrinkRestLengths(s);
        else
            expandRestLengths(s, kZero);
        for (const EdgeConstraint& r : s.constraints) {
            if (r.restLength > 11.0f) continue;  // the diagonal
            EXPECT_FLOAT_EQ(r.restLength, c.expected);
        }
    }
    // Outside the brush nothing changes.
    BuiltCloth outside(fx::makeGrid(1, 1, 10.0f));
    // No brush weights are set, so the built weights leave every rest length as it was.
    expandRestLengths(outside.state, kZero);
    shrinkRestLengths(outside.state);
    for (const EdgeConstraint& r : outside.state.constraints)
        EXPECT_TRUE(r.restLength == 10.0f || r.restLength > 11.0f);
}

// With directionalExpand on, only edges along the stroke grow: the x-edges become 10.1 and the
// y-edges stay at 10. The diagonal is neither and is not checked.
TEST(Kernels, DirectionalExpandFollowsTheStroke) {
    BuiltCloth cloth(fx::makeGrid(1, 1, 10.0f));
    ClothMouseProc& s = cloth.state;
    s.settings.directionalExpand = true;
    std::fill(s.brushWeights.begin(), s.brushWeights.end(), 1.0f);
    expandRestLengths(s, Point3(1.0f, 0.0f, 0.0f));
    for (const EdgeConstraint& r : s.constraints) {
        const Point3 d = cloth.mesh.verts[r.vert1] - cloth.mesh.verts[r.vert0];
        if (d.y == 0.0f) {
            EXPECT_FLOAT_EQ(r.restLength, 10.1f);  // along the stroke
        } else if (d.x == 0.0f) {
            EXPECT_EQ(r.restLength, 10.0f);  // across it
        }
    }
    const std::vector<EdgeConstraint> before = s.constraints;
    // A zero stroke vector gives no direction, so directional expand changes no rest length.
    expandRestLengths(s, kZero);
    for (std::size_t c = 0; c < before.size(); ++c) EXPECT_EQ(s.constraints[c].restLength, before[c].restLength);
}

// Flatten scales the shared edge's rest angle by (1 − weight). From π/2, weight 0.5 gives π/4,
// weight 1 gives 0 and weight 0 leaves it unchanged.
TEST(Kernels, FlattenHalvesOrClearsTheRestAngle) {
    struct Case {
        float weight;
        float expected;
    };
    for (const Case& c : {Case{0.5f, kPi / 4.0f}, Case{1.0f, 0.0f}, Case{0.0f, kPi / 2.0f}}) {
        SCOPED_TRACE(c.weight);
        BuiltCloth cloth(fx::makeFoldedPair(kPi / 2.0f));
        std::fill(cloth.state.brushWeights.begin(), cloth.state.brushWeights.end(), c.weight);
        flattenRestAngles(cloth.state);
        for (const EdgeConstraint& r : cloth.state.constraints) {
            if (!r.openEdge) {
                EXPECT_NEAR(r.restAngle, c.expected, 1e-6f);
            }
        }
    }
}

TEST(Kernels, PaintAndBlurValues) {
    BuiltCloth cloth(fx::makePointsOnly(3));
    ClothMouseProc& s = cloth.state;
    s.settings.maskVal = 0.2f;
    s.brushWeights = {1.0f, 0.0f, 0.5f};
    s.mask = {1.0f, 1.0f, 1.0f};
    // Paint blends each mask value toward maskVal. Weight 1 sets it to 0.2, weight 0 leaves it,
    // and weight 0.5 moves a quarter of the way: 0.25 × 0.2 + 0.75 × 1 = 0.8.
    paintMask(s);
    EXPECT_EQ(s.mask[0], 0.2f);
    EXPECT_EQ(s.mask[1], 1.0f);
    EXPECT_FLOAT_EQ(s.mask[2], 0.25f * 0.2f + 0.75f);

    struct BlurCase {
        const char* name;
        float weight;
        float strength;
        float expected[3];
    };
    // On one triangle with mask values 0, 0.5 and 1, blur moves each value toward the face mean of
    // 0.5 by weight × strength. At 0.5 this gives 0 → 0.25 and 1 → 0.75. A zero weight or a zero
    // strength changes nothing.
    const BlurCase cases[] = {
        {"full blur sets the mean", 1.0f, 1.0f, {0.5f, 0.5f, 0.5f}},
        {"strength 0 changes nothing", 1.0f, 0.0f, {0.0f, 0.5f, 1.0f}},
        {"weights 0 change nothing", 0.0f, 1.0f, {0.0f, 0.5f, 1.0f}},
        {"half way", 0.5f, 1.0f, {0.25f, 0.5f, 0.75f}},
    };
    for (const BlurCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth tri(fx::makeSeparateTriangles(1));
        tri.state.settings.maskBlurStrength = c.strength;
        tri.state.brushWeights = {c.weight, c.weight, c.weight};
        tri.state.mask = {0.0f, 0.5f, 1.0f};
        blurMask(tri.state);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(tri.state.mask[k], c.expected[k], 1e-6f);
    }
}

// Faces are blurred one after another in place. Face (0, 1, 3) sets its corners to (0 + 0.3 + 0.6)
// / 3 = 0.3. Face (0, 3, 2) then reads those new values: (0.3 + 0.3 + 0.9) / 3 = 0.5. Vertex 1, in
// the first face only, keeps 0.3.
TEST(Kernels, BlurRunsFacesInOrderSoSharedVerticesBlurTwice) {
    BuiltCloth cloth(fx::makeGrid(1, 1, 1.0f));  // faces (0, 1, 3) and (0, 3, 2)
    ClothMouseProc& s = cloth.state;
    s.brushWeights = {1.0f, 1.0f, 1.0f, 1.0f};
    s.mask = {0.0f, 0.3f, 0.9f, 0.6f};
    blurMask(s);
    const float first = (0.0f + 0.3f + 0.6f) / 3.0f;
    EXPECT_NEAR(s.mask[1], first, 1e-6f);
    const float second = (first + first + 0.9f) / 3.0f;
    EXPECT_NEAR(s.mask[0], second, 1e-6f);
    EXPECT_NEAR(s.mask[2], second, 1e-6f);
}

// The weight is 1 − distance / radius, clamped at 0. With the brush at x = 1 and radius 2: x = 0
// and x = 2 get 0.5, x = 3 is at the rim and gets 0, and x = 4 is outside.
TEST(BrushWeights, LinearInTheDistanceToTheBrushPoint) {
    Mesh mesh = fx::makePointsOnly(5);  // x = 0..4
    BuiltCloth cloth(mesh);
    ClothMouseProc& s = cloth.state;
    s.brushFrame.SetTrans(Point3(1.0f, 0.0f, 0.0f));
    s.brushRadius = 2.0f;
    computeBrushWeights(s);
    EXPECT_EQ(s.brushWeights, (std::vector<float>{0.5f, 1.0f, 0.5f, 0.0f, 0.0f}));
    // A radius of 0 gives 1 to the vertex exactly at the brush point and 0 to every other, with no
    // NaN from the division.
    s.brushRadius = 0.0f;
    computeBrushWeights(s);
    EXPECT_EQ(s.brushWeights, (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
}

// A default-constructed state with no mesh, and a mesh that lost a vertex after the build, must
// both be left alone. Even with gravity on, the positions do not change.
TEST(Stages, AStateThatDoesNotMatchItsMeshIsLeftAlone) {
    ClothMouseProc never;
    runSolverIterations(never, true, Point3(1.0f, 0.0f, 0.0f));
    computeBrushWeights(never);
    blurMask(never);

    BuiltCloth cloth(fx::makeGrid(2, 2, 1.0f));
    // The vertex count no longer matches the per-vertex arrays built for the cloth. This mismatch
    // is what the stages must detect.
    cloth.mesh.verts.pop_back();
    cloth.state.settings.gravityEnabled = true;
    const std::vector<Point3> before = cloth.mesh.verts;
    runSolverIterations(cloth.state, false, kZero);
    EXPECT_EQ(cloth.mesh.verts, before);
}

// forElementRuns splits n elements into non-empty ranges. Each element falls in exactly one range,
// and each range starts at a multiple of kElementsPerIndex. The cases cover 0, 1, both sides of k
// and several whole runs plus a remainder.
TEST(Stages, ElementRunsCoverEveryElementOnceFromWholeRunStarts) {
    using velmora::solver::kElementsPerIndex;
    const int k = kElementsPerIndex;
    for (int n : {0, 1, k - 1, k, k + 1, 5 * k + 7}) {
        SCOPED_TRACE(n);
        // Each element belongs to one range, so each entry is written by one thread only.
        std::vector<int> visits(static_cast<std::size_t>(n), 0);
        std::vector<int> rangeStart(static_cast<std::size_t>(n), 0);
        velmora::solver::forElementRuns(n, [&](int begin, int end) {
            // A failed ASSERT inside the lambda returns only from the lambda. The bad range is
            // still reported, and the visit counts below catch any element it skipped.
            ASSERT_LT(begin, end);
            rangeStart[static_cast<std::size_t>(begin)] = 1;
            for (int i = begin; i < end; ++i) ++visits[static_cast<std::size_t>(i)];
        });
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(visits[static_cast<std::size_t>(i)], 1) << "element " << i;
            if (rangeStart[static_cast<std::size_t>(i)] != 0) {
                EXPECT_EQ(i % k, 0) << "range start " << i;
            }
        }
    }
}

}  // namespace
