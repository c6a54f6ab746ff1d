// Mesh writer: bit-identical round trips, the per-vertex colour rule, and failures that leave
// the previous file in place.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "MeshIO.h"
#include "MeshIOTestUtil.h"

namespace velmora::io {
namespace {

namespace fs = std::filesystem;
using test::bitsOf;
using test::brushMask;
using test::expectConsistent;
using test::faceList;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("velmora-meshio-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& leaf) const { return (dir_ / leaf).string(); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::size_t filesInDir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

// Positions that text round trips often get wrong, and mask values that a byte cannot hold.
Mesh awkwardMesh(bool coloured) {
    const float values[] = {0.1f,
                            -0.0f,
                            1e-30f,
                            3.4028235e38f,
                            -1.17549435e-38f,
                            1.0f / 3.0f,
                            16777217.0f,
                            std::nextafter(1.0f, 2.0f),
                            1e-45f,
                            -123456.789f,
                            2.5f,
                            7.0f};
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        m.verts.emplace_back(values[i % 12], values[(i + 3) % 12], values[(i + 7) % 12]);
    }
    m.faces.resize(6);
    m.faces[0].setVerts(0, 1, 2);
    m.faces[1].setVerts(2, 1, 3);
    m.faces[2].setVerts(3, 4, 5);
    m.faces[3].setVerts(5, 4, 6);
    m.faces[4].setVerts(6, 2, 0);
    m.faces[5].setVerts(0, 2, 6);  // shares vertices 0, 2 and 6 with face 4 in another corner order
    // Vertex 7 is in no face.
    if (coloured) {
        m.setMapSupport(0, true);
        // A colour vertex per corner, so the same vertex has different colours in different faces.
        m.vertCol.clear();
        m.vcFace.resize(m.faces.size());
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) {
                const float g = 0.1f * static_cast<float>(f) + 0.01f * static_cast<float>(k) - 0.2f;
                m.vcFace[f].t[k] = static_cast<DWORD>(m.vertCol.size());
                m.vertCol.emplace_back(g * 3.0f, 0.5f, 1.0f - g);
            }
        }
    }
    return m;
}

class RoundTrip : public TempDir, public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTrip, PositionsFacesAndMaskComeBackBitIdentical) {
    for (const bool coloured : {true, false}) {
        SCOPED_TRACE(coloured ? "coloured" : "no colour channel");
        const Mesh m = awkwardMesh(coloured);
        const std::string p = path(std::string("mesh.") + GetParam());
        std::string err;
        ASSERT_TRUE(writeMesh(p, m, err)) << err;
        Mesh back;
        ASSERT_TRUE(readMesh(p, back, err)) << err;
        expectConsistent(back);
        ASSERT_EQ(back.verts.size(), m.verts.size());
        for (std::size_t v = 0; v < m.verts.size(); ++v) {
            for (int a = 0; a < 3; ++a) EXPECT_EQ(bitsOf(back.verts[v][a]), bitsOf(m.verts[v][a])) << v << " " << a;
        }
        EXPECT_EQ(faceList(back), faceList(m));
        // A PLY mask outside [0, 1] is clamped on reading; OBJ colours pass as they are.
        std::vector<float> want = brushMask(m);
        if (std::string(GetParam()) == "ply" || std::string(GetParam()) == "PLY") {
            for (float& w : want) w = std::clamp(w, 0.0f, 1.0f);
        }
        const std::vector<float> got = brushMask(back);
        for (std::size_t v = 0; v < m.verts.size(); ++v) {
            // Vertex 7 is in no face: the brush gives it no mask of its own in either mesh.
            if (v == 7) continue;
            EXPECT_EQ(bitsOf(got[v]), bitsOf(want[v])) << "vertex " << v;
        }
        ASSERT_TRUE(back.mapSupport(0));
        // The colour of a shared vertex is its corner's in the highest-numbered face.
        EXPECT_EQ(back.vertCol[6].x, coloured ? m.vertCol[m.vcFace[5].t[2]].x : 1.0f);
        // Once saved, the file is stable: save, read, save gives the same bytes. (The first save
        // may change colours: a PLY reader takes the grey of the mask in their place.)
        ASSERT_TRUE(writeMesh(p, back, err)) << err;
        const std::string second = slurp(p);
        ASSERT_TRUE(readMesh(p, back, err)) << err;
        ASSERT_TRUE(writeMesh(p, back, err)) << err;
        EXPECT_EQ(slurp(p), second);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Values("obj", "ply", "PLY", "Obj"));

TEST_F(TempDir, PlyHoldsByteColoursAndTheExactMask) {
    Mesh m = awkwardMesh(false);
    m.setMapSupport(0, true);
    for (std::size_t v = 0; v < m.vertCol.size(); ++v) m.vertCol[v] = Point3(0.3f, 2.0f, -1.0f);
    std::string err;
    ASSERT_TRUE(writeMesh(path("c.ply"), m, err)) << err;
    const std::string data = slurp(path("c.ply"));
    EXPECT_NE(data.find("property uchar red\nproperty uchar green\nproperty uchar blue\nproperty float mask\n"),
              std::string::npos);
    // The uchar colours are clamped and rounded; the mask keeps the float as it is.
    const std::size_t body = data.find("end_header\n") + 11;
    EXPECT_EQ(static_cast<unsigned char>(data[body + 12]), 77);  // round(0.3 * 255)
    EXPECT_EQ(static_cast<unsigned char>(data[body + 13]), 255);
    EXPECT_EQ(static_cast<unsigned char>(data[body + 14]), 0);
    float mask = 0.0f;
    std::memcpy(&mask, data.data() + body + 15, 4);
    EXPECT_EQ(bitsOf(mask), bitsOf(0.3f));
}

TEST_F(TempDir, WriteFailuresLeaveThePreviousFile) {
    const Mesh good = awkwardMesh(true);
    std::string err;
    const std::string target = path("keep.ply");
    ASSERT_TRUE(writeMesh(target, good, err)) << err;
    const std::string before = slurp(target);

    // Meshes that could not be read back are refused before anything is written.
    Mesh badIndex = good;
    badIndex.faces[2].v[1] = 8;
    Mesh badColourFace = good;
    badColourFace.vcFace[1].t[0] = 999;
    Mesh nanVertex = good;
    nanVertex.verts[3].y = std::numeric_limits<float>::quiet_NaN();
    Mesh noFaces;
    noFaces.verts = good.verts;
    const std::vector<std::pair<const Mesh*, const char*>> refused = {
        {&badIndex, "face 2 refers to vertex 8 of 8"},
        {&badColourFace, "colour face 1 refers to colour vertex 999"},
        {&nanVertex, "vertex 3 has a non-finite coordinate"},
        {&noFaces, "empty mesh"},
    };
    for (const auto& [mesh, fragment] : refused) {
        EXPECT_FALSE(writeMesh(target, *mesh, err));
        EXPECT_NE(err.find(fragment), std::string::npos) << err;
        EXPECT_EQ(err.rfind(target + ": ", 0), 0u) << err;
    }

    // The file system refuses the write half-way: the size limit cuts the temporary file short.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool cutShort = writeMesh(target, good, err);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(cutShort);
    EXPECT_NE(err.find("cannot write file"), std::string::npos) << err;

    // Missing folder, and unknown extension.
    EXPECT_FALSE(writeMesh(path("no/such/dir/m.obj"), good, err));
    EXPECT_NE(err.find("the folder " + path("no/such/dir") + " does not exist"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("no"))) << "a missing folder is never created";
    EXPECT_FALSE(writeMesh(path("m.stl"), good, err));
    EXPECT_NE(err.find("unknown file extension '.stl'"), std::string::npos) << err;

    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(filesInDir(), 1u) << "a temporary file was left behind";
}

TEST_F(TempDir, UnwritableFolderKeepsTheOldFile) {
    const Mesh good = awkwardMesh(false);
    std::string err;
    const std::string target = path("keep.obj");
    ASSERT_TRUE(writeMesh(target, good, err)) << err;
    const std::string before = slurp(target);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir_.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore folder permissions (root); the size-limit case "
                        "in WriteFailuresLeaveThePreviousFile covers a failing write";
    }
    EXPECT_FALSE(writeMesh(target, awkwardMesh(true), err));
    EXPECT_NE(err.find("cannot create file"), std::string::npos) << err;
    EXPECT_EQ(slurp(target), before);
}

TEST_F(TempDir, ReadMeshNamesMissingFilesUnknownExtensionsAndFolders) {
    Mesh m = test::sentinelMesh();
    std::string err;
    EXPECT_FALSE(readMesh(path("absent.obj"), m, err));
    EXPECT_EQ(err, path("absent.obj") + ": cannot open file: No such file or directory");
    EXPECT_FALSE(readMesh(path("mesh.off"), m, err));
    EXPECT_EQ(err, path("mesh.off") + ": unknown file extension '.off' (expected .obj or .ply)");
    EXPECT_FALSE(readMesh(path("noext"), m, err));
    EXPECT_NE(err.find("unknown file extension"), std::string::npos);
    fs::create_directories(path("folder.obj"));
    EXPECT_FALSE(readMesh(path("folder.obj"), m, err));
    EXPECT_EQ(err, path("folder.obj") + ": not a regular file (a directory)");
    test::expectSentinel(m);
}

}  // namespace
}  // namespace velmora::io
