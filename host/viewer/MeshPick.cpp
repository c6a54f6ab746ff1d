#include "viewer/MeshPick.h"

#include <cmath>
#include <limits>

#include "host/SceneCommands.h"

namespace velmora::viewer {

float nearestRayHit(const Mesh& mesh, const Matrix3& tm, const Ray& worldRay) {
    // The ray goes into the mesh's own coordinates once, rather than every vertex into the world's.
    // The map is affine, so a point's parameter t along the ray is the same in both.
    const Matrix3 inverse = Inverse(tm);
    Ray ray;
    ray.p = worldRay.p * inverse;
    ray.dir = (worldRay.p + worldRay.dir) * inverse - ray.p;
    const DWORD nv = static_cast<DWORD>(mesh.verts.size());
    float nearest = std::numeric_limits<float>::infinity();
    for (const Face& face : mesh.faces) {
        if (face.v[0] >= nv || face.v[1] >= nv || face.v[2] >= nv) continue;
        // Moeller-Trumbore, both sides of the face.
        const Point3& a = mesh.verts[face.v[0]];
        const Point3 e1 = mesh.verts[face.v[1]] - a;
        const Point3 e2 = mesh.verts[face.v[2]] - a;
        const Point3 pv = ray.dir ^ e2;
        const float det = e1 % pv;
        if (!(std::fabs(det) > 1e-20f)) continue;
        const float inv = 1.0f / det;
        const Point3 tv = ray.p - a;
        const float u = (tv % pv) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const Point3 qv = tv ^ e1;
        const float v = (ray.dir % qv) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = (e2 % qv) * inv;
        if (t >= 0.0f && t < nearest) nearest = t;
    }
    return nearest;
}

bool rayHitsMesh(const Mesh& mesh, const Matrix3& tm, const Ray& ray) {
    return std::isfinite(nearestRayHit(mesh, tm, ray));
}

namespace {

// Infinity for a node that is missing or has no mesh.
float nodeHit(Interface& ip, INode* node, const Ray& ray) {
    if (node == nullptr) return std::numeric_limits<float>::infinity();
    host::NodeMeshView mesh(node, ip.GetTime());
    return mesh.mesh() != nullptr ? nearestRayHit(*mesh.mesh(), node->GetNodeTM(ip.GetTime()), ray)
                                  : std::numeric_limits<float>::infinity();
}

}  // namespace

bool cursorOverWorkingMesh(Interface& ip, IPoint2 p, const std::vector<ULONG>& colliders) {
    if (ip.GetSelNodeCount() == 0) return false;
    INode* node = ip.GetSelNode(0);
    if (node == nullptr) return false;
    const ViewExp& view = ip.GetActiveViewExp();
    Ray ray;
    view.MapScreenToWorldRay(static_cast<float>(p.x), static_cast<float>(p.y), ray);
    const float cloth = nodeHit(ip, node, ray);
    if (!std::isfinite(cloth)) return false;
    for (ULONG handle : colliders) {
        INode* collider = ip.GetINodeByHandle(handle);
        if (collider != nullptr && collider != node && nodeHit(ip, collider, ray) < cloth) return false;
    }
    return true;
}

}  // namespace velmora::viewer
