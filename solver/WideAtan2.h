#pragma once
// atan2Exact on sixteen lanes. The same float operations in the same order as the one-lane form,
// so the same bits (the C library's atan2f); what differs is how the constants of the argument's
// range are picked: one table lookup per constant (a shuffle by each lane's range, one permute
// with AVX-512), where the one-lane form, vectorised by the compiler, chains four selects and keeps
// more constants than there are registers. Written on the compiler's generic vectors, as Float16
// is. Every file including it must be compiled without fused multiply-add contraction
// (-ffp-contract=off, as the solver is): with AVX-512 enabled the compiler would otherwise fuse
// the products and sums below, and the bits would differ.
#include <cstdint>

#include "lane/ElementMath.h"
#include "lane/Float16.h"
#include "solver/WideBlocks.h"

#if defined(VELMORA_HAS_WIDE_BLOCKS)
namespace velmora::solver::wide {
namespace atan2detail {

using F = Float16::Vector;
using Lanes = Mask16::Vector;  // per lane: an index, or a truth value (all ones or zero)

[[gnu::always_inline]] VELMORA_WIDE inline F all(float v) { return F{} + v; }

// Constant c[range] of each lane's range (0 to 4).
[[gnu::always_inline]] VELMORA_WIDE inline F fromTable(Lanes range, const float (&c)[5]) {
    const F table = {c[0], c[1], c[2], c[3], c[4]};
    return __builtin_shuffle(table, range);
}

}  // namespace atan2detail

[[gnu::always_inline]] VELMORA_WIDE inline Float16 atan2Sixteen(Float16 y16, Float16 x16) {
    using namespace atan2detail;
    using namespace velmora::solver::detail::atan2c;
    const F x = x16.v, y = y16.v;
    const Bits16 hx = __builtin_bit_cast(Bits16, x), hy = __builtin_bit_cast(Bits16, y);
    const Bits16 ix = hx & 0x7fffffffu;
    const Bits16 iy = hy & 0x7fffffffu;
    const Lanes xNegative = (hx >> 31) != 0u;
    const Lanes yNegative = (hy >> 31) != 0u;

    // The range of t = |y / x|: how many of the four bounds its bits reach (unsigned, as the
    // one-lane form compares them), 0 to 4, indexes the constant tables.
    const F t = __builtin_bit_cast(F, iy) / __builtin_bit_cast(F, ix);
    const Bits16 it = __builtin_bit_cast(Bits16, t);
    Lanes range = Lanes{};
    for (std::uint32_t bound : kRangeBound) range -= it >= bound;  // a true comparison is -1
    const F p = fromTable(range, kP);
    const F q = fromTable(range, kQ);
    const F hi = fromTable(range, kHi);
    const F lo = fromTable(range, kLo);
    const F u = (p * t - q) / (p + q * t);
    const F z2 = u * u;
    const F w = z2 * z2;
    const F s1 = z2 * (kOdd[0] + w * (kOdd[1] + w * (kOdd[2] + w * (kOdd[3] + w * (kOdd[4] + w * kOdd[5])))));
    const F s2 = w * (kEven[0] + w * (kEven[1] + w * (kEven[2] + w * (kEven[3] + w * kEven[4]))));
    const F atanT = hi - ((u * (s1 + s2) - lo) - u);

    const Lanes k = __builtin_bit_cast(Lanes, iy - ix) >> 23;
    F zA = it >= kLargeBits ? all(kLarge) : atanT;
    zA = (xNegative & (k < -60)) != 0 ? all(0.0f) : zA;
    zA = k > 60 ? all(kPiO2 + 0.5f * kPiLo) : zA;
    const F zLo = zA - kPiLo;
    F result = xNegative != 0 ? (yNegative != 0 ? zLo - kPi : kPi - zLo) : (yNegative != 0 ? -zA : zA);

    // Special operands, the highest priority last.
    const F halfPi = yNegative != 0 ? all(-kPiO2 - kTiny) : all(kPiO2 + kTiny);
    const F bothInf = xNegative != 0 ? all(3.0f * kPiO4 + kTiny) : all(kPiO4 + kTiny);
    const Lanes yInf = iy == 0x7f800000u;
    const F xInfAbs = yInf != 0 ? bothInf : (xNegative != 0 ? all(kPi + kTiny) : all(0.0f));
    const F xInf = yNegative != 0 ? -xInfAbs : xInfAbs;
    const F yZero = xNegative != 0 ? (yNegative != 0 ? all(-kPi - kTiny) : all(kPi + kTiny)) : y;
    result = yInf != 0 ? halfPi : result;
    result = ix == 0x7f800000u ? xInf : result;
    result = ix == 0u ? halfPi : result;
    result = iy == 0u ? yZero : result;
    const Lanes notANumber = (ix > 0x7f800000u) | (iy > 0x7f800000u);
    return {notANumber != 0 ? x + y : result};
}

}  // namespace velmora::solver::wide
#endif
