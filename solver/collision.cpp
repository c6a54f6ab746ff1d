// The collision stage: after every integration, each cloth vertex near a collider is kept on the
// thickness shell. A vertex asks the query structure only when it has moved out of the ball around
// the point where it last asked, which holds no surface nearer than the thickness (or, for a
// vertex in contact, out of the short reach over which the contact plane found there stands in for
// the surface); in between it only keeps to that plane. Each vertex reads and writes only its own
// entries, so the result does not depend on the thread count.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cloth/FreshArrays.h"
#include "solver/ColliderDetail.h"
#include "solver/Collision.h"
#include "solver/StageDetail.h"

namespace {
using namespace velmora::solver;

// How far the first query of a vertex looks, and how far a vertex in contact may slide before
// it asks again, in thicknesses. A wider look finds more faces per query; a longer slide lets the
// plane stray further from a curved surface (by slide^2 / 2 x radius of curvature).
constexpr float kLookThicknesses = 3.0f;
constexpr float kSlideThicknesses = 1.0f;

struct CollisionPass {
    const ColliderQueries* queries;
    Point3* positions;
    Point3* velocities;
    Point3* previous;
    Point3* anchor;
    float* reach;
    Point3* contactPoint;
    Point3* contactNormal;
    Point3 lo, hi;              // every collider, grown by the thickness
    Point3 closedLo, closedHi;  // the closed ones
    bool anyClosed;
    float thickness;
    float keep;  // 1 - friction
};

bool segmentMeetsBox(const Point3& a, const Point3& b, const Point3& lo, const Point3& hi) {
    return std::max(a.x, b.x) >= lo.x && std::min(a.x, b.x) <= hi.x && std::max(a.y, b.y) >= lo.y &&
           std::min(a.y, b.y) <= hi.y && std::max(a.z, b.z) >= lo.z && std::min(a.z, b.z) <= hi.z;
}

bool inBox(const Point3& p, const Point3& lo, const Point3& hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Asks the colliders at p (the vertex came from `from`): fills the vertex's memory and returns
// where the vertex goes before the plane is applied.
Point3 askColliders(const CollisionPass& s, int v, const Point3& from, Point3 p) {
    const float look = kLookThicknesses * s.thickness;
    // A step that crosses a face stops halfway to it, on the side it came from; a step out of a
    // closed collider is let through (it is the way out).
    float t = 0.0f;
    Point3 crossedNormal;
    bool crossedClosed = false;
    if (!(from == p) && firstCrossing(*s.queries, from, p, t, crossedNormal, crossedClosed)) {
        const Point3 step = p - from;
        if (!crossedClosed || DotProd(step, crossedNormal) < 0.0f) p = from + step * (0.5f * t);
    }
    SurfaceHit hit;
    bool found = closestSurface(*s.queries, p, look, hit);
    // Deep inside a closed collider nothing is near: the nearest face at any distance says so.
    if (!found && s.anyClosed && inBox(p, s.closedLo, s.closedHi)) {
        found = closestSurface(*s.queries, p, std::numeric_limits<float>::infinity(), hit) && hit.inside;
    }
    s.anchor[v] = p;
    if (!found) {
        s.reach[v] = look - s.thickness;
        s.contactNormal[v] = Point3(0.0f, 0.0f, 0.0f);
        return p;
    }
    // The side to keep to: outward for a closed collider; for a sheet the side the vertex is on
    // (it did not cross), or, exactly on the sheet, the side it came from.
    Point3 n;
    if (hit.closed) {
        n = hit.normal;
    } else {
        n = (p - hit.point).Normalize();
        if (n == Point3(0.0f, 0.0f, 0.0f)) n = DotProd(from - hit.point, hit.normal) < 0.0f ? -hit.normal : hit.normal;
    }
    s.contactPoint[v] = hit.point;
    s.contactNormal[v] = n;
    s.reach[v] = hit.inside ? 0.0f : std::min(kSlideThicknesses * s.thickness, hit.distance + s.thickness);
    return p;
}

void collideVertex(const CollisionPass& s, int v) {
    Point3 p = s.positions[v];
    const Point3 from = s.previous[v];
    if (!segmentMeetsBox(from, p, s.lo, s.hi)) {
        s.previous[v] = p;
        return;
    }
    const Point3 off = p - s.anchor[v];
    if (!(s.reach[v] >= 0.0f) || DotProd(off, off) > s.reach[v] * s.reach[v]) p = askColliders(s, v, from, p);
    const Point3 n = s.contactNormal[v];
    if (!(n == Point3(0.0f, 0.0f, 0.0f))) {
        const float height = DotProd(p - s.contactPoint[v], n);
        if (height < s.thickness) {
            p = p + n * (s.thickness - height);
            Point3 u = s.velocities[v];
            const float into = DotProd(u, n);
            const Point3 normalPart = n * std::max(into, 0.0f);
            const Point3 along = u - n * into;
            u = normalPart + along * s.keep;
            s.velocities[v] = u;
        }
    }
    s.positions[v] = p;
    s.previous[v] = p;
}

CollisionPass passOf(ClothMouseProc& state) {
    ClothColliders& c = state.colliders;
    CollisionPass s{c.queries.get(),
                    state.mesh->verts.data(),
                    state.velocities.data(),
                    c.previous.data(),
                    c.anchor.data(),
                    c.reach.data(),
                    c.contactPoint.data(),
                    c.contactNormal.data(),
                    {},
                    {},
                    {},
                    {},
                    false,
                    c.thickness,
                    1.0f - std::clamp(c.friction, 0.0f, 1.0f)};
    colliderBounds(*c.queries, s.lo, s.hi, s.closedLo, s.closedHi);
    const Point3 grow(c.thickness, c.thickness, c.thickness);
    s.lo = s.lo - grow;
    s.hi = s.hi + grow;
    for (int i = 0; i < colliderCount(*c.queries); ++i) s.anyClosed = s.anyClosed || colliderClosed(*c.queries, i);
    return s;
}

float clothDiagonal(const Mesh& mesh) {
    if (mesh.verts.empty()) return 0.0f;
    Point3 lo = mesh.verts.front(), hi = lo;
    for (const Point3& p : mesh.verts) {
        lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const float d = (hi - lo).Length();
    return std::isfinite(d) ? d : 0.0f;
}

template <class T>
void releaseArray(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

}  // namespace

void prepareCollisionState(ClothMouseProc& state, const Mesh* cloth) {
    ClothColliders& c = state.colliders;
    const std::size_t n = cloth != nullptr ? cloth->verts.size() : 0;
    if (c.queries == nullptr || n == 0) {
        releaseArray(c.previous);
        releaseArray(c.anchor);
        releaseArray(c.reach);
        releaseArray(c.contactPoint);
        releaseArray(c.contactNormal);
        c.thickness = c.thicknessSetting;
        return;
    }
    c.thickness = c.thicknessSetting > 0.0f ? c.thicknessSetting : kAutoThicknessFraction * clothDiagonal(*cloth);
    // A cloth of one point has no size: it still keeps off the surface by a little.
    if (!(c.thickness > 0.0f)) c.thickness = 1e-3f;
    using velmora::cloth::allocateFresh;
    const Point3 zero(0.0f, 0.0f, 0.0f);
    allocateFresh(c.previous, n, zero);
    allocateFresh(c.anchor, n, zero);
    allocateFresh(c.reach, n, -1.0f);
    allocateFresh(c.contactPoint, n, zero);
    allocateFresh(c.contactNormal, n, zero);
}

bool collisionActive(const ClothMouseProc& state) {
    const ClothColliders& c = state.colliders;
    if (c.queries == nullptr || state.mesh == nullptr) return false;
    const std::size_t n = state.mesh->verts.size();
    return c.previous.size() == n && c.anchor.size() == n && c.reach.size() == n && c.contactPoint.size() == n &&
           c.contactNormal.size() == n && state.velocities.size() == n;
}

void beginCollisionCall(ClothMouseProc& state) {
    if (!collisionActive(state)) return;
    const Point3* positions = state.mesh->verts.data();
    Point3* previous = state.colliders.previous.data();
    forElementRuns(state.mesh->getNumVerts(), [positions, previous](int begin, int end) {
        std::copy(positions + begin, positions + end, previous + begin);
    });
}

void applyCollisions(ClothMouseProc& state) {
    if (!collisionActive(state)) return;
    const CollisionPass s = passOf(state);
    forElementRuns(state.mesh->getNumVerts(), [&s](int begin, int end) {
        for (int v = begin; v < end; ++v) collideVertex(s, v);
    });
}

void beginCollisionCallFor(ClothMouseProc& state, const int* vertices, int count) {
    if (!collisionActive(state)) return;
    const Point3* positions = state.mesh->verts.data();
    Point3* previous = state.colliders.previous.data();
    concurrency::parallel_for_ranges(count, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) previous[vertices[i]] = positions[vertices[i]];
    });
}

void applyCollisionsTo(ClothMouseProc& state, const int* vertices, int count) {
    if (!collisionActive(state)) return;
    const CollisionPass s = passOf(state);
    concurrency::parallel_for_ranges(count, [&s, vertices](int begin, int end) {
        for (int i = begin; i < end; ++i) collideVertex(s, vertices[i]);
    });
}
