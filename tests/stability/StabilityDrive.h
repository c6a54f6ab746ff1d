#pragma once
// Drives a cloth state through many drag events and watches whether it stays finite and bounded:
// by the solver alone under pressure, or through the mouse procedure with Ctrl drag or Move at
// the vertex with the most edges, seen along its normal. Shared by the stability tests and the
// stability map tool, so it uses no test framework.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloth/ClothMouseProc.h"
#include "host/io/MeshIO.h"
#include "sdk/Hold.h"
#include "sdk/Interface.h"
#include "sdk/Scene.h"
#include "sdk/ViewExp.h"
#include "solver/Solver.h"

namespace stabilitytest {

#ifdef VELMORA_SHARED_MESHES
inline const char* kSharedMeshes = VELMORA_SHARED_MESHES;
#else
inline const char* kSharedMeshes = "";
#endif

enum class Drive { Pressure, CtrlDrag, Move };

inline const char* driveName(Drive d) {
    switch (d) {
        case Drive::Pressure:
            return "pressure alone";
        case Drive::CtrlDrag:
            return "Ctrl drag";
        case Drive::Move:
            return "Move";
    }
    return "?";
}

// What a run of drag events did.
struct RunResult {
    bool finite = true;
    int firstBadEvent = -1;  // first event that left (or, through a guard, would have left) a non-finite value
    bool aimed = true;       // the busiest vertex was on screen, so the brush reached it
    // Speed of a vertex: how far one event carries it (the velocity alone says nothing when
    // damping is 0, since it is then cleared after every iteration).
    double firstMaxSpeed = 0.0;  // largest vertex speed over the first ten events
    double lastMaxSpeed = 0.0;   // largest vertex speed over the last ten events
    // Above this speed the cloth has left any sense long before it overflows a float.
    double speedLimit = 0.0;
    bool passes() const {
        return finite && aimed && lastMaxSpeed <= 10.0 * firstMaxSpeed && firstMaxSpeed <= speedLimit &&
               lastMaxSpeed <= speedLimit;
    }
};

inline bool stateFinite(const ClothMouseProc& c) {
    for (const Point3& p : c.mesh->verts) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    for (const Point3& v : c.velocities) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    }
    for (const EdgeConstraint& e : c.constraints) {
        if (!std::isfinite(e.restAngle) || !std::isfinite(e.restLength)) return false;
    }
    return true;
}

// Largest distance of any vertex from where it was (in double: the float length of a diverging
// cloth would overflow before its coordinates do).
inline double maxDisplacement(const std::vector<Point3>& before, const std::vector<Point3>& after) {
    double m = 0.0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const double dx = static_cast<double>(after[i].x) - static_cast<double>(before[i].x);
        const double dy = static_cast<double>(after[i].y) - static_cast<double>(before[i].y);
        const double dz = static_cast<double>(after[i].z) - static_cast<double>(before[i].z);
        m = std::max(m, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return m;
}

// Number of edge records naming each vertex (its n_v).
inline std::vector<int> edgeRecordCounts(const ClothMouseProc& c) {
    std::vector<int> count(c.velocities.size(), 0);
    for (const EdgeConstraint& e : c.constraints) {
        ++count[static_cast<std::size_t>(e.vert0)];
        ++count[static_cast<std::size_t>(e.vert1)];
    }
    return count;
}

// Vertex with the most edges (the lowest index among equals).
inline int busiestVertex(const ClothMouseProc& c) {
    const std::vector<int> count = edgeRecordCounts(c);
    return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Sum of the unit normals of the faces around vertex v (unit length; +z when they cancel).
inline Point3 vertexNormalOf(const Mesh& m, int v) {
    Point3 n(0.0f, 0.0f, 0.0f);
    for (int f = 0; f < m.getNumFaces(); ++f) {
        const Face& face = m.faces[static_cast<std::size_t>(f)];
        if (face.v[0] == static_cast<DWORD>(v) || face.v[1] == static_cast<DWORD>(v) ||
            face.v[2] == static_cast<DWORD>(v)) {
            n += m.FaceNormal(f, true);
        }
    }
    return Length(n) > 1e-6f ? Normalize(n) : Point3(0.0f, 0.0f, 1.0f);
}

// A closed cone: apex (0, 0, 2) with `segments` edges, a ring of radius 1 at z = 0 and a base
// centre; outward normals.
inline Mesh makeCone(int segments) {
    Mesh m;
    m.setNumVerts(segments + 2);
    m.setNumFaces(2 * segments);
    m.verts[0] = Point3(0.0f, 0.0f, 2.0f);
    m.verts[1] = Point3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < segments; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        m.verts[static_cast<std::size_t>(i + 2)] = Point3(std::cos(a), std::sin(a), 0.0f);
    }
    for (int i = 0; i < segments; ++i) {
        const DWORD r0 = static_cast<DWORD>(i + 2);
        const DWORD r1 = static_cast<DWORD>((i + 1) % segments + 2);
        m.faces[static_cast<std::size_t>(2 * i)].setVerts(0, r0, r1);
        m.faces[static_cast<std::size_t>(2 * i + 1)].setVerts(1, r1, r0);
    }
    return m;
}

inline bool loadSharedMesh(const std::string& file, Mesh& mesh) {
    std::string error;
    return velmora::io::readMesh(std::string(kSharedMeshes) + "/" + file, mesh, error);
}

// The scene, the node and the cloth state of one run.
class StabilityDriver {
public:
    void resetScene() {
        ip = GetCOREInterface();
        ip->Reset();
        theHold.ClearHistory();
    }

    // A fresh node holding `mesh` and a cloth state built on it.
    ClothMouseProc& buildOn(Mesh mesh) {
        cloth = std::make_unique<ClothMouseProc>();
        TriObject* tri = CreateNewTriObject();
        tri->mesh = std::move(mesh);
        INode* node = ip->CreateObjectNode(tri, L"cloth");
        cloth->mesh = &tri->mesh;
        cloth->node = node;
        cloth->nodeHandle = node->GetHandle();
        cloth->buildClothState();
        return *cloth;
    }

    // `events` drag events of `drive` on `mesh`; `configure` sets the settings (and anything
    // else) on the built state before the first event. An event that a guard put back counts as
    // not finite. Stops at the first such event.
    RunResult run(const Mesh& mesh, const std::function<void(ClothMouseProc&)>& configure, Drive drive, int events) {
        ClothMouseProc& c = buildOn(mesh);
        if (configure) configure(c);
        if (drive == Drive::Pressure) c.settings.pressureEnabled = true;
        c.mesh->buildBoundingBox();
        const Box3 box = c.mesh->getBoundingBox();
        const float size = Length(box.pmax - box.pmin);
        RunResult r;
        r.speedLimit = 1000.0 * (static_cast<double>(size) + 1.0);
        std::vector<Point3> before;
        const auto record = [&](int event, bool finite) {
            if (!finite && r.finite) {
                r.finite = false;
                r.firstBadEvent = event;
            }
            const double speed = maxDisplacement(before, c.mesh->verts);
            if (event < 10) r.firstMaxSpeed = std::max(r.firstMaxSpeed, speed);
            if (event >= events - 10) r.lastMaxSpeed = std::max(r.lastMaxSpeed, speed);
        };
        if (drive == Drive::Pressure) {
            for (int e = 0; e < events && r.finite; ++e) {
                before = c.mesh->verts;
                runSolverIterations(c, false, Point3(0.0f, 0.0f, 0.0f));
                record(e, stateFinite(c));
            }
            return r;
        }
        const int v = busiestVertex(c);
        const Point3 p = c.mesh->verts[static_cast<std::size_t>(v)];
        const Point3 n = vertexNormalOf(*c.mesh, v);
        ViewExp& view = ip->GetActiveViewExp();
        view.perspective = false;
        view.eye = p + n * (2.0f * size + 1.0f);
        view.target = p;
        view.up = std::fabs(n.z) < 0.9f ? Point3(0.0f, 0.0f, 1.0f) : Point3(0.0f, 1.0f, 0.0f);
        view.orthoHeight = size;
        float sx = 0.0f, sy = 0.0f;
        r.aimed = view.MapWorldToScreen(p, sx, sy);
        IPoint2 m{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))};
        const int flags = drive == Drive::CtrlDrag ? MOUSE_CTRL : 0;
        HWND hwnd = ip->ActiveViewportWindow();
        c.proc(hwnd, MOUSE_POINT, 0, flags, m);
        for (int e = 0; e < events && r.finite; ++e) {
            m.x += (e / 30) % 2 == 0 ? 3 : -3;  // back and forth, so that long runs stay on the mesh
            m.y += (e % 2 == 0) ? 1 : -1;
            before = c.mesh->verts;
            c.proc(hwnd, MOUSE_MOVE, 0, flags, m);
            record(e, !c.lastEventReverted && stateFinite(c));
        }
        c.proc(hwnd, MOUSE_POINT, 1, flags, m);
        return r;
    }

    Interface* ip = nullptr;
    std::unique_ptr<ClothMouseProc> cloth;
};

}  // namespace stabilitytest
