/*
 * Exercises a mesh reader on fuzz input and aborts on the first broken rule. readAndCheck seeds
 * the output mesh with one marker vertex and then calls the reader. On refusal, it requires an
 * error that starts with the file name and a marker left untouched. On acceptance, checkMesh
 * validates the structure, and checkRoundTrip writes the mesh through detail::encodeMesh as OBJ
 * and then as PLY, reparses each with the matching parser and compares counts, position bits and
 * face indices. checkExtras runs only when the source format equals the written kind.
 */
#pragma once
// What every fuzz target checks after a read: a refusal leaves the mesh alone and says why; an
// accepted mesh is consistent, finite and non-empty, and survives a save and reload bit for bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MeshIO.h"
#include "MeshIOInternal.h"

namespace velmora::io::fuzz {

// Aborts instead of throwing, so libFuzzer records the input as a crash; the message is printed
// first to show which check failed.
inline void require(bool ok, const char* what) {
    if (!ok) {
        __builtin_printf("fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Compares bit patterns rather than using ==, so 0.0 and -0.0 count as different and a NaN equals
// an identical NaN; "bit for bit" needs exactly this.
inline bool sameBits(const Point3& a, const Point3& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

inline void checkMesh(const Mesh& m) {
    // An empty accepted mesh is a failure: a reader must refuse such input instead.
    require(!m.verts.empty() && !m.faces.empty(), "accepted mesh is empty");
    for (const Point3& p : m.verts)
        require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "non-finite vertex");
    for (const Face& f : m.faces) {
        // Each of the three corners must name an existing vertex; with three vertices, index 3
        // already fails.
        for (int k = 0; k < 3; ++k) require(f.v[k] < m.verts.size(), "face index out of range");
    }
    // With channel 0 present, the colour arrays match vertices and faces one to one and each
    // colour face reuses its geometry face's corners; without it, both arrays must be empty.
    if (m.mapSupport(0)) {
        require(m.vertCol.size() == m.verts.size() && m.vcFace.size() == m.faces.size(), "colour channel sizes");
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) require(m.vcFace[f].t[k] == m.faces[f].v[k], "colour face differs");
        }
    } else {
        require(m.vertCol.empty() && m.vcFace.empty(), "colours without a channel");
    }
}

// Checks sizes first, then every element by its 64-bit pattern, like sameBits.
inline bool sameDoubles(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    }
    return true;
}

// Order-sensitive: properties are matched by position, and each must agree in name, type,
// countType, values (bitwise) and offsets.
inline bool sameProps(const std::vector<MeshExtras::PlyProperty>& a, const std::vector<MeshExtras::PlyProperty>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].countType != b[i].countType) return false;
        if (!sameDoubles(a[i].values, b[i].values) || a[i].offsets != b[i].offsets) return false;
    }
    return true;
}

// What a save writes back reads back the same (the positions are unchanged, so no normal is
// recomputed). PLY face lists per corner are compared only for triangles, where the fan keeps them.
inline void checkExtras(const MeshExtras& a, const MeshExtras& b, std::string_view kind) {
    // For OBJ, the index arrays are compared with ==, and texture coordinates and normals by bit
    // pattern, element by element.
    if (kind == "obj") {
        require(a.texArity == b.texArity && a.cornerTex == b.cornerTex && a.cornerNormal == b.cornerNormal,
                "round trip texture or normal indices");
        require(a.texCoords.size() == b.texCoords.size() && a.normals.size() == b.normals.size(),
                "round trip vt/vn counts");
        for (std::size_t i = 0; i < a.texCoords.size(); ++i) {
            require(std::bit_cast<std::uint32_t>(a.texCoords[i]) == std::bit_cast<std::uint32_t>(b.texCoords[i]),
                    "round trip texture coordinate");
        }
        for (std::size_t i = 0; i < a.normals.size(); ++i)
            require(sameBits(a.normals[i], b.normals[i]), "round trip normal");
        // Statements must come back in the same order with the same keyword, text and
        // beforeTriangle flag.
        require(a.objStatements.size() == b.objStatements.size(), "round trip statements");
        for (std::size_t i = 0; i < a.objStatements.size(); ++i) {
            require(a.objStatements[i].keyword == b.objStatements[i].keyword &&
                        a.objStatements[i].text == b.objStatements[i].text &&
                        a.objStatements[i].beforeTriangle == b.objStatements[i].beforeTriangle,
                    "round trip statement");
        }
        // The PLY comparison below does not apply to OBJ.
        return;
    }
    // Colours that were the mask come back as colours beside the written mask.
    bool aHasColours = false;
    // If the source had no "red" vertex property, b's red, green and blue properties are dropped
    // before comparing. For example, a {x,y,z,mask} against b {x,y,z,red,green,blue,mask} compares
    // as {x,y,z,mask}.
    for (const MeshExtras::PlyProperty& p : a.vertexProps) aHasColours = aHasColours || p.name == "red";
    std::vector<MeshExtras::PlyProperty> bProps;
    for (const MeshExtras::PlyProperty& p : b.vertexProps) {
        if (aHasColours || (p.name != "red" && p.name != "green" && p.name != "blue")) bProps.push_back(p);
    }
    require(sameProps(a.vertexProps, bProps), "round trip vertex properties");
    // Face properties are compared only when there is no sourceFace mapping, or when faceCorners
    // has one entry per sourceFace entry.
    if (a.sourceFace.empty() || a.faceCorners.size() == a.sourceFace.size()) {
        require(sameProps(a.faceProps, b.faceProps), "round trip face properties");
    }
}

// Any kind other than "obj" is reparsed with parsePly; the names "again.obj" and "again.ply" only
// label errors.
inline void checkRoundTrip(const MeshFile& file, std::string_view kind) {
    const Mesh& m = file.mesh;
    std::string bytes;
    std::string what;
    std::vector<std::string> notices;
    require(detail::encodeMesh(kind, m, &file.extras, bytes, what, notices), "accepted mesh cannot be written");
    MeshFile back;
    std::string error;
    const bool ok =
        kind == "obj" ? parseObj(bytes, "again.obj", back, error) : parsePly(bytes, "again.ply", back, error);
    require(ok, "written mesh cannot be read back");
    // Counts must match first, so the loops below index back.mesh within range; faces must return
    // in the same order.
    require(back.mesh.verts.size() == m.verts.size() && back.mesh.faces.size() == m.faces.size(), "round trip counts");
    for (std::size_t v = 0; v < m.verts.size(); ++v)
        require(sameBits(back.mesh.verts[v], m.verts[v]), "round trip position");
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) require(back.mesh.faces[f].v[k] == m.faces[f].v[k], "round trip face");
    }
    // Extras are compared only when the file was read in the format now written, so an OBJ read
    // written as PLY checks geometry alone.
    if (file.extras.format == kind) checkExtras(file.extras, back.extras, kind);
}

// Reads `data` with `reader` and checks the outcome.
template <typename Reader>
void readAndCheck(Reader reader, std::string_view data, const std::string& name) {
    MeshFile file;
    // A marker vertex (1,2,3) and no faces: any change a refusing reader makes to the output is
    // detectable.
    file.mesh.verts = {Point3(1.0f, 2.0f, 3.0f)};
    std::string error;
    if (!reader(data, name, file, error)) {
        // rfind(name, 0) == 0 means the error begins with the file name, for example "fuzz.obj".
        require(!error.empty() && error.rfind(name, 0) == 0, "refusal without a message naming the file");
        require(
            file.mesh.verts.size() == 1 && file.mesh.faces.empty() && file.mesh.verts[0] == Point3(1.0f, 2.0f, 3.0f),
            "refusal changed the mesh");
        return;
    }
    checkMesh(file.mesh);
    // Every accepted mesh goes through both writers, whichever reader produced it.
    checkRoundTrip(file, "obj");
    checkRoundTrip(file, "ply");
}

}  // namespace velmora::io::fuzz
