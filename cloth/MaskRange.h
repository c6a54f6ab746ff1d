#pragma once
// Mask values are kept in [0, 1] wherever they are stored (read from the colours, painted,
// blurred): above 1 the integration would scale a vertex's velocity gain and step beyond the
// plain ones and throw the cloth apart, below 0 it would push against the move.

// m clamped to [0, 1]; a value that is not a number counts as 0 (the vertex holds still).
// Values already inside are returned bit for bit.
inline float clampedMask(float m) { return m >= 0.0f ? (m <= 1.0f ? m : 1.0f) : 0.0f; }
