// The solver over a simulation area: its placement, held to the serial solver restricted to the area
// bit for bit at 1, 2 and 8 threads, and to the plain solver when the area covers the whole mesh.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClothTestUtil.h"
#include "SerialOracle.h"
#include "fixtures/MeshBuilders.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Solver.h"

namespace {
using velmora::testing::BuiltCloth;
using velmora::testing::sameBits;
namespace fx = velmora::fixtures;

struct AreaMesh {
    const char* name;
    Mesh mesh;
};

// A bumpy grid, a closed sphere, and random meshes with coincident points and an unused vertex.
std::vector<AreaMesh> areaMeshes() {
    Mesh grid = fx::makeGrid(24, 20, 0.25f);
    for (Point3& p : grid.verts) p.z = 0.2f * std::sin(1.3f * p.x) * std::cos(0.9f * p.y);
    std::vector<AreaMesh> meshes;
    meshes.push_back({"bumpy grid", grid});
    meshes.push_back({"sphere", fx::makeUvSphere(2.0f, 14, 20)});
    meshes.push_back({"random open degenerate", fx::makeRandomMesh(5, {false, true})});
    meshes.push_back({"random closed degenerate", fx::makeRandomMesh(8, {true, true})});
    return meshes;
}

// Sets the area and its lists on a built cloth and places it around vertex `centreVertex`.
void placeArea(ClothMouseProc& state, SimulationAreaMode mode, int centreVertex, float brushRadius, float scale,
               float falloff) {
    state.area.mode = mode;
    state.area.radiusScale = scale;
    state.area.falloff = falloff;
    prepareSimulationArea(state);
    state.brushFrame.IdentityMatrix();
    state.brushFrame.SetTrans(state.mesh->verts[static_cast<std::size_t>(centreVertex)]);
    state.brushRadius = brushRadius;
    weighAndPlaceArea(state);
}

// The fade of every vertex around the brush point of `state`, computed directly.
std::vector<float> fadeAround(const ClothMouseProc& state) {
    const Point3 c = state.brushFrame.GetTrans();
    std::vector<float> fade;
    for (const Point3& p : state.mesh->verts) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        fade.push_back(velmora::oracle::areaFade(dx * dx + dy * dy + dz * dz,
                                                 state.area.radiusScale * state.brushRadius, state.area.falloff));
    }
    return fade;
}

// Random settings, rest values, velocities and mask, the same for every seed.
void prepare(ClothMouseProc& state, std::uint32_t seed) {
    std::mt19937 rng(seed * 31u + 7u);
    auto uniform = [&rng](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    velmora::testing::randomizeStableSettings(state.settings, rng, 20);
    for (EdgeConstraint& r : state.constraints) {
        r.restLength *= uniform(0.8f, 1.2f);
        if (!r.openEdge) r.restAngle += uniform(-0.5f, 0.5f);
    }
    for (std::size_t v = 0; v < state.velocities.size(); ++v) {
        state.velocities[v] = Point3(uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f));
        state.mask[v] = uniform(0.0f, 1.0f) < 0.2f ? 0.0f : uniform(0.0f, 1.0f);
    }
}

::testing::AssertionResult sameCloth(const ClothMouseProc& a, const ClothMouseProc& b) {
    auto fail = [](const char* what, std::size_t i) {
        return ::testing::AssertionFailure() << what << " differs at " << i;
    };
    for (std::size_t v = 0; v < a.mesh->verts.size(); ++v) {
        if (!sameBits(a.mesh->verts[v], b.mesh->verts[v])) return fail("position", v);
        if (!sameBits(a.velocities[v], b.velocities[v])) return fail("velocity", v);
        if (!sameBits(a.deltas[v], b.deltas[v])) return fail("delta", v);
    }
    for (std::size_t c = 0; c < a.constraints.size(); ++c) {
        if (!sameBits(a.constraints[c].restAngle, b.constraints[c].restAngle)) return fail("rest angle", c);
        if (!sameBits(a.constraints[c].restLength, b.constraints[c].restLength)) return fail("rest length", c);
    }
    return ::testing::AssertionSuccess();
}

TEST(AreaSolver, PlacementListsTheSphereItsFadesAndEveryRecordReachingItOnce) {
    struct Placement {
        float brushRadius, scale, falloff;
    };
    const Placement placements[] = {{0.3f, 2.5f, 0.75f}, {0.5f, 1.0f, 0.0f}, {0.2f, 4.0f, 1.0f}, {1e-3f, 1.0f, 0.5f}};
    for (const AreaMesh& m : areaMeshes()) {
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(m.name) + " radius " + std::to_string(p.brushRadius * p.scale));
            BuiltCloth cloth(m.mesh);
            BuiltCloth plain(m.mesh);
            const int centre = cloth.mesh.getNumVerts() / 3;
            placeArea(cloth.state, SimulationAreaMode::Local, centre, p.brushRadius, p.scale, p.falloff);
            // The weights are computeBrushWeights' to the bit.
            plain.state.brushFrame = cloth.state.brushFrame;
            plain.state.brushRadius = p.brushRadius;
            computeBrushWeights(plain.state);
            for (std::size_t v = 0; v < cloth.mesh.verts.size(); ++v) {
                ASSERT_TRUE(sameBits(cloth.state.brushWeights[v], plain.state.brushWeights[v])) << "vertex " << v;
            }
            const SimulationArea& a = cloth.state.area;
            const std::vector<float> fade = fadeAround(cloth.state);
            std::vector<int> expected;
            for (int v = 0; v < cloth.mesh.getNumVerts(); ++v) {
                if (fade[static_cast<std::size_t>(v)] > 0.0f) expected.push_back(v);
            }
            ASSERT_EQ(std::vector<int>(a.vertices.begin(), a.vertices.begin() + a.vertexCount), expected);
            EXPECT_GE(a.vertexCount, 1);  // the centre vertex at least
            for (const int v : expected) ASSERT_TRUE(sameBits(a.fade[v], fade[v])) << "fade of vertex " << v;
            std::multiset<int> listed(a.records.begin(), a.records.begin() + a.recordCount);
            std::multiset<int> reaching;
            for (std::size_t c = 0; c < cloth.state.constraints.size(); ++c) {
                const EdgeConstraint& r = cloth.state.constraints[c];
                const auto in = [&](int v) {
                    return fade[static_cast<std::size_t>(v)] > 0.0f;
                };
                if (in(r.vert0) || in(r.vert1) || (!r.openEdge && (in(r.opposite0) || in(r.opposite1)))) {
                    reaching.insert(static_cast<int>(c));
                }
            }
            EXPECT_EQ(listed, reaching);
        }
    }
}

TEST(AreaSolver, MatchesTheSerialSolverRestrictedToTheAreaAtOneTwoAndEightThreads) {
    constexpr std::uint32_t kSeeds = 12;
    constexpr int kCalls = 3;
    const std::vector<AreaMesh> meshes = areaMeshes();
    for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
        const AreaMesh& m = meshes[seed % meshes.size()];
        SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed));
        std::vector<ClothMouseProc*> runs;
        std::vector<std::unique_ptr<BuiltCloth>> cloths;
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            velmora::parallel::ThreadLimit limit(threads);
            auto solver = std::make_unique<BuiltCloth>(m.mesh);
            BuiltCloth oracle(m.mesh);
            prepare(solver->state, seed);
            prepare(oracle.state, seed);
            solver->state.exactSolver = true;  // the serial solver is the plain formulas
            const int centre = static_cast<int>(seed * 37u % static_cast<std::uint32_t>(m.mesh.getNumVerts()));
            const float falloff = seed % 3 == 0 ? 1.0f : 0.6f;
            // The centre free to move, so that the area's motion shows whatever the mask.
            solver->state.mask[static_cast<std::size_t>(centre)] = 1.0f;
            oracle.state.mask[static_cast<std::size_t>(centre)] = 1.0f;
            placeArea(solver->state, SimulationAreaMode::Local, centre, 0.35f, 2.5f, falloff);
            settleAreaVelocities(solver->state);
            const std::vector<float> fade = fadeAround(solver->state);
            oracle.state.brushWeights = solver->state.brushWeights;
            for (std::size_t v = 0; v < fade.size(); ++v) {
                if (fade[v] > 0.0f) oracle.state.velocities[v] = Point3(0.0f, 0.0f, 0.0f);  // they entered
            }
            ASSERT_TRUE(sameCloth(solver->state, oracle.state));
            const Mesh before = solver->mesh;
            const std::vector<Point3> origins = before.verts;  // every vertex entered at the placement
            std::vector<Point3> simulated = before.verts;
            const bool moveActive = seed % 2 == 0;
            const Point3 move(0.02f, -0.01f, 0.03f);
            for (int call = 0; call < kCalls; ++call) {
                runAreaSolverIterations(solver->state, moveActive, move);
                velmora::oracle::runAreaSolverIterations(oracle.state, fade, origins, simulated, moveActive, move);
                ASSERT_TRUE(sameCloth(solver->state, oracle.state)) << "call " << call;
            }
            // Outside the area nothing moved; inside, something did.
            bool moved = false;
            for (std::size_t v = 0; v < fade.size(); ++v) {
                if (fade[v] == 0.0f) {
                    ASSERT_TRUE(sameBits(before.verts[v], solver->mesh.verts[v])) << "vertex " << v;
                }
                moved = moved || !sameBits(before.verts[v], solver->mesh.verts[v]);
            }
            EXPECT_TRUE(moved);
            cloths.push_back(std::move(solver));
        }
    }
}

// With an area over the whole mesh and no falloff band every vertex is simulated at full
// strength: the area's solver is then the plain one to the bit, its stabilisation included.
TEST(AreaSolver, AnAreaOverTheWholeMeshWithoutBandIsThePlainSolver) {
    for (const AreaMesh& m : areaMeshes()) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed));
            BuiltCloth area(m.mesh);
            BuiltCloth plain(m.mesh);
            prepare(area.state, seed);
            prepare(plain.state, seed);
            placeArea(area.state, SimulationAreaMode::Dynamic, 0, 1e3f, 100.0f, 1.0f);
            ASSERT_EQ(area.state.area.vertexCount, area.mesh.getNumVerts());
            settleAreaVelocities(area.state);
            plain.state.brushWeights = area.state.brushWeights;
            for (Point3& u : plain.state.velocities) u = Point3(0.0f, 0.0f, 0.0f);
            for (int call = 0; call < 3; ++call) {
                runAreaSolverIterations(area.state, true, Point3(0.01f, 0.02f, -0.01f));
                runSolverIterations(plain.state, true, Point3(0.01f, 0.02f, -0.01f));
                ASSERT_TRUE(sameCloth(area.state, plain.state)) << "call " << call;
            }
        }
    }
}

// A vertex keeps no momentum outside the area: leaving clears its velocity, and coming back it
// starts from rest, whatever it carried before.
TEST(AreaSolver, AVertexLeavingOrEnteringTheAreaHasNoVelocity) {
    // Two cloths through the same placements; on one a whole-mesh stroke's velocity is left on a
    // vertex while it is outside. Coming back in, it must move exactly as on the other.
    Mesh grid = fx::makeGrid(30, 10, 0.2f);
    BuiltCloth cloth(grid);
    BuiltCloth twin(grid);
    const int left = 5 * 31 + 5;    // vertex (5, 5)
    const int right = 5 * 31 + 25;  // vertex (25, 5), 4 units away
    for (BuiltCloth* c : {&cloth, &twin}) {
        placeArea(c->state, SimulationAreaMode::Dynamic, left, 0.3f, 2.5f, 0.75f);
        settleAreaVelocities(c->state);
        for (int call = 0; call < 3; ++call) runAreaSolverIterations(c->state, true, Point3(0.0f, 0.0f, 0.05f));
    }
    const std::vector<int> first(cloth.state.area.vertices.begin(),
                                 cloth.state.area.vertices.begin() + cloth.state.area.vertexCount);
    bool moving = false;
    for (const int v : first) moving = moving || LengthSquared(cloth.state.velocities[v]) > 0.0f;
    ASSERT_TRUE(moving);

    // Away: every vertex of the first area is outside the second and at rest.
    for (BuiltCloth* c : {&cloth, &twin}) {
        c->state.brushFrame.SetTrans(c->mesh.verts[right]);
        weighAndPlaceArea(c->state);
        settleAreaVelocities(c->state);
    }
    for (const int v : first) {
        ASSERT_EQ(cloth.state.area.flags[v] & SimulationArea::kInArea, 0) << v;
        EXPECT_TRUE(sameBits(cloth.state.velocities[v], Point3(0.0f, 0.0f, 0.0f))) << v;
    }
    cloth.state.velocities[left] = Point3(5.0f, 5.0f, 5.0f);
    for (BuiltCloth* c : {&cloth, &twin}) {
        c->state.brushFrame.SetTrans(c->mesh.verts[left]);
        weighAndPlaceArea(c->state);
        settleAreaVelocities(c->state);
        runAreaSolverIterations(c->state, false, Point3(0.0f, 0.0f, 0.0f));
    }
    EXPECT_TRUE(sameCloth(cloth.state, twin.state));
}

}  // namespace
