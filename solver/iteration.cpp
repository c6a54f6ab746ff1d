// One solver call: `iterations` iterations of the fixed stage sequence.
#include "solver/Collision.h"
#include "solver/Mirror.h"
#include "solver/Solver.h"
#include "solver/StageDetail.h"

float constraintStiffness(int iterations, float clothStrength) {
    return velmora::solver::stiffnessFor(iterations, clothStrength);
}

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
    // Under mirror symmetry each vertex takes its image's move, in a pass of its own after the
    // integration instead of folded into it (the sum is the same: the integration leaves 0).
    const bool mirrored = moveActive && mirroredMoveApplies(state);
    loadAccumulator(state);                                                // deltas, zero between calls
    loadRecordRestValues(state);                                           // the rest values as they stand
    if (moveActive && !mirrored) addMoveToAccumulator(state, moveVector);  // the brush pulls
    if (mirrored) addMirroredMoveToAccumulator(state, moveVector);
    const bool collide = collisionActive(state);  // colliders: after every integration
    if (collide) beginCollisionCall(state);
    for (int i = 0; i < s.iterations; ++i) {
        // The edge stage makes the face normals it needs itself; faceNormals are written for the
        // pressure, and in the last iteration so that the call leaves them as that iteration saw them.
        if (s.pressureEnabled || i + 1 == s.iterations) computeFaceNormals(state);
        if (s.pressureEnabled) {
            accumulateVertexNormals(state);  // serial: faces share vertices
            addPressureToAccumulator(state);
        }
        if (stabilise) holdScaledDeltas(state);
        applyEdgeChunks(state, stiffness, EdgeNormals::FromPositions);  // stretch and bending of every edge
        if (stabilise) scaleHeldVertices(state);
        const Point3 gravityVector = gravityVectorFor(s.gravityEnabled, s.gravity);
        const bool moveNext = moveActive && i + 1 < s.iterations;
        integrateGathering(state, gravityVector, stepFactor,    // shared vertices' edge slots first;
                           moveNext && !mirrored, moveVector);  // the only stage that moves vertices
        if (moveNext && mirrored) addMirroredMoveToAccumulator(state, moveVector);
        if (collide) applyCollisions(state);
    }
    storeRecordRestAngles(state);  // `constraints` holds the rest angles, in the table's order
}
