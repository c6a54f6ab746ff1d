#pragma once
// The colliders' query structure, shared by its build (colliders.cpp) and the collision stage
// (collision.cpp); not part of the solver's interface.
#include <vector>

#include "cloth/Colliders.h"
#include "sdk/Point3.h"

namespace velmora::solver {

// The closest surface point to a query point within a distance.
struct SurfaceHit {
    Point3 point{0.0f, 0.0f, 0.0f};
    // Closed collider: the outward normal of the surface there (the face's normal inside a face,
    // the angle-weighted normal of the faces around a corner, the sum of the two faces' at an
    // edge). Open collider: the face's normal, either side.
    Point3 normal{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    bool closed = false;
    bool inside = false;  // closed collider, the query point within it
};

// The closest point of every collider within maxDistance (may be infinite); false when none is
// that near. Among equally near points the lowest collider, then the lowest face wins, so that the
// answer does not depend on the order the structure visits the faces in.
bool closestSurface(const ColliderQueries& q, const Point3& p, float maxDistance, SurfaceHit& hit);
// The first face that the segment from a to b crosses: false when none; else the fraction t of
// the way to b and that face's normal (outward for a closed collider), whether it is closed.
bool firstCrossing(const ColliderQueries& q, const Point3& a, const Point3& b, float& t, Point3& faceNormal,
                   bool& closed);
// Box around every collider, and around the closed ones (empty when there are none).
void colliderBounds(const ColliderQueries& q, Point3& lo, Point3& hi, Point3& closedLo, Point3& closedHi);

}  // namespace velmora::solver
