#pragma once
// Whether the mouse is over the mesh the brush works on: the viewer hands a press that misses it
// to the camera (as sculpting tools do) and hides the brush circle while the cursor is off it.
// Plain geometry, no window needed.
#include "sdk/Interface.h"
#include "sdk/Mesh.h"

namespace velmora::viewer {

// True when `ray` (world space) meets a face of `mesh` placed by `tm` in front of its origin.
// Faces naming a missing vertex are skipped.
bool rayHitsMesh(const Mesh& mesh, const Matrix3& tm, const Ray& ray);

// True when the ray through viewport pixel `p` of the active viewport meets the mesh of the first
// selected node (the node the brush works on). False with nothing selected or no mesh.
bool cursorOverWorkingMesh(Interface& ip, IPoint2 p);

}  // namespace velmora::viewer
