/*
 * Renders the active viewport into an RGB picture with a small software rasteriser and writes
 * pictures as PNG files. renderActiveViewport fills the background and a depth buffer of the same
 * size, then hands each node's mesh to drawMesh. drawMesh projects corners through a Camera made
 * by cameraOf, fills each face with a depth test and smooth lighting, and tints it by the mask
 * held in the colour channel. The redraw callbacks run afterwards, and their recorded polylines
 * are drawn by drawLine over the meshes with no depth test. writePng writes to a ".partial" file
 * first and renames it onto the target only once the data is complete.
 */
#include "host/Renderer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "host/SceneCommands.h"
#include "host/Shading.h"

namespace velmora::host {

// Any earlier contents are dropped, and every pixel is set to (r, g, b).
void Image::resize(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    width = w;
    height = h;
    rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

namespace {

// Points closer than this to the eye plane are not drawn (the projection divides by depth).
constexpr float kNearDepth = 1e-4f;

// The view axes and eye, plus the scales sx, sy that map view coordinates to normalised device
// units, where -1..1 spans the picture.
struct Camera {
    Point3 x, y, z, eye;
    bool perspective = true;
    float sx = 1.0f, sy = 1.0f;  // normalised device units per view unit (at depth 1 in perspective)
    float width = 1.0f, height = 1.0f;
};

// Example: a 90 degree field of view gives t = 1, and with aspect 2 that makes sx = 0.5 and sy =
// 1. An orthographic orthoHeight of 10 gives sy = 0.2, so a point 5 units up lands at ny = 1, the
// top edge.
Camera cameraOf(const ViewExp& vp) {
    Camera c;
    vp.GetViewAxes(c.x, c.y, c.z);
    c.eye = vp.eye;
    c.perspective = vp.perspective;
    c.width = static_cast<float>(vp.width);
    c.height = static_cast<float>(vp.height);
    const float aspect = c.width / c.height;
    if (vp.perspective) {
        const float t = std::tan(0.5f * vp.fovDegrees * 3.14159265f / 180.0f);
        c.sx = 1.0f / (aspect * t);
        c.sy = 1.0f / t;
    } else {
        c.sx = 2.0f / (aspect * vp.orthoHeight);
        c.sy = 2.0f / vp.orthoHeight;
    }
    return c;
}

// Depth is the distance in front of the eye along -z. Device x in -1..1 maps to 0..width, and y is
// flipped so that +ny is up: nx = 0 lands at width / 2. Returns false for points that cannot be
// drawn or whose pixel is not finite.
bool project(const Camera& c, const Point3& p, ProjectedPoint& out) {
    const Point3 v = p - c.eye;
    const float depth = -(v % c.z);
    // The negated comparisons also reject a NaN depth. Perspective views need depth above
    // kNearDepth, while orthographic views accept anything from 0 up.
    if (!(depth > kNearDepth) && c.perspective) return false;
    if (!(depth >= 0.0f)) return false;
    float nx = (v % c.x) * c.sx;
    float ny = (v % c.y) * c.sy;
    if (c.perspective) {
        nx /= depth;
        ny /= depth;
    }
    out.x = (nx + 1.0f) * 0.5f * c.width;
    out.y = (1.0f - ny) * 0.5f * c.height;
    out.depth = depth;
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Clamps, then rounds to the nearest step: 0.5 gives lround(127.5) = 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The mask a corner carries: the red of its colour in map channel 0, or 1 (free) without one.
float cornerMask(const Mesh& m, int f, int k, bool useColours) {
    // A colour index past the colour vertices also counts as free, so a broken map never reads out
    // of range.
    if (!useColours) return 1.0f;
    const DWORD t = m.vcFace[static_cast<size_t>(f)].t[k];
    if (t >= static_cast<DWORD>(m.vertCol.size())) return 1.0f;
    return m.vertCol[t].x;
}

// Twice the signed area of the triangle (a, b, p); its sign tells which side of a->b the point p
// lies on.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

bool projectPoint(const ViewExp& vp, const Point3& world, ProjectedPoint& out) {
    return project(cameraOf(vp), world, out);
}

// depth must hold image.width x image.height entries, and is shared across calls so that several
// meshes hide each other. Colours are used only when colour faces match the geometry faces one for
// one.
void drawMesh(const ViewExp& vp, const Mesh& mesh, const Matrix3& tm, Image& image, std::vector<float>& depth) {
    const Camera cam = cameraOf(vp);
    const bool useColours = mesh.getNumVCFaces() == mesh.getNumFaces() && mesh.getNumVertCol() > 0;
    const int nv = mesh.getNumVerts();
    const DWORD unv = static_cast<DWORD>(nv);
    // World positions, and smooth normals as area-weighted sums of the faces around each vertex
    // (the viewer's normals too), so that a render is not faceted where the viewer is smooth.
    std::vector<Point3> world(static_cast<size_t>(nv));
    std::vector<Point3> normals(static_cast<size_t>(nv), Point3(0.0f, 0.0f, 0.0f));
    for (int v = 0; v < nv; ++v) world[static_cast<size_t>(v)] = mesh.verts[static_cast<size_t>(v)] * tm;
    for (const Face& face : mesh.faces) {
        // The cross product is left unnormalised: its length is twice the face's area, so larger
        // faces weigh more in the vertex sums.
        if (face.v[0] >= unv || face.v[1] >= unv || face.v[2] >= unv) continue;
        const Point3 n = (world[face.v[1]] - world[face.v[0]]) ^ (world[face.v[2]] - world[face.v[0]]);
        // A face with non-finite positions is left out, so that it cannot turn its neighbours'
        // normals into NaN.
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
        for (DWORD v : face.v) normals[v] += n;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = mesh.faces[static_cast<size_t>(f)];
        Point3 w[3];
        ProjectedPoint s[3];
        bool visible = true;
        // There is no clipping: one corner out of range or behind the near plane drops the whole
        // face.
        for (int k = 0; k < 3 && visible; ++k) {
            if (face.v[k] >= unv) {
                visible = false;
                break;
            }
            w[k] = world[face.v[k]];
            visible = project(cam, w[k], s[k]);
        }
        if (!visible) continue;
        // Both sides lit alike: the face's normals are turned toward the eye as a whole, so that
        // the sign never flips inside one face.
        const Point3 faceNormal = (w[1] - w[0]) ^ (w[2] - w[0]);
        const Point3 centroid = (w[0] + w[1] + w[2]) * (1.0f / 3.0f);
        const Point3 toEye = cam.perspective ? cam.eye - centroid : cam.z;
        // In orthographic views cam.z points toward the viewer, because depth is -(v % z).
        const float side = (faceNormal % toEye) < 0.0f ? -1.0f : 1.0f;
        Point3 viewNormal[3];
        for (int k = 0; k < 3; ++k) {
            Point3 n = normals[face.v[k]];
            // A vertex whose faces were all skipped has a zero sum; the face normal stands in for
            // it, which also catches NaN.
            if (!(n.LengthSquared() > 0.0f)) n = faceNormal;
            n = n * side;
            // Expressed in view axes, the frame shading::lightAt is given its normal in.
            viewNormal[k] = Point3(n % cam.x, n % cam.y, n % cam.z);
        }
        const float mask[3] = {cornerMask(mesh, f, 0, useColours), cornerMask(mesh, f, 1, useColours),
                               cornerMask(mesh, f, 2, useColours)};
        const float area = edge(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y);
        // Degenerate or edge-on faces are skipped; this also keeps the divisions by area below
        // finite.
        if (!(std::fabs(area) > 0.0f)) continue;
        const float minX = std::min({s[0].x, s[1].x, s[2].x}), maxX = std::max({s[0].x, s[1].x, s[2].x});
        const float minY = std::min({s[0].y, s[1].y, s[2].y}), maxY = std::max({s[0].y, s[1].y, s[2].y});
        // The pixel box is clamped to the picture. Pixels are sampled at their centres (+0.5).
        const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
        const int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(maxX)));
        const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
        const int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(maxY)));
        // Depth is interpolated as 1/depth in perspective (linear in screen space), as is depth
        // in orthographic views.
        const float inv[3] = {cam.perspective ? 1.0f / s[0].depth : s[0].depth,
                              cam.perspective ? 1.0f / s[1].depth : s[1].depth,
                              cam.perspective ? 1.0f / s[2].depth : s[2].depth};
        for (int y = y0; y <= y1; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                // Dividing by the signed area makes all three weights positive inside for either
                // winding. At s[0] itself, b0 = 1 and b1 = b2 = 0.
                const float b0 = edge(s[1].x, s[1].y, s[2].x, s[2].y, px, py) / area;
                const float b1 = edge(s[2].x, s[2].y, s[0].x, s[0].y, px, py) / area;
                const float b2 = 1.0f - b0 - b1;
                if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f) continue;
                // In perspective, 1/depth is what varies linearly on screen. Between depths 1 and
                // 3, the midpoint gets q = 0.5 + 1/6 = 2/3, so d = 1.5 rather than 2.
                const float q = b0 * inv[0] + b1 * inv[1] + b2 * inv[2];
                const float d = cam.perspective ? 1.0f / q : q;
                float& zb = depth[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
                // Strict comparison: at equal depth the face drawn first keeps the pixel, and a
                // NaN depth never wins.
                if (!(d < zb)) continue;
                zb = d;
                const Point3 n = (viewNormal[0] * b0 + viewNormal[1] * b1 + viewNormal[2] * b2).Normalize();
                const float light = shading::lightAt(n.x, n.y, n.z);
                // The mask is interpolated in screen space, without the perspective correction
                // that depth gets.
                const float m = mask[0] * b0 + mask[1] * b1 + mask[2] * b2;
                std::uint8_t* px8 =
                    &image
                         .rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3];
                for (int c = 0; c < 3; ++c) px8[c] = toByte(shading::surfaceColour(c, light, m));
            }
        }
    }
}

// Both ends must project or nothing is drawn. Samples are spaced at most one pixel apart along the
// longer axis, and each paints the 2x2 block up and left of its point.
void drawLine(const ViewExp& vp, const Point3& a, const Point3& b, const Point3& colour, Image& image) {
    const Camera cam = cameraOf(vp);
    ProjectedPoint pa, pb;
    if (!project(cam, a, pa) || !project(cam, b, pb)) return;
    const float dx = pb.x - pa.x, dy = pb.y - pa.y;
    const float len = std::max(std::fabs(dx), std::fabs(dy));
    // A segment far outside the window is not walked pixel by pixel.
    if (!(len < 4.0f * static_cast<float>(image.width + image.height))) return;
    const int steps = std::max(1, static_cast<int>(std::ceil(len)));
    const std::uint8_t rgb[3] = {toByte(colour.x), toByte(colour.y), toByte(colour.z)};
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const int cx = static_cast<int>(std::floor(pa.x + dx * t));
        const int cy = static_cast<int>(std::floor(pa.y + dy * t));
        for (int oy = -1; oy <= 0; ++oy) {
            for (int ox = -1; ox <= 0; ++ox) {
                const int x = cx + ox, y = cy + oy;
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                std::memcpy(
                    &image
                         .rgb[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3],
                    rgb, 3);
            }
        }
    }
}

// The picture takes the viewport's size; depth starts at infinity so that the first face to reach
// each pixel is drawn.
Image renderActiveViewport(Interface& ip) {
    ViewExp& vp = ip.GetActiveViewExp();
    Image image;
    const std::uint8_t bg = toByte(kBackgroundGrey);
    image.resize(vp.width, vp.height, bg, bg, bg);
    std::vector<float> depth(static_cast<size_t>(vp.width) * static_cast<size_t>(vp.height),
                             std::numeric_limits<float>::infinity());
    for (INode* node : ip.GetNodes()) {
        NodeMeshView view(node, ip.GetTime());
        if (view.mesh()) drawMesh(vp, *view.mesh(), node->GetNodeTM(ip.GetTime()), image, depth);
    }
    // What the callbacks draw for this picture only: the window's record is emptied before and after.
    GraphicsWindow* gw = vp.getGW();
    // Emptied first, so that records from earlier redraws are not drawn again.
    gw->clearCalls();
    const std::vector<RedrawViewsCallback*> callbacks = ip.RedrawViewsCallbacks();
    for (RedrawViewsCallback* cb : callbacks) cb->proc(&ip);
    Point3 colour(1.0f, 1.0f, 1.0f);
    // The line colour carries over from call to call, starting white; only LINE_COLOR settings
    // change it.
    for (const GraphicsWindow::Call& call : gw->calls()) {
        if (call.op == GraphicsWindow::Op::SetColor && call.colorType == LINE_COLOR) colour = call.color;
        if (call.op != GraphicsWindow::Op::Polyline) continue;
        const std::vector<Point3>& p = call.world;
        for (size_t i = 1; i < p.size(); ++i) drawLine(vp, p[i - 1], p[i], colour, image);
        // The closing segment is added only for polylines of three or more points.
        if (call.closed && p.size() > 2) drawLine(vp, p.back(), p.front(), colour, image);
    }
    gw->clearCalls();
    return image;
}

namespace {

// libpng's own handlers print to stderr; these keep its words for our one error message and
// say nothing about warnings (the caller reports the failure with the script's line).
struct PngMessages {
    // A longer libpng message is cut to fit by snprintf.
    char error[160] = {};
};

// Never returns: it jumps back to the setjmp in writePngFile, which then reports failure.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* m = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (m != nullptr && message != nullptr) std::snprintf(m->error, sizeof m->error, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// libpng reports faults through longjmp; this function keeps only trivially destructible locals
// alive across the setjmp.
bool writePngFile(std::FILE* file, const Image& image, std::vector<png_bytep>& rows, PngMessages& messages) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Reached a second time, with a nonzero value, after pngError jumps. The file stays open for
    // the caller to close.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Fails with a message for an empty picture, a missing or non-folder parent, or any open, write,
// close or rename failure. In each case after the temporary file is opened, that file is removed.
bool writePng(const std::string& path, const Image& image, std::string& error) {
    namespace fs = std::filesystem;
    if (image.width <= 0 || image.height <= 0) {
        error = "cannot write " + path + ": the picture is empty";
        return false;
    }
    const fs::path target(path);
    // A missing folder is named, never created: a typo in a path changes nothing on disk.
    const fs::path parent = target.parent_path();
    std::error_code dirEc;
    if (!parent.empty() && !fs::is_directory(parent, dirEc)) {
        error = "cannot write " + path + ": " +
                (fs::exists(parent, dirEc) ? parent.string() + " is not a folder"
                                           : "the folder " + parent.string() + " does not exist");
        return false;
    }
    fs::path temp = target;
    temp += ".partial";
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // The rows point straight into image.rgb; the cast only meets libpng's non-const row type.
    for (int y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.pixel(0, y));
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    PngMessages messages;
    const bool ok = writePngFile(f, image, rows, messages);
    // A failed close also fails the write, since buffered data is flushed there.
    const int closeErrno = std::fclose(f) == 0 ? 0 : errno;
    std::error_code ec;
    if (!ok || closeErrno != 0) {
        fs::remove(temp, ec);
        error = "cannot write " + path + ": writing the PNG data failed";
        // libpng's own words are preferred over the close error when both exist.
        if (messages.error[0] != '\0')
            error += std::string(" (") + messages.error + ")";
        else if (closeErrno != 0)
            error += std::string(" (") + std::strerror(closeErrno) + ")";
        return false;
    }
    // The target appears only here, after a complete write and close.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace velmora::host
