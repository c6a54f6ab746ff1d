// The solver's accumulator (ClothWorkspace::accum): deltas moved into it and back, and the gather
// of the edge stage's slots into the vertices that several chunks share.
#include "sdk/Parallel.h"
#include "solver/StageDetail.h"

namespace velmora::solver {

// Moves each vertex's delta into the accumulator as a Vec4 and then zeroes the delta, so
// afterwards the accumulator holds what the deltas held and the deltas start from nothing.
void loadAccumulator(ClothMouseProc& state) {
    Point3* deltas = state.deltas.data();
    Float4* accum = state.work.accum.data();
    forElementRuns(static_cast<int>(state.deltas.size()), [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            Vec4::of(deltas[v]).store(accum[v]);
            deltas[v] = Point3(0.0f, 0.0f, 0.0f);
        }
    });
}

// The reverse of loadAccumulator: each accumulator entry goes back to its delta as a point, and
// the entry is cleared to Float4{}.
void storeAccumulator(ClothMouseProc& state) {
    Point3* deltas = state.deltas.data();
    Float4* accum = state.work.accum.data();
    forElementRuns(static_cast<int>(state.deltas.size()), [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            deltas[v] = Vec4::load(accum[v]).point();
            accum[v] = Float4{};
        }
    });
}

void gatherEdgeSlots(ClothMouseProc& state) {
    Float4* accum = state.work.accum.data();
    const Float4* slots = state.work.edgeSlots.data();
    const int* vertices = state.work.sharedVertices.data();
    const int* offsets = state.work.vertexSlotOffsets.data();
    // Runs over the list of shared vertices, not over all vertices, so only those vertices'
    // accumulator entries change.
    concurrency::parallel_for_ranges(static_cast<int>(state.work.sharedVertices.size()), [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int v = vertices[i];
            // Vertex v's slots run from offsets[v] up to offsets[v + 1], so offsets is indexed by
            // vertex number and needs an entry past v.
            gatheredDelta(Vec4::load(accum[v]), slots, offsets[v], offsets[v + 1]).store(accum[v]);
        }
    });
}

}  // namespace velmora::solver
