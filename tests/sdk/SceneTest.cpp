/*
 * Checks the meshes that PlaneObject, BoxObject and SphereObject give when converted to a
 * TriObject: vertex and face counts, positions, winding, closedness, outward orientation and
 * volume. It also covers how zero, negative or huge segment counts and NaN or negative sizes are
 * handled. Other tests check ConvertToType and CanConvertToType on a TriObject, a helper and a
 * box, and check that an INode owns and deletes its object and records the last notification.
 * Edges come from sdktest::edgesOf, and the sign of sdktest::signedVolume shows which way the
 * faces point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "SdkTestMeshes.h"
#include "sdk/AdjEdgeList.h"
#include "sdk/Scene.h"

namespace {

using sdktest::edgesOf;

// Converting a procedural object must give a new TriObject distinct from the source; the
// unique_ptr then owns it, and the static_cast relies on the class id requested.
std::unique_ptr<TriObject> toTri(Object& obj) {
    Object* r = obj.ConvertToType(0, triObjectClassID);
    EXPECT_NE(r, nullptr);
    EXPECT_NE(r, &obj);
    return std::unique_ptr<TriObject>(static_cast<TriObject*>(r));
}

// NaN or infinite sizes must not reach the vertex positions.
bool allFinite(const Mesh& m) {
    for (const Point3& p : m.verts) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

// Closed and consistently oriented: every edge has two faces that run along it in opposite
// directions, and no face is degenerate.
void expectClosedAndOriented(Mesh& m, const std::string& name) {
    // The test reads each edge as e.v for its two ends and e.f for the faces on either side, with
    // UNDEFINED where a side has no face.
    const std::vector<MEdge> edges = edgesOf(m);
    ASSERT_FALSE(edges.empty()) << name;
    for (const MEdge& e : edges) {
        ASSERT_NE(e.f[1], UNDEFINED) << name << ": open edge " << e.v[0] << "-" << e.v[1];
        // The second face must meet the edge as (v1, v0).
        const Face& g = m.faces[e.f[1]];
        bool reversed = false;
        // The three directed edges of g are (k, k + 1 mod 3): v0 to v1, v1 to v2 and v2 to v0.
        for (int k = 0; k < 3; ++k) reversed |= g.v[k] == e.v[1] && g.v[(k + 1) % 3] == e.v[0];
        EXPECT_TRUE(reversed) << name << ": faces " << e.f[0] << " and " << e.f[1] << " disagree";
    }
    // In a closed manifold triangle mesh each face has three edges and each edge two faces, so 2E
    // = 3F; for a 12-face cube that is 2 x 18 = 3 x 12 = 36. An edge shared by three faces breaks
    // the equality.
    EXPECT_EQ(2 * static_cast<int>(edges.size()), 3 * m.getNumFaces()) << name << ": non-manifold edge";
    for (int f = 0; f < m.getNumFaces(); ++f) {
        // A zero-length unnormalised normal means a degenerate face.
        EXPECT_GT(Length(m.FaceNormal(f, false)), 0.0f) << name << " face " << f;
    }
}

TEST(SceneTest, PlaneIsAGridFacingUp) {
    // A 4 by 2 plane with 2 segments each way: a 3 x 3 grid of 9 vertices from (-2, -1) to (2, 1),
    // and 2 x 2 quads split into 8 triangles. Vertices run row by row along x, so vertex 1 is at x
    // = 0 and vertex 4 is the centre.
    PlaneObject plane(4.0f, 2.0f, 2);
    auto tri = toTri(plane);
    Mesh& m = tri->mesh;
    ASSERT_EQ(m.getNumVerts(), 9);
    ASSERT_EQ(m.getNumFaces(), 8);
    EXPECT_EQ(m.getVert(0), Point3(-2.0f, -1.0f, 0.0f));
    EXPECT_EQ(m.getVert(8), Point3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(m.getVert(1), Point3(0.0f, -1.0f, 0.0f));
    // Quad (0, 0) split along the diagonal from vertex 0 to vertex 4.
    EXPECT_EQ(m.faces[0].v[0], 0u);
    EXPECT_EQ(m.faces[0].v[1], 1u);
    EXPECT_EQ(m.faces[0].v[2], 4u);
    EXPECT_EQ(m.faces[1].v[0], 0u);
    EXPECT_EQ(m.faces[1].v[1], 4u);
    EXPECT_EQ(m.faces[1].v[2], 3u);
    // Counter-clockwise winding seen from +z makes every normal +z.
    for (int f = 0; f < m.getNumFaces(); ++f) EXPECT_EQ(m.FaceNormal(f, true), Point3(0.0f, 0.0f, 1.0f)) << f;
}

TEST(SceneTest, BoxIsClosedWithOutwardFaces) {
    for (int segs : {1, 2, 5}) {
        BoxObject box(2.0f, 3.0f, 4.0f, segs);
        auto tri = toTri(box);
        Mesh& m = tri->mesh;
        const std::string name = "box segs " + std::to_string(segs);
        // Each of the six sides is split into segs x segs quads, and sides share their border
        // vertices: 6 s^2 + 2 vertices (8 for s = 1, 26 for s = 2) and two triangles per quad, 12
        // s^2 faces.
        EXPECT_EQ(m.getNumVerts(), 6 * segs * segs + 2) << name;
        EXPECT_EQ(m.getNumFaces(), 12 * segs * segs) << name;
        expectClosedAndOriented(m, name);
        // A 2 x 3 x 4 box has volume 24; a positive sign means the faces wind outward.
        EXPECT_NEAR(sdktest::signedVolume(m), 24.0, 1e-4) << name;
        m.buildBoundingBox();
        // The box stands on z = 0 with its base centred on the origin, which puts its centre at
        // (0, 0, 2).
        EXPECT_EQ(m.getBoundingBox().Min(), Point3(-1.0f, -1.5f, 0.0f)) << name;
        EXPECT_EQ(m.getBoundingBox().Max(), Point3(1.0f, 1.5f, 4.0f)) << name;
        const Point3 centre(0.0f, 0.0f, 2.0f);
        for (int f = 0; f < m.getNumFaces(); ++f) {
            const Face& face = m.faces[static_cast<size_t>(f)];
            const Point3 c = (m.verts[face.v[0]] + m.verts[face.v[1]] + m.verts[face.v[2]]) / 3.0f;
            // Each face normal must point from the box centre toward the face centroid.
            EXPECT_GT(DotProd(m.FaceNormal(f, true), c - centre), 0.0f) << name << " face " << f;
        }
    }
}

TEST(SceneTest, SphereHasSingleVertexPolesWithAFanToEverySegment) {
    for (int segs : {3, 4, 7, 16, 33}) {
        SphereObject sphere(2.0f, segs);
        auto tri = toTri(sphere);
        Mesh& m = tri->mesh;
        const std::string name = "sphere segs " + std::to_string(segs);
        // The test expects segs / 2 rings, at least 2. For example, 7 segments give 3 rings, hence
        // 2 inner rings of 7 vertices plus the two poles, 16 vertices, and 28 faces.
        const int rings = segs / 2 < 2 ? 2 : segs / 2;
        EXPECT_EQ(m.getNumVerts(), 2 + segs * (rings - 1)) << name;
        EXPECT_EQ(m.getNumFaces(), 2 * segs * (rings - 1)) << name;
        expectClosedAndOriented(m, name);
        const std::vector<MEdge> edges = edgesOf(m);
        // Euler characteristic of a sphere.
        EXPECT_EQ(m.getNumVerts() - static_cast<int>(edges.size()) + m.getNumFaces(), 2) << name;
        EXPECT_GT(sdktest::signedVolume(m), 0.0) << name;
        EXPECT_EQ(m.getVert(0), Point3(0.0f, 0.0f, 2.0f)) << name;
        EXPECT_EQ(m.getVert(m.getNumVerts() - 1), Point3(0.0f, 0.0f, -2.0f)) << name;
        // Each pole has one edge to every vertex of the ring next to it, so it has segs edges.
        for (const DWORD pole : {0u, static_cast<DWORD>(m.getNumVerts() - 1)}) {
            int count = 0;
            for (const MEdge& e : edges) count += (e.v[0] == pole || e.v[1] == pole) ? 1 : 0;
            EXPECT_EQ(count, segs) << name << " pole " << pole;
        }
        // Every vertex lies on the sphere of radius 2.
        for (const Point3& p : m.verts) EXPECT_NEAR(Length(p), 2.0f, 1e-5f) << name;
        for (int f = 0; f < m.getNumFaces(); ++f) {
            const Face& face = m.faces[static_cast<size_t>(f)];
            // The sum is three times the centroid, which is enough for the sign of the dot product
            // with the normal, since the sphere is centred on the origin.
            const Point3 c = m.verts[face.v[0]] + m.verts[face.v[1]] + m.verts[face.v[2]];
            EXPECT_GT(DotProd(m.FaceNormal(f, true), c), 0.0f) << name << " face " << f;
        }
    }
}

TEST(SceneTest, SegmentsAreClampedAndSizesSanitised) {
    struct Case {
        const char* name;
        std::unique_ptr<Object> obj;
        int verts, faces;
    };
    // Zero or negative segments give one quad (4 vertices, 2 faces) and a huge count gives 1024
    // per side. A box gets at least one segment and a one-segment sphere is built with 3 segments
    // and 2 rings. NaN sizes keep the counts their segments give.
    Case cases[] = {
        {"plane 0 segments", std::make_unique<PlaneObject>(1.0f, 1.0f, 0), 4, 2},
        {"plane -5 segments", std::make_unique<PlaneObject>(1.0f, 1.0f, -5), 4, 2},
        {"plane too many", std::make_unique<PlaneObject>(1.0f, 1.0f, 100000), 1025 * 1025, 2 * 1024 * 1024},
        {"box 0 segments", std::make_unique<BoxObject>(1.0f, 1.0f, 1.0f, 0), 8, 12},
        {"sphere 1 segment", std::make_unique<SphereObject>(1.0f, 1), 5, 6},
        {"plane NaN size", std::make_unique<PlaneObject>(NAN, INFINITY, 2), 9, 8},
        {"sphere negative radius", std::make_unique<SphereObject>(-1.0f, 4), 6, 8},
    };
    for (Case& k : cases) {
        auto tri = toTri(*k.obj);
        EXPECT_EQ(tri->mesh.getNumVerts(), k.verts) << k.name;
        EXPECT_EQ(tri->mesh.getNumFaces(), k.faces) << k.name;
        // Sizes that are NaN, infinite or negative must still give finite positions.
        EXPECT_TRUE(allFinite(tri->mesh)) << k.name;
    }
    SphereObject negative(-1.0f, 8);
    auto tri = toTri(negative);
    // A negative radius must not turn the faces inward.
    EXPECT_GT(sdktest::signedVolume(tri->mesh), 0.0) << "a negative radius still faces outward";
}

TEST(SceneTest, ConvertToType) {
    TriObject* tri = CreateNewTriObject();
    // A TriObject converts and collapses to itself, so the same pointer comes back and nothing new
    // is made.
    EXPECT_EQ(tri->ConvertToType(0, triObjectClassID), tri);
    EXPECT_TRUE(tri->CanConvertToType(triObjectClassID));
    EXPECT_EQ(tri->CollapseObject(), tri);
    tri->DeleteMe();

    HelperObject helper;
    EXPECT_FALSE(helper.CanConvertToType(triObjectClassID));
    // A helper cannot become a mesh, so the conversion returns null.
    EXPECT_EQ(helper.ConvertToType(0, triObjectClassID), nullptr);

    BoxObject box(1.0f, 1.0f, 1.0f, 1);
    EXPECT_TRUE(box.CanConvertToType(triObjectClassID));
    // Asking a box for its own class gives the box itself; an unrelated class gives null.
    EXPECT_EQ(box.ConvertToType(0, boxObjectClassID), &box);
    EXPECT_EQ(box.ConvertToType(0, sphereObjectClassID), nullptr);
}

// Counts its own destruction through the shared counter, which lets the test see when INode
// deletes it.
class CountedObject : public Object {
public:
    explicit CountedObject(int* deleted) : deleted_(deleted) {}
    ~CountedObject() override { ++*deleted_; }
    Class_ID ClassID() const override { return Class_ID(0x77, 0x77); }

private:
    int* deleted_;
};

TEST(SceneTest, NodeOwnsItsObjectAndCountsNotifications) {
    int deleted = 0;
    auto* first = new CountedObject(&deleted);
    {
        INode node(L"Box001", first, 7);
        EXPECT_EQ(std::wstring(node.GetName()), L"Box001");
        EXPECT_EQ(node.GetHandle(), 7u);
        EXPECT_EQ(node.GetObjectRef(), first);
        // Setting the object the node already holds must not delete it, or the node would keep a
        // freed pointer.
        node.SetObjectRef(first);
        EXPECT_EQ(deleted, 0) << "setting the same object keeps it";
        auto* second = new CountedObject(&deleted);
        node.SetObjectRef(second);
        EXPECT_EQ(deleted, 1) << "the previous object is deleted";
        EXPECT_EQ(node.GetObjectRef(), second);

        EXPECT_EQ(node.notifyCount, 0);
        node.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
        // The second call sets fields that the first one left at their defaults, so
        // lastNotification can only come from the most recent call.
        node.NotifyDependents(Interval(0, 10), PART_GEOM, REFMSG_CHANGE, NOTIFY_ALL, false);
        EXPECT_EQ(node.notifyCount, 2);
        EXPECT_EQ(node.lastNotification.interval, Interval(0, 10));
        EXPECT_EQ(node.lastNotification.partID, PART_GEOM);
        EXPECT_EQ(node.lastNotification.message, REFMSG_CHANGE);
        EXPECT_EQ(node.lastNotification.sclass, NOTIFY_ALL);
        EXPECT_FALSE(node.lastNotification.propagate);
    }
    // Leaving the scope destroys the node, which deletes the second object.
    EXPECT_EQ(deleted, 2) << "the node deletes its object";
}

}  // namespace
