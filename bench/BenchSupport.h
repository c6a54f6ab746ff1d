#pragma once
// Shared by the benchmark files: the heap-allocation counter, the scenes the benchmarks drive and
// the table of drag-event times that the summary benchmark turns into ratios.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cloth/BrushDisplayValues.h"
#include "cloth/ClothMouseProc.h"
#include "sdk/Interface.h"
#include "sdk/Mesh.h"

namespace velmora::bench {

// Number of calls of the global operator new (every form) since the program started, on every
// thread. The bench executable replaces the global allocation functions to count them.
std::uint64_t allocationCount();

// A flat grid of quads x quads unit quads with gentle bumps (so edges carry rest angles), centred
// on the origin. (quads + 1)^2 vertices, 2 quads^2 faces.
Mesh bumpyGrid(int quads);

// Bytes of every array the cloth state owns (capacity, not size), the solver's and the stroke
// guard's working buffers included.
std::size_t clothStateBytes(const ClothMouseProc& state);

// Mean seconds per drag event, by runner name and vertex count, filled by the drag benchmarks and
// read by the summary benchmark that runs after them. With --benchmark_repetitions each entry keeps
// its fastest repetition: on a shared machine other work only ever adds time, to the serial
// reference and to the solver alike. `iterations` is the run's iteration count: the library first
// runs a benchmark with growing counts until one fills the minimum time and runs every repetition
// with that count, so only runs of the largest count seen are kept. The trial runs, a few events
// long, can fall into a quiet moment that no repetition had and are not the figures reported.
std::map<std::string, std::map<int, double>>& dragTimes();
void recordDragTime(const std::string& runner, int vertices, double seconds, std::int64_t iterations);

// The same mesh with its vertices numbered along a Z-order curve of their positions (the faces
// renamed to match, in their order): what the mesh would cost if its file numbered neighbours
// close together.
Mesh renumberedAlongCurve(const Mesh& mesh);

// Folder of the real test meshes (the shared folder next to the repository).
std::string sharedMeshDir();
// The mesh files (.obj, .ply) in that folder, by name, sorted; none when it is absent.
std::vector<std::string> sharedMeshFiles();

// A node of the host's scene holding `mesh`, its cloth state built, and an orthographic camera
// straight down on the mesh's middle.
class BrushScene {
public:
    // `beforeBuild`, when given, sets options on the cloth before its state is built (a
    // simulation area, say).
    explicit BrushScene(Mesh mesh, const std::function<void(ClothMouseProc&)>& beforeBuild = nullptr);
    ~BrushScene();
    BrushScene(const BrushScene&) = delete;
    BrushScene& operator=(const BrushScene&) = delete;

    ClothMouseProc& cloth() { return cloth_; }
    HWND window();
    IPoint2 centre() const { return centre_; }

private:
    Interface* ip_ = nullptr;
    BrushDisplayValues display_;
    ClothMouseProc cloth_;
    IPoint2 centre_;
};

// One stroke: a press at the centre, then one drag event per benchmark iteration with the mode's
// modifier keys, the mouse swinging a few pixels around the centre (so Resize grows and shrinks
// the brush in turn), and the release at the end. Returns the mean seconds per event.
double runStroke(benchmark::State& bench, BrushScene& scene, int flags);

}  // namespace velmora::bench
