// The stabilisation changes only the vertices beyond its bound: where every vertex lies within
// it, the stabilised solver, the exact one and the plain serial loop agree bit for bit; with the
// exact switch on, the solver is the plain serial loop on any mesh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SerialOracle.h"
#include "StabilityHarness.h"
#include "solver/EdgeResponseScale.h"

namespace stabilitytest {
namespace {

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

std::vector<float> restAngles(const ClothMouseProc& c) {
    std::vector<float> r;
    for (const EdgeConstraint& e : c.constraints) r.push_back(e.restAngle);
    return r;
}

int maxEdgeRecords(const ClothMouseProc& c) {
    int m = 0;
    for (int n : c.work.edgeRecordCount) m = std::max(m, n);
    return m;
}

// Two cloth states on copies of one mesh, brush weights set, one solver call per event on each.
class Twins : public StabilityFixture {
public:
    void build(const Mesh& mesh) {
        a = &buildOn(mesh);
        ownedB = std::make_unique<ClothMouseProc>();
        meshB = mesh;
        ownedB->mesh = &meshB;
        ownedB->buildClothState();
        b = ownedB.get();
        for (ClothMouseProc* c : {a, b}) {
            for (std::size_t i = 0; i < c->brushWeights.size(); ++i) {
                c->brushWeights[i] = static_cast<float>(i % 7) / 6.0f;
            }
        }
    }
    bool same() const {
        return sameBits(a->mesh->verts, b->mesh->verts) && sameBits(a->velocities, b->velocities) &&
               sameBits(a->deltas, b->deltas) && sameBits(restAngles(*a), restAngles(*b));
    }

    ClothMouseProc* a = nullptr;
    ClothMouseProc* b = nullptr;
    std::unique_ptr<ClothMouseProc> ownedB;
    Mesh meshB;
};

struct SettingsRow {
    const char* name;
    void (*apply)(BrushSettings&);
};
const SettingsRow kRows[] = {
    {"defaults with pressure",
     [](BrushSettings& s) {
         s.pressureEnabled = true;
     }},
    {"gravity, ground, no mask",
     [](BrushSettings& s) {
         s.gravityEnabled = true;
         s.groundCollision = true;
         s.useVCMask = false;
     }},
    {"iterations 40",
     [](BrushSettings& s) {
         s.iterations = 40;
     }},
};

Mesh bumpyGrid(int quads) {
    Mesh m = velmora::fixtures::makeGrid(quads, quads, 1.0f);
    for (Point3& p : m.verts) p.z = 0.4f * std::sin(0.9f * p.x) * std::cos(0.7f * p.y);
    return m;
}

// Meshes whose busiest vertex has at most 10 edge records: within the bound at these settings.
std::vector<std::pair<std::string, Mesh>> meshesWithinBound() {
    std::vector<std::pair<std::string, Mesh>> meshes;
    meshes.emplace_back("bumpy grid", bumpyGrid(12));
    meshes.emplace_back("box", velmora::fixtures::makeBox(Point3(0.0f, 0.0f, 0.0f), Point3(2.0f, 3.0f, 1.0f)));
    meshes.emplace_back("sphere of 8 segments", velmora::fixtures::makeUvSphere(3.0f, 6, 8));
    velmora::fixtures::RandomMeshOptions closed;
    closed.closed = true;
    meshes.emplace_back("random open", velmora::fixtures::makeRandomMesh(7u, {}));
    meshes.emplace_back("random closed", velmora::fixtures::makeRandomMesh(11u, closed));
    return meshes;
}

TEST_F(Twins, WithinTheBoundStabilisedAndExactSolversAgreeBitForBit) {
    int compared = 0;
    for (const auto& [name, mesh] : meshesWithinBound()) {
        for (const SettingsRow& row : kRows) {
            SCOPED_TRACE(name + ", " + row.name);
            build(mesh);
            row.apply(a->settings);
            row.apply(b->settings);
            b->exactSolver = true;
            runSolverIterations(*a, false, Point3(0.0f, 0.0f, 0.0f));  // fills the scales for these settings
            runSolverIterations(*b, false, Point3(0.0f, 0.0f, 0.0f));
            if (maxEdgeRecords(*a) > 10) continue;  // a random mesh may be busier: not this test's case
            ASSERT_EQ(a->work.scaledCount, 0) << "a vertex within the bound was scaled";
            for (int e = 0; e < 6; ++e) {
                const Point3 move(0.01f * static_cast<float>(e), -0.02f, 0.015f);
                runSolverIterations(*a, true, move);
                runSolverIterations(*b, true, move);
            }
            EXPECT_TRUE(same());
            ++compared;
        }
    }
    EXPECT_GE(compared, 9);  // the grid, the box and the small sphere at least
}

// With the switch on, the solver is the plain serial loop, also where the plain formulas diverge
// (the values may then be huge or not finite: the bits still agree).
TEST_F(Twins, ExactSwitchGivesThePlainSerialLoopOnBusyMeshes) {
    std::vector<std::pair<std::string, Mesh>> meshes;
    meshes.emplace_back("uv sphere of 32 segments", velmora::fixtures::makeUvSphere(5.0f, 16, 32));
    meshes.emplace_back("bumpy grid", bumpyGrid(10));
    Mesh teapot;
    if (loadSharedMesh("teapot.obj", teapot)) meshes.emplace_back("teapot", teapot);
    for (const auto& [name, mesh] : meshes) {
        for (const SettingsRow& row : kRows) {
            SCOPED_TRACE(name + ", " + row.name);
            build(mesh);
            row.apply(a->settings);
            row.apply(b->settings);
            a->settings.clothStrength = 4.0f;  // every vertex beyond the bound when stabilised
            b->settings.clothStrength = 4.0f;
            a->exactSolver = true;
            for (int e = 0; e < 3; ++e) {
                const Point3 move(0.01f, 0.02f * static_cast<float>(e), 0.0f);
                runSolverIterations(*a, true, move);
                velmora::oracle::runSolverIterations(*b, true, move, a->work.recordOrder);  // a's record order
            }
            EXPECT_TRUE(same());
        }
    }
}

// The switch turned on in the middle of a stroke: from then on the plain loop again.
TEST_F(Twins, ExactSwitchMidStrokeContinuesAsThePlainLoop) {
    build(velmora::fixtures::makeUvSphere(5.0f, 16, 32));
    runSolverIterations(*a, false, Point3(0.0f, 0.0f, 0.0f));  // stabilised: the poles are scaled
    ASSERT_GT(a->work.scaledCount, 0);
    // Continue both from the stabilised state.
    meshB.verts = a->mesh->verts;
    b->velocities = a->velocities;
    for (std::size_t i = 0; i < b->constraints.size(); ++i) b->constraints[i].restAngle = a->constraints[i].restAngle;
    a->exactSolver = true;
    runSolverIterations(*a, true, Point3(0.0f, 0.01f, 0.0f));
    velmora::oracle::runSolverIterations(*b, true, Point3(0.0f, 0.01f, 0.0f), a->work.recordOrder);
    EXPECT_TRUE(same());
}

// Which vertices the rule touches: exactly those with k h n_v above the bound; at the defaults
// every vertex with up to 12 edges is left alone and every one with 13 or more is scaled.
TEST_F(Twins, ScalesFollowTheBoundAndTheSettingsWithoutReallocating) {
    build(velmora::fixtures::makeUvSphere(5.0f, 16, 32));
    ClothMouseProc& c = *a;
    for (std::size_t v = 0; v < c.work.edgeScale.size(); ++v) {
        const int n = c.work.edgeRecordCount[v];
        if (n <= 12) {
            EXPECT_EQ(c.work.edgeScale[v], 1.0f) << "vertex " << v;
        } else {
            EXPECT_LT(c.work.edgeScale[v], 1.0f) << "vertex " << v;
            EXPECT_GT(c.work.edgeScale[v], 0.0f) << "vertex " << v;
        }
    }
    EXPECT_EQ(c.work.scaledCount, 2);  // the poles, 32 edges each
    EXPECT_FLOAT_EQ(c.work.edgeScale[static_cast<std::size_t>(busiestVertex(c))],
                    velmora::solver::edgeScaleTarget(0.95f, 0.1f, 0.05f) / (0.25f * 32.0f));

    // A change of settings between events (as a script may make) refills the scales in place.
    const float* scales = c.work.edgeScale.data();
    const int* list = c.work.scaledVertices.data();
    c.settings.clothStrength = 4.0f;
    runSolverIterations(c, false, Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.work.edgeScale.data(), scales);
    EXPECT_EQ(c.work.scaledVertices.data(), list);
    EXPECT_EQ(c.work.scaledCount, static_cast<int>(c.work.edgeScale.size()));  // k h = 1: all are beyond
    c.settings.clothStrength = 1.0f;
    c.settings.damping = 0.0f;  // a bound of 2.08: vertices with more than 8 edges
    runSolverIterations(c, false, Point3(0.0f, 0.0f, 0.0f));
    for (std::size_t v = 0; v < c.work.edgeScale.size(); ++v) {
        EXPECT_EQ(c.work.edgeScale[v]<1.0f, c.work.edgeRecordCount[v]> 8) << "vertex " << v;
    }
    // Settings that are not numbers still give finite scales in [0, 1].
    c.settings.damping = NAN;
    c.settings.clothStrength = INFINITY;
    runSolverIterations(c, false, Point3(0.0f, 0.0f, 0.0f));
    for (float s : c.work.edgeScale) {
        EXPECT_TRUE(s >= 0.0f && s <= 1.0f);
    }
    c.settings.damping = 0.95f;
    c.settings.bendiness = NAN;
    runSolverIterations(c, false, Point3(0.0f, 0.0f, 0.0f));
    for (float s : c.work.edgeScale) {
        EXPECT_TRUE(s >= 0.0f && s <= 1.0f);
    }

    // Vertices with fewer than six edges count as six: past k h = C / 6 every vertex is scaled.
    // (A new build: the sphere's state is not used after this.)
    ClothMouseProc& g = buildOn(velmora::fixtures::makeGrid(6, 6, 1.0f));
    g.settings.clothStrength = 2.0f;  // k h = 0.5: 6 x 0.5 = 3 is within the bound 3.22
    runSolverIterations(g, false, Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(g.work.scaledCount, 0);
    g.settings.clothStrength = 2.2f;  // k h = 0.55: 3.3 is beyond it, corners of 2 edges too
    runSolverIterations(g, false, Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(g.work.scaledCount, static_cast<int>(g.work.edgeScale.size()));
    for (std::size_t v = 0; v < g.work.edgeScale.size(); ++v) {
        EXPECT_FLOAT_EQ(g.work.edgeScale[v], velmora::solver::edgeScaleTarget(0.95f, 0.1f, 0.05f) /
                                                 (0.55f * static_cast<float>(std::max(6, g.work.edgeRecordCount[v]))));
    }
}

}  // namespace
}  // namespace stabilitytest
