#pragma once
// A Point3 and an unused fourth lane on a 16-byte boundary: one vector instruction loads, adds or
// stores a whole contribution. The fourth lane is always zero. The cloth state stores the solver's
// accumulators in it; solver/Vec4.h computes on it.

struct alignas(16) Float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
