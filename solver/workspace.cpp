// The solver's workspace, built once per cloth build: the order of the edge stage's records, its
// chunks of records and the slots of the vertices that several chunks share, the records' face corners, the
// integration's ranges, and the scales of the edge response (see ClothWorkspace for each array's meaning).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cloth/FreshArrays.h"
#include "lane/ElementMath.h"
#include "sdk/Parallel.h"
#include "solver/EdgeResponseScale.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

namespace {
using velmora::cloth::allocateFresh;

// Calls visit(vertex) for each vertex a record reads and adds into (its far corners for a
// two-face edge), once per role.
template <class Visit>
void forEachVertexOf(const EdgeConstraint& r, Visit&& visit) {
    visit(r.vert0);
    visit(r.vert1);
    if (r.openEdge) return;
    visit(r.opposite0);
    visit(r.opposite1);
}

// Records between two uses of a vertex beyond which its point and accumulator have most likely
// left the core's cache: 8192 records and the points, normals and accumulators they read take some
// 0.5 MB, half of the 1 MB each core has. A smaller mesh stays in the cache whatever its order, but
// a vertex used again further than a sixteenth of the records on (a quarter of a chunk with two
// threads) is likely named by several chunks and adds through slots; the window is never below 512
// records, so that small grids keep their order.
int reuseWindow(std::size_t numRecords) {
    return static_cast<int>(std::clamp<std::size_t>(numRecords / 16, 512, 8192));
}
// The table's order counts as scattered when more than this share of the uses of a vertex come
// further than the window after its previous use. Grids in row order reuse every vertex within
// about three rows of records (share 0 up to some 2,700 quads a row, 7M vertices); the strip order
// of the scanned head (igea.ply) has 0.033, the bunny 0.080, the CAD part (fandisk.obj) 0.020, the
// teapot 0.003 (kept: sorted it would have 0.024).
constexpr double kScatteredShare = 0.005;

// The share of the uses of vertices (but their first) that come more than reuseWindow records
// after the previous use of the same vertex, with the records taken in `order` (the table's order
// when empty). Depends on the records alone, never on the thread count.
double farReuseShare(const std::vector<EdgeConstraint>& records, const std::vector<int>& order, int numVerts) {
    const int window = reuseWindow(records.size());
    std::vector<int> lastUse(static_cast<std::size_t>(numVerts), -1);
    std::size_t reuses = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const EdgeConstraint& r = records[order.empty() ? i : static_cast<std::size_t>(order[i])];
        const int at = static_cast<int>(i);
        forEachVertexOf(r, [&](int v) {
            int& last = lastUse[static_cast<std::size_t>(v)];
            if (last >= 0) {
                ++reuses;
                far += at - last > window ? 1 : 0;
            }
            last = at;
        });
    }
    return reuses == 0 ? 0.0 : static_cast<double>(far) / static_cast<double>(reuses);
}

// Spreads the low 21 bits of x to every third bit.
std::uint64_t spreadBits(std::uint64_t x) {
    x &= 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffULL;
    x = (x | x << 16) & 0x1f0000ff0000ffULL;
    x = (x | x << 8) & 0x100f00f00f00f00fULL;
    x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
    x = (x | x << 2) & 0x1249249249249249ULL;
    return x;
}

// Bits per coordinate of the curve's cells: 2^16 cells a side are far finer than the edges of a
// mesh of millions of vertices, and each further level would cost the key's transform a step.
constexpr int kCurveBits = 16;

// The Hilbert index of a cell (kCurveBits a coordinate): Skilling's transform to the transposed
// index, then its bits interleaved, the first coordinate's highest. Unlike the Z-order curve the
// Hilbert curve never jumps, so a run of records cut from it is one connected patch and
// consecutive blocks always lie side by side.
std::uint64_t hilbertCode(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    std::uint32_t c[3] = {x, y, z};
    constexpr std::uint32_t kTop = 1u << (kCurveBits - 1);
    for (std::uint32_t q = kTop; q > 1; q >>= 1) {
        const std::uint32_t p = q - 1;
        // Coordinate i's bit set: invert c[0]'s low bits; clear: exchange them with c[i]'s.
        // Without branches, which the coordinates' bits would mispredict half the time.
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t set = 0u - ((c[i] & q) != 0 ? 1u : 0u);
            const std::uint32_t t = (c[0] ^ c[i]) & p & ~set;
            c[0] ^= (p & set) | t;
            c[i] ^= t;
        }
    }
    c[1] ^= c[0];
    c[2] ^= c[1];
    std::uint32_t t = 0;
    for (std::uint32_t q = kTop; q > 1; q >>= 1) t ^= (q - 1) & (0u - ((c[2] & q) != 0 ? 1u : 0u));
    for (std::uint32_t& v : c) v ^= t;
    return spreadBits(c[0]) << 2 | spreadBits(c[1]) << 1 | spreadBits(c[2]);
}

// The records sorted by the Hilbert index of their edge's midpoint on a grid of 2^16 cells a side
// over the midpoints' bounding cube, ties in table order: records that follow each other lie side
// by side on the surface, and so do the chunks the stage cuts them into. Midpoints that are not
// finite come last.
std::vector<int> spatialRecordOrder(const std::vector<EdgeConstraint>& records, const std::vector<Point3>& points) {
    const std::size_t n = records.size();
    std::vector<double> mid(3 * n);
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
    bool any = false;
    for (std::size_t c = 0; c < n; ++c) {
        const Point3& a = points[static_cast<std::size_t>(records[c].vert0)];
        const Point3& b = points[static_cast<std::size_t>(records[c].vert1)];
        const double m[3] = {0.5 * (double{a.x} + double{b.x}), 0.5 * (double{a.y} + double{b.y}),
                             0.5 * (double{a.z} + double{b.z})};
        const bool finite = std::isfinite(m[0]) && std::isfinite(m[1]) && std::isfinite(m[2]);
        for (int k = 0; k < 3; ++k) {
            mid[3 * c + static_cast<std::size_t>(k)] = finite ? m[k] : NAN;
            if (!finite) continue;
            lo[k] = any ? std::min(lo[k], m[k]) : m[k];
            hi[k] = any ? std::max(hi[k], m[k]) : m[k];
        }
        any = any || finite;
    }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    constexpr double kTopCell = double((1u << kCurveBits) - 1);
    const double scale = extent > 0.0 ? kTopCell / extent : 0.0;
    std::vector<std::pair<std::uint64_t, int>> keyed(n);
    // Each key on its own: in parallel, the same keys whatever the threads.
    concurrency::parallel_for_ranges(static_cast<int>(n), [&](int begin, int end) {
        for (std::size_t c = static_cast<std::size_t>(begin); c < static_cast<std::size_t>(end); ++c) {
            std::uint64_t code = ~std::uint64_t{0};
            if (!std::isnan(mid[3 * c])) {
                std::uint32_t cells[3];
                for (int k = 0; k < 3; ++k) {
                    cells[k] = static_cast<std::uint32_t>(
                        std::clamp((mid[3 * c + static_cast<std::size_t>(k)] - lo[k]) * scale, 0.0, kTopCell));
                }
                code = hilbertCode(cells[0], cells[1], cells[2]);
            }
            keyed[c] = {code, static_cast<int>(c)};
        }
    });
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order(n);
    for (std::size_t c = 0; c < n; ++c) order[c] = keyed[c].second;
    return order;
}

// The order the edge stage runs the records in (empty: the table's own). Automatic keeps the
// table's order unless it is scattered and the curve's order reuses vertices sooner.
std::vector<int> chooseRecordOrder(const std::vector<EdgeConstraint>& records, const Mesh& mesh,
                                   RecordOrder requested) {
    if (requested == RecordOrder::Table || records.empty()) return {};
    if (requested == RecordOrder::Spatial) return spatialRecordOrder(records, mesh.verts);
    const int numVerts = mesh.getNumVerts();
    const double tableShare = farReuseShare(records, {}, numVerts);
    if (!(tableShare > kScatteredShare)) return {};
    std::vector<int> order = spatialRecordOrder(records, mesh.verts);
    if (!(farReuseShare(records, order, numVerts) < tableShare)) return {};
    return order;
}

// Records per chunk of the edge stage. Every chunk boundary makes a seam of shared vertices that
// add through slots, so chunks are few: two per thread of the parallel loop, so that a thread that
// starts late can hand one over (on a 10k-vertex grid one thread took 12 % longer with 15 chunks
// than with 4, and two threads split 15 chunks 8 to 7). Large meshes get chunks of at most 2^18
// records, so that a thread slowed by other work for a while holds up no more than that, and a
// multiple of the thread count. Chunks have at least 2048 records. The chunking decides which
// additions go through slots, never the result.
int constraintChunkFor(std::size_t numConstraints, int threads) {
    constexpr std::size_t kChunksPerThread = 2;
    constexpr std::size_t kMinChunk = 2048;
    constexpr std::size_t kMaxChunk = std::size_t{1} << 18;
    const std::size_t t = static_cast<std::size_t>(std::max(1, threads));
    std::size_t chunks = std::max(kChunksPerThread * t, (numConstraints + kMaxChunk - 1) / kMaxChunk);
    chunks = (chunks + t - 1) / t * t;
    const std::size_t chunk = std::max(kMinChunk, (numConstraints + chunks - 1) / chunks);
    return static_cast<int>(std::min<std::size_t>(chunk, INT_MAX));
}

// The chunk of every record, from the chunks' starts.
std::vector<int> chunkOfRecords(const std::vector<int>& starts) {
    std::vector<int> chunkOf(static_cast<std::size_t>(starts.back()));
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        std::fill(chunkOf.begin() + starts[k], chunkOf.begin() + starts[k + 1], static_cast<int>(k));
    }
    return chunkOf;
}

// Calls visit(vertex) for each contribution of a record, in the order the edge stage makes them.
template <class Visit>
void forEachContribution(const EdgeConstraint& r, Visit&& visit) {
    visit(r.vert0);
    visit(r.vert1);
    if (r.openEdge) return;
    visit(r.opposite0);
    visit(r.opposite1);
    visit(r.vert0);
    visit(r.vert1);
}

// The first chunk that touches each vertex (-1 for a vertex no record names). A contribution from
// any later chunk takes a slot.
std::vector<int> firstChunkOfVertices(const std::vector<EdgeConstraint>& constraints, int numVerts,
                                      const std::vector<int>& chunkOf) {
    std::vector<int> firstChunk(static_cast<std::size_t>(numVerts), -1);
    for (std::size_t c = 0; c < constraints.size(); ++c) {
        forEachContribution(constraints[c], [&](int v) {
            int& first = firstChunk[static_cast<std::size_t>(v)];
            if (first < 0) first = chunkOf[c];
        });
    }
    return firstChunk;
}

// Moves the inner starts of the chunks so that every chunk costs the same, where a record costs 1
// and each contribution that goes through a slot kSlotCost more. Every chunk but the first begins
// at a seam, whose vertices take the chunk's contributions through slots (on a grid two rows of
// vertices, a dozen slots each) and gather them later; cut by records alone, the first chunk is
// the cheapest, and the thread that takes it waits for the others at the stage's end. A chunk's
// slots are counted with equal chunks and taken to move with its start (the seam does). The cost
// was measured on a 10k-vertex grid, where the first chunk then takes some 700 records more and
// the others some 240 fewer, and the two-thread drag event is 3 to 4 % faster (a scanned head with
// scattered records, where every later chunk has slots throughout, a tenth).
void balanceChunkCosts(const std::vector<EdgeConstraint>& constraints, int numVerts, std::vector<int>& starts) {
    constexpr double kSlotCost = 0.4;
    const std::size_t numChunks = starts.size() - 1;
    if (numChunks < 2) return;
    const std::vector<int> chunkOf = chunkOfRecords(starts);
    const std::vector<int> firstChunk = firstChunkOfVertices(constraints, numVerts, chunkOf);
    std::vector<double> slotCost(numChunks, 0.0);
    for (std::size_t c = 0; c < constraints.size(); ++c) {
        const int k = chunkOf[c];
        forEachContribution(constraints[c], [&](int v) {
            if (firstChunk[static_cast<std::size_t>(v)] != k) slotCost[static_cast<std::size_t>(k)] += kSlotCost;
        });
    }
    double perChunk = static_cast<double>(constraints.size());
    for (const double cost : slotCost) perChunk += cost;
    perChunk /= static_cast<double>(numChunks);
    double before = 0.0;  // records before chunk k
    for (std::size_t k = 1; k < numChunks; ++k) {
        before += std::max(0.0, perChunk - slotCost[k - 1]);
        const double start = std::min(static_cast<double>(constraints.size()), std::round(before));
        starts[k] = std::max(starts[k - 1], static_cast<int>(start));
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void throwFaceWithoutEdge(int faceIndex, int vert0, int vert1) {
    throw std::logic_error("buildClothState: face " + std::to_string(faceIndex) + " does not hold edge " +
                           std::to_string(vert0) + "-" + std::to_string(vert1) + " of the mesh's edge list");
}

// Which of the record's points (vert0, vert1, the face's far corner) each corner of a face is, for
// the edge stage's own face normals (see ClothWorkspace::constraintFaceCorners). A face repeating
// a corner has a zero normal whatever its positions.
inline std::uint16_t faceCornerCode(const Face& face, int vert0, int vert1, int farCorner, int faceIndex) {
    const DWORD* v = face.v;
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) return ClothWorkspace::kFaceNormalZero;
    unsigned code = 0;
    for (int k = 0; k < 3; ++k) {
        const int c = static_cast<int>(v[k]);
        const unsigned which = c == vert0 ? 0u : c == vert1 ? 1u : 2u;
        if (which == 2u && c != farCorner) throwFaceWithoutEdge(faceIndex, vert0, vert1);
        code |= which << (2 * k);
    }
    return static_cast<std::uint16_t>(code);
}

// The face corners of every record (see ClothWorkspace::constraintFaceCorners): face0's in the low
// byte, face1's in the high byte; both kFaceNormalZero for an open edge.
std::vector<std::uint16_t> faceCornersOf(const std::vector<EdgeConstraint>& constraints, const Mesh& mesh) {
    std::vector<std::uint16_t> corners;
    corners.reserve(constraints.size());
    for (const EdgeConstraint& r : constraints) {
        if (r.openEdge) {
            corners.push_back(ClothWorkspace::kFaceNormalZero | (ClothWorkspace::kFaceNormalZero << 8));
            continue;
        }
        const Face& face0 = mesh.faces[static_cast<std::size_t>(r.face0)];
        const Face& face1 = mesh.faces[static_cast<std::size_t>(r.face1)];
        corners.push_back(
            static_cast<std::uint16_t>(faceCornerCode(face0, r.vert0, r.vert1, r.opposite0, r.face0) |
                                       (faceCornerCode(face1, r.vert0, r.vert1, r.opposite1, r.face1) << 8)));
    }
    return corners;
}

void buildEdgeStageLayout(const std::vector<EdgeConstraint>& constraints, int numVerts, int numFaces,
                          ClothWorkspace& work) {
    const std::size_t numConstraints = constraints.size();
    // The records whose reads reach the last point or the last face normal, which have nothing
    // after them in memory.
    std::vector<int>().swap(work.lastElementRecords);
    for (std::size_t c = 0; c < numConstraints; ++c) {
        const EdgeConstraint& r = constraints[c];
        bool last = r.vert0 == numVerts - 1 || r.vert1 == numVerts - 1;
        if (!r.openEdge) {
            last = last || r.opposite0 == numVerts - 1 || r.opposite1 == numVerts - 1 || r.face0 == numFaces - 1 ||
                   r.face1 == numFaces - 1;
        }
        if (last) work.lastElementRecords.push_back(static_cast<int>(c));
    }

    const int chunk = work.requestedChunk > 0 ? work.requestedChunk
                                              : constraintChunkFor(numConstraints, velmora::parallel::maxThreads());
    work.constraintChunk = chunk;
    // Chunks of `chunk` records, moved by cost unless the size was asked for.
    const std::size_t numChunks = std::max<std::size_t>(
        1, (numConstraints + static_cast<std::size_t>(chunk) - 1) / static_cast<std::size_t>(chunk));
    allocateFresh(work.chunkStarts, numChunks + 1, 0);
    for (std::size_t k = 1; k <= numChunks; ++k) {
        work.chunkStarts[k] = static_cast<int>(std::min(numConstraints, k * static_cast<std::size_t>(chunk)));
    }
    if (work.requestedChunk <= 0) balanceChunkCosts(constraints, numVerts, work.chunkStarts);
    const std::vector<int> chunkOf = chunkOfRecords(work.chunkStarts);

    const std::vector<int> firstChunk = firstChunkOfVertices(constraints, numVerts, chunkOf);
    // A contribution takes a slot when it comes from a chunk after its vertex's first one.
    const auto slotted = [&](std::size_t c, int v) {
        return firstChunk[static_cast<std::size_t>(v)] != chunkOf[c];
    };

    // Roles and slot counts per record and per vertex, and the last chunk that touches each vertex
    // (chunk 0 for a vertex no record names).
    allocateFresh(work.constraintSlotBase, numConstraints, 0);
    allocateFresh(work.constraintSharedRoles, numConstraints, std::uint8_t{0});
    std::vector<int> slotsOfVertex(static_cast<std::size_t>(numVerts), 0);
    std::vector<int> lastChunk(static_cast<std::size_t>(numVerts), 0);
    std::size_t slotCount = 0;
    for (std::size_t c = 0; c < numConstraints; ++c) {
        if (slotCount > static_cast<std::size_t>(INT_MAX) - 6) {
            throw std::length_error("buildClothState: " + std::to_string(numConstraints) +
                                    " edges are more than the edge stage can index");
        }
        work.constraintSlotBase[c] = static_cast<int>(slotCount);
        unsigned role = 0;
        unsigned roles = 0;
        forEachContribution(constraints[c], [&](int v) {
            if (slotted(c, v)) {
                roles |= 1u << role;
                ++slotCount;
                ++slotsOfVertex[static_cast<std::size_t>(v)];
            }
            lastChunk[static_cast<std::size_t>(v)] = chunkOf[c];
            ++role;
        });
        const EdgeConstraint& r = constraints[c];
        if (!r.openEdge &&
            (r.opposite0 == r.vert0 || r.opposite0 == r.vert1 || r.opposite1 == r.vert0 || r.opposite1 == r.vert1)) {
            roles |= ClothWorkspace::kCornerOnEdge;
        }
        work.constraintSharedRoles[c] = static_cast<std::uint8_t>(roles);
    }
    allocateFresh(work.edgeSlots, slotCount, Float4{});

    // How many vertices each chunk touches last sizes its range of the integration.
    std::vector<int> touchedLast(numChunks, 0);
    for (const int k : lastChunk) ++touchedLast[static_cast<std::size_t>(k)];
    allocateFresh(work.integrationBounds, numChunks + 1, 0);
    long long vertices = 0;
    for (std::size_t k = 1; k < numChunks; ++k) {
        vertices += touchedLast[k - 1];
        const long long nearest = (vertices + 8) / 16 * 16;
        work.integrationBounds[k] = static_cast<int>(std::min<long long>(numVerts, nearest));
    }
    work.integrationBounds[numChunks] = numVerts;

    // Slots grouped by vertex (offsets by a counting pass), each vertex's in record order; every
    // slotted contribution learns its slot's position.
    std::vector<int>().swap(work.sharedVertices);
    allocateFresh(work.vertexShared, static_cast<std::size_t>(numVerts), std::uint8_t{0});
    allocateFresh(work.vertexSlotOffsets, static_cast<std::size_t>(numVerts) + 1, 0);
    for (int v = 0; v < numVerts; ++v) {
        const std::size_t i = static_cast<std::size_t>(v);
        work.vertexShared[i] = slotsOfVertex[i] > 0 ? 1 : 0;
        if (work.vertexShared[i]) work.sharedVertices.push_back(v);
        work.vertexSlotOffsets[i + 1] = work.vertexSlotOffsets[i] + slotsOfVertex[i];
    }
    allocateFresh(work.slotPositions, slotCount, 0);
    std::vector<int> cursor(work.vertexSlotOffsets.begin(), work.vertexSlotOffsets.end() - 1);
    std::size_t next = 0;
    for (std::size_t c = 0; c < numConstraints; ++c) {
        forEachContribution(constraints[c], [&](int v) {
            if (!slotted(c, v)) return;
            work.slotPositions[next++] = cursor[static_cast<std::size_t>(v)]++;
        });
    }
}
// The vertices each block asks for ahead of it (see EdgeStageLayout::prefetchVertices): a record
// names its vertices in the order the stage reads them, and a vertex listed once for a block, or
// named by the block before it, is not listed again.
void buildBlockPrefetches(const std::vector<EdgeConstraint>& records, int numVerts, ClothWorkspace& work) {
    constexpr int kBlock = ClothWorkspace::kBlockRecords;
    const std::size_t numChunks = work.chunkStarts.size() - 1;
    allocateFresh(work.chunkBlockBase, numChunks + 1, 0);
    for (std::size_t k = 0; k < numChunks; ++k) {
        const int chunkRecords = work.chunkStarts[k + 1] - work.chunkStarts[k];
        work.chunkBlockBase[k + 1] = work.chunkBlockBase[k] + (chunkRecords + kBlock - 1) / kBlock;
    }
    const std::size_t numBlocks = static_cast<std::size_t>(work.chunkBlockBase[numChunks]);
    allocateFresh(work.prefetchBlockOffsets, numBlocks + 1, 0);
    std::vector<int>().swap(work.prefetchVertices);
    // The block that last named each vertex, as a global block index; -1 for none.
    std::vector<int> lastBlock(static_cast<std::size_t>(numVerts), -1);
    for (std::size_t k = 0; k < numChunks; ++k) {
        const int base = work.chunkBlockBase[k];
        for (int begin = work.chunkStarts[k], j = 0; begin < work.chunkStarts[k + 1]; begin += kBlock, ++j) {
            const int block = base + j;
            const int end = std::min(work.chunkStarts[k + 1], begin + kBlock);
            for (int c = begin; c < end; ++c) {
                forEachVertexOf(records[static_cast<std::size_t>(c)], [&](int v) {
                    int& last = lastBlock[static_cast<std::size_t>(v)];
                    const bool seen = last == block || (j > 0 && last == block - 1);
                    if (!seen) work.prefetchVertices.push_back(v);
                    last = block;
                });
            }
            work.prefetchBlockOffsets[static_cast<std::size_t>(block) + 1] =
                static_cast<int>(work.prefetchVertices.size());
        }
    }
}

// Edge-record counts and the scales of the edge response for the current settings; the arrays
// are sized here so that a change of settings later refills them without allocating.
void buildEdgeScales(const std::vector<EdgeConstraint>& constraints, int numVerts, const BrushSettings& settings,
                     ClothWorkspace& work) {
    const std::size_t n = static_cast<std::size_t>(numVerts);
    allocateFresh(work.edgeRecordCount, n, 0);
    for (const EdgeConstraint& r : constraints) {
        ++work.edgeRecordCount[static_cast<std::size_t>(r.vert0)];
        ++work.edgeRecordCount[static_cast<std::size_t>(r.vert1)];
    }
    allocateFresh(work.edgeScale, n, 1.0f);
    allocateFresh(work.scaledVertices, n, 0);
    allocateFresh(work.heldDeltas, n, Float4{});
    work.scaledCount = 0;
    work.scalesValid = false;
    if (settings.iterations <= 0) return;  // no solver call runs; the next one fills them
    const float step = 1.0f / static_cast<float>(settings.iterations);
    velmora::solver::fillEdgeScales(work, velmora::solver::stiffnessFor(settings.iterations, settings.clothStrength),
                                    step, settings.damping, settings.bendiness);
}
}  // namespace

void prepareSolverWorkspace(ClothMouseProc& state) {
    ClothWorkspace& work = state.work;
    const int numVerts = state.mesh->getNumVerts();
    const int numFaces = state.mesh->getNumFaces();
    // Stages refuse the state until the face corners are in place again.
    std::vector<std::uint16_t>().swap(work.constraintFaceCorners);
    std::vector<int>().swap(work.recordOrder);
    std::vector<EdgeConstraint>().swap(work.orderedRecords);
    std::vector<int> order = chooseRecordOrder(state.constraints, *state.mesh, work.requestedOrder);
    std::vector<EdgeConstraint> ordered;
    if (!order.empty()) {
        ordered.reserve(order.size());
        velmora::cloth::preferHugePages(ordered.data(), order.size() * sizeof(EdgeConstraint));
        for (const int c : order) ordered.push_back(state.constraints[static_cast<std::size_t>(c)]);
    }
    const std::vector<EdgeConstraint>& records = order.empty() ? state.constraints : ordered;
    std::vector<std::uint16_t> faceCorners = faceCornersOf(records, *state.mesh);
    allocateFresh(work.accum, static_cast<std::size_t>(numVerts), Float4{});
    buildEdgeStageLayout(records, numVerts, numFaces, work);
    if (!order.empty()) {
        buildBlockPrefetches(records, numVerts, work);
    } else {
        std::vector<int>().swap(work.chunkBlockBase);
        std::vector<int>().swap(work.prefetchBlockOffsets);
        std::vector<int>().swap(work.prefetchVertices);
    }
    buildEdgeScales(records, numVerts, state.settings, work);
    work.recordOrder.swap(order);
    work.orderedRecords.swap(ordered);
    work.constraintFaceCorners.swap(faceCorners);
}

namespace velmora::solver {

EdgeConstraint* stageRecords(ClothMouseProc& state) {
    return state.work.recordOrder.empty() ? state.constraints.data() : state.work.orderedRecords.data();
}

void loadRecordRestValues(ClothMouseProc& state) {
    if (state.work.recordOrder.empty()) return;
    const int* order = state.work.recordOrder.data();
    const EdgeConstraint* table = state.constraints.data();
    EdgeConstraint* own = state.work.orderedRecords.data();
    forElementRuns(static_cast<int>(state.work.recordOrder.size()), [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const EdgeConstraint& r = table[order[i]];
            own[i].restLength = r.restLength;
            own[i].restAngle = r.restAngle;
        }
    });
}

void storeRecordRestAngles(ClothMouseProc& state) {
    if (state.work.recordOrder.empty()) return;
    const int* order = state.work.recordOrder.data();
    EdgeConstraint* table = state.constraints.data();
    const EdgeConstraint* own = state.work.orderedRecords.data();
    forElementRuns(static_cast<int>(state.work.recordOrder.size()), [=](int begin, int end) {
        for (int i = begin; i < end; ++i) table[order[i]].restAngle = own[i].restAngle;
    });
}

}  // namespace velmora::solver
