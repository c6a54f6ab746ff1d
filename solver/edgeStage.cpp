// The edge stage: stretch toward the rest length, and bending for two-face edges.
//
// Records run in blocks of kBlock. Each block's records' positions and face normals are split
// into plain per-quantity arrays; branch-free loops the compiler vectorises compute every record's
// stretch, angle, bending pushes and new rest angle from those arrays; then the contributions are
// added into the solver's accumulator (or slots) in record order. The splitting and the taking
// back run four records at a time, or sixteen where the processor has AVX-512 (runChunkWide).
// Every record's arithmetic is that of the lane functions of lane/ElementMath.h, which the serial
// reference solver calls too, so the sums are the serial loop's to the bit.
//
// Within the solver's iterations the stage makes the normals of its records' faces itself from
// the four points each record loads anyway (the edge's ends and the two far corners), rather than
// reading back what a face-normal stage wrote before it. That saves the pass that writes every
// normal and the reads of them here; it costs picking each face's corners and the arithmetic of
// two normals per record (each face's is made once per record naming it, three times instead of
// once, its three divisions most of it), less than the pass cost.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lane/FaceNormalLane.h"
#include "sdk/Parallel.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"
#include "solver/Vec4.h"
#include "solver/WideAtan2.h"
#include "solver/WideBlocks.h"

namespace velmora::solver {
namespace {

constexpr int kBlock = ClothWorkspace::kBlockRecords;
// Records beyond this many bytes do not stay in the two cores' caches (1 MB each) from one
// iteration to the next.
constexpr std::size_t kRecordCacheBytes = std::size_t{4} << 20;

// One float per record of the block for every input quantity, then the results; the four
// contributions of each record as Float4, ready to be added with one vector instruction each.
struct BlockScratch {
    // Loaded a vector at a time; the fourth lane holds whatever followed the point in memory and
    // is never read.
    Float4 d[kBlock];   // vert1 - vert0
    Float4 q[kBlock];   // opposite1 - vert0 (zero for an open edge)
    Float4 n0[kBlock];  // normal of face0 (zero for an open edge)
    Float4 n1[kBlock];  // normal of face1 (zero for an open edge)
    // The same, one float per record and coordinate, for the vectorised loops.
    float dx[kBlock], dy[kBlock], dz[kBlock];
    float qx[kBlock], qy[kBlock], qz[kBlock];
    float n0x[kBlock], n0y[kBlock], n0z[kBlock];
    float n1x[kBlock], n1y[kBlock], n1z[kBlock];
    float restLength[kBlock];
    float restAngle[kBlock];
    // Results.
    float length[kBlock];
    std::uint32_t valid[kBlock];  // the edge has a direction: it contributes this iteration
    std::uint32_t bends[kBlock];  // valid, two faces and two non-zero normals: bending runs
    float newAngle[kBlock];
    float sinAngle[kBlock], cosAngle[kBlock];
    float theta[kBlock];                          // the angle between the normals, 0 to pi
    std::uint32_t below[kBlock];                  // the far corner of face1 is behind face0: the angle is negative
    float sx[kBlock], sy[kBlock], sz[kBlock];     // stretch, added to vert0, subtracted from vert1
    float a0x[kBlock], a0y[kBlock], a0z[kBlock];  // push on opposite0, negated: added to it
    float a1x[kBlock], a1y[kBlock], a1z[kBlock];  // push on opposite1, negated: added to it
    float ex[kBlock], ey[kBlock], ez[kBlock];     // push added to vert0 and vert1
    // When the stage makes the face normals: the points vert0, vert1, opposite0 and opposite1 (an
    // open edge's far corners are its vert0) split, the records' face corners
    // (ClothWorkspace::constraintFaceCorners), and the points as the 4-lane form loads them.
    // Last, so that the arrays the other form uses lie as close together as without them.
    float v0x[kBlock], v0y[kBlock], v0z[kBlock], v1x[kBlock], v1y[kBlock], v1z[kBlock];
    float o0x[kBlock], o0y[kBlock], o0z[kBlock], o1x[kBlock], o1y[kBlock], o1z[kBlock];
    std::uint32_t corners[kBlock];
    Float4 pv0[kBlock], pv1[kBlock], po0[kBlock], po1[kBlock];
};

// The four contributions of one record, as the additions take them.
struct Contribution {
    Vec4 stretch;        // added to vert0, subtracted from vert1
    Vec4 pushOpposite0;  // added to opposite0
    Vec4 pushOpposite1;  // added to opposite1
    Vec4 pushEdge;       // added to vert0 and vert1
};
static_assert(kBlock % 16 == 0, "the contributions are interleaved four or sixteen records at a time");

// Contributions of a record none of whose vertices is shared: straight into the accumulator.
struct DirectSink {
    Float4* accum;
    void add(int v, Vec4 value) { addInto(accum[at(v)], value); }
    void skip(int) {}
};

// Contributions of a record with shared vertices: the k-th contribution goes into its slot when
// bit k of `roles` is set, else straight into the accumulator (see ClothWorkspace).
struct MixedSink {
    Float4* accum;
    Float4* slots;
    const int* positions;  // the record's slot positions, in the order of its contributions
    unsigned roles;
    unsigned role = 0;

    void add(int v, Vec4 value) {
        if (roles & (1u << role++)) {
            value.store(slots[at(*positions++)]);
        } else {
            addInto(accum[at(v)], value);
        }
    }
    // A contribution this iteration does not make: its slot, if it has one, still gets a zero,
    // which the gather adds without changing a bit (an accumulator is never -0 there).
    void skip(int) {
        if (roles & (1u << role++)) slots[*positions++] = Float4{};
    }
};

struct LanePoint {
    float x, y, z;
};

// Corner k of a face as one of the record's points: 0 vert0, 1 vert1, 2 the far corner.
[[gnu::always_inline]] inline LanePoint cornerPoint(std::uint32_t which, LanePoint a, LanePoint b, LanePoint c) {
    const bool isA = which == 0u, isB = which == 1u;
    return {select(isA, a.x, select(isB, b.x, c.x)), select(isA, a.y, select(isB, b.y, c.y)),
            select(isA, a.z, select(isB, b.z, c.z))};
}

// The unit normal of a face given by its corner code (one byte of
// ClothWorkspace::constraintFaceCorners) over the record's points: the edge vectors from the
// face's own corner 0, as the face-normal stage forms them.
[[gnu::always_inline]] inline LaneNormal faceNormalLane(std::uint32_t code, LanePoint a, LanePoint b, LanePoint c) {
    const LanePoint c0 = cornerPoint(code & 3u, a, b, c);
    const LanePoint c1 = cornerPoint((code >> 2) & 3u, a, b, c);
    const LanePoint c2 = cornerPoint((code >> 4) & 3u, a, b, c);
    const std::uint32_t use = static_cast<std::uint32_t>((code & ClothWorkspace::kFaceNormalZero) == 0u);
    return unitNormalLane(c1.x - c0.x, c1.y - c0.y, c1.z - c0.z, c2.x - c0.x, c2.y - c0.y, c2.z - c0.z, use);
}

struct EdgeStage {
    EdgeConstraint* records;
    const int* slotBase;
    const int* slotPositions;
    const std::uint8_t* sharedRoles;
    const Point3* positions;
    const Point3* normals;  // faceNormals, when read rather than made
    const std::uint16_t* faceCorners;
    int lastVertex;  // index of the last position and of the last normal
    int lastFace;
    Float4* accum;
    Float4* slots;
    float stiffness;
    float bendiness;
    float plasticity;
    const int* lastElementRecords;  // ascending
    const int* lastElementRecordsEnd;
    bool prefetchRecords;  // more records than kRecordCacheBytes
    // Records in the solver's own order over scattered vertex numbers: the blocks' lists of
    // vertices to ask for (ClothWorkspace::prefetchVertices), else null.
    const int* chunkBlockBase;
    const int* prefetchBlockOffsets;
    const int* prefetchVertices;

    // Whether one of records [begin, begin + count) reads the last point or face normal.
    bool readsLastElement(int begin, int count) const {
        const int* next = std::lower_bound(lastElementRecords, lastElementRecordsEnd, begin);
        return next != lastElementRecordsEnd && *next < begin + count;
    }

    // kChecked: the block may read the last point or face normal (see ClothWorkspace).
    template <bool kChecked>
    [[gnu::always_inline]] void loadBlockStored(int begin, int count, BlockScratch& b) const {
        for (int i = 0; i < count; ++i) {
            const EdgeConstraint& r = records[begin + i];
            const Vec4 p0 = loadPointIf<kChecked>(positions, r.vert0, lastVertex);
            (loadPointIf<kChecked>(positions, r.vert1, lastVertex) - p0).store(b.d[i]);
            b.restLength[i] = r.restLength;
            b.restAngle[i] = r.restAngle;
            // An open edge's face and corner fields carry no meaning and are never followed.
            if (!r.openEdge) {
                (loadPointIf<kChecked>(positions, r.opposite1, lastVertex) - p0).store(b.q[i]);
                loadPointIf<kChecked>(normals, r.face0, lastFace).store(b.n0[i]);
                loadPointIf<kChecked>(normals, r.face1, lastFace).store(b.n1[i]);
            } else {
                b.q[i] = Float4{};
                b.n0[i] = Float4{};
                b.n1[i] = Float4{};
            }
        }
        for (int i = 0; i < count; i += 4) {
            deinterleave4(b.d + i, b.dx + i, b.dy + i, b.dz + i);
            deinterleave4(b.q + i, b.qx + i, b.qy + i, b.qz + i);
            deinterleave4(b.n0 + i, b.n0x + i, b.n0y + i, b.n0z + i);
            deinterleave4(b.n1 + i, b.n1x + i, b.n1y + i, b.n1z + i);
        }
    }

    // loadBlock when the stage makes the face normals: the records' four points, split, then
    // the edge vectors and the normals from them lane by lane.
    template <bool kChecked>
    [[gnu::always_inline]] void loadBlockOwn(int begin, int count, BlockScratch& b) const {
        for (int i = 0; i < count; ++i) {
            const EdgeConstraint& r = records[begin + i];
            const Vec4 p0 = loadPointIf<kChecked>(positions, r.vert0, lastVertex);
            p0.store(b.pv0[i]);
            loadPointIf<kChecked>(positions, r.vert1, lastVertex).store(b.pv1[i]);
            b.restLength[i] = r.restLength;
            b.restAngle[i] = r.restAngle;
            b.corners[i] = faceCorners[begin + i];
            if (!r.openEdge) {
                loadPointIf<kChecked>(positions, r.opposite0, lastVertex).store(b.po0[i]);
                loadPointIf<kChecked>(positions, r.opposite1, lastVertex).store(b.po1[i]);
            } else {
                p0.store(b.po0[i]);
                p0.store(b.po1[i]);
            }
        }
        for (int i = 0; i < count; i += 4) {
            deinterleave4(b.pv0 + i, b.v0x + i, b.v0y + i, b.v0z + i);
            deinterleave4(b.pv1 + i, b.v1x + i, b.v1y + i, b.v1z + i);
            deinterleave4(b.po0 + i, b.o0x + i, b.o0y + i, b.o0z + i);
            deinterleave4(b.po1 + i, b.o1x + i, b.o1y + i, b.o1z + i);
        }
        vectorsAndNormalsBlock(count, b);
    }

    // From the split points: the edge vector, the far corner of face1 relative to vert0 (zero for
    // an open edge, whose far corners are its vert0) and the two face normals (zero for an open
    // edge), lane by lane. The same subtractions as a load of the vectors makes them.
    VELMORA_TARGET_CLONES static void vectorsAndNormalsBlock(int count, BlockScratch& b) {
        for (int i = 0; i < count; ++i) {
            const LanePoint a{b.v0x[i], b.v0y[i], b.v0z[i]};
            const LanePoint e{b.v1x[i], b.v1y[i], b.v1z[i]};
            const LanePoint c0{b.o0x[i], b.o0y[i], b.o0z[i]};
            const LanePoint c1{b.o1x[i], b.o1y[i], b.o1z[i]};
            b.dx[i] = e.x - a.x, b.dy[i] = e.y - a.y, b.dz[i] = e.z - a.z;
            b.qx[i] = c1.x - a.x, b.qy[i] = c1.y - a.y, b.qz[i] = c1.z - a.z;
            const std::uint32_t code = b.corners[i];
            const LaneNormal n0 = faceNormalLane(code & 0xffu, a, e, c0);
            const LaneNormal n1 = faceNormalLane(code >> 8, a, e, c1);
            b.n0x[i] = n0.x, b.n0y[i] = n0.y, b.n0z[i] = n0.z;
            b.n1x[i] = n1.x, b.n1y[i] = n1.y, b.n1z[i] = n1.z;
        }
    }

    template <bool kChecked, bool kOwnNormals>
    [[gnu::always_inline]] void loadBlock(int begin, int count, BlockScratch& b) const {
        if constexpr (kOwnNormals) {
            loadBlockOwn<kChecked>(begin, count, b);
        } else {
            loadBlockStored<kChecked>(begin, count, b);
        }
    }

    // edgeFrameOf, stretchCorrection and dihedralParts, lane by lane. An open edge has zero
    // normals here, so it never bends.
    VELMORA_TARGET_CLONES static void frameBlock(int count, float k, BlockScratch& b) {
        for (int i = 0; i < count; ++i) {
            const EdgeFrame f = edgeFrameOf(Point3(b.dx[i], b.dy[i], b.dz[i]));
            const Point3 stretch = stretchCorrection(f, b.restLength[i], k);
            const Point3 n0(b.n0x[i], b.n0y[i], b.n0z[i]);
            const Point3 n1(b.n1x[i], b.n1y[i], b.n1z[i]);
            const DihedralParts a = dihedralParts(n0, n1, Point3(b.qx[i], b.qy[i], b.qz[i]), f.e);
            b.length[i] = f.length;
            b.sx[i] = stretch.x, b.sy[i] = stretch.y, b.sz[i] = stretch.z;
            b.sinAngle[i] = a.sine;
            b.cosAngle[i] = a.cosine;
            b.below[i] = a.below;
            b.valid[i] = f.valid;
            b.bends[i] = f.valid & bothNonZero(n0, n1);
        }
    }

    // The arc tangent, lane by lane: a loop of its own, so that its constants stay in registers.
    // The 16-lane form takes it with AVX-512 instead (angleBlockWide).
    VELMORA_TARGET_CLONES static void angleBlock(int count, BlockScratch& b) {
        for (int i = 0; i < count; ++i) b.theta[i] = atan2Exact(b.sinAngle[i], b.cosAngle[i]);
    }

    // bendResponse and bendPushes, lane by lane.
    VELMORA_TARGET_CLONES static void bendBlock(int count, float bendiness, float plasticity, BlockScratch& b) {
        for (int i = 0; i < count; ++i) {
            const BendResponse r =
                bendResponse(b.theta[i], b.below[i], b.restAngle[i], b.length[i], bendiness, plasticity);
            b.newAngle[i] = r.restAngle;
            const BendPushes push =
                bendPushes(Point3(b.n0x[i], b.n0y[i], b.n0z[i]), Point3(b.n1x[i], b.n1y[i], b.n1z[i]), r.push);
            // The pushes on the far corners are subtracted: stored negated, which changes no bit.
            b.a0x[i] = -push.opposite0.x, b.a0y[i] = -push.opposite0.y, b.a0z[i] = -push.opposite0.z;
            b.a1x[i] = -push.opposite1.x, b.a1y[i] = -push.opposite1.y, b.a1z[i] = -push.opposite1.z;
            b.ex[i] = push.edge.x, b.ey[i] = push.edge.y, b.ez[i] = push.edge.z;
        }
    }

    // applyEdgeRecord's additions for one record, from the block's results.
    template <class Sink>
    [[gnu::always_inline]] static void addRecord(EdgeConstraint& r, const BlockScratch& b, int i, const Contribution& k,
                                                 Sink& sink) {
        if (b.valid[i] == 0) {
            // Coincident vertices have no direction: the edge sits this iteration out.
            sink.skip(r.vert0);
            sink.skip(r.vert1);
            if (r.openEdge) return;
            sink.skip(r.opposite0);
            sink.skip(r.opposite1);
            sink.skip(r.vert0);
            sink.skip(r.vert1);
            return;
        }
        sink.add(r.vert0, k.stretch);
        sink.add(r.vert1, -k.stretch);
        if (r.openEdge) return;
        if (b.bends[i] == 0) {
            // A face of zero area has no angle: no push, no plasticity.
            sink.skip(r.opposite0);
            sink.skip(r.opposite1);
            sink.skip(r.vert0);
            sink.skip(r.vert1);
            return;
        }
        r.restAngle = b.newAngle[i];
        sink.add(r.opposite0, k.pushOpposite0);
        sink.add(r.opposite1, k.pushOpposite1);
        sink.add(r.vert0, k.pushEdge);
        sink.add(r.vert1, k.pushEdge);
    }

    // Asks for the next block's records while this one runs. The records are read once per
    // iteration in order, yet at a million vertices the edge stage spent about a tenth of its
    // time waiting on them without this (with or without the stream's other arrays asked for too).
    // Records that fit the caches (prefetchRecords false) stay there between iterations, and the
    // prefetches would only cost their instructions (2 % of a drag event at 10k vertices).
    [[gnu::always_inline]] void prefetchNextRecords(int blockBegin, int end) const {
        const int next = blockBegin + kBlock;
        if (!prefetchRecords || next >= end) return;
        const char* first = reinterpret_cast<const char*>(records + next);
        const char* last = reinterpret_cast<const char*>(records + std::min(end, next + kBlock)) - 1;
        for (const char* p = first; p < last; p += 64) __builtin_prefetch(p);
        __builtin_prefetch(last);
    }

    // Asks for the points and accumulator entries block `block` + 1 of the chunk uses that block
    // `block` does not. Records the solver sorted along the surface still name vertices numbered
    // far apart (a scan's file order), so each block would wait on their cache lines one record at
    // a time; the list is built once, so the asking reads one index per vertex and no record.
    [[gnu::always_inline]] void prefetchNextPoints(int chunk, int block, int blockBegin, int end) const {
        if (prefetchVertices == nullptr || blockBegin + kBlock >= end) return;
        const int next = chunkBlockBase[chunk] + block + 1;
        for (int i = prefetchBlockOffsets[next]; i < prefetchBlockOffsets[next + 1]; ++i) {
            const int v = prefetchVertices[i];
            __builtin_prefetch(positions + at(v));
            __builtin_prefetch(accum + at(v), 1);
        }
    }

    // kOwnNormals: make the face normals from the positions instead of reading faceNormals.
    template <bool kOwnNormals>
    void runChunk(int chunk, int begin, int end) const {
        // A vector store may alias anything, so the members would be reloaded after every
        // addition; a local copy, which nothing else sees, stays in registers.
        const EdgeStage stage = *this;
        // Zeroed once: the interleaving reads whole groups of four past a short last block.
        BlockScratch b{};
        for (int blockBegin = begin, block = 0; blockBegin < end; blockBegin += kBlock, ++block) {
            const int count = std::min(kBlock, end - blockBegin);
            stage.prefetchNextRecords(blockBegin, end);
            stage.prefetchNextPoints(chunk, block, blockBegin, end);
            if (stage.readsLastElement(blockBegin, count)) {
                stage.loadBlock<true, kOwnNormals>(blockBegin, count, b);
            } else {
                stage.loadBlock<false, kOwnNormals>(blockBegin, count, b);
            }
            frameBlock(count, stage.stiffness, b);
            angleBlock(count, b);
            bendBlock(count, stage.bendiness, stage.plasticity, b);
            stage.addBlock(blockBegin, count, b);
        }
    }

    // The additions of one record. The common case: a two-face record that bends, none of its
    // vertices shared with another chunk and its far corners distinct from the edge's ends
    // (roles 0, see ClothWorkspace). The edge's two sums stay in registers between their two
    // additions each; every vertex still receives its additions in record order.
    [[gnu::always_inline]] void addOne(int c, const BlockScratch& b, int i, const Contribution& k) const {
        EdgeConstraint& r = records[c];
        const unsigned roles = sharedRoles[c];
        if (roles == 0 && b.bends[i] != 0) {
            r.restAngle = b.newAngle[i];
            addInto(accum[at(r.opposite0)], k.pushOpposite0);
            addInto(accum[at(r.opposite1)], k.pushOpposite1);
            Float4& a0 = accum[at(r.vert0)];
            Float4& a1 = accum[at(r.vert1)];
            ((Vec4::load(a0) + k.stretch) + k.pushEdge).store(a0);
            ((Vec4::load(a1) + -k.stretch) + k.pushEdge).store(a1);
        } else if ((roles & ClothWorkspace::kSlotRoles) == 0) {
            DirectSink sink{accum};
            addRecord(r, b, i, k, sink);
        } else {
            MixedSink sink{accum, slots, slotPositions + slotBase[c], roles};
            addRecord(r, b, i, k, sink);
        }
    }

#if defined(VELMORA_HAS_WIDE_BLOCKS)
    // Record i of the block into lane group kJ of the four registers. kChecked: the block may be
    // short (registers left zero past it) or read the last point or face normal.
    template <int kJ, bool kChecked>
    [[gnu::always_inline]] VELMORA_WIDE void loadLane(int begin, int count, int i, BlockScratch& b, __m512& d,
                                                      __m512& q, __m512& n0, __m512& n1) const {
        if (kChecked && i >= count) return;
        const EdgeConstraint& r = records[begin + i];
        const Vec4 p0 = loadPointIf<kChecked>(positions, r.vert0, lastVertex);
        d = _mm512_insertf32x4(d, (loadPointIf<kChecked>(positions, r.vert1, lastVertex) - p0).v, kJ);
        b.restLength[i] = r.restLength;
        b.restAngle[i] = r.restAngle;
        if (!r.openEdge) {
            q = _mm512_insertf32x4(q, (loadPointIf<kChecked>(positions, r.opposite1, lastVertex) - p0).v, kJ);
            n0 = _mm512_insertf32x4(n0, loadPointIf<kChecked>(normals, r.face0, lastFace).v, kJ);
            n1 = _mm512_insertf32x4(n1, loadPointIf<kChecked>(normals, r.face1, lastFace).v, kJ);
        }
    }

    // The vectors of four records, record j in lanes 4j to 4j + 3.
    struct FourRecords {
        __m512 d, q, n0, n1;
    };

    // Record i's four points into lane group kJ of the four registers (loadBlockOwn's loads).
    template <int kJ, bool kChecked>
    [[gnu::always_inline]] VELMORA_WIDE void loadPointsLane(int begin, int count, int i, BlockScratch& b,
                                                            FourRecords& f) const {
        if (kChecked && i >= count) return;
        const EdgeConstraint& r = records[begin + i];
        const Vec4 p0 = loadPointIf<kChecked>(positions, r.vert0, lastVertex);
        f.d = _mm512_insertf32x4(f.d, p0.v, kJ);
        f.q = _mm512_insertf32x4(f.q, loadPointIf<kChecked>(positions, r.vert1, lastVertex).v, kJ);
        b.restLength[i] = r.restLength;
        b.restAngle[i] = r.restAngle;
        b.corners[i] = faceCorners[begin + i];
        if (!r.openEdge) {
            f.n0 = _mm512_insertf32x4(f.n0, loadPointIf<kChecked>(positions, r.opposite0, lastVertex).v, kJ);
            f.n1 = _mm512_insertf32x4(f.n1, loadPointIf<kChecked>(positions, r.opposite1, lastVertex).v, kJ);
        } else {
            f.n0 = _mm512_insertf32x4(f.n0, p0.v, kJ);
            f.n1 = _mm512_insertf32x4(f.n1, p0.v, kJ);
        }
    }

    // Four records' registers: their vectors and normals (loadLane), or with kOwnNormals their
    // points, vert0 in d, vert1 in q, opposite0 in n0 and opposite1 in n1 (loadPointsLane).
    template <bool kChecked, bool kOwnNormals>
    [[gnu::always_inline]] VELMORA_WIDE FourRecords loadFour(int begin, int count, int i, BlockScratch& b) const {
        FourRecords f{_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
        if constexpr (kOwnNormals) {
            loadPointsLane<0, kChecked>(begin, count, i, b, f);
            loadPointsLane<1, kChecked>(begin, count, i + 1, b, f);
            loadPointsLane<2, kChecked>(begin, count, i + 2, b, f);
            loadPointsLane<3, kChecked>(begin, count, i + 3, b, f);
        } else {
            loadLane<0, kChecked>(begin, count, i, b, f.d, f.q, f.n0, f.n1);
            loadLane<1, kChecked>(begin, count, i + 1, b, f.d, f.q, f.n0, f.n1);
            loadLane<2, kChecked>(begin, count, i + 2, b, f.d, f.q, f.n0, f.n1);
            loadLane<3, kChecked>(begin, count, i + 3, b, f.d, f.q, f.n0, f.n1);
        }
        return f;
    }

    // loadBlockStored or loadBlockOwn sixteen records at a time: each record's vectors straight
    // into registers of four records, split into the per-quantity arrays with AVX-512 permutes.
    template <bool kChecked, bool kOwnNormals>
    [[gnu::always_inline]] VELMORA_WIDE void loadBlockWide(int begin, int count, BlockScratch& b) const {
        // The arrays of the four registers' quantities, x, y and z.
        float* const stored[4][3] = {
            {b.dx, b.dy, b.dz}, {b.qx, b.qy, b.qz}, {b.n0x, b.n0y, b.n0z}, {b.n1x, b.n1y, b.n1z}};
        float* const own[4][3] = {
            {b.v0x, b.v0y, b.v0z}, {b.v1x, b.v1y, b.v1z}, {b.o0x, b.o0y, b.o0z}, {b.o1x, b.o1y, b.o1z}};
        float* const(&out)[4][3] = kOwnNormals ? own : stored;
        for (int g = 0; g < count; g += 16) {
            const FourRecords f0 = loadFour<kChecked, kOwnNormals>(begin, count, g, b);
            const FourRecords f1 = loadFour<kChecked, kOwnNormals>(begin, count, g + 4, b);
            const FourRecords f2 = loadFour<kChecked, kOwnNormals>(begin, count, g + 8, b);
            const FourRecords f3 = loadFour<kChecked, kOwnNormals>(begin, count, g + 12, b);
            const __m512 r0[4] = {f0.d, f1.d, f2.d, f3.d};
            const __m512 r1[4] = {f0.q, f1.q, f2.q, f3.q};
            const __m512 r2[4] = {f0.n0, f1.n0, f2.n0, f3.n0};
            const __m512 r3[4] = {f0.n1, f1.n1, f2.n1, f3.n1};
            wide::splitSixteen(r0, out[0][0] + g, out[0][1] + g, out[0][2] + g);
            wide::splitSixteen(r1, out[1][0] + g, out[1][1] + g, out[1][2] + g);
            wide::splitSixteen(r2, out[2][0] + g, out[2][1] + g, out[2][2] + g);
            wide::splitSixteen(r3, out[3][0] + g, out[3][1] + g, out[3][2] + g);
        }
        if constexpr (kOwnNormals) vectorsAndNormalsBlock(count, b);
    }

    // angleBlock sixteen records at a time (lanes past `count` compute unused values).
    VELMORA_WIDE static void angleBlockWide(int count, BlockScratch& b) {
        for (int g = 0; g < count; g += 16) {
            _mm512_storeu_ps(b.theta + g,
                             wide::atan2Sixteen(_mm512_loadu_ps(b.sinAngle + g), _mm512_loadu_ps(b.cosAngle + g)));
        }
    }

    template <int kJ>
    [[gnu::always_inline]] VELMORA_WIDE void addLane(int c, const BlockScratch& b, int i, __m512 s, __m512 a0,
                                                     __m512 a1, __m512 e) const {
        addOne(c, b, i,
               Contribution{
                   {wide::element<kJ>(s)}, {wide::element<kJ>(a0)}, {wide::element<kJ>(a1)}, {wide::element<kJ>(e)}});
    }

    // The additions of the four records from record i of the block on (those before `count`).
    [[gnu::always_inline]] VELMORA_WIDE void addFour(int blockBegin, int count, int i, const BlockScratch& b, __m512 s,
                                                     __m512 a0, __m512 a1, __m512 e) const {
        const int n = count - i;
        if (n > 0) addLane<0>(blockBegin + i, b, i, s, a0, a1, e);
        if (n > 1) addLane<1>(blockBegin + i + 1, b, i + 1, s, a0, a1, e);
        if (n > 2) addLane<2>(blockBegin + i + 2, b, i + 2, s, a0, a1, e);
        if (n > 3) addLane<3>(blockBegin + i + 3, b, i + 3, s, a0, a1, e);
    }

    // addBlock sixteen records at a time.
    [[gnu::always_inline]] VELMORA_WIDE void addBlockWide(int blockBegin, int count, const BlockScratch& b) const {
        for (int g = 0; g < count; g += 16) {
            __m512 s[4], a0[4], a1[4], e[4];
            wide::joinSixteen(b.sx + g, b.sy + g, b.sz + g, s);
            wide::joinSixteen(b.a0x + g, b.a0y + g, b.a0z + g, a0);
            wide::joinSixteen(b.a1x + g, b.a1y + g, b.a1z + g, a1);
            wide::joinSixteen(b.ex + g, b.ey + g, b.ez + g, e);
            addFour(blockBegin, count, g, b, s[0], a0[0], a1[0], e[0]);
            addFour(blockBegin, count, g + 4, b, s[1], a0[1], a1[1], e[1]);
            addFour(blockBegin, count, g + 8, b, s[2], a0[2], a1[2], e[2]);
            addFour(blockBegin, count, g + 12, b, s[3], a0[3], a1[3], e[3]);
        }
    }

    template <bool kOwnNormals>
    VELMORA_WIDE void runChunkWide(int chunk, int begin, int end) const {
        const EdgeStage stage = *this;  // in registers, as in runChunk
        BlockScratch b{};
        for (int blockBegin = begin, block = 0; blockBegin < end; blockBegin += kBlock, ++block) {
            const int count = std::min(kBlock, end - blockBegin);
            stage.prefetchNextRecords(blockBegin, end);
            stage.prefetchNextPoints(chunk, block, blockBegin, end);
            if (count < kBlock || stage.readsLastElement(blockBegin, count)) {
                stage.loadBlockWide<true, kOwnNormals>(blockBegin, count, b);
            } else {
                stage.loadBlockWide<false, kOwnNormals>(blockBegin, count, b);
            }
            frameBlock(count, stage.stiffness, b);
            angleBlockWide(count, b);
            bendBlock(count, stage.bendiness, stage.plasticity, b);
            stage.addBlockWide(blockBegin, count, b);
        }
    }
#endif

    // The block's contributions, four records at a time from the per-quantity arrays into
    // registers, then added record by record.
    [[gnu::always_inline]] void addBlock(int blockBegin, int count, const BlockScratch& b) const {
        for (int g = 0; g < count; g += 4) {
            Vec4 s[4], a0[4], a1[4], e[4];
            interleave4(b.sx + g, b.sy + g, b.sz + g, s);
            interleave4(b.a0x + g, b.a0y + g, b.a0z + g, a0);
            interleave4(b.a1x + g, b.a1y + g, b.a1z + g, a1);
            interleave4(b.ex + g, b.ey + g, b.ez + g, e);
            const int n = std::min(4, count - g);
            for (int j = 0; j < 4; ++j) {
                if (j < n) addOne(blockBegin + g + j, b, g + j, Contribution{s[j], a0[j], a1[j], e[j]});
            }
        }
    }
};

}  // namespace

namespace {

template <bool kOwnNormals>
void runEdgeChunks(const EdgeStage& stage, const std::vector<int>& chunkStarts) {
    const int numChunks = static_cast<int>(chunkStarts.size()) - 1;
    const int* starts = chunkStarts.data();
    // One chunk per index: a chunk's records run in index order on one thread, so the vertices it
    // owns receive their contributions in the serial order.
#if defined(VELMORA_HAS_WIDE_BLOCKS)
    if (wideBlocksEnabled()) {
        concurrency::parallel_for(0, numChunks, [&stage, starts](int chunkIndex) {
            stage.runChunkWide<kOwnNormals>(chunkIndex, starts[chunkIndex], starts[chunkIndex + 1]);
        });
        return;
    }
#endif
    concurrency::parallel_for(0, numChunks, [&stage, starts](int chunkIndex) {
        stage.runChunk<kOwnNormals>(chunkIndex, starts[chunkIndex], starts[chunkIndex + 1]);
    });
}

}  // namespace

void applyEdgeChunks(ClothMouseProc& state, float stiffness, EdgeNormals normals) {
    // The lists belong to the chunks they were built with.
    const bool prefetching =
        !state.work.prefetchBlockOffsets.empty() && state.work.chunkBlockBase.size() == state.work.chunkStarts.size();
    const EdgeStage stage{stageRecords(state),
                          state.work.constraintSlotBase.data(),
                          state.work.slotPositions.data(),
                          state.work.constraintSharedRoles.data(),
                          state.mesh->verts.data(),
                          state.faceNormals.data(),
                          state.work.constraintFaceCorners.data(),
                          state.mesh->getNumVerts() - 1,
                          state.mesh->getNumFaces() - 1,
                          state.work.accum.data(),
                          state.work.edgeSlots.data(),
                          stiffness,
                          state.settings.bendiness,
                          state.settings.plasticity,
                          state.work.lastElementRecords.data(),
                          state.work.lastElementRecords.data() + state.work.lastElementRecords.size(),
                          state.constraints.size() * sizeof(EdgeConstraint) > kRecordCacheBytes,
                          prefetching ? state.work.chunkBlockBase.data() : nullptr,
                          prefetching ? state.work.prefetchBlockOffsets.data() : nullptr,
                          prefetching ? state.work.prefetchVertices.data() : nullptr};
    if (normals == EdgeNormals::FromPositions) {
        runEdgeChunks<true>(stage, state.work.chunkStarts);
    } else {
        runEdgeChunks<false>(stage, state.work.chunkStarts);
    }
}

}  // namespace velmora::solver

void solveEdgeConstraints(ClothMouseProc& state) {
    using namespace velmora::solver;
    if (!stateMatchesMesh(state)) return;
    loadAccumulator(state);
    loadRecordRestValues(state);
    applyEdgeChunks(state, constraintStiffness(state.settings.iterations, state.settings.clothStrength),
                    EdgeNormals::Stored);
    storeRecordRestAngles(state);
    gatherEdgeSlots(state);
    storeAccumulator(state);
}
