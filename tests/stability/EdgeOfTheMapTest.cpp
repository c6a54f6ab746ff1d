// The rule against the map of where the plain formulas diverge (STABILITY.md): settings just
// inside the boundary are left to the plain formulas, bit for bit, over 200 events of every
// drive; settings just beyond it (and far beyond) diverge with the plain formulas and stay finite
// and bounded with the stabilisation, without any event being put back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StabilityHarness.h"
#include "sdk/Parallel.h"

namespace stabilitytest {
namespace {

constexpr int kLongRun = 200;

Mesh bumpyGrid(int quads) {
    Mesh m = velmora::fixtures::makeGrid(quads, quads, 1.0f);
    for (Point3& p : m.verts) p.z = 0.4f * std::sin(0.9f * p.x) * std::cos(0.7f * p.y);
    return m;
}

const Mesh& grid20() {
    static const Mesh m = velmora::fixtures::makeGrid(20, 20, 1.0f);
    return m;
}
const Mesh& bumpy8() {
    static const Mesh m = bumpyGrid(8);
    return m;
}

// A point of the map: a mesh, settings and the drives that apply (at damping 1 pressure alone
// speeds an open grid up for ever whatever the stiffness, so those rows leave it out).
struct MapPoint {
    const char* name;
    const Mesh& (*mesh)();
    std::function<void(BrushSettings&)> apply;
    bool pressureDrive = true;
};

std::vector<Drive> drivesOf(const MapPoint& p) {
    if (p.pressureDrive) return {Drive::Pressure, Drive::Move, Drive::CtrlDrag};
    return {Drive::Move, Drive::CtrlDrag};
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class EdgeOfTheMap : public StabilityFixture {
public:
    RunResult runPoint(const MapPoint& p, Drive d, bool exact) {
        return run(
            p.mesh(), SettingsCase{p.name, p.apply}, d,
            [exact](ClothMouseProc& c) {
                c.exactSolver = exact;
            },
            kLongRun);
    }
};

// Stable with the plain formulas, within the stated margin of the boundary: x = k h n_v up to
// the bound C = 2.1 + 1.2 d - 4 b h.
const std::vector<MapPoint>& stablePoints() {
    static const std::vector<MapPoint> points = {
        {"clothStrength 2 (x 3, C 3.22)", grid20,
         [](BrushSettings& s) {
             s.clothStrength = 2.0f;
         }},
        {"clothStrength 2 on the bumpy grid", bumpy8,
         [](BrushSettings& s) {
             s.clothStrength = 2.0f;
         }},
        {"iterations 2 (x 3, C 3.04)", grid20,
         [](BrushSettings& s) {
             s.iterations = 2;
         }},
        {"iterations 2 on the bumpy grid", bumpy8,
         [](BrushSettings& s) {
             s.iterations = 2;
         }},
        {"iterations 3 (x 2, C 3.11)", grid20,
         [](BrushSettings& s) {
             s.iterations = 3;
         }},
        {"damping 0 (x 1.5, C 2.08)", grid20,
         [](BrushSettings& s) {
             s.damping = 0.0f;
         }},
        {"damping 0, clothStrength 1.35 (x 2.03, C 2.08)", grid20,
         [](BrushSettings& s) {
             s.damping = 0.0f;
             s.clothStrength = 1.35f;
         }},
        {"iterations 40, clothStrength 2.1 (x 3.15, C 3.23)", grid20,
         [](BrushSettings& s) {
             s.iterations = 40;
             s.clothStrength = 2.1f;
         }},
        {"damping 0.5, iterations 3 (x 2, C 2.57)", grid20,
         [](BrushSettings& s) {
             s.damping = 0.5f;
             s.iterations = 3;
         }},
        {"iterations 2, bendiness 0, pressure -2 (x 3, C 3.24)", grid20,
         [](BrushSettings& s) {
             s.iterations = 2;
             s.bendiness = 0.0f;
             s.pressure = -2.0f;
         }},
        {"damping 1, iterations 3 (x 2, C 3.17)", grid20,
         [](BrushSettings& s) {
             s.damping = 1.0f;
             s.iterations = 3;
         },
         false},
    };
    return points;
}

// Divergent with the plain formulas: just past the boundary, and well past it.
const std::vector<MapPoint>& divergentPoints() {
    static const std::vector<MapPoint> points = {
        {"clothStrength 2.4 (x 3.6)", grid20,
         [](BrushSettings& s) {
             s.clothStrength = 2.4f;
         }},
        {"clothStrength 3 (x 4.5)", grid20,
         [](BrushSettings& s) {
             s.clothStrength = 3.0f;
         }},
        {"clothStrength 8 (x 12)", grid20,
         [](BrushSettings& s) {
             s.clothStrength = 8.0f;
         }},
        {"iterations 1 (x 6)", grid20,
         [](BrushSettings& s) {
             s.iterations = 1;
         }},
        {"iterations 1, damping 0", bumpy8,
         [](BrushSettings& s) {
             s.iterations = 1;
             s.damping = 0.0f;
         }},
        {"iterations 2, damping 0.5 (x 3)", grid20,
         [](BrushSettings& s) {
             s.iterations = 2;
             s.damping = 0.5f;
         }},
        {"iterations 3, damping 0 on the bumpy grid", bumpy8,
         [](BrushSettings& s) {
             s.iterations = 3;
             s.damping = 0.0f;
         }},
        {"iterations 3, damping 0 (x 2)", grid20,
         [](BrushSettings& s) {
             s.iterations = 3;
             s.damping = 0.0f;
         }},
        {"damping 0, clothStrength 2 (x 3)", grid20,
         [](BrushSettings& s) {
             s.damping = 0.0f;
             s.clothStrength = 2.0f;
         }},
        {"damping 0.8, clothStrength 2.3 (x 3.45)", grid20,
         [](BrushSettings& s) {
             s.damping = 0.8f;
             s.clothStrength = 2.3f;
         }},
        {"damping 1, clothStrength 2.4 (x 3.6)", grid20,
         [](BrushSettings& s) {
             s.damping = 1.0f;
             s.clothStrength = 2.4f;
         },
         false},
        {"defaults on a UV sphere's 32-edge poles (x 8)",
         []() -> const Mesh& {
             static const Mesh m = velmora::fixtures::makeUvSphere(5.0f, 16, 32);
             return m;
         },
         [](BrushSettings&) {}},
        {"defaults on a 24-edge cone apex (x 6)",
         []() -> const Mesh& {
             static const Mesh m = makeCone(24);
             return m;
         },
         [](BrushSettings&) {}},
    };
    return points;
}

TEST_F(EdgeOfTheMap, StableSettingsRunBitIdenticalToThePlainFormulas) {
    for (const MapPoint& p : stablePoints()) {
        for (Drive d : drivesOf(p)) {
            SCOPED_TRACE(std::string(p.name) + ", " + driveName(d));
            const RunResult plain = runPoint(p, d, true);
            EXPECT_TRUE(plain.passes()) << describe("plain", p.name, d, plain);
            const std::vector<Point3> plainPositions = cloth->mesh->verts;
            const std::vector<Point3> plainVelocities = cloth->velocities;
            resetScene();
            const RunResult stabilised = runPoint(p, d, false);
            EXPECT_EQ(cloth->work.scaledCount, 0);
            EXPECT_TRUE(sameBits(cloth->mesh->verts, plainPositions));
            EXPECT_TRUE(sameBits(cloth->velocities, plainVelocities));
            EXPECT_TRUE(stabilised.passes());
            resetScene();
        }
    }
}

TEST_F(EdgeOfTheMap, DivergentSettingsStayBoundedWithoutAnyEventPutBack) {
    for (const MapPoint& p : divergentPoints()) {
        SCOPED_TRACE(p.name);
        bool plainDiverged = false;
        for (Drive d : drivesOf(p)) {
            const RunResult plain = runPoint(p, d, true);
            plainDiverged |= !plain.passes();
            resetScene();
            // The harness counts an event put back by a guard as not finite.
            const RunResult stabilised = runPoint(p, d, false);
            const std::string line = describe("stabilised", p.name, d, stabilised);
            std::printf("%s\n", line.c_str());
            EXPECT_GT(cloth->work.scaledCount, 0) << line;
            EXPECT_TRUE(stabilised.passes()) << line;
            resetScene();
        }
        EXPECT_TRUE(plainDiverged) << "the plain formulas stay stable here: not a point beyond the boundary";
    }
}

// The scaled vertices' response is gathered in a parallel loop like the rest: one, two or eight
// threads give the same bits.
TEST_F(EdgeOfTheMap, ScaledVerticesGiveTheSameBitsAtAnyThreadCount) {
    const MapPoint points[] = {divergentPoints()[2], divergentPoints()[11]};
    for (const MapPoint& p : points) {
        SCOPED_TRACE(p.name);
        std::vector<Point3> reference;
        for (int threads : {1, 2, 8}) {
            velmora::parallel::ThreadLimit limit(threads);
            ClothMouseProc& c = buildOn(p.mesh());
            p.apply(c.settings);
            c.settings.pressureEnabled = true;
            for (std::size_t i = 0; i < c.brushWeights.size(); ++i)
                c.brushWeights[i] = static_cast<float>(i % 5) / 4.0f;
            for (int e = 0; e < 5; ++e) runSolverIterations(c, true, Point3(0.02f, -0.01f, 0.03f));
            ASSERT_GT(c.work.scaledCount, 0);
            if (reference.empty()) {
                reference = c.mesh->verts;
            } else {
                EXPECT_TRUE(sameBits(c.mesh->verts, reference)) << threads << " threads";
            }
        }
    }
}

}  // namespace
}  // namespace stabilitytest
