#include "brush/Colliders.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "brush/StrokeLifecycle.h"
#include "solver/Collision.h"

namespace {

Interface* sceneOf(const ClothMouseProc& state) {
    return state.hostInterface != nullptr ? state.hostInterface : GetCOREInterface();
}

// A node's mesh for reading. A primitive converts to a new triangle object that nobody owns:
// this view deletes it; a mesh object converts to itself and stays the node's.
class ColliderMeshView {
public:
    explicit ColliderMeshView(INode* node, TimeValue t) {
        Object* obj = node->GetObjectRef();
        Object* collapsed = obj != nullptr ? obj->CollapseObject() : nullptr;
        Object* converted = collapsed != nullptr ? collapsed->ConvertToType(t, triObjectClassID) : nullptr;
        if (converted == nullptr) return;
        if (converted != collapsed && converted != obj) temp_ = converted;
        if (converted->ClassID() == triObjectClassID) mesh_ = &static_cast<TriObject*>(converted)->GetMesh();
    }
    ~ColliderMeshView() {
        if (temp_ != nullptr) temp_->DeleteMe();
    }
    ColliderMeshView(const ColliderMeshView&) = delete;
    ColliderMeshView& operator=(const ColliderMeshView&) = delete;
    const Mesh* mesh() const { return mesh_; }

private:
    Object* temp_ = nullptr;
    const Mesh* mesh_ = nullptr;
};

bool isWorkingNode(const ClothMouseProc& state, ULONG handle) {
    return state.mesh != nullptr && state.node != nullptr && state.nodeHandle == handle;
}

// Builds the structure for `handles` (all in the scene) and installs both; throws before
// anything changes.
void install(ClothMouseProc& state, std::vector<ULONG> handles) {
    Interface* ip = sceneOf(state);
    std::vector<std::unique_ptr<ColliderMeshView>> views;
    std::vector<const Mesh*> meshes;
    std::vector<ULONG> kept;
    for (ULONG h : handles) {
        INode* node = ip != nullptr ? ip->GetINodeByHandle(h) : nullptr;
        if (node == nullptr || isWorkingNode(state, h)) continue;
        auto view = std::make_unique<ColliderMeshView>(node, ip->GetTime());
        if (view->mesh() == nullptr) continue;
        meshes.push_back(view->mesh());
        views.push_back(std::move(view));
        kept.push_back(h);
    }
    auto queries = buildColliderQueries(meshes);
    state.colliders.nodes = std::move(kept);
    state.colliders.queries = std::move(queries);
    refreshCollision(state);
}

}  // namespace

ColliderRefusal addCollider(ClothMouseProc& state, INode* node) {
    Interface* ip = sceneOf(state);
    // Looked up among the scene's nodes before it is touched: a deleted node must not be read.
    const std::vector<INode*> nodes = ip != nullptr ? ip->GetNodes() : std::vector<INode*>{};
    if (node == nullptr || std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        return ColliderRefusal::NotInScene;
    if (isWorkingNode(state, node->GetHandle())) return ColliderRefusal::WorkingNode;
    {
        const ColliderMeshView view(node, ip->GetTime());
        if (view.mesh() == nullptr) return ColliderRefusal::NoMesh;
    }
    std::vector<ULONG> handles = state.colliders.nodes;
    if (std::find(handles.begin(), handles.end(), node->GetHandle()) == handles.end())
        handles.push_back(node->GetHandle());
    install(state, std::move(handles));
    return ColliderRefusal::None;
}

void clearColliders(ClothMouseProc& state) {
    std::vector<ULONG>().swap(state.colliders.nodes);
    state.colliders.queries.reset();
    refreshCollision(state);
}

void refreshCollision(ClothMouseProc& state) {
    // A working node deleted since the build leaves `mesh` dangling: it is not read then.
    prepareCollisionState(state, clothStateUsable(state) ? state.mesh : nullptr);
}

void rebuildColliders(ClothMouseProc& state) { install(state, state.colliders.nodes); }
