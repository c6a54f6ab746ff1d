#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <vector>

#include "host/Renderer.h"
#include "sdk/Interface.h"

namespace velmora::host {
namespace {

// A square of two triangles at height z, side 2 around (cx, cy), one colour.
Mesh square(float cx, float cy, float z, const Point3& colour) {
    Mesh m;
    m.setNumVerts(4);
    m.verts = {Point3(cx - 1, cy - 1, z), Point3(cx + 1, cy - 1, z), Point3(cx + 1, cy + 1, z),
               Point3(cx - 1, cy + 1, z)};
    m.setNumFaces(2);
    m.faces[0].setVerts(0, 1, 2);
    m.faces[1].setVerts(0, 2, 3);
    m.setMapSupport(0, true);
    m.setNumVertCol(4);
    m.setNumVCFaces(2);
    for (int i = 0; i < 4; ++i) m.vertCol[static_cast<size_t>(i)] = colour;
    m.vcFace[0].setTVerts(0, 1, 2);
    m.vcFace[1].setTVerts(0, 2, 3);
    return m;
}

ViewExp topView(bool perspective) {
    ViewExp vp;
    vp.width = 64;
    vp.height = 48;
    vp.eye = Point3(0.0f, 0.0f, 10.0f);
    vp.target = Point3(0.0f, 0.0f, 0.0f);
    vp.up = Point3(0.0f, 1.0f, 0.0f);
    vp.perspective = perspective;
    vp.orthoHeight = 8.0f;
    return vp;
}

TEST(Renderer, ProjectionIsTheInverseOfTheViewportsRays) {
    for (bool perspective : {true, false}) {
        ViewExp vp = topView(perspective);
        vp.eye = Point3(3.0f, -7.0f, 5.0f);
        vp.target = Point3(0.5f, 0.25f, -0.5f);
        vp.up = Point3(0.0f, 0.0f, 1.0f);
        for (const Point3& p : {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, -0.5f, 0.25f), Point3(-1.5f, 1.0f, 0.5f)}) {
            ProjectedPoint s;
            ASSERT_TRUE(projectPoint(vp, p, s));
            Ray ray;
            vp.MapScreenToWorldRay(s.x, s.y, ray);
            // The ray through the projected pixel passes through the point.
            const Point3 toP = p - ray.p;
            const float along = toP % ray.dir;
            const Point3 off = toP - ray.dir * along;
            EXPECT_LT(off.Length(), 1e-4f) << "perspective " << perspective;
            EXPECT_GT(along, 0.0f);
        }
    }
}

TEST(Renderer, PointsBehindTheEyeAreNotProjected) {
    const ViewExp vp = topView(true);
    ProjectedPoint s;
    EXPECT_FALSE(projectPoint(vp, Point3(0.0f, 0.0f, 11.0f), s));
    EXPECT_FALSE(projectPoint(vp, Point3(0.0f, 0.0f, 10.0f), s));
}

// The mask (the red of the colour channel) tints the grey surface: a held square (mask 0) is
// bluish, a free one (mask 1) grey.
bool tinted(const std::uint8_t* c) { return c[2] > c[0] + 20; }
bool grey(const std::uint8_t* c) { return c[0] == c[1] && c[1] == c[2] && c[0] > 0; }

Image drawAll(const ViewExp& vp, std::initializer_list<const Mesh*> meshes, const Matrix3& tm = Matrix3()) {
    Image img;
    img.resize(vp.width, vp.height, 0, 0, 0);
    std::vector<float> depth(static_cast<size_t>(vp.width * vp.height), std::numeric_limits<float>::infinity());
    for (const Mesh* m : meshes) drawMesh(vp, *m, tm, img, depth);
    return img;
}

TEST(Renderer, NearerSurfaceWinsWhateverTheDrawingOrder) {
    for (bool perspective : {true, false}) {
        const ViewExp vp = topView(perspective);
        const Mesh low = square(0.0f, 0.0f, 0.0f, Point3(1.0f, 1.0f, 1.0f));
        const Mesh high = square(0.0f, 0.0f, 1.0f, Point3(0.0f, 0.0f, 0.0f));
        for (int order = 0; order < 2; ++order) {
            const Image img = order == 0 ? drawAll(vp, {&low, &high}) : drawAll(vp, {&high, &low});
            EXPECT_TRUE(tinted(img.pixel(vp.width / 2, vp.height / 2)))
                << "perspective " << perspective << " order " << order;
            const std::uint8_t* corner = img.pixel(0, 0);
            EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
        }
    }
}

// A ridge of two faces at +-25 degrees from the view, each its own mesh (so that each is flat
// shaded by itself), seen from straight above: the view a head light washes out.
Mesh slope(float sign) {
    Mesh m;
    m.setNumVerts(4);
    const float h = 0.466f;  // tan(25 degrees): both sides rise away from the ridge line
    m.verts = {Point3(0.0f, -2.0f, 0.0f), Point3(2.0f * sign, -2.0f, h * 2.0f), Point3(2.0f * sign, 2.0f, h * 2.0f),
               Point3(0.0f, 2.0f, 0.0f)};
    m.setNumFaces(2);
    m.faces[0].setVerts(0, 1, 2);
    m.faces[1].setVerts(0, 2, 3);
    return m;
}

TEST(Renderer, NoViewIsWashedOutAndSlopesKeepTheirContrastFromAbove) {
    for (bool perspective : {true, false}) {
        const ViewExp vp = topView(perspective);
        const Mesh flat = square(0.0f, 0.0f, 0.0f, Point3(1.0f, 1.0f, 1.0f));
        const Image facing = drawAll(vp, {&flat});
        const std::uint8_t* c = facing.pixel(vp.width / 2, vp.height / 2);
        // A face turned to the viewer is lit but far from white.
        EXPECT_GT(c[0], 80) << perspective;
        EXPECT_LT(c[0], 215) << perspective;

        const Mesh left = slope(-1.0f), right = slope(1.0f);
        const Image ridge = drawAll(vp, {&left, &right});
        const int l = ridge.pixel(vp.width / 2 - 6, vp.height / 2)[0];
        const int r = ridge.pixel(vp.width / 2 + 6, vp.height / 2)[0];
        EXPECT_GT(std::abs(l - r), 25) << "perspective " << perspective << ": " << l << " and " << r;
        EXPECT_LT(std::max(l, r), 240);
    }
}

TEST(Renderer, SmoothShadingHasNoSeamsBetweenFacesOfACurvedSurface) {
    // A half cylinder of 8 facets along y, seen from above: flat shading jumps at every seam.
    Mesh m;
    const int n = 8;
    for (int i = 0; i <= n; ++i) {
        const float a = 3.14159265f * static_cast<float>(i) / n;
        m.verts.push_back(Point3(-3.0f * std::cos(a), -3.0f, 3.0f * std::sin(a) - 3.0f));
        m.verts.push_back(Point3(-3.0f * std::cos(a), 3.0f, 3.0f * std::sin(a) - 3.0f));
    }
    m.setNumFaces(2 * n);
    for (int i = 0; i < n; ++i) {
        const int a = 2 * i;
        m.faces[static_cast<size_t>(2 * i)].setVerts(a, a + 2, a + 3);
        m.faces[static_cast<size_t>(2 * i + 1)].setVerts(a, a + 3, a + 1);
    }
    ViewExp vp = topView(false);
    vp.width = 200;
    vp.height = 60;
    vp.orthoHeight = 2.0f;  // 30 pixels a unit: the cylinder spans pixels 10 to 190
    const Image img = drawAll(vp, {&m});
    int largestStep = 0;
    for (int x = 30; x < 170; ++x) {
        const int a = img.pixel(x, 30)[0], b = img.pixel(x + 1, 30)[0];
        ASSERT_GT(a, 0) << x;
        largestStep = std::max(largestStep, std::abs(a - b));
    }
    // Flat facets 22.5 degrees apart step by 15 levels or more; smooth shading by a few.
    EXPECT_LE(largestStep, 5);
}

TEST(Renderer, TheSurfaceIsOneGreyWhateverTheColoursAndTheMaskATranslucentTint) {
    const ViewExp vp = topView(false);
    Mesh bare = square(0.0f, 0.0f, 0.0f, Point3(1.0f, 1.0f, 1.0f));
    bare.setMapSupport(0, false);
    bare.vertCol.clear();
    bare.vcFace.clear();
    const Mesh white = square(0.0f, 0.0f, 0.0f, Point3(1.0f, 1.0f, 1.0f));    // as the brush creates it
    const Mesh reddish = square(0.0f, 0.0f, 0.0f, Point3(1.0f, 0.2f, 0.1f));  // colours from a file, red 1
    const Image a = drawAll(vp, {&bare}), b = drawAll(vp, {&white}), c = drawAll(vp, {&reddish});
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(a.rgb, c.rgb);
    EXPECT_TRUE(grey(a.pixel(vp.width / 2, vp.height / 2)));

    // Held (mask 0) on a tilted square: tinted, and still shaded (the tilt shows through).
    const Mesh held = square(0.0f, 0.0f, 0.0f, Point3(0.0f, 0.0f, 0.0f));
    Mesh heldTilted = held;
    heldTilted.verts[1].z = heldTilted.verts[2].z = 1.0f;
    const Image h = drawAll(vp, {&held}), ht = drawAll(vp, {&heldTilted});
    const std::uint8_t* hp = h.pixel(vp.width / 2, vp.height / 2);
    EXPECT_TRUE(tinted(hp));
    EXPECT_NE(hp[2], ht.pixel(vp.width / 2, vp.height / 2)[2]);
    // Half held: between free and fully held.
    const Mesh half = square(0.0f, 0.0f, 0.0f, Point3(0.5f, 0.5f, 0.5f));
    const Image hi = drawAll(vp, {&half});
    const std::uint8_t* mp = hi.pixel(vp.width / 2, vp.height / 2);
    const std::uint8_t* fp = a.pixel(vp.width / 2, vp.height / 2);
    EXPECT_GT(mp[0], hp[0]);
    EXPECT_LT(mp[0], fp[0]);
}

TEST(Renderer, RedrawCallbackPolylinesAreDrawnInTheirColour) {
    struct Ring : RedrawViewsCallback {
        void proc(Interface* ip) override {
            GraphicsWindow* gw = ip->GetActiveViewExp().getGW();
            gw->setColor(LINE_COLOR, 1.0f, 1.0f, 0.0f);
            const Point3 pts[2] = {Point3(-2.0f, 0.0f, 0.0f), Point3(2.0f, 0.0f, 0.0f)};
            gw->polyline(2, pts, nullptr, 0, nullptr);
        }
    } ring;
    Interface& ip = *GetCOREInterface();
    ip.Reset();
    ViewExp& vp = ip.GetActiveViewExp();
    vp.width = 64;
    vp.height = 48;
    vp.eye = Point3(0.0f, 0.0f, 10.0f);
    vp.up = Point3(0.0f, 1.0f, 0.0f);
    ip.RegisterRedrawViewsCallback(&ring);
    const Image img = renderActiveViewport(ip);
    // The window's record is left empty: each picture asks the callbacks afresh.
    EXPECT_TRUE(vp.getGW()->calls().empty());
    ip.UnRegisterRedrawViewsCallback(&ring);
    ip.Reset();
    int yellow = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* c = img.pixel(x, y);
            yellow += (c[0] == 255 && c[1] == 255 && c[2] == 0);
        }
    }
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(img.pixel(img.width / 2, img.height / 2)[2], 0);
}

TEST(Renderer, WritesAPngThatReadsBackPixelForPixel) {
    Image img;
    img.resize(5, 3, 10, 20, 30);
    img.rgb[3 * 7 + 1] = 200;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora_renderer_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pic.png").string();
    std::string error;
    ASSERT_TRUE(writePng(path, img, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(back, img.rgb);

    EXPECT_FALSE(writePng((dir / "missing-folder" / "pic.png").string(), img, error));
    EXPECT_NE(error.find("missing-folder"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::host
