/*
 * Counts every call of the global operator new with one relaxed atomic, by replacing the
 * allocation functions with malloc and aligned_alloc wrappers whose deletes all go to free. Around
 * it are the benchmarks' mesh helpers (a bumpy grid, a Z-order renumbering), a byte total of the
 * cloth state's arrays and the table of best drag times. BrushScene resets the host, puts the mesh
 * in a node, builds the cloth state on that node's mesh and aims an orthographic camera down at
 * it. runStroke then drives that cloth through one press, the benchmark's drag events and a
 * release, and reports counters from the cloth's state afterwards.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "fixtures/MeshBuilders.h"
#include "sdk/Hold.h"
#include "sdk/Scene.h"
#include "sdk/ViewExp.h"

namespace {
// Relaxed order is enough: callers only compare totals taken before and after an event.
std::atomic<std::uint64_t> gAllocations{0};

void* countedAllocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request becomes one byte, so it still gets a usable non-null pointer instead of
    // a null that would throw bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned(std::size_t size, std::align_val_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size == 0 ? a : (size + a - 1) / a * a);
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Counting replacements of the global allocation functions (this executable only).
void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// The nothrow forms still count the call, and turn the bad_alloc into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAllocateAligned(size, a); }
// Every delete form frees with std::free, which matches both malloc and aligned_alloc; the size
// and alignment arguments are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace velmora::bench {

// The count covers all threads, so a before/after difference also includes allocations that other
// threads make during the same window.
std::uint64_t allocationCount() { return gAllocations.load(std::memory_order_relaxed); }

Mesh renumberedAlongCurve(const Mesh& mesh) {
    const int numVerts = mesh.getNumVerts();
    Box3 box;
    for (const Point3& p : mesh.verts) box += p;
    const Point3 lo = box.pmin, hi = box.pmax;
    // 2^10 cells a side, the bits of the three cells interleaved.
    std::vector<std::pair<std::uint32_t, int>> keys(static_cast<std::size_t>(numVerts));
    for (int v = 0; v < numVerts; ++v) {
        const Point3& p = mesh.verts[static_cast<std::size_t>(v)];
        std::uint32_t cell[3];
        for (int k = 0; k < 3; ++k) {
            const float extent = hi[k] - lo[k];
            // An axis with no extent (a flat grid's z) puts every vertex in cell 0 instead of
            // dividing by zero.
            const float t = extent > 0.0f ? (p[k] - lo[k]) / extent : 0.0f;
            // For example, t = 0.5 gives 511.5, which truncates to cell 511.
            cell[k] = static_cast<std::uint32_t>(std::clamp(t * 1023.0f, 0.0f, 1023.0f));
        }
        std::uint32_t code = 0;
        // Takes one bit from x, then y, then z at each of the ten levels, from the top bit down,
        // giving a 30-bit code: cells (1, 0, 0) give code 4.
        for (int bit = 9; bit >= 0; --bit) {
            for (int k = 0; k < 3; ++k) code = code << 1 | ((cell[k] >> bit) & 1u);
        }
        keys[static_cast<std::size_t>(v)] = {code, v};
    }
    // Pairs sort by code and then by old index, so vertices in the same cell keep their old
    // relative order.
    std::sort(keys.begin(), keys.end());
    Mesh out = mesh;
    std::vector<DWORD> newIndex(static_cast<std::size_t>(numVerts));
    for (int i = 0; i < numVerts; ++i) {
        const int v = keys[static_cast<std::size_t>(i)].second;
        // newIndex maps each old vertex number to its new one, so the faces can be renamed below
        // without changing their order.
        newIndex[static_cast<std::size_t>(v)] = static_cast<DWORD>(i);
        out.verts[static_cast<std::size_t>(i)] = mesh.verts[static_cast<std::size_t>(v)];
    }
    for (Face& f : out.faces) {
        for (DWORD& v : f.v) v = newIndex[v];
    }
    return out;
}

Mesh bumpyGrid(int quads) {
    Mesh m = fixtures::makeGrid(quads, quads, 1.0f);
    // Subtracting half of quads from x and y shifts the grid; the z bumps are then computed from
    // the shifted coordinates.
    const float half = 0.5f * static_cast<float>(quads);
    for (Point3& p : m.verts) {
        p.x -= half;
        p.y -= half;
        p.z = 0.4f * std::sin(0.9f * p.x) * std::cos(0.7f * p.y);
    }
    return m;
}

namespace {
template <class T>
std::size_t bytesOf(const std::vector<T>& v) {
    // Capacity, not size, so memory reserved but not in use counts too.
    return v.capacity() * sizeof(T);
}
}  // namespace

std::size_t clothStateBytes(const ClothMouseProc& s) {
    const ClothWorkspace& w = s.work;
    const StrokeGuardBuffers& g = s.guard;
    return bytesOf(s.brushWeights) + bytesOf(s.deltas) + bytesOf(s.constraints) + bytesOf(s.velocities) +
           bytesOf(s.faceNormals) + bytesOf(s.vertexNormals) + bytesOf(s.mask) + bytesOf(w.vertexShared) +
           bytesOf(w.constraintSharedRoles) + bytesOf(w.constraintFaceCorners) + bytesOf(w.constraintSlotBase) +
           bytesOf(w.edgeSlots) + bytesOf(w.vertexSlotOffsets) + bytesOf(w.slotPositions) + bytesOf(w.sharedVertices) +
           bytesOf(w.lastElementRecords) + bytesOf(w.integrationBounds) + bytesOf(w.chunkStarts) +
           bytesOf(w.edgeRecordCount) + bytesOf(w.edgeScale) + bytesOf(w.recordOrder) + bytesOf(w.orderedRecords) +
           bytesOf(w.scaledVertices) + bytesOf(w.heldDeltas) + bytesOf(g.positions) + bytesOf(g.velocities) +
           bytesOf(g.restLengths) + bytesOf(g.restAngles) + bytesOf(g.mask);
}

std::map<std::string, std::map<int, double>>& dragTimes() {
    // The table is built on the first call, so it exists by the time the drag benchmarks record
    // into it.
    static std::map<std::string, std::map<int, double>> times;
    return times;
}

void recordDragTime(const std::string& runner, int vertices, double seconds, std::int64_t iterations) {
    static std::map<std::string, std::map<int, std::int64_t>> counts;
    std::int64_t& count = counts[runner][vertices];
    double& kept = dragTimes()[runner][vertices];
    // Only runs of the largest iteration count seen are kept. For example, runs of 1, 10 and then
    // 100 events each replace the last; later runs of 100 keep the lowest time.
    if (iterations > count) {
        count = iterations;
        kept = seconds;
    } else if (iterations == count) {
        kept = std::min(kept, seconds);
    }
}

std::string sharedMeshDir() { return VELMORA_SHARED_MESH_DIR; }

std::vector<std::string> sharedMeshFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads make a missing folder yield no files instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(sharedMeshDir(), error)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file(error) && (ext == ".obj" || ext == ".ply")) {
            files.push_back(entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

BrushScene::BrushScene(Mesh mesh, const std::function<void(ClothMouseProc&)>& beforeBuild) {
    // Resetting the host and clearing the undo history makes each scene start from an empty scene.
    ip_ = GetCOREInterface();
    ip_->Reset();
    theHold.ClearHistory();
    TriObject* tri = CreateNewTriObject();
    tri->mesh = std::move(mesh);
    INode* node = ip_->CreateObjectNode(tri, L"cloth");
    cloth_.display = &display_;
    // The cloth points into the node's mesh, which tri owns, so it must be set before
    // buildClothState.
    cloth_.mesh = &tri->mesh;
    cloth_.node = node;
    cloth_.nodeHandle = node->GetHandle();
    // The callback runs before the build so that the options it sets shape the built state.
    if (beforeBuild) beforeBuild(cloth_);
    cloth_.buildClothState();

    cloth_.mesh->buildBoundingBox();
    const Box3 box = cloth_.mesh->getBoundingBox();
    const Point3 c = box.Center();
    const Point3 size = box.Width();
    ViewExp& v = ip_->GetActiveViewExp();
    v.perspective = false;
    // The eye sits above the box's top by its height plus 10 and looks down at its lowest point,
    // with y up on screen.
    v.eye = Point3(c.x, c.y, box.pmax.z + size.z + 10.0f);
    v.target = Point3(c.x, c.y, box.pmin.z);
    v.up = Point3(0.0f, 1.0f, 0.0f);
    // The view is 1.2 times the larger horizontal width high, so the whole mesh is shown with a
    // margin.
    v.orthoHeight = 1.2f * std::fmax(size.x, size.y);
    centre_ = IPoint2(v.width / 2, v.height / 2);
}

BrushScene::~BrushScene() {
    // Clearing again leaves the host empty for the next scene; the cloth's pointers into the old
    // node must not be used after this.
    theHold.ClearHistory();
    ip_->Reset();
}

HWND BrushScene::window() { return ip_->ActiveViewportWindow(); }

double runStroke(benchmark::State& bench, BrushScene& scene, int flags) {
    ClothMouseProc& cloth = scene.cloth();
    const IPoint2 c = scene.centre();
    cloth.proc(scene.window(), MOUSE_POINT, 0, flags, c);
    std::uint64_t allocations = 0;
    long event = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        // The mouse alternates between +3 and -3 pixels on both axes, so every event moves it.
        const int swing = (event++ % 2 == 0) ? 3 : -3;
        const IPoint2 m(c.x + swing, c.y + swing);
        // Only the drag call sits between the two counts; the loop's own work is not counted.
        const std::uint64_t before = allocationCount();
        cloth.proc(scene.window(), MOUSE_MOVE, 0, flags, m);
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(cloth.mesh->verts.data());
    }
    // The clock stops before the release, so the mean covers the drag events only.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cloth.proc(scene.window(), MOUSE_POINT, 1, flags, c);
    bench.counters["vertices"] = cloth.mesh->getNumVerts();
    // Vertices that edge records of more than one chunk touch: their contributions take the
    // slower way through slots (a measure of how coherent the record order is).
    bench.counters["shared_vertices"] = static_cast<double>(cloth.work.sharedVertices.size()) /
                                        static_cast<double>(std::max(1, cloth.mesh->getNumVerts()));
    // 1 when the build sorted the records along the curve, 0 for the table's order.
    bench.counters["sorted_records"] = cloth.work.recordOrder.empty() ? 0.0 : 1.0;
    bench.counters["allocations_per_event"] =
        static_cast<double>(allocations) / static_cast<double>(bench.iterations());
    if (cloth.lastEventReverted) bench.SkipWithError("a drag event produced a non-finite value");
    // Taking at least 1 iteration keeps the division defined if the loop never ran.
    return seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, bench.iterations()));
}

}  // namespace velmora::bench
