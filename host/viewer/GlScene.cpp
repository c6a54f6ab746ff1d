/*
 * Keeps a GPU copy of each scene node's mesh and draws it, along with the recorded line strips,
 * using two shader programs. sync matches the scene's nodes to stored entries by node handle,
 * calls upload to refill each entry's interleaved vertex buffer and index buffer, and frees
 * entries whose nodes are gone. draw and drawLines read only the stored entries, so a frame shows
 * the scene as of the last sync. upload reuses scratch_ and indices_ as staging space, and every
 * strip shares one line buffer.
 */
#include "viewer/GlScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/Shading.h"

namespace velmora::viewer {
namespace {

// The fragment stage flips the normal toward the eye, so both sides are lit, and blends the
// ambient from ground to sky by the view-space normal's y: y = -1 gives the ground value, y = 1
// the sky, and y = 0 their average. The mask is the red of the vertex colour.
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec3 vNormal;
out vec3 vWorld;
out float vMask;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vNormal = mat3(uModel) * aNormal;
    vWorld = world.xyz;
    vMask = aColor.r;
}
)";

// The lights and the mask tint of host/Shading.h, the uniforms set from its constants: the
// headless renderer shades the same way.
constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in float vMask;
uniform vec3 uViewX;
uniform vec3 uViewY;
uniform vec3 uViewZ;
uniform vec3 uEye;
uniform int uPerspective;
uniform vec3 uKeyDir;
uniform vec3 uFillDir;
uniform vec4 uLight;  // key, fill, sky, ground
uniform vec3 uGrey;
uniform vec4 uTint;   // colour, opacity
uniform int uFlat;
uniform vec3 uFlatColor;
out vec4 fragColor;
void main() {
    if (uFlat == 1) { fragColor = vec4(uFlatColor, 1.0); return; }
    vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : uViewZ;
    vec3 toEye = uPerspective == 1 ? uEye - vWorld : uViewZ;
    if (dot(n, toEye) < 0.0) n = -n;
    vec3 v = vec3(dot(n, uViewX), dot(n, uViewY), dot(n, uViewZ));
    float light = uLight.x * max(0.0, dot(v, normalize(uKeyDir))) + uLight.y * max(0.0, dot(v, normalize(uFillDir))) +
                  uLight.w + (uLight.z - uLight.w) * (0.5 + 0.5 * v.y);
    float a = uTint.a * (1.0 - clamp(vMask, 0.0, 1.0));
    fragColor = vec4(light * mix(uGrey, uTint.rgb, a), 1.0);
}
)";

constexpr const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

constexpr const char* kLineFragment = R"(#version 330 core
uniform vec3 uColor;
out vec4 fragColor;
void main() { fragColor = vec4(uColor, 1.0); }
)";

// The tint weight is opacity * (1 - mask), so a mask of 1 gives weight 0 and plain grey, while a
// mask of 0 gives the full opacity.
constexpr float kFreeMask = 1.0f;  // a mesh without a colour channel has no mask
constexpr float kWireGrey = 0.15f;

// On failure the log is printed and the handle is still returned, so link reports the failure once
// more.
GLuint compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "velmora viewer: shader compile failed: %s\n", log);
    }
    return s;
}

// Deleting the shaders after linking only flags them; GL frees them together with the program.
GLuint link(const char* vertex, const char* fragment) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        std::fprintf(stderr, "velmora viewer: shader link failed: %s\n", log);
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    return p;
}

// Matrix3 rows 0 to 2 hold the axes and row 3 the translation. Written four floats per row, they
// become the columns of a column-major 4x4, which is how glUniformMatrix4fv reads it with
// transpose off, so the translation lands in the last column.
Mat4 modelMatrix(const Matrix3& m) {
    return {m.m[0].x, m.m[0].y, m.m[0].z, 0.0f, m.m[1].x, m.m[1].y, m.m[1].z, 0.0f,
            m.m[2].x, m.m[2].y, m.m[2].z, 0.0f, m.m[3].x, m.m[3].y, m.m[3].z, 1.0f};
}

bool validFace(const Face& f, DWORD numVerts) { return f.v[0] < numVerts && f.v[1] < numVerts && f.v[2] < numVerts; }

}  // namespace

GlScene::GlScene() {
    meshProgram_ = link(kMeshVertex, kMeshFragment);
    meshViewProj_ = glGetUniformLocation(meshProgram_, "uViewProj");
    meshModel_ = glGetUniformLocation(meshProgram_, "uModel");
    // A name the linker dropped gets -1, and GL ignores uniform calls on -1. draw reads this map
    // with at(), which throws for any name not listed here.
    for (const char* name :
         {"uViewX", "uViewY", "uViewZ", "uEye", "uPerspective", "uKeyDir", "uFillDir", "uLight", "uGrey", "uTint"}) {
        meshUniforms_[name] = glGetUniformLocation(meshProgram_, name);
    }
    meshFlat_ = glGetUniformLocation(meshProgram_, "uFlat");
    meshFlatColor_ = glGetUniformLocation(meshProgram_, "uFlatColor");
    lineProgram_ = link(kLineVertex, kLineFragment);
    lineViewProj_ = glGetUniformLocation(lineProgram_, "uViewProj");
    lineColor_ = glGetUniformLocation(lineProgram_, "uColor");
    glGenVertexArrays(1, &lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);
    GLfloat range[2] = {1.0f, 1.0f};
    // The range keeps {1, 1} if the query leaves it unset; drawLines asks for width 2, capped at
    // this maximum.
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    maxLineWidth_ = std::max(1.0f, range[1]);
}

GlScene::~GlScene() {
    for (auto& entry : meshes_) release(entry.second);
    glDeleteBuffers(1, &lineVbo_);
    glDeleteVertexArrays(1, &lineVao_);
    glDeleteProgram(meshProgram_);
    glDeleteProgram(lineProgram_);
}

void GlScene::release(GpuMesh& g) {
    if (g.ebo) glDeleteBuffers(1, &g.ebo);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    // Zero handles make the next upload build fresh buffers.
    g.vao = g.vbo = g.ebo = 0;
}

// Each vertex gets 9 floats (position, unnormalised normal and colour) for attributes 0 to 2 at
// byte offsets 0, 12 and 24. The index buffer is rebuilt only when topology is set or the entry
// has no buffers yet.
void GlScene::upload(GpuMesh& g, const Mesh& mesh, bool topology) {
    const int nv = mesh.getNumVerts();
    const int nf = mesh.getNumFaces();
    const DWORD unv = static_cast<DWORD>(nv);
    // Smooth normals: area-weighted sums of the face normals around each vertex.
    scratch_.assign(static_cast<size_t>(nv) * 9, 0.0f);
    for (int v = 0; v < nv; ++v) {
        const Point3& p = mesh.verts[static_cast<size_t>(v)];
        float* d = &scratch_[static_cast<size_t>(v) * 9];
        d[0] = p.x;
        d[1] = p.y;
        d[2] = p.z;
        d[6] = d[7] = d[8] = kFreeMask;
    }
    for (int f = 0; f < nf; ++f) {
        const Face& face = mesh.faces[static_cast<size_t>(f)];
        if (!validFace(face, unv)) continue;
        const Point3& a = mesh.verts[face.v[0]];
        // The cross product's length is twice the face's area, which gives the weighting: (0,0,0),
        // (1,0,0), (0,1,0) give (0,0,1), length 1 for area 0.5. The fragment stage normalises the
        // sum and uses the view axis when it is zero.
        const Point3 n = (mesh.verts[face.v[1]] - a) ^ (mesh.verts[face.v[2]] - a);
        // A face with an infinite or NaN result would spoil every sum it joins, so it adds
        // nothing.
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
        for (DWORD v : face.v) {
            float* d = &scratch_[static_cast<size_t>(v) * 9];
            d[3] += n.x;
            d[4] += n.y;
            d[5] += n.z;
        }
    }
    // A vertex shows the mask (the red) of its corner in the highest-numbered face that uses it:
    // that is the corner the brush reads its mask from.
    const bool colours = mesh.getNumVCFaces() == nf && mesh.numCVerts() > 0;
    // Colour faces are read only when there is one per face; vertices with no usable corner keep
    // kFreeMask.
    if (colours) {
        const DWORD ncv = static_cast<DWORD>(mesh.numCVerts());
        for (int f = 0; f < nf; ++f) {
            const Face& face = mesh.faces[static_cast<size_t>(f)];
            const TVFace& tf = mesh.vcFace[static_cast<size_t>(f)];
            if (!validFace(face, unv)) continue;
            for (int k = 0; k < 3; ++k) {
                if (tf.t[k] >= ncv) continue;
                const VertColor& c = mesh.vertCol[tf.t[k]];
                float* d = &scratch_[static_cast<size_t>(face.v[k]) * 9];
                d[6] = c.x;
                d[7] = c.y;
                d[8] = c.z;
            }
        }
    }
    // On the first upload the VAO records the buffers and the interleaved layout once, and
    // topology is forced so the new index buffer gets filled.
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        const GLsizei stride = 9 * sizeof(float);
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a * 3 * sizeof(float))));
        }
        topology = true;
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(float)), scratch_.data(),
                 GL_DYNAMIC_DRAW);
    // Only valid faces are indexed, so indexCount can be below 3 * numFaces.
    if (topology) {
        indices_.clear();
        indices_.reserve(static_cast<size_t>(nf) * 3);
        for (const Face& face : mesh.faces) {
            if (!validFace(face, unv)) continue;
            indices_.insert(indices_.end(), {face.v[0], face.v[1], face.v[2]});
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                     indices_.data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(indices_.size());
    }
    glBindVertexArray(0);
}

// The GPU copies follow the scene by node handle: a node's buffers are kept while its object,
// mesh and counts stay (only the vertex data is sent again when meshes changed), made
// anew when its topology changes, and freed when the node is gone.
Box3 GlScene::sync(Interface& ip, bool meshesChanged) {
    Box3 box;
    // Holds the entries of nodes seen in this pass; whatever is still in meshes_ afterwards
    // belongs to nodes gone from the scene or without an object.
    std::map<ULONG, GpuMesh> kept;
    for (INode* node : ip.GetNodes()) {
        Object* obj = node->GetObjectRef();
        if (obj == nullptr) continue;
        auto found = meshes_.find(node->GetHandle());
        GpuMesh g;
        if (found != meshes_.end()) {
            // Moving the entry out keeps its GL handles and cached state, and erasing it keeps the
            // final loop from releasing them.
            g = std::move(found->second);
            meshes_.erase(found);
        }
        const Mesh* mesh = nullptr;
        // A triangle object's mesh is drawn as it is (the brush writes into it); anything else is
        // converted once and kept until its object changes.
        auto* tri = dynamic_cast<TriObject*>(obj);
        if (tri != nullptr) {
            g.converted.reset();
            mesh = &tri->mesh;
        } else {
            if (!g.converted || g.object != obj) g.converted = std::make_unique<host::NodeMeshView>(node, ip.GetTime());
            mesh = g.converted->mesh();
        }
        if (mesh == nullptr) {
            release(g);
            continue;
        }
        // A fresh entry has no object and no VAO, so it always counts as a topology change. A
        // same-size edit of the same mesh does not count, and only re-sends vertices when
        // meshesChanged.
        const bool topology = g.object != obj || g.mesh != mesh || g.numVerts != mesh->getNumVerts() ||
                              g.numFaces != mesh->getNumFaces() || !g.vao;
        const Matrix3 tm = node->GetNodeTM(ip.GetTime());
        const bool refresh = topology || meshesChanged;
        if (refresh) upload(g, *mesh, topology);
        // The world box depends on both the vertices and the transform, so it is recomputed when
        // either may have changed.
        if (refresh || !(tm == g.tm)) g.box = host::worldBox(*mesh, tm);
        g.object = obj;
        g.mesh = mesh;
        g.numVerts = mesh->getNumVerts();
        g.numFaces = mesh->getNumFaces();
        g.tm = tm;
        if (!g.box.IsEmpty()) {
            box += g.box.pmin;
            box += g.box.pmax;
        }
        kept.emplace(node->GetHandle(), std::move(g));
    }
    for (auto& entry : meshes_) release(entry.second);
    meshes_ = std::move(kept);
    return box;
}

void GlScene::draw(const Mat4& viewProj, const ViewExp& view, bool wireframe, const std::vector<ULONG>& colliders) {
    namespace sh = host::shading;
    // LEQUAL and the fill's polygon offset let the wire drawn over the surface pass the depth
    // test.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(meshProgram_);
    glUniformMatrix4fv(meshViewProj_, 1, GL_FALSE, viewProj.data());
    Point3 x, y, z;
    view.GetViewAxes(x, y, z);
    const auto u = [this](const char* name) {
        return meshUniforms_.at(name);
    };
    glUniform3f(u("uViewX"), x.x, x.y, x.z);
    glUniform3f(u("uViewY"), y.x, y.y, y.z);
    glUniform3f(u("uViewZ"), z.x, z.y, z.z);
    glUniform3f(u("uEye"), view.eye.x, view.eye.y, view.eye.z);
    // The fragment stage turns each normal to face the eye position in perspective, and the view
    // axis otherwise.
    glUniform1i(u("uPerspective"), view.perspective ? 1 : 0);
    glUniform3fv(u("uKeyDir"), 1, sh::kKeyDirection);
    glUniform3fv(u("uFillDir"), 1, sh::kFillDirection);
    glUniform4f(u("uLight"), sh::kKeyIntensity, sh::kFillIntensity, sh::kSkyAmbient, sh::kGroundAmbient);
    glUniform4f(u("uTint"), sh::kMaskTint[0], sh::kMaskTint[1], sh::kMaskTint[2], sh::kMaskOpacity);
    for (auto& entry : meshes_) {
        GpuMesh& g = entry.second;
        if (!g.vao || g.indexCount == 0) continue;
        if (std::find(colliders.begin(), colliders.end(), entry.first) != colliders.end()) {
            glUniform3fv(u("uGrey"), 1, sh::kColliderColour);
        } else {
            glUniform3f(u("uGrey"), sh::kSurfaceGrey, sh::kSurfaceGrey, sh::kSurfaceGrey);
        }
        // Vertices stay in object space on the GPU; the node transform from the last sync places
        // them.
        const Mat4 model = modelMatrix(g.tm);
        glUniformMatrix4fv(meshModel_, 1, GL_FALSE, model.data());
        glBindVertexArray(g.vao);
        // Push the filled surface back a little so that the wire over it is not z-fighting.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        glUniform1i(meshFlat_, 0);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        glDisable(GL_POLYGON_OFFSET_FILL);
        // The wire pass redraws the same triangles as flat-coloured lines, then fill mode is
        // restored for the next mesh.
        if (wireframe) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glUniform1i(meshFlat_, 1);
            glUniform3f(meshFlatColor_, kWireGrey, kWireGrey, kWireGrey);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
    }
    glBindVertexArray(0);
}

void GlScene::drawLines(const Mat4& viewProj, const std::vector<LineStrip>& strips) {
    // With no strips no GL state changes, and the mesh program stays in use.
    if (strips.empty()) return;
    glUseProgram(lineProgram_);
    glUniformMatrix4fv(lineViewProj_, 1, GL_FALSE, viewProj.data());
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glLineWidth(std::min(2.0f, maxLineWidth_));
    for (const LineStrip& s : strips) {
        // Depth test follows the Z-buffer bit the strip was recorded with, so such lines can show
        // through meshes.
        if (s.depthTested)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glUniform3f(lineColor_, s.color.x, s.color.y, s.color.z);
        // Each strip is streamed into the one shared buffer and drawn right away, so the buffer
        // only ever holds the current strip.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.points.size() * sizeof(Point3)), s.points.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(s.points.size()));
    }
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

// Counts only the meshes kept by the last sync; nodes without a mesh are left out.
int GlScene::vertexCount() const {
    int n = 0;
    for (const auto& entry : meshes_) n += entry.second.numVerts;
    return n;
}

int GlScene::faceCount() const {
    int n = 0;
    for (const auto& entry : meshes_) n += entry.second.numFaces;
    return n;
}

}  // namespace velmora::viewer
