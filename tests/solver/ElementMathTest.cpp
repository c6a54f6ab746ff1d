// Per-element maths of the solver stages and brush kernels, case by case.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "lane/ElementMath.h"
#include "solver/Solver.h"

namespace {
using namespace velmora::solver;
// Pi as a float, so angles are compared at the same precision as the float results.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(ConstraintStiffness, TableOfIterationsAndClothStrengths) {
    struct Case {
        int iterations;
        float clothStrength;
        float expected;
    };
    // Each row fits iterations / 4, rounded down, times clothStrength, never below 1. For example,
    // 20 gives 5 x 1.0 = 5, 7 gives 1 x 2.0 = 2, and 3 gives 0 x 2.0, raised to 1. A negative
    // count or a NaN strength gives 1.
    const Case cases[] = {
        {20, 1.0f, 5.0f},  {20, 0.1f, 1.0f},  {20, 0.0f, 1.0f},
        {20, 2.0f, 10.0f}, {3, 1.0f, 1.0f},   {3, 2.0f, 1.0f},
        {3, 0.0f, 1.0f},   {3, 0.1f, 1.0f},   {7, 1.0f, 1.0f},
        {7, 2.0f, 2.0f},   {7, 0.5f, 1.0f},   {7, 0.1f, 1.0f},
        {40, 2.0f, 20.0f}, {40, 1.0f, 10.0f}, {40, 0.1f, 1.0f},
        {40, 0.0f, 1.0f},  {-8, 1.0f, 1.0f},  {20, std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iterations " + std::to_string(c.iterations) + " clothStrength " +
                     std::to_string(c.clothStrength));
        EXPECT_EQ(constraintStiffness(c.iterations, c.clothStrength), c.expected);
    }
}

TEST(MoveEase, ValuesAlongTheCurve) {
    struct Case {
        float x;
        float expected;
    };
    // The values fit 2x^2 below one half and 1 - 2(1 - x)^2 above it: 0.1 gives 0.02, 0.25 gives
    // 0.125 and 0.75 gives 0.875.
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.125f}, {0.5f, 0.5f}, {0.75f, 0.875f}, {1.0f, 1.0f}, {0.1f, 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(moveEase(c.x), c.expected);
    }
}

TEST(GravityVector, OnlyWhenEnabled) {
    // Gravity is -0.01 along z per unit of strength, and zero when disabled whatever the strength.
    EXPECT_EQ(gravityVectorFor(true, 1.0f), Point3(0.0f, 0.0f, -0.01f));
    EXPECT_EQ(gravityVectorFor(true, 3.0f), Point3(0.0f, 0.0f, -0.01f * 3.0f));
    EXPECT_EQ(gravityVectorFor(false, 5.0f), Point3(0.0f, 0.0f, 0.0f));
}

TEST(Integration, GroundRuleDampingAndMask) {
    const Point3 zero(0.0f, 0.0f, 0.0f);
    // Ground: -1 -> -0.8 -> -0.64 at rest; height 0 untouched; mask 0 still rises.
    VertexMotion r = integrateMasked(Point3(0.0f, 0.0f, -1.0f), zero, zero, 1.0f, zero, 0.05f, 0.95f, true);
    EXPECT_FLOAT_EQ(r.position.z, -0.8f);
    r = integrateMasked(r.position, r.velocity, zero, 1.0f, zero, 0.05f, 0.95f, true);
    EXPECT_FLOAT_EQ(r.position.z, -0.64f);
    r = integrateMasked(Point3(1.0f, 2.0f, 0.0f), zero, zero, 1.0f, zero, 0.05f, 0.95f, true);
    EXPECT_EQ(r.position, Point3(1.0f, 2.0f, 0.0f));
    r = integrateMasked(Point3(0.0f, 0.0f, -1.0f), zero, zero, 0.0f, zero, 0.05f, 0.95f, true);
    EXPECT_FLOAT_EQ(r.position.z, -0.8f);
    // With the last argument false the ground rule is off, so a point at z = -1 stays there.
    r = integrateUnmasked(Point3(0.0f, 0.0f, -1.0f), zero, zero, zero, 0.05f, 0.95f, false);
    EXPECT_FLOAT_EQ(r.position.z, -1.0f);

    // Damping 1 keeps the velocity, damping 0 drops it after one move.
    const Point3 delta(2.0f, 0.0f, 0.0f);
    // The fifth argument 0.5 scales the delta of 2 to a move of 1; with damping 1 the whole delta
    // is kept as velocity.
    r = integrateUnmasked(zero, zero, delta, zero, 0.5f, 1.0f, false);
    EXPECT_EQ(r.velocity, delta);
    EXPECT_EQ(r.position, Point3(1.0f, 0.0f, 0.0f));
    r = integrateUnmasked(zero, zero, delta, zero, 0.5f, 0.0f, false);
    EXPECT_EQ(r.velocity, zero);
    EXPECT_EQ(r.position, Point3(1.0f, 0.0f, 0.0f));

    // Mask 0 holds still and gains nothing, but the old velocity still decays.
    r = integrateMasked(Point3(1.0f, 1.0f, 1.0f), Point3(4.0f, 0.0f, 0.0f), delta, 0.0f, Point3(0.0f, 0.0f, -0.01f),
                        0.5f, 0.5f, false);
    // The x term spells out that the old velocity adds nothing to the position under mask 0, while
    // damping 0.5 halves that velocity from 4 to 2.
    EXPECT_EQ(r.position, Point3(1.0f + 4.0f * 0.5f * 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(r.velocity, Point3(2.0f, 0.0f, 0.0f));
    // Mask m moves m^2 as far from rest.
    r = integrateMasked(zero, zero, delta, 0.5f, zero, 1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(r.position.x, 0.5f);
}

TEST(Kernels, RestLengthAngleAndMaskValues) {
    // At strength 1, expanding adds 1% of the length and shrinking removes 2%, so 10 becomes 10.1
    // or 9.8; strength 0 returns the input exactly.
    EXPECT_FLOAT_EQ(expandedRestLength(10.0f, 1.0f), 10.1f);
    EXPECT_EQ(expandedRestLength(10.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(shrunkRestLength(10.0f, 1.0f), 9.8f);
    EXPECT_EQ(shrunkRestLength(10.0f, 0.0f), 10.0f);
    // Flattening scales the angle by 1 - strength: 1.2 x 0.5 = 0.6, and strength 1 gives exactly
    // 0.
    EXPECT_FLOAT_EQ(flattenedRestAngle(1.2f, 0.5f), 0.6f);
    EXPECT_EQ(flattenedRestAngle(1.2f, 1.0f), 0.0f);
    EXPECT_EQ(flattenedRestAngle(1.2f, 0.0f), 1.2f);

    // edgeWeight averages its two weights: (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(edgeWeight(1.0f, 0.5f), 0.75f);
    EXPECT_EQ(edgeWeightMasked(1.0f, 0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(edgeWeightMasked(1.0f, 0.5f, 0.5f, 1.0f), 0.5f);

    // The values fit a blend from the old mask toward the target by strength squared. At strength
    // 0.5 the mask moves a quarter of the way: 1 toward 0 gives 0.75, and 0 toward 2 gives 0.5
    // without being clamped.
    EXPECT_EQ(paintedMask(0.2f, 1.0f, 0.7f), 0.7f);
    EXPECT_EQ(paintedMask(0.2f, 0.0f, 0.7f), 0.2f);
    EXPECT_FLOAT_EQ(paintedMask(1.0f, 0.5f, 0.0f), 0.75f);
    EXPECT_FLOAT_EQ(paintedMask(0.0f, 0.5f, 2.0f), 0.5f);  // no clamping

    EXPECT_FLOAT_EQ(blurFraction(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(blurFraction(1.0f, 0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(blurFraction(1.0f, 1.0f, 1.0f, 0.0f), 0.0f);
    // All-zero first three arguments give exactly 0.
    EXPECT_EQ(blurFraction(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
}

TEST(Kernels, DirectionalFactor) {
    const Point3 alongX(1.0f, 0.0f, 0.0f);
    // Only how far the difference lies along the axis counts, in either sign. A perpendicular
    // difference, coincident points or a zero axis give 0.
    EXPECT_FLOAT_EQ(directionalFactor(Point3(2.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f), alongX), 1.0f);
    EXPECT_FLOAT_EQ(directionalFactor(Point3(0.0f, 0.0f, 0.0f), Point3(2.0f, 0.0f, 0.0f), alongX), 1.0f);
    EXPECT_EQ(directionalFactor(Point3(0.0f, 3.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f), alongX), 0.0f);
    EXPECT_EQ(directionalFactor(Point3(1.0f, 1.0f, 1.0f), Point3(1.0f, 1.0f, 1.0f), alongX), 0.0f);  // coincident
    EXPECT_EQ(directionalFactor(Point3(2.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f), Point3()), 0.0f);
}

TEST(BrushWeight, LinearFalloffAndDegenerateRadius) {
    const float r = 2.0f;
    // The first argument is a squared distance, and the weight falls linearly with distance:
    // squared distance 1 is distance 1, giving 1 - 1/2 = 0.5. At or past the radius the weight is
    // 0.
    EXPECT_EQ(brushWeight(0.0f, r * r, 1.0f / r), 1.0f);
    EXPECT_EQ(brushWeight(1.0f, r * r, 1.0f / r), 0.5f);
    EXPECT_EQ(brushWeight(4.0f, r * r, 1.0f / r), 0.0f);
    EXPECT_EQ(brushWeight(4.5f, r * r, 1.0f / r), 0.0f);
    // A zero radius: the brush point itself counts fully, nothing else, never NaN.
    EXPECT_EQ(brushWeight(0.0f, 0.0f, 1.0f / 0.0f), 1.0f);
    EXPECT_EQ(brushWeight(1.0f, 0.0f, 1.0f / 0.0f), 0.0f);
}

TEST(SignedDihedralAngle, FlatFoldedAndSides) {
    struct Case {
        const char* name;
        Point3 n1;
        Point3 q;
        float expected;
    };
    // The shared edge runs along x and the first face is flat with normal +z; q is the far vertex
    // of the second face, and the side of the first plane it lies on sets the sign.
    const Point3 n0(0.0f, 0.0f, 1.0f);
    const Point3 e(1.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {"flat", Point3(0.0f, 0.0f, 1.0f), Point3(0.5f, -1.0f, 0.0f), 0.0f},
        {"right angle up", Point3(0.0f, 1.0f, 0.0f), Point3(0.5f, 0.0f, 1.0f), kPi / 2.0f},
        {"right angle down", Point3(0.0f, -1.0f, 0.0f), Point3(0.5f, 0.0f, -1.0f), -kPi / 2.0f},
        {"in the plane counts positive", Point3(0.0f, 1.0f, 0.0f), Point3(0.5f, -1.0f, 0.0f), kPi / 2.0f},
        {"zero normal", Point3(0.0f, 0.0f, 0.0f), Point3(0.5f, 0.0f, 1.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(signedDihedralAngle(n0, c.n1, c.q, e), c.expected);
    }
}

TEST(EdgeFrame, DegenerateEdgesHaveNoDirection) {
    const Point3 o(1.0f, 2.0f, 3.0f);
    // An edge of (3, 4, 0) has length 5.
    EXPECT_TRUE(edgeFrame(o, o + Point3(3.0f, 4.0f, 0.0f)).valid);
    EXPECT_FALSE(edgeFrame(o, o).valid);
    const float tiny = std::numeric_limits<float>::denorm_min();
    // A length too small to represent, and one that overflows float (6e38), both give an invalid
    // frame.
    EXPECT_FALSE(edgeFrame(Point3(), Point3(tiny, 0.0f, 0.0f)).valid);
    EXPECT_FALSE(edgeFrame(Point3(-3e38f, 0.0f, 0.0f), Point3(3e38f, 0.0f, 0.0f)).valid);
    const EdgeFrame f = edgeFrame(Point3(), Point3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(f.length, 2.0f);
    EXPECT_EQ(f.e, Point3(0.0f, 1.0f, 0.0f));
    // The correction is zero when the length already equals the rest length; a gap of 1 with 5 as
    // the third argument gives 5 along e.
    EXPECT_EQ(stretchCorrection(f, 2.0f, 5.0f), Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(stretchCorrection(f, 1.0f, 5.0f), Point3(0.0f, 5.0f, 0.0f));
}

TEST(BendTerms, PushSumsToZeroAndPlasticityClamps) {
    const EdgeFrame f = edgeFrame(Point3(), Point3(1.0f, 0.0f, 0.0f));
    const Point3 n0(0.0f, 0.0f, 1.0f), n1(0.0f, 1.0f, 0.0f);
    const Point3 opp1(0.5f, 0.0f, 1.0f);
    // Rest angle equal to the current angle: no push, rest angle kept.
    BendTerms t = bendTerms(f, kPi / 2.0f, Point3(), opp1, n0, n1, 0.1f, 0.1f);
    EXPECT_EQ(t.pushOpposite0, Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(t.restAngle, kPi / 2.0f);
    // Rest angle 0: pushes cancel, plasticity moves the rest angle by 0.1 of the gap.
    t = bendTerms(f, 0.0f, Point3(), opp1, n0, n1, 0.1f, 0.1f);
    // pushEdge applies to both edge vertices, so it is counted twice against the two opposite
    // pushes, and the total must cancel.
    const Point3 sum = t.pushEdge + t.pushEdge - t.pushOpposite0 - t.pushOpposite1;
    EXPECT_NEAR(sum.Length(), 0.0f, 1e-7f);
    // The gap of pi / 2 times plasticity 0.1 moves the rest angle from 0 to 0.1 x pi / 2.
    EXPECT_FLOAT_EQ(t.restAngle, 0.1f * (kPi / 2.0f));
    EXPECT_FLOAT_EQ(t.pushOpposite0.z, 0.1f * (kPi / 2.0f));
    // A rest angle past the limit is brought back to it, whatever plasticity says.
    t = bendTerms(f, 3.1f, Point3(), opp1, n0, n1, 0.1f, 0.0f);
    // The limit is 2.8 in either direction; with plasticity 0, only the clamp can change the rest
    // angle.
    EXPECT_EQ(t.restAngle, 2.8f);
    t = bendTerms(f, -3.1f, Point3(), opp1, n0, n1, 0.1f, 0.0f);
    EXPECT_EQ(t.restAngle, -2.8f);
    // A zero face normal: no push, no plasticity.
    t = bendTerms(f, 1.0f, Point3(), opp1, n0, Point3(), 0.1f, 0.5f);
    EXPECT_EQ(t.pushEdge, Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(t.restAngle, 1.0f);
}

TEST(PressurePush, UnitDirectionTimesPressure) {
    // The direction is normalised and scaled by 0.01 per unit of pressure. Lengths 6 and 1 give
    // the same 0.01, pressure -2 gives -0.02, and a zero direction gives zero rather than NaN.
    EXPECT_FLOAT_EQ(pressurePush(Point3(0.0f, 0.0f, 6.0f), 1.0f).z, 0.01f);
    EXPECT_FLOAT_EQ(pressurePush(Point3(0.0f, 0.0f, 1.0f), 1.0f).z, 0.01f);
    EXPECT_FLOAT_EQ(pressurePush(Point3(0.0f, 0.0f, 1.0f), -2.0f).z, -0.02f);
    EXPECT_EQ(pressurePush(Point3(0.0f, 0.0f, 0.0f), 1.0f), Point3(0.0f, 0.0f, 0.0f));
}

}  // namespace
