#include "viewer/MeshPick.h"

#include <cmath>

#include "host/SceneCommands.h"

namespace velmora::viewer {

bool rayHitsMesh(const Mesh& mesh, const Matrix3& tm, const Ray& worldRay) {
    // The ray goes into the mesh's own coordinates once, rather than every vertex into the world's.
    // Its direction need not stay of unit length: only the sign of the distance matters.
    const Matrix3 inverse = Inverse(tm);
    Ray ray;
    ray.p = worldRay.p * inverse;
    ray.dir = (worldRay.p + worldRay.dir) * inverse - ray.p;
    const DWORD nv = static_cast<DWORD>(mesh.verts.size());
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
        if ((e2 % qv) * inv >= 0.0f) return true;
    }
    return false;
}

bool cursorOverWorkingMesh(Interface& ip, IPoint2 p) {
    if (ip.GetSelNodeCount() == 0) return false;
    INode* node = ip.GetSelNode(0);
    if (node == nullptr) return false;
    const ViewExp& view = ip.GetActiveViewExp();
    Ray ray;
    view.MapScreenToWorldRay(static_cast<float>(p.x), static_cast<float>(p.y), ray);
    host::NodeMeshView mesh(node, ip.GetTime());
    return mesh.mesh() != nullptr && rayHitsMesh(*mesh.mesh(), node->GetNodeTM(ip.GetTime()), ray);
}

}  // namespace velmora::viewer
