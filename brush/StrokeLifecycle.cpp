#include "brush/StrokeLifecycle.h"

#include "cloth/ClothBuild.h"
#include "sdk/Hold.h"

bool clothStateUsable(const ClothMouseProc& state) {
    if (state.mesh == nullptr || state.node == nullptr || state.hostInterface == nullptr) return false;
    // The handle lookup comes first: a deleted node must not be dereferenced, and handles are
    // never reused, so a match proves `node` is still alive.
    if (state.hostInterface->GetINodeByHandle(state.nodeHandle) != state.node) return false;
    const auto* tri = dynamic_cast<const TriObject*>(state.node->GetObjectRef());
    if (tri == nullptr || &tri->mesh != state.mesh) return false;
    // Anything that changed the mesh's topology since the build would send every per-vertex loop
    // out of bounds.
    return clothArraysMatchMesh(state);
}

void closeOpenStroke(ClothMouseProc& state) {
    if (!state.strokeOpen) return;
    theHold.Accept(_M("ClothStroke"));
    state.strokeOpen = false;
}
