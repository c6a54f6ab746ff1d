// The brush move: every vertex follows the move vector by its eased brush weight.
#include "solver/Solver.h"
#include "solver/StageDetail.h"

namespace velmora::solver {
void addMoveToAccumulator(ClothMouseProc& state, const Point3& moveVector) {
    Float4* accum = state.work.accum.data();
    const float* weights = state.brushWeights.data();
    const Vec4 move = Vec4::of(moveVector);
    forElementRuns(static_cast<int>(state.deltas.size()), [=](int begin, int end) {
        for (int v = begin; v < end; ++v) addMove(Vec4::load(accum[v]), move, weights[v]).store(accum[v]);
    });
}
}  // namespace velmora::solver

void applyMoveFalloff(ClothMouseProc& state, const Point3& moveVector) {
    using namespace velmora::solver;
    if (!stateMatchesMesh(state)) return;
    loadAccumulator(state);
    addMoveToAccumulator(state, moveVector);
    storeAccumulator(state);
}
