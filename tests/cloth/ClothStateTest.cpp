// Construction of the cloth object and of the cloth state from a mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClothTestUtil.h"
#include "fixtures/MeshBuilders.h"
#include "sdk/HostRelease.h"

namespace {
using velmora::testing::BuiltCloth;
namespace fx = velmora::fixtures;
constexpr float kPi = std::numbers::pi_v<float>;

// Default construction must leave every per-vertex buffer empty, fill the brush settings with
// fixed defaults, and hold exactly two cursors that the destructor gives back.
TEST(ClothMouseProc, ConstructionDefaultsAndCursorLifetime) {
    // Other code may already hold cursors, so the test snapshots the live count and later checks
    // only the change.
    const int liveBefore = LiveCursorCount();
    {
        ClothMouseProc state;
        EXPECT_TRUE(state.brushWeights.empty() && state.deltas.empty() && state.constraints.empty() &&
                    state.velocities.empty() && state.faceNormals.empty() && state.vertexNormals.empty() &&
                    state.mask.empty());
        EXPECT_TRUE(state.brushFrame.IsIdentity());
        EXPECT_EQ(state.brushFrame.GetTrans(), Point3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(state.brushRadius, 10.0f);
        EXPECT_EQ(state.baseRadius, 0.0f);
        // The host interface is captured once at construction, so a state built before the host is
        // up would keep whatever pointer the host returned then.
        EXPECT_EQ(state.hostInterface, GetCOREInterface());
        EXPECT_EQ(state.mesh, nullptr);
        EXPECT_EQ(state.node, nullptr);
        EXPECT_EQ(state.lastMousePoint, IPoint2(0, 0));
        EXPECT_EQ(state.prevBrushPoint, Point3(0.0f, 0.0f, 0.0f));
#if MAX_RELEASE == 18000
        // The expected cursor ids depend on the host release this test is built against, so each
        // branch pins its own pair.
        EXPECT_EQ(CursorNumber(state.pointCursor), 32649);
        EXPECT_EQ(CursorNumber(state.dragCursor), 32515);
#else
        EXPECT_EQ(CursorNumber(state.pointCursor), 155);
        EXPECT_EQ(CursorNumber(state.dragCursor), 153);
#endif
        // Constructing the state takes the point cursor and the drag cursor, which raises the live
        // count by two.
        EXPECT_EQ(LiveCursorCount(), liveBefore + 2);

        // These defaults are what a stroke runs with before any setting is changed: 20 solver
        // iterations per drag event, damping 0.95, and gravity, pressure and ground collision all
        // off.
        const BrushSettings& s = state.settings;
        EXPECT_EQ(s.iterations, 20);
        EXPECT_EQ(s.moveStrength, 1.0f);
        EXPECT_EQ(s.damping, 0.95f);
        EXPECT_EQ(s.plasticity, 0.1f);
        EXPECT_EQ(s.bendiness, 0.1f);
        EXPECT_TRUE(s.useVCMask);
        EXPECT_FALSE(s.gravityEnabled);
        EXPECT_FALSE(s.pressureEnabled);
        EXPECT_FALSE(s.groundCollision);
        EXPECT_EQ(s.pressure, 1.0f);
        EXPECT_EQ(s.gravity, 1.0f);
        EXPECT_EQ(s.maskVal, 1.0f);
        EXPECT_EQ(s.maskBlurStrength, 1.0f);
        EXPECT_EQ(s.clothStrength, 1.0f);
        EXPECT_FALSE(s.directionalExpand);
    }
    // Leaving the scope destroys the state, and the count must fall back to the snapshot or a
    // cursor has leaked.
    EXPECT_EQ(LiveCursorCount(), liveBefore);
}

// The radius is a fifth of the mean of the three box sizes, and a zero side still counts in that
// mean. For a 3 x 6 x 9 box that is (3+6+9)/3 = 6 and 6/5 = 1.2. For the flat 10 x 5 box it is
// (10+5+0)/3 = 5 and 5/5 = 1.0.
TEST(BuildClothState, RadiusIsAFifthOfTheMeanExtent) {
    struct Case {
        const char* name;
        Point3 size;
        float expected;
    };
    const Case cases[] = {
        {"3 x 6 x 9 box", Point3(3.0f, 6.0f, 9.0f), 1.2f},
        {"unit cube", Point3(1.0f, 1.0f, 1.0f), 0.2f},
        {"flat 10 x 5", Point3(10.0f, 5.0f, 0.0f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrushDisplayValues display;
        // The box is placed away from the origin, so the radius can depend only on its size and
        // not on its position.
        Mesh mesh = fx::makeBox(Point3(-7.0f, 2.0f, 1.0f), c.size);
        ClothMouseProc state;
        // The display must be set before buildClothState, because the build writes the new radius
        // into displayRadius.
        state.display = &display;
        state.mesh = &mesh;
        state.buildClothState();
        EXPECT_FLOAT_EQ(state.brushRadius, c.expected);
        // After a build the base radius, the brush radius and the displayed radius all hold the
        // same value.
        EXPECT_EQ(state.baseRadius, state.brushRadius);
        EXPECT_EQ(display.displayRadius, state.brushRadius);
    }
}

// Two triangles folded about a shared edge. The rest angle is taken from the shape without
// clamping, so 3 radians is stored as 3, and its sign follows which side of face 0's normal the
// fold goes.
TEST(BuildClothState, RestAngleOfAFold) {
    struct Case {
        const char* name;
        float fold;
        float expected;
    };
    const Case cases[] = {
        {"flat", 0.0f, 0.0f},
        {"right angle toward face 0's normal", kPi / 2.0f, kPi / 2.0f},
        {"right angle away from it", -kPi / 2.0f, -kPi / 2.0f},
        {"sharp fold, beyond the solver's limit", 3.0f, 3.0f},
        {"slight fold down", -0.3f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(fx::makeFoldedPair(c.fold));
        // Two triangles sharing one edge have 5 distinct edges: the shared one and 4 on the
        // boundary.
        ASSERT_EQ(cloth.state.constraints.size(), 5u);
        int closed = 0;
        for (const EdgeConstraint& r : cloth.state.constraints) {
            // An open edge carries no bending data, so face0, opposite1 and restAngle are expected
            // to be zero whichever face owns the edge.
            if (r.openEdge) {
                EXPECT_EQ(r.face0, 0);
                EXPECT_EQ(r.opposite1, 0);
                EXPECT_EQ(r.restAngle, 0.0f);
                continue;
            }
            ++closed;
            // The shared edge runs from vertex 0 to vertex 1. Vertex 2 is face 0's third corner
            // and vertex 3 is face 1's, and the edge is one unit long.
            EXPECT_EQ(r.vert0, 0);
            EXPECT_EQ(r.vert1, 1);
            EXPECT_EQ(r.face0, 0);
            EXPECT_EQ(r.face1, 1);
            EXPECT_EQ(r.opposite0, 2);
            EXPECT_EQ(r.opposite1, 3);
            EXPECT_FLOAT_EQ(r.restLength, 1.0f);
            // A tolerance is used because the angle goes through trigonometry and picks up
            // round-off.
            EXPECT_NEAR(r.restAngle, c.expected, 1e-5f);
        }
        EXPECT_EQ(closed, 1);
    }
}

// The grid makeGrid(w, h) has (w+1)(h+1) vertices. For 3 x 2 that gives 3*3 horizontal, 4*2
// vertical and 3*2 diagonal edges, 23 in all, of which the 2*(3+2) = 10 on the border are open.
// The box has 18 edges, the sphere 7+28+42+7 = 84, four loose triangles 12 (all open), and bare
// points none.
TEST(BuildClothState, EdgeRecordsOfOpenClosedAndFacelessMeshes) {
    struct Case {
        const char* name;
        Mesh mesh;
        int edges;
        int open;
    };
    const Case cases[] = {
        {"grid 3 x 2", fx::makeGrid(3, 2, 1.0f), 3 * 3 + 4 * 2 + 3 * 2, 2 * (3 + 2)},
        {"closed box", fx::makeBox(Point3(), Point3(1.0f, 2.0f, 3.0f)), 18, 0},
        {"closed sphere", fx::makeUvSphere(1.0f, 5, 7), 7 + 7 * 4 + 7 * 3 * 2 + 7, 0},
        {"separate triangles", fx::makeSeparateTriangles(4), 12, 12},
        {"vertices only", fx::makePointsOnly(5), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(c.mesh);
        const ClothMouseProc& s = cloth.state;
        const std::size_t v = static_cast<std::size_t>(cloth.mesh.getNumVerts());
        ASSERT_EQ(s.constraints.size(), static_cast<std::size_t>(c.edges));
        int open = 0;
        for (const EdgeConstraint& r : s.constraints) {
            open += r.openEdge ? 1 : 0;
            // Rest lengths are compared exactly, so the build must take them from the same Length
            // of the same vertex difference.
            const Point3 d = cloth.mesh.verts[r.vert0] - cloth.mesh.verts[r.vert1];
            EXPECT_EQ(r.restLength, Length(d));
            if (!r.openEdge) {
                EXPECT_NE(r.face0, r.face1);
                // Every corner of face0 is one of the edge's endpoints or opposite0, which makes
                // opposite0 face0's third corner.
                for (int k = 0; k < 3; ++k) {
                    EXPECT_TRUE(cloth.mesh.faces[r.face0].v[k] == static_cast<DWORD>(r.opposite0) ||
                                cloth.mesh.faces[r.face0].v[k] == static_cast<DWORD>(r.vert0) ||
                                cloth.mesh.faces[r.face0].v[k] == static_cast<DWORD>(r.vert1));
                }
                // A closed edge must get a finite rest angle, even on closed, curved meshes where
                // the faces meet at many different angles.
                EXPECT_TRUE(std::isfinite(r.restAngle));
            }
        }
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(s.faceNormals.size(), static_cast<std::size_t>(cloth.mesh.getNumFaces()));
        // The brush weights and the mask are sized one entry per vertex.
        for (const auto* size : {&s.brushWeights, &s.mask}) EXPECT_EQ(size->size(), v);
        // The deltas, velocities and vertex normals are sized per vertex and start zeroed, so a
        // fresh build carries no motion over.
        for (const auto* vec : {&s.deltas, &s.velocities, &s.vertexNormals}) {
            ASSERT_EQ(vec->size(), v);
            for (const Point3& p : *vec) EXPECT_EQ(p, Point3(0.0f, 0.0f, 0.0f));
        }
        // The workspace and guard buffers are sized per vertex or per record, to match the tables
        // that the solver indexes.
        EXPECT_EQ(s.work.vertexShared.size(), v);
        EXPECT_EQ(s.work.constraintSlotBase.size(), s.constraints.size());
        EXPECT_EQ(s.guard.positions.size(), v);
        EXPECT_EQ(s.guard.restAngles.size(), s.constraints.size());
    }
}

// The chunk of every record by the workspace's chunk starts, which must cover the records in order.
std::vector<int> chunkOfEachRecord(const ClothWorkspace& w, std::size_t numRecords) {
    // Each chunk's range of record indices is expanded into the chunk number. For example, starts
    // {0, 3, 5} give {0, 0, 0, 1, 1}.
    std::vector<int> chunkOf;
    // A valid layout needs at least a first start and an end.
    EXPECT_GE(w.chunkStarts.size(), 2u);
    if (w.chunkStarts.size() < 2) return chunkOf;
    EXPECT_EQ(w.chunkStarts.front(), 0);
    EXPECT_EQ(static_cast<std::size_t>(w.chunkStarts.back()), numRecords);
    // Starts must not decrease. A pair of equal starts stands for an empty chunk and adds no
    // records.
    for (std::size_t k = 0; k + 1 < w.chunkStarts.size(); ++k) {
        EXPECT_LE(w.chunkStarts[k], w.chunkStarts[k + 1]) << k;
        for (int r = w.chunkStarts[k]; r < w.chunkStarts[k + 1]; ++r) chunkOf.push_back(static_cast<int>(k));
    }
    EXPECT_EQ(chunkOf.size(), numRecords);
    // The result is padded or cut to one entry per record, so callers can index every record even
    // after an expectation above has failed.
    chunkOf.resize(numRecords, 0);
    return chunkOf;
}

// With a fixed chunk size, the starts lie at multiples of that size, clamped to the record count.
// The shared-vertex slots must then match a walk of the contributions in serial order. A 5 x 4
// grid has 69 records, so chunks of 7 start at 0, 7, ..., 63 and end at 69.
TEST(BuildClothState, EdgeStageLayoutGivesLaterChunksSlotsInRecordOrder) {
    struct Case {
        const char* name;
        Mesh mesh;
        int chunk;
        // With one record per chunk every grid vertex is reached by more than one chunk, so every
        // vertex is shared. With one chunk no vertex is shared.
        bool allShared;
        bool noneShared;
    };
    const Case cases[] = {{"one record per chunk", fx::makeGrid(5, 4, 1.0f), 1, true, false},
                          {"seven records per chunk", fx::makeGrid(5, 4, 1.0f), 7, false, false},
                          {"one chunk", fx::makeGrid(5, 4, 1.0f), 100000, false, true},
                          {"chunks chosen by the build", fx::makeGrid(60, 60, 1.0f), 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(c.mesh, c.chunk);
        const ClothWorkspace& w = cloth.state.work;
        const std::vector<EdgeConstraint>& records = cloth.state.constraints;
        // A chunk value of 0 lets the build pick the cut, so the even-spacing check applies only
        // to given sizes.
        if (c.chunk > 0) {
            EXPECT_EQ(w.constraintChunk, c.chunk);
            for (std::size_t k = 0; k < w.chunkStarts.size(); ++k) {
                EXPECT_EQ(static_cast<std::size_t>(w.chunkStarts[k]),
                          std::min(records.size(), k * static_cast<std::size_t>(c.chunk)));
            }
        }
        const std::vector<int> chunkOf = chunkOfEachRecord(w, records.size());
        std::size_t shared = 0;
        // vertexShared is a 0/1 flag per vertex, and its sum must equal the length of the
        // sharedVertices list.
        for (std::uint8_t s : w.vertexShared) shared += s;
        EXPECT_EQ(shared, w.sharedVertices.size());
        if (c.allShared) {
            EXPECT_EQ(shared, w.vertexShared.size());
        }
        if (c.noneShared) {
            EXPECT_EQ(shared, 0u);
        }
        if (!c.allShared && !c.noneShared) {
            EXPECT_GT(shared, 0u);
            EXPECT_LT(shared, w.vertexShared.size());
        }
        // vertexSlotOffsets is a prefix table with one extra entry: the slots of vertex v are
        // [offsets[v], offsets[v+1]), and the last entry is the total slot count.
        ASSERT_EQ(w.vertexSlotOffsets.size(), w.vertexShared.size() + 1);
        EXPECT_EQ(static_cast<std::size_t>(w.vertexSlotOffsets.back()), w.edgeSlots.size());
        ASSERT_EQ(w.slotPositions.size(), w.edgeSlots.size());

        // Walk the contributions in serial order. The first chunk that touches a vertex adds
        // straight; every contribution of a later chunk takes the vertex's next slot.
        std::vector<int> firstChunk(w.vertexShared.size(), -1);
        // Each vertex's cursor starts at its first slot. The cursors must end exactly at the next
        // vertex's offset.
        std::vector<int> nextSlot(w.vertexSlotOffsets.begin(), w.vertexSlotOffsets.end() - 1);
        for (std::size_t r = 0; r < records.size(); ++r) {
            const EdgeConstraint& e = records[r];
            const int chunkIndex = chunkOf[r];
            // These are the roles in the order a record contributes them: the two endpoints for
            // stretching, then for a closed edge the two opposite corners and both endpoints again
            // for bending. That is up to six roles, and bit k of the roles marks role k.
            std::vector<int> order = {e.vert0, e.vert1};
            if (!e.openEdge) order.insert(order.end(), {e.opposite0, e.opposite1, e.vert0, e.vert1});
            // The mask keeps only the role bits, so any other flags stored in the same byte do not
            // affect the comparison.
            const unsigned roles = w.constraintSharedRoles[r] & ClothWorkspace::kSlotRoles;
            // A record's slotted roles take consecutive entries of slotPositions, starting at its
            // constraintSlotBase.
            int position = w.constraintSlotBase[r];
            for (std::size_t k = 0; k < order.size(); ++k) {
                const std::size_t v = static_cast<std::size_t>(order[k]);
                if (firstChunk[v] < 0) firstChunk[v] = chunkIndex;
                // A contribution needs a slot exactly when its vertex was first touched by an
                // earlier chunk. For a closed record in a later chunk, each endpoint therefore
                // takes two slots, one for stretch and one for bend.
                const bool slotted = firstChunk[v] != chunkIndex;
                EXPECT_EQ(slotted, (roles >> k & 1u) != 0) << "record " << r << " role " << k;
                if (!slotted) continue;
                EXPECT_EQ(w.slotPositions[static_cast<std::size_t>(position++)], nextSlot[v]++);
            }
        }
        // Every slot of a vertex must be used, and a vertex has slots exactly when it is flagged
        // as shared.
        for (std::size_t v = 0; v < w.vertexShared.size(); ++v) {
            EXPECT_EQ(nextSlot[v], w.vertexSlotOffsets[v + 1]) << v;
            EXPECT_EQ(w.vertexSlotOffsets[v] != w.vertexSlotOffsets[v + 1], w.vertexShared[v] != 0) << v;
        }
    }
}

// Chunks chosen by the build: every chunk after the first begins at a seam and pays for its slots,
// so the first takes more records than the even cut and the others fewer, by about the same.
TEST(BuildClothState, BuiltChunksGiveTheFirstChunkTheRecordsTheSeamsCost) {
    // A 60 x 60 grid has 3721 vertices and 60*61*2 + 3600 = 10920 records, enough for the build to
    // cut several chunks.
    BuiltCloth cloth(fx::makeGrid(60, 60, 1.0f));
    const ClothWorkspace& w = cloth.state.work;
    const std::vector<int>& starts = w.chunkStarts;
    ASSERT_GE(starts.size(), 3u);
    // constraintChunk holds the even cut that the built chunks are measured against.
    const int even = w.constraintChunk;
    const int first = starts[1] - starts[0];
    EXPECT_GT(first, even);
    // The first chunk is larger than the even cut, but by less than a quarter of it.
    EXPECT_LT(first, even + even / 4);
    // The last chunk is skipped because it takes whatever records remain.
    for (std::size_t k = 1; k + 2 < starts.size(); ++k) {
        const int size = starts[k + 1] - starts[k];
        EXPECT_LT(size, even) << k;
        // The first chunk's excess is spread over the starts.size()-2 chunks after it, within 2
        // percent of the even cut. For example, an even cut of 1000, a first chunk of 1090 and
        // five starts give 1000 - 90/3 = 970 per middle chunk.
        EXPECT_NEAR(size, even - (first - even) / static_cast<int>(starts.size() - 2), even / 50) << k;
    }
}

// The integration's ranges, one per chunk, cover every vertex once, start whole blocks of 16 (or
// are empty at the end), and size range k after the vertices that chunk k touches last (to the nearest block).
TEST(BuildClothState, IntegrationRangesFollowTheChunksAndCoverEveryVertexOnce) {
    struct Case {
        const char* name;
        Mesh mesh;
        int chunk;
    };
    // Bare points have no records, and two loose triangles have 6 vertices, fewer than one block
    // of 16.
    const Case cases[] = {
        {"one record per chunk", fx::makeGrid(5, 4, 1.0f), 1},
        {"grid 40 x 30 in chunks of 500", fx::makeGrid(40, 30, 1.0f), 500},
        {"one chunk", fx::makeGrid(40, 30, 1.0f), 100000},
        {"chunks chosen by the build", fx::makeGrid(60, 60, 1.0f), 0},
        {"vertices only", fx::makePointsOnly(37), 0},
        {"fewer vertices than a block", fx::makeSeparateTriangles(2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(c.mesh, c.chunk);
        const ClothWorkspace& w = cloth.state.work;
        const std::vector<EdgeConstraint>& records = cloth.state.constraints;
        const int numVerts = cloth.mesh.getNumVerts();
        const std::vector<int> chunkOf = chunkOfEachRecord(w, records.size());
        const std::size_t chunks = w.chunkStarts.size() - 1;
        const std::vector<int>& b = w.integrationBounds;
        // There is one bound per chunk boundary, so range k is [b[k], b[k+1]).
        ASSERT_EQ(b.size(), chunks + 1);
        EXPECT_EQ(b.front(), 0);
        EXPECT_EQ(b.back(), numVerts);
        std::vector<int> touchedLast(chunks, 0);
        // A vertex named by no record keeps chunk 0 and so counts toward the first range.
        std::vector<int> last(static_cast<std::size_t>(numVerts), 0);
        for (std::size_t r = 0; r < records.size(); ++r) {
            const EdgeConstraint& e = records[r];
            // Records are scanned in order, so each vertex ends up holding the last chunk that
            // names it.
            for (const int v : {e.vert0, e.vert1}) last[static_cast<std::size_t>(v)] = chunkOf[r];
            if (e.openEdge) continue;
            for (const int v : {e.opposite0, e.opposite1}) last[static_cast<std::size_t>(v)] = chunkOf[r];
        }
        for (const int k : last) ++touchedLast[static_cast<std::size_t>(k)];
        int counted = 0;
        for (std::size_t k = 0; k + 1 < b.size(); ++k) {
            EXPECT_LE(b[k], b[k + 1]) << k;
            // Every inner bound falls on a whole block of 16, except a bound clamped at the vertex
            // count.
            EXPECT_TRUE(b[k + 1] % 16 == 0 || b[k + 1] == numVerts) << k;
            counted += touchedLast[k];
            // The running count of vertices that are finished by chunk k may differ from the bound
            // by at most half a block. A count of 37 allows a bound of 32, since 5 <= 8, but not
            // 48, since 11 > 8.
            EXPECT_LE(std::abs(b[k + 1] - counted), 8) << k;
        }
    }
}

// Records in the solver's order ask for the points of the next block ahead of it: every vertex a
// block names is on its list or named by the block before it in the same chunk, and the list
// names nothing else, each vertex once. Records in the table's order ask for nothing.
TEST(BuildClothState, BlocksAskAheadForTheVerticesTheirRecordsNameOnce) {
    struct Case {
        const char* name;
        Mesh mesh;
        int chunk;
        RecordOrder order;
    };
    // A chunk size of 100 is not a multiple of the block size, so the last block of each chunk
    // comes out short.
    const Case cases[] = {
        {"sorted, chunks chosen by the build", fx::makeGrid(40, 30, 1.0f), 0, RecordOrder::Spatial},
        {"sorted, chunks of 100 (blocks cut short)", fx::makeGrid(40, 30, 1.0f), 100, RecordOrder::Spatial},
        {"sorted, one record per chunk", fx::makeGrid(5, 4, 1.0f), 1, RecordOrder::Spatial},
        {"table order", fx::makeGrid(40, 30, 1.0f), 0, RecordOrder::Table},
    };
    constexpr int kBlock = ClothWorkspace::kBlockRecords;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(c.mesh, c.chunk, c.order);
        const ClothWorkspace& w = cloth.state.work;
        // In table order the build makes no prefetch tables at all.
        if (c.order == RecordOrder::Table) {
            EXPECT_TRUE(w.chunkBlockBase.empty() && w.prefetchBlockOffsets.empty() && w.prefetchVertices.empty());
            continue;
        }
        // In spatial order the records the solver walks are the reordered copy in orderedRecords,
        // so the checks read that copy and not the table.
        ASSERT_FALSE(w.recordOrder.empty());
        const std::vector<EdgeConstraint>& records = w.orderedRecords;
        const std::size_t chunks = w.chunkStarts.size() - 1;
        ASSERT_EQ(w.chunkBlockBase.size(), chunks + 1);
        // prefetchBlockOffsets is a prefix table over all blocks of all chunks: block j lists
        // prefetchVertices[offsets[j], offsets[j+1]).
        ASSERT_EQ(w.prefetchBlockOffsets.size(), static_cast<std::size_t>(w.chunkBlockBase.back()) + 1);
        ASSERT_EQ(static_cast<std::size_t>(w.prefetchBlockOffsets.back()), w.prefetchVertices.size());
        // The lambda collects the vertices that records [begin, end) name: both endpoints, plus
        // both opposite corners for a closed edge.
        const auto named = [&](int begin, int end) {
            std::set<int> vertices;
            for (int r = begin; r < end; ++r) {
                const EdgeConstraint& e = records[static_cast<std::size_t>(r)];
                vertices.insert({e.vert0, e.vert1});
                if (!e.openEdge) vertices.insert({e.opposite0, e.opposite1});
            }
            return vertices;
        };
        for (std::size_t k = 0; k < chunks; ++k) {
            std::set<int> before;
            int block = w.chunkBlockBase[k];
            // Blocks are kBlock records long but never cross a chunk's end, so every chunk starts
            // a fresh block and the lookback resets.
            for (int begin = w.chunkStarts[k]; begin < w.chunkStarts[k + 1]; begin += kBlock, ++block) {
                ASSERT_LT(block, w.chunkBlockBase[k + 1]);
                const std::set<int> now = named(begin, std::min(begin + kBlock, w.chunkStarts[k + 1]));
                std::vector<int> expected;
                // A block's list is what it names minus what the block before it in the same chunk
                // named.
                std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(expected));
                std::vector<int> listed(w.prefetchVertices.begin() + w.prefetchBlockOffsets[block],
                                        w.prefetchVertices.begin() + w.prefetchBlockOffsets[block + 1]);
                // The list is sorted because its order is free. Comparing it with a set difference
                // also rules out duplicates.
                std::sort(listed.begin(), listed.end());
                EXPECT_EQ(listed, expected) << "chunk " << k << " block " << block;
                before = now;
            }
            // The blocks of chunk k must end exactly where chunk k+1's blocks begin.
            EXPECT_EQ(block, w.chunkBlockBase[k + 1]) << k;
        }
    }
}

TEST(BuildClothState, RebuildTakesTheCurrentShapeAndMovesNoVertex) {
    BuiltCloth cloth(fx::makeGrid(4, 4, 0.5f));
    const std::vector<Point3> before = cloth.mesh.verts;
    const std::vector<EdgeConstraint> first = cloth.state.constraints;
    // Rebuilding an unchanged mesh must reproduce every rest length and rest angle bit for bit,
    // and must not move any vertex.
    cloth.state.buildClothState();
    EXPECT_EQ(cloth.mesh.verts, before);
    ASSERT_EQ(cloth.state.constraints.size(), first.size());
    for (std::size_t c = 0; c < first.size(); ++c) {
        EXPECT_EQ(cloth.state.constraints[c].restLength, first[c].restLength);
        EXPECT_EQ(cloth.state.constraints[c].restAngle, first[c].restAngle);
    }
    // Deform, leave velocities behind, and rebuild on a mesh with a different vertex count.
    cloth.mesh.verts[12].z = 1.0f;
    // Vertex 12 has been raised and a velocity left behind, to show that a rebuild takes rest data
    // from the current shape and clears motion.
    cloth.state.velocities[3] = Point3(1.0f, 0.0f, 0.0f);
    cloth.state.buildClothState();
    EXPECT_EQ(cloth.state.velocities[3], Point3(0.0f, 0.0f, 0.0f));
    bool bent = false;
    // At least one closed edge must now have a nonzero rest angle, taken from the raised vertex.
    for (const EdgeConstraint& r : cloth.state.constraints) bent |= !r.openEdge && r.restAngle != 0.0f;
    EXPECT_TRUE(bent);

    // A 2 x 1 grid has 3 x 2 = 6 vertices, so the per-vertex buffers must shrink to 6.
    cloth.mesh = fx::makeGrid(2, 1, 1.0f);
    cloth.state.buildClothState();
    EXPECT_EQ(cloth.state.deltas.size(), 6u);
    EXPECT_EQ(cloth.state.mask.size(), 6u);
}

TEST(BuildClothState, FaceCornerOutsideTheVerticesIsRejectedAndChangesNothing) {
    BuiltCloth cloth(fx::makeGrid(2, 2, 1.0f));
    const std::size_t constraints = cloth.state.constraints.size();
    const float radius = cloth.state.brushRadius;
    // Corner 1 of face 3 now names vertex 99, while the 2 x 2 grid has only 9 vertices.
    cloth.mesh.faces[3].v[1] = 99;
    try {
        cloth.state.buildClothState();
        FAIL() << "expected an error";
    } catch (const std::out_of_range& e) {
        // The message must name the function, the face and corner, and the bad vertex.
        const std::string what = e.what();
        EXPECT_NE(what.find("buildClothState"), std::string::npos) << what;
        EXPECT_NE(what.find("face 3 corner 1"), std::string::npos) << what;
        EXPECT_NE(what.find("vertex 99"), std::string::npos) << what;
    }
    // A rejected build leaves the records and the radius as they were, so the corners are checked
    // before anything is written.
    EXPECT_EQ(cloth.state.constraints.size(), constraints);
    EXPECT_EQ(cloth.state.brushRadius, radius);
    // The colour channel still has its 9 entries, so the throw comes before the mask touches the
    // channel.
    EXPECT_EQ(cloth.mesh.vertCol.size(), 9u);
}

}  // namespace
