// What the readers decide about values: colours written 0..255, masks outside [0, 1], tiny and
// huge numbers, the notices they give, and header checks whose work stays linear.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MeshIO.h"
#include "MeshIOInternal.h"
#include "MeshIOTestUtil.h"

namespace velmora::io {
namespace {

using test::bitsOf;
using test::PlyBytes;

// Each notice is followed by a newline, so one substring search can cover all notices, and the
// exact comparison further down has to include the trailing newline.
std::string joined(const std::vector<std::string>& notices) {
    std::string all;
    for (const std::string& n : notices) all += n + "\n";
    return all;
}

// One OBJ colour case. It holds the text of the r g b values for each of the three vertices.
// `scaled` says whether the reader must divide every value by 255 and give the "written 0..255"
// notice.
struct ColourCase {
    const char* label;
    const char* colours[3];  // r g b of the three vertices
    bool scaled;
};

// By these cases, a file counts as written in bytes only when every value is a whole number from 0
// to 255; a leading plus sign still counts. A file of only 0 and 1 is expected to be read as it
// stands, and a single fraction, 256 or -1 keeps the whole file unscaled.
TEST(ReadingRules, ObjColoursWrittenAsBytesAreScaledOnlyWhenEveryValueIsAWholeByte) {
    const std::vector<ColourCase> cases = {
        {"bytes", {"255 128 0", "0 0 0", "12 255 7"}, true},
        {"bytes with a plus sign", {"+255 1 0", "0 0 0", "2 2 2"}, true},
        {"zeros and ones only", {"1 1 1", "0 1 0", "1 0 0"}, false},
        {"a fraction", {"255 128 0", "0 0 0.5", "2 2 2"}, false},
        {"above a byte", {"256 0 0", "0 0 0", "2 2 2"}, false},
        {"a negative whole number", {"255 0 0", "-1 0 0", "2 2 2"}, false},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each vertex line is its position followed by its colour, and one face uses all three
        // vertices.
        const std::string obj = std::string("v 0 0 0 ") + c.colours[0] + "\nv 1 0 0 " + c.colours[1] + "\nv 0 1 0 " +
                                c.colours[2] + "\nf 1 2 3\n";
        MeshFile file;
        std::string err;
        ASSERT_TRUE(parseObj(obj, "c.obj", file, err)) << err;
        // The expected value is rebuilt from the case text for each of the nine components, so the
        // test itself holds no hand-made table of results.
        for (int v = 0; v < 3; ++v) {
            for (int k = 0; k < 3; ++k) {
                const std::string text = c.colours[v];
                std::vector<float> parts;
                // The line is split on single spaces. After the last token `end` is the text size,
                // so `pos` moves past the end and the loop stops.
                for (std::size_t pos = 0; pos < text.size();) {
                    std::size_t end = text.find(' ', pos);
                    if (end == std::string::npos) end = text.size();
                    // strtof reads "+255" as 255 and "0.5" as 0.5, the same text the reader sees.
                    parts.push_back(std::strtof(text.substr(pos, end - pos).c_str(), nullptr));
                    pos = end + 1;
                }
                // In a scaled case the expected value is the byte over 255.0f in float, for
                // example 128 / 255.0f. Otherwise it is the value exactly as written.
                const float want =
                    c.scaled ? parts[static_cast<std::size_t>(k)] / 255.0f : parts[static_cast<std::size_t>(k)];
                // Comparing bits means the reader must give exactly this float, not one that is
                // merely close. The index is the vertex, so colours are expected per vertex in
                // file order.
                EXPECT_EQ(bitsOf(file.mesh.vertCol[static_cast<std::size_t>(v)][k]), bitsOf(want)) << v << " " << k;
            }
        }
        // The notice must appear exactly when the values were scaled, and never in the unscaled
        // cases.
        EXPECT_EQ(joined(file.notices).find("written 0..255") != std::string::npos, c.scaled) << joined(file.notices);
    }
}

// A PLY holding a float mask, one value per vertex, on a fan of triangles.
std::string plyWithMask(const std::vector<float>& mask) {
    // The header declares mask.size() vertices and mask.size() - 2 fan triangles, so the mask must
    // have at least three values.
    PlyBytes b;
    b.data = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(mask.size()) +
             "\nproperty float x\nproperty float y\nproperty float z\nproperty float mask\nelement face " +
             std::to_string(mask.size() - 2) + "\nproperty list uchar int vertex_indices\nend_header\n";
    // Vertex v sits at (v, v*v, 0), which keeps the fan's triangles from being degenerate. Its
    // mask is the fourth float, matching the header's property order.
    for (std::size_t v = 0; v < mask.size(); ++v) b.put(float(v)).put(float(v * v)).put(0.0f).put(mask[v]);
    // Face f is the triangle (0, f+1, f+2), written as a uchar count of 3 and three int32 indices,
    // as "list uchar int" declares.
    for (std::size_t f = 0; f + 2 < mask.size(); ++f) {
        b.put(std::uint8_t{3})
            .put(std::int32_t{0})
            .put(static_cast<std::int32_t>(f + 1))
            .put(static_cast<std::int32_t>(f + 2));
    }
    return b.data;
}

TEST(ReadingRules, PlyMaskOutsideZeroToOneIsClampedWithOneNoticeAndTheHeldVerticesCounted) {
    MeshFile file;
    std::string err;
    // Two values fall outside [0, 1]: -2 at vertex 1 and 7.5 at vertex 3. The notice reports the
    // count and the first one.
    ASSERT_TRUE(parsePly(plyWithMask({0.25f, -2.0f, 1.0f, 7.5f, 1.0f, 0.0f}), "m.ply", file, err)) << err;
    // After clamping, three values are below 1 (0.25 and the two zeros). These three are the "3 of
    // 6 vertices held" in the notice below.
    const std::vector<float> want = {0.25f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    for (std::size_t v = 0; v < want.size(); ++v)
        EXPECT_EQ(file.mesh.vertCol[v], Point3(want[v], want[v], want[v])) << v;
    const std::string notes = joined(file.notices);
    EXPECT_NE(notes.find("m.ply: 2 mask values outside [0, 1] clamped (the first at vertex 1: -2"), std::string::npos)
        << notes;
    EXPECT_NE(notes.find("m.ply: vertex colours become the brush mask (red component): 3 of 6 vertices held"),
              std::string::npos)
        << notes;
    // Exactly two notices: one for the clamp and one for the mask.
    EXPECT_EQ(file.notices.size(), 2u) << notes;

    // Inside the range: no clamp notice, and a mask of all ones holds nothing.
    ASSERT_TRUE(parsePly(plyWithMask({1.0f, 1.0f, 1.0f}), "ones.ply", file, err)) << err;
    // An all-ones mask holds no vertex, and only the mask notice appears.
    EXPECT_EQ(joined(file.notices),
              "ones.ply: vertex colours become the brush mask (red component): no vertex is held\n");
    // The same MeshFile is reused, so an empty list here shows that each parse replaces the
    // notices left by the previous one.
    ASSERT_TRUE(parseObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "plain.obj", file, err)) << err;
    EXPECT_TRUE(file.notices.empty()) << "a file without colours has nothing to say";
}

struct NumberCase {
    const char* label;
    bool ply;
    std::string data;
    // An empty fragment means the input must parse. Otherwise it is text the error message must
    // contain.
    const char* fragment;  // empty: accepted
};

// A three-vertex, one-face ASCII PLY whose first x coordinate is given as text and declared with
// the given type.
std::string plyAsciiVertex(const char* type, const char* x) {
    return std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty ") + type + " x\nproperty float y\n" +
           "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" + x +
           " 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
}

TEST(ReadingRules, TinyRealsAreReadAsTheCLibraryReadsThemAndHugeOnesAreOutOfRange) {
    // Two more vertices and a face. Each case supplies the first vertex line in front of these.
    const std::string tri = "\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::vector<NumberCase> cases = {
        {"obj 1e-50 underflows to zero", false, "v 1e-50 0 0" + tri, ""},
        {"obj 1e-40 is a denormal", false, "v 1e-40 0 0" + tri, ""},
        {"obj -1e-45 is the smallest denormal", false, "v -1e-45 0 0" + tri, ""},
        {"obj 1e39", false, "v 1e39 0 0" + tri, "number '1e39' out of range (float) in vertex 1"},
        {"obj -1e39 colour", false, "v 0 0 0 -1e39 0 0" + tri, "number '-1e39' out of range (float) in vertex 1"},
        {"obj vt 1e39", false, "vt 1e39 0" + tri, "number '1e39' out of range (float) in texture coordinate 1"},
        {"ply float 1e-50", true, plyAsciiVertex("float", "1e-50"), ""},
        {"ply double 1e-400", true, plyAsciiVertex("double", "1e-400"), ""},
        {"ply float 1e39", true, plyAsciiVertex("float", "1e39"), "number '1e39' out of range (float) for property x"},
        {"ply double 1e400", true, plyAsciiVertex("double", "1e400"), "number '1e400' out of range (double)"},
        {"ply malformed stays malformed", true, plyAsciiVertex("float", "1e"), "malformed number '1e'"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.label);
        MeshFile file;
        std::string err;
        const bool ok = c.ply ? parsePly(c.data, "n.ply", file, err) : parseObj(c.data, "n.obj", file, err);
        if (std::string(c.fragment).empty()) {
            ASSERT_TRUE(ok) << err;
            // The first token of the first vertex line, as strtof or strtod reads it.
            const std::string& d = c.data;
            // For PLY, the 11 characters of "end_header\n" are skipped. For OBJ, "v " is skipped.
            // Only the accepted cases reach this point, and all of them start with a vertex line.
            const std::size_t at = c.ply ? d.find("end_header\n") + 11 : 2;
            const std::string token = d.substr(at, d.find(' ', at) - at);
            // A property declared double is read with strtod and then narrowed to float; a float
            // one is read with strtof. The reader must match the C library either way, for example
            // 1e-40 read by strtof gives a denormal, not zero.
            const float want = c.ply && c.data.find("double x") != std::string::npos
                                   ? static_cast<float>(std::strtod(token.c_str(), nullptr))
                                   : std::strtof(token.c_str(), nullptr);
            // Bitwise comparison catches denormals flushed to zero and a lost sign on -1e-45.
            EXPECT_EQ(bitsOf(file.mesh.verts[0].x), bitsOf(want)) << token;
        } else {
            EXPECT_FALSE(ok);
            // Each failure message names the token and the type, and for these cases also where
            // the value was found.
            EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
        }
    }
}

// Many names in a header: the duplicate check makes a bounded number of comparisons per name
// (a hash set), where comparing every pair would make n(n-1)/2 of them.
TEST(ReadingRules, HeaderNameChecksDoWorkLinearInTheNumberOfNames) {
    // With 100000 names, comparing every pair would take 4,999,950,000 comparisons. The bound
    // checked below is 200000.
    constexpr std::size_t kNames = 100000;
    std::string elements =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    // Each extra element declares 0 items, so the body needs no lines for it.
    for (std::size_t i = 0; i < kNames; ++i) elements += "element e" + std::to_string(i) + " 0\n";
    elements += "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    std::string properties =
        "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\n";
    // The vertex element gains 100000 uchar properties but has 0 vertices, so only the header is
    // exercised.
    for (std::size_t i = 0; i < kNames; ++i) properties += "property uchar p" + std::to_string(i) + "\n";
    properties += "element face 0\nproperty list uchar int vertex_indices\nend_header\n";

    // The pairs hold references, so the two large strings are not copied.
    for (const auto& [label, data] : {std::pair<const char*, const std::string&>{"elements", elements},
                                      std::pair<const char*, const std::string&>{"properties", properties}}) {
        SCOPED_TRACE(label);
        MeshFile file;
        std::string err;
        parsePly(data, "many.ply", file, err);  // the property file has no faces; only the header matters
        // The comparison counter is read straight after each parse, whether that parse succeeded
        // or not.
        EXPECT_LT(detail::lastPlyHeaderComparisons(), 2 * kNames);
    }
    // A duplicate is still found, however far apart the two names are.
    const std::string duplicate = elements.substr(0, elements.find("element face")) + "element e0 0\n";
    MeshFile file;
    std::string err;
    EXPECT_FALSE(parsePly(duplicate + "end_header\n", "dup.ply", file, err));
    EXPECT_NE(err.find("dup.ply:" + std::to_string(6 + kNames + 1) + ": element 'e0' declared twice"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace velmora::io
