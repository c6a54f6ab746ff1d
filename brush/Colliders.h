#pragma once
// The brush's side of the colliders: the node list kept in the cloth state, read into the solver's
// query structure when a collider is added and at every build of the cloth.
#include "cloth/ClothMouseProc.h"

enum class ColliderRefusal { None, NotInScene, WorkingNode, NoMesh };

// Adds `node` (once; adding it again reads its mesh again) and rebuilds the query structure. A node
// not in the scene, the working node of the built cloth, or a node whose object cannot become a
// triangle mesh is refused, and nothing changes. The node's object is only read, never replaced.
ColliderRefusal addCollider(ClothMouseProc& state, INode* node);
// No colliders: the structure and the per-vertex memory are released.
void clearColliders(ClothMouseProc& state);
// The thickness in force and the stage's arrays for the cloth as it stands (none when the working
// node or its mesh is gone), the memory cleared: after a change of the thickness.
void refreshCollision(ClothMouseProc& state);
// Reads every collider node's mesh again, dropping the nodes that are gone or have become the
// working node, then sizes the collision stage's arrays for the cloth (prepareCollisionState).
// Part of buildClothState. On an exception the list is as before and nothing is built.
void rebuildColliders(ClothMouseProc& state);
