// The real meshes beside the repository (made by nobody on the team): each loads with the counts
// its README gives, is consistent, and survives a save and reload bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "MeshIO.h"
#include "MeshIOTestUtil.h"

namespace velmora::io {
namespace {

namespace fs = std::filesystem;

// The vertex and triangle counts a file is expected to load with.
struct Expected {
    int verts;
    int faces;
};

// From the folder's README (the bunny's 35947 vertices include 1113 that no face uses).
const std::map<std::string, Expected> kExpected = {
    {"woody.obj", {694, 1267}},
    {"beetle.obj", {1148, 2053}},
    {"cow.obj", {2903, 5804}},
    {"spot.obj", {2930, 5856}},
    {"teapot.obj", {3644, 6320}},
    {"fandisk.obj", {6475, 12946}},
    {"stanford-bunny.obj", {35947, 69451}},
    {"igea.ply", {134345, 268686}},
};

// Closed, consistently oriented meshes: every directed edge once, and its reverse present. For
// igea this checks the strip decoding's winding on real data.
const std::set<std::string> kClosedOriented = {"spot.obj", "igea.ply"};

// Each directed edge a→b is stored as a 64-bit key with a in the high 32 bits and b in the low 32
// bits.
void expectClosedAndOriented(const Mesh& m) {
    std::unordered_set<std::uint64_t> edges;
    auto key = [](DWORD a, DWORD b) {
        return (std::uint64_t{a} << 32) | b;
    };
    for (const Face& f : m.faces) {
        for (int k = 0; k < 3; ++k) {
            // insert fails when the same directed edge appears twice, which happens when two faces
            // wind the same way across an edge or when more than two faces share it.
            ASSERT_TRUE(edges.insert(key(f.v[k], f.v[(k + 1) % 3])).second)
                << "directed edge " << f.v[k] << "-" << f.v[(k + 1) % 3] << " used twice";
        }
    }
    for (const std::uint64_t e : edges) {
        // Swapping the two halves gives the reverse edge: the edge 5→9 is stored as (5<<32)|9, and
        // its reverse is (9<<32)|5. Shifting left by 32 drops the high half.
        ASSERT_TRUE(edges.count((e << 32) | (e >> 32)))
            << "edge without a reverse: " << (e >> 32) << "-" << (e & 0xffffffffu);
    }
}

TEST(RealMeshes, EveryFileLoadsWithItsCountsAndRoundTrips) {
    const fs::path dir = VELMORA_SHARED_MESHES;
    // When the mesh folder is absent, the test is skipped rather than failed.
    if (!fs::is_directory(dir)) {
        GTEST_SKIP() << "real meshes not present at " << dir.string() << "; nothing tested";
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".obj" || ext == ".ply") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .obj or .ply in " << dir.string();
    const fs::path tmp = fs::temp_directory_path() / ("velmora-realmeshes-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Mesh m;
        std::string err;
        ASSERT_TRUE(readMesh(file.string(), m, err)) << err;
        test::expectConsistent(m);
        // "colours" is printed when map channel 0 is supported.
        std::cout << "[ real mesh ] " << file.filename().string() << ": " << m.getNumVerts() << " vertices, "
                  << m.getNumFaces() << " triangles" << (m.mapSupport(0) ? ", colours" : "") << "\n";
        const auto it = kExpected.find(file.filename().string());
        // Counts are checked only for files listed in kExpected. Any other file still gets the
        // consistency check and both round trips.
        if (it != kExpected.end()) {
            EXPECT_EQ(m.getNumVerts(), it->second.verts);
            EXPECT_EQ(m.getNumFaces(), it->second.faces);
        }
        if (kClosedOriented.count(file.filename().string())) expectClosedAndOriented(m);
        // Every file is saved in both formats, whatever its source format. Each copy is read back
        // and must match positions bit for bit and faces exactly.
        for (const char* ext : {".obj", ".ply"}) {
            const std::string out = (tmp / (file.stem().string() + ext)).string();
            ASSERT_TRUE(writeMesh(out, m, err)) << err;
            Mesh back;
            ASSERT_TRUE(readMesh(out, back, err)) << err;
            ASSERT_EQ(back.verts.size(), m.verts.size());
            EXPECT_TRUE(std::equal(m.verts.begin(), m.verts.end(), back.verts.begin(),
                                   [](const Point3& a, const Point3& b) {
                                       return test::bitsOf(a.x) == test::bitsOf(b.x) &&
                                              test::bitsOf(a.y) == test::bitsOf(b.y) &&
                                              test::bitsOf(a.z) == test::bitsOf(b.z);
                                   }))
                << ext;
            EXPECT_EQ(test::faceList(back), test::faceList(m)) << ext;
        }
    }
    // The temporary folder is removed only at the end; an ASSERT failure returns early and leaves
    // it behind.
    fs::remove_all(tmp);
}

}  // namespace
}  // namespace velmora::io
