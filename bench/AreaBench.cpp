// Drag events in a simulation area against the whole-mesh ones: a 1M-vertex and a 100k-vertex
// plane of the same vertex spacing with the same brush (2 % of the 1M plane's width) and an area
// of 2.5 brush radii, and the scanned head. With an area the cost should follow the brush, not the
// mesh: Local at 1M near Local at 100k and far below Global at 1M. The pick (the host's ray test
// over every face, which every event of a mode that picks makes) is measured on its own, and
// Move, which does not pick, shows the event without it.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "cloth/ClothMouseProc.h"
#include "io/MeshIO.h"
#include "sdk/Hold.h"
#include "sdk/Interface.h"
#include "sdk/Parallel.h"
#include "sdk/Scene.h"
#include "sdk/ViewExp.h"
#include "solver/Area.h"

namespace {
using velmora::bench::allocationCount;

constexpr int kQuads1M = 1000;   // 1001^2 vertices, 1000 units wide
constexpr int kQuads100k = 316;  // 317^2 vertices, the same spacing
constexpr float kPlaneBrushRadius = 0.02f * kQuads1M;

using velmora::bench::BrushScene;

// The mesh's cloth built with the area's mode, with the given brush radius (0: the build's own).
std::unique_ptr<BrushScene> areaScene(Mesh mesh, SimulationAreaMode mode, float brushRadius) {
    auto scene = std::make_unique<BrushScene>(std::move(mesh), [mode](ClothMouseProc& cloth) {
        cloth.area.mode = mode;
    });
    if (brushRadius > 0.0f) scene->cloth().brushRadius = brushRadius;
    return scene;
}

// A press at the centre, one drag event per iteration swinging three pixels either way, the release.
void runAreaStroke(benchmark::State& bench, BrushScene& scene, int flags) {
    ClothMouseProc& cloth = scene.cloth();
    const IPoint2 c = scene.centre();
    cloth.proc(scene.window(), MOUSE_POINT, 0, 0, c);
    std::uint64_t allocations = 0;
    long event = 0;
    for (auto _ : bench) {
        const int swing = (event++ % 2 == 0) ? 3 : -3;
        const std::uint64_t before = allocationCount();
        cloth.proc(scene.window(), MOUSE_MOVE, 0, flags, IPoint2(c.x + swing, c.y + swing));
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(cloth.mesh->verts.data());
    }
    cloth.proc(scene.window(), MOUSE_POINT, 1, 0, c);
    bench.counters["vertices"] = cloth.mesh->getNumVerts();
    bench.counters["area_vertices"] = cloth.area.vertexCount;
    bench.counters["allocations_per_event"] =
        static_cast<double>(allocations) / static_cast<double>(bench.iterations());
    if (cloth.lastEventReverted) bench.SkipWithError("a drag event was put back");
}

Mesh planeOf(int quads) { return velmora::bench::bumpyGrid(quads); }

Mesh headOrSkip(benchmark::State& bench) {
    Mesh mesh;
    std::string error;
    if (!velmora::io::readMesh(velmora::bench::sharedMeshDir() + "/igea.ply", mesh, error)) {
        for (auto _ : bench) {
        }
        bench.SkipWithError(("no igea.ply: " + error).c_str());
    }
    return mesh;
}

void BM_AreaDrag(benchmark::State& bench, int quads, SimulationAreaMode mode, int flags) {
    velmora::parallel::ThreadLimit limit(2);
    const auto owned = areaScene(planeOf(quads), mode, kPlaneBrushRadius);
    BrushScene& scene = *owned;
    runAreaStroke(bench, scene, flags);
}

void BM_AreaDragHead(benchmark::State& bench, SimulationAreaMode mode, int flags) {
    velmora::parallel::ThreadLimit limit(2);
    Mesh mesh = headOrSkip(bench);
    if (mesh.getNumVerts() == 0) return;
    const auto owned = areaScene(std::move(mesh), mode, 0.0f);  // the build's own brush radius
    BrushScene& scene = *owned;
    runAreaStroke(bench, scene, flags);
}

// The pick alone: free moves over the mesh (the ray test over every face, and the brush frame).
void BM_AreaPick(benchmark::State& bench, int quads) {
    velmora::parallel::ThreadLimit limit(2);
    const auto owned = areaScene(planeOf(quads), SimulationAreaMode::Global, kPlaneBrushRadius);
    BrushScene& scene = *owned;
    ClothMouseProc& cloth = scene.cloth();
    const IPoint2 c = scene.centre();
    long event = 0;
    for (auto _ : bench) {
        const int swing = (event++ % 2 == 0) ? 3 : -3;
        cloth.proc(scene.window(), MOUSE_FREEMOVE, 0, 0, IPoint2(c.x + swing, c.y + swing));
        benchmark::DoNotOptimize(cloth.brushFrame);
    }
}

const bool kRegistered = [] {
    struct Mode {
        const char* name;
        SimulationAreaMode mode;
    };
    const Mode modes[] = {{"Global", SimulationAreaMode::Global}, {"Local", SimulationAreaMode::Local}};
    struct Plane {
        const char* name;
        int quads;
    };
    const Plane planes[] = {{"100k", kQuads100k}, {"1M", kQuads1M}};
    struct Keys {
        const char* name;
        int flags;
    };
    const Keys keys[] = {{"Drag", MOUSE_CTRL}, {"Move", 0}};
    for (const Keys& k : keys) {
        for (const Plane& p : planes) {
            for (const Mode& m : modes) {
                auto* b = benchmark::RegisterBenchmark(
                    (std::string("BM_AreaDrag/") + k.name + "/" + p.name + "/" + m.name).c_str(), BM_AreaDrag, p.quads,
                    m.mode, k.flags);
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                // A whole-mesh event at 1M takes a quarter of a second or more.
                if (p.quads == kQuads1M && m.mode == SimulationAreaMode::Global) b->Iterations(4);
            }
        }
        for (const Mode& m : modes) {
            benchmark::RegisterBenchmark((std::string("BM_AreaDragHead/") + k.name + "/" + m.name).c_str(),
                                         BM_AreaDragHead, m.mode, k.flags)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (const Plane& p : planes) {
        benchmark::RegisterBenchmark((std::string("BM_AreaPick/") + p.name).c_str(), BM_AreaPick, p.quads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
