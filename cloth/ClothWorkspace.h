#pragma once
// Working buffers of the solver and of the stroke guard. Sized once at the build so that no drag
// event allocates.
#include <cstdint>
#include <vector>

#include "lane/Float4.h"
#include "sdk/Point3.h"

struct EdgeConstraint;  // cloth/ClothMouseProc.h

// The solver's workspace, in three parts by lifetime. The cloth state owns it (so that no drag
// event allocates); the solver fills it (prepareSolverWorkspace, solver/workspace.cpp) and is the
// only one to read it.
//
// The order of the records is the solver's own. Where the edge table's order jumps across the
// surface (the triangle strips of a scan), the build sorts a copy of the records along a
// space-filling curve so that consecutive records share vertices; the stage runs the copy, and
// every solver call first takes the rest values from `constraints` and ends by writing the rest
// angles back, so that `constraints` always holds them in the table's order. A serial loop over the
// same order gives the same bits.
//
// How the edge stage adds into the accumulator. The records are cut into chunks of consecutive
// records; the chunks run in parallel and each runs its records in index order. The first chunk
// that touches a vertex (as vert0, vert1, opposite0 or opposite1) adds straight into its
// accumulator, in the order a serial loop would. A later chunk's contributions to the same vertex
// come after all of those in the serial order: they go into slots of their own, which a gather
// adds afterwards in record order, again the serial order. So the result is the serial loop's, bit
// for bit, whatever the number of threads and the chunk size.

// Which order the build gives the edge stage's records.
enum class RecordOrder {
    Automatic,  // the table's order unless it is scattered (see recordOrder)
    Table,      // the edge table's own order
    Spatial,    // sorted along the curve whatever the table's order
};

// Built once per cloth build, from the records and the thread count; read-only afterwards (but
// for the rest values of orderedRecords, which every solver call refreshes).
struct EdgeStageLayout {
    // The edge stage's record i is constraints[recordOrder[i]], held in orderedRecords[i]; both
    // empty when the stage runs `constraints` in the table's order. The order depends on the mesh
    // alone (never on the thread count), so the results do too. Every per-record array below is in
    // the stage's order.
    std::vector<int> recordOrder;
    std::vector<EdgeConstraint> orderedRecords;
    // Records per chunk as chosen (or as requested by ClothWorkspace::requestedChunk).
    int constraintChunk = 1;
    // Chunk k is records [chunkStarts[k], chunkStarts[k + 1]); chunks after the first, which begin
    // at a seam of shared vertices, take fewer records unless the size was requested.
    std::vector<int> chunkStarts;
    // Per vertex: 1 when a chunk after its first one touches it (it has slots), else 0.
    std::vector<std::uint8_t> vertexShared;
    // Per record: bit k (k < 6) set when its k-th contribution goes to a slot; kCornerOnEdge set
    // when a far corner is one of the edge's ends (a degenerate face). 0 takes the short path.
    static constexpr std::uint8_t kSlotRoles = 0x3f;
    static constexpr std::uint8_t kCornerOnEdge = 0x40;
    std::vector<std::uint8_t> constraintSharedRoles;
    // Per record: where its slotted contributions' positions start in slotPositions. The order of a
    // record's contributions: vert0 += stretch, vert1 -= stretch, opposite0 -= push0,
    // opposite1 -= push1, vert0 += edge push, vert1 += edge push (open edges the first two only).
    std::vector<int> constraintSlotBase;
    // Per slotted contribution, in record order: its slot's index in SolverScratch::edgeSlots.
    std::vector<int> slotPositions;
    // Vertex v's slots are edgeSlots[vertexSlotOffsets[v] .. vertexSlotOffsets[v + 1]), in record order.
    std::vector<int> vertexSlotOffsets;
    // The vertices with slots, ascending.
    std::vector<int> sharedVertices;
    // Per record: which of its points (0 vert0, 1 vert1, 2 the far corner) corner k of face0 (low
    // byte, bits 2k, 2k + 1) and of face1 (high byte) is, so that the edge stage makes each face's
    // normal from the same corner as the face-normal stage; kFaceNormalZero for no normal.
    static constexpr std::uint16_t kFaceNormalZero = 0x40;
    std::vector<std::uint16_t> constraintFaceCorners;
    // The records that read the mesh's last point or last face normal, ascending: a 16-byte load of
    // those would read past the array, so only their blocks check indices.
    std::vector<int> lastElementRecords;
    // The integration's vertex range of chunk k: [integrationBounds[k], integrationBounds[k + 1]),
    // as many vertices as chunk k touches last, so that the thread that ran the chunk mostly finds
    // them in its cache. Starts at multiples of 16 or the vertex count; only the timing depends on it.
    std::vector<int> integrationBounds;
    // Per vertex: the number of records naming it as vert0 or vert1 (the stabilisation's n_v).
    std::vector<int> edgeRecordCount;
    // Records the edge stage takes at a time; its blocks start at each chunk's first record.
    static constexpr int kBlockRecords = 64;
    // When the records run in the solver's order (recordOrder not empty), the points and
    // accumulator entries each block asks for ahead of it: block j of chunk k lists
    // prefetchVertices[prefetchBlockOffsets[b] .. prefetchBlockOffsets[b + 1]) with
    // b = chunkBlockBase[k] + j, the vertices its records name that block j - 1 of the chunk does
    // not (those are in the cache already). All three empty otherwise; only the timing depends on them.
    std::vector<int> chunkBlockBase;
    std::vector<int> prefetchBlockOffsets;
    std::vector<int> prefetchVertices;
};

// The stabilisation's per-vertex scales (rule in solver/EdgeResponseScale.h), refilled when the
// stiffness, step, damping or bendiness differ from those stored with them; sized at the build.
struct EdgeScaleCache {
    // Per vertex: the scale of its summed edge response, exactly 1 for an untouched vertex.
    std::vector<float> edgeScale;
    // The first scaledCount entries: the vertices whose scale is below 1, ascending.
    std::vector<int> scaledVertices;
    int scaledCount = 0;
    // The settings the scales belong to; scalesValid false until the first fill.
    float scaleStiffness = 0.0f;
    float scaleStep = 0.0f;
    float scaleDamping = 0.0f;
    float scaleBendiness = 0.0f;
    bool scalesValid = false;
};

// Scratch of one solver call, sized at the build; no value survives from one call to the next.
struct SolverScratch {
    // Per vertex: its contributions (move, pressure, stretch, bending) while the iterations run,
    // `deltas` in padded form; all zero at a call's start and end.
    std::vector<Float4> accum;
    // The edge stage's slots (see EdgeStageLayout), rewritten every iteration.
    std::vector<Float4> edgeSlots;
    // Per scaled vertex: its delta set aside while the edge stage runs.
    std::vector<Float4> heldDeltas;
};

struct ClothWorkspace : EdgeStageLayout, EdgeScaleCache, SolverScratch {
    // Records per chunk for the next build; 0 chooses by the record count and the threads. Only
    // the share of work that goes through slots depends on it, never the result.
    int requestedChunk = 0;
    // Record order for the next build. The result depends on it (sums round in record order).
    RecordOrder requestedOrder = RecordOrder::Automatic;
};

// A copy of the cloth's shape: what a stroke changes (brush/ClothSnapshot.h takes and puts back
// one). The undo record keeps two; the stroke guard keeps one, with the velocities.
struct ClothSnapshot {
    std::vector<Point3> positions;
    std::vector<Point3> velocities;  // empty when not kept: put back as zero
    std::vector<float> restLengths;  // per edge record
    std::vector<float> restAngles;   // per edge record
    std::vector<float> mask;
};

// Copies of everything a drag event may change, taken before the event so that an event that
// produces a non-finite value can be put back.
struct StrokeGuardBuffers : ClothSnapshot {
    // Length of the brush move the event applies in each iteration (0 when it moves nothing): the
    // explosion guard's bound grows with it. Set by the stroke step, cleared before every event.
    float eventMoveLength = 0.0f;
    // Drag events put back since the last build.
    int revertedEvents = 0;
};
