// One drag event's solver call (Move: 20 iterations, default settings, the brush moving the
// middle of a bumpy grid) on grids of about 10k, 100k and 1M vertices: the parallel solver with
// one thread and with two, and the plain serial reference; and whole Drag events on every real mesh
// of the shared folder against a grid of as many vertices. The summary after them gives the ratios
// of the performance targets as counters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SerialOracle.h"
#include "cloth/ClothMouseProc.h"
#include "io/MeshIO.h"
#include "sdk/Parallel.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"
#include "solver/WideBlocks.h"

namespace {
using velmora::bench::allocationCount;
using velmora::bench::dragTimes;

struct DragScene {
    Mesh mesh;
    ClothMouseProc state;

    explicit DragScene(int quads) : mesh(velmora::bench::bumpyGrid(quads)) {
        state.mesh = &mesh;
        state.buildClothState();
        // The brush at the middle with the radius the build chose (a fifth of the mean extent).
        state.brushFrame.SetTrans(Point3(0.0f, 0.0f, 0.0f));
        computeBrushWeights(state);
    }
};

// What the Move mode hands the solver for a small mouse motion.
const Point3 kMove(0.002f, -0.001f, 0.01f);

// TwoThreadsNarrow: two threads with the 4-lane block paths, as on a processor without AVX-512.
enum class Runner { Oracle, OneThread, TwoThreads, TwoThreadsNarrow };

const char* nameOf(Runner r) {
    switch (r) {
        case Runner::Oracle:
            return "oracle";
        case Runner::OneThread:
            return "ours_1t";
        case Runner::TwoThreads:
            return "ours_2t";
        case Runner::TwoThreadsNarrow:
            return "ours_2t_narrow";
    }
    return "";
}

// Turns the 16-lane block paths off for its lifetime when asked.
struct NarrowBlocks {
    explicit NarrowBlocks(bool narrow) { velmora::solver::allowWideBlocks(!narrow); }
    ~NarrowBlocks() { velmora::solver::allowWideBlocks(true); }
    NarrowBlocks(const NarrowBlocks&) = delete;
    NarrowBlocks& operator=(const NarrowBlocks&) = delete;
};

void runDrag(benchmark::State& bench, Runner runner) {
    const int quads = static_cast<int>(bench.range(0));
    auto scene = std::make_unique<DragScene>(quads);
    velmora::parallel::ThreadLimit limit(runner == Runner::OneThread ? 1 : 2);
    const NarrowBlocks narrow(runner == Runner::TwoThreadsNarrow);
    // One event before timing: the thread pool starts, caches warm.
    if (runner == Runner::Oracle) {
        velmora::oracle::runSolverIterations(scene->state, true, kMove);
    } else {
        runSolverIterations(scene->state, true, kMove);
    }
    std::uint64_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        if (runner == Runner::Oracle) {
            velmora::oracle::runSolverIterations(scene->state, true, kMove);
        } else {
            const std::uint64_t before = allocationCount();
            runSolverIterations(scene->state, true, kMove);
            allocations += allocationCount() - before;
        }
        benchmark::DoNotOptimize(scene->mesh.verts.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int numVerts = scene->mesh.getNumVerts();
    const double perEvent = seconds / static_cast<double>(bench.iterations());
    velmora::bench::recordDragTime(nameOf(runner), numVerts, perEvent, bench.iterations());
    const double vertexIterations = static_cast<double>(numVerts) * scene->state.settings.iterations;
    bench.counters["vertices"] = numVerts;
    bench.counters["ns_per_vertex_iteration"] = perEvent * 1e9 / vertexIterations;
    if (runner != Runner::Oracle) {
        bench.counters["allocations_per_event"] =
            static_cast<double>(allocations) / static_cast<double>(bench.iterations());
    }
}

void BM_DragOracle(benchmark::State& s) { runDrag(s, Runner::Oracle); }
void BM_DragOneThread(benchmark::State& s) { runDrag(s, Runner::OneThread); }
void BM_DragTwoThreads(benchmark::State& s) { runDrag(s, Runner::TwoThreads); }
void BM_DragTwoThreadsNarrowBlocks(benchmark::State& s) { runDrag(s, Runner::TwoThreadsNarrow); }

// 100 x 100 quads: 10,201 vertices; 316 x 316: 100,489; 1000 x 1000: 1,002,001.
#define VELMORA_DRAG_SIZES ->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_DragOracle) VELMORA_DRAG_SIZES;
BENCHMARK(BM_DragOneThread) VELMORA_DRAG_SIZES;
BENCHMARK(BM_DragTwoThreads) VELMORA_DRAG_SIZES;
BENCHMARK(BM_DragTwoThreadsNarrowBlocks)->Arg(316)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole Drag (Ctrl) events through the mouse procedure, two threads: on a real mesh of the shared
// folder (BM_DragRealMesh/FILE), on the same mesh with its vertices renumbered along a curve of
// their positions (BM_DragRenumbered/FILE: what the file's own numbering costs; the solver always
// keeps the mesh's numbering, so this is a measure, not an option) and on a bumpy grid with as
// many vertices as it has, within a row (BM_DragSameSizeGrid/FILE). The summary divides their
// costs per vertex: what the mesh's shape and order cost beyond its size. Each builds its scene
// outside the timing.
enum class DragMesh { AsRead, Renumbered, SameSizeGrid };

void dragSharedMesh(benchmark::State& bench, const std::string& file, DragMesh kind) {
    velmora::parallel::ThreadLimit limit(2);
    Mesh mesh;
    std::string error;
    if (!velmora::io::readMesh(velmora::bench::sharedMeshDir() + "/" + file, mesh, error)) {
        for (auto _ : bench) {
        }
        bench.SkipWithError(("cannot read the mesh: " + error).c_str());
        return;
    }
    if (kind == DragMesh::Renumbered) mesh = velmora::bench::renumberedAlongCurve(mesh);
    if (kind == DragMesh::SameSizeGrid) {
        const double vertices = mesh.getNumVerts();
        mesh = velmora::bench::bumpyGrid(std::max(1, static_cast<int>(std::lround(std::sqrt(vertices))) - 1));
    }
    velmora::bench::BrushScene scene(std::move(mesh));
    const double perEvent = velmora::bench::runStroke(bench, scene, MOUSE_CTRL);
    const char* runner = kind == DragMesh::AsRead ? "mesh:" : kind == DragMesh::Renumbered ? "renumbered:" : "grid:";
    velmora::bench::recordDragTime(runner + file, scene.cloth().mesh->getNumVerts(), perEvent, bench.iterations());
}

// Registered at start-up for the files present; each reads its mesh when it runs.
const bool kRealMeshesRegistered = [] {
    for (const std::string& file : velmora::bench::sharedMeshFiles()) {
        // CPU time of the whole process (both threads): on a busy machine it follows the work done
        // more closely than the elapsed time, which also holds the time waited for a core.
        const std::pair<const char*, DragMesh> kinds[] = {{"BM_DragRealMesh/", DragMesh::AsRead},
                                                          {"BM_DragRenumbered/", DragMesh::Renumbered},
                                                          {"BM_DragSameSizeGrid/", DragMesh::SameSizeGrid}};
        for (const auto& [name, kind] : kinds) {
            benchmark::RegisterBenchmark((name + file).c_str(), dragSharedMesh, file, kind)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        }
    }
    return true;
}();

// Pure arithmetic for index c of a parallel loop, no memory traffic: a dependent chain of `steps`
// multiply-adds (about 1.7 ns each here).
float arithmeticChain(int c, int steps) {
    float a = 0.0f, x = 1.0f + static_cast<float>(c);
    for (int i = 0; i < steps; ++i) {
        x = x * 1.0000001f + 1e-7f;
        a += x;
    }
    return a;
}

// What two threads give on this machine at this moment, whatever the solver does: a loop of pure
// arithmetic (no memory traffic) split over one and over two threads. When other work occupies
// the second core this ratio falls below 2, and the solver's 1t/2t figure with it.
void BM_MachineParallelism(benchmark::State& bench) {
    const int threads = static_cast<int>(bench.range(0));
    velmora::parallel::ThreadLimit limit(threads);
    constexpr int kChunks = 64;
    double sums[kChunks] = {};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        concurrency::parallel_for(0, kChunks, [&sums](int c) {
            sums[c] = arithmeticChain(c, 200000);
        });
        benchmark::DoNotOptimize(sums);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    velmora::bench::recordDragTime(threads == 1 ? "machine_1t" : "machine_2t", 0,
                                   seconds / static_cast<double>(bench.iterations()), bench.iterations());
}
BENCHMARK(BM_MachineParallelism)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one parallel loop costs here beyond its share of the work: the loop every stage uses
// (oneTBB's parallel_for with its automatic division) over 64 indices of 500 steps of
// arithmeticChain, about 50 microseconds in all on one thread (the size of a stage at 10k
// vertices), with one thread and with two. Arguments: threads; idle 0 runs the loops back to
// back, as the stages run; idle 1 lets the calling thread work alone for as long again
// before each loop (the second thread idles meanwhile), and only the loops are timed. The summary
// gives two threads' time minus half of one thread's: the time to hand work to the second thread
// and to wait for its end. A solver iteration pays it three times (face normals, edges,
// integration).
void BM_ParallelLoopCost(benchmark::State& bench) {
    const int threads = static_cast<int>(bench.range(0));
    const bool idle = bench.range(1) != 0;
    velmora::parallel::ThreadLimit limit(threads);
    constexpr int kIndices = 64;
    constexpr int kSteps = 500;
    constexpr int kLoopsPerCall = 100;  // even the first short calls keep the second thread busy
    float sums[kIndices] = {};
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;
    for (auto _ : bench) {
        for (int loop = 0; loop < kLoopsPerCall; ++loop) {
            if (idle) {
                for (int c = 0; c < kIndices; ++c) sums[c] = arithmeticChain(c, kSteps);
                benchmark::DoNotOptimize(sums);
            }
            const auto start = Clock::now();
            concurrency::parallel_for(0, kIndices, [&sums](int c) {
                sums[c] = arithmeticChain(c, kSteps);
            });
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
        benchmark::DoNotOptimize(sums);
    }
    const double perLoop = seconds / (static_cast<double>(bench.iterations()) * kLoopsPerCall);
    velmora::bench::recordDragTime(threads == 1 ? "loop_1t" : (idle ? "loop_2t_after_idle" : "loop_2t"), 0, perLoop,
                                   bench.iterations());
    bench.counters["us_per_loop"] = perLoop * 1e6;
}
BENCHMARK(BM_ParallelLoopCost)
    ->ArgNames({"threads", "idle"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where the time of one iteration goes, stage by stage: milliseconds per call of each stage in a
// drag event run as runSolverIterations runs it (the edge chunks making their own face normals,
// the integration with the gather and the next brush move folded in, and the face normals of the
// last iteration alone), on the accumulator as it runs them. The face normals are shown per
// iteration as if they ran in every one (`faceNormals_ms`, the stage with pressure on) and as the
// share of an iteration they cost without pressure (`faceNormalsShare_ms`).
// Arguments: grid size (quads per side), threads, width of the block paths (16: AVX-512 where the
// processor has it; 4). With two threads at 10k the stages show what each parallel loop costs
// beyond its share of the work.
void BM_SolverStages(benchmark::State& bench) {
    DragScene scene(static_cast<int>(bench.range(0)));
    velmora::parallel::ThreadLimit limit(static_cast<int>(bench.range(1)));
    const NarrowBlocks narrow(bench.range(2) == 4);
    ClothMouseProc& state = scene.state;
    const BrushSettings& s = state.settings;
    const float stepFactor = 1.0f / static_cast<float>(s.iterations);
    const float stiffness = constraintStiffness(s.iterations, s.clothStrength);
    const Point3 noGravity(0.0f, 0.0f, 0.0f);
    using Clock = std::chrono::steady_clock;
    double normals = 0.0, edges = 0.0, integrate = 0.0;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    if (velmora::solver::refreshEdgeScales(state, stiffness, stepFactor)) {
        bench.SkipWithError("the grid has vertices to stabilise: the stages below would leave them out");
        return;
    }
    for (auto _ : bench) {
        // One drag event as runSolverIterations runs it.
        velmora::solver::loadAccumulator(state);
        velmora::solver::addMoveToAccumulator(state, kMove);
        for (int i = 0; i < s.iterations; ++i) {
            const auto t0 = Clock::now();
            if (i + 1 == s.iterations) computeFaceNormals(state);
            const auto t1 = Clock::now();
            velmora::solver::applyEdgeChunks(state, stiffness, velmora::solver::EdgeNormals::FromPositions);
            const auto t2 = Clock::now();
            velmora::solver::integrateGathering(state, noGravity, stepFactor, i + 1 < s.iterations, kMove);
            const auto t3 = Clock::now();
            normals += seconds(t0, t1);
            edges += seconds(t1, t2);
            integrate += seconds(t2, t3);
        }
        velmora::solver::storeAccumulator(state);
    }
    const double n = static_cast<double>(bench.iterations()) * s.iterations / 1e3;
    bench.counters["faceNormals_ms"] = normals / (static_cast<double>(bench.iterations()) / 1e3);
    bench.counters["faceNormalsShare_ms"] = normals / n;
    bench.counters["edges_ms"] = edges / n;
    bench.counters["integrate_ms"] = integrate / n;
}
BENCHMARK(BM_SolverStages)
    ->ArgNames({"quads", "threads", "lanes"})
    ->Args({316, 1, 16})
    ->Args({316, 1, 4})
    ->Args({316, 2, 16})
    ->Args({100, 1, 16})
    ->Args({100, 2, 16})
    ->Args({1000, 1, 16})
    ->Args({1000, 2, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The targets' ratios from the drag benchmarks that ran: oracle / ours at each size with one and
// two threads, ours one thread / two threads, and the cost per vertex at 1M over that at 100k (two
// threads), each from the fastest repetition of its benchmarks. Printed after all benchmarks, so
// that it also holds with --benchmark_enable_random_interleaving.
void printDragSummary() {
    auto& t = dragTimes();
    const auto has = [&](const char* runner, int v) {
        return t.count(runner) != 0 && t[runner].count(v) != 0;
    };
    std::vector<std::pair<std::string, double>> rows;
    const std::pair<const char*, int> sizes[] = {{"10k", 10201}, {"100k", 100489}, {"1M", 1002001}};
    for (const auto& [label, v] : sizes) {
        const std::string l = label;
        const auto ratio = [&](const std::string& name, const char* a, const char* b) {
            if (has(a, v) && has(b, v)) rows.emplace_back(name + l, t[a][v] / t[b][v]);
        };
        ratio("oracle/ours_2t_", "oracle", "ours_2t");
        ratio("oracle/ours_1t_", "oracle", "ours_1t");
        ratio("1t/2t_", "ours_1t", "ours_2t");
    }
    if (has("ours_2t", 100489) && has("ours_2t", 1002001)) {
        const double perVertex1M = t["ours_2t"][1002001] / 1002001.0;
        rows.emplace_back("per_vertex_1M/100k", perVertex1M / (t["ours_2t"][100489] / 100489.0));
    }
    if (has("ours_2t", 100489) && has("ours_2t_narrow", 100489)) {
        rows.emplace_back("narrow/wide_2t_100k", t["ours_2t_narrow"][100489] / t["ours_2t"][100489]);
    }
    if (has("machine_1t", 0) && has("machine_2t", 0)) {
        rows.emplace_back("machine_1t/2t", t["machine_1t"][0] / t["machine_2t"][0]);
    }
    if (has("loop_1t", 0) && has("loop_2t", 0)) {
        const double excess = t["loop_2t"][0] - t["loop_1t"][0] / 2.0;
        rows.emplace_back("loop_excess_2t_us", excess * 1e6);
        if (has("loop_2t_after_idle", 0)) {
            rows.emplace_back("loop_excess_2t_after_idle_us",
                              (t["loop_2t_after_idle"][0] - t["loop_1t"][0] / 2.0) * 1e6);
        }
        if (has("ours_1t", 10201)) {
            // The best 1t/2t at 10k if the work split perfectly and only the loops' own cost were
            // added: three loops in each of the (default 20) iterations, three more per event (the
            // accumulator in, the first brush move, the accumulator out).
            const double oneThread = t["ours_1t"][10201];
            const double loops = 3.0 * BrushSettings{}.iterations + 3.0;
            rows.emplace_back("1t/2t_10k_ceiling", oneThread / (oneThread / 2.0 + loops * excess));
        }
    }
    // Per real mesh: its Drag event's cost per vertex over that of the grid of its size.
    for (const auto& [runner, times] : t) {
        if (runner.rfind("mesh:", 0) != 0 || times.empty()) continue;
        const std::string file = runner.substr(5);
        const auto grid = t.find("grid:" + file);
        if (grid == t.end() || grid->second.empty()) continue;
        const auto& [meshVertices, meshTime] = *times.begin();
        const auto& [gridVertices, gridTime] = *grid->second.begin();
        rows.emplace_back("per_vertex_" + file + "/grid", (meshTime / meshVertices) / (gridTime / gridVertices));
        const auto renumbered = t.find("renumbered:" + file);
        if (renumbered == t.end() || renumbered->second.empty()) continue;
        const auto& [renumberedVertices, renumberedTime] = *renumbered->second.begin();
        rows.emplace_back("per_vertex_" + file + "_renumbered/grid",
                          (renumberedTime / renumberedVertices) / (gridTime / gridVertices));
    }
    if (rows.empty()) return;
    std::printf("\nDrag summary (each benchmark's fastest repetition):\n");
    for (const auto& [name, value] : rows) std::printf("  %-48s %6.2f\n", name.c_str(), value);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printDragSummary();
    benchmark::Shutdown();
    return 0;
}
