// No drag event of a stroke on a real mesh beside the repository is put back by the explosion
// guard: strokes in all eight modes at the default settings, then with gravity, pressure and
// ground on (skipped when the meshes are absent).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "ReliabilitySupport.h"
#include "io/MeshIO.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

class RealMeshGuard : public brushtest::StrokeFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealMeshGuard, NoEventOfAStrokeInAnyModeIsPutBack) {
    const fs::path file = fs::path(VELMORA_SHARED_MESHES) / GetParam();
    if (!fs::exists(file)) GTEST_SKIP() << "not present: " << file;
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(velmora::io::readMesh(file.string(), mesh, error)) << error;
    buildOn(std::move(mesh));
    frameMesh(ip, *cloth.mesh, Point3(0.2f, -1.0f, 0.6f), true);
    const ViewExp& v = ip->GetActiveViewExp();
    const IPoint2 centre{v.width / 2, v.height / 2};
    const int events = cloth.mesh->getNumVerts() > 20000 ? 2 : 4;  // the big scans stay short
    int changed = 0;
    for (const bool extras : {false, true}) {
        cloth.settings = BrushSettings{};
        cloth.settings.maskVal = 0.2f;
        cloth.settings.gravityEnabled = cloth.settings.pressureEnabled = cloth.settings.groundCollision = extras;
        for (int flags = 0; flags < 8; ++flags) {
            IPoint2 p = centre;
            press(p, flags);
            for (int e = 0; e < events; ++e) {
                p = {p.x + 5, p.y + (e % 2 == 0 ? -3 : 2)};
                const std::vector<Point3> before = cloth.mesh->verts;
                drag(p, flags);
                EXPECT_FALSE(cloth.lastEventReverted)
                    << "mode flags " << flags << ", event " << e << ", extras " << extras;
                if (!(before == cloth.mesh->verts)) ++changed;
            }
            release(p, flags);
        }
    }
    EXPECT_GT(changed, 8) << "the strokes hardly reached the mesh";
    EXPECT_EQ(cloth.guard.revertedEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, RealMeshGuard,
                         ::testing::Values("woody.obj", "beetle.obj", "cow.obj", "spot.obj", "teapot.obj",
                                           "fandisk.obj", "stanford-bunny.obj", "igea.ply"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string n = fs::path(p.param).stem().string();
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

}  // namespace
}  // namespace reliability
