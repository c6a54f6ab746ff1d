#pragma once
// Whether the mouse is over the mesh the brush works on: the viewer hands a press that misses it
// to the camera (as sculpting tools do) and hides the brush circle while the cursor is off it.
// Plain geometry, no window needed.
#include <vector>

#include "sdk/Interface.h"
#include "sdk/Mesh.h"

namespace velmora::viewer {

// The ray parameter t of the nearest face of `mesh`, placed by `tm`, that `ray` (world space)
// meets in front of its origin: the hit is ray.p + t * ray.dir, so that hits on meshes placed
// differently compare by t. Infinity when it meets none. Faces naming a missing vertex are skipped.
float nearestRayHit(const Mesh& mesh, const Matrix3& tm, const Ray& ray);

// True when `ray` (world space) meets a face of `mesh` placed by `tm` in front of its origin.
bool rayHitsMesh(const Mesh& mesh, const Matrix3& tm, const Ray& ray);

// True when the ray through viewport pixel `p` of the active viewport meets the mesh of the first
// selected node (the node the brush works on) and no mesh of the nodes of `colliders` (handles;
// missing nodes skipped) nearer: a press on a collider in front of the cloth is meant for the
// collider. False with nothing selected or no mesh.
bool cursorOverWorkingMesh(Interface& ip, IPoint2 p, const std::vector<ULONG>& colliders = {});

}  // namespace velmora::viewer
