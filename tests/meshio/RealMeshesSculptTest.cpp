// Every real mesh beside the repository, loaded by the host, sculpted by the plug-in (a Move and a
// mask stroke) and saved in its own format: everything the brush does not touch comes back
// identical: the same 32-bit texture coordinates and normals (those away from the moved surface),
// the same per-corner indices, the same per-face statements and PLY properties.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MeshIO.h"
#include "MeshIOTestUtil.h"
#include "host/HostSession.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "sdk/Interface.h"

namespace velmora::io {
namespace {

namespace fs = std::filesystem;
using test::bitsOf;

// Compares bit patterns, so 0 and -0 count as different, and a value counts as equal to itself
// whatever it is.
bool sameBits(const Point3& a, const Point3& b) {
    return bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) && bitsOf(a.z) == bitsOf(b.z);
}

// Bit patterns of the doubles, so vector equality is exact and does not depend on floating-point
// comparison.
std::vector<std::uint64_t> doubleBits(const std::vector<double>& v) {
    std::vector<std::uint64_t> r;
    r.reserve(v.size());
    for (double d : v) r.push_back(std::bit_cast<std::uint64_t>(d));
    return r;
}

// Normals (by index into `normals`, through the corners' `slot`) that no moved triangle uses.
std::vector<char> untouchedNormals(const Mesh& before, const Mesh& after, const std::vector<DWORD>& slot,
                                   std::size_t count) {
    // Every normal starts as untouched. A normal is cleared when any face with a moved corner uses
    // it, through that corner's slot at 3*f+k.
    std::vector<char> untouched(count, 1);
    for (std::size_t f = 0; f < before.faces.size(); ++f) {
        bool moved = false;
        for (int k = 0; k < 3; ++k)
            moved = moved || !sameBits(before.verts[before.faces[f].v[k]], after.verts[before.faces[f].v[k]]);
        if (!moved) continue;
        for (int k = 0; k < 3; ++k) {
            const DWORD n = slot[3 * f + static_cast<std::size_t>(k)];
            // Corners without a normal hold UNDEFINED and clear nothing.
            if (n != UNDEFINED) untouched[n] = 0;
        }
    }
    return untouched;
}

void expectUntouchedDataIdentical(const MeshFile& a, const MeshFile& b) {
    const MeshExtras& x = a.extras;
    const MeshExtras& y = b.extras;
    // The faces are asserted equal first, so the per-corner and per-face data below line up face
    // by face.
    ASSERT_EQ(test::faceList(b.mesh), test::faceList(a.mesh));
    // OBJ
    ASSERT_EQ(y.texArity, x.texArity);
    ASSERT_EQ(y.texCoords.size(), x.texCoords.size());
    for (std::size_t i = 0; i < x.texCoords.size(); ++i)
        ASSERT_EQ(bitsOf(y.texCoords[i]), bitsOf(x.texCoords[i])) << "vt value " << i;
    EXPECT_EQ(y.cornerTex, x.cornerTex);
    EXPECT_EQ(y.cornerNormal, x.cornerNormal);
    ASSERT_EQ(y.objStatements.size(), x.objStatements.size());
    for (std::size_t i = 0; i < x.objStatements.size(); ++i) {
        EXPECT_EQ(y.objStatements[i].beforeTriangle, x.objStatements[i].beforeTriangle);
        EXPECT_EQ(y.objStatements[i].keyword + " " + y.objStatements[i].text,
                  x.objStatements[i].keyword + " " + x.objStatements[i].text);
    }
    ASSERT_EQ(y.normals.size(), x.normals.size());
    if (!x.normals.empty()) {
        // Normals of moved faces may be recomputed by the save, so only normals that no moved face
        // uses are compared. The corner slots come from the original and were compared with the
        // reloaded ones just above.
        const std::vector<char> keep = untouchedNormals(a.mesh, b.mesh, x.cornerNormal, x.normals.size());
        std::size_t kept = 0;
        for (std::size_t n = 0; n < keep.size(); ++n) {
            if (!keep[n]) continue;
            ++kept;
            EXPECT_TRUE(sameBits(y.normals[n], x.normals[n])) << "normal " << n;
        }
        EXPECT_GT(kept, 0u) << "a stroke that moves the whole mesh proves nothing about untouched normals";
    }
    // PLY
    for (const auto* props : {&x.vertexProps, &x.faceProps}) {
        const auto& other = props == &x.vertexProps ? y.vertexProps : y.faceProps;
        ASSERT_EQ(other.size(), props->size());
        for (std::size_t i = 0; i < props->size(); ++i) {
            SCOPED_TRACE((*props)[i].name);
            EXPECT_EQ(other[i].name, (*props)[i].name);
            EXPECT_EQ(other[i].type, (*props)[i].type);
            EXPECT_EQ(other[i].offsets, (*props)[i].offsets);
            // Vertex properties used as normal components may change with the stroke, so their
            // values are skipped. Their name, type and offsets are still compared.
            const bool normal = x.normalProp[0] == static_cast<int>(i) || x.normalProp[1] == static_cast<int>(i) ||
                                x.normalProp[2] == static_cast<int>(i);
            if (props == &x.vertexProps && normal) continue;
            EXPECT_EQ(doubleBits(other[i].values), doubleBits((*props)[i].values));
        }
    }
}

TEST(RealMeshesSculpt, UntouchedDataComesBackIdenticalAfterAStroke) {
    // VELMORA_SHARED_MESHES is the folder of real meshes. When it is absent, the test is skipped
    // rather than failed.
    const fs::path meshes = VELMORA_SHARED_MESHES;
    if (!fs::is_directory(meshes))
        GTEST_SKIP() << "real meshes not present at " << meshes.string() << "; nothing tested";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(meshes)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".obj" || ext == ".ply") files.push_back(entry.path());
    }
    // Sorting gives a fixed file order, so failures and traces repeat from run to run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    velmora::host::HostSession session;
    std::string error;
    ASSERT_TRUE(session.loadPlugins(VELMORA_PLUGIN_DIR, error)) << error;
    Interface& ip = *GetCOREInterface();
    // The process id in the folder name keeps runs at the same time from sharing files.
    const fs::path tmp = fs::temp_directory_path() / ("velmora-realsculpt-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // The interface is reset before each file so no scene state carries over from the previous
        // one.
        ip.Reset();
        MeshFile original;
        ASSERT_TRUE(readMeshFile(file.string(), original, error)) << error;
        // The file is saved under its own name in the temporary folder, so it keeps its extension
        // and its format.
        const fs::path saved = tmp / file.filename();
        std::ostringstream out;
        velmora::host::ScriptRunner runner(ip, tmp, out);
        // A 400 by 300 viewport with both strokes near its centre, (200, 150). The first stroke
        // moves the surface, and the second runs with alt.
        const std::vector<std::string> lines = {
            "load \"" + file.string() + "\"",
            "viewport width:400 height:300 eye:[1,-10,4] target:[0,0,0] up:[0,0,1] fov:40",
            "frame",
            "Velmora.DoOperation()",
            "stroke from:[195,150] to:[215,145] steps:3",
            "stroke alt from:[190,150] to:[210,150] steps:2",
            "save \"" + saved.string() + "\"",
        };
        for (const std::string& line : lines) {
            // Each line goes through the script parser and runner, and a failure reports the line
            // that failed.
            const velmora::host::ParseResult parsed = velmora::host::parseScriptLine(line);
            ASSERT_TRUE(parsed.ok) << line << ": " << parsed.error;
            ASSERT_TRUE(runner.execute(parsed.command, error)) << line << ": " << error;
        }
        MeshFile back;
        ASSERT_TRUE(readMeshFile(saved.string(), back, error)) << error;
        ASSERT_EQ(back.mesh.verts.size(), original.mesh.verts.size());
        bool moved = false;
        // The loop stops at the first vertex whose bits changed.
        for (std::size_t v = 0; v < original.mesh.verts.size() && !moved; ++v) {
            moved = !sameBits(back.mesh.verts[v], original.mesh.verts[v]);
        }
        EXPECT_TRUE(moved) << "the stroke should have sculpted the mesh";
        expectUntouchedDataIdentical(original, back);
    }
    // The interface is reset again once every file is done.
    ip.Reset();
    fs::remove_all(tmp);
}

}  // namespace
}  // namespace velmora::io
