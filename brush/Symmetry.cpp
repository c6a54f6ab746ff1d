#include "brush/Symmetry.h"

#include <algorithm>
#include <vector>

#include "cloth/Symmetry.h"
#include "solver/Mirror.h"
#include "solver/Solver.h"

void weighBrush(ClothMouseProc& state) {
    if (state.symmetryAxes != 0) {
        computeMirroredBrushWeights(state);
    } else {
        computeBrushWeights(state);
    }
}

void markStrokeMirrorPlanes(ClothMouseProc& state) {
    if (state.symmetryAxes == 0 || state.mesh == nullptr) return;
    // The box of the positions as they are now (the mesh's cached box may be older). Once per
    // stroke, on the calling thread: min and max are the same in any order.
    const std::vector<Point3>& verts = state.mesh->verts;
    if (verts.empty()) return;
    Point3 low = verts.front(), high = verts.front();
    for (const Point3& p : verts) {
        low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    markMirrorPlanes(state, kOnPlaneShare * Length(high - low));
}
