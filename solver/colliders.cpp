// The colliders' query structure: Embree's BVH over every collider's triangles, built once when
// the collider list or the cloth is built, and the closest-point and segment queries over it.
#include <embree3/rtcore.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "solver/ColliderDetail.h"
#include "solver/Collision.h"

struct ColliderQueries {
    struct Collider {
        std::vector<Point3> verts;
        std::vector<int> faces;             // three corners per face
        std::vector<Point3> faceNormals;    // unit; outward for a closed collider; zero when degenerate
        std::vector<Point3> edgeNormals;    // per corner k, the edge from corner k to k + 1
        std::vector<Point3> vertexNormals;  // angle-weighted sum of the faces' normals
        bool closed = false;
    };
    std::vector<Collider> colliders;    // index = Embree geometry id
    Point3 lo, hi, closedLo, closedHi;  // zero until built
    RTCScene scene = nullptr;

    ColliderQueries() = default;
    ColliderQueries(const ColliderQueries&) = delete;
    ColliderQueries& operator=(const ColliderQueries&) = delete;
    ~ColliderQueries() {
        if (scene != nullptr) rtcReleaseScene(scene);
    }
};

namespace {

// One device for the process. Its scenes hold references of their own, so the order in which
// static objects go at exit does not matter.
RTCDevice embreeDevice() {
    struct Device {
        RTCDevice handle = rtcNewDevice("verbose=0");
        ~Device() {
            if (handle != nullptr) rtcReleaseDevice(handle);
        }
    };
    static Device device;
    if (device.handle == nullptr) throw std::runtime_error("the geometry library (Embree) could not start");
    return device.handle;
}

Point3 unitOrZero(const Point3& v) {
    const float len = std::sqrt(DotProd(v, v));
    return len > 0.0f && std::isfinite(len) ? v / len : Point3(0.0f, 0.0f, 0.0f);
}

float cornerAngle(const Point3& at, const Point3& a, const Point3& b) {
    const Point3 u = unitOrZero(a - at), w = unitOrZero(b - at);
    return std::acos(std::clamp(DotProd(u, w), -1.0f, 1.0f));
}

void buildNormals(ColliderQueries::Collider& c) {
    const std::size_t nf = c.faces.size() / 3;
    c.faceNormals.assign(nf, Point3(0.0f, 0.0f, 0.0f));
    c.edgeNormals.assign(nf * 3, Point3(0.0f, 0.0f, 0.0f));
    c.vertexNormals.assign(c.verts.size(), Point3(0.0f, 0.0f, 0.0f));
    double volume6 = 0.0;
    for (std::size_t f = 0; f < nf; ++f) {
        const Point3& a = c.verts[c.faces[3 * f]];
        const Point3& b = c.verts[c.faces[3 * f + 1]];
        const Point3& d = c.verts[c.faces[3 * f + 2]];
        c.faceNormals[f] = unitOrZero(CrossProd(b - a, d - a));
        volume6 += static_cast<double>(DotProd(a, CrossProd(b, d)));
    }
    // Edges by their two vertices: an edge of exactly two faces gets the sum of their normals;
    // the collider is closed when every edge has two faces. The corners are bucketed by the
    // lower vertex of their edge (a counting sort, in corner order), then matched within a bucket.
    const std::size_t nv = c.verts.size();
    std::vector<std::uint32_t> start(nv + 1, 0);
    auto lower = [&](std::size_t corner) {
        const std::size_t f = corner / 3, k = corner % 3;
        return std::min(c.faces[3 * f + k], c.faces[3 * f + (k + 1) % 3]);
    };
    auto upper = [&](std::size_t corner) {
        const std::size_t f = corner / 3, k = corner % 3;
        return std::max(c.faces[3 * f + k], c.faces[3 * f + (k + 1) % 3]);
    };
    for (std::size_t corner = 0; corner < 3 * nf; ++corner) ++start[static_cast<std::size_t>(lower(corner)) + 1];
    for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> bucket(3 * nf);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t corner = 0; corner < 3 * nf; ++corner)
            bucket[fill[static_cast<std::size_t>(lower(corner))]++] = static_cast<std::uint32_t>(corner);
    }
    bool closed = nf > 0;
    for (std::size_t v = 0; v < nv; ++v) {
        // Within a bucket (a handful of corners, more at a pole) the corners of one edge are
        // neighbours once ordered by their upper vertex, in corner order.
        std::uint32_t* first = bucket.data() + start[v];
        std::uint32_t* last = bucket.data() + start[v + 1];
        std::sort(first, last, [&](std::uint32_t x, std::uint32_t y) {
            return upper(x) != upper(y) ? upper(x) < upper(y) : x < y;
        });
        for (std::uint32_t* i = first; i < last;) {
            std::uint32_t* j = i;
            while (j < last && upper(*j) == upper(*i)) ++j;
            if (j - i == 2) {
                const Point3 sum = c.faceNormals[i[0] / 3] + c.faceNormals[i[1] / 3];
                c.edgeNormals[i[0]] = sum;
                c.edgeNormals[i[1]] = sum;
            } else {
                closed = false;
                for (std::uint32_t* k = i; k < j; ++k) c.edgeNormals[*k] = c.faceNormals[*k / 3];
            }
            i = j;
        }
    }
    c.closed = closed;
    for (std::size_t f = 0; f < nf; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int v = c.faces[3 * f + k];
            const float angle =
                cornerAngle(c.verts[v], c.verts[c.faces[3 * f + (k + 1) % 3]], c.verts[c.faces[3 * f + (k + 2) % 3]]);
            c.vertexNormals[v] += c.faceNormals[f] * angle;
        }
    }
    // A closed collider wound inside out still has its inside where its volume is.
    if (closed && volume6 < 0.0) {
        for (Point3& n : c.faceNormals) n = -n;
        for (Point3& n : c.edgeNormals) n = -n;
        for (Point3& n : c.vertexNormals) n = -n;
    }
}

void grow(Point3& lo, Point3& hi, const Point3& p, bool& empty) {
    if (empty) {
        lo = hi = p;
        empty = false;
        return;
    }
    lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

// Closest point of triangle abc to p, and the feature it lies on: 0 inside the face, 1 to 3 the
// corners a, b, c, 4 to 6 the edges ab, bc, ca.
Point3 closestOnTriangle(const Point3& p, const Point3& a, const Point3& b, const Point3& c, int& feature) {
    const Point3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = DotProd(ab, ap), d2 = DotProd(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        feature = 1;
        return a;
    }
    const Point3 bp = p - b;
    const float d3 = DotProd(ab, bp), d4 = DotProd(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        feature = 2;
        return b;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        feature = 4;
        return a + ab * (d1 / (d1 - d3));
    }
    const Point3 cp = p - c;
    const float d5 = DotProd(ab, cp), d6 = DotProd(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        feature = 3;
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        feature = 6;
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        feature = 5;
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const float denom = va + vb + vc;
    if (!(denom > 0.0f)) {  // a degenerate face: its nearest corner
        feature = 1;
        return a;
    }
    feature = 0;
    return a + ab * (vb / denom) + ac * (vc / denom);
}

struct ClosestSearch {
    const ColliderQueries* q;
    Point3 p;
    float best2;
    unsigned geom;
    unsigned prim;
    int feature;
    Point3 point;
};

bool closestCallback(RTCPointQueryFunctionArguments* args) {
    auto& s = *static_cast<ClosestSearch*>(args->userPtr);
    const ColliderQueries::Collider& c = s.q->colliders[args->geomID];
    const unsigned f = args->primID;
    int feature = 0;
    const Point3 x = closestOnTriangle(s.p, c.verts[c.faces[3 * f]], c.verts[c.faces[3 * f + 1]],
                                       c.verts[c.faces[3 * f + 2]], feature);
    const Point3 d = s.p - x;
    const float d2 = DotProd(d, d);
    const bool better =
        d2 < s.best2 || (d2 == s.best2 && (args->geomID < s.geom || (args->geomID == s.geom && f < s.prim)));
    if (!better) return false;
    s.best2 = d2;
    s.geom = args->geomID;
    s.prim = f;
    s.feature = feature;
    s.point = x;
    // Slightly wider than the best distance, so that a face just as near is still visited and the
    // tie rule above, not the visiting order, decides.
    args->query->radius = std::sqrt(d2) * 1.0001f + 1e-30f;
    return true;
}

}  // namespace

std::shared_ptr<const ColliderQueries> buildColliderQueries(const std::vector<const Mesh*>& meshes) {
    if (meshes.empty()) return nullptr;
    auto q = std::make_shared<ColliderQueries>();
    q->colliders.resize(meshes.size());
    bool empty = true, closedEmpty = true;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const Mesh& m = *meshes[i];
        ColliderQueries::Collider& c = q->colliders[i];
        c.verts = m.verts;
        c.faces.resize(m.faces.size() * 3);
        const auto nv = static_cast<DWORD>(m.verts.size());
        std::size_t kept = 0;
        for (const Face& f : m.faces) {
            if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) continue;
            for (int k = 0; k < 3; ++k) c.faces[kept++] = static_cast<int>(f.v[k]);
        }
        c.faces.resize(kept);
        buildNormals(c);
        // Every vertex counts, used or not: the box only keeps far vertices from asking.
        for (const Point3& p : c.verts) {
            grow(q->lo, q->hi, p, empty);
            if (c.closed) grow(q->closedLo, q->closedHi, p, closedEmpty);
        }
    }
    RTCDevice device = embreeDevice();
    q->scene = rtcNewScene(device);
    if (q->scene == nullptr) throw std::runtime_error("the geometry library (Embree) could not make a scene");
    rtcSetSceneFlags(q->scene, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(q->scene, RTC_BUILD_QUALITY_MEDIUM);
    for (std::size_t i = 0; i < q->colliders.size(); ++i) {
        const ColliderQueries::Collider& c = q->colliders[i];
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        const std::size_t nf = c.faces.size() / 3;
        // Embree's own buffers: they carry the padding its vector loads read past the last vertex.
        auto* vb =
            static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                        3 * sizeof(float), std::max<std::size_t>(c.verts.size(), 1)));
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), std::max<std::size_t>(nf, 1)));
        if (vb == nullptr || ib == nullptr) {
            rtcReleaseGeometry(g);
            throw std::bad_alloc();
        }
        for (std::size_t v = 0; v < c.verts.size(); ++v) {
            vb[3 * v] = c.verts[v].x;
            vb[3 * v + 1] = c.verts[v].y;
            vb[3 * v + 2] = c.verts[v].z;
        }
        for (std::size_t k = 0; k < c.faces.size(); ++k) ib[k] = static_cast<unsigned>(c.faces[k]);
        if (nf == 0) {  // a collider without faces: one degenerate face that nothing can be near
            vb[0] = vb[1] = vb[2] = std::numeric_limits<float>::quiet_NaN();
            ib[0] = ib[1] = ib[2] = 0;
        }
        rtcCommitGeometry(g);
        rtcAttachGeometryByID(q->scene, g, static_cast<unsigned>(i));
        rtcReleaseGeometry(g);
    }
    // One build thread: the tree, and with it the order in which a ray meets equally near faces,
    // is then the same on every run whatever the machine's thread count. (Embree runs its build
    // on oneTBB, in the arena of the calling thread.)
    oneapi::tbb::task_arena single(1);
    single.execute([&] {
        rtcCommitScene(q->scene);
    });
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE)
        throw std::runtime_error("the geometry library (Embree) failed to build");
    return q;
}

int colliderCount(const ColliderQueries& q) { return static_cast<int>(q.colliders.size()); }

bool colliderClosed(const ColliderQueries& q, int index) {
    return index >= 0 && index < colliderCount(q) && q.colliders[static_cast<std::size_t>(index)].closed;
}

namespace velmora::solver {

bool closestSurface(const ColliderQueries& q, const Point3& p, float maxDistance, SurfaceHit& hit) {
    ClosestSearch s{&q, p, std::numeric_limits<float>::infinity(), ~0u, ~0u, 0, Point3(0.0f, 0.0f, 0.0f)};
    RTCPointQuery query;
    query.x = p.x;
    query.y = p.y;
    query.z = p.z;
    query.time = 0.0f;
    query.radius = maxDistance;
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    rtcPointQuery(q.scene, &query, &context, closestCallback, &s);
    if (s.geom == ~0u || !(s.best2 <= maxDistance * maxDistance)) return false;
    const ColliderQueries::Collider& c = q.colliders[s.geom];
    const unsigned f = s.prim;
    Point3 n;
    switch (s.feature) {
        case 0:
            n = c.faceNormals[f];
            break;
        case 1:
        case 2:
        case 3:
            n = c.vertexNormals[c.faces[3 * f + (s.feature - 1)]];
            break;
        default:
            n = c.edgeNormals[3 * f + (s.feature - 4)];
            break;
    }
    hit.point = s.point;
    hit.normal = unitOrZero(n);
    if (hit.normal == Point3(0.0f, 0.0f, 0.0f)) hit.normal = c.faceNormals[f];
    hit.distance = std::sqrt(s.best2);
    hit.closed = c.closed;
    hit.inside = c.closed && DotProd(p - s.point, hit.normal) < 0.0f;
    return true;
}

bool firstCrossing(const ColliderQueries& q, const Point3& a, const Point3& b, float& t, Point3& faceNormal,
                   bool& closed) {
    RTCRayHit rh;
    rh.ray.org_x = a.x;
    rh.ray.org_y = a.y;
    rh.ray.org_z = a.z;
    rh.ray.dir_x = b.x - a.x;
    rh.ray.dir_y = b.y - a.y;
    rh.ray.dir_z = b.z - a.z;
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = 1.0f;
    rh.ray.time = 0.0f;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(q.scene, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    const ColliderQueries::Collider& c = q.colliders[rh.hit.geomID];
    t = rh.ray.tfar;
    faceNormal = c.faceNormals[rh.hit.primID];
    closed = c.closed;
    return true;
}

void colliderBounds(const ColliderQueries& q, Point3& lo, Point3& hi, Point3& closedLo, Point3& closedHi) {
    lo = q.lo;
    hi = q.hi;
    closedLo = q.closedLo;
    closedHi = q.closedHi;
}

}  // namespace velmora::solver
