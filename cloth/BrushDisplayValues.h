#pragma once
// The brush display's own copy of the brush: the frame and radius of the drawn circle.
#include <cstdint>

#include "sdk/Matrix3.h"

struct BrushDisplayValues {
    Matrix3 displayFrame;  // rows 0-2 the brush orientation, row 3 the brush point
    float displayRadius = 10.0f;
    // Mirror symmetry: the axes (kMirrorX/Y/Z of cloth/Symmetry.h) whose mirrored circles are drawn
    // beside the brush's own; 0 draws the single circle.
    std::uint8_t mirrorAxes = 0;
    // The simulation area's radius in brush radii, drawn as a second circle; 0 (Global) draws none.
    float displayAreaScale = 0.0f;
};
