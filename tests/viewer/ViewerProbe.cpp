// Helper of the viewer's window test: writes the test mesh and checks what the viewer wrote
// (saved meshes, window screenshots). Reads OBJ vertex lines and PNG pictures on its own, so the
// checks do not lean on the code they check. Exit status 0 when the check holds, 1 with a message
// when it does not, 2 on bad usage.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float p[3] = {0.0f, 0.0f, 0.0f};
    float c[3] = {1.0f, 1.0f, 1.0f};
};

bool readObjVertices(const std::string& path, std::vector<Vertex>& out) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot read\n";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2 || line[0] != 'v' || line[1] != ' ') continue;
        std::istringstream s(line.substr(2));
        Vertex v;
        std::string word;
        float values[6] = {0, 0, 0, 1, 1, 1};
        int n = 0;
        while (n < 6 && s >> word) values[n++] = std::strtof(word.c_str(), nullptr);
        if (n != 3 && n != 6) {
            std::cerr << path << ": bad vertex line '" << line << "'\n";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            v.p[k] = values[k];
            v.c[k] = values[3 + k];
        }
        out.push_back(v);
    }
    return true;
}

// Grid of n x n quads of side size/n centred at the origin in the plane z = 0, white colours.
int writeGrid(const std::string& path, int n, float size) {
    std::ofstream out(path);
    if (!out || n < 1) return 2;
    char buf[128];
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = -size * 0.5f + size * static_cast<float>(i) / static_cast<float>(n);
            const float y = -size * 0.5f + size * static_cast<float>(j) / static_cast<float>(n);
            std::snprintf(buf, sizeof buf, "v %.9g %.9g 0 1 1 1\n", static_cast<double>(x), static_cast<double>(y));
            out << buf;
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            out << "f " << a << ' ' << b << ' ' << c << "\nf " << a << ' ' << c << ' ' << d << '\n';
        }
    }
    return out ? 0 : 1;
}

float distance2d(const Vertex& v, float x, float y) { return std::hypot(v.p[0] - x, v.p[1] - y); }

bool loadPair(const std::string& a, const std::string& b, std::vector<Vertex>& va, std::vector<Vertex>& vb) {
    if (!readObjVertices(a, va) || !readObjVertices(b, vb)) return false;
    if (va.size() != vb.size()) {
        std::cerr << "vertex counts differ: " << va.size() << " and " << vb.size() << '\n';
        return false;
    }
    return true;
}

// Some vertex that started within `radius` of (x, y) moved by at least `minMove`.
int expectMoved(const std::string& a, const std::string& b, float x, float y, float radius, float minMove) {
    std::vector<Vertex> va, vb;
    if (!loadPair(a, b, va, vb)) return 1;
    float best = 0.0f;
    for (size_t i = 0; i < va.size(); ++i) {
        if (distance2d(va[i], x, y) > radius) continue;
        const float d = std::sqrt((va[i].p[0] - vb[i].p[0]) * (va[i].p[0] - vb[i].p[0]) +
                                  (va[i].p[1] - vb[i].p[1]) * (va[i].p[1] - vb[i].p[1]) +
                                  (va[i].p[2] - vb[i].p[2]) * (va[i].p[2] - vb[i].p[2]));
        best = std::max(best, d);
    }
    std::cout << "largest move near (" << x << ", " << y << "): " << best << '\n';
    return best >= minMove ? 0 : 1;
}

// Some vertex within `radius` of (x, y) carries a mask (red) below 0.5; vertices farther than
// `clear` from it keep mask 1.
int expectMasked(const std::string& b, float x, float y, float radius, float clear) {
    std::vector<Vertex> vb;
    if (!readObjVertices(b, vb)) return 1;
    float lowest = 1.0f;
    int strayMasked = 0;
    for (const Vertex& v : vb) {
        const float d = distance2d(v, x, y);
        if (d <= radius) lowest = std::min(lowest, v.c[0]);
        if (d > clear && v.c[0] != 1.0f) ++strayMasked;
    }
    std::cout << "lowest mask near (" << x << ", " << y << "): " << lowest << ", masked far away: " << strayMasked
              << '\n';
    return (lowest < 0.5f && strayMasked == 0) ? 0 : 1;
}

// Positions and colours identical, bit for bit.
int expectSame(const std::string& a, const std::string& b) {
    std::vector<Vertex> va, vb;
    if (!loadPair(a, b, va, vb)) return 1;
    for (size_t i = 0; i < va.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (va[i].p[k] != vb[i].p[k] || va[i].c[k] != vb[i].c[k]) {
                std::cerr << "vertex " << i << " differs\n";
                return 1;
            }
        }
    }
    std::cout << va.size() << " vertices identical\n";
    return 0;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const {
        return &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
    }
};

bool readPicture(const std::string& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::cerr << path << ": cannot read the picture\n";
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr)) {
        std::cerr << path << ": cannot decode the picture\n";
        return false;
    }
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    return true;
}

bool isYellow(const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] < 90; }

// In the window rectangle [x0, x1) x [y0, y1) of the picture: at least `minYellow` brush-circle
// pixels (strong red and green, little blue) and at least a fifth of the pixels lit mesh
// (brighter than the background).
int expectPicture(const std::string& path, int x0, int y0, int x1, int y1, int minYellow) {
    Picture pic;
    if (!readPicture(path, pic)) return 1;
    long yellow = 0, mesh = 0, total = 0;
    for (int y = std::max(0, y0); y < std::min(pic.h, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(pic.w, x1); ++x) {
            const unsigned char* p = pic.at(x, y);
            ++total;
            if (isYellow(p))
                ++yellow;
            else if (p[0] > 110 && p[1] > 110 && p[2] > 110)
                ++mesh;
        }
    }
    std::cout << path << ": " << pic.w << "x" << pic.h << ", region " << total << " pixels, " << yellow << " yellow, "
              << mesh << " mesh\n";
    return (total > 0 && yellow >= minYellow && mesh * 5 >= total) ? 0 : 1;
}

// No brush-circle pixel in the rectangle.
int expectNoCircle(const std::string& path, int x0, int y0, int x1, int y1) {
    Picture pic;
    if (!readPicture(path, pic)) return 1;
    long yellow = 0;
    for (int y = std::max(0, y0); y < std::min(pic.h, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(pic.w, x1); ++x) yellow += isYellow(pic.at(x, y)) ? 1 : 0;
    }
    std::cout << path << ": " << yellow << " yellow pixels\n";
    return yellow == 0 ? 0 : 1;
}

// The collider colour (terracotta): red well above green and blue. The cloth's grey has all three
// alike, the mask's tint more blue, the brush circle red and green alike.
bool isTerracotta(const unsigned char* p) { return p[0] > 60 && p[0] > p[1] + 15 && p[0] > p[2] + 25; }

// Between `minPixels` and `maxPixels` collider-coloured pixels in the rectangle.
int expectColliderPixels(const std::string& path, int x0, int y0, int x1, int y1, long minPixels, long maxPixels) {
    Picture pic;
    if (!readPicture(path, pic)) return 1;
    long terracotta = 0;
    for (int y = std::max(0, y0); y < std::min(pic.h, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(pic.w, x1); ++x) terracotta += isTerracotta(pic.at(x, y)) ? 1 : 0;
    }
    std::cout << path << ": " << terracotta << " collider-coloured pixels\n";
    return terracotta >= minPixels && terracotta <= maxPixels ? 0 : 1;
}

// At least `minPixels` pixels of the rectangle differ by more than 24 levels in some channel.
int expectDiffers(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1, int minPixels) {
    Picture pa, pb;
    if (!readPicture(a, pa) || !readPicture(b, pb)) return 1;
    if (pa.w != pb.w || pa.h != pb.h) return 0;
    long differ = 0;
    for (int y = std::max(0, y0); y < std::min(pa.h, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(pa.w, x1); ++x) {
            const unsigned char* p = pa.at(x, y);
            const unsigned char* q = pb.at(x, y);
            for (int k = 0; k < 3; ++k) {
                if (std::abs(static_cast<int>(p[k]) - static_cast<int>(q[k])) > 24) {
                    ++differ;
                    break;
                }
            }
        }
    }
    std::cout << differ << " pixels differ\n";
    return differ >= minPixels ? 0 : 1;
}

// Every vertex carries mask 1 (white).
int expectNoMask(const std::string& path) {
    std::vector<Vertex> v;
    if (!readObjVertices(path, v)) return 1;
    long masked = 0;
    for (const Vertex& x : v) masked += (x.c[0] != 1.0f) ? 1 : 0;
    std::cout << masked << " masked vertices\n";
    return masked == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    auto f = [&](size_t i) {
        return std::strtof(a[i].c_str(), nullptr);
    };
    auto n = [&](size_t i) {
        return std::atoi(a[i].c_str());
    };
    if (a.size() == 4 && a[0] == "grid") return writeGrid(a[1], n(2), f(3));
    if (a.size() == 7 && a[0] == "expect-moved") return expectMoved(a[1], a[2], f(3), f(4), f(5), f(6));
    if (a.size() == 6 && a[0] == "expect-masked") return expectMasked(a[1], f(2), f(3), f(4), f(5));
    if (a.size() == 3 && a[0] == "expect-same") return expectSame(a[1], a[2]);
    if (a.size() == 7 && a[0] == "expect-picture") return expectPicture(a[1], n(2), n(3), n(4), n(5), n(6));
    if (a.size() == 6 && a[0] == "expect-no-circle") return expectNoCircle(a[1], n(2), n(3), n(4), n(5));
    if (a.size() == 8 && a[0] == "expect-differs") return expectDiffers(a[1], a[2], n(3), n(4), n(5), n(6), n(7));
    if (a.size() == 2 && a[0] == "expect-no-mask") return expectNoMask(a[1]);
    if (a.size() == 8 && a[0] == "expect-collider-pixels") {
        return expectColliderPixels(a[1], n(2), n(3), n(4), n(5), n(6), n(7));
    }
    std::cerr << "usage: velmora_viewer_probe grid OUT.obj QUADS SIZE\n"
                 "       velmora_viewer_probe expect-moved BEFORE.obj AFTER.obj X Y RADIUS MINMOVE\n"
                 "       velmora_viewer_probe expect-masked AFTER.obj X Y RADIUS CLEAR\n"
                 "       velmora_viewer_probe expect-same A.obj B.obj\n"
                 "       velmora_viewer_probe expect-picture SHOT.png X0 Y0 X1 Y1 MINYELLOW\n"
                 "       velmora_viewer_probe expect-no-circle SHOT.png X0 Y0 X1 Y1\n"
                 "       velmora_viewer_probe expect-differs A.png B.png X0 Y0 X1 Y1 MINPIXELS\n"
                 "       velmora_viewer_probe expect-no-mask MESH.obj\n"
                 "       velmora_viewer_probe expect-collider-pixels SHOT.png X0 Y0 X1 Y1 MIN MAX\n";
    return 2;
}
