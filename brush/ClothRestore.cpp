#include "brush/ClothRestore.h"

#include <cstddef>

#include "brush/ClothSnapshot.h"
#include "brush/StrokeLifecycle.h"

ClothRestore::ClothRestore(ClothMouseProc* ownerProc) : owner(ownerProc) {
    if (owner == nullptr || owner->mesh == nullptr) return;
    snapshotMesh = owner->mesh;
    snapshotNode = owner->node;
    snapshotNodeHandle = owner->nodeHandle;
    takeClothSnapshot(*owner, undo, false);
}

ClothRestore::~ClothRestore() = default;

bool ClothRestore::matchesOwner() const {
    if (owner == nullptr || snapshotMesh == nullptr) return false;
    // The owner may since have been rebuilt on another object, or the object may be gone; only
    // the very cloth the snapshot came from, with unchanged counts, can take it back.
    if (owner->mesh != snapshotMesh || owner->node != snapshotNode || owner->nodeHandle != snapshotNodeHandle) {
        return false;
    }
    if (!clothStateUsable(*owner)) return false;
    return static_cast<std::size_t>(owner->mesh->getNumVerts()) == undo.positions.size() &&
           owner->constraints.size() == undo.restLengths.size();
}

void ClothRestore::Restore(int /*isUndo*/) {
    if (owner == nullptr || undo.positions.empty()) return;
    if (!matchesOwner()) return;
    takeClothSnapshot(*owner, redo, false);
    putBackClothSnapshot(*owner, undo);
    owner->notifyMeshChanged();
}

void ClothRestore::Redo() {
    if (owner == nullptr || redo.positions.empty()) return;
    // The redo copy was taken by the undo that filled it, at the counts matchesOwner checks.
    if (!matchesOwner()) return;
    putBackClothSnapshot(*owner, redo);
    owner->notifyMeshChanged();
}

MSTR ClothRestore::Description() { return _M(" Cloth State"); }
