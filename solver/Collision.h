#pragma once
// Collision of the cloth with the meshes of other nodes (the colliders). The query structure is
// built outside the drag events (when a collider is added and at every build of the cloth); the
// stage runs after the integration of every iteration.
#include <memory>
#include <vector>

#include "cloth/ClothMouseProc.h"
#include "sdk/Mesh.h"

// The query structure over these meshes, in their own coordinates (copied: the nodes keep theirs).
// Null for an empty list. Faces naming a missing vertex are skipped. Throws std::bad_alloc, and
// std::runtime_error when the geometry library cannot be started.
std::shared_ptr<const ColliderQueries> buildColliderQueries(const std::vector<const Mesh*>& meshes);
int colliderCount(const ColliderQueries& queries);
// Closed: every edge of the collider has exactly two faces. Only a closed collider has an inside.
bool colliderClosed(const ColliderQueries& queries, int index);

// The thickness in force (the setting, or kAutoThicknessFraction of the diagonal of `cloth`'s
// bounding box when it is 0) and the per-vertex arrays sized for `cloth` with their memory
// cleared; the arrays are released when there are no colliders or `cloth` is null (the caller
// passes null for a cloth mesh that may be gone). Called at the build and whenever the colliders
// or the thickness change; allocates.
void prepareCollisionState(ClothMouseProc& state, const Mesh* cloth);
// True when the stage has something to do for this state (colliders, arrays fitting the mesh).
bool collisionActive(const ClothMouseProc& state);
// Start of a solver call: every vertex's segment starts where it stands.
void beginCollisionCall(ClothMouseProc& state);
// After the integration: every vertex inside a closed collider, or nearer a collider's surface
// than the thickness, goes onto the thickness shell along the surface normal at the closest
// point; a vertex whose step crosses a collider's surface stops on the side it came from. The
// velocity into the surface is removed and the velocity along it scaled by (1 - friction).
void applyCollisions(ClothMouseProc& state);

// The two above over the listed vertices only (the simulation area's), each vertex once.
void beginCollisionCallFor(ClothMouseProc& state, const int* vertices, int count);
void applyCollisionsTo(ClothMouseProc& state, const int* vertices, int count);
