// OBJ reader: vertices (optionally with colours), polygon faces, and what a save writes back
// (texture coordinates, normals, groups, objects, smoothing groups, materials); every other
// geometry statement is refused rather than silently dropped.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MeshIO.h"
#include "MeshIOInternal.h"

namespace velmora::io {
namespace {

using detail::parseNumber;
using detail::quoted;

// Splits a line into whitespace-separated tokens; '#' starts a comment that runs to the line's end.
struct Tokens {
    std::vector<std::string_view> items;
    // Reuses `items` for every line, so each call clears the previous line's tokens. The tokens
    // are views into `line` and are only valid while that text lives. A '#' ends the token it
    // touches as well as the line: "f 1 2 3 # tri" gives "f", "1", "2", "3", and "v1#x" gives only
    // "v1".
    void split(std::string_view line) {
        items.clear();
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() &&
                   (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\f' || line[i] == '\v'))
                ++i;
            if (i >= line.size() || line[i] == '#') break;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\f' &&
                   line[i] != '\v' && line[i] != '#')
                ++i;
            items.push_back(line.substr(start, i - start));
        }
    }
};

// Statements that set state for the faces after them; kept in order and written back.
bool isFaceState(std::string_view keyword) {
    // The keywords that the face loop stores as state statements instead of refusing them;
    // matching is exact and case-sensitive.
    static constexpr std::array<std::string_view, 5> kState = {"g", "o", "s", "usemtl", "mtllib"};
    for (std::string_view k : kState) {
        if (keyword == k) return true;
    }
    return false;
}

// Resolves a 1-based or negative (relative) OBJ index against `count` items defined so far.
bool resolveIndex(std::int64_t idx, std::size_t count, DWORD& out) {
    const auto n = static_cast<std::int64_t>(count);
    // Positive indices count from 1 and negative ones count back from the last item defined so
    // far. With count 10: idx 3 gives 2, idx -1 gives 9 (the last item), and idx -11 gives -1,
    // which is refused. An idx of 0 is refused as well.
    const std::int64_t r = idx > 0 ? idx - 1 : n + idx;
    if (idx == 0 || r < 0 || r >= n) return false;
    // The cast cannot lose the value, because 0 <= r < count at this point.
    out = static_cast<DWORD>(r);
    return true;
}

// Colours written 0..255 by some exporters: every component a whole number from 0 to 255 and at
// least one above 1 (a file of 0s and 1s reads the same either way, so it is left alone).
bool writtenAsBytes(const std::vector<Point3>& colours) {
    // Returns false for an empty list. For example, (0, 128, 255) is whole and in range with 128
    // above 1, so it gives true. (0, 1, 1) gives false. (0.5, 200, 3) gives false because 0.5 is
    // not whole.
    bool aboveOne = false;
    for (const Point3& c : colours) {
        for (int k = 0; k < 3; ++k) {
            const float v = c[k];
            // The negated range test also rejects NaN, since every comparison with NaN is false.
            if (!(v >= 0.0f && v <= 255.0f) || v != std::floor(v)) return false;
            aboveOne = aboveOne || v > 1.0f;
        }
    }
    return aboveOne;
}

}  // namespace

bool parseObj(std::string_view data, const std::string& name, MeshFile& out, std::string& error) {
    std::vector<Point3> verts;
    std::vector<Point3> colours;
    std::vector<Face> faces;
    MeshExtras ex;
    ex.format = "obj";
    int coloursState = -1;  // -1 unknown until the first vertex, then 0 (none) or 1 (every vertex)
    bool anyTex = false;
    bool anyNormal = false;
    struct Corner {
        DWORD v, t, n;
    };
    std::vector<Corner> polygon;
    std::size_t dangling = 0;  // texture or normal references to nothing, and the first one's line
    std::size_t danglingLine = 0;
    Tokens tok;
    std::size_t lineNo = 0;
    std::size_t pos = 0;

    // Always returns false, so a caller can write `return fail(...)`. The message carries the name
    // and the number of the line being read.
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // Reads `count` reals of a statement into `val`; the item number names it in a message.
    auto reals = [&](std::size_t count, float* val, const char* what, std::size_t item) {
        for (std::size_t i = 0; i < count; ++i) {
            const detail::NumberResult r = detail::parseNumberResult(tok.items[i + 1], val[i]);
            if (r != detail::NumberResult::Ok) {
                return fail(detail::numberProblem(r, quoted(tok.items[i + 1]), "float") + " in " + what + " " +
                            std::to_string(item));
            }
            if (!std::isfinite(val[i])) {
                const std::string noun =
                    std::string(what) != "vertex" ? "value" : (i < 3 ? "coordinate" : "colour component");
                return fail("non-finite " + noun + " " + quoted(tok.items[i + 1]) + " in " + what + " " +
                            std::to_string(item));
            }
        }
        return true;
    };

    // Lines end at '\n' only; a '\r' before it is dropped by the tokenizer as white space. A last
    // line without a newline is still read, and setting pos one past the end then ends the loop.
    while (pos < data.size()) {
        std::size_t eol = data.find('\n', pos);
        if (eol == std::string_view::npos) eol = data.size();
        const std::string_view line = data.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        tok.split(line);
        // Blank lines and comment-only lines are skipped, but they still count toward the line
        // numbers in messages.
        if (tok.items.empty()) continue;
        const std::string_view key = tok.items[0];

        if (key == "v") {
            const std::size_t n = tok.items.size() - 1;
            if (n != 3 && n != 6) {
                return fail("vertex needs 3 coordinates, or 3 coordinates and 3 colour components (r g b); got " +
                            std::to_string(n) + " values");
            }
            std::array<float, 6> val{};
            // The item number passed in is the 1-based index that this vertex will get.
            if (!reals(n, val.data(), "vertex", verts.size() + 1)) return false;
            const int hasColour = n == 6 ? 1 : 0;
            // The first vertex decides for the whole file whether vertices carry colours.
            if (coloursState == -1) coloursState = hasColour;
            if (coloursState != hasColour) {
                return fail("vertex " + std::to_string(verts.size() + 1) +
                            (hasColour ? " has a colour but the vertices before it have none"
                                       : " has no colour but the vertices before it have one") +
                            " (colours must be on every vertex or on none)");
            }
            // The limit is checked before the push, so the vertex count never goes past kMaxCount.
            if (verts.size() >= detail::kMaxCount) return fail("too many vertices");
            verts.emplace_back(val[0], val[1], val[2]);
            // When colours are present, colours stays parallel to verts: entry i belongs to vertex
            // i.
            if (hasColour) colours.emplace_back(val[3], val[4], val[5]);
        } else if (key == "vt") {
            const std::size_t n = tok.items.size() - 1;
            if (n < 1 || n > 3)
                return fail("texture coordinate needs 1 to 3 values (u [v [w]]); got " + std::to_string(n));
            float val[3] = {0.0f, 0.0f, 0.0f};
            // Stores the number of values of each "vt" in texArity and appends only those values
            // to the flat texCoords. For example, "vt 0.5" then "vt 0.1 0.2" gives texArity {1, 2}
            // and texCoords {0.5, 0.1, 0.2}.
            if (!reals(n, val, "texture coordinate", ex.texArity.size() + 1)) return false;
            if (ex.texArity.size() >= detail::kMaxCount) return fail("too many texture coordinates");
            ex.texArity.push_back(static_cast<std::uint8_t>(n));
            ex.texCoords.insert(ex.texCoords.end(), val, val + n);
        } else if (key == "vn") {
            const std::size_t n = tok.items.size() - 1;
            if (n != 3) return fail("normal needs 3 values; got " + std::to_string(n));
            float val[3] = {0.0f, 0.0f, 0.0f};
            if (!reals(n, val, "normal", ex.normals.size() + 1)) return false;
            if (ex.normals.size() >= detail::kMaxCount) return fail("too many normals");
            ex.normals.emplace_back(val[0], val[1], val[2]);
        } else if (key == "f") {
            const std::size_t n = tok.items.size() - 1;
            if (n < 3) return fail("face needs at least 3 vertices; got " + std::to_string(n));
            // The buffer is shared across faces, so it must be cleared before each one.
            polygon.clear();
            for (std::size_t i = 1; i <= n; ++i) {
                const std::string_view ref = tok.items[i];
                // "v", "v/vt", "v//vn" or "v/vt/vn".
                const std::size_t slash = ref.find('/');
                // v is set by resolveIndex below. UNDEFINED in t or n means the corner gives no
                // texture coordinate or normal.
                Corner c{0, UNDEFINED, UNDEFINED};
                std::int64_t idx = 0;
                // With no slash, substr(0, npos) is the whole reference.
                const detail::NumberResult r = detail::parseNumberResult(ref.substr(0, slash), idx);
                if (r != detail::NumberResult::Ok) {
                    return fail(std::string(r == detail::NumberResult::OutOfRange ? "vertex index out of range "
                                                                                  : "malformed vertex index ") +
                                quoted(ref) + " in face");
                }
                // Indices resolve only against the vertices defined before this line, so a face
                // cannot name a later vertex.
                if (!resolveIndex(idx, verts.size(), c.v)) {
                    if (idx == 0) return fail("vertex index 0 in face (indices start at 1)");
                    return fail("vertex index " + std::to_string(idx) + " out of range (" +
                                std::to_string(verts.size()) + " vertices defined before this line)");
                }
                if (slash != std::string_view::npos) {
                    const std::string_view rest = ref.substr(slash + 1);
                    const std::size_t slash2 = rest.find('/');
                    const std::string_view tpart = rest.substr(0, slash2);
                    std::int64_t t = 0;
                    std::int64_t nn = 0;
                    // Cases: "7/3" parses "3" as the texture index. "7//2" has an empty texture
                    // part with a second slash, which is accepted, and then "2" is parsed as the
                    // normal. "7/" has an empty texture part and no second slash, so it is
                    // malformed.
                    bool ok = tpart.empty() ? slash2 != std::string_view::npos : parseNumber(tpart, t);
                    if (ok && slash2 != std::string_view::npos) ok = parseNumber(rest.substr(slash2 + 1), nn);
                    if (!ok) return fail("malformed vertex reference " + quoted(ref) + " in face");
                    // A reference to a texture coordinate or normal that is not there was never
                    // used by the mesh; it is left out (and said), not written back dangling.
                    if (!tpart.empty() && !resolveIndex(t, ex.texArity.size(), c.t)) {
                        if (danglingLine == 0) danglingLine = lineNo;
                        ++dangling;
                    }
                    if (slash2 != std::string_view::npos && !resolveIndex(nn, ex.normals.size(), c.n)) {
                        if (danglingLine == 0) danglingLine = lineNo;
                        ++dangling;
                    }
                }
                // These flags record whether any corner in the file resolved a texture coordinate
                // or normal. They decide later whether the per-corner arrays are kept at all.
                anyTex = anyTex || c.t != UNDEFINED;
                anyNormal = anyNormal || c.n != UNDEFINED;
                polygon.push_back(c);
            }
            // An n-gon gives n-2 triangles. The limit is checked before any is pushed, so faces
            // and the corner arrays never fall out of step.
            if (faces.size() + (n - 2) > detail::kMaxCount) return fail("too many faces");
            // Fan triangulation; the corners' texture and normal indices follow their vertices.
            for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
                const Corner* corner[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
                Face f;
                for (int k = 0; k < 3; ++k) {
                    f.v[k] = corner[k]->v;
                    ex.cornerTex.push_back(corner[k]->t);
                    ex.cornerNormal.push_back(corner[k]->n);
                }
                faces.push_back(f);
            }
        } else if (isFaceState(key)) {
            MeshExtras::ObjStatement st;
            // beforeTriangle counts triangles rather than source faces. This lets the statement be
            // written back just before the first triangle that followed it.
            st.beforeTriangle = faces.size();
            st.keyword = std::string(key);
            for (std::size_t i = 1; i < tok.items.size(); ++i) {
                // The arguments are joined with single spaces, so the original spacing and any
                // trailing comment are not kept.
                if (i > 1) st.text += ' ';
                st.text += tok.items[i];
            }
            ex.objStatements.push_back(std::move(st));
        } else {
            // Any keyword not handled above (a line, point or curve statement, for example) fails
            // the whole read.
            return fail("unsupported statement " + quoted(key));
        }
    }

    // Both emptiness checks run only after the whole file has been read.
    if (verts.empty()) {
        error = name + ": empty mesh: no vertices";
        return false;
    }
    if (faces.empty()) {
        error = name + ": empty mesh: no faces";
        return false;
    }
    std::vector<std::string> notices;
    // Colours are scaled only when every component looks like a byte; see writtenAsBytes. For
    // example, 255 becomes 1.0 and 51 becomes 0.2.
    if (coloursState == 1 && writtenAsBytes(colours)) {
        for (Point3& c : colours) c = Point3(c.x / 255.0f, c.y / 255.0f, c.z / 255.0f);
        notices.push_back(name + ": vertex colours are written 0..255; read as 0..1 (divided by 255)");
    }
    if (dangling > 0) {
        notices.push_back(name + ": " + std::to_string(dangling) + " face corner reference" +
                          (dangling == 1 ? "" : "s") +
                          " to texture coordinates or normals that the file does not define before the face (the "
                          "first on line " +
                          std::to_string(danglingLine) + "); left out");
    }
    // If no corner referenced anything, the per-corner arrays are emptied rather than kept full of
    // UNDEFINED.
    if (!anyTex) ex.cornerTex.clear();
    if (!anyNormal) ex.cornerNormal.clear();
    // The copy is made here because verts is moved into commitMesh below.
    if (!ex.normals.empty()) ex.loadedPositions = verts;
    ex.vertexCount = verts.size();
    ex.faceCount = faces.size();
    // The result is built locally and assigned to out only on success, so out is unchanged by
    // every failing return above.
    MeshFile file;
    detail::commitMesh(std::move(verts), std::move(faces), coloursState == 1 ? &colours : nullptr, file.mesh, name,
                       notices);
    file.extras = std::move(ex);
    file.notices = std::move(notices);
    out = std::move(file);
    return true;
}

// Keeps only the mesh; the extras and the notices from parseObj are discarded.
bool readObj(std::string_view data, const std::string& name, Mesh& mesh, std::string& error) {
    MeshFile file;
    if (!parseObj(data, name, file, error)) return false;
    mesh = std::move(file.mesh);
    return true;
}

}  // namespace velmora::io
