#pragma once
// Working buffers of the solver and of the stroke guard. Sized once at the build so that no drag
// event allocates.
#include <cstdint>
#include <vector>

#include "sdk/Point3.h"

// A Point3 and an unused fourth lane on a 16-byte boundary: one vector instruction loads, adds
// or stores a whole contribution. The fourth lane is always zero.
struct alignas(16) Float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// Layout of the edge stage's additions into the accumulator, fixed at the build.
//
// The constraints are cut into chunks of consecutive records; the edge stage runs the chunks in
// parallel and each chunk its records in index order. The first chunk that
// touches a vertex (as vert0, vert1, opposite0 or opposite1) adds straight into its accumulator,
// in the order a serial loop would. A later chunk's contributions to the same vertex come after
// all of those in the serial order: they are written into slots of their own, and a gather adds
// them afterwards in record order, again the serial order. So the result is the serial loop's, bit
// for bit, whatever the number of threads and whatever the chunk size, which the build chooses
// from the record count and the number of threads the parallel loop has.
struct ClothWorkspace {
    // The solver's accumulator of each vertex's contributions (move, pressure, stretch, bending)
    // while it runs its iterations: `deltas` in a padded form. A call starts and ends with it
    // all zero, as `deltas`.
    std::vector<Float4> accum;
    // Records per chunk to use at the next build; 0 chooses by the record count and the threads.
    // Only the share of work that goes through slots depends on it, never the result.
    int requestedChunk = 0;
    // Records per chunk as chosen (or requested) at the build. Chunk k is the records
    // [chunkStarts[k], chunkStarts[k + 1]): every constraintChunk records when the size was
    // requested; otherwise the inner starts are moved so that chunks after the first, which begin at
    // a seam of shared vertices, take fewer records (see balanceChunkCosts).
    int constraintChunk = 1;
    std::vector<int> chunkStarts;
    // 1 for a shared vertex (one with slots: a chunk after its first one touches it), else 0.
    std::vector<std::uint8_t> vertexShared;
    // Per record, bit k (k < 6) set when its k-th contribution (order below) goes to a slot, and
    // kCornerOnEdge set for a two-face record whose far corner is one of the edge's ends (a
    // degenerate face); 0 for most records, which then take the edge stage's short path straight
    // into the accumulator.
    static constexpr std::uint8_t kSlotRoles = 0x3f;
    static constexpr std::uint8_t kCornerOnEdge = 0x40;
    std::vector<std::uint8_t> constraintSharedRoles;
    // The positions in edgeSlots of record c's slotted contributions, in the order the record
    // makes them (vert0 += stretch, vert1 -= stretch, opposite0 -= push0, opposite1 -= push1,
    // vert0 += edge push, vert1 += edge push; open edges the first two only), start at
    // slotPositions[constraintSlotBase[c]]. A slot holds the value to add: subtractions are stored
    // negated, which changes no bit.
    std::vector<int> constraintSlotBase;
    std::vector<int> slotPositions;
    // The slots of vertex v, in record order: edgeSlots[vertexSlotOffsets[v] ..
    // vertexSlotOffsets[v + 1]), empty for a vertex that is not shared. sharedVertices lists the
    // vertices with slots.
    std::vector<Float4> edgeSlots;
    std::vector<int> vertexSlotOffsets;
    std::vector<int> sharedVertices;
    // Per record, the corners of its two faces for the normals the edge stage makes itself: for
    // face0 in the low byte and face1 in the high byte, bits 2k and 2k + 1 tell which point corner
    // k of the face is (0 vert0, 1 vert1, 2 the face's far corner: opposite0 or opposite1), so that
    // the stage forms the face's edge vectors from the same corner as the face-normal stage does.
    // kFaceNormalZero marks a face without a normal (an open edge's, or one repeating a corner).
    static constexpr std::uint16_t kFaceNormalZero = 0x40;
    std::vector<std::uint16_t> constraintFaceCorners;
    // The records that read the mesh's last point or the last face normal (as vert0, vert1,
    // opposite0 or opposite1; face0 or face1), in ascending order. A 16-byte load of those reads
    // past the end of the array, so only blocks of records holding one of them check their
    // indices first.
    std::vector<int> lastElementRecords;
    // The integration's vertex ranges, one per chunk (one for a mesh without records): range k is
    // [integrationBounds[k], integrationBounds[k + 1]) and holds as many vertices as there are
    // whose last contribution comes from chunk k. The integration runs them through the same
    // parallel loop as the chunks, which then mostly hands range k to the thread that ran chunk k:
    // where records follow the vertex order, that thread finds the vertices' deltas and slots in
    // its own cache. Integrated by the other thread, the slots of the seam between the two threads'
    // chunks made a 10k-vertex grid's edge stage an eighth slower. Ranges start at multiples of
    // 16 or at the vertex count; only the timing depends on them.
    std::vector<int> integrationBounds;

    // Stabilisation of the edge response (rule in solver/EdgeResponseScale.h). Per vertex: the
    // number of edge records naming it as vert0 or vert1, and the scale of its summed edge
    // response (exactly 1 for an untouched vertex). scaledVertices lists the first scaledCount
    // vertices whose scale is below 1, and heldDeltas keeps their deltas aside while the edge
    // stage runs. The scales belong to the stiffness, step, damping and bendiness stored with them.
    std::vector<int> edgeRecordCount;
    std::vector<float> edgeScale;
    std::vector<int> scaledVertices;
    std::vector<Float4> heldDeltas;
    int scaledCount = 0;
    float scaleStiffness = 0.0f;
    float scaleStep = 0.0f;
    float scaleDamping = 0.0f;
    float scaleBendiness = 0.0f;
    bool scalesValid = false;
};

// Copies of everything a drag event may change, taken before the event so that an event that
// produces a non-finite value can be put back.
struct StrokeGuardBuffers {
    std::vector<Point3> positions;
    std::vector<Point3> velocities;
    std::vector<float> restLengths;
    std::vector<float> restAngles;
    std::vector<float> mask;
};
