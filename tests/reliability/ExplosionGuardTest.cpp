// The explosion guard and the clamps where the solver takes its settings: hostile settings set on
// the plug-in directly give a bounded cloth, the clamps run exactly the in-range values, and the
// guard's bound puts back what leaves it while no sound event comes near it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ReliabilitySupport.h"
#include "StabilityHarness.h"
#include "brush/ExplosionGuard.h"
#include "brush/StrokeGuard.h"
#include "solver/Solver.h"

namespace reliability {
namespace {

using brushtest::StrokeFixture;
using velmora::fixtures::makeGrid;
using velmora::fixtures::makeUvSphere;

constexpr int kShift = MOUSE_SHIFT, kCtrl = MOUSE_CTRL, kAlt = MOUSE_ALT;

double diagonalOf(const std::vector<Point3>& points) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Point3& p : points) {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

// Largest distance of a vertex from where it started (double: a wreck would overflow a float).
double farthestMove(const std::vector<Point3>& from, const std::vector<Point3>& to) {
    double m = 0.0;
    for (size_t i = 0; i < from.size(); ++i) {
        const double dx = static_cast<double>(to[i].x) - from[i].x, dy = static_cast<double>(to[i].y) - from[i].y,
                     dz = static_cast<double>(to[i].z) - from[i].z;
        m = std::max(m, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return m;
}

bool sameSettingBits(const BrushSettings& a, const BrushSettings& b) {
    const auto f = [](float x, float y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    return a.iterations == b.iterations && f(a.moveStrength, b.moveStrength) && f(a.damping, b.damping) &&
           f(a.plasticity, b.plasticity) && f(a.bendiness, b.bendiness) && f(a.pressure, b.pressure) &&
           f(a.gravity, b.gravity) && f(a.maskVal, b.maskVal) && f(a.maskBlurStrength, b.maskBlurStrength) &&
           f(a.clothStrength, b.clothStrength) && a.useVCMask == b.useVCMask && a.gravityEnabled == b.gravityEnabled &&
           a.pressureEnabled == b.pressureEnabled && a.groundCollision == b.groundCollision &&
           a.directionalExpand == b.directionalExpand;
}

enum class Shape { Grid, Sphere, Sphere48 };

// A value the host refuses, set on the plug-in's state directly, then a stroke of `events` drag
// events with `flags`; `paintFirst` paints the mask (Alt) with the settings before the stroke.
struct HostileCase {
    const char* name;
    Shape shape;
    int flags;
    bool paintFirst;
    std::function<void(ClothMouseProc&)> apply;
};

class HostileSettings : public StrokeFixture, public ::testing::WithParamInterface<HostileCase> {};

// Each hostile value leaves the cloth finite, every vertex within a few diagonals of where it
// started (wrecks went to 1e20 and beyond), the mask in [0, 1] in the state and in the colours, and
// the settings stored exactly as set.
TEST_P(HostileSettings, LeaveABoundedClothAndTheSettingsAsSet) {
    const HostileCase& c = GetParam();
    switch (c.shape) {
        case Shape::Grid:
            buildOn(makeGrid(10, 10, 1.0f));
            lookDown(5.0f, 5.0f, 12.0f);
            break;
        case Shape::Sphere:
            buildOn(makeUvSphere(2.0f, 8, 12));
            lookAt(Point3(0.0f, -10.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f));
            break;
        case Shape::Sphere48:
            buildOn(makeUvSphere(5.0f, 24, 48));
            lookAt(Point3(0.0f, -20.0f, 8.0f), Point3(0.0f, 0.0f, 0.0f));
            break;
    }
    const std::vector<Point3> start = cloth.mesh->verts;
    const double diagonal = diagonalOf(start);
    c.apply(cloth);
    const BrushSettings set = cloth.settings;

    IPoint2 p{400, 300};
    press(p, c.flags);
    if (c.paintFirst) {
        for (int e = 0; e < 4; ++e) drag({p.x + e, p.y}, kAlt);
    }
    for (int e = 0; e < 10; ++e) {
        p = {p.x + 6, p.y + (e % 2 == 0 ? 2 : -2)};
        drag(p, c.flags);
        ASSERT_TRUE(clothIsFinite(cloth)) << "event " << e;
    }
    release(p, c.flags);

    EXPECT_LE(farthestMove(start, cloth.mesh->verts), 4.0 * diagonal);
    for (float m : cloth.mask) {
        EXPECT_GE(m, 0.0f);
        EXPECT_LE(m, 1.0f);
    }
    for (const Point3& col : cloth.mesh->vertCol) {
        EXPECT_GE(col.x, 0.0f);
        EXPECT_LE(col.x, 1.0f);
    }
    EXPECT_TRUE(sameSettingBits(set, cloth.settings)) << "the plug-in keeps the settings as they were set";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSettings,
                         ::testing::Values(HostileCase{"Damping2", Shape::Grid, 0, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.damping = 2.0f;
                                                       }},
                                           HostileCase{"DampingMinus1", Shape::Grid, 0, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.damping = -1.0f;
                                                       }},
                                           HostileCase{"DampingNaN", Shape::Grid, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.damping = NAN;
                                                       }},
                                           HostileCase{"Bendiness1e30", Shape::Sphere, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.bendiness = 1e30f;
                                                       }},
                                           HostileCase{"BendinessMinus5", Shape::Sphere, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.bendiness = -5.0f;
                                                       }},
                                           HostileCase{"MoveStrength1e30", Shape::Grid, 0, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.moveStrength = 1e30f;
                                                       }},
                                           HostileCase{"MoveStrengthMinus1e30", Shape::Grid, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.moveStrength = -1e30f;
                                                       }},
                                           HostileCase{"MaskVal5PaintedThenMoved", Shape::Grid, 0, true,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.maskVal = 5.0f;
                                                       }},
                                           HostileCase{"MaskValMinus2Painted", Shape::Grid, kAlt, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.maskVal = -2.0f;
                                                       }},
                                           HostileCase{"MaskBlurStrength1e30", Shape::Grid, kShift | kAlt, true,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.maskVal = 0.0f;
                                                           c.settings.maskBlurStrength = 1e30f;
                                                       }},
                                           HostileCase{"IterationsIntMax", Shape::Grid, 0, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.iterations = INT_MAX;
                                                       }},
                                           HostileCase{"Plasticity1e30", Shape::Sphere, kShift, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.plasticity = 1e30f;
                                                       }},
                                           HostileCase{"ClothStrength1e30", Shape::Sphere, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.clothStrength = 1e30f;
                                                       }},
                                           HostileCase{"Pressure1e30", Shape::Sphere, kShift | kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.pressureEnabled = true;
                                                           c.settings.pressure = 1e30f;
                                                       }},
                                           HostileCase{"Gravity1e30Unpinned", Shape::Grid, kShift, false,
                                                       [](ClothMouseProc& c) {
                                                           c.settings.gravityEnabled = true;
                                                           c.settings.gravity = 1e30f;
                                                       }},
                                           HostileCase{"ExactSolverOnA48SegmentSphere", Shape::Sphere48, kCtrl, false,
                                                       [](ClothMouseProc& c) {
                                                           c.exactSolver = true;
                                                       }}),
                         [](const ::testing::TestParamInfo<HostileCase>& p) {
                             return std::string(p.param.name);
                         });

// The clamps run exactly what the in-range value runs, bit for bit, and leave the setting as set.
TEST_F(StrokeFixture, ClampedSettingsRunExactlyTheirInRangeValues) {
    struct Case {
        const char* name;
        void (*hostile)(BrushSettings&);
        void (*inRange)(BrushSettings&);
    };
    const Case cases[] = {
        {"damping 2 runs 1",
         [](BrushSettings& s) {
             s.damping = 2.0f;
         },
         [](BrushSettings& s) {
             s.damping = 1.0f;
         }},
        {"damping -1 runs 0",
         [](BrushSettings& s) {
             s.damping = -1.0f;
         },
         [](BrushSettings& s) {
             s.damping = 0.0f;
         }},
        {"damping NaN runs 0",
         [](BrushSettings& s) {
             s.damping = NAN;
         },
         [](BrushSettings& s) {
             s.damping = 0.0f;
         }},
        {"iterations INT_MAX runs the cap",
         [](BrushSettings& s) {
             s.iterations = INT_MAX;
         },
         [](BrushSettings& s) {
             s.iterations = kMaxSolverIterations;
         }},
    };
    const Point3 move(0.02f, 0.01f, 0.03f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point3> results[2];
        for (int k = 0; k < 2; ++k) {
            ip->Reset();
            buildOn(makeUvSphere(2.0f, 6, 10));
            for (size_t v = 0; v < cloth.brushWeights.size(); ++v) cloth.brushWeights[v] = (v % 3 == 0) ? 1.0f : 0.25f;
            (k == 0 ? c.hostile : c.inRange)(cloth.settings);
            const BrushSettings set = cloth.settings;
            for (int e = 0; e < 3; ++e) runSolverIterations(cloth, true, move);
            EXPECT_TRUE(sameSettingBits(set, cloth.settings));
            results[k] = cloth.mesh->verts;
            results[k].insert(results[k].end(), cloth.velocities.begin(), cloth.velocities.end());
        }
        EXPECT_TRUE(sameBits(results[0], results[1]));
    }
}

// Painting with a maskVal outside [0, 1] paints its nearest bound; blurring with any strength
// keeps the mask in [0, 1].
TEST_F(StrokeFixture, PaintAndBlurKeepTheMaskInTheUnitRange) {
    buildOn(makeGrid(6, 6, 1.0f));
    for (size_t v = 0; v < cloth.brushWeights.size(); ++v) {
        cloth.brushWeights[v] = static_cast<float>(v % 5) * 0.25f;
        cloth.mask[v] = static_cast<float>(v % 7) / 6.0f;
    }
    const std::vector<float> start = cloth.mask;
    for (const auto& [outside, bound] : {std::pair{5.0f, 1.0f}, std::pair{-2.0f, 0.0f}, std::pair{INFINITY, 1.0f}}) {
        cloth.mask = start;
        cloth.settings.maskVal = bound;
        paintMask(cloth);
        const std::vector<float> expected = cloth.mask;
        cloth.mask = start;
        cloth.settings.maskVal = outside;
        paintMask(cloth);
        EXPECT_TRUE(sameBits(expected, cloth.mask)) << "maskVal " << outside;
    }
    for (const float strength : {1.0f, 2.5f, 1e30f, -7.0f}) {
        cloth.mask = start;
        cloth.settings.maskBlurStrength = strength;
        for (int k = 0; k < 3; ++k) blurMask(cloth);
        for (float m : cloth.mask) {
            EXPECT_GE(m, 0.0f) << "strength " << strength;
            EXPECT_LE(m, 1.0f) << "strength " << strength;
        }
    }
}

// The bound as documented: a vertex carried just inside it passes, just past it (or to a
// non-finite value) is put back with everything else, and counted.
TEST_F(StrokeFixture, TheBoundSeparatesWhatIsPutBack) {
    buildOn(makeGrid(8, 6, 1.0f));                   // diagonal 10
    cloth.velocities[5] = Point3(0.0f, 0.3f, 0.4f);  // fastest 0.5
    cloth.settings.gravityEnabled = true;            // push 0.01 per iteration
    const double bound = explosionBound(10.0f, 20, 0.01f, 0.5f);
    ASSERT_NEAR(bound, kDiagonalShare * 10.0 + kPushShare * 20 * 0.01 + kCarryShare * 0.5, 1e-5);
    struct Case {
        const char* name;
        Point3 to;
        bool putBack;
    };
    const Case cases[] = {
        {"just inside", Point3(0.0f, 0.0f, static_cast<float>(0.999 * bound)), false},
        {"just past", Point3(0.0f, 0.0f, static_cast<float>(1.001 * bound)), true},
        {"far past", Point3(1e20f, 0.0f, 0.0f), true},
        {"not a number", Point3(NAN, 0.0f, 0.0f), true},
    };
    int putBack = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveStrokeGuard(cloth);
        const brushtest::ClothSnapshot before = brushtest::ClothSnapshot::of(cloth);
        cloth.mesh->verts[17] = cloth.mesh->verts[17] + c.to;
        cloth.constraints[3].restLength *= 1.5f;  // any other change goes back with it
        EXPECT_EQ(guardEvent(cloth), c.putBack);
        if (c.putBack) {
            ++putBack;
            const brushtest::ClothSnapshot after = brushtest::ClothSnapshot::of(cloth);
            EXPECT_TRUE(sameBits(before.positions, after.positions));
            EXPECT_TRUE(sameBits(before.restLengths, after.restLengths));
        } else {
            cloth.mesh->verts[17] = before.positions[17];
            cloth.constraints[3].restLength = before.restLengths[3];
        }
        EXPECT_EQ(cloth.guard.revertedEvents, putBack);
    }
    cloth.buildClothState();
    EXPECT_EQ(cloth.guard.revertedEvents, 0);
}

// The plain formulas on a 48-segment sphere diverge (the host once saved a 1e20 box): the guard
// puts those events back, each leaving the cloth bit for bit as before it.
TEST_F(StrokeFixture, TheExactSolverIsGuardedLikeTheRest) {
    buildOn(makeUvSphere(5.0f, 24, 48));
    lookAt(Point3(0.0f, -20.0f, 8.0f), Point3(0.0f, 0.0f, 0.0f));
    cloth.exactSolver = true;
    const int pole = nearestVertex(Point3(0.0f, 0.0f, 5.0f));
    IPoint2 p = screenOf(cloth.mesh->verts[static_cast<size_t>(pole)]);
    press(p, kCtrl);
    int reverted = 0;
    for (int e = 0; e < 30; ++e) {
        const brushtest::ClothSnapshot before = brushtest::ClothSnapshot::of(cloth);
        p.x += 3;
        drag(p, kCtrl);
        if (cloth.lastEventReverted) {
            ++reverted;
            EXPECT_TRUE(sameBits(before.positions, cloth.mesh->verts));
            EXPECT_TRUE(sameBits(before.velocities, cloth.velocities));
        }
    }
    release(p, kCtrl);
    EXPECT_GT(reverted, 0) << "the plain formulas should diverge at the 48-edge poles";
    EXPECT_EQ(cloth.guard.revertedEvents, reverted);
    EXPECT_LE(diagonalOf(cloth.mesh->verts), 40.0);
}

// --- No sound event is put back -------------------------------------------------------------

// Pressure +-2 alone on the smallest meshes of the divergence matrix, 30 events each through the
// guard (a cone's apex, a sphere's 32-edge poles, a grid).
TEST_F(StrokeFixture, PressureOfTwoEitherWayIsNeverPutBack) {
    const std::vector<std::pair<const char*, Mesh>> meshes = {
        {"grid", makeGrid(16, 16, 1.0f)},
        {"uv sphere", makeUvSphere(5.0f, 16, 32)},
        {"small sphere", makeUvSphere(0.05f, 6, 8)},
        {"box", velmora::fixtures::makeBox(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 2.0f, 0.5f))},
    };
    for (const auto& [name, mesh] : meshes) {
        for (const float pressure : {2.0f, -2.0f}) {
            SCOPED_TRACE(::testing::Message() << name << ", pressure " << pressure);
            ip->Reset();
            buildOn(mesh);
            cloth.settings.pressureEnabled = true;
            cloth.settings.pressure = pressure;
            for (int e = 0; e < 30; ++e) {
                saveStrokeGuard(cloth);
                runSolverIterations(cloth, false, Point3(0.0f, 0.0f, 0.0f));
                ASSERT_FALSE(guardEvent(cloth)) << "event " << e;
            }
        }
    }
}

// The divergence matrix's pressure drive, which runs the solver without the mouse procedure
// (its Move and Ctrl drag drives go through it and fail on any event put back): every settings
// column on the grid and the 32-edge-pole sphere, 30 events each through the guard.
TEST_F(StrokeFixture, TheDivergenceMatrixUnderPressureIsNeverPutBack) {
    const std::vector<std::pair<const char*, Mesh>> meshes = {
        {"grid", makeGrid(16, 16, 1.0f)},
        {"uv sphere", makeUvSphere(5.0f, 16, 32)},
    };
    for (const auto& [name, mesh] : meshes) {
        for (const stabilitytest::SettingsCase& settings : stabilitytest::allSettings()) {
            SCOPED_TRACE(::testing::Message() << name << ", " << settings.name);
            ip->Reset();
            buildOn(mesh);
            settings.apply(cloth.settings);
            cloth.settings.pressureEnabled = true;
            for (int e = 0; e < 30; ++e) {
                saveStrokeGuard(cloth);
                runSolverIterations(cloth, false, Point3(0.0f, 0.0f, 0.0f));
                ASSERT_FALSE(guardEvent(cloth)) << "event " << e;
            }
        }
    }
}

// One drag event of Move across the whole viewport at the largest moveStrength the host accepts,
// on a grid and on a sphere, with the iterations the host accepts at both ends.
TEST_F(StrokeFixture, AOneStepMoveAcrossTheViewportAtTheLargestStrengthIsNeverPutBack) {
    for (const int iterations : {1, 20, kMaxSolverIterations}) {
        for (const bool sphere : {false, true}) {
            for (const float strength : {100.0f, -100.0f}) {
                SCOPED_TRACE(::testing::Message() << (sphere ? "sphere" : "grid") << ", iterations " << iterations
                                                  << ", moveStrength " << strength);
                ip->Reset();
                if (sphere) {
                    buildOn(makeUvSphere(2.0f, 8, 12));
                    lookAt(Point3(0.0f, -10.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f));
                } else {
                    buildOn(makeGrid(10, 10, 1.0f));
                    lookDown(5.0f, 5.0f, 12.0f);
                }
                cloth.settings.moveStrength = strength;
                cloth.settings.iterations = iterations;
                const ViewExp& v = ip->GetActiveViewExp();
                press({v.width / 2, v.height / 2});
                drag({0, v.height / 2});
                EXPECT_FALSE(cloth.lastEventReverted);
                drag({v.width - 1, 0});  // and back over the whole diagonal
                EXPECT_FALSE(cloth.lastEventReverted);
                release({v.width - 1, 0});
                EXPECT_TRUE(clothIsFinite(cloth));
            }
        }
    }
}

// 200 events of gravity on an unpinned cloth: it falls faster and faster (with damping 1 without
// a terminal speed), and no event is put back.
TEST_F(StrokeFixture, TwoHundredEventsOfUnpinnedGravityAreNeverPutBack) {
    struct Case {
        const char* name;
        float gravity;
        float damping;
        bool ground;
    };
    const Case cases[] = {
        {"defaults", 1.0f, 0.95f, false},
        {"gravity 100, damping 1", 100.0f, 1.0f, false},
        {"gravity -100", -100.0f, 0.95f, false},
        {"gravity 100 onto the ground", 100.0f, 0.95f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ip->Reset();
        Mesh grid = makeGrid(6, 6, 0.1f);  // a small cloth: gravity carries it many diagonals
        for (Point3& q : grid.verts) q.z = 1.0f;
        buildOn(std::move(grid));
        lookDown(0.3f, 0.3f, 1.0f);
        cloth.settings.gravityEnabled = true;
        cloth.settings.gravity = c.gravity;
        cloth.settings.damping = c.damping;
        cloth.settings.groundCollision = c.ground;
        press({400, 300});
        for (int e = 0; e < 200; ++e) {
            drag({400, 300});  // a Move that does not move: the solver runs gravity alone
            ASSERT_FALSE(cloth.lastEventReverted) << "event " << e;
        }
        release({400, 300});
        EXPECT_TRUE(clothIsFinite(cloth));
    }
}

}  // namespace
}  // namespace reliability
