// The viewer's window-free choices: the up axis, its command line, whether the mouse is over the
// mesh, and the one set of starting values that the viewer, the demo and the README share.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/ScriptParser.h"
#include "viewer/MeshPick.h"
#include "viewer/StartingValues.h"
#include "viewer/ViewCamera.h"
#include "viewer/Viewer.h"

namespace velmora::viewer {
namespace {

TEST(UpAxis, FollowsTheFilesConventionAndOnlyTurnsTheView) {
    struct Case {
        const char* file;
        UpAxis axis;
    };
    for (const Case& c : {Case{"spot.obj", UpAxis::Y}, Case{"dir/BUNNY.OBJ", UpAxis::Y}, Case{"igea.ply", UpAxis::Z},
                          Case{"a.Ply", UpAxis::Z}, Case{"scene.vms", UpAxis::Z}}) {
        EXPECT_EQ(defaultUpAxis(c.file), c.axis) << c.file;
    }
    for (UpAxis axis : {UpAxis::Y, UpAxis::Z}) {
        ViewExp v;
        v.target = Point3(1.0f, 2.0f, 3.0f);
        v.eye = Point3(1.0f, 2.0f, 13.0f);
        setUpAxis(v, axis);
        const Point3 up = upVector(axis);
        EXPECT_EQ(v.up, up);
        EXPECT_EQ(v.target, Point3(1.0f, 2.0f, 3.0f));
        EXPECT_NEAR((v.eye - v.target).Length(), 10.0f, 1e-4f);
        // Above the target along the up axis, looking down at it.
        EXPECT_GT((v.eye - v.target) % up, 1.0f);
        // The orbit turns around that axis: a sideways drag keeps the height along it.
        const float height = (v.eye - v.target) % up;
        orbitCamera(v, 120.0f, 0.0f);
        EXPECT_NEAR((v.eye - v.target) % up, height, 1e-4f);
        EXPECT_NEAR((v.eye - v.target).Length(), 10.0f, 1e-4f);
    }
}

TEST(ViewerArgs, UpHelpAndTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* up;     // expected when ok
        bool help;          // expected when ok
        const char* error;  // part of the error when not ok
    };
    const Case cases[] = {
        {{"--up", "Y", "m.obj"}, true, "y", false, ""},
        {{"m.ply", "--up", "z"}, true, "z", false, ""},
        {{"m.obj"}, true, "", false, ""},
        {{"--help"}, true, "", true, ""},
        {{"-h", "a", "b"}, true, "", true, ""},
        {{"--up", "x", "m.obj"}, false, "", false, "--up takes y or z, got 'x'"},
        {{"m.obj", "--up"}, false, "", false, "--up needs a value"},
        {{"--upward", "m.obj"}, false, "", false, "unknown option '--upward'"},
    };
    for (const Case& c : cases) {
        ViewerOptions o;
        std::string error;
        EXPECT_EQ(parseViewerArgs(c.args, o, error), c.ok) << c.args.front();
        if (c.ok) {
            EXPECT_EQ(o.up, c.up) << c.args.front();
            EXPECT_EQ(o.help, c.help) << c.args.front();
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// The first file is the cloth (a mesh or a script), the later ones colliders, options anywhere.
TEST(ViewerArgs, LaterFilesAreColliderMeshes) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* input;
        std::vector<std::string> colliders;  // expected when ok
        const char* error;                   // part of the error when not ok
    };
    const Case cases[] = {
        {{"cloth.obj"}, true, "cloth.obj", {}, ""},
        {{"cloth.obj", "ball.obj"}, true, "cloth.obj", {"ball.obj"}, ""},
        {{"scene.vms", "--up", "y", "a.PLY", "--stats", "dir/b.obj"}, true, "scene.vms", {"a.PLY", "dir/b.obj"}, ""},
        {{"cloth.obj", "ball.vms"}, false, "", {}, "collider 'ball.vms' is not a mesh file"},
        {{"cloth.obj", "ball"}, false, "", {}, "collider 'ball' is not a mesh file"},
        {{"--stats"}, false, "", {}, "view needs a mesh or a script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ViewerOptions o;
        std::string error;
        ASSERT_EQ(parseViewerArgs(c.args, o, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(o.input, c.input);
            EXPECT_EQ(o.colliders, std::vector<std::filesystem::path>(c.colliders.begin(), c.colliders.end()));
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// The square from (-1, -1) to (1, 1) in z = 0, two faces.
Mesh unitSquare() {
    Mesh m;
    m.verts = {Point3(-1.0f, -1.0f, 0.0f), Point3(1.0f, -1.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f),
               Point3(-1.0f, 1.0f, 0.0f)};
    m.setNumFaces(2);
    m.faces[0].setVerts(0, 1, 2);
    m.faces[1].setVerts(0, 2, 3);
    return m;
}

TEST(MeshPick, ARayMeetsTheMeshWhereItIsPlacedFromEitherSideAndOnlyInFront) {
    Mesh m = unitSquare();
    m.setNumFaces(3, true);
    m.faces[2].setVerts(0, 2, 9);  // names a missing vertex: skipped
    Matrix3 tm;
    tm.SetTrans(Point3(10.0f, 0.0f, 0.0f));
    struct Case {
        Point3 origin, dir;
        bool hit;
    };
    const Case cases[] = {
        {Point3(10.5f, 0.5f, 5.0f), Point3(0.0f, 0.0f, -1.0f), true},   // from above, inside
        {Point3(10.5f, 0.5f, -5.0f), Point3(0.0f, 0.0f, 1.0f), true},   // from below
        {Point3(0.5f, 0.5f, 5.0f), Point3(0.0f, 0.0f, -1.0f), false},   // where the mesh would be untransformed
        {Point3(11.5f, 0.0f, 5.0f), Point3(0.0f, 0.0f, -1.0f), false},  // beside it
        {Point3(10.5f, 0.5f, 5.0f), Point3(0.0f, 0.0f, 1.0f), false},   // it lies behind the ray
        {Point3(10.5f, 0.5f, 5.0f), Point3(1.0f, 0.0f, 0.0f), false},   // parallel to it
    };
    for (const Case& c : cases) {
        Ray r;
        r.p = c.origin;
        r.dir = c.dir;
        EXPECT_EQ(rayHitsMesh(m, tm, r), c.hit) << c.origin.x << " " << c.origin.z << " dir " << c.dir.z;
    }
}

// Hits on meshes placed differently compare by the ray parameter: it is that of the world ray,
// whatever the node's transform (scaled, moved) and the direction's length.
TEST(MeshPick, TheNearestHitIsMeasuredAlongTheWorldRay) {
    const Mesh m = unitSquare();
    // Two layers of the same quad, below and above: the nearer one from above is the upper.
    Mesh twoLayers = m;
    twoLayers.verts.push_back(Point3(-1.0f, -1.0f, 1.0f));
    twoLayers.verts.push_back(Point3(1.0f, -1.0f, 1.0f));
    twoLayers.verts.push_back(Point3(1.0f, 1.0f, 1.0f));
    twoLayers.setNumFaces(3, true);
    twoLayers.faces[2].setVerts(4, 5, 6);
    Matrix3 identity;
    Matrix3 moved;
    moved.SetTrans(Point3(0.0f, 0.0f, 2.0f));
    const Matrix3 scaledMoved(Point3(3.0f, 0.0f, 0.0f), Point3(0.0f, 3.0f, 0.0f), Point3(0.0f, 0.0f, 3.0f),
                              Point3(0.0f, 0.0f, 2.0f));
    struct Case {
        const char* name;
        const Mesh* mesh;
        Matrix3 tm;
        float dirLength;
        float t;  // infinity: no hit
    };
    const float none = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"in place", &m, identity, 1.0f, 5.0f},
        {"moved up", &m, moved, 1.0f, 3.0f},
        {"scaled and moved up", &m, scaledMoved, 1.0f, 3.0f},
        {"a direction twice as long", &m, moved, 2.0f, 1.5f},
        {"the upper of two layers", &twoLayers, identity, 1.0f, 4.0f},
        {"behind the origin", &m, Matrix3(), 1.0f, none},
    };
    for (const Case& c : cases) {
        Ray r;
        r.p = Point3(0.5f, 0.25f, 5.0f);
        r.dir = Point3(0.0f, 0.0f, -c.dirLength);
        if (c.t == none) r.p.z = -5.0f;
        const float t = nearestRayHit(*c.mesh, c.tm, r);
        if (c.t == none)
            EXPECT_EQ(t, none) << c.name;
        else
            EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

// The settings of one SetSettings and one SetSettingsV2 line in their declared parameter order.
std::vector<double> numbersOf(const PanelSettings& s) {
    return {double(s.iterations),
            s.moveStrength,
            s.damping,
            s.plasticity,
            s.bendiness,
            s.useVCMask ? 1.0 : 0.0,
            s.gravityEnabled ? 1.0 : 0.0,
            s.pressureEnabled ? 1.0 : 0.0,
            s.gravity,
            s.pressure,
            s.groundCollision ? 1.0 : 0.0,
            s.maskVal,
            s.maskBlurStrength,
            s.clothStrength,
            s.directionalExpand ? 1.0 : 0.0};
}

std::vector<double> numbersOf(const std::vector<std::string>& lines) {
    std::vector<double> out;
    for (const std::string& line : lines) {
        const host::ParseResult r = host::parseScriptLine(line);
        EXPECT_TRUE(r.ok) << line;
        for (const host::ScriptValue& v : r.command.call.args) {
            out.push_back(v.kind == host::ScriptValue::Kind::Bool ? (v.boolean ? 1.0 : 0.0)
                                                                  : static_cast<float>(v.number));
        }
    }
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StartingValues, TheViewerTheDemoAndTheReadmeStartAlike) {
    const std::vector<double> viewer = numbersOf(startingSettings());
    EXPECT_EQ(numbersOf({kStartingSettingsLine, kStartingSettingsV2Line}), viewer);
    // The demo's first settings lines, before any stroke.
    std::ifstream demo(std::string(VELMORA_SOURCE_DIR) + "/examples/demo.vms");
    ASSERT_TRUE(demo) << "examples/demo.vms";
    std::vector<std::string> settingLines;
    bool strokeBefore = false;
    for (std::string line; std::getline(demo, line);) {
        const host::ParseResult r = host::parseScriptLine(line);
        if (!r.ok) continue;
        if (r.command.kind == host::CommandKind::Stroke) strokeBefore = settingLines.size() < 2;
        if (r.command.kind == host::CommandKind::Call && r.command.call.interfaceName == "Velmora" &&
            r.command.call.functionName.rfind("SetSettings", 0) == 0 && settingLines.size() < 2) {
            settingLines.push_back(line.substr(0, line.find("--")));
        }
    }
    ASSERT_EQ(settingLines.size(), 2u);
    EXPECT_FALSE(strokeBefore) << "the demo strokes before its settings";
    EXPECT_EQ(numbersOf(settingLines), viewer);
    const std::string readme = fileText(std::string(VELMORA_SOURCE_DIR) + "/README.md");
    EXPECT_NE(readme.find(kStartingSettingsLine), std::string::npos);
    EXPECT_NE(readme.find(kStartingSettingsV2Line), std::string::npos);
    EXPECT_NE(std::string(viewerUsage()).find(kStartingSettingsLine), std::string::npos);
}

}  // namespace
}  // namespace velmora::viewer
