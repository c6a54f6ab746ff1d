#pragma once
// atan2Exact on sixteen lanes with AVX-512. The same float operations in the same order as the
// one-lane form, so the same bits (the C library's atan2f); what differs is how the constants of
// the argument's range are picked: one permute from a table per constant, where the one-lane
// form, vectorised by the compiler, chains four selects and keeps more constants than there are
// registers. Every file including it must be compiled without fused multiply-add contraction
// (-ffp-contract=off, as the solver is): with AVX-512 enabled the compiler would otherwise fuse
// the products and sums below, and the bits would differ.
#include "lane/ElementMath.h"
#include "solver/WideBlocks.h"

#if defined(VELMORA_HAS_WIDE_BLOCKS)
namespace velmora::solver::wide {
namespace atan2detail {

[[gnu::always_inline]] VELMORA_WIDE inline __m512 all(float v) { return _mm512_set1_ps(v); }
[[gnu::always_inline]] VELMORA_WIDE inline __m512i allBits(unsigned v) {
    return _mm512_set1_epi32(static_cast<int>(v));
}
[[gnu::always_inline]] VELMORA_WIDE inline __m512 negated(__m512 v) {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), allBits(0x80000000u)));
}
// Constant c[range] of each lane's range (0 to 4). (The zero-masking forms here and below: GCC 12
// warns about the undefined pass-through of the others.)
[[gnu::always_inline]] VELMORA_WIDE inline __m512 fromTable(__m512i range, const float (&c)[5]) {
    return _mm512_maskz_permutexvar_ps(
        0xffff, range,
        _mm512_setr_ps(c[0], c[1], c[2], c[3], c[4], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
}
// c + w rest: one step of the polynomials' nested form.
[[gnu::always_inline]] VELMORA_WIDE inline __m512 step(__m512 w, float c, __m512 rest) {
    return _mm512_add_ps(all(c), _mm512_mul_ps(w, rest));
}

}  // namespace atan2detail

[[gnu::always_inline]] VELMORA_WIDE inline __m512 atan2Sixteen(__m512 y, __m512 x) {
    using namespace atan2detail;
    using namespace velmora::solver::detail::atan2c;
    const __m512i hx = _mm512_castps_si512(x);
    const __m512i hy = _mm512_castps_si512(y);
    const __m512i ix = _mm512_and_si512(hx, allBits(0x7fffffffu));
    const __m512i iy = _mm512_and_si512(hy, allBits(0x7fffffffu));
    const __mmask16 xNegative = _mm512_movepi32_mask(hx);
    const __mmask16 yNegative = _mm512_movepi32_mask(hy);

    // The range of t = |y / x|: how many of the four bounds its bits reach (unsigned, as the
    // one-lane form compares them), 0 to 4, indexes the constant tables.
    const __m512 t = _mm512_div_ps(_mm512_castsi512_ps(iy), _mm512_castsi512_ps(ix));
    const __m512i it = _mm512_castps_si512(t);
    __m512i range = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi32(1);
    for (std::uint32_t bound : kRangeBound) {
        range = _mm512_mask_add_epi32(range, _mm512_cmpge_epu32_mask(it, allBits(bound)), range, one);
    }
    const __m512 p = fromTable(range, kP);
    const __m512 q = fromTable(range, kQ);
    const __m512 hi = fromTable(range, kHi);
    const __m512 lo = fromTable(range, kLo);
    const __m512 u = _mm512_div_ps(_mm512_sub_ps(_mm512_mul_ps(p, t), q), _mm512_add_ps(p, _mm512_mul_ps(q, t)));
    const __m512 z2 = _mm512_mul_ps(u, u);
    const __m512 w = _mm512_mul_ps(z2, z2);
    const __m512 s1 = _mm512_mul_ps(
        z2, step(w, kOdd[0], step(w, kOdd[1], step(w, kOdd[2], step(w, kOdd[3], step(w, kOdd[4], all(kOdd[5])))))));
    const __m512 s2 =
        _mm512_mul_ps(w, step(w, kEven[0], step(w, kEven[1], step(w, kEven[2], step(w, kEven[3], all(kEven[4]))))));
    const __m512 atanT =
        _mm512_sub_ps(hi, _mm512_sub_ps(_mm512_sub_ps(_mm512_mul_ps(u, _mm512_add_ps(s1, s2)), lo), u));

    const __m512i k = _mm512_maskz_srai_epi32(0xffff, _mm512_sub_epi32(iy, ix), 23);
    __m512 zA = _mm512_mask_blend_ps(_mm512_cmpge_epu32_mask(it, allBits(kLargeBits)), atanT, all(kLarge));
    zA = _mm512_mask_blend_ps(xNegative & _mm512_cmplt_epi32_mask(k, _mm512_set1_epi32(-60)), zA, all(0.0f));
    zA = _mm512_mask_blend_ps(_mm512_cmpgt_epi32_mask(k, _mm512_set1_epi32(60)), zA, all(kPiO2 + 0.5f * kPiLo));
    const __m512 zLo = _mm512_sub_ps(zA, all(kPiLo));
    __m512 result = _mm512_mask_blend_ps(
        xNegative, _mm512_mask_blend_ps(yNegative, zA, negated(zA)),
        _mm512_mask_blend_ps(yNegative, _mm512_sub_ps(all(kPi), zLo), _mm512_sub_ps(zLo, all(kPi))));

    // Special operands, the highest priority last.
    const __m512 halfPi = _mm512_mask_blend_ps(yNegative, all(kPiO2 + kTiny), all(-kPiO2 - kTiny));
    const __m512 bothInf = _mm512_mask_blend_ps(xNegative, all(kPiO4 + kTiny), all(3.0f * kPiO4 + kTiny));
    const __mmask16 yInf = _mm512_cmpeq_epi32_mask(iy, allBits(0x7f800000u));
    const __m512 xInfAbs =
        _mm512_mask_blend_ps(yInf, _mm512_mask_blend_ps(xNegative, all(0.0f), all(kPi + kTiny)), bothInf);
    const __m512 xInf = _mm512_mask_blend_ps(yNegative, xInfAbs, negated(xInfAbs));
    const __m512 yZero =
        _mm512_mask_blend_ps(xNegative, y, _mm512_mask_blend_ps(yNegative, all(kPi + kTiny), all(-kPi - kTiny)));
    result = _mm512_mask_blend_ps(yInf, result, halfPi);
    result = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(ix, allBits(0x7f800000u)), result, xInf);
    result = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(ix, _mm512_setzero_si512()), result, halfPi);
    result = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(iy, _mm512_setzero_si512()), result, yZero);
    const __mmask16 notANumber =
        _mm512_cmpgt_epu32_mask(ix, allBits(0x7f800000u)) | _mm512_cmpgt_epu32_mask(iy, allBits(0x7f800000u));
    return _mm512_mask_blend_ps(notANumber, result, _mm512_add_ps(x, y));
}

}  // namespace velmora::solver::wide
#endif
