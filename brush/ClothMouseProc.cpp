// ClothMouseProc's construction, destruction and build: the mouse procedure's cursors, and the
// whole cloth state built from the working mesh by the cloth, the solver and the stroke guard in
// turn.
#include "cloth/ClothMouseProc.h"

#include <cstddef>
#include <vector>

#include "brush/Colliders.h"
#include "cloth/ClothBuild.h"
#include "cloth/FreshArrays.h"
#include "sdk/HostRelease.h"
#include "solver/Area.h"
#include "solver/Solver.h"

namespace {
HCURSOR loadPointCursor() {
#if MAX_RELEASE == 18000
    // This host release has no cursor library of its own: the system's hand stands in.
    return LoadCursor(nullptr, IDC_HAND_ID);
#else
    return MaxSDK::LoadMouseCursor(155);
#endif
}

HCURSOR loadDragCursor() {
#if MAX_RELEASE == 18000
    return LoadCursor(nullptr, IDC_CROSS_ID);
#else
    return MaxSDK::LoadMouseCursor(153);
#endif
}

// Frees a vector's storage now (clear() would keep it).
template <class T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}
}  // namespace

ClothMouseProc::ClothMouseProc()
    : hostInterface(GetCOREInterface()), pointCursor(loadPointCursor()), dragCursor(loadDragCursor()) {}

ClothMouseProc::~ClothMouseProc() {
    if (pointCursor) DestroyCursor(pointCursor);
    pointCursor = nullptr;
    if (dragCursor) DestroyCursor(dragCursor);
    dragCursor = nullptr;
    release(mask);
    release(vertexNormals);
    release(faceNormals);
    release(velocities);
    release(constraints);
    release(deltas);
    release(brushWeights);
}

void ClothMouseProc::buildClothState() {
    buildClothArrays(*this);
    prepareSolverWorkspace(*this);
    // The simulation area's lists exist only while an area is set: a Global cloth pays nothing.
    if (area.mode != SimulationAreaMode::Global) {
        prepareSimulationArea(*this);
    } else {
        releaseSimulationArea(*this);
    }
    // The stroke guard copies these before every drag event; sized here so that no event allocates.
    using velmora::cloth::allocateFresh;
    const std::size_t numVerts = static_cast<std::size_t>(mesh->getNumVerts());
    const Point3 zero(0.0f, 0.0f, 0.0f);
    allocateFresh(guard.positions, numVerts, zero);
    allocateFresh(guard.velocities, numVerts, zero);
    allocateFresh(guard.mask, numVerts, 0.0f);
    allocateFresh(guard.restLengths, constraints.size(), 0.0f);
    allocateFresh(guard.restAngles, constraints.size(), 0.0f);
    guard.revertedEvents = 0;
    initMask();
    rebuildColliders(*this);  // the colliders' meshes as they are now, and the stage's memory
}
