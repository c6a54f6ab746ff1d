#pragma once
// Mirror symmetry of strokes across the planes x = 0, y = 0 and z = 0 of the mesh's own
// coordinates (VelmoraOptions.SetSymmetry). The brush acts at its point and at every mirror image
// of it; each vertex is worked by the image on its own side of every mirror plane, which is the
// nearest image and the one that gives it the largest weight. Every per-vertex quantity of the
// brush is then a function of |x|, |y|, |z| on the mirrored axes, so a vertex and its mirror
// partner get the same weight and mirrored moves, to the bit.
#include <cstdint>

#include "sdk/Point3.h"

// Axis bits of ClothMouseProc::symmetryAxes and BrushDisplayValues::mirrorAxes.
inline constexpr std::uint8_t kMirrorX = 1;
inline constexpr std::uint8_t kMirrorY = 2;
inline constexpr std::uint8_t kMirrorZ = 4;
inline constexpr std::uint8_t kMirrorAxes = kMirrorX | kMirrorY | kMirrorZ;

// A vertex's mirror code (ClothMouseProc::mirrorCodes). Low three bits: the mirrored axes on which
// the vertex lies across the plane from the brush point, so that it takes the image mirrored there
// (rewritten with the weights). Bits 3 to 5: the planes the vertex lay on at the press (within
// kOnPlaneShare of the bounding-box diagonal); its coordinate is held at 0 for the stroke and
// its move along that axis is 0 (set at the press).
inline constexpr int kOnPlaneShift = 3;
inline constexpr std::uint8_t kMirrorSideBits = kMirrorAxes;
inline constexpr std::uint8_t kOnPlaneBits = kMirrorAxes << kOnPlaneShift;
inline constexpr float kOnPlaneShare = 1e-6f;

// `v` with its components negated on the axes of `flips` and set to 0 on the axes of `held`.
// Negation is exact, so mirrored inputs give mirrored outputs to the bit.
inline Point3 mirroredVector(Point3 v, unsigned flips, unsigned held) {
    if (flips & kMirrorX) v.x = -v.x;
    if (flips & kMirrorY) v.y = -v.y;
    if (flips & kMirrorZ) v.z = -v.z;
    if (held & kMirrorX) v.x = 0.0f;
    if (held & kMirrorY) v.y = 0.0f;
    if (held & kMirrorZ) v.z = 0.0f;
    return v;
}

// Distance along one axis to the nearest image of c: |p| - |c| when the axis is mirrored. On the
// side of c it is +-(p - c) exactly, so its square is the unmirrored one to the bit.
inline float mirrorAxisGap(float p, float c, bool mirrored) {
    return mirrored ? (p < 0.0f ? -p : p) - (c < 0.0f ? -c : c) : p - c;
}

// The axes (bits) on which p lies on the negative side; -0 counts as the positive side.
inline unsigned negativeSides(const Point3& p) {
    return (p.x < 0.0f ? kMirrorX : 0u) | (p.y < 0.0f ? kMirrorY : 0u) | (p.z < 0.0f ? kMirrorZ : 0u);
}
