// Whole drag events of the eight brush modes through the mouse procedure, with a real viewport
// ray for every pick: on a 100k-vertex bumpy grid and on a real scanned mesh (skipped when the
// shared meshes are absent). Each counts the heap allocations the drag events make.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "io/MeshIO.h"
#include "sdk/Parallel.h"

namespace {
using velmora::bench::BrushScene;
using velmora::bench::runStroke;

// The modifier bits of each mode: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
struct ModeCase {
    const char* name;
    int flags;
};
constexpr ModeCase kModes[] = {{"Move", 0},
                               {"Drag", MOUSE_CTRL},
                               {"Flatten", MOUSE_SHIFT},
                               {"Expand", MOUSE_SHIFT | MOUSE_CTRL},
                               {"Shrink", MOUSE_CTRL | MOUSE_ALT},
                               {"MaskPaint", MOUSE_ALT},
                               {"MaskBlur", MOUSE_SHIFT | MOUSE_ALT},
                               {"Resize", MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT}};

void BM_BrushMode100k(benchmark::State& bench, int flags) {
    velmora::parallel::ThreadLimit limit(2);
    BrushScene scene(velmora::bench::bumpyGrid(316));
    runStroke(bench, scene, flags);
}

// The scanned head (134k vertices, closed) when present, else the bunny.
void BM_BrushModeRealMesh(benchmark::State& bench, int flags) {
    velmora::parallel::ThreadLimit limit(2);
    Mesh mesh;
    std::string error;
    std::string used;
    for (const char* file : {"igea.ply", "stanford-bunny.obj"}) {
        const std::string path = velmora::bench::sharedMeshDir() + "/" + file;
        if (velmora::io::readMesh(path, mesh, error)) {
            used = file;
            break;
        }
    }
    if (used.empty()) {
        for (auto _ : bench) {
        }
        bench.SkipWithError(("no real mesh: " + error).c_str());
        return;
    }
    BrushScene scene(std::move(mesh));
    bench.SetLabel(used);
    runStroke(bench, scene, flags);
}

// Mirror symmetry: Drag events on the 100k grid moved so that x = 0 runs through its middle
// (the brush's mirror image then lies on the mesh), without symmetry and with X symmetry.
void BM_SymmetryDrag100k(benchmark::State& bench, unsigned axes) {
    velmora::parallel::ThreadLimit limit(2);
    Mesh mesh = velmora::bench::bumpyGrid(316);
    mesh.buildBoundingBox();
    const float middle = mesh.getBoundingBox().Center().x;
    for (Point3& p : mesh.verts) p.x -= middle;
    BrushScene scene(std::move(mesh));
    scene.cloth().symmetryAxes = static_cast<std::uint8_t>(axes);
    runStroke(bench, scene, MOUSE_CTRL);
}

const bool kRegistered = [] {
    for (const ModeCase& m : kModes) {
        benchmark::RegisterBenchmark((std::string("BM_BrushMode100k/") + m.name).c_str(), BM_BrushMode100k, m.flags)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const ModeCase& m : kModes) {
        benchmark::RegisterBenchmark((std::string("BM_BrushModeRealMesh/") + m.name).c_str(), BM_BrushModeRealMesh,
                                     m.flags)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const auto& [name, axes] : {std::pair<const char*, unsigned>{"Off", 0u}, {"X", 1u}}) {
        benchmark::RegisterBenchmark((std::string("BM_SymmetryDrag100k/") + name).c_str(), BM_SymmetryDrag100k, axes)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
