// Mirror symmetry: strokes on mirror-symmetric meshes keep them symmetric in every mode and for
// every combination of axes, vertices on a plane stay on it, the mirrored weights and moves, the
// thread count, undo, and meshes that are only nearly symmetric.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "StrokeFixture.h"
#include "brush/BrushMode.h"
#include "brush/Colliders.h"
#include "cloth/Symmetry.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Mirror.h"
#include "solver/Solver.h"

namespace brushtest {
namespace {

// A grid of 2n x 2n quads of side `spacing` centred on the origin in z = 0, each quad split along
// the diagonal that points away from the centre, so that the triangulation is mirror-symmetric
// across x = 0 and y = 0. Quads whose centre `keep` refuses are left out (and their unused
// vertices with them); `height` lifts each vertex.
Mesh mirroredGrid(int n, float spacing, const std::function<bool(float, float)>& keep,
                  const std::function<float(float, float)>& height) {
    const int side = 2 * n + 1;
    auto coord = [&](int i) {
        return static_cast<float>(i - n) * spacing;
    };
    std::vector<int> index(static_cast<size_t>(side * side), -1);
    std::vector<std::array<int, 4>> quads;
    for (int j = 0; j < 2 * n; ++j) {
        for (int i = 0; i < 2 * n; ++i) {
            if (!keep(0.5f * (coord(i) + coord(i + 1)), 0.5f * (coord(j) + coord(j + 1)))) continue;
            quads.push_back({j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i});
        }
    }
    Mesh m;
    for (const auto& q : quads) {
        for (int k : q) {
            if (index[static_cast<size_t>(k)] >= 0) continue;
            index[static_cast<size_t>(k)] = static_cast<int>(m.verts.size());
            const float x = coord(k % side), y = coord(k / side);
            m.verts.push_back(Point3(x, y, height(x, y)));
        }
    }
    for (const auto& q : quads) {
        const int a = index[static_cast<size_t>(q[0])], b = index[static_cast<size_t>(q[1])];
        const int c = index[static_cast<size_t>(q[2])], d = index[static_cast<size_t>(q[3])];
        const Point3 centre = (m.verts[static_cast<size_t>(a)] + m.verts[static_cast<size_t>(c)]) * 0.5f;
        // Quadrants (+,+) and (-,-) split along a-c, the other two along b-d: mirror images.
        const bool alongAC = (centre.x > 0.0f) == (centre.y > 0.0f);
        Face f0, f1;
        if (alongAC) {
            f0.setVerts(a, b, c);
            f1.setVerts(a, c, d);
        } else {
            f0.setVerts(a, b, d);
            f1.setVerts(b, c, d);
        }
        m.faces.push_back(f0);
        m.faces.push_back(f1);
    }
    return m;
}

// A saddle, so that edges have rest angles and Flatten has something to flatten.
Mesh saddleGrid() {
    return mirroredGrid(
        6, 0.5f,
        [](float, float) {
            return true;
        },
        [](float x, float y) {
            return 0.06f * x * x - 0.04f * y * y;
        });
}

// A garment-like shape, mirror-symmetric across x = 0: a body with sleeves and a neck hole,
// folded in both directions.
Mesh garment() {
    auto keep = [](float x, float y) {
        const float ax = std::fabs(x), ay = std::fabs(y);
        if (ax < 0.6f && y > 2.0f) return false;   // neck hole
        if (ax > 1.6f && ay > 1.0f) return false;  // only the sleeves reach this far out
        return true;
    };
    auto fold = [](float x, float y) {
        return 0.3f * std::cos(1.7f * x) * std::cos(1.3f * y);
    };
    return mirroredGrid(10, 0.25f, keep, fold);
}

// A sphere made by splitting the eight faces of an octahedron and pushing the points onto the unit
// sphere: every step is exact under a sign flip, so it is mirror-symmetric across all three
// planes, triangulation included.
Mesh octaSphere(int divisions) {
    Mesh m;
    std::vector<Point3> points;
    auto vertexOf = [&](const Point3& p) {
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i] == p) return static_cast<int>(i);
        }
        points.push_back(p);
        return static_cast<int>(points.size() - 1);
    };
    for (int octant = 0; octant < 8; ++octant) {
        const float sx = (octant & 1) ? -1.0f : 1.0f, sy = (octant & 2) ? -1.0f : 1.0f,
                    sz = (octant & 4) ? -1.0f : 1.0f;
        const Point3 a(sx, 0, 0), b(0, sy, 0), c(0, 0, sz);
        // Corners in an order that keeps the face outward in every octant.
        const bool flip = (sx * sy * sz) < 0.0f;
        auto at = [&](int i, int j) {  // barycentric (i, j, divisions - i - j) / divisions
            const float u = static_cast<float>(i) / static_cast<float>(divisions),
                        v = static_cast<float>(j) / static_cast<float>(divisions);
            return Normalize(a * u + b * v + c * (1.0f - u - v));
        };
        for (int i = 0; i < divisions; ++i) {
            for (int j = 0; j + i < divisions; ++j) {
                int p0 = vertexOf(at(i, j)), p1 = vertexOf(at(i + 1, j)), p2 = vertexOf(at(i, j + 1));
                Face f;
                flip ? f.setVerts(p0, p2, p1) : f.setVerts(p0, p1, p2);
                m.faces.push_back(f);
                if (i + j + 1 < divisions) {
                    p0 = vertexOf(at(i + 1, j)), p1 = vertexOf(at(i + 1, j + 1)), p2 = vertexOf(at(i, j + 1));
                    flip ? f.setVerts(p0, p2, p1) : f.setVerts(p0, p1, p2);
                    m.faces.push_back(f);
                }
            }
        }
    }
    m.verts = points;
    return m;
}

float diagonalOf(const Mesh& m) {
    Point3 low = m.verts.front(), high = m.verts.front();
    for (const Point3& p : m.verts) {
        low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    return Length(high - low);
}

// For each vertex, the index of the vertex at its mirror image across the plane of `axis` (one
// bit), found by position; -1 when there is none within `tolerance`.
std::vector<int> partners(const Mesh& m, unsigned axis, float tolerance) {
    std::vector<int> out(m.verts.size(), -1);
    for (size_t v = 0; v < m.verts.size(); ++v) {
        const Point3 image = mirroredVector(m.verts[v], axis, 0);
        for (size_t u = 0; u < m.verts.size(); ++u) {
            if (Length(m.verts[u] - image) <= tolerance) {
                out[v] = static_cast<int>(u);
                break;
            }
        }
    }
    return out;
}

// Largest |value(partner) - mirror(value(v))| over the pairs of `pairs`.
float mirrorGap(const std::vector<Point3>& values, const std::vector<int>& pairs, unsigned axis) {
    float gap = 0.0f;
    for (size_t v = 0; v < pairs.size(); ++v) {
        gap = std::max(gap, Length(values[static_cast<size_t>(pairs[v])] - mirroredVector(values[v], axis, 0)));
    }
    return gap;
}
float mirrorGap(const std::vector<float>& values, const std::vector<int>& pairs) {
    float gap = 0.0f;
    for (size_t v = 0; v < pairs.size(); ++v)
        gap = std::max(gap, std::fabs(values[static_cast<size_t>(pairs[v])] - values[v]));
    return gap;
}

enum class MeshKind { Grid, Garment, Sphere };

Mesh meshOf(MeshKind k) {
    switch (k) {
        case MeshKind::Grid:
            return saddleGrid();
        case MeshKind::Garment:
            return garment();
        case MeshKind::Sphere:
            return octaSphere(8);
    }
    return {};
}

struct SymmetricCase {
    const char* name;
    MeshKind mesh;
    unsigned axes;
    int flags;  // the mode
    int events;
    bool directionalExpand;
    // Largest partner gap allowed, in bounding-box diagonals, for positions and mask.
    float tolerance;
    // A simulation area around every image (radius 1.5 brush radii), or the whole mesh.
    SimulationAreaMode area = SimulationAreaMode::Global;
};

class SymmetricStrokes : public StrokeFixture, public ::testing::WithParamInterface<SymmetricCase> {};

// A stroke with the mesh's symmetry leaves every vertex pair mirrored (within the case's
// tolerance), keeps the vertices on a plane exactly on it, and acts on every side.
TEST_P(SymmetricStrokes, KeepTheMeshMirrored) {
    const SymmetricCase& c = GetParam();
    buildOn(meshOf(c.mesh));
    const float diagonal = diagonalOf(*cloth.mesh);
    cloth.settings.iterations = 20;
    cloth.settings.moveStrength = 10.0f;
    cloth.settings.damping = 0.95f;
    cloth.settings.plasticity = 0.3f;
    cloth.settings.maskVal = 0.0f;
    cloth.settings.directionalExpand = c.directionalExpand;
    cloth.brushRadius = 0.3f * diagonal;
    cloth.symmetryAxes = static_cast<std::uint8_t>(c.axes);
    cloth.area.mode = c.area;
    if (c.area != SimulationAreaMode::Global) cloth.brushRadius = 0.15f * diagonal;  // areas that leave some mesh out
    cloth.area.radiusScale = 1.5f;
    prepareSimulationArea(cloth);
    lookDown(0.0f, 0.0f, 1.2f * diagonal);

    std::vector<std::vector<int>> pairs;
    for (unsigned axis : {kMirrorX, kMirrorY, kMirrorZ}) {
        pairs.push_back((c.axes & axis) ? partners(*cloth.mesh, axis, 1e-6f * diagonal) : std::vector<int>{});
        for (int p : pairs.back()) ASSERT_GE(p, 0) << "the fixture mesh is not symmetric";
    }
    if (c.flags == (kShiftBit | kAltBit)) {  // MaskBlur
        // A mirror-symmetric checker of mask values for the blur to even out.
        for (size_t v = 0; v < cloth.mask.size(); ++v) {
            const Point3 p = cloth.mesh->verts[v];
            cloth.mask[v] = static_cast<int>(2.0f * std::fabs(p.x) + 2.0f * std::fabs(p.y)) % 2 == 0 ? 1.0f : 0.2f;
        }
        cloth.writeMaskColors();
    }
    const ClothSnapshot before = ClothSnapshot::of(cloth);

    // Off every plane, in the +x +y quadrant, moving right and up on the screen (+x, +y).
    const IPoint2 start = screenOf(Point3(0.22f * diagonal, 0.13f * diagonal, 0.0f));
    ASSERT_EQ(press(start), 1);
    const Point3 pressPoint = cloth.brushFrame.GetTrans();
    for (int e = 1; e <= c.events; ++e) ASSERT_EQ(drag({start.x + 3 * e, start.y - 2 * e}, c.flags), 1);
    release({start.x + 3 * c.events, start.y - 2 * c.events});
    ASSERT_FALSE(cloth.lastEventReverted);
    EXPECT_EQ(theHold.UndoCount(), 1);

    const ClothSnapshot after = ClothSnapshot::of(cloth);
    const bool moves = c.flags != (kAltBit) && c.flags != (kShiftBit | kAltBit);  // the mask modes move nothing
    EXPECT_EQ(!sameBits(before.positions, after.positions), moves);
    EXPECT_EQ(!sameBits(before.mask, after.mask), !moves);
    const unsigned axisBits[3] = {kMirrorX, kMirrorY, kMirrorZ};
    for (int a = 0; a < 3; ++a) {
        if (!(c.axes & axisBits[a])) continue;
        SCOPED_TRACE("axis " + std::to_string(a));
        EXPECT_LE(mirrorGap(after.positions, pairs[static_cast<size_t>(a)], axisBits[a]), c.tolerance * diagonal);
        EXPECT_LE(mirrorGap(after.mask, pairs[static_cast<size_t>(a)]), c.tolerance);
        // The image across this plane did act: the brush point's partner region changed too.
        const Point3 far = mirroredVector(pressPoint, axisBits[a], 0);
        const int v = nearestVertex(far);
        const bool changed =
            moves ? !(after.positions[static_cast<size_t>(v)] == before.positions[static_cast<size_t>(v)])
                  : after.mask[static_cast<size_t>(v)] != before.mask[static_cast<size_t>(v)];
        EXPECT_TRUE(changed) << "nothing happened at the mirror image, vertex " << v;
        // What lay on the plane is exactly on it.
        for (size_t i = 0; i < before.positions.size(); ++i) {
            const float b = mirroredVector(before.positions[i], 0, ~axisBits[a] & kMirrorAxes).Length();
            if (b > 1e-6f * diagonal) continue;
            const Point3 p = after.positions[i];
            const float along = a == 0 ? p.x : (a == 1 ? p.y : p.z);
            EXPECT_EQ(along, 0.0f) << "vertex " << i << " left the plane";
        }
    }
    // A Local area is the union of the images' spheres at the press: nothing outside it moved.
    if (c.area == SimulationAreaMode::Local) {
        const float radius = cloth.area.radius;
        const unsigned axes = c.axes;
        int outside = 0;
        for (size_t i = 0; i < before.positions.size(); ++i) {
            const Point3 p = before.positions[i];
            const float dx = mirrorAxisGap(p.x, pressPoint.x, (axes & kMirrorX) != 0);
            const float dy = mirrorAxisGap(p.y, pressPoint.y, (axes & kMirrorY) != 0);
            const float dz = mirrorAxisGap(p.z, pressPoint.z, (axes & kMirrorZ) != 0);
            if (dx * dx + dy * dy + dz * dz < radius * radius) continue;
            ++outside;
            EXPECT_TRUE(after.positions[i] == before.positions[i])
                << "vertex " << i << " outside every image's area moved";
        }
        EXPECT_GT(outside, 0) << "the area covers the whole mesh: the case tests nothing";
    }
}

constexpr int kMove = 0, kDrag = kCtrlBit, kFlatten = kShiftBit, kExpand = kShiftBit | kCtrlBit;
constexpr int kShrink = kCtrlBit | kAltBit, kPaint = kAltBit, kBlur = kShiftBit | kAltBit;
constexpr unsigned kXY = kMirrorX | kMirrorY, kXYZ = kMirrorX | kMirrorY | kMirrorZ;

// 20 events of Move, Drag, Flatten and MaskPaint keep the pairs within 1e-5 of the diagonal:
// every brush value a vertex gets is its partner's mirrored to the bit (cloth/Symmetry.h), and
// only the solver's sums, which run over each side's edges in their own record order, round
// differently. Expand, Shrink and MaskBlur run 5 events on the folded garment with a looser
// bound: the rest lengths change mirrored to the bit too, but a growing or shrinking cloth may
// buckle either way from a rounding difference (1e-3 of the diagonal: measured well under it).
// The blur runs through the faces in index order, so one side sees its neighbours' new values
// where the other sees the old: its mask pairs may differ by 0.02 (measured 0.006 on the
// garment), against the 0.8 between the checker's values that it evens out.
INSTANTIATE_TEST_SUITE_P(
    ModesAndAxes, SymmetricStrokes,
    ::testing::Values(SymmetricCase{"GridMoveX", MeshKind::Grid, kMirrorX, kMove, 20, false, 1e-5f},
                      SymmetricCase{"GridDragXY", MeshKind::Grid, kXY, kDrag, 20, false, 1e-5f},
                      SymmetricCase{"GridFlattenY", MeshKind::Grid, kMirrorY, kFlatten, 20, false, 1e-5f},
                      SymmetricCase{"GridPaintXY", MeshKind::Grid, kXY, kPaint, 20, false, 1e-5f},
                      SymmetricCase{"GarmentMoveX", MeshKind::Garment, kMirrorX, kMove, 20, false, 1e-5f},
                      SymmetricCase{"GarmentDragX", MeshKind::Garment, kMirrorX, kDrag, 20, false, 1e-5f},
                      SymmetricCase{"GarmentFlattenX", MeshKind::Garment, kMirrorX, kFlatten, 20, false, 1e-5f},
                      SymmetricCase{"GarmentPaintX", MeshKind::Garment, kMirrorX, kPaint, 20, false, 1e-5f},
                      SymmetricCase{"SphereMoveXYZ", MeshKind::Sphere, kXYZ, kMove, 20, false, 1e-5f},
                      SymmetricCase{"SphereDragZ", MeshKind::Sphere, kMirrorZ, kDrag, 20, false, 1e-5f},
                      SymmetricCase{"SphereFlattenXYZ", MeshKind::Sphere, kXYZ, kFlatten, 20, false, 1e-5f},
                      SymmetricCase{"SpherePaintXYZ", MeshKind::Sphere, kXYZ, kPaint, 20, false, 1e-5f},
                      SymmetricCase{"GarmentExpandX", MeshKind::Garment, kMirrorX, kExpand, 5, false, 1e-3f},
                      SymmetricCase{"GarmentDirectionalExpandX", MeshKind::Garment, kMirrorX, kExpand, 5, true, 1e-3f},
                      SymmetricCase{"GarmentShrinkX", MeshKind::Garment, kMirrorX, kShrink, 5, false, 1e-3f},
                      SymmetricCase{"GridDirectionalExpandXY", MeshKind::Grid, kXY, kExpand, 5, true, 1e-3f},
                      SymmetricCase{"GridShrinkXY", MeshKind::Grid, kXY, kShrink, 5, false, 1e-3f},
                      SymmetricCase{"GridBlurXY", MeshKind::Grid, kXY, kBlur, 5, false, 2e-2f},
                      SymmetricCase{"GarmentBlurX", MeshKind::Garment, kMirrorX, kBlur, 5, false, 2e-2f},
                      // Each image with a simulation area of its own.
                      SymmetricCase{"GridDragXYLocalArea", MeshKind::Grid, kXY, kDrag, 20, false, 1e-5f,
                                    SimulationAreaMode::Local},
                      SymmetricCase{"GridFlattenYDynamicArea", MeshKind::Grid, kMirrorY, kFlatten, 20, false, 1e-5f,
                                    SimulationAreaMode::Dynamic},
                      SymmetricCase{"GarmentMoveXDynamicArea", MeshKind::Garment, kMirrorX, kMove, 20, false, 1e-5f,
                                    SimulationAreaMode::Dynamic},
                      SymmetricCase{"GarmentDirectionalExpandXLocalArea", MeshKind::Garment, kMirrorX, kExpand, 5, true,
                                    1e-3f, SimulationAreaMode::Local},
                      SymmetricCase{"SphereDragXYZLocalArea", MeshKind::Sphere, kXYZ, kDrag, 20, false, 1e-5f,
                                    SimulationAreaMode::Local}),
    [](const ::testing::TestParamInfo<SymmetricCase>& p) {
        return std::string(p.param.name);
    });

using Symmetry = StrokeFixture;

// The weights: on the brush point's side of every plane they are the plain weights to the bit,
// and every vertex's weight equals that of its mirror partner (a grid whose vertices are mirrored
// but whose triangles are not: the weights go by position alone).
TEST_F(Symmetry, WeightsAreThePlainOnesOnTheBrushSideAndMirroredAcross) {
    Mesh m = velmora::fixtures::makeGrid(12, 12, 0.5f);
    for (Point3& p : m.verts) {
        const float x = p.x - 3.0f, y = p.y - 3.0f;
        p = Point3(x, y, 0.05f * x * x - 0.03f * y * y);
    }
    buildOn(std::move(m));
    cloth.brushRadius = 1.7f;
    cloth.brushFrame.IdentityMatrix();
    cloth.brushFrame.SetTrans(Point3(0.8f, -0.45f, 0.1f));
    computeBrushWeights(cloth);
    const std::vector<float> plain = cloth.brushWeights;
    cloth.symmetryAxes = kXY;
    computeMirroredBrushWeights(cloth);
    const std::vector<int> px = partners(*cloth.mesh, kMirrorX, 1e-6f), py = partners(*cloth.mesh, kMirrorY, 1e-6f);
    int across = 0;
    for (size_t v = 0; v < cloth.brushWeights.size(); ++v) {
        const Point3 p = cloth.mesh->verts[v];
        const float w = cloth.brushWeights[v];
        if (p.x >= 0.0f && p.y < 0.0f) {
            EXPECT_TRUE(sameBits(w, plain[v])) << "vertex " << v;
            EXPECT_EQ(cloth.mirrorCodes[v] & kMirrorSideBits, 0) << "vertex " << v;
        } else if (w > 0.0f) {
            ++across;
        }
        ASSERT_GE(px[v], 0);
        ASSERT_GE(py[v], 0);
        EXPECT_TRUE(sameBits(w, cloth.brushWeights[static_cast<size_t>(px[v])])) << "vertex " << v;
        EXPECT_TRUE(sameBits(w, cloth.brushWeights[static_cast<size_t>(py[v])])) << "vertex " << v;
        EXPECT_EQ(cloth.mirrorCodes[v] & kMirrorSideBits, (p.x < 0.0f ? kMirrorX : 0) | (p.y >= 0.0f ? kMirrorY : 0));
    }
    EXPECT_GT(across, 20);  // the three images reach vertices
}

// The rule for vertices on a plane: within 1e-6 of the bounding-box diagonal at the press they
// are put on the plane and stay there for the stroke; just beyond it they move as any other.
TEST_F(Symmetry, VerticesOnAPlaneAtThePressStayOnIt) {
    Mesh m = saddleGrid();
    const float diagonal = diagonalOf(m);
    // Two vertices of the column x = 0 nudged: one just inside the tolerance, one just outside.
    int inside = -1, outside = -1;
    for (size_t v = 0; v < m.verts.size(); ++v) {
        if (m.verts[v].x != 0.0f) continue;
        if (m.verts[v].y == 0.5f) inside = static_cast<int>(v);
        if (m.verts[v].y == 1.0f) outside = static_cast<int>(v);
    }
    ASSERT_GE(inside, 0);
    ASSERT_GE(outside, 0);
    m.verts[static_cast<size_t>(inside)].x = 0.9e-6f * diagonal;
    m.verts[static_cast<size_t>(outside)].x = 3e-6f * diagonal;
    buildOn(std::move(m));
    cloth.settings.moveStrength = 10.0f;
    cloth.brushRadius = 0.3f * diagonal;
    cloth.symmetryAxes = kMirrorX;
    lookDown(0.0f, 0.0f, 1.2f * diagonal);
    // Brush right of the plane pulling to +x: across the plane the images pull apart.
    const IPoint2 start = screenOf(Point3(0.3f, 0.6f, 0.0f));
    press(start);
    for (int e = 1; e <= 10; ++e) drag({start.x + 4 * e, start.y}, kCtrlBit);
    release({start.x + 40, start.y});
    int onPlane = 0;
    for (size_t v = 0; v < cloth.mesh->verts.size(); ++v) {
        if (static_cast<int>(v) == outside) continue;
        if ((cloth.mirrorCodes[v] >> kOnPlaneShift) & kMirrorX) {
            ++onPlane;
            EXPECT_EQ(cloth.mesh->verts[v].x, 0.0f) << "vertex " << v;
            EXPECT_EQ(cloth.velocities[v].x, 0.0f) << "vertex " << v;
        }
    }
    EXPECT_EQ(onPlane, 12);  // the column but `outside`, the nudged vertex inside the tolerance included
    EXPECT_EQ(cloth.mirrorCodes[static_cast<size_t>(outside)] >> kOnPlaneShift, 0);
    EXPECT_NE(cloth.mesh->verts[static_cast<size_t>(outside)].x, 3e-6f * diagonal);
}

// The same symmetric stroke gives the same bits with 1, 2 and 8 threads (and so do the mirrored
// weights, moves and plane holding within it), on a grid large enough for several chunks.
TEST_F(Symmetry, SameBitsWithAnyThreadCount) {
    // Over the whole mesh, and in a Dynamic area around every image.
    for (SimulationAreaMode area : {SimulationAreaMode::Global, SimulationAreaMode::Dynamic}) {
        SCOPED_TRACE("area mode " + std::to_string(static_cast<int>(area)));
        std::vector<ClothSnapshot> results;
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            velmora::parallel::ThreadLimit limit(threads);
            ip->Reset();
            theHold.ClearHistory();
            buildOn(mirroredGrid(
                30, 0.1f,
                [](float, float) {
                    return true;
                },
                [](float x, float y) {
                    return 0.2f * std::cos(2.0f * x) * std::cos(1.5f * y);
                }));
            cloth.settings.moveStrength = 10.0f;
            cloth.settings.directionalExpand = true;
            cloth.symmetryAxes = kXY;
            cloth.area.mode = area;
            prepareSimulationArea(cloth);
            lookDown(0.0f, 0.0f, 7.0f);
            const IPoint2 start = screenOf(Point3(0.7f, 0.4f, 0.0f));
            press(start);
            const int modes[] = {kDrag, kMove, kExpand, kFlatten, kShrink, kPaint, kBlur};
            int e = 0;
            for (int flags : modes) {
                for (int k = 0; k < 2; ++k, ++e) drag({start.x + 3 * e, start.y - 2 * e}, flags);
            }
            release({start.x + 3 * e, start.y - 2 * e});
            results.push_back(ClothSnapshot::of(cloth));
        }
        for (size_t i = 1; i < results.size(); ++i) {
            EXPECT_TRUE(sameBits(results[0].positions, results[i].positions));
            EXPECT_TRUE(sameBits(results[0].velocities, results[i].velocities));
            EXPECT_TRUE(sameBits(results[0].restLengths, results[i].restLengths));
            EXPECT_TRUE(sameBits(results[0].restAngles, results[i].restAngles));
            EXPECT_TRUE(sameBits(results[0].mask, results[i].mask));
        }
    }
}

// A symmetric stroke is one undo entry: undo gives back every bit of before the press (the
// vertices put on a plane included), redo every bit of after the release.
TEST_F(Symmetry, OneStrokeIsOneUndoEntry) {
    Mesh m = garment();
    size_t nudged = 0;
    while (m.verts[nudged].x != 0.0f) ++nudged;
    m.verts[nudged].x = 1e-7f;  // a vertex the press puts on the plane
    buildOn(std::move(m));
    cloth.settings.moveStrength = 10.0f;
    cloth.symmetryAxes = kXYZ;
    lookDown(0.0f, 0.0f, 7.0f);
    const ClothSnapshot before = ClothSnapshot::of(cloth);
    const IPoint2 start = screenOf(Point3(0.6f, 0.4f, 0.0f));
    press(start);
    for (int e = 1; e <= 6; ++e) drag({start.x + 3 * e, start.y}, e % 2 == 0 ? kCtrlBit : kFlatten);
    release({start.x + 18, start.y});
    const ClothSnapshot after = ClothSnapshot::of(cloth);
    ASSERT_EQ(theHold.UndoCount(), 1);
    ASSERT_EQ(cloth.mesh->verts[nudged].x, 0.0f);
    theHold.Undo();
    EXPECT_TRUE(sameBits(cloth.mesh->verts, before.positions));
    EXPECT_TRUE(sameBits(ClothSnapshot::of(cloth).restLengths, before.restLengths));
    theHold.Redo();
    EXPECT_TRUE(sameBits(cloth.mesh->verts, after.positions));
    EXPECT_TRUE(sameBits(ClothSnapshot::of(cloth).restAngles, after.restAngles));
}

// A mesh that is only nearly symmetric (vertices jittered, triangles all split the same way) is
// still worked at the mirror image, by position: the region there moves as the mirror of the
// brush's own.
TEST_F(Symmetry, NearlySymmetricMeshesAreWorkedByPosition) {
    auto stroke = [&](unsigned axes, bool jitter) {
        ip->Reset();
        theHold.ClearHistory();
        Mesh m = velmora::fixtures::makeGrid(16, 16, 0.25f);
        unsigned seed = 12345u;
        for (Point3& p : m.verts) {
            p.x -= 2.0f;
            p.y -= 2.0f;
            if (jitter) {
                seed = seed * 1664525u + 1013904223u;
                p.x += 0.02f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
            }
        }
        buildOn(std::move(m));
        cloth.settings.moveStrength = 100.0f;
        cloth.brushRadius = 0.8f;
        cloth.symmetryAxes = static_cast<std::uint8_t>(axes);
        lookDown(0.0f, 0.0f, 5.0f);
        const ClothSnapshot before = ClothSnapshot::of(cloth);
        const IPoint2 start = screenOf(Point3(0.9f, 0.0f, 0.0f));
        press(start);
        for (int e = 1; e <= 5; ++e) drag({start.x + 4 * e, start.y - 3 * e}, e == 1 ? kCtrlBit : kMove);
        release({start.x + 20, start.y - 15});
        return std::make_pair(before, ClothSnapshot::of(cloth));
    };
    const auto [before, after] = stroke(kMirrorX, true);
    const int here = nearestVertex(Point3(0.9f, 0.0f, 0.0f));
    const int there = nearestVertex(Point3(-0.9f, 0.0f, 0.0f));
    const Point3 movedHere = after.positions[static_cast<size_t>(here)] - before.positions[static_cast<size_t>(here)];
    const Point3 movedThere =
        after.positions[static_cast<size_t>(there)] - before.positions[static_cast<size_t>(there)];
    EXPECT_GT(movedHere.x, 0.01f);
    EXPECT_GT(movedHere.y, 0.01f);
    // The sides are different cloths (jittered, triangles all split the same way): the mirrored
    // motion agrees in direction and within a third in size.
    EXPECT_NEAR(movedThere.x, -movedHere.x, 0.35f * movedHere.x);
    EXPECT_NEAR(movedThere.y, movedHere.y, 0.35f * movedHere.y);
}

// Colliders act under symmetry as without it: the cloth falls under gravity onto two boxes mirrored
// across x = 0 during a stroke with X symmetry, rests on both alike, and no vertex ends inside
// either box.
TEST_F(Symmetry, ClothFallsOntoMirroredCollidersAndStaysMirrored) {
    buildOn(mirroredGrid(
        8, 0.5f,
        [](float, float) {
            return true;
        },
        [](float, float) {
            return 0.0f;
        }));
    const float diagonal = diagonalOf(*cloth.mesh);
    lookDown(0.0f, 0.0f, 1.2f * diagonal);
    cloth.settings.gravityEnabled = true;
    cloth.settings.gravity = 3.0f;
    cloth.symmetryAxes = kMirrorX;
    const Point3 size(1.0f, 2.0f, 1.9f);
    const Point3 corners[2] = {Point3(1.5f, -1.0f, -2.0f), Point3(-2.5f, -1.0f, -2.0f)};  // tops at z = -0.1
    for (int b = 0; b < 2; ++b) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = velmora::fixtures::makeBox(corners[b], size);
        ASSERT_EQ(addCollider(cloth, ip->CreateObjectNode(tri, b == 0 ? L"right" : L"left")), ColliderRefusal::None);
    }
    const float t = 0.05f;
    cloth.colliders.thicknessSetting = t;
    rebuildColliders(cloth);
    const std::vector<int> pairs = partners(*cloth.mesh, kMirrorX, 1e-6f * diagonal);
    for (int p : pairs) ASSERT_GE(p, 0) << "the fixture mesh is not symmetric";

    const IPoint2 at = screenOf(Point3(2.0f, 0.0f, 0.0f));
    ASSERT_EQ(press(at), 1);
    for (int e = 0; e < 40; ++e) ASSERT_EQ(drag(at, kCtrlBit), 1);
    release(at);
    ASSERT_FALSE(cloth.lastEventReverted);

    float deepest = -INFINITY, lowest = INFINITY;
    for (const Point3& p : cloth.mesh->verts) {
        lowest = std::min(lowest, p.z);
        for (const Point3& c : corners) {
            deepest = std::max(deepest, std::min({p.x - c.x, c.x + size.x - p.x, p.y - c.y, c.y + size.y - p.y,
                                                  p.z - c.z, c.z + size.z - p.z}));
        }
    }
    EXPECT_LE(deepest, -0.9f * t);  // nothing inside either box
    EXPECT_LT(lowest, -0.5f);       // the cloth fell past the boxes' tops beside them: it did drape
    const Point3 onRight = cloth.mesh->verts[static_cast<size_t>(nearestVertex(Point3(2.0f, 0.0f, 0.0f)))];
    EXPECT_NEAR(onRight.z, -0.1f + t, 0.2f * t);                                 // resting on the right box
    EXPECT_LE(mirrorGap(cloth.mesh->verts, pairs, kMirrorX), 1e-5f * diagonal);  // 1.3e-5 units measured
}

}  // namespace
}  // namespace brushtest
