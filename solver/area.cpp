// The solver over a simulation area: placing the area, its stages and its brush kernels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloth/FreshArrays.h"
#include "cloth/Symmetry.h"
#include "lane/ElementMath.h"
#include "lane/FaceNormalLane.h"
#include "sdk/Parallel.h"
#include "solver/Area.h"
#include "solver/Collision.h"
#include "solver/Mirror.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

// The element maths and stage helpers of the solver.
using namespace velmora::solver;

namespace {
using velmora::cloth::allocateFresh;

// Vertices per block of the placement pass, and area vertices per block of the record list: each
// block writes its entries to a range of its own, so the lists come out the same on any thread.
constexpr int kVertexBlock = 4096;
constexpr int kOwnerBlock = 256;
// A contribution is stored as record << 3 | role.
constexpr std::size_t kMaxRecords = std::size_t{1} << 29;

template <class Visit>
void forEachContribution(const EdgeConstraint& r, Visit&& visit) {
    visit(r.vert0, 0u);
    visit(r.vert1, 1u);
    if (r.openEdge) return;
    visit(r.opposite0, 2u);
    visit(r.opposite1, 3u);
    visit(r.vert0, 4u);
    visit(r.vert1, 5u);
}

int blocksOf(int n, int block) { return n / block + (n % block != 0 ? 1 : 0); }

// Turns per-block counts into starts; returns the total.
int startsFromCounts(int* counts, int blocks) {
    int total = 0;
    for (int b = 0; b < blocks; ++b) {
        const int count = counts[b];
        counts[b] = total;
        total += count;
    }
    return total;
}

// The face's unit normal as the host's FaceNormal(f, true) makes it; zero for a corner outside
// the vertex array.
Point3 faceNormalOf(const Mesh& mesh, int f) {
    const Face& face = mesh.faces[static_cast<std::size_t>(f)];
    const DWORD n = static_cast<DWORD>(mesh.verts.size());
    if (face.v[0] >= n || face.v[1] >= n || face.v[2] >= n) return Point3(0.0f, 0.0f, 0.0f);
    return faceUnitNormal(mesh.verts[face.v[0]], mesh.verts[face.v[1]], mesh.verts[face.v[2]]);
}

// Whether area vertex v takes record c into the area's record list: v is the lowest vertex of the
// area among the record's points, and `role` is the first of the record's roles at v, so that every
// record reaching the area is listed once.
bool ownsRecord(const EdgeConstraint& r, int v, unsigned role, const std::uint8_t* flags) {
    const int points[4] = {r.vert0, r.vert1, r.opposite0, r.opposite1};
    const unsigned count = r.openEdge ? 2u : 4u;
    int owner = -1;
    unsigned first = count;
    for (unsigned k = 0; k < count; ++k) {
        const int p = points[k];
        if ((flags[p] & SimulationArea::kInArea) != 0 && (owner < 0 || p < owner)) owner = p;
        if (p == v && first == count) first = k;
    }
    return owner == v && role == first;
}

// The brush kernels' weight of a record, as the whole-mesh kernels take it.
float recordWeight(const EdgeConstraint& r, const float* w, const float* m, bool masked) {
    return masked ? edgeWeightMasked(w[r.vert0], m[r.vert0], w[r.vert1], m[r.vert1])
                  : edgeWeight(w[r.vert0], w[r.vert1]);
}

// body(record) for every record of the placed area, in parallel.
template <class Body>
void forAreaRecords(ClothMouseProc& state, const Body& body) {
    if (!simulationAreaReady(state) || !state.area.placed) return;
    const int* records = state.area.records.data();
    concurrency::parallel_for_ranges(state.area.recordCount, [&body, records](int begin, int end) {
        for (int i = begin; i < end; ++i) body(records[i]);
    });
}

// The area's edge records run in blocks: their points and face corners are gathered into
// per-quantity arrays, a branch-free loop the compiler vectorises makes every record's stretch,
// face normals, angle and bending from them with the lane functions (the serial formulas, to the
// bit), and the results go back to the records one by one.
constexpr int kAreaBlock = 64;

struct AreaBlock {
    float dx[kAreaBlock], dy[kAreaBlock], dz[kAreaBlock];  // vert1 - vert0
    float qx[kAreaBlock], qy[kAreaBlock], qz[kAreaBlock];  // opposite1 - vert0
    // The corners of face0 and face1 in the face's own order (vert0 for a corner that does not
    // exist), and whether the face has a normal at all.
    float f[2][3][3][kAreaBlock];
    std::uint32_t use[2][kAreaBlock];
    float restLength[kAreaBlock], restAngle[kAreaBlock];
    // Results.
    std::uint32_t valid[kAreaBlock], bends[kAreaBlock];
    float sx[kAreaBlock], sy[kAreaBlock], sz[kAreaBlock];
    float n0x[kAreaBlock], n0y[kAreaBlock], n0z[kAreaBlock];
    float n1x[kAreaBlock], n1y[kAreaBlock], n1z[kAreaBlock];
    float length[kAreaBlock], sine[kAreaBlock], cosine[kAreaBlock], theta[kAreaBlock];
    std::uint32_t below[kAreaBlock];
    float push[kAreaBlock], newAngle[kAreaBlock];
};

// Gathers records[0 .. count) into the block.
void loadAreaBlock(const EdgeConstraint* records, int count, const Point3* positions, const Face* faces, DWORD numVerts,
                   AreaBlock& b) {
    for (int i = 0; i < count; ++i) {
        const EdgeConstraint& r = records[i];
        const Point3 p0 = positions[r.vert0];
        const Point3 p1 = positions[r.vert1];
        b.dx[i] = p1.x - p0.x, b.dy[i] = p1.y - p0.y, b.dz[i] = p1.z - p0.z;
        b.restLength[i] = r.restLength;
        b.restAngle[i] = r.restAngle;
        const Point3 q = r.openEdge ? p0 : positions[r.opposite1];
        b.qx[i] = q.x - p0.x, b.qy[i] = q.y - p0.y, b.qz[i] = q.z - p0.z;
        for (int side = 0; side < 2; ++side) {
            bool use = !r.openEdge;
            const Face* face = use ? &faces[side == 0 ? r.face0 : r.face1] : nullptr;
            for (int k = 0; k < 3; ++k) use = use && face->v[k] < numVerts;
            for (int k = 0; k < 3; ++k) {
                const Point3 c = use ? positions[face->v[k]] : p0;
                b.f[side][k][0][i] = c.x, b.f[side][k][1][i] = c.y, b.f[side][k][2][i] = c.z;
            }
            b.use[side][i] = use ? 1u : 0u;
        }
    }
}

[[gnu::always_inline]] inline LaneNormal blockNormal(const AreaBlock& b, int side, int i) {
    const float(&c)[3][3][kAreaBlock] = b.f[side];
    return unitNormalLane(c[1][0][i] - c[0][0][i], c[1][1][i] - c[0][1][i], c[1][2][i] - c[0][2][i],
                          c[2][0][i] - c[0][0][i], c[2][1][i] - c[0][1][i], c[2][2][i] - c[0][2][i], b.use[side][i]);
}

// The steps lane by lane, each a loop of its own so that the compiler vectorises it: the face
// normals; edgeFrameOf, stretchCorrection and dihedralParts; the arc tangent; bendResponse.
VELMORA_TARGET_CLONES void areaNormalsLoop(int count, AreaBlock& b) {
    for (int i = 0; i < count; ++i) {
        const LaneNormal n0 = blockNormal(b, 0, i), n1 = blockNormal(b, 1, i);
        b.n0x[i] = n0.x, b.n0y[i] = n0.y, b.n0z[i] = n0.z;
        b.n1x[i] = n1.x, b.n1y[i] = n1.y, b.n1z[i] = n1.z;
    }
}

VELMORA_TARGET_CLONES void areaFrameLoop(int count, float stiffness, AreaBlock& b) {
    for (int i = 0; i < count; ++i) {
        const EdgeFrame f = edgeFrameOf(Point3(b.dx[i], b.dy[i], b.dz[i]));
        const Point3 stretch = stretchCorrection(f, b.restLength[i], stiffness);
        const Point3 n0(b.n0x[i], b.n0y[i], b.n0z[i]), n1(b.n1x[i], b.n1y[i], b.n1z[i]);
        const DihedralParts a = dihedralParts(n0, n1, Point3(b.qx[i], b.qy[i], b.qz[i]), f.e);
        b.valid[i] = f.valid;
        b.bends[i] = f.valid & bothNonZero(n0, n1);
        b.sx[i] = stretch.x, b.sy[i] = stretch.y, b.sz[i] = stretch.z;
        b.length[i] = f.length;
        b.sine[i] = a.sine;
        b.cosine[i] = a.cosine;
        b.below[i] = a.below;
    }
}

VELMORA_TARGET_CLONES void areaAngleLoop(int count, AreaBlock& b) {
    for (int i = 0; i < count; ++i) b.theta[i] = atan2Exact(b.sine[i], b.cosine[i]);
}

VELMORA_TARGET_CLONES void areaBendLoop(int count, float bendiness, float plasticity, AreaBlock& b) {
    for (int i = 0; i < count; ++i) {
        const BendResponse r = bendResponse(b.theta[i], b.below[i], b.restAngle[i], b.length[i], bendiness, plasticity);
        b.push[i] = r.push;
        b.newAngle[i] = r.restAngle;
    }
}

void solveAreaBlock(int count, float stiffness, float bendiness, float plasticity, AreaBlock& b) {
    areaNormalsLoop(count, b);
    areaFrameLoop(count, stiffness, b);
    areaAngleLoop(count, b);
    areaBendLoop(count, bendiness, plasticity, b);
}

// The block's results into its records' rest angles and contributions (all by slot).
void storeAreaBlock(EdgeConstraint* records, int count, const AreaBlock& b, AreaContribution* results,
                    std::uint8_t* made) {
    for (int i = 0; i < count; ++i) {
        if (b.valid[i] == 0) {
            made[i] = 0;  // coincident vertices have no direction: the edge sits this iteration out
            continue;
        }
        AreaContribution& out = results[i];
        out.stretch = Point3(b.sx[i], b.sy[i], b.sz[i]);
        if (b.bends[i] == 0) {
            made[i] = 1;  // open, or a face of zero area: no angle, no push, no plasticity
            continue;
        }
        const Point3 n0(b.n0x[i], b.n0y[i], b.n0z[i]), n1(b.n1x[i], b.n1y[i], b.n1z[i]);
        const BendPushes push = bendPushes(n0, n1, b.push[i]);
        records[i].restAngle = b.newAngle[i];
        out.pushOpposite0 = push.opposite0;
        out.pushOpposite1 = push.opposite1;
        out.pushEdge = push.edge;
        made[i] = 2;
    }
}

}  // namespace

void prepareSimulationArea(ClothMouseProc& state) {
    SimulationArea& a = state.area;
    a.placed = false;
    a.vertexCount = a.previousCount = a.recordCount = 0;
    if (state.mesh == nullptr) return;
    const Mesh& mesh = *state.mesh;
    const std::size_t numVerts = static_cast<std::size_t>(mesh.getNumVerts());
    const std::size_t numRecords = state.constraints.size();
    if (numRecords >= kMaxRecords) {
        releaseSimulationArea(state);
        throw std::length_error("simulation area: " + std::to_string(numRecords) +
                                " edges are more than the area can index");
    }
    // Contributions grouped by vertex (offsets by a counting pass), each vertex's in record order.
    allocateFresh(a.contributionOffsets, numVerts + 1, 0);
    for (const EdgeConstraint& r : state.constraints) {
        forEachContribution(r, [&](int v, unsigned) {
            ++a.contributionOffsets[static_cast<std::size_t>(v) + 1];
        });
    }
    for (std::size_t v = 0; v < numVerts; ++v) a.contributionOffsets[v + 1] += a.contributionOffsets[v];
    allocateFresh(a.contributions, static_cast<std::size_t>(a.contributionOffsets[numVerts]), std::uint32_t{0});
    std::vector<int> cursor(a.contributionOffsets.begin(), a.contributionOffsets.end() - 1);
    for (std::size_t c = 0; c < numRecords; ++c) {
        forEachContribution(state.constraints[c], [&](int v, unsigned role) {
            a.contributions[static_cast<std::size_t>(cursor[static_cast<std::size_t>(v)]++)] =
                static_cast<std::uint32_t>(c << 3) | role;
        });
    }
    // Faces by vertex, ascending, one entry per corner (a face with a repeated corner twice), as a
    // loop over the faces adds their normals into the corners' sums. A corner outside the vertex
    // array belongs to no vertex.
    allocateFresh(a.faceOffsets, numVerts + 1, 0);
    const int numFaces = mesh.getNumFaces();
    for (int f = 0; f < numFaces; ++f) {
        for (const DWORD v : mesh.faces[static_cast<std::size_t>(f)].v) {
            if (v < numVerts) ++a.faceOffsets[static_cast<std::size_t>(v) + 1];
        }
    }
    for (std::size_t v = 0; v < numVerts; ++v) a.faceOffsets[v + 1] += a.faceOffsets[v];
    allocateFresh(a.faces, static_cast<std::size_t>(a.faceOffsets[numVerts]), 0);
    std::vector<int> faceCursor(a.faceOffsets.begin(), a.faceOffsets.end() - 1);
    for (int f = 0; f < numFaces; ++f) {
        for (const DWORD v : mesh.faces[static_cast<std::size_t>(f)].v) {
            if (v < numVerts) a.faces[static_cast<std::size_t>(faceCursor[v]++)] = f;
        }
    }
    allocateFresh(a.vertices, numVerts, 0);
    allocateFresh(a.previousVertices, numVerts, 0);
    allocateFresh(a.scratch, numVerts, 0);
    allocateFresh(a.records, numRecords, 0);
    allocateFresh(a.fade, numVerts, 0.0f);
    allocateFresh(a.origins, numVerts, Point3(0.0f, 0.0f, 0.0f));
    allocateFresh(a.simulated, numVerts, Point3(0.0f, 0.0f, 0.0f));
    allocateFresh(a.flags, numVerts, std::uint8_t{0});
    allocateFresh(a.blockCounts, numVerts / kOwnerBlock + 2, 0);
    allocateFresh(a.recordResults, numRecords, AreaContribution{});
    allocateFresh(a.recordMade, numRecords, std::uint8_t{0});
    allocateFresh(a.recordSlot, numRecords, 0);
    allocateFresh(a.placedRecords, numRecords, EdgeConstraint{});
    allocateFresh(a.placedOffsets, numVerts + 1, 0);
    allocateFresh(a.placedContributions, a.contributions.size(), std::uint32_t{0});
}

void releaseSimulationArea(ClothMouseProc& state) {
    SimulationArea& a = state.area;
    a.placed = false;
    a.vertexCount = a.previousCount = a.recordCount = 0;
    std::vector<int>().swap(a.vertices);
    std::vector<int>().swap(a.previousVertices);
    std::vector<int>().swap(a.records);
    std::vector<float>().swap(a.fade);
    std::vector<Point3>().swap(a.origins);
    std::vector<Point3>().swap(a.simulated);
    std::vector<std::uint8_t>().swap(a.flags);
    std::vector<int>().swap(a.contributionOffsets);
    std::vector<std::uint32_t>().swap(a.contributions);
    std::vector<int>().swap(a.faceOffsets);
    std::vector<int>().swap(a.faces);
    std::vector<int>().swap(a.blockCounts);
    std::vector<int>().swap(a.scratch);
    std::vector<AreaContribution>().swap(a.recordResults);
    std::vector<std::uint8_t>().swap(a.recordMade);
    std::vector<int>().swap(a.recordSlot);
    std::vector<EdgeConstraint>().swap(a.placedRecords);
    std::vector<int>().swap(a.placedOffsets);
    std::vector<std::uint32_t>().swap(a.placedContributions);
}

bool simulationAreaReady(const ClothMouseProc& state) {
    const SimulationArea& a = state.area;
    if (a.mode == SimulationAreaMode::Global || !stateMatchesMesh(state)) return false;
    const std::size_t v = static_cast<std::size_t>(state.mesh->getNumVerts());
    const std::size_t c = state.constraints.size();
    return a.contributionOffsets.size() == v + 1 && a.faceOffsets.size() == v + 1 && a.vertices.size() == v &&
           a.previousVertices.size() == v && a.scratch.size() == v && a.fade.size() == v && a.origins.size() == v &&
           a.simulated.size() == v && a.flags.size() == v && a.blockCounts.size() == v / kOwnerBlock + 2 &&
           a.records.size() == c && a.recordResults.size() == c && a.recordMade.size() == c &&
           a.recordSlot.size() == c && a.placedRecords.size() == c && a.placedOffsets.size() == v + 1 &&
           a.placedContributions.size() == a.contributions.size() && state.brushWeights.size() == v &&
           a.faceOffsets[v] == static_cast<int>(a.faces.size()) &&
           a.contributionOffsets[v] == static_cast<int>(a.contributions.size());
}

float simulationAreaFade(float d2, float radius, float falloff) {
    if (!(d2 < radius * radius)) return 0.0f;
    const float inner = falloff * radius;
    const float d = std::sqrt(d2);
    if (d <= inner) return 1.0f;
    const float t = (d - inner) / (radius - inner);
    // The cube of a smoothstep: zero slope and curvature where it meets the anchors, so that a
    // brush working the band folds the boundary ring no more than the band itself.
    const float g = 1.0f - t * t * (3.0f - 2.0f * t);
    return g * g * g;
}

void weighAndPlaceArea(ClothMouseProc& state, bool newStroke) {
    if (!simulationAreaReady(state)) {
        computeBrushWeights(state);
        return;
    }
    SimulationArea& a = state.area;
    const int numVerts = state.mesh->getNumVerts();
    const Point3 c = state.brushFrame.GetTrans();
    const float r = state.brushRadius;
    const float r2 = r * r;
    const float invR = 1.0f / r;
    const float radius = a.radiusScale * r;
    const float falloff = a.falloff;
    a.centre = c;
    a.radius = radius;
    a.vertices.swap(a.previousVertices);
    a.previousCount = a.placed ? a.vertexCount : 0;
    const std::uint8_t keepMask = newStroke ? 0 : SimulationArea::kInArea;
    // Under mirror symmetry every image of the brush point has an area of its own: a vertex takes
    // the nearest image (the one on its side of every plane) for its weight and its fade alike, so
    // the union of the images' spheres is simulated and mirror partners get the same fade.
    const unsigned axes =
        state.mirrorCodes.size() == static_cast<std::size_t>(numVerts) ? state.symmetryAxes & kMirrorAxes : 0u;
    const bool mx = (axes & kMirrorX) != 0, my = (axes & kMirrorY) != 0, mz = (axes & kMirrorZ) != 0;
    const unsigned brushSides = negativeSides(c);
    std::uint8_t* codes = axes != 0 ? state.mirrorCodes.data() : nullptr;

    // The pass over every vertex: its brush weight (computeBrushWeights' arithmetic), its fade and
    // its flags; the area's vertices go to the block's own range of the scratch list.
    const Point3* positions = state.mesh->verts.data();
    float* weights = state.brushWeights.data();
    float* fade = a.fade.data();
    std::uint8_t* flags = a.flags.data();
    int* scratch = a.scratch.data();
    int* counts = a.blockCounts.data();
    const int vertexBlocks = blocksOf(numVerts, kVertexBlock);
    concurrency::parallel_for(0, vertexBlocks, [=](int b) {
        const int begin = b * kVertexBlock;
        const int end = std::min(numVerts, begin + kVertexBlock);
        int count = 0;
        for (int v = begin; v < end; ++v) {
            const Point3 p = positions[v];
            const float dx = mirrorAxisGap(p.x, c.x, mx), dy = mirrorAxisGap(p.y, c.y, my),
                        dz = mirrorAxisGap(p.z, c.z, mz);
            const float d2 = dx * dx + dy * dy + dz * dz;
            weights[v] = brushWeight(d2, r2, invR);
            if (codes != nullptr) {
                const unsigned across = (negativeSides(p) ^ brushSides) & axes;
                codes[v] = static_cast<std::uint8_t>((codes[v] & kOnPlaneBits) | across);
            }
            const float f = simulationAreaFade(d2, radius, falloff);
            const bool inside = f > 0.0f;
            flags[v] = static_cast<std::uint8_t>(((flags[v] & keepMask) != 0 ? SimulationArea::kWasInArea : 0) |
                                                 (inside ? SimulationArea::kInArea : 0));
            fade[v] = f;
            if (inside) scratch[begin + count++] = v;
        }
        counts[b] = count;
    });
    a.vertexCount = startsFromCounts(counts, vertexBlocks);
    int* vertices = a.vertices.data();
    // The compaction needs the end of each block's run: taken from the next start, or the total.
    const int total = a.vertexCount;
    concurrency::parallel_for(0, vertexBlocks, [=](int b) {
        const int start = counts[b];
        const int count = (b + 1 < vertexBlocks ? counts[b + 1] : total) - start;
        std::copy(scratch + b * kVertexBlock, scratch + b * kVertexBlock + count, vertices + start);
    });

    // The records that reach the area, each listed by its lowest area vertex.
    const EdgeConstraint* records = state.constraints.data();
    const int* offsets = a.contributionOffsets.data();
    const std::uint32_t* entries = a.contributions.data();
    const int ownerBlocks = blocksOf(total, kOwnerBlock);
    const auto forOwned = [=](int b, auto&& take) {
        const int end = std::min(total, (b + 1) * kOwnerBlock);
        for (int i = b * kOwnerBlock; i < end; ++i) {
            const int v = vertices[i];
            for (int j = offsets[v]; j < offsets[v + 1]; ++j) {
                const int rc = static_cast<int>(entries[j] >> 3);
                const unsigned role = entries[j] & 7u;
                if (role < 4u && ownsRecord(records[rc], v, role, flags)) take(rc);
            }
        }
    };
    concurrency::parallel_for(0, ownerBlocks, [=](int b) {
        int count = 0;
        forOwned(b, [&count](int) {
            ++count;
        });
        counts[b] = count;
    });
    a.recordCount = startsFromCounts(counts, ownerBlocks);
    int* areaRecords = a.records.data();
    concurrency::parallel_for(0, ownerBlocks, [=](int b) {
        int next = counts[b];
        forOwned(b, [&next, areaRecords](int rc) {
            areaRecords[next++] = rc;
        });
    });

    // Every record of the area learns its slot, and every area vertex lists its contributions by
    // slot (each block of vertices into a range of its own).
    const int recordTotal = a.recordCount;
    int* slotOf = a.recordSlot.data();
    concurrency::parallel_for_ranges(recordTotal, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) slotOf[areaRecords[i]] = i;
    });
    concurrency::parallel_for(0, ownerBlocks, [=](int b) {
        const int end = std::min(total, (b + 1) * kOwnerBlock);
        int count = 0;
        for (int i = b * kOwnerBlock; i < end; ++i) count += offsets[vertices[i] + 1] - offsets[vertices[i]];
        counts[b] = count;
    });
    const int placedTotal = startsFromCounts(counts, ownerBlocks);
    int* placedOffsets = a.placedOffsets.data();
    std::uint32_t* placed = a.placedContributions.data();
    concurrency::parallel_for(0, ownerBlocks, [=](int b) {
        const int end = std::min(total, (b + 1) * kOwnerBlock);
        int next = counts[b];
        for (int i = b * kOwnerBlock; i < end; ++i) {
            const int v = vertices[i];
            placedOffsets[i] = next;
            for (int j = offsets[v]; j < offsets[v + 1]; ++j) {
                placed[next++] = static_cast<std::uint32_t>(slotOf[entries[j] >> 3]) << 3 | (entries[j] & 7u);
            }
        }
    });
    placedOffsets[total] = placedTotal;
    a.placed = true;
}

void settleAreaVelocities(ClothMouseProc& state) {
    if (!simulationAreaReady(state) || !state.area.placed) return;
    SimulationArea& a = state.area;
    Point3* velocities = state.velocities.data();
    const Point3* positions = state.mesh->verts.data();
    Point3* origins = a.origins.data();
    Point3* simulated = a.simulated.data();
    const std::uint8_t* flags = a.flags.data();
    const int* entered = a.vertices.data();
    concurrency::parallel_for_ranges(a.vertexCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = entered[i];
            if ((flags[v] & SimulationArea::kWasInArea) != 0) continue;
            velocities[v] = Point3(0.0f, 0.0f, 0.0f);
            origins[v] = positions[v];
            simulated[v] = positions[v];
        }
    });
    const int* left = a.previousVertices.data();
    concurrency::parallel_for_ranges(a.previousCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = left[i];
            if ((flags[v] & SimulationArea::kInArea) == 0) velocities[v] = Point3(0.0f, 0.0f, 0.0f);
        }
    });
}

void runAreaSolverIterations(ClothMouseProc& state, bool moveActive, const Point3& moveVector) {
    const SettingsInForce inForce(state.settings);
    const BrushSettings& s = state.settings;
    if (s.iterations <= 0 || !simulationAreaReady(state) || !state.area.placed) return;
    const SimulationArea& a = state.area;
    const float stepFactor = 1.0f / static_cast<float>(s.iterations);
    const float stiffness = constraintStiffness(s.iterations, s.clothStrength);
    // The busy vertices' scaled edge response, as in the whole-mesh solver.
    const bool stabilise = refreshEdgeScales(state, stiffness, stepFactor);
    const float* scale = state.work.edgeScale.data();
    const Mesh& mesh = *state.mesh;
    Point3* positions = state.mesh->verts.data();
    Point3* velocities = state.velocities.data();
    Point3* deltas = state.deltas.data();
    const float* weights = state.brushWeights.data();
    const float* mask = state.mask.data();
    const float* fade = a.fade.data();
    const int* vertices = a.vertices.data();
    const int* areaRecords = a.records.data();
    const int* faceOffsets = a.faceOffsets.data();
    const int* faces = a.faces.data();
    const int* placedOffsets = a.placedOffsets.data();
    const std::uint32_t* placed = a.placedContributions.data();
    EdgeConstraint* records = state.constraints.data();
    AreaContribution* results = state.area.recordResults.data();
    std::uint8_t* made = state.area.recordMade.data();
    const Point3 move = moveVector;
    const Point3 gravity = gravityVectorFor(s.gravityEnabled, s.gravity);
    const bool pressure = s.pressureEnabled;
    const float pressureValue = s.pressure;
    const float bendiness = s.bendiness;
    const float plasticity = s.plasticity;
    const bool masked = s.useVCMask;
    const float damping = s.damping;
    const bool ground = s.groundCollision;
    const int numVerts = a.vertexCount;
    const int numRecords = a.recordCount;
    const Face* meshFaces = mesh.faces.data();
    const DWORD numMeshVerts = static_cast<DWORD>(mesh.verts.size());
    // Under mirror symmetry each vertex takes its image's move (by its mirror code).
    const bool mirrored = moveActive && mirroredMoveApplies(state);
    Point3 moves[64];
    for (unsigned code = 0; code < 64; ++code) {
        moves[code] = mirrored ? mirroredVector(moveVector, code & kMirrorSideBits, code >> kOnPlaneShift) : moveVector;
    }
    const std::uint8_t* codes = mirrored ? state.mirrorCodes.data() : nullptr;
    const bool collide = collisionActive(state);

    // The falloff band is simulated where it would be without the fade.
    const Point3* origins = a.origins.data();
    Point3* simulated = state.area.simulated.data();
    concurrency::parallel_for_ranges(numVerts, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            if (fade[v] != 1.0f) positions[v] = simulated[v];
        }
    });
    // The area's records in slot order for the iterations (their rest values as they stand).
    EdgeConstraint* placedRecords = state.area.placedRecords.data();
    concurrency::parallel_for_ranges(numRecords, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) placedRecords[i] = records[areaRecords[i]];
    });
    // Each step is tested against the colliders from where the vertex is simulated.
    if (collide) beginCollisionCallFor(state, vertices, numVerts);
    for (int iteration = 0; iteration < s.iterations; ++iteration) {
        // The brush move and the pressure, each vertex of the area on its own.
        if (moveActive || pressure) {
            concurrency::parallel_for_ranges(numVerts, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    const int v = vertices[i];
                    if (moveActive) deltas[v] += (mirrored ? moves[codes[v] & 63u] : move) * moveEase(weights[v]);
                    if (pressure) {
                        // The normals of the faces at v in face order, as the whole-mesh sums add them.
                        Point3 sum(0.0f, 0.0f, 0.0f);
                        for (int j = faceOffsets[v]; j < faceOffsets[v + 1]; ++j) sum += faceNormalOf(mesh, faces[j]);
                        deltas[v] += pressurePush(sum, pressureValue);
                    }
                }
            });
        }
        // Stretch and bending of every record that reaches the area, each into its own result.
        concurrency::parallel_for(0, (numRecords + kAreaBlock - 1) / kAreaBlock, [&](int block) {
            const int begin = block * kAreaBlock;
            const int count = std::min(kAreaBlock, numRecords - begin);
            AreaBlock b;
            loadAreaBlock(placedRecords + begin, count, positions, meshFaces, numMeshVerts, b);
            solveAreaBlock(count, stiffness, bendiness, plasticity, b);
            storeAreaBlock(placedRecords + begin, count, b, results + begin, made + begin);
        });
        // Each area vertex gathers its records' contributions in record order (a serial loop's
        // order), then integrates; vertices outside the area receive nothing and stay.
        concurrency::parallel_for_ranges(numVerts, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const int v = vertices[i];
                const bool scaled = stabilise && scale[v] < 1.0f;
                Point3 sum = scaled ? Point3(0.0f, 0.0f, 0.0f) : deltas[v];
                for (int j = placedOffsets[i]; j < placedOffsets[i + 1]; ++j) {
                    const std::uint32_t c = placed[j] >> 3;  // the record's slot
                    const unsigned role = placed[j] & 7u;
                    const unsigned kind = made[c];
                    const AreaContribution& k = results[c];
                    if (kind == 0 || (role >= 2u && kind < 2)) continue;
                    switch (role) {
                        case 0:
                            sum += k.stretch;
                            break;
                        case 1:
                            sum -= k.stretch;
                            break;
                        case 2:
                            sum -= k.pushOpposite0;
                            break;
                        case 3:
                            sum -= k.pushOpposite1;
                            break;
                        default:
                            sum += k.pushEdge;
                            break;
                    }
                }
                const Point3 delta = scaled ? deltas[v] + sum * scale[v] : sum;
                const VertexMotion m = masked ? integrateMasked(positions[v], velocities[v], delta, mask[v], gravity,
                                                                stepFactor, damping, ground)
                                              : integrateUnmasked(positions[v], velocities[v], delta, gravity,
                                                                  stepFactor, damping, ground);
                positions[v] = m.position;
                velocities[v] = m.velocity;
                deltas[v] = Point3(0.0f, 0.0f, 0.0f);
            }
        });
        // The area's vertices keep off the colliders; the anchors outside do not move.
        if (collide) applyCollisionsTo(state, vertices, numVerts);
    }
    // `constraints` holds the rest angles the bending left.
    concurrency::parallel_for_ranges(numRecords, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) records[areaRecords[i]].restAngle = placedRecords[i].restAngle;
    });
    // The falloff band: the mesh shows the fade's share of the simulated motion.
    concurrency::parallel_for_ranges(numVerts, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            const float w = fade[v];
            // Kept for every vertex of the area, so that one a moving area takes from full
            // strength into the band goes on from where it is.
            simulated[v] = positions[v];
            if (w == 1.0f) continue;
            positions[v] = origins[v] + (positions[v] - origins[v]) * w;
        }
    });
}

void holdAreaMirrorPlanes(ClothMouseProc& state) {
    if (!simulationAreaReady(state) || !state.area.placed || state.symmetryAxes == 0 ||
        state.mirrorCodes.size() != state.velocities.size()) {
        return;
    }
    Point3* positions = state.mesh->verts.data();
    Point3* velocities = state.velocities.data();
    Point3* simulated = state.area.simulated.data();
    const std::uint8_t* codes = state.mirrorCodes.data();
    const int* vertices = state.area.vertices.data();
    concurrency::parallel_for_ranges(state.area.vertexCount, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            const unsigned held = static_cast<unsigned>(codes[v]) >> kOnPlaneShift;
            if (held == 0) continue;
            positions[v] = mirroredVector(positions[v], 0, held);
            simulated[v] = mirroredVector(simulated[v], 0, held);
            velocities[v] = mirroredVector(velocities[v], 0, held);
        }
    });
}

void flattenAreaRestAngles(ClothMouseProc& state) {
    EdgeConstraint* records = state.constraints.data();
    const float* w = state.brushWeights.data();
    const float* m = state.mask.data();
    const bool masked = state.settings.useVCMask;
    forAreaRecords(state, [=](int c) {
        EdgeConstraint& r = records[c];
        r.restAngle = flattenedRestAngle(r.restAngle, recordWeight(r, w, m, masked));
    });
}

void expandAreaRestLengths(ClothMouseProc& state, const Point3& strokeDirection) {
    EdgeConstraint* records = state.constraints.data();
    const float* w = state.brushWeights.data();
    const float* m = state.mask.data();
    const Point3* positions = state.mesh != nullptr ? state.mesh->verts.data() : nullptr;
    const bool masked = state.settings.useVCMask;
    const bool directional = state.settings.directionalExpand;
    const Point3 direction = strokeDirection;
    // Under mirror symmetry each record takes the stroke direction of the image on its side.
    const unsigned axes = state.symmetryAxes & kMirrorAxes;
    const unsigned brushSides = negativeSides(state.brushFrame.GetTrans());
    forAreaRecords(state, [=](int c) {
        EdgeConstraint& r = records[c];
        float a = recordWeight(r, w, m, masked);
        // Edges along the stroke keep their weight, edges across it lose it.
        if (directional) {
            const Point3 p0 = positions[r.vert0], p1 = positions[r.vert1];
            a = a * (axes != 0 ? mirroredDirectionalFactor(p0, p1, direction, brushSides, axes)
                               : directionalFactor(p0, p1, direction));
        }
        r.restLength = expandedRestLength(r.restLength, a);
    });
}

void shrinkAreaRestLengths(ClothMouseProc& state) {
    EdgeConstraint* records = state.constraints.data();
    const float* w = state.brushWeights.data();
    const float* m = state.mask.data();
    const bool masked = state.settings.useVCMask;
    forAreaRecords(state, [=](int c) {
        EdgeConstraint& r = records[c];
        r.restLength = shrunkRestLength(r.restLength, recordWeight(r, w, m, masked));
    });
}
