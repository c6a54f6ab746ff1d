#pragma once
// Mesh files of the host application: OBJ and PLY in, OBJ and binary PLY out.
//
// Readers are strict: anything they do not understand is an error naming the file and the line
// (or, in binary PLY, the element and its index), and the mesh given to them is left untouched.
// Counts that a file declares are checked against the bytes that follow before anything is
// allocated, so a short file cannot make the reader allocate gigabytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Mesh.h"

namespace velmora::io {

// PLY value types, as declared in a header.
enum class PlyType : std::uint8_t { None, Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Everything a mesh file carried that the scene's Mesh does not hold, kept beside the mesh so that
// a save writes it back. The brush never changes the vertex order, the vertex count or the faces,
// so per-vertex and per-corner data stay valid while the positions and the mask change.
struct MeshExtras {
    std::string format;           // "obj" or "ply": the format the data below belongs to; empty: nothing kept
    std::size_t vertexCount = 0;  // of the mesh the data belongs to; a different mesh gets none of it
    std::size_t faceCount = 0;
    // Positions as read, kept only when the file has normals: a normal is recomputed only where a
    // vertex of a face around it moved, so untouched normals stay as the file had them.
    std::vector<Point3> loadedPositions;

    // OBJ. Statements that set state for the faces after them (g, o, s, usemtl, mtllib), each
    // with the number of triangles written before it.
    struct ObjStatement {
        std::size_t beforeTriangle = 0;
        std::string keyword;
        std::string text;  // the rest of the line, tokens joined by single spaces
    };
    std::vector<ObjStatement> objStatements;
    std::vector<float> texCoords;  // vt values, texArity[i] of them for each vt (1 to 3)
    std::vector<std::uint8_t> texArity;
    std::vector<Point3> normals;      // vn
    std::vector<DWORD> cornerTex;     // 3 per triangle (0-based vt index or UNDEFINED); empty: none
    std::vector<DWORD> cornerNormal;  // 3 per triangle (0-based vn index or UNDEFINED); empty: none

    // PLY. Vertex and face properties the writer does not produce itself, in file order. A value
    // of any type is held exactly in a double. Lists keep `offsets` (count + 1 entries).
    struct PlyProperty {
        std::string name;
        PlyType type = PlyType::None;       // scalar type, or the list items' type
        PlyType countType = PlyType::None;  // None for a scalar
        std::vector<double> values;
        std::vector<std::uint32_t> offsets;
        bool isList() const { return countType != PlyType::None; }
    };
    std::vector<PlyProperty> vertexProps;
    std::vector<PlyProperty> faceProps;
    // For each triangle: the face instance it comes from and its place in that face's fan (the
    // triangle of corners 0, k + 1, k + 2); UNDEFINED for a triangle of a strip.
    std::vector<DWORD> sourceFace;
    std::vector<std::uint32_t> fanIndex;
    std::vector<std::uint32_t> faceCorners;  // corner count of each face instance
    int normalProp[3] = {-1, -1, -1};        // vertexProps holding nx, ny, nz (all three or none)

    bool empty() const { return format.empty(); }
};

// A mesh file as read: the mesh, what else the file carried, and the notices the reader has for
// the user (one line each, already naming the file).
struct MeshFile {
    Mesh mesh;
    MeshExtras extras;
    std::vector<std::string> notices;
};

// Reads a whole file into `data`, refusing anything that is not a regular file (a named pipe, a
// device, a directory, a socket) before it could block or read endlessly. `error` names the path.
bool readRegularFile(const std::string& path, std::string& data, std::string& error);

// The full reader: the mesh with its extras and notices. On failure `out` is left untouched.
bool readMeshFile(const std::string& path, MeshFile& out, std::string& error);
bool parseObj(std::string_view data, const std::string& name, MeshFile& out, std::string& error);
bool parsePly(std::string_view data, const std::string& name, MeshFile& out, std::string& error);

// The full writer: as writeMesh, and with `extras` (may be null) written back when they belong to
// this mesh and to the target's format; what is left out or recomputed is said in `notices`.
bool writeMeshFile(const std::string& path, const Mesh& mesh, const MeshExtras* extras,
                   std::vector<std::string>& notices, std::string& error);

// Reads an OBJ or PLY file (chosen by extension, case-insensitive) into `mesh`, replacing its
// whole contents only on success.
// OBJ: `v x y z` with optional `r g b` (on every vertex or on none; colours that are all whole
// numbers from 0 to 255, at least one above 1, are divided by 255), `f` with 1-based or negative
// (relative) indices in any of the `v`, `v/vt`, `v//vn`, `v/vt/vn` forms; vt, vn, g, o, s, usemtl
// and mtllib are kept in MeshFile::extras (readMeshFile), comments are skipped, any other
// statement is an error. A face may refer only to vertices defined before it; a reference to a
// texture coordinate or normal not defined before it is left out with a notice.
// PLY: ascii, binary_little_endian or binary_big_endian; vertex x y z float or double; optional
// red green blue (uchar, scaled by 1/255, or float/double) and float `mask` (preferred: the colour
// becomes (m, m, m); a mask outside [0, 1] is clamped with a notice); element face (list
// vertex_indices or vertex_index) and element tristrips (list vertex_indices, -1 restarts a strip,
// every second triangle flipped so the strip keeps one orientation, triangles that repeat a vertex
// skipped); other vertex and face properties are kept in MeshFile::extras, other elements are
// skipped by their declared types (with a notice). Vertex colours, when the file has them, become
// map channel 0 with one colour vertex per mesh vertex and colour faces equal to the geometry
// faces; without colours the mesh has no map channel 0. Polygons are fan-triangulated. On failure
// returns false, leaves `mesh` untouched and sets `error` to "PATH:LINE: what is wrong" (line
// where the format has lines; binary PLY names the element and index instead).
// Only a regular file is read (a pipe, a device, a directory or a socket is refused at once). A
// real too small for its type reads as the C library reads it; one too large is "out of range".
bool readMesh(const std::string& path, Mesh& mesh, std::string& error);

// Writes `mesh` as OBJ (`v x y z r g b`, every float with 9 significant digits so that it reads back
// bit-identically) or binary little-endian PLY (float x y z, uchar red green blue, and the exact
// mask as the float vertex property `mask`), chosen by extension. A vertex's colour is that of its
// corner in the highest-numbered face that uses it (as the brush reads its mask); a vertex in no
// face keeps its own colour vertex (same index) when there is one; everything is white when the
// mesh has no colour channel. The mask is the red component of that colour. A missing folder is
// an error naming it; no folder is created.
// The file is written to a temporary file in the same folder and renamed over `path`, so a failure
// never leaves a half-written file and an existing file stays as it was. Refuses (false + error,
// nothing written) a mesh that could not be read back: no vertices or no faces, a face index out of
// range, a non-finite coordinate or colour, or a colour channel whose faces do not match.
bool writeMesh(const std::string& path, const Mesh& mesh, std::string& error);

// Parse a whole file held in memory (used by readMesh; the fuzzers use parseObj and parsePly). `name` stands for the
// path in messages. Same contract as readMesh otherwise.
bool readObj(std::string_view data, const std::string& name, Mesh& mesh, std::string& error);
bool readPly(std::string_view data, const std::string& name, Mesh& mesh, std::string& error);

}  // namespace velmora::io
