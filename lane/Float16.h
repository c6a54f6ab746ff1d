#pragma once
// Sixteen floats that compute lane by lane: the same operations as a float, in the same order, so
// that a lane function written once for `float` (or Point3) is also its sixteen-lane form. Built
// on the compiler's generic vectors, not on intrinsics: inlined into a function compiled for
// AVX-512 every operation is one instruction on a 512-bit register (a comparison gives a mask
// register, select a masked blend); anywhere else the compiler splits it into narrower ones.
//
// Only ever inlined. The vector types are declared with the alignment of a float so that passing
// them by value in a function not compiled for AVX-512 has no ABI of its own to warn about.
#include <cstring>

namespace velmora::solver {

struct Mask16;

struct Float16 {
    using Vector = float __attribute__((vector_size(64), aligned(4)));
    Vector v;

    static Float16 load(const float* p) {
        Float16 r;
        std::memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    // Every lane s.
    static Float16 all(float s) { return {Vector{} + s}; }
    void store(float* p) const { std::memcpy(p, &v, sizeof v); }

    friend Float16 operator+(Float16 a, Float16 b) { return {a.v + b.v}; }
    friend Float16 operator-(Float16 a, Float16 b) { return {a.v - b.v}; }
    friend Float16 operator*(Float16 a, Float16 b) { return {a.v * b.v}; }
    friend Float16 operator+(Float16 a, float b) { return {a.v + b}; }
    friend Float16 operator-(Float16 a, float b) { return {a.v - b}; }
    friend Float16 operator*(Float16 a, float b) { return {a.v * b}; }
    friend Float16 operator+(float a, Float16 b) { return {a + b.v}; }
    friend Float16 operator-(float a, Float16 b) { return {a - b.v}; }
    friend Float16 operator*(float a, Float16 b) { return {a * b.v}; }
    friend Float16 operator-(Float16 a) { return {-a.v}; }

    friend Mask16 operator<(Float16 a, float b);
    friend Mask16 operator>(Float16 a, float b);
    friend Mask16 operator>=(Float16 a, float b);
};

// Sixteen truth values, one per lane, as the comparisons give them.
struct Mask16 {
    using Vector = int __attribute__((vector_size(64), aligned(4)));
    Vector m;  // all ones or zero per lane
};

inline Mask16 operator<(Float16 a, float b) { return {a.v < b}; }
inline Mask16 operator>(Float16 a, float b) { return {a.v > b}; }
inline Mask16 operator>=(Float16 a, float b) { return {a.v >= b}; }

// Lane by lane: c ? a : b.
inline Float16 select(Mask16 c, Float16 a, Float16 b) { return {c.m ? a.v : b.v}; }

}  // namespace velmora::solver
