#pragma once
// The explosion guard: a drag event that leaves a non-finite value, or that carries any vertex
// farther than the cloth can plausibly go in one event, is put back whole (by the stroke guard's
// copies) and counted.
//
// The bound, for an event of N solver iterations (as the solver runs them, after its cap):
//     bound = kDiagonalShare x diagonal
//           + kPushShare x N x push
//           + kCarryShare x fastest
// diagonal: of the bounding box before the event. push: what one iteration adds to a vertex's
// velocity from outside the cloth: the brush move, gravity and pressure as set. fastest: the
// largest velocity a vertex had before the event. The brush move counts at most
// kMoveRadiiLimit x baseRadius: the largest moveStrength the host accepts (100) moves the brush
// by 0.01 x baseRadius per pixel and iteration, so only a stroke across 100,000 pixels reaches
// it, while a moveStrength far beyond any use (1e30, set on the plug-in directly) is put back.
// Gravity and pressure count at most as the largest the host accepts (kForceSettingLimit, 100):
// a gravity of 1e30 throws the cloth 1e30 units in one event, which no bound should call sound.
//
// Why these terms: a vertex's velocity grows by at most `push` per iteration and the step is
// 1 / N, so in N iterations the outside pushes carry it at most (N + 1) / 2 x push, and the
// velocity it came in with at most `fastest` (damping is at most 1 where the solver runs it).
// The edges only pull toward rest lengths of the cloth's own size, which the diagonal covers.
// The factor 2 on the pushes and on the carried velocity leaves room for the edges handing a
// moved vertex's motion on to its neighbours, who may overshoot it by up to the damping factor.
// A diverging solve grows geometrically with every iteration (1e20 and more within an event of
// 20 iterations), so it passes any such bound at once; a legitimate event stays far inside it.
#include "brush/GuardScan.h"
#include "cloth/ClothMouseProc.h"

inline constexpr float kDiagonalShare = 1.0f;
inline constexpr float kPushShare = 2.0f;
inline constexpr float kCarryShare = 2.0f;
inline constexpr float kMoveRadiiLimit = 1000.0f;
inline constexpr float kForceSettingLimit = 100.0f;

// The bound above from its parts (all non-negative; an infinite part gives an infinite bound).
float explosionBound(float diagonal, int iterations, float push, float fastest);

// What one iteration of the event adds to a vertex's velocity from outside the cloth:
// guard.eventMoveLength (at most kMoveRadiiLimit x baseRadius) plus gravity and pressure when
// they are on, as the solver applies them (each at most what kForceSettingLimit gives).
float eventPushPerIteration(const ClothMouseProc& state);

// True when the event left every position, velocity, mask value, rest length and rest angle
// finite and moved no vertex (from guard.positions) farther than the bound. One parallel pass
// over fixed chunks; the answer does not depend on the thread count. Allocates nothing.
// Precondition: saveStrokeGuard ran before the event on the same state.
bool eventWithinBound(const ClothMouseProc& state);

// The bound's test on a pass's combined findings: every value finite and no vertex moved farther
// than the bound for the box of the positions before the event. Shared by the whole-cloth pass
// above and the simulation area's pass over its own vertices.
bool findingsWithinBound(const ClothMouseProc& state, const guardscan::ChunkFindings& all);

// Runs after the event's stroke step: puts the event back and counts it when eventWithinBound
// says no. Returns whether it was put back.
bool guardEvent(ClothMouseProc& state);
