// Serialisation of a mesh as OBJ text or binary little-endian PLY. Everything is checked before
// the first byte is produced, so a mesh that could not be read back is refused whole.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MeshIOInternal.h"

namespace velmora::io::detail {

namespace {

// True only when all three components are finite; used for positions here and for colours in
// vertexColours.
bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One colour per vertex, as the brush reads the mask: the colour of the vertex's corner in the
// highest-numbered face that uses it (later corners of one face win, as in a forward scan).
bool vertexColours(const Mesh& mesh, std::vector<Point3>& colours, std::string& what) {
    // Every vertex starts white, so a mesh for which mapSupport(0) is false is written white
    // throughout and its mask reads 1.
    const Point3 white(1.0f, 1.0f, 1.0f);
    colours.assign(mesh.verts.size(), white);
    if (!mesh.mapSupport(0)) return true;
    // Colour faces are matched one to one with geometry faces by index, so a channel with a
    // different face count cannot be mapped and the whole write is refused.
    if (mesh.vcFace.size() != mesh.faces.size()) {
        what = "the colour channel has " + std::to_string(mesh.vcFace.size()) + " faces for " +
               std::to_string(mesh.faces.size()) + " geometry faces";
        return false;
    }
    // A vertex in no face keeps the colour vertex of its own number, which is where the
    // readers put it.
    for (std::size_t v = 0; v < colours.size() && v < mesh.vertCol.size(); ++v) colours[v] = mesh.vertCol[v];
    // A forward scan: a later face, and a later corner within one face, overwrites earlier writes.
    // A vertex used by corner 1 of face 2 and corner 0 of face 7 ends with face 7's colour.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const DWORD t = mesh.vcFace[f].t[k];
            // Only the colour index is checked here; the geometry index used below was already
            // checked by checkGeometry, which encodeMesh runs first.
            if (t >= mesh.vertCol.size()) {
                what = "colour face " + std::to_string(f) + " refers to colour vertex " + std::to_string(t) + " of " +
                       std::to_string(mesh.vertCol.size());
                return false;
            }
            colours[mesh.faces[f].v[k]] = mesh.vertCol[t];
        }
    }
    // Checked after the scan, so a non-finite colour vertex that every face overrides is no error;
    // only colours that will actually be written count.
    for (std::size_t v = 0; v < colours.size(); ++v) {
        if (!finite(colours[v])) {
            what = "vertex " + std::to_string(v) + " has a non-finite colour";
            return false;
        }
    }
    return true;
}

// Refuses what a reader would reject: no vertices or faces, counts above int, non-finite
// positions, or face indices past the vertex list.
bool checkGeometry(const Mesh& mesh, std::string& what) {
    if (mesh.verts.empty() || mesh.faces.empty()) {
        what = "empty mesh (" + std::to_string(mesh.verts.size()) + " vertices, " + std::to_string(mesh.faces.size()) +
               " faces)";
        return false;
    }
    // kMaxCount is the int limit, which also keeps every index within the int32 the PLY face list
    // is written with.
    if (mesh.verts.size() > kMaxCount || mesh.faces.size() > kMaxCount) {
        what = "too many vertices or faces";
        return false;
    }
    for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
        if (!finite(mesh.verts[v])) {
            what = "vertex " + std::to_string(v) + " has a non-finite coordinate";
            return false;
        }
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            if (mesh.faces[f].v[k] >= mesh.verts.size()) {
                what = "face " + std::to_string(f) + " refers to vertex " + std::to_string(mesh.faces[f].v[k]) +
                       " of " + std::to_string(mesh.verts.size());
                return false;
            }
        }
    }
    return true;
}

// Nine significant digits identify every float, so the text reads back to the same bits.
void appendFloat(std::string& out, float f) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 9);
    out.append(buf, r.ptr);
}

// 24 bytes hold the 20 decimal digits of the largest uint64.
void appendUInt(std::string& out, std::uint64_t u) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, u);
    out.append(buf, r.ptr);
}

// Normals of the file recomputed where the surface moved: `slot` of each corner (3 per triangle)
// names the normal that corner uses (UNDEFINED: none). A normal is recomputed (area-weighted
// over the corners that use it) when any vertex of a triangle using it moved since the read, so
// untouched normals stay exactly as the file had them. Returns the number recomputed.
std::size_t recomputeNormals(const Mesh& mesh, const std::vector<Point3>& loaded, const std::vector<DWORD>& slot,
                             std::vector<Point3>& normals, std::vector<char>& dirty) {
    // One flag per normal; a set flag means the normal was recomputed and is the one to write.
    dirty.assign(normals.size(), 0);
    // Bitwise comparison, so any change counts as a move, even one ulp or 0 turning into -0.
    auto same = [](const Point3& a, const Point3& b) {
        return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
               std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
    };
    bool anyMoved = false;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        bool moved = false;
        // loadedPositions is indexed by vertex; extrasFit has checked that it has one entry per
        // vertex whenever normals are in use.
        for (int k = 0; k < 3; ++k) moved = moved || !same(mesh.verts[face.v[k]], loaded[face.v[k]]);
        if (!moved) continue;
        anyMoved = true;
        for (int k = 0; k < 3; ++k) {
            // Every normal referenced by a corner of a moved triangle is marked, even one shared
            // with unmoved triangles.
            const DWORD n = slot[3 * f + static_cast<std::size_t>(k)];
            if (n != UNDEFINED) dirty[n] = 1;
        }
    }
    // Nothing moved: the normals are left exactly as read and dirty stays all zero.
    if (!anyMoved) return 0;
    // Second pass over all faces, moved or not, so a dirty normal sums every triangle that uses
    // it, not only the moved ones.
    std::vector<Point3> sum(normals.size(), Point3(0.0f, 0.0f, 0.0f));
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        const Point3 a = mesh.verts[face.v[0]];
        // The unnormalised cross product has twice the triangle's area as its length, giving the
        // area weighting; its direction follows the winding a, b, c.
        const Point3 cross = CrossProd(mesh.verts[face.v[1]] - a, mesh.verts[face.v[2]] - a);
        for (int k = 0; k < 3; ++k) {
            const DWORD n = slot[3 * f + static_cast<std::size_t>(k)];
            if (n != UNDEFINED && dirty[n]) sum[n] += cross;
        }
    }
    std::size_t count = 0;
    for (std::size_t n = 0; n < normals.size(); ++n) {
        if (!dirty[n]) continue;
        const float len = sum[n].Length();
        // A normal whose faces cancel out keeps its old direction rather than becoming NaN.
        if (!(len > 0.0f) || !std::isfinite(len)) {
            dirty[n] = 0;
            continue;
        }
        normals[n] = sum[n] / len;
        ++count;
    }
    return count;
}

// For example "3 of 120 normals recomputed where the surface moved; ...".
std::string normalsNotice(std::size_t recomputed, std::size_t total) {
    return std::to_string(recomputed) + " of " + std::to_string(total) +
           " normals recomputed where the surface moved; the others are written as the file had them";
}

// Writes a comment line, v lines, then vt and vn when extras are given, then faces with the kept
// statements interleaved at their triangle positions.
void encodeObj(const Mesh& mesh, const std::vector<Point3>& colours, const MeshExtras* ex, std::string& out,
               std::vector<std::string>& notices) {
    out.reserve(mesh.verts.size() * 80 + mesh.faces.size() * 24);
    out += "# Velmora mesh: ";
    appendUInt(out, mesh.verts.size());
    out += " vertices, ";
    appendUInt(out, mesh.faces.size());
    out += " faces; vertex colours r g b, mask in red\n";
    for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
        const Point3& p = mesh.verts[v];
        const Point3& c = colours[v];
        out += "v";
        // Six numbers per vertex: position, then colour, whose red is the mask.
        for (float x : {p.x, p.y, p.z, c.x, c.y, c.z}) {
            out += ' ';
            appendFloat(out, x);
        }
        out += '\n';
    }
    // Empty corner tables stand in when there are no extras, making every corner UNDEFINED below.
    const std::vector<DWORD> none;
    const std::vector<DWORD>& tex = ex ? ex->cornerTex : none;
    const std::vector<DWORD>& nrm = ex ? ex->cornerNormal : none;
    if (ex != nullptr) {
        std::size_t at = 0;
        // Each vt takes texArity values from texCoords in order; extrasFit checked the arities sum
        // to texCoords.size(), so `at` stays in range.
        for (const std::uint8_t arity : ex->texArity) {
            out += "vt";
            for (std::uint8_t i = 0; i < arity; ++i) {
                out += ' ';
                appendFloat(out, ex->texCoords[at++]);
            }
            out += '\n';
        }
        // A copy, because ex is const and recomputation must not change the kept extras.
        std::vector<Point3> normals = ex->normals;
        // Recomputing needs both the normal list and the corner references that tie faces to it.
        if (!normals.empty() && !nrm.empty()) {
            std::vector<char> dirty;
            const std::size_t n = recomputeNormals(mesh, ex->loadedPositions, nrm, normals, dirty);
            if (n > 0) notices.push_back(normalsNotice(n, normals.size()));
        }
        for (const Point3& n : normals) {
            out += "vn";
            for (float x : {n.x, n.y, n.z}) {
                out += ' ';
                appendFloat(out, x);
            }
            out += '\n';
        }
    }
    std::size_t nextStatement = 0;
    // Emits every statement whose beforeTriangle is at most `triangle`, advancing nextStatement; a
    // usemtl recorded with beforeTriangle 5 comes just before the sixth f line.
    auto statementsUpTo = [&](std::size_t triangle) {
        if (ex == nullptr) return;
        while (nextStatement < ex->objStatements.size() &&
               ex->objStatements[nextStatement].beforeTriangle <= triangle) {
            const MeshExtras::ObjStatement& st = ex->objStatements[nextStatement++];
            out += st.keyword;
            if (!st.text.empty()) out += ' ' + st.text;
            out += '\n';
        }
    };
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        statementsUpTo(f);
        out += "f";
        for (int k = 0; k < 3; ++k) {
            const std::size_t corner = 3 * f + static_cast<std::size_t>(k);
            // A corner is written as "1", "1/4", "1//7" or "1/4/7" depending on which of t and n
            // are defined.
            const DWORD t = tex.empty() ? UNDEFINED : tex[corner];
            const DWORD n = nrm.empty() ? UNDEFINED : nrm[corner];
            out += ' ';
            // Widened before adding 1 so the 1-based index cannot wrap.
            appendUInt(out, std::uint64_t{mesh.faces[f].v[k]} + 1);
            if (t == UNDEFINED && n == UNDEFINED) continue;
            out += '/';
            if (t != UNDEFINED) appendUInt(out, std::uint64_t{t} + 1);
            if (n == UNDEFINED) continue;
            out += '/';
            appendUInt(out, std::uint64_t{n} + 1);
        }
        out += '\n';
    }
    // Flushes statements recorded after the last triangle, so they end the file as read.
    statementsUpTo(mesh.faces.size());
}

// Copies the value's bytes and reverses them on a big-endian host, so an int32 of 1 is always
// written 01 00 00 00.
template <typename T>
void appendLittle(std::string& out, T value) {
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    }
    out.append(b, sizeof(T));
}

// One value of a kept property in its declared type (the value came from that type, so the
// conversion is exact).
void appendTyped(std::string& out, PlyType t, double v) {
    switch (t) {
        case PlyType::Int8:
            appendLittle(out, static_cast<std::int8_t>(v));
            break;
        case PlyType::UInt8:
            appendLittle(out, static_cast<std::uint8_t>(v));
            break;
        case PlyType::Int16:
            appendLittle(out, static_cast<std::int16_t>(v));
            break;
        case PlyType::UInt16:
            appendLittle(out, static_cast<std::uint16_t>(v));
            break;
        case PlyType::Int32:
            appendLittle(out, static_cast<std::int32_t>(v));
            break;
        case PlyType::UInt32:
            appendLittle(out, static_cast<std::uint32_t>(v));
            break;
        case PlyType::Float32:
            appendLittle(out, static_cast<float>(v));
            break;
        case PlyType::Float64:
            appendLittle(out, v);
            break;
        case PlyType::None:
            break;
    }
}

// Clamps to [0, 1] and rounds to nearest with halves away from zero: 0.5 gives 127.5, written as
// 128.
std::uint8_t toByte(float c) {
    const float clamped = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

// A kept list property comes out as, for example, "property list uchar float NAME"; a scalar as
// "property TYPE NAME".
void declare(std::string& out, const MeshExtras::PlyProperty& p) {
    out += "property ";
    if (p.isList()) {
        out += "list ";
        out += plyTypeName(p.countType);
        out += ' ';
    }
    out += plyTypeName(p.type);
    out += ' ';
    out += p.name;
    out += '\n';
}

// The header and the per-vertex record must list properties in the same order: x y z, optional red
// green blue, mask, then the kept vertex properties.
void encodePly(const Mesh& mesh, const std::vector<Point3>& colours, const MeshExtras* ex, std::string& out,
               std::vector<std::string>& notices) {
    const std::vector<MeshExtras::PlyProperty> none;
    const std::vector<MeshExtras::PlyProperty>& vprops = ex ? ex->vertexProps : none;
    const std::vector<MeshExtras::PlyProperty>& fprops = ex ? ex->faceProps : none;
    // A file with a mask kept its own colours: they go back as they were, beside the mask.
    bool ownColours = true;
    // A kept property named "red" means the file's colours are among the kept properties and go
    // back from there, so the uchar colour trio is not declared twice.
    for (const MeshExtras::PlyProperty& p : vprops) ownColours = ownColours && p.name != "red";

    // Normals recomputed where the surface moved: a vertex's normal from the triangles around it.
    std::vector<Point3> normals;
    std::vector<char> dirty;
    // normalProp[0] >= 0 means all three indices are valid scalar properties, as extrasFit
    // required.
    const int* np = ex ? ex->normalProp : nullptr;
    if (np != nullptr && np[0] >= 0) {
        normals.resize(mesh.verts.size());
        for (std::size_t v = 0; v < normals.size(); ++v) {
            for (int k = 0; k < 3; ++k)
                normals[v][k] = static_cast<float>(vprops[static_cast<std::size_t>(np[k])].values[v]);
        }
        // In PLY each corner uses its vertex's own normal, so normal index equals vertex index and
        // dirty ends up indexed by vertex.
        std::vector<DWORD> slot(3 * mesh.faces.size());
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) slot[3 * f + static_cast<std::size_t>(k)] = mesh.faces[f].v[k];
        }
        const std::size_t n = recomputeNormals(mesh, ex->loadedPositions, slot, normals, dirty);
        if (n > 0) notices.push_back(normalsNotice(n, normals.size()));
    }

    // 19 bytes per vertex (three floats, three bytes, mask float) and 13 per face (count byte and
    // three int32), before kept properties.
    out.reserve(256 + mesh.verts.size() * 19 + mesh.faces.size() * 13);
    out += "ply\nformat binary_little_endian 1.0\ncomment Velmora mesh; mask is the exact brush mask\nelement vertex ";
    appendUInt(out, mesh.verts.size());
    out += "\nproperty float x\nproperty float y\nproperty float z\n";
    if (ownColours) out += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    out += "property float mask\n";
    for (const MeshExtras::PlyProperty& p : vprops) declare(out, p);
    out += "element face ";
    appendUInt(out, mesh.faces.size());
    // The count is a uchar and always 3; indices are int, which checkGeometry's limit keeps in
    // range.
    out += "\nproperty list uchar int vertex_indices\n";
    for (const MeshExtras::PlyProperty& p : fprops) declare(out, p);
    out += "end_header\n";

    // A scalar writes values[i]; a list writes its count in countType, then the items from
    // offsets[i] up to offsets[i + 1].
    auto appendKept = [&out](const MeshExtras::PlyProperty& p, std::size_t i) {
        if (!p.isList()) {
            appendTyped(out, p.type, p.values[i]);
            return;
        }
        const std::uint32_t from = p.offsets[i];
        const std::uint32_t to = p.offsets[i + 1];
        appendTyped(out, p.countType, static_cast<double>(to - from));
        for (std::uint32_t k = from; k < to; ++k) appendTyped(out, p.type, p.values[k]);
    };
    for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
        const Point3& p = mesh.verts[v];
        const Point3& c = colours[v];
        appendLittle(out, p.x);
        appendLittle(out, p.y);
        appendLittle(out, p.z);
        if (ownColours) {
            appendLittle(out, toByte(c.x));
            appendLittle(out, toByte(c.y));
            appendLittle(out, toByte(c.z));
        }
        // The mask is the red component as an exact float, unlike the rounded byte colour above.
        appendLittle(out, c.x);
        for (std::size_t i = 0; i < vprops.size(); ++i) {
            int axis = -1;
            // Runs only when normals exist, since dirty is otherwise empty; that also keeps np
            // from being read when it is null.
            for (int k = 0; k < 3 && !dirty.empty(); ++k) {
                if (np[k] == static_cast<int>(i) && dirty[v]) axis = k;
            }
            // Only a recomputed normal replaces the kept value, converted to the property's
            // declared type.
            if (axis >= 0) {
                appendTyped(out, vprops[i].type, static_cast<double>(normals[v][axis]));
            } else {
                appendKept(vprops[i], v);
            }
        }
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        // Every triangle is written as a three-index list.
        appendLittle(out, std::uint8_t{3});
        for (int k = 0; k < 3; ++k) appendLittle(out, static_cast<std::int32_t>(mesh.faces[f].v[k]));
        if (fprops.empty()) continue;
        // Reached only with face properties, which exist only when extras are present and
        // extrasFit has checked sourceFace has one entry per triangle.
        const DWORD src = ex->sourceFace[f];
        for (const MeshExtras::PlyProperty& p : fprops) {
            if (src == UNDEFINED) {
                // A triangle of a strip has no face of its own to take values from.
                appendTyped(out, p.isList() ? p.countType : p.type, 0.0);
                continue;
            }
            if (!p.isList()) {
                appendKept(p, src);
                continue;
            }
            // A list of k values per corner of the polygon follows the fan: the triangle
            // of corners 0, j + 1, j + 2 takes those corners' values.
            const std::uint32_t from = p.offsets[src];
            const std::uint32_t len = p.offsets[src + 1] - from;
            const std::uint32_t corners = ex->faceCorners[src];
            // Triangles, empty lists and lists whose length does not divide by the corner count
            // are copied whole, since they cannot be split per corner.
            if (corners <= 3 || len == 0 || len % corners != 0) {
                appendKept(p, src);
                continue;
            }
            // A quad (4 corners) with 8 values gives per = 2; its fan triangle j = 1 takes corners
            // 0, 2, 3, writing count 6 and values 0 1, 4 5, 6 7.
            const std::uint32_t per = len / corners;
            const std::uint32_t j = ex->fanIndex[f];
            appendTyped(out, p.countType, static_cast<double>(3 * per));
            for (const std::uint32_t corner : {0u, j + 1, j + 2}) {
                for (std::uint32_t k = 0; k < per; ++k) appendTyped(out, p.type, p.values[from + corner * per + k]);
            }
        }
    }
}

// Whether `ex` fits `mesh` (made by the readers for this very mesh, it always does; a mismatch
// means the data belongs to something else and is left out rather than trusted).
bool extrasFit(const Mesh& mesh, const MeshExtras& ex) {
    const std::size_t nv = mesh.verts.size();
    const std::size_t nf = mesh.faces.size();
    if (ex.vertexCount != nv || ex.faceCount != nf) return false;
    if (!ex.loadedPositions.empty() && ex.loadedPositions.size() != nv) return false;
    std::size_t texValues = 0;
    for (const std::uint8_t a : ex.texArity) {
        // A vt carries one to three values; anything else means the tables are inconsistent.
        if (a < 1 || a > 3) return false;
        texValues += a;
    }
    if (texValues != ex.texCoords.size()) return false;
    for (const auto* corners : {&ex.cornerTex, &ex.cornerNormal}) {
        if (!corners->empty() && corners->size() != 3 * nf) return false;
    }
    for (const DWORD t : ex.cornerTex) {
        if (t != UNDEFINED && t >= ex.texArity.size()) return false;
    }
    for (const DWORD n : ex.cornerNormal) {
        if (n != UNDEFINED && n >= ex.normals.size()) return false;
    }
    // Recomputing OBJ normals indexes loadedPositions by vertex, so it must be complete.
    if (!ex.cornerNormal.empty() && !ex.normals.empty() && ex.loadedPositions.size() != nv) return false;
    auto propsFit = [](const std::vector<MeshExtras::PlyProperty>& props, std::size_t count) {
        for (const MeshExtras::PlyProperty& p : props) {
            if (!p.isList()) {
                if (p.values.size() != count) return false;
                continue;
            }
            // Offsets must start at 0, end at values.size() and never decrease, so appendKept's
            // ranges stay inside values.
            if (p.offsets.size() != count + 1 || p.offsets.front() != 0 || p.offsets.back() != p.values.size())
                return false;
            for (std::size_t i = 0; i + 1 < p.offsets.size(); ++i) {
                if (p.offsets[i] > p.offsets[i + 1]) return false;
            }
        }
        return true;
    };
    if (!propsFit(ex.vertexProps, nv)) return false;
    if (!ex.faceProps.empty()) {
        if (ex.sourceFace.size() != nf || ex.fanIndex.size() != nf) return false;
        // Face properties are indexed by source face instance, counted by faceCorners, not by
        // triangle.
        if (!propsFit(ex.faceProps, ex.faceCorners.size())) return false;
        for (std::size_t f = 0; f < nf; ++f) {
            const DWORD s = ex.sourceFace[f];
            if (s == UNDEFINED) continue;
            // fanIndex + 2 must be below the corner count so corners j + 1 and j + 2 exist;
            // widened to avoid wrapping.
            if (s >= ex.faceCorners.size() || std::uint64_t{ex.fanIndex[f]} + 2 >= ex.faceCorners[s]) return false;
        }
    }
    // Normals are honoured only when all three are valid scalar properties and the positions as
    // read are complete.
    if (ex.normalProp[0] >= 0) {
        for (int k = 0; k < 3; ++k) {
            if (ex.normalProp[k] < 0 || static_cast<std::size_t>(ex.normalProp[k]) >= ex.vertexProps.size() ||
                ex.vertexProps[static_cast<std::size_t>(ex.normalProp[k])].isList()) {
                return false;
            }
        }
        if (ex.loadedPositions.size() != nv) return false;
    }
    return true;
}

}  // namespace

// The variant without extras; its notices are discarded.
bool encodeMesh(std::string_view kind, const Mesh& mesh, std::string& out, std::string& what) {
    std::vector<std::string> notices;
    return encodeMesh(kind, mesh, nullptr, out, what, notices);
}

bool encodeMesh(std::string_view kind, const Mesh& mesh, const MeshExtras* extras, std::string& out, std::string& what,
                std::vector<std::string>& notices) {
    // Geometry is checked first because vertexColours indexes its colours by face vertex.
    if (!checkGeometry(mesh, what)) return false;
    std::vector<Point3> colours;
    if (!vertexColours(mesh, colours, what)) return false;
    // Extras whose format is empty carry nothing and are treated as absent.
    const MeshExtras* ex = extras != nullptr && !extras->empty() ? extras : nullptr;
    if (ex != nullptr && !extrasFit(mesh, *ex)) {
        notices.push_back("the data the mesh file carried beside the geometry does not fit this mesh; not written");
        ex = nullptr;
    }
    // Extras of the other format are dropped; the notice is given only when something would
    // actually be lost.
    if (ex != nullptr && ex->format != kind) {
        const bool hasData = !ex->texArity.empty() || !ex->normals.empty() || !ex->objStatements.empty() ||
                             !ex->vertexProps.empty() || !ex->faceProps.empty();
        if (hasData) {
            notices.push_back("what the ." + ex->format + " file carried beside the geometry (" +
                              (ex->format == "obj" ? "texture coordinates, normals, groups, materials"
                                                   : "its other vertex and face properties") +
                              ") is written only to a ." + ex->format + " file; not written");
        }
        ex = nullptr;
    }
    // Cleared only after every check has passed, so a refused mesh leaves `out` as it was.
    out.clear();
    if (kind == "obj") {
        encodeObj(mesh, colours, ex, out, notices);
    } else {
        encodePly(mesh, colours, ex, out, notices);
    }
    return true;
}

}  // namespace velmora::io::detail
