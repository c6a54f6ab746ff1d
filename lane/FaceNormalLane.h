#pragma once
// The unit normal of a face from its two edge vectors, one lane of a vectorised loop. The
// face-normal stage and the edge stage (which makes the normals of its records' faces itself)
// both use it, so that they agree to the bit.
#include <bit>
#include <cmath>
#include <cstdint>

#include "lane/ElementMath.h"

namespace velmora::solver {

struct LaneNormal {
    float x, y, z;
};

// faceUnitNormal of the edge vectors u (corner1 - corner0) and v (corner2 - corner0), branch-free
// so that a loop of it vectorises: u x v divided by its length, zero for a zero or non-finite
// length or when `use` is 0 (a corner outside the vertex array).
[[gnu::always_inline]] inline LaneNormal unitNormalLane(float ux, float uy, float uz, float vx, float vy, float vz,
                                                        std::uint32_t use) {
    const float x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    const float l = std::sqrt(x * x + y * y + z * z);
    const bool finite = (std::bit_cast<std::uint32_t>(l) & 0x7f800000u) != 0x7f800000u;
    const bool nonZero = (l > 0.0f) & finite & (use != 0u);
    return {select(nonZero, x / l, 0.0f), select(nonZero, y / l, 0.0f), select(nonZero, z / l, 0.0f)};
}

}  // namespace velmora::solver
