// The stability checks on the real meshes beside the repository (skipped where a file is
// missing): the divergence matrix's rows for them, the teapot's 44-edge vertex over 200 events,
// and the share of each mesh's vertices the stabilisation touches at the defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "StabilityHarness.h"
#include "solver/EdgeResponseScale.h"

namespace stabilitytest {
namespace {

class RealMeshes : public StabilityFixture {};

TEST_F(DivergenceMatrix, TeapotWith44EdgeVertex) {
    Mesh mesh;
    if (!loadSharedMesh("teapot.obj", mesh)) GTEST_SKIP() << "teapot.obj not found in " << kSharedMeshes;
    runMatrix("teapot", mesh,
              {"defaults", "clothStrength 4", "clothStrength 8", "damping 0", "damping 1", "iterations 1", "pressure 2",
               "pressure -2", "gravity with ground"});
}

TEST_F(DivergenceMatrix, Spot) {
    Mesh mesh;
    if (!loadSharedMesh("spot.obj", mesh)) GTEST_SKIP() << "spot.obj not found in " << kSharedMeshes;
    runMatrix("spot", mesh,
              {"defaults", "clothStrength 2", "clothStrength 4", "clothStrength 8", "damping 0", "iterations 1",
               "iterations 7", "pressure -2", "gravity with ground"});
}

TEST_F(DivergenceMatrix, Cow) {
    Mesh mesh;
    if (!loadSharedMesh("cow.obj", mesh)) GTEST_SKIP() << "cow.obj not found in " << kSharedMeshes;
    runMatrix("cow", mesh, {"defaults", "clothStrength 4", "damping 1", "iterations 1", "pressure 2"});
}

TEST_F(DivergenceMatrix, StanfordBunny) {
    Mesh mesh;
    if (!loadSharedMesh("stanford-bunny.obj", mesh))
        GTEST_SKIP() << "stanford-bunny.obj not found in " << kSharedMeshes;
    runMatrix("bunny", mesh, {"defaults", "clothStrength 4"}, {Drive::Pressure, Drive::CtrlDrag});
}

// Per-edge gain k h = 0.7 (clothStrength 2.8): the bunny's 11-edge vertices are scaled; its
// 4-edge vertices along the holes, at x = 2.8 and within the bound by their own count, diverged
// next to them until every vertex counted at least six edges.
TEST_F(DivergenceMatrix, StanfordBunnyWithFewEdgeVerticesPastTheGridsBoundary) {
    Mesh mesh;
    if (!loadSharedMesh("stanford-bunny.obj", mesh))
        GTEST_SKIP() << "stanford-bunny.obj not found in " << kSharedMeshes;
    const SettingsCase sc{"clothStrength 2.8", [](BrushSettings& s) {
                              s.clothStrength = 2.8f;
                          }};
    const RunResult r = run(mesh, sc, Drive::Pressure);
    const std::string line = describe("bunny", sc, Drive::Pressure, r);
    std::printf("%s\n", line.c_str());
    EXPECT_TRUE(r.passes()) << line;
}

// The teapot's 44-edge vertex at the defaults (x = 11): the plain formulas diverge, the
// stabilised ones stay bounded over 200 events of every drive, no event put back.
TEST_F(RealMeshes, TeapotOver200Events) {
    Mesh mesh;
    if (!loadSharedMesh("teapot.obj", mesh)) GTEST_SKIP() << "teapot.obj not found in " << kSharedMeshes;
    const SettingsCase& defaults = settingsNamed("defaults");
    bool plainDiverged = false;
    for (Drive d : kAllDrives) {
        plainDiverged |= !run(
                              mesh, defaults, d,
                              [](ClothMouseProc& c) {
                                  c.exactSolver = true;
                              },
                              200)
                              .passes();
        resetScene();
        const RunResult r = run(mesh, defaults, d, {}, 200);
        const std::string line = describe("teapot", defaults, d, r);
        std::printf("%s\n", line.c_str());
        EXPECT_TRUE(r.passes()) << line;
        resetScene();
    }
    EXPECT_TRUE(plainDiverged);
}

// The share of each real mesh's vertices that the rule touches at the defaults (printed for the
// record): exactly those with k h n_v above the bound, 13 or more edges.
TEST_F(RealMeshes, TouchedShareAtDefaults) {
    const char* files[] = {"woody.obj",   "beetle.obj",         "cow.obj", "spot.obj", "teapot.obj",
                           "fandisk.obj", "stanford-bunny.obj", "igea.ply"};
    const float bound = velmora::solver::edgeScaleBound(0.95f, 0.1f, 0.05f);
    int found = 0;
    for (const char* file : files) {
        Mesh mesh;
        if (!loadSharedMesh(file, mesh)) continue;
        ++found;
        ClothMouseProc& c = buildOn(mesh);
        int busiest = 0;
        int beyond = 0;
        for (std::size_t v = 0; v < c.work.edgeScale.size(); ++v) {
            const int n = c.work.edgeRecordCount[v];
            busiest = std::max(busiest, n);
            const bool scaled = c.work.edgeScale[v] < 1.0f;
            EXPECT_EQ(scaled, 0.25f * static_cast<float>(n) > bound)
                << file << " vertex " << v << ", " << n << " edges";
            EXPECT_EQ(scaled, n >= 13) << file << " vertex " << v;
            beyond += scaled ? 1 : 0;
        }
        EXPECT_EQ(beyond, c.work.scaledCount) << file;
        std::printf("%-20s %7zu vertices, %5d touched (%.4f %%), busiest vertex %d edges\n", file,
                    c.work.edgeScale.size(), c.work.scaledCount,
                    100.0 * c.work.scaledCount / static_cast<double>(c.work.edgeScale.size()), busiest);
    }
    if (found == 0) GTEST_SKIP() << "no real meshes found in " << kSharedMeshes;
}

}  // namespace
}  // namespace stabilitytest
