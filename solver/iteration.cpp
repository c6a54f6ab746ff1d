// One solver call: `iterations` iterations of the fixed stage sequence.
#include "solver/Collision.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

float constraintStiffness(int iterations, float clothStrength) {
    return velmora::solver::stiffnessFor(iterations, clothStrength);
}

namespace {

// The stages read the settings from the state: for the call, the state holds the values the
// solver can run (capped iterations, clamped damping), and the values as set come back after it.
class SettingsInForce {
public:
    explicit SettingsInForce(BrushSettings& s) : settings_(s), iterations_(s.iterations), damping_(s.damping) {
        s.iterations = solverIterationCount(s.iterations);
        s.damping = solverDamping(s.damping);
    }
    ~SettingsInForce() {
        settings_.iterations = iterations_;
        settings_.damping = damping_;
    }
    SettingsInForce(const SettingsInForce&) = delete;
    SettingsInForce& operator=(const SettingsInForce&) = delete;

private:
    BrushSettings& settings_;
    int iterations_;
    float damping_;
};

}  // namespace

void runSolverIterations(ClothMouseProc& state, bool moveActive, const Point3& moveVector) {
    using namespace velmora::solver;
    const SettingsInForce inForce(state.settings);
    const BrushSettings& s = state.settings;
    if (s.iterations <= 0 || !stateMatchesMesh(state)) return;
    const float stepFactor = 1.0f / static_cast<float>(s.iterations);
    const float stiffness = constraintStiffness(s.iterations, s.clothStrength);
    // Busy vertices whose summed spring gain would make the step overshoot get a scaled edge
    // response; when no vertex needs it (or exactSolver is on) the iterations are the plain ones.
    const bool stabilise = refreshEdgeScales(state, stiffness, stepFactor);
    // The first iteration's brush move is a stage of its own; every later one is added by the
    // integration before it, into the delta it clears (nothing reads deltas in between).
    loadAccumulator(state);                                    // deltas, zero between calls
    if (moveActive) addMoveToAccumulator(state, moveVector);  // the brush pulls
    const bool collide = collisionActive(state);              // colliders: after every integration
    if (collide) beginCollisionCall(state);
    for (int i = 0; i < s.iterations; ++i) {
        // The edge stage makes the face normals it needs itself; faceNormals are written for the
        // pressure, and in the last iteration so that the call leaves them as that iteration saw them.
        if (s.pressureEnabled || i + 1 == s.iterations) computeFaceNormals(state);
        if (s.pressureEnabled) {
            accumulateVertexNormals(state);                    // serial: faces share vertices
            addPressureToAccumulator(state);
        }
        if (stabilise) holdScaledDeltas(state);
        applyEdgeChunks(state, stiffness, EdgeNormals::FromPositions);  // stretch and bending of every edge
        if (stabilise) scaleHeldVertices(state);
        const Point3 gravityVector = gravityVectorFor(s.gravityEnabled, s.gravity);
        const bool moveNext = moveActive && i + 1 < s.iterations;
        integrateGathering(state, gravityVector, stepFactor,   // shared vertices' edge slots first;
                           moveNext, moveVector);              // the only stage that moves vertices
        if (collide) applyCollisions(state);
    }
}
