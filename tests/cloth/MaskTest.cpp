// The mask and its vertex-colour channel: read, create, write back.
#include <gtest/gtest.h>

#include <cmath>

#include "ClothTestUtil.h"
#include "fixtures/MeshBuilders.h"

namespace {
using velmora::testing::BuiltCloth;
namespace fx = velmora::fixtures;

// A grid whose colour channel has one colour vertex per face corner (no sharing), all `colour`.
Mesh gridWithCornerColours(const Point3& colour) {
    // A 2 x 1 grid has 6 vertices and 4 faces, so the channel gets 12 colour vertices, one per
    // face corner.
    Mesh mesh = fx::makeGrid(2, 1, 1.0f);
    mesh.setMapSupport(0, true);
    mesh.setNumVertCol(3 * mesh.getNumFaces());
    mesh.setNumVCFaces(mesh.getNumFaces());
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        // Face f uses colour vertices 3f to 3f+2, so no two corners share a colour entry.
        mesh.vcFace[f].setTVerts(3 * f, 3 * f + 1, 3 * f + 2);
        for (int k = 0; k < 3; ++k) mesh.vertCol[3 * f + k] = colour;
    }
    return mesh;
}

// Without a colour channel the build switches on channel 0 with one white entry per vertex, makes
// each colour face copy its geometry face's corners, and sets the mask to 1 everywhere.
TEST(InitMask, CreatesAWhiteChannelWhenThereIsNone) {
    BuiltCloth cloth(fx::makeGrid(3, 2, 1.0f));
    const Mesh& mesh = cloth.mesh;
    EXPECT_TRUE(mesh.mapSupport(0));
    ASSERT_EQ(mesh.getNumVertCol(), mesh.getNumVerts());
    ASSERT_EQ(mesh.getNumVCFaces(), mesh.getNumFaces());
    for (const Point3& c : mesh.vertCol) EXPECT_EQ(c, Point3(1.0f, 1.0f, 1.0f));
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.vcFace[f].t[k], mesh.faces[f].v[k]);
    }
    for (float m : cloth.state.mask) EXPECT_EQ(m, 1.0f);
}

// Reds inside [0, 1] become the mask unchanged; outside they are clamped (a mask above 1 read
// from a file written 0..255 would throw the cloth apart), and a red that is not a number holds
// the vertex still.
TEST(InitMask, ReadsTheRedComponentClampedToTheUnitRange) {
    struct Case {
        const char* name;
        Point3 colour;
        float expected;
    };
    // Only red is read. NaN becomes 0, infinity becomes 1, and 255 clamps to 1.
    const Case cases[] = {
        {"red", Point3(1.0f, 0.0f, 0.0f), 1.0f},
        {"green", Point3(0.0f, 1.0f, 0.0f), 0.0f},
        {"blue", Point3(0.0f, 0.0f, 1.0f), 0.0f},
        {"grey", Point3(0.3f, 0.3f, 0.3f), 0.3f},
        {"above one", Point3(2.5f, 0.0f, 0.0f), 1.0f},
        {"below zero", Point3(-0.5f, 1.0f, 1.0f), 0.0f},
        {"written 0..255", Point3(255.0f, 255.0f, 255.0f), 1.0f},
        {"not a number", Point3(NAN, 1.0f, 1.0f), 0.0f},
        {"infinite", Point3(INFINITY, 0.0f, 0.0f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCloth cloth(gridWithCornerColours(c.colour));
        for (float m : cloth.state.mask) EXPECT_EQ(m, c.expected);
    }
}

TEST(InitMask, HighestFaceWinsAndUnusedVerticesDependOnTheChannel) {
    // Every corner is red 0.2, and vertex 6 is appended with no face using it.
    Mesh mesh = gridWithCornerColours(Point3(0.2f, 0.0f, 0.0f));
    mesh.verts.emplace_back(9.0f, 9.0f, 9.0f);  // used by no face
    // Vertex 0 is corner 0 of faces 0 and 1: the later face decides.
    mesh.vertCol[3 * 1 + 0] = Point3(0.9f, 0.0f, 0.0f);
    BuiltCloth cloth(mesh);
    // Faces are read in order and a later face overwrites an earlier one, so face 1's 0.9 beats
    // face 0's 0.2.
    EXPECT_EQ(cloth.state.mask[0], 0.9f);
    // An unused vertex reads 0 when the channel already exists.
    EXPECT_EQ(cloth.state.mask.back(), 0.0f);
    // After writing back, every corner of vertex 0 shows the same grey.
    cloth.state.writeMaskColors();
    EXPECT_EQ(cloth.mesh.vertCol[0], Point3(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(cloth.mesh.vertCol[3], Point3(0.9f, 0.9f, 0.9f));

    // When the channel is created, every vertex is white, including vertices that no face uses.
    BuiltCloth created(fx::makePointsOnly(3));
    for (float m : created.state.mask) EXPECT_EQ(m, 1.0f);

    Mesh faceless = fx::makePointsOnly(3);
    faceless.setMapSupport(0, true);
    BuiltCloth existing(faceless);
    // A faceless mesh that already has a channel reads no corners, so every vertex stays at 0.
    for (float m : existing.state.mask) EXPECT_EQ(m, 0.0f);
}

TEST(MaskChannel, WriteThenReadRoundTripsExactly) {
    BuiltCloth cloth(fx::makeGrid(3, 3, 1.0f));
    for (std::size_t v = 0; v < cloth.state.mask.size(); ++v) {
        // A 3 x 3 grid has 16 vertices, so the largest value is 15 * 0.0617 = 0.9255.
        cloth.state.mask[v] = static_cast<float>(v) * 0.0617f;  // up to 0.93, every value in [0, 1]
    }
    const std::vector<float> written = cloth.state.mask;
    cloth.state.writeMaskColors();
    for (std::size_t v = 0; v < written.size(); ++v) {
        EXPECT_EQ(cloth.mesh.vertCol[v], Point3(written[v], written[v], written[v]));
    }
    cloth.state.initMask();
    // The floats pass through the channel unchanged, so exact equality holds.
    EXPECT_EQ(cloth.state.mask, written);
    cloth.state.buildClothState();
    // A full rebuild reads the mask back from the channel and keeps the written values.
    EXPECT_EQ(cloth.state.mask, written);
}

TEST(MaskChannel, MismatchedColourFacesAreSkippedNotOverrun) {
    struct Case {
        const char* name;
        int colourFaces;
        int colourVerts;
        DWORD badIndex;
    };
    // The cases are: 2 of the 8 faces have colour faces; face 5 corner 2 names colour vertex 500
    // of 9; or the faces name up to vertex 8 of only 4 colour vertices.
    const Case cases[] = {
        {"fewer colour faces", 2, 9, 0},
        {"colour index past the colour vertices", 8, 9, 500},
        {"fewer colour vertices", 8, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = fx::makeGrid(2, 2, 1.0f);  // 9 vertices, 8 faces
        mesh.setMapSupport(0, true);
        mesh.setNumVertCol(c.colourVerts);
        mesh.setNumVCFaces(c.colourFaces);
        for (int i = 0; i < c.colourVerts; ++i) mesh.vertCol[i] = Point3(0.5f, 0.5f, 0.5f);
        for (int f = 0; f < c.colourFaces; ++f) {
            mesh.vcFace[f].setTVerts(static_cast<int>(mesh.faces[f].v[0]), static_cast<int>(mesh.faces[f].v[1]),
                                     static_cast<int>(mesh.faces[f].v[2]));
        }
        // A badIndex of 0 means the case leaves the colour faces intact.
        if (c.badIndex) mesh.vcFace[5].t[2] = c.badIndex;
        BuiltCloth cloth(mesh);
        ASSERT_EQ(cloth.state.mask.size(), 9u);
        // A vertex whose colour corners were all skipped stays at 0, and the rest read 0.5.
        for (float m : cloth.state.mask) EXPECT_TRUE(m == 0.0f || m == 0.5f);
        for (float& m : cloth.state.mask) m = 0.25f;
        cloth.state.writeMaskColors();
        // Write-back never grows the channel. Each entry is either overwritten with 0.25 or left
        // at 0.5.
        EXPECT_EQ(cloth.mesh.getNumVertCol(), c.colourVerts);
        for (const Point3& col : cloth.mesh.vertCol) EXPECT_TRUE(col.x == 0.25f || col.x == 0.5f);
    }
}

}  // namespace
