// What a mesh file carries beside the geometry comes back from a save: OBJ texture coordinates,
// normals, per-corner indices and face state statements; PLY vertex and face properties of any
// type. Sculpted positions and the mask change; nothing else does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MeshIO.h"
#include "MeshIOInternal.h"
#include "MeshIOTestUtil.h"

namespace velmora::io {
namespace {

using test::bitsOf;
using test::PlyBytes;

// A quad (with texture and normal indices on every corner), a triangle with only normals, a
// triangle with only texture coordinates, state statements between them, and a trailing group.
const char* const kObj =
    "mtllib cloth.mtl\n"
    "o sheet\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
    "vt 0.1 0.2\nvt 0.9 0.2\nvt 0.9 0.8\nvt 0.1 0.8 0.5\nvt 0.33333334\n"
    "vn 0 0 1\nvn 0 0.6 0.8\nvn 0.6 0 0.8\nvn 1 0 0\n"
    "g front   left\nusemtl linen\ns 1\n"
    "f 1/1/1 2/2/2 3/3/3 4/4/1\n"
    "s off\ng back\n"
    "f 2//4 5//4 6//2\n"
    "usemtl silk\n"
    "f 2/5 6/4 3/1\n"
    "g\n";

// Comparable snapshot of the OBJ extras; floats are kept as the integers from bitsOf, so EXPECT_EQ
// checks exact bit patterns rather than float equality.
struct ObjData {
    std::vector<std::uint32_t> tex, normals;
    std::vector<DWORD> cornerTex, cornerNormal;
    std::vector<std::string> statements;
};

// Flattens each normal into three consecutive entries, so normals.size() is three times
// ex.normals.size(); each statement becomes "beforeTriangle keyword text".
ObjData objData(const MeshExtras& ex) {
    ObjData d;
    for (float t : ex.texCoords) d.tex.push_back(bitsOf(t));
    for (const Point3& n : ex.normals) {
        for (int k = 0; k < 3; ++k) d.normals.push_back(bitsOf(n[k]));
    }
    d.cornerTex = ex.cornerTex;
    d.cornerNormal = ex.cornerNormal;
    for (const MeshExtras::ObjStatement& s : ex.objStatements) {
        // An empty text leaves a trailing space, as in "4 g " for the bare trailing group.
        d.statements.push_back(std::to_string(s.beforeTriangle) + " " + s.keyword + " " + s.text);
    }
    return d;
}

// Encodes the given mesh with the extras of file, which may differ from file.mesh; a failure is a
// non-fatal expectation carrying the writer's message, and whatever bytes exist are still
// returned, so the caller's parse then fails too.
std::string encode(std::string_view kind, const MeshFile& file, const Mesh& mesh, std::vector<std::string>& notices) {
    std::string bytes;
    std::string what;
    EXPECT_TRUE(detail::encodeMesh(kind, mesh, &file.extras, bytes, what, notices)) << what;
    return bytes;
}

TEST(ExtrasRoundTrip, ObjKeepsTextureCoordinatesCornersAndStatementsAndRecomputesOnlyMovedNormals) {
    MeshFile file;
    std::string err;
    ASSERT_TRUE(parseObj(kObj, "q.obj", file, err)) << err;
    const MeshExtras& ex = file.extras;
    // The quad is fanned: corners (1 2 3) and (1 3 4) take their own texture and normal indices.
    EXPECT_EQ(ex.cornerTex, (std::vector<DWORD>{0, 1, 2, 0, 2, 3, UNDEFINED, UNDEFINED, UNDEFINED, 4, 3, 0}));
    // The quad fans into (1 2 3) and (1 3 4), giving normal indices 0 1 2 and 0 2 0; "2//4 5//4
    // 6//2" gives 3 3 1; the last triangle has no normals, so it holds UNDEFINED.
    EXPECT_EQ(ex.cornerNormal, (std::vector<DWORD>{0, 1, 2, 0, 2, 0, 3, 3, 1, UNDEFINED, UNDEFINED, UNDEFINED}));
    // One entry per vt line, counting its components: "0.1 0.8 0.5" has 3 and "0.33333334" has 1.
    EXPECT_EQ(ex.texArity, (std::vector<std::uint8_t>{2, 2, 2, 3, 1}));
    const ObjData before = objData(ex);
    // beforeTriangle counts triangles, not faces: the quad is triangles 0 and 1, so "s off" and "g
    // back" sit before 2, "usemtl silk" before 3, and the trailing "g" before 4, one past the
    // last; "front   left" comes back with single spaces.
    EXPECT_EQ(before.statements,
              (std::vector<std::string>{"0 mtllib cloth.mtl", "0 o sheet", "0 g front left", "0 usemtl linen", "0 s 1",
                                        "2 s off", "2 g back", "3 usemtl silk", "4 g "}));

    // Unchanged: everything comes back as it was, bit for bit.
    std::vector<std::string> notices;
    MeshFile back;
    // The unchanged mesh goes out with its own extras and is read back under a new name.
    ASSERT_TRUE(parseObj(encode("obj", file, file.mesh, notices), "again.obj", back, err)) << err;
    // No sculpting and matching extras give no notice at all.
    EXPECT_TRUE(notices.empty());
    const ObjData same = objData(back.extras);
    EXPECT_EQ(same.tex, before.tex);
    EXPECT_EQ(same.normals, before.normals);
    EXPECT_EQ(same.cornerTex, before.cornerTex);
    EXPECT_EQ(same.cornerNormal, before.cornerNormal);
    EXPECT_EQ(same.statements, before.statements);

    // Sculpted: vertex 5 (index 4) rises. Only normals used by the triangle around it are
    // recomputed (normals 2 and 4); normals 1 and 3 keep their file values.
    Mesh sculpted = file.mesh;
    // Vertex index 4 appears only in "f 2//4 5//4 6//2", which uses normals 4 and 2 (indices 3 and
    // 1); index 1 is also used by the quad, index 3 by nothing else.
    sculpted.verts[4].z = 1.0f;
    notices.clear();
    ASSERT_TRUE(parseObj(encode("obj", file, sculpted, notices), "sculpted.obj", back, err)) << err;
    // A single notice counts the recomputed normals against all four in the file.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "2 of 4 normals recomputed where the surface moved; the others are written as the file had them");
    EXPECT_EQ(objData(back.extras).tex, before.tex);
    EXPECT_EQ(back.extras.cornerTex, before.cornerTex);
    EXPECT_EQ(back.extras.cornerNormal, before.cornerNormal);
    EXPECT_EQ(objData(back.extras).statements, before.statements);
    // Normals 0 and 2 belong only to unmoved corners, so they must come back unchanged.
    EXPECT_EQ(back.extras.normals[0], ex.normals[0]);
    EXPECT_EQ(back.extras.normals[2], ex.normals[2]);
    // The face normal of the moved triangle (vertex indices 1, 4, 5), from the cross product of
    // its two edges out of vertex 1.
    const Point3 tilted =
        CrossProd(sculpted.verts[4] - sculpted.verts[1], sculpted.verts[5] - sculpted.verts[1]).Normalize();
    // Both recomputed normals are unit length and differ from the file's; index 1 mixes in the
    // unmoved quad, so only index 3 is compared with the tilted face normal.
    for (const std::size_t n : {std::size_t{1}, std::size_t{3}}) {
        EXPECT_NEAR(back.extras.normals[n].Length(), 1.0f, 1e-6f);
        EXPECT_NE(back.extras.normals[n], ex.normals[n]);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back.extras.normals[3][k], tilted[k], 1e-6f) << "used only by the tilted triangle";
}

// With one vt and no vn lines, "1/1/4" names a missing normal and "2/9" a missing texture
// coordinate: two bad references in one notice.
TEST(ExtrasRoundTrip, ObjReferencesToMissingCoordinatesAreLeftOutWithANotice) {
    MeshFile file;
    std::string err;
    ASSERT_TRUE(parseObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1/4 2/9 3/1\n", "d.obj", file, err)) << err;
    // The missing vt 9 leaves its corner UNDEFINED while the valid vt 1 on the other corners is
    // kept.
    EXPECT_EQ(file.extras.cornerTex, (std::vector<DWORD>{0, UNDEFINED, 0}));
    // No corner has a defined normal, so no per-corner normal list is kept at all.
    EXPECT_TRUE(file.extras.cornerNormal.empty());
    // Both bad references are reported in one notice, which gives the line of the first.
    ASSERT_EQ(file.notices.size(), 1u);
    EXPECT_EQ(file.notices[0],
              "d.obj: 2 face corner references to texture coordinates or normals that the file does not "
              "define before the face (the first on line 5); left out");
}

// Vertex properties before, between and after the ones the writer owns, of every kind; a face
// property per face and a per-corner list on a quad.
std::string richPly() {
    // The header mixes properties the reader takes into the mesh (x, y, z and mask, which are
    // absent from the names checked later) with ones it keeps as extras; x is a double and the
    // rest of the coordinates are floats.
    PlyBytes b;
    b.data =
        "ply\nformat binary_big_endian 1.0\nelement vertex 5\n"
        "property int id\nproperty double x\nproperty float u\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\nproperty float v\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
        "property float mask\nproperty list uchar short tags\n"
        "element face 2\nproperty uchar material\nproperty list uchar int vertex_indices\n"
        "property list uchar float texcoord\n"
        "element edge 1\nproperty int a\nend_header\n";
    // Values passed to put are written big-endian to match the header's format line.
    b.bigEndian = true;
    // Vertices 0 to 3 form the unit square of the quad face and vertex 4 sits at (2, 0), used only
    // by the triangle.
    const float xy[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}};
    for (int v = 0; v < 5; ++v) {
        // Values go in declaration order: id, x as a double, u, y and z.
        b.put(std::int32_t{1000 + v}).put(double(xy[v][0])).put(0.1f * float(v)).put(xy[v][1]).put(0.0f);
        b.put(0.0f).put(0.0f).put(1.0f).put(0.3f + float(v));
        b.put(std::uint8_t(10 * v)).put(std::uint8_t{200}).put(std::uint8_t{7}).put(std::uint8_t{128});
        // Mask is 1 everywhere except vertex 4.
        b.put(v == 4 ? 0.0f : 1.0f);
        // The tags list has v % 3 items (0, 1, 2, 0, 1); vertex 2, for example, holds the shorts
        // -2 and -3.
        b.put(std::uint8_t(v % 3));
        for (int t = 0; t < v % 3; ++t) b.put(std::int16_t(-t - v));
    }
    // Face 0: material 5, then a quad 0 1 2 3; the plain int literals go out as the list's int
    // items.
    b.put(std::uint8_t{5}).put(std::uint8_t{4}).put(0).put(1).put(2).put(3);
    // Eight texcoord floats, two per quad corner: 0, 0.125, …, 0.875.
    b.put(std::uint8_t{8});
    for (int k = 0; k < 8; ++k) b.put(0.125f * float(k));
    // Face 1: material 9 and the triangle 1 4 2.
    b.put(std::uint8_t{9}).put(std::uint8_t{3}).put(1).put(4).put(2);
    b.put(std::uint8_t{2}).put(0.5f).put(0.25f);
    // The single edge entry is dropped by the reader, which reports the element in a notice.
    b.put(std::int32_t{77});
    return b.data;
}

TEST(ExtrasRoundTrip, PlyWritesBackEveryPropertyItDoesNotOwnWithItsTypeAndFollowsTheFan) {
    MeshFile file;
    std::string err;
    ASSERT_TRUE(parsePly(richPly(), "r.ply", file, err)) << err;
    std::vector<std::string> names;
    // Only the properties the reader does not take into the mesh remain, in file order.
    for (const auto& p : file.extras.vertexProps) names.push_back(p.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"id", "u", "nx", "ny", "nz", "v", "red", "green", "blue", "alpha", "tags"}));
    EXPECT_NE(test::faceList(file.mesh).size(), 0u);
    bool edgeNoted = false;
    for (const std::string& n : file.notices) edgeNoted = edgeNoted || n.find("element edge") != std::string::npos;
    EXPECT_TRUE(edgeNoted) << "an element that is not kept is said";

    Mesh sculpted = file.mesh;
    // Vertex 4 is used only by triangle (1 4 2), so the normals of vertices 1, 2 and 4 are
    // recomputed: 3 of 5.
    sculpted.verts[4].z = 0.5f;                      // only the second face moves: normals of 1, 2 and 4 recomputed
    // The mask is not among the kept properties, so it travels through the mesh rather than the
    // stored values.
    sculpted.vertCol[0] = Point3(0.5f, 0.5f, 0.5f);  // painted
    std::vector<std::string> notices;
    MeshFile back;
    ASSERT_TRUE(parsePly(encode("ply", file, sculpted, notices), "again.ply", back, err)) << err;
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  "3 of 5 normals recomputed where the surface moved; the others are written as the file had them"}));
    ASSERT_EQ(back.extras.vertexProps.size(), file.extras.vertexProps.size());
    for (std::size_t i = 0; i < file.extras.vertexProps.size(); ++i) {
        const auto& a = file.extras.vertexProps[i];
        const auto& b = back.extras.vertexProps[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.countType, a.countType);
        // Offsets locate each vertex's list items, so the tags lists must keep the same lengths.
        EXPECT_EQ(b.offsets, a.offsets);
        if (a.name == "nx" || a.name == "ny" || a.name == "nz") {
            EXPECT_EQ(b.values[0], a.values[0]);  // vertices 0 and 3 are on the unmoved face only
            EXPECT_EQ(b.values[3], a.values[3]);
            // The tilted triangle has edges (1,0,0.5) and (0,1,0) from vertex 1; their cross
            // product (-0.5,0,1) has ny 0 like the file's normal, so only nx is sure to change.
            if (a.name == "nx") {
                EXPECT_NE(b.values[4], a.values[4]);
            }
        } else {
            // Properties unrelated to the surface come back value for value.
            EXPECT_EQ(b.values, a.values);
        }
    }
    EXPECT_EQ(back.mesh.vertCol[0], Point3(0.5f, 0.5f, 0.5f)) << "the painted mask";
    // Faces: the quad's two triangles both carry material 5, and the per-corner texture list
    // follows the fan (corners 0 1 2, then 0 2 3); the triangle keeps its list as it was.
    ASSERT_EQ(back.extras.faceProps.size(), 2u);
    EXPECT_EQ(back.extras.faceProps[0].values, (std::vector<double>{5, 5, 9}));
    const auto& tc = back.extras.faceProps[1];
    // Each fan triangle of the quad takes its three corners' pairs, 6 floats each; the original
    // triangle keeps its 2 floats, giving offsets 0, 6, 12, 14.
    EXPECT_EQ(tc.offsets, (std::vector<std::uint32_t>{0, 6, 12, 14}));
    // Corners 0 1 2 give (0,0.125) (0.25,0.375) (0.5,0.625); corners 0 2 3 give (0,0.125)
    // (0.5,0.625) (0.75,0.875); then the triangle's 0.5 0.25.
    EXPECT_EQ(tc.values,
              (std::vector<double>{0, 0.125, 0.25, 0.375, 0.5, 0.625, 0, 0.125, 0.5, 0.625, 0.75, 0.875, 0.5, 0.25}));
}

// OBJ extras sent to a PLY writer produce one notice naming the OBJ-only data.
TEST(ExtrasRoundTrip, DataIsWrittenOnlyToItsOwnFormatAndOnlyForItsOwnMesh) {
    MeshFile file;
    std::string err;
    ASSERT_TRUE(parseObj(kObj, "q.obj", file, err)) << err;
    std::vector<std::string> notices;
    MeshFile back;
    ASSERT_TRUE(parsePly(encode("ply", file, file.mesh, notices), "x.ply", back, err)) << err;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("is written only to a .obj file"), std::string::npos) << notices[0];

    Mesh other = file.mesh;
    // Dropping a triangle leaves 12 stored corners against 9, so the extras no longer match the
    // mesh.
    other.faces.pop_back();
    notices.clear();
    ASSERT_TRUE(parseObj(encode("obj", file, other, notices), "other.obj", back, err)) << err;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("does not fit this mesh"), std::string::npos) << notices[0];
    // Extras that do not fit are left out entirely, so no texture coordinates come back.
    EXPECT_TRUE(back.extras.texArity.empty());
}

TEST(ExtrasRoundTrip, WriteMeshFileNamesThePathInItsNotices) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-extras-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    MeshFile file;
    std::string err;
    ASSERT_TRUE(parseObj(kObj, "q.obj", file, err)) << err;
    std::vector<std::string> notices;
    const std::string target = (dir / "q.ply").string();
    ASSERT_TRUE(writeMeshFile(target, file.mesh, &file.extras, notices, err)) << err;
    ASSERT_EQ(notices.size(), 1u);
    // rfind at position 0 returns 0 only when the notice starts with the target path and ": ".
    EXPECT_EQ(notices[0].rfind(target + ": ", 0), 0u) << notices[0];
    // Runs only if every assertion above passed; an early ASSERT leaves the folder behind.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::io
