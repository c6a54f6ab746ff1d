// The divergence matrix: every small mesh under the settings that show something on it, driven by
// pressure alone, by Ctrl drag and by Move at its busiest vertex, 30 events each. The cloth must
// stay finite, and its fastest vertex over the last ten events may be at most ten times as fast
// as over the first ten (pressure legitimately carries small meshes far, so speed, not distance,
// is the measure). The real meshes' rows are in RealMeshStabilityTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StabilityHarness.h"

namespace stabilitytest {
namespace {

TEST_F(DivergenceMatrix, FlatGridUnderEverySetting) {
    runMatrix("grid", velmora::fixtures::makeGrid(16, 16, 1.0f), allSettingNames());
}

TEST_F(DivergenceMatrix, UvSphereWith32EdgePolesUnderEverySetting) {
    runMatrix("uv sphere", velmora::fixtures::makeUvSphere(5.0f, 16, 32), allSettingNames());
}

TEST_F(DivergenceMatrix, ConesWithApexesOf6To24Edges) {
    for (int segments : {6, 10, 11, 16, 24}) {
        runMatrix("cone " + std::to_string(segments), makeCone(segments), {"defaults", "pressure 2"});
    }
}

// The harness sees the fault the stabilisation mends: the plain formulas on the 32-edge poles.
TEST_F(DivergenceMatrix, PlainFormulasDivergeOnTheUvSphere) {
    const Mesh sphere = velmora::fixtures::makeUvSphere(5.0f, 16, 32);
    for (Drive d : kAllDrives) {
        const RunResult r = run(sphere, settingsNamed("defaults"), d, [](ClothMouseProc& c) {
            c.exactSolver = true;
        });
        EXPECT_FALSE(r.passes()) << describe("uv sphere", settingsNamed("defaults"), d, r);
    }
}

}  // namespace
}  // namespace stabilitytest
