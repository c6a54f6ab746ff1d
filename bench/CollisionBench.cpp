// Collision with collider meshes: a Drag event on a 100k-vertex cloth with no collider, resting
// on a collider of about 100k faces, and with that collider away from it; the first event after
// the colliders' memory is cleared (every vertex asks the structure); and the build of the
// structure at 100k and 1M faces.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "brush/Colliders.h"
#include "cloth/ClothMouseProc.h"
#include "fixtures/MeshBuilders.h"
#include "sdk/Interface.h"
#include "sdk/Parallel.h"
#include "sdk/Scene.h"
#include "solver/Collision.h"

namespace {
using velmora::bench::allocationCount;

constexpr int kClothQuads = 316;     // 100,489 vertices, spacing 1
constexpr int kColliderQuads = 223;  // 99,458 faces over the same square
constexpr float kThickness = 0.1f;

float bump(float x, float y) { return 0.4f * std::sin(0.9f * x) * std::cos(0.7f * y); }

// The cloth's own bumps, sampled more coarsely and lowered by half the thickness: every cloth
// vertex is in contact. `lift` moves it up and away.
Mesh table(float lift) {
    const float span = static_cast<float>(kClothQuads);
    Mesh m = velmora::fixtures::makeGrid(kColliderQuads, kColliderQuads, span / static_cast<float>(kColliderQuads));
    for (Point3& p : m.verts) {
        p.x -= 0.5f * span;
        p.y -= 0.5f * span;
        p.z = bump(p.x, p.y) - 0.5f * kThickness + lift;
    }
    return m;
}

enum class Collider { None, Resting, Away };

// The 100k cloth (gravity on, the stage's thickness) with the table resting under it, away from
// it, or absent.
std::unique_ptr<velmora::bench::BrushScene> collisionScene(Collider collider) {
    auto scene =
        std::make_unique<velmora::bench::BrushScene>(velmora::bench::bumpyGrid(kClothQuads), [](ClothMouseProc& c) {
            c.settings.gravityEnabled = true;
            c.colliders.thicknessSetting = kThickness;
        });
    if (collider != Collider::None) {
        TriObject* t = CreateNewTriObject();
        t->mesh = table(collider == Collider::Away ? 1000.0f : 0.0f);
        addCollider(scene->cloth(), GetCOREInterface()->CreateObjectNode(t, L"table"));
    }
    return scene;
}

// Ctrl drag events swinging a few pixels around the centre; `fresh` clears the colliders' memory
// before each (untimed), so that every vertex asks the structure in the event.
void dragEvents(benchmark::State& bench, Collider collider, bool fresh) {
    velmora::parallel::ThreadLimit limit(2);
    const auto owned = collisionScene(collider);
    velmora::bench::BrushScene& scene = *owned;
    ClothMouseProc& cloth = scene.cloth();
    const IPoint2 c = scene.centre();
    cloth.proc(scene.window(), MOUSE_POINT, 0, MOUSE_CTRL, c);
    for (int i = 0; i < 10; ++i) cloth.proc(scene.window(), MOUSE_MOVE, 0, MOUSE_CTRL, c);  // settle onto it
    std::uint64_t allocations = 0;
    long event = 0;
    for (auto _ : bench) {
        if (fresh) {
            bench.PauseTiming();
            std::fill(cloth.colliders.reach.begin(), cloth.colliders.reach.end(), -1.0f);
            bench.ResumeTiming();
        }
        const int swing = (event++ % 2 == 0) ? 3 : -3;
        const std::uint64_t before = allocationCount();
        cloth.proc(scene.window(), MOUSE_MOVE, 0, MOUSE_CTRL, IPoint2(c.x + swing, c.y + swing));
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(cloth.mesh->verts.data());
    }
    cloth.proc(scene.window(), MOUSE_POINT, 1, MOUSE_CTRL, c);
    bench.counters["vertices"] = cloth.mesh->getNumVerts();
    bench.counters["allocations_per_event"] =
        static_cast<double>(allocations) / static_cast<double>(bench.iterations());
    if (cloth.lastEventReverted) bench.SkipWithError("a drag event was put back");
}

void BM_CollisionDrag100k_NoCollider(benchmark::State& bench) { dragEvents(bench, Collider::None, false); }
void BM_CollisionDrag100k_Resting(benchmark::State& bench) { dragEvents(bench, Collider::Resting, false); }
void BM_CollisionDrag100k_Away(benchmark::State& bench) { dragEvents(bench, Collider::Away, false); }
void BM_CollisionDrag100k_RestingFirstEvent(benchmark::State& bench) { dragEvents(bench, Collider::Resting, true); }
BENCHMARK(BM_CollisionDrag100k_NoCollider)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollisionDrag100k_Resting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollisionDrag100k_Away)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollisionDrag100k_RestingFirstEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

// The structure of a closed UV sphere of about `faces` thousand faces (edge pairing, normals and
// Embree's one-thread build).
void BM_ColliderBuild(benchmark::State& bench) {
    const int rings = bench.range(0) == 1000 ? 500 : 158;
    const Mesh sphere = velmora::fixtures::makeUvSphere(1.0f, rings, 2 * rings);
    const std::vector<const Mesh*> meshes{&sphere};
    for (auto _ : bench) {
        auto queries = buildColliderQueries(meshes);
        benchmark::DoNotOptimize(queries.get());
    }
    bench.counters["faces"] = static_cast<double>(sphere.faces.size());
}
BENCHMARK(BM_ColliderBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
