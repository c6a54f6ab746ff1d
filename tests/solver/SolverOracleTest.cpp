// The parallel solver against the plain serial one, and against itself with other thread counts.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClothTestUtil.h"
#include "SerialOracle.h"
#include "fixtures/MeshBuilders.h"
#include "sdk/Parallel.h"
#include "solver/Solver.h"

namespace {
using velmora::testing::BuiltCloth;
using velmora::testing::forEachBlockWidth;
using velmora::testing::sameBits;
namespace fx = velmora::fixtures;

// Random settings inside the range where the formulas are stable, and a random starting state
// (perturbed rest values, velocities, mask and brush weights), the same for every seed.
struct Scenario {
    BrushSettings settings;
    bool moveActive = false;
    Point3 moveVector;
    std::uint32_t stateSeed = 0;
};

Scenario randomScenario(std::uint32_t seed) {
    std::mt19937 rng(seed * 7919u + 17u);
    auto uniform = [&rng](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto coin = [&rng] {
        return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    };
    Scenario sc;
    velmora::testing::randomizeStableSettings(sc.settings, rng, 24);
    sc.moveActive = coin();
    sc.moveVector = Point3(uniform(-0.2f, 0.2f), uniform(-0.2f, 0.2f), uniform(-0.2f, 0.2f));
    sc.stateSeed = static_cast<std::uint32_t>(rng());
    return sc;
}

void prepare(ClothMouseProc& state, const Scenario& sc) {
    state.settings = sc.settings;
    std::mt19937 rng(sc.stateSeed);
    auto uniform = [&rng](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    for (EdgeConstraint& r : state.constraints) {
        r.restLength *= uniform(0.8f, 1.2f);
        if (!r.openEdge) r.restAngle += uniform(-0.5f, 0.5f);
    }
    for (std::size_t v = 0; v < state.velocities.size(); ++v) {
        state.velocities[v] = Point3(uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f), uniform(-0.05f, 0.05f));
        state.mask[v] = uniform(0.0f, 1.0f) < 0.2f ? 0.0f : uniform(0.0f, 1.0f);
        state.brushWeights[v] = uniform(0.0f, 1.0f) < 0.5f ? 0.0f : uniform(0.0f, 1.0f);
    }
}

// The mesh with its faces in a random order: the edge table, built face by face, then jumps
// across the surface as the strips of a scanned mesh do.
Mesh shuffledFaces(Mesh mesh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::shuffle(mesh.faces.begin(), mesh.faces.end(), rng);
    return mesh;
}

// A jittered grid: every edge bends a little.
Mesh bumpyGrid(int quadsX, int quadsY, std::uint32_t seed) {
    Mesh mesh = fx::makeGrid(quadsX, quadsY, 0.1f);
    std::mt19937 rng(seed);
    for (Point3& p : mesh.verts) p.z = std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng);
    return mesh;
}

// Compares every value a solver call writes; reports the first difference of each kind.
::testing::AssertionResult sameState(const BuiltCloth& a, const BuiltCloth& b) {
    auto fail = [](const std::string& what, std::size_t i) {
        return ::testing::AssertionFailure() << what << " differs at " << i;
    };
    for (std::size_t v = 0; v < a.mesh.verts.size(); ++v) {
        if (!sameBits(a.mesh.verts[v], b.mesh.verts[v])) return fail("position", v);
        if (!sameBits(a.state.velocities[v], b.state.velocities[v])) return fail("velocity", v);
        if (!sameBits(a.state.deltas[v], b.state.deltas[v])) return fail("delta", v);
        if (!sameBits(a.state.vertexNormals[v], b.state.vertexNormals[v])) return fail("vertex normal", v);
    }
    // The solver writes faceNormals in its last iteration only (its edge stage makes its own);
    // they must still be what the last iteration's face-normal stage would have left.
    for (std::size_t f = 0; f < a.state.faceNormals.size(); ++f) {
        if (!sameBits(a.state.faceNormals[f], b.state.faceNormals[f])) return fail("face normal", f);
    }
    for (std::size_t c = 0; c < a.state.constraints.size(); ++c) {
        if (!sameBits(a.state.constraints[c].restAngle, b.state.constraints[c].restAngle)) return fail("rest angle", c);
        if (!sameBits(a.state.constraints[c].restLength, b.state.constraints[c].restLength))
            return fail("rest length", c);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult allFinite(const BuiltCloth& a) {
    for (std::size_t v = 0; v < a.mesh.verts.size(); ++v) {
        const Point3 p = a.mesh.verts[v], u = a.state.velocities[v];
        if (!std::isfinite(p.x + p.y + p.z + u.x + u.y + u.z)) return ::testing::AssertionFailure() << "vertex " << v;
    }
    for (std::size_t c = 0; c < a.state.constraints.size(); ++c) {
        if (!std::isfinite(a.state.constraints[c].restAngle)) return ::testing::AssertionFailure() << "record " << c;
    }
    return ::testing::AssertionSuccess();
}

// The parallel solver (records per chunk as asked, plain formulas) and the serial one, built from
// one mesh and prepared with one scenario; runCompared makes drag events on both and compares
// after each.
struct SolverAndOracle {
    BuiltCloth solver;
    BuiltCloth oracle;

    SolverAndOracle(const Mesh& mesh, int chunk, const Scenario& sc, RecordOrder order = RecordOrder::Automatic)
        : solver(mesh, chunk, order), oracle(mesh) {
        prepare(solver.state, sc);
        prepare(oracle.state, sc);
        solver.state.exactSolver = true;
    }

    ::testing::AssertionResult runCompared(const Scenario& sc, int calls) {
        for (int call = 0; call < calls; ++call) {
            runSolverIterations(solver.state, true, sc.moveVector);
            velmora::oracle::runSolverIterations(oracle.state, true, sc.moveVector, solver.state.work.recordOrder);
            ::testing::AssertionResult same = sameState(solver, oracle);
            if (!same) return same << " after call " << call;
        }
        return allFinite(solver);
    }
};

TEST(SolverOracle, ParallelSolverMatchesTheSerialOneBitForBit) {
    constexpr std::uint32_t kSeeds = 48;
    constexpr int kCalls = 3;
    forEachBlockWidth([&] {
        for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
            const fx::RandomMeshOptions options{(seed & 1u) != 0, (seed & 2u) != 0};
            const Scenario sc = randomScenario(seed);
            SCOPED_TRACE("seed " + std::to_string(seed) + (options.closed ? " closed" : " open") +
                         (options.degenerate ? " degenerate" : ""));
            const Mesh mesh = fx::makeRandomMesh(seed, options);
            // Records per chunk of the edge stage: automatic, every vertex shared, a mixture.
            const int chunk = (seed % 3 == 0) ? 0 : (seed % 3 == 1 ? 1 : 5);
            BuiltCloth solver(mesh, chunk);
            BuiltCloth oracle(mesh);
            prepare(solver.state, sc);
            prepare(oracle.state, sc);
            // The oracle is the plain formulas; the random meshes reach the stabilised bound.
            solver.state.exactSolver = true;
            ASSERT_TRUE(sameState(solver, oracle));
            for (int call = 0; call < kCalls; ++call) {
                runSolverIterations(solver.state, sc.moveActive, sc.moveVector);
                velmora::oracle::runSolverIterations(oracle.state, sc.moveActive, sc.moveVector,
                                                     solver.state.work.recordOrder);
                ASSERT_TRUE(sameState(solver, oracle)) << "call " << call;
            }
            EXPECT_TRUE(allFinite(solver));
        }
    });
}

// A mesh with enough records for the build's own cut into chunks (several, the first longer than
// the others), with one and with two threads.
TEST(SolverOracle, ChunksCutByTheBuildMatchTheSerialSolver) {
    Mesh mesh = fx::makeGrid(60, 50, 0.1f);
    std::mt19937 rng(11);
    for (Point3& p : mesh.verts) p.z = std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng);
    forEachBlockWidth([&] {
        for (int threads : {1, 2}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            velmora::parallel::ThreadLimit limit(threads);
            const Scenario sc = randomScenario(17);
            SolverAndOracle pair(mesh, 0, sc);
            const std::vector<int>& starts = pair.solver.state.work.chunkStarts;
            ASSERT_GE(starts.size(), 3u);
            EXPECT_GT(starts[1], pair.solver.state.work.constraintChunk);
            EXPECT_TRUE(pair.runCompared(sc, 3));
        }
    });
}

// The edge stage and the face normals read each point and normal 16 bytes at a time, except those
// of the last vertex and the last face, which have nothing after them. Meshes where those are
// read first, in the middle, or last, in blocks long enough for the unchecked loads.
TEST(SolverOracle, RecordsReadingTheLastPointAnywhereMatchTheSerialSolver) {
    Mesh grid = fx::makeGrid(20, 18, 0.3f);
    std::mt19937 rng(9);
    for (Point3& p : grid.verts) p.z = std::uniform_real_distribution<float>(-0.1f, 0.1f)(rng);
    const int n = grid.getNumVerts();
    // Vertex numbers reversed: the last vertex belongs to the first faces and records.
    Mesh reversed = grid;
    for (int v = 0; v < n; ++v) {
        reversed.verts[static_cast<std::size_t>(v)] = grid.verts[static_cast<std::size_t>(n - 1 - v)];
    }
    for (Face& f : reversed.faces) {
        for (DWORD& c : f.v) c = static_cast<DWORD>(n - 1) - c;
        std::swap(f.v[1], f.v[2]);  // keep the winding
    }
    // The last vertex swapped with one in the middle of the grid.
    Mesh middle = grid;
    const DWORD mid = static_cast<DWORD>(n / 2 + 3);
    std::swap(middle.verts[mid], middle.verts[static_cast<std::size_t>(n - 1)]);
    for (Face& f : middle.faces) {
        for (DWORD& c : f.v) c = (c == mid) ? static_cast<DWORD>(n - 1) : (c == static_cast<DWORD>(n - 1) ? mid : c);
    }
    // The last vertex as the far corner of face0 of one record only, in a block of records that
    // name it in no other way (nor the last face): its edges to the faces' other corners come
    // first, then half of a grid, the edge across from it, and the other half of the grid.
    Mesh farCorner = fx::makeGrid(12, 12, 0.3f);
    {
        const int g = farCorner.getNumVerts();
        const int a = g, b = g + 1, x = g + 2, y = g + 3, z = g + 4, last = g + 5;
        const Point3 extra[] = {{10.0f, 0.0f, 0.0f},  {11.0f, 0.0f, 0.1f},  {10.0f, -1.0f, 0.0f},
                                {11.0f, -1.0f, 0.0f}, {10.5f, 1.0f, 0.05f}, {10.5f, -0.5f, 0.1f}};
        std::vector<Point3> verts = farCorner.verts;
        verts.insert(verts.end(), std::begin(extra), std::end(extra));
        std::vector<Face> faces(2);
        faces[0].setVerts(static_cast<DWORD>(last), static_cast<DWORD>(a), static_cast<DWORD>(x));
        faces[1].setVerts(static_cast<DWORD>(last), static_cast<DWORD>(y), static_cast<DWORD>(b));
        const auto half = farCorner.faces.begin() + static_cast<std::ptrdiff_t>(farCorner.faces.size() / 2);
        faces.insert(faces.end(), farCorner.faces.begin(), half);
        Face across, beyond;
        across.setVerts(static_cast<DWORD>(a), static_cast<DWORD>(b), static_cast<DWORD>(last));
        beyond.setVerts(static_cast<DWORD>(b), static_cast<DWORD>(a), static_cast<DWORD>(z));
        faces.push_back(across);
        faces.push_back(beyond);
        faces.insert(faces.end(), half, farCorner.faces.end());
        farCorner.setNumVerts(static_cast<int>(verts.size()));
        farCorner.setNumFaces(static_cast<int>(faces.size()));
        farCorner.verts = verts;
        farCorner.faces = faces;
        farCorner.verts.shrink_to_fit();  // a read past the last point leaves the allocation
    }
    forEachBlockWidth([&] {
        for (const auto& [name, mesh] :
             {std::pair{"grid", &grid}, {"reversed", &reversed}, {"middle", &middle}, {"far corner", &farCorner}}) {
            SCOPED_TRACE(name);
            const Scenario sc = randomScenario(13);
            BuiltCloth solver(*mesh);
            BuiltCloth oracle(*mesh);
            ASSERT_FALSE(solver.state.work.lastElementRecords.empty());
            ASSERT_LT(solver.state.work.lastElementRecords.size(), solver.state.constraints.size() / 20);
            if (mesh == &farCorner) {
                // The edge a-b (the first two extra vertices): face0 the face across from the last vertex.
                const int last = mesh->getNumVerts() - 1;
                const auto across = std::find_if(
                    solver.state.constraints.begin(), solver.state.constraints.end(), [last](const EdgeConstraint& r) {
                        return std::min(r.vert0, r.vert1) == last - 5 && std::max(r.vert0, r.vert1) == last - 4;
                    });
                ASSERT_NE(across, solver.state.constraints.end());
                ASSERT_EQ(across->opposite0, last);
                ASSERT_NE(across->opposite1, last);
                // Far from the other records of the last vertex and of the last face.
                const auto at = across - solver.state.constraints.begin();
                ASSERT_GT(at, 100);
                ASSERT_LT(at + 100, static_cast<std::ptrdiff_t>(solver.state.constraints.size()));
            }
            prepare(solver.state, sc);
            prepare(oracle.state, sc);
            solver.state.exactSolver = true;
            for (int call = 0; call < 2; ++call) {
                runSolverIterations(solver.state, true, sc.moveVector);
                velmora::oracle::runSolverIterations(oracle.state, true, sc.moveVector, solver.state.work.recordOrder);
                ASSERT_TRUE(sameState(solver, oracle)) << "call " << call;
            }
        }
    });
}

// Faces that name one vertex twice (as files contain them): their edges' far corner is one of
// the edge's own ends, which the edge stage must not take for the common case of four distinct
// vertices.
TEST(SolverOracle, FacesRepeatingACornerMatchTheSerialSolver) {
    Mesh mesh = fx::makeGrid(6, 5, 0.2f);
    std::mt19937 rng(3);
    for (Point3& p : mesh.verts) p.z = std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng);
    for (int f : {3, 17, 30}) {
        Face& face = mesh.faces[static_cast<std::size_t>(f)];
        face.v[2] = face.v[0];
    }
    mesh.faces[40].v[1] = mesh.faces[40].v[0];
    mesh.faces[0].v[2] = mesh.faces[0].v[1];  // at vertex 0: the far corner the build takes for none
    forEachBlockWidth([&] {
        for (int chunk : {0, 1, 5}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const Scenario sc = randomScenario(5);
            SolverAndOracle pair(mesh, chunk, sc);
            int cornerOnEdge = 0;
            for (std::uint8_t roles : pair.solver.state.work.constraintSharedRoles) {
                cornerOnEdge += (roles & ClothWorkspace::kCornerOnEdge) != 0 ? 1 : 0;
            }
            EXPECT_GT(cornerOnEdge, 0);
            EXPECT_TRUE(pair.runCompared(sc, 3));
        }
    });
}

// The edge stage makes each face's normal from the record's points, starting from the corner the
// face itself starts from: faces starting at each of their corners, in both windings, must give the
// face-normal stage's bits (a flat part of the grid makes zero components, whose sign depends on
// the corner order).
TEST(SolverOracle, FacesStartingAtAnyCornerInEitherWindingMatchTheSerialSolver) {
    Mesh mesh = fx::makeGrid(7, 6, 0.2f);
    std::mt19937 rng(8);
    for (std::size_t v = 0; v < mesh.verts.size(); v += 2) {
        mesh.verts[v].z = std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng);
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        DWORD* c = mesh.faces[f].v;
        std::rotate(c, c + f % 3, c + 3);
        if (f % 5 == 0) std::swap(c[1], c[2]);
    }
    forEachBlockWidth([&] {
        for (int chunk : {0, 4}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const Scenario sc = randomScenario(13);
            SolverAndOracle pair(mesh, chunk, sc);
            std::set<int> startCorners;
            for (std::uint16_t code : pair.solver.state.work.constraintFaceCorners) startCorners.insert(code & 3);
            EXPECT_EQ(startCorners.size(), 3u);
            EXPECT_TRUE(pair.runCompared(sc, 3));
        }
    });
}

TEST(SolverOracle, EdgeStageAloneGivesTheSameDeltasThroughSlotsOrDirectly) {
    for (std::uint32_t seed : {2u, 7u, 11u}) {
        SCOPED_TRACE(seed);
        const Mesh mesh = fx::makeRandomMesh(seed, {seed % 2 == 1, true});
        const Scenario sc = randomScenario(seed);
        BuiltCloth direct(mesh, 1 << 20);  // one chunk: every vertex owned
        BuiltCloth slotted(mesh, 1);       // one record per chunk: every touched vertex shared
        prepare(direct.state, sc);
        prepare(slotted.state, sc);
        for (BuiltCloth* c : {&direct, &slotted}) {
            computeFaceNormals(c->state);
            applyMoveFalloff(c->state, sc.moveVector);
            solveEdgeConstraints(c->state);
        }
        EXPECT_TRUE(sameState(direct, slotted));
        bool moved = false;
        for (const Point3& d : direct.state.deltas) moved |= d != Point3(0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(moved);
    }
}

// Records sorted along the curve against the serial solver over the same order, to the bit: on
// grids whose shuffled faces make the table scattered (the build sorts them of its own accord), and
// on random meshes, open, closed and degenerate, told to sort; with chunk sizes that send most
// contributions through slots; and with rest values changed in `constraints` between calls, as the
// brush kernels, the undo and the stroke guard change them. sameState reads the rest angles from
// `constraints`, in the table's order.
TEST(SolverOracle, SortedRecordsMatchTheSerialSolverOverTheSameOrder) {
    struct Case {
        std::string name;
        Mesh mesh;
        RecordOrder order;
        int chunk;
    };
    std::vector<Case> cases;
    cases.push_back({"shuffled grid", shuffledFaces(bumpyGrid(40, 30, 2), 4), RecordOrder::Automatic, 0});
    cases.push_back(
        {"shuffled grid, one record a chunk", shuffledFaces(bumpyGrid(12, 10, 3), 5), RecordOrder::Spatial, 1});
    for (std::uint32_t seed : {21u, 22u, 23u, 24u}) {
        const fx::RandomMeshOptions options{(seed & 1u) != 0, (seed & 2u) != 0};
        cases.push_back({"random " + std::to_string(seed), fx::makeRandomMesh(seed, options), RecordOrder::Spatial,
                         seed % 2 == 0 ? 0 : 5});
    }
    forEachBlockWidth([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Scenario sc = randomScenario(31);
            SolverAndOracle pair(c.mesh, c.chunk, sc, c.order);
            const std::vector<int>& order = pair.solver.state.work.recordOrder;
            ASSERT_EQ(order.size(), pair.solver.state.constraints.size());
            EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
            for (int call = 0; call < 3; ++call) {
                ASSERT_TRUE(pair.runCompared(sc, 1)) << "call " << call;
                for (BuiltCloth* cloth : {&pair.solver, &pair.oracle}) {
                    std::vector<EdgeConstraint>& records = cloth->state.constraints;
                    for (std::size_t k = static_cast<std::size_t>(call); k < records.size(); k += 7) {
                        records[k].restLength *= 1.01f;
                        records[k].restAngle *= -0.5f;
                    }
                }
            }
        }
    });
}

// The build sorts a scattered table only, whatever the thread count, and the sort makes the chunks
// compact: far fewer vertices shared between chunks. Every order is a permutation of the table,
// the stage's copy holds the table's records in it, and midpoints that are not finite come last.
TEST(SolverOracle, BuildSortsOnlyAScatteredTableIntoCompactChunks) {
    const Mesh grid = bumpyGrid(60, 50, 7);
    const Mesh shuffled = shuffledFaces(grid, 8);
    Mesh notFinite = shuffledFaces(bumpyGrid(20, 20, 9), 10);
    notFinite.verts[5].x = NAN;
    struct Case {
        const char* name;
        const Mesh* mesh;
        RecordOrder order;
        bool sorted;
    };
    const Case cases[] = {
        {"grid", &grid, RecordOrder::Automatic, false},
        {"grid told to keep the table", &grid, RecordOrder::Table, false},
        {"grid told to sort", &grid, RecordOrder::Spatial, true},
        {"shuffled grid", &shuffled, RecordOrder::Automatic, true},
        {"shuffled grid told to keep the table", &shuffled, RecordOrder::Table, false},
        {"a point not finite", &notFinite, RecordOrder::Spatial, true},
        {"sphere", nullptr, RecordOrder::Automatic, false},
    };
    const Mesh sphere = fx::makeUvSphere(1.0f, 30, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& mesh = c.mesh ? *c.mesh : sphere;
        std::vector<int> orderOneThread;
        for (int threads : {1, 2, 8}) {
            velmora::parallel::ThreadLimit limit(threads);
            const BuiltCloth cloth(mesh, 0, c.order);
            const ClothWorkspace& w = cloth.state.work;
            ASSERT_EQ(w.recordOrder.empty(), !c.sorted) << threads << " threads";
            ASSERT_EQ(w.orderedRecords.size(), w.recordOrder.size());
            if (threads == 1) orderOneThread = w.recordOrder;
            EXPECT_EQ(w.recordOrder, orderOneThread) << threads << " threads";
            std::vector<int> seen = w.recordOrder;
            std::sort(seen.begin(), seen.end());
            for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i));
            for (std::size_t i = 0; i < w.recordOrder.size(); ++i) {
                const EdgeConstraint& a = w.orderedRecords[i];
                const EdgeConstraint& b = cloth.state.constraints[static_cast<std::size_t>(w.recordOrder[i])];
                ASSERT_TRUE(a.vert0 == b.vert0 && a.vert1 == b.vert1 && a.opposite0 == b.opposite0 &&
                            a.opposite1 == b.opposite1 && a.openEdge == b.openEdge &&
                            sameBits(a.restLength, b.restLength))
                    << i;
            }
        }
    }
    {
        SCOPED_TRACE("a point not finite");
        const BuiltCloth cloth(notFinite, 0, RecordOrder::Spatial);
        const std::vector<EdgeConstraint>& records = cloth.state.work.orderedRecords;
        const auto names5 = [](const EdgeConstraint& r) {
            return r.vert0 == 5 || r.vert1 == 5;
        };
        const auto firstNaN = std::find_if(records.begin(), records.end(), names5);
        ASSERT_NE(firstNaN, records.end());
        EXPECT_TRUE(std::all_of(firstNaN, records.end(), names5));
    }
    velmora::parallel::ThreadLimit limit(2);
    const BuiltCloth table(shuffled, 0, RecordOrder::Table);
    const BuiltCloth sorted(shuffled, 0, RecordOrder::Automatic);
    ASSERT_GT(table.state.work.sharedVertices.size(), 0u);
    EXPECT_LT(sorted.state.work.sharedVertices.size() * 4, table.state.work.sharedVertices.size());
}

// The two orders add the same contributions in another order, so they round differently: the
// sorted solver against the serial one in the table's order stays within rounding.
TEST(SolverOracle, SortedOrderAgreesWithTheTableOrderWithinRounding) {
    const Mesh mesh = shuffledFaces(bumpyGrid(40, 30, 12), 13);
    Scenario sc = randomScenario(41);
    sc.settings.iterations = 20;
    SolverAndOracle pair(mesh, 0, sc);
    ASSERT_FALSE(pair.solver.state.work.recordOrder.empty());
    float worstPosition = 0.0f, worstAngle = 0.0f;
    for (int call = 0; call < 3; ++call) {
        runSolverIterations(pair.solver.state, true, sc.moveVector);
        velmora::oracle::runSolverIterations(pair.oracle.state, true, sc.moveVector);
    }
    for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
        const Point3 d = pair.solver.mesh.verts[v] - pair.oracle.mesh.verts[v];
        worstPosition = std::max({worstPosition, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    }
    for (std::size_t c = 0; c < pair.solver.state.constraints.size(); ++c) {
        const EdgeConstraint& a = pair.solver.state.constraints[c];
        const EdgeConstraint& b = pair.oracle.state.constraints[c];
        ASSERT_TRUE(sameBits(a.restLength, b.restLength)) << c;
        worstAngle = std::max(worstAngle, std::fabs(a.restAngle - b.restAngle));
    }
    // The grid is 4 x 3 units, where a float is good to about 2.4e-7 (measured: 4.8e-7 apart at
    // most); the angles come through an arc tangent of nearly parallel normals (1.0e-5).
    EXPECT_LE(worstPosition, 2e-6f);
    EXPECT_LE(worstAngle, 1e-4f);
}

TEST(SolverOracle, SameBitsWithOneTwoAndEightThreads) {
    Mesh mesh = fx::makeRandomMesh(1234u, {false, true});
    Mesh big = fx::makeGrid(70, 60, 0.1f);
    std::mt19937 rng(5);
    for (Point3& p : big.verts) p.z = std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng);
    // The grid's faces shuffled: a scattered table, which the build sorts (the order must not
    // depend on the thread count).
    Mesh scattered = shuffledFaces(big, 6);
    ASSERT_FALSE(BuiltCloth(scattered).state.work.recordOrder.empty());
    for (const Mesh* m : {&mesh, &big, &scattered}) {
        for (std::uint32_t seed : {3u, 8u, 21u}) {
            Scenario sc = randomScenario(seed);
            sc.settings.pressureEnabled = true;
            sc.moveActive = true;
            std::unique_ptr<BuiltCloth> reference;
            for (int threads : {1, 2, 8}) {
                SCOPED_TRACE("threads " + std::to_string(threads) + " seed " + std::to_string(seed));
                velmora::parallel::ThreadLimit limit(threads);
                auto cloth = std::make_unique<BuiltCloth>(*m, threads == 8 ? 3 : 0);
                prepare(cloth->state, sc);
                for (int call = 0; call < 3; ++call) runSolverIterations(cloth->state, true, sc.moveVector);
                if (!reference) {
                    reference = std::move(cloth);
                } else {
                    EXPECT_TRUE(sameState(*reference, *cloth));
                }
            }
        }
    }
}

}  // namespace
