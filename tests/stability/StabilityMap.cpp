// stability_map: where the plain cloth formulas (the exact solver) diverge, as a function of
// x = k h n (stiffness x step x edge records of the busiest vertex) and the damping, with
// bending, pressure and the iteration count varied. Not a test: it takes minutes, and its table
// goes into STABILITY.md.
//
//   stability_map [--threads N] [--events N] [--section NAME]... [--stabilised] [--issue-table]
//
// Sections: damping, fine (damping 0.6 to 0.9 on the grids), undamped (damping 1 without the
// pressure drive), iterations, bending, pressure, few (1 to 3 iterations), real (the meshes beside
// the repository), all (the default). For 4 or more iterations a row bisects clothStrength
// for the largest stable x and the smallest divergent one; with 1 to 3 iterations the stiffness
// is always 1, so a row is one point. "Diverges": under pressure alone, Ctrl drag or Move at the
// busiest vertex, over the events, a value turns non-finite (or a guard puts an event back), or
// the fastest vertex over the last ten events is ten times as fast as over the first ten, or
// faster than a thousand bounding-box diagonals an event.
//
// --issue-table prints, for a few settings around the boundary, what the rule scales on a bumpy
// 8x8 grid, how far that moves it from the plain formulas in one event, and whether the plain
// and the stabilised solver stay stable on a 20x20 grid.
//
// --stabilised runs the same rows through the stabilised solver at fixed x instead, and prints
// which of them stay stable and how many vertices the rule scaled.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "StabilityDrive.h"
#include "fixtures/MeshBuilders.h"
#include "sdk/Parallel.h"
#include "solver/EdgeResponseScale.h"

namespace {
using namespace stabilitytest;

enum class Pressure { Drive, Plus2, Minus2 };  // pressure only as a drive (1.0), or on at +-2 under every drive

struct Row {
    std::string mesh;
    float damping;
    int iterations;
    float bendiness;
    Pressure pressure;
    bool pressureDrive = true;  // false: Move and Ctrl drag only
};

const char* pressureName(Pressure p) {
    switch (p) {
        case Pressure::Drive:
            return "1 (a drive)";
        case Pressure::Plus2:
            return "+2";
        case Pressure::Minus2:
            return "-2";
    }
    return "?";
}

Mesh bumpyGrid(int quads) {
    Mesh m = velmora::fixtures::makeGrid(quads, quads, 1.0f);
    for (Point3& p : m.verts) p.z = 0.4f * std::sin(0.9f * p.x) * std::cos(0.7f * p.y);
    return m;
}

// Meshes by name, built or read once.
class Meshes {
public:
    const Mesh* get(const std::string& name) {
        auto it = meshes_.find(name);
        if (it != meshes_.end()) return it->second.get();
        auto mesh = std::make_unique<Mesh>();
        bool ok = true;
        if (name == "grid 8x8 bumpy") {
            *mesh = bumpyGrid(8);
        } else if (name == "grid 20x20") {
            *mesh = velmora::fixtures::makeGrid(20, 20, 1.0f);
        } else if (name == "uv sphere 16x32") {
            *mesh = velmora::fixtures::makeUvSphere(5.0f, 16, 32);
        } else if (name == "uv sphere 8x12") {
            *mesh = velmora::fixtures::makeUvSphere(3.0f, 8, 12);
        } else if (name == "cone 24") {
            *mesh = makeCone(24);
        } else {
            ok = loadSharedMesh(name, *mesh);
        }
        if (!ok) mesh.reset();
        const Mesh* result = mesh.get();
        meshes_[name] = std::move(mesh);
        return result;
    }

private:
    std::map<std::string, std::unique_ptr<Mesh>> meshes_;
};

const std::vector<std::string> kSynthetic = {"grid 8x8 bumpy", "grid 20x20", "uv sphere 8x12", "uv sphere 16x32",
                                             "cone 24"};
const std::vector<std::string> kReal = {"woody.obj", "beetle.obj", "cow.obj", "spot.obj", "teapot.obj", "fandisk.obj"};
const std::vector<std::string> kShort = {"grid 20x20", "uv sphere 16x32", "teapot.obj"};

std::vector<Row> rowsOf(const std::string& section) {
    std::vector<Row> rows;
    if (section == "damping") {
        for (const std::string& m : kSynthetic) {
            for (float d : {0.0f, 0.5f, 0.8f, 0.95f, 1.0f}) rows.push_back({m, d, 20, 0.1f, Pressure::Drive});
        }
    } else if (section == "iterations") {
        for (const std::string& m : kShort) {
            for (int n : {4, 8, 40}) {
                for (float d : {0.0f, 0.95f}) rows.push_back({m, d, n, 0.1f, Pressure::Drive});
            }
        }
    } else if (section == "bending") {
        for (const std::string& m : kShort) {
            for (int n : {4, 20}) {
                for (float b : {0.0f, 1.0f}) rows.push_back({m, 0.95f, n, b, Pressure::Drive});
            }
            rows.push_back({m, 0.0f, 4, 1.0f, Pressure::Drive});
        }
    } else if (section == "pressure") {
        for (const std::string& m : kShort) {
            for (int n : {4, 20}) {
                for (Pressure p : {Pressure::Plus2, Pressure::Minus2}) rows.push_back({m, 0.95f, n, 0.1f, p});
            }
            rows.push_back({m, 0.0f, 4, 1.0f, Pressure::Plus2});
        }
    } else if (section == "few") {
        for (const char* m : {"grid 8x8 bumpy", "grid 20x20", "uv sphere 8x12"}) {
            for (int n : {1, 2, 3}) {
                for (float d : {0.0f, 0.5f, 0.95f, 1.0f}) rows.push_back({m, d, n, 0.1f, Pressure::Drive});
                rows.push_back({m, 0.95f, n, 1.0f, Pressure::Plus2});
                rows.push_back({m, 0.95f, n, 1.0f, Pressure::Minus2});
                rows.push_back({m, 0.95f, n, 0.0f, Pressure::Minus2});
            }
        }
    } else if (section == "fine") {
        // Between the damping section's points, where the grids' boundary is lowest.
        for (const char* m : {"grid 8x8 bumpy", "grid 20x20"}) {
            for (float d : {0.6f, 0.7f, 0.8f, 0.85f, 0.9f}) rows.push_back({m, d, 20, 0.1f, Pressure::Drive});
        }
    } else if (section == "undamped") {
        // At damping 1 nothing slows a cloth that pressure pushes one way (an open or flat mesh
        // then speeds up for ever, whatever the stiffness): these rows leave the pressure drive out.
        for (const std::string& m : kSynthetic) {
            for (int n : {4, 20}) rows.push_back({m, 1.0f, n, 0.1f, Pressure::Drive, false});
        }
    } else if (section == "real") {
        for (const std::string& m : kReal) {
            for (float d : {0.0f, 0.95f}) rows.push_back({m, d, 40, 0.1f, Pressure::Drive});
        }
    }
    return rows;
}

int stiffnessSteps(int iterations) { return static_cast<int>(static_cast<float>(iterations) * 0.25f); }

class Mapper {
public:
    int events = 200;
    bool stabilised = false;

    // Whether the cloth stays stable at clothStrength cs under every drive; `scaled` gets the
    // number of vertices the rule scaled (stabilised runs only).
    bool stable(const Mesh& mesh, const Row& row, float cs, std::string& why, int& scaled) {
        const auto configure = [&](ClothMouseProc& c) {
            c.settings.iterations = row.iterations;
            c.settings.damping = row.damping;
            c.settings.bendiness = row.bendiness;
            c.settings.clothStrength = cs;
            if (row.pressure != Pressure::Drive) {
                c.settings.pressureEnabled = true;
                c.settings.pressure = row.pressure == Pressure::Plus2 ? 2.0f : -2.0f;
            }
            c.exactSolver = !stabilised;
        };
        for (Drive d : {Drive::Pressure, Drive::Move, Drive::CtrlDrag}) {
            if (d == Drive::Pressure && !row.pressureDrive) continue;
            driver_.resetScene();
            const RunResult r = driver_.run(mesh, configure, d, events);
            scaled = driver_.cloth->work.scaledCount;
            if (!r.passes()) {
                char text[160];
                std::snprintf(text, sizeof text, "%s: %s", driveName(d),
                              !r.finite ? ("not finite at event " + std::to_string(r.firstBadEvent)).c_str()
                                        : (r.aimed ? "speeds up" : "busiest vertex off screen"));
                why = text;
                return false;
            }
        }
        why.clear();
        return true;
    }

    void mapRow(const Mesh& mesh, const Row& row) {
        ClothMouseProc probe;
        Mesh copy = mesh;
        probe.mesh = &copy;
        probe.buildClothState();
        const std::vector<int> counts = edgeRecordCounts(probe);
        int busiest = 0;
        for (int n : counts) busiest = std::max(busiest, n);
        const double h = 1.0 / row.iterations;
        const int t = stiffnessSteps(row.iterations);
        const double nb = busiest;
        const double linear = 2.0 * (1.0 + row.damping);
        char head[200];
        std::snprintf(head, sizeof head, "| %s | %zu | %d | %.2f | %d | %.2f | %s |", row.mesh.c_str(), counts.size(),
                      busiest, row.damping, row.iterations, row.bendiness,
                      row.pressureDrive ? pressureName(row.pressure) : "off (Move, Drag only)");
        if (stabilised) {
            // x at 1.5 and 3 times the linear bound, and at clothStrength 8.
            std::string cells;
            std::vector<float> strengths;
            if (t == 0) {
                strengths.push_back(1.0f);
            } else {
                for (double f : {1.5, 3.0}) strengths.push_back(static_cast<float>(f * linear / (t * h * nb)));
                strengths.push_back(8.0f);
            }
            for (float cs : strengths) {
                std::string why;
                int scaled = 0;
                const bool ok = stable(mesh, row, cs, why, scaled);
                const double x = std::max(1.0, t * static_cast<double>(cs)) * h * nb;
                char cell[200];
                std::snprintf(cell, sizeof cell, " x %.2f: %s (%d scaled)%s%s |", x, ok ? "stable" : "DIVERGES", scaled,
                              ok ? "" : ", ", why.c_str());
                cells += cell;
            }
            std::printf("%s%s\n", head, cells.c_str());
            std::fflush(stdout);
            return;
        }
        if (t == 0) {
            // The stiffness is 1 whatever clothStrength holds: one point.
            std::string why;
            int scaled = 0;
            const bool ok = stable(mesh, row, 1.0f, why, scaled);
            const double x = h * nb;
            if (ok) {
                std::printf("%s %.2f | - | | %.2f |\n", head, x, linear);
            } else {
                std::printf("%s - | %.2f | %s | %.2f |\n", head, x, why.c_str(), linear);
            }
            std::fflush(stdout);
            return;
        }
        // x = k h n with k = t cs (at least 1): bisect cs over x in [lo, hi].
        const double xMin = h * nb;  // k = 1
        const auto csOf = [&](double x) {
            return static_cast<float>(x / (t * h * nb));
        };
        double lo = std::max(xMin, 0.5), hi = 9.0;
        std::string why, hiWhy;
        int scaled = 0;
        std::string result;
        if (!stable(mesh, row, csOf(lo), why, scaled)) {
            char cell[200];
            std::snprintf(cell, sizeof cell, " - | %.2f | %s |", lo, why.c_str());
            result = cell;
        } else if (stable(mesh, row, csOf(hi), hiWhy, scaled)) {
            char cell[200];
            std::snprintf(cell, sizeof cell, " %.2f | - | |", hi);
            result = cell;
        } else {
            for (int i = 0; i < 6; ++i) {
                const double mid = 0.5 * (lo + hi);
                if (stable(mesh, row, csOf(mid), why, scaled)) {
                    lo = mid;
                } else {
                    hi = mid;
                    hiWhy = why;
                }
            }
            char cell[240];
            std::snprintf(cell, sizeof cell, " %.2f | %.2f | %s |", lo, hi, hiWhy.c_str());
            result = cell;
        }
        std::printf("%s%s %.2f |\n", head, result.c_str(), linear);
        std::fflush(stdout);
    }

    // The issue table's settings: vertices of a bumpy 8x8 grid the rule scales, the largest
    // position difference between the stabilised and the plain formulas after one Move event on
    // it, and whether each stays stable over the events on a 20x20 grid (every drive).
    void issueTable() {
        struct Case {
            const char* name;
            float clothStrength;
            int iterations;
            float damping;
        };
        const Case cases[] = {{"clothStrength 2", 2.0f, 20, 0.95f}, {"iterations 2", 1.0f, 2, 0.95f},
                              {"iterations 3", 1.0f, 3, 0.95f},     {"damping 0", 1.0f, 20, 0.0f},
                              {"clothStrength 3", 3.0f, 20, 0.95f}, {"clothStrength 4", 4.0f, 20, 0.95f},
                              {"iterations 1", 1.0f, 1, 0.95f}};
        const Mesh bumpy = bumpyGrid(8);
        const Mesh grid = velmora::fixtures::makeGrid(20, 20, 1.0f);
        std::printf(
            "| settings (others default) | grid vertices scaled | largest position difference after one event |"
            " plain formulas over %d events | stabilised over %d events |\n|---|---|---|---|---|\n",
            events, events);
        for (const Case& k : cases) {
            const Row row{"", k.damping, k.iterations, 0.1f, Pressure::Drive};
            std::vector<Point3> after[2];
            int scaled = 0;
            for (int exact = 0; exact < 2; ++exact) {
                driver_.resetScene();
                driver_.run(
                    bumpy,
                    [&](ClothMouseProc& c) {
                        c.settings.clothStrength = k.clothStrength;
                        c.settings.iterations = k.iterations;
                        c.settings.damping = k.damping;
                        c.exactSolver = exact == 1;
                    },
                    Drive::Move, 1);
                after[exact] = driver_.cloth->mesh->verts;
                if (exact == 0) scaled = driver_.cloth->work.scaledCount;
            }
            const double difference = maxDisplacement(after[0], after[1]);
            std::string verdict[2];
            for (int exact = 0; exact < 2; ++exact) {
                stabilised = exact == 0;
                std::string why;
                int unused = 0;
                verdict[exact] = stable(grid, row, k.clothStrength, why, unused) ? "stable" : "diverges (" + why + ")";
            }
            std::printf("| %s | %d of %zu | %.3g | %s | %s |\n", k.name, scaled, bumpy.verts.size(), difference,
                        verdict[1].c_str(), verdict[0].c_str());
            std::fflush(stdout);
        }
    }

private:
    StabilityDriver driver_;
};

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    std::vector<std::string> sections;
    Mapper mapper;
    bool issueTable = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--events" && i + 1 < argc) {
            mapper.events = std::atoi(argv[++i]);
        } else if (a == "--section" && i + 1 < argc) {
            sections.emplace_back(argv[++i]);
        } else if (a == "--stabilised") {
            mapper.stabilised = true;
        } else if (a == "--issue-table") {
            issueTable = true;
        } else {
            std::fprintf(stderr, "stability_map: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (threads < 1 || mapper.events < 20) {
        std::fprintf(stderr, "stability_map: --threads must be at least 1 and --events at least 20\n");
        return 2;
    }
    if (sections.empty() || (sections.size() == 1 && sections[0] == "all")) {
        sections = {"damping", "fine", "undamped", "iterations", "bending", "pressure", "few", "real"};
    }
    velmora::parallel::ThreadLimit limit(threads);
    if (issueTable) {
        mapper.issueTable();
        return 0;
    }
    Meshes meshes;
    std::printf(
        "| mesh | vertices | n (busiest) | damping | iterations | bendiness | pressure | %s\n",
        mapper.stabilised ? "runs |" : "largest stable x | smallest divergent x | first failure there | 2 (1 + d) |");
    for (const std::string& s : sections) {
        const std::vector<Row> rows = rowsOf(s);
        if (rows.empty()) {
            std::fprintf(stderr, "stability_map: no section %s\n", s.c_str());
            return 2;
        }
        for (const Row& row : rows) {
            const Mesh* mesh = meshes.get(row.mesh);
            if (!mesh) {
                std::fprintf(stderr, "stability_map: %s not found in %s, row skipped\n", row.mesh.c_str(),
                             kSharedMeshes);
                continue;
            }
            mapper.mapRow(*mesh, row);
        }
    }
    return 0;
}
