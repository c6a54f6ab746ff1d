#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloth/ClothBuild.h"
#include "cloth/FreshArrays.h"
#include "lane/ElementMath.h"
#include "sdk/AdjEdgeList.h"
#include "sdk/HostRelease.h"

namespace {

// The edge's length. Where the squares overflow (coordinates beyond about 1e19) the vector is
// scaled first, so a length that fits in a float is stored finite; the solver then leaves such an
// edge out while its current length overflows.
float restLengthOf(const Point3& d) {
    const float plain = Length(d);
    if (std::isfinite(plain) || !(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z))) return plain;
    const float m = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
    return m * Length(d / m);
}
// Every face corner must name a vertex of the mesh: the solver indexes its per-vertex arrays
// with them and does not test them again.
void checkFaceIndices(const Mesh& mesh) {
    const int numVerts = mesh.getNumVerts();
    const int numFaces = mesh.getNumFaces();
    for (int f = 0; f < numFaces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const DWORD v = mesh.faces[static_cast<std::size_t>(f)].v[k];
            if (v >= static_cast<DWORD>(numVerts)) {
                throw std::out_of_range("buildClothState: face " + std::to_string(f) + " corner " + std::to_string(k) +
                                        " refers to vertex " + std::to_string(v) + ", but the mesh has " +
                                        std::to_string(numVerts) + " vertices");
            }
        }
    }
}

float buildRadius(const Point3& ext) {
    // Mean extent, one fifth of it; each step rounded to single precision.
    const float sum = (ext.y + ext.x) + ext.z;
#if MAX_RELEASE >= 24000
    const float mean = sum / 3.0f;
    return mean / 5.0f;
#else
    const float mean = sum * 0.33333334f;
    return mean * 0.2f;
#endif
}

}  // namespace

void buildClothArrays(ClothMouseProc& state) {
    using velmora::cloth::allocateFresh;
    Mesh* mesh = state.mesh;
    if (!mesh) throw std::invalid_argument("buildClothState: mesh is null");
    checkFaceIndices(*mesh);

    const int numVerts = mesh->getNumVerts();
    const int numFaces = mesh->getNumFaces();
    const std::vector<Point3>& P = mesh->verts;
    const Point3 zero(0.0f, 0.0f, 0.0f);

    mesh->buildBoundingBox();
    const Box3 box = mesh->getBoundingBox();
    const Point3 ext = box.pmax - box.pmin;
    state.brushRadius = buildRadius(ext);
    if (state.display) state.display->displayRadius = state.brushRadius;
    state.baseRadius = state.brushRadius;

    allocateFresh(state.faceNormals, static_cast<std::size_t>(numFaces), zero);
    allocateFresh(state.vertexNormals, static_cast<std::size_t>(numVerts), zero);
    allocateFresh(state.brushWeights, static_cast<std::size_t>(numVerts), 0.0f);
    allocateFresh(state.velocities, static_cast<std::size_t>(numVerts), zero);
    allocateFresh(state.mirrorCodes, static_cast<std::size_t>(numVerts), std::uint8_t{0});

#if MAX_RELEASE >= 24000
    AdjEdgeList edgeList(*mesh, 0);
#else
    AdjEdgeList edgeList(*mesh);
#endif
    const int numEdges = edgeList.edges.Count();
    std::vector<EdgeConstraint>().swap(state.constraints);
    state.constraints.reserve(static_cast<std::size_t>(numEdges));
    // The solver's workspace no longer fits: its stages refuse the state until prepareSolverWorkspace.
    std::vector<std::uint16_t>().swap(state.work.constraintFaceCorners);
    velmora::cloth::preferHugePages(state.constraints.data(), state.constraints.capacity() * sizeof(EdgeConstraint));
    for (int i = 0; i < numEdges; ++i) {
        const MEdge& edge = edgeList.edges[i];
        const int a = static_cast<int>(edge.v[0]);
        const int b = static_cast<int>(edge.v[1]);
        const DWORD f0 = edge.f[0];
        const DWORD f1 = edge.f[1];
        EdgeConstraint record;
        record.restLength = restLengthOf(P[a] - P[b]);
        record.vert0 = a;
        record.vert1 = b;
        // A face index outside the mesh cannot come from the host; it is read as a missing face.
        const bool twoFaces = f1 != UNDEFINED && f0 < static_cast<DWORD>(numFaces) && f1 < static_cast<DWORD>(numFaces);
        if (!twoFaces) {
            record.openEdge = true;
            state.constraints.push_back(record);
            continue;
        }
        const Face& face0 = mesh->faces[f0];
        const Face& face1 = mesh->faces[f1];
        int opposite0 = 0;
        int opposite1 = 0;
        for (int k = 0; k < 3; ++k) {
            const int c0 = static_cast<int>(face0.v[k]);
            const int c1 = static_cast<int>(face1.v[k]);
            if (c0 != a && c0 != b) opposite0 = c0;
            if (c1 != a && c1 != b) opposite1 = c1;
        }
        const Point3 n0 = mesh->FaceNormal(static_cast<int>(f0), true);
        const Point3 n1 = mesh->FaceNormal(static_cast<int>(f1), true);
        const Point3 u = Normalize(P[b] - P[a]);
        record.openEdge = false;
        record.face0 = static_cast<int>(f0);
        record.face1 = static_cast<int>(f1);
        record.opposite0 = opposite0;
        record.opposite1 = opposite1;
        record.restAngle = velmora::solver::signedDihedralAngle(n0, n1, P[opposite1] - P[a], u);
        state.constraints.push_back(record);
    }

    allocateFresh(state.deltas, static_cast<std::size_t>(numVerts), zero);
}
