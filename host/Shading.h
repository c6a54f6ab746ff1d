#pragma once
// How a mesh is lit and coloured, the same in the headless renderer and in the viewer, so that a
// picture taken either way shows the same surface.
//
// - The surface is one grey, whatever the vertex colours hold: the colour channel is the brush's
//   mask, and the white channel the brush creates on its first entry must not brighten the mesh.
// - The mask is a translucent tint over the shaded surface, strongest where the mask is 0 (held
//   still), so that the shape under it stays visible.
// - Lights are fixed to the view (x right, y up, z toward the viewer): a key light from the upper
//   left, a weaker fill from the lower right and a hemisphere term (sky above, ground below).
//   None of them comes from the eye, so a face turned to the viewer is never at full brightness
//   and slopes keep their contrast from any side, a view from straight above included.
// - Both sides of a face are lit alike (the normal is turned toward the viewer): open sheets look
//   the same from above and below.
#include <algorithm>
#include <cmath>

namespace velmora::host::shading {

inline constexpr float kSurfaceGrey = 0.78f;
// The brush's colliders, terracotta: apart from the cloth's grey and the mask's blue.
inline constexpr float kColliderColour[3] = {0.74f, 0.50f, 0.40f};
inline constexpr float kMaskTint[3] = {0.20f, 0.38f, 0.95f};
inline constexpr float kMaskOpacity = 0.65f;  // tint weight where the mask is 0

// Directions point toward the light, in view coordinates; they are normalised where used.
inline constexpr float kKeyDirection[3] = {-0.45f, 0.55f, 0.70f};
inline constexpr float kKeyIntensity = 0.72f;
inline constexpr float kFillDirection[3] = {0.50f, -0.40f, 0.75f};
inline constexpr float kFillIntensity = 0.20f;
inline constexpr float kSkyAmbient = 0.24f;     // normal along the view's up
inline constexpr float kGroundAmbient = 0.08f;  // normal along the view's down

// Light reaching a surface whose unit normal, in view coordinates and turned toward the viewer,
// is (nx, ny, nz).
inline float lightAt(float nx, float ny, float nz) {
    const auto lambert = [&](const float(&d)[3]) {
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return std::max(0.0f, (nx * d[0] + ny * d[1] + nz * d[2]) / len);
    };
    const float sky = 0.5f + 0.5f * ny;
    return kKeyIntensity * lambert(kKeyDirection) + kFillIntensity * lambert(kFillDirection) + kGroundAmbient +
           (kSkyAmbient - kGroundAmbient) * sky;
}

// The colour channel `c` (0 red, 1 green, 2 blue) of a surface under `light` with mask `mask`
// (1 free, 0 held; values outside [0, 1] are held to it).
inline float surfaceColour(int c, float light, float mask) {
    const float m = std::isfinite(mask) ? std::clamp(mask, 0.0f, 1.0f) : 1.0f;
    const float a = kMaskOpacity * (1.0f - m);
    return light * (kSurfaceGrey * (1.0f - a) + kMaskTint[c] * a);
}

}  // namespace velmora::host::shading
