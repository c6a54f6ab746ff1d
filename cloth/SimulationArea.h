#pragma once
// The simulation area: with a mode other than Global, the solver modes of a stroke simulate only
// a sphere around the brush, whose motion fades to zero toward its boundary; everything outside it
// stays where it is and holds the edges that reach in. The solver fills and reads the lists
// (solver/Area.h); the stroke places the area (brush/AreaStroke.h).
#include <cstdint>
#include <vector>

#include "sdk/Point3.h"

struct EdgeConstraint;  // cloth/ClothMouseProc.h

enum class SimulationAreaMode : int {
    Global = 0,   // the whole mesh, as without an area
    Local = 1,    // a sphere around the brush point of the press, fixed for the stroke
    Dynamic = 2,  // the sphere re-centred on the brush point at every drag event that picks
};

// The four contributions one edge record makes in an iteration, kept until the gather adds them
// to the vertices of the area in record order.
struct AreaContribution {
    Point3 stretch;        // added to vert0, subtracted from vert1
    Point3 pushOpposite0;  // subtracted from opposite0
    Point3 pushOpposite1;  // subtracted from opposite1
    Point3 pushEdge;       // added to vert0 and to vert1
};

struct SimulationArea {
    // --- the options ("VelmoraOptions".SetSimulationArea) ---
    SimulationAreaMode mode = SimulationAreaMode::Global;
    float radiusScale = 2.5f;  // the area's radius as a multiple of brushRadius, in [1, 100]
    float falloff = 0.75f;     // full strength within falloff x radius, fading to zero at the radius

    // --- where the area stands (valid while `placed`) ---
    bool placed = false;
    Point3 centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;

    // --- lists of the placed area, sized for the whole mesh by prepareSimulationArea ---
    // The area's vertices (fade > 0), ascending: the first vertexCount entries.
    std::vector<int> vertices;
    int vertexCount = 0;
    // The previous placement's vertices, for the velocities of vertices that enter or leave.
    std::vector<int> previousVertices;
    int previousCount = 0;
    // The records that add to a vertex of the area (each once): the first recordCount entries.
    std::vector<int> records;
    int recordCount = 0;
    // Per vertex: the motion's fade (1 inside the falloff, 0 outside the area); meaningful for the
    // vertices of the area only.
    std::vector<float> fade;
    // Per vertex: its position when it entered the area (at the press, or at the placement that
    // took it in), and for the falloff band its simulated position, which the mesh shows only the
    // fade's share of (origin + fade x (simulated - origin)); meaningful in the area only.
    std::vector<Point3> origins;
    std::vector<Point3> simulated;
    // Per vertex: bit 0 in the area, bit 1 in the previous placement's area.
    static constexpr std::uint8_t kInArea = 1;
    static constexpr std::uint8_t kWasInArea = 2;
    std::vector<std::uint8_t> flags;

    // --- fixed adjacency of the build, for the gathers ---
    // Vertex v's contributions: contributions[contributionOffsets[v] .. contributionOffsets[v + 1]),
    // each record << 3 | role (0 vert0 += stretch, 1 vert1 -= stretch, 2 opposite0 -= push,
    // 3 opposite1 -= push, 4 vert0 += edge push, 5 vert1 += edge push), in record order: the order
    // a serial loop over the records adds them in.
    std::vector<int> contributionOffsets;
    std::vector<std::uint32_t> contributions;
    // Vertex v's faces, ascending, a face listed once per corner it has at v.
    std::vector<int> faceOffsets;
    std::vector<int> faces;

    // --- scratch of one placement or solver call ---
    std::vector<int> blockCounts;  // per block of a list build
    std::vector<int> scratch;      // block-local list entries before compaction
    // By the record's position in `records` (its slot), this iteration's contributions, and
    // whether it made them: 1 stretch made, 2 bending made too.
    std::vector<AreaContribution> recordResults;
    std::vector<std::uint8_t> recordMade;

    // --- the placed area's adjacency, made at each placement ---
    // Per record of the area, its slot (meaningful for the area's records only).
    std::vector<int> recordSlot;
    // Area vertex i's contributions (records by slot): placedContributions[placedOffsets[i] ..
    // placedOffsets[i + 1]), slot << 3 | role, in record order, so that the gather reads results
    // that lie together in the order the edge stage wrote them.
    std::vector<int> placedOffsets;
    std::vector<std::uint32_t> placedContributions;
    // The area's records by slot during a solver call (copied in at its start, rest angles
    // written back at its end), so that the iterations read and write them in order.
    std::vector<EdgeConstraint> placedRecords;
};
