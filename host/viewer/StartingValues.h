#pragma once
// The settings the viewer starts with, the same as the first lines of examples/demo.vms and the
// README's "Starting values" (a test holds the three together). The plug-in's own defaults stay as they are;
// the viewer sends these through SetSettings and SetSettingsV2 before a start-up script runs.
// Against the defaults: Move follows the mouse ten times as far (at 1.0 a drag barely shows on
// a mesh of ordinary size), plasticity 0.3 lets folds stay, and MaskPaint paints 0 (held still).
#include "viewer/VelmoraSettings.h"

namespace velmora::viewer {

inline PanelSettings startingSettings() {
    PanelSettings s;
    s.iterations = 20;
    s.moveStrength = 10.0f;
    s.damping = 0.95f;
    s.plasticity = 0.3f;
    s.bendiness = 0.1f;
    s.useVCMask = true;
    s.gravityEnabled = false;
    s.pressureEnabled = false;
    s.gravity = 1.0f;
    s.pressure = 1.0f;
    s.groundCollision = false;
    s.maskVal = 0.0f;
    s.maskBlurStrength = 1.0f;
    s.clothStrength = 1.0f;
    s.directionalExpand = false;
    return s;
}

// The same values as the two script lines the README and the demo carry.
inline constexpr const char* kStartingSettingsLine = "Velmora.SetSettings 20 10.0 0.95 0.3 0.1";
inline constexpr const char* kStartingSettingsV2Line =
    "Velmora.SetSettingsV2 true false false 1.0 1.0 false 0.0 1.0 1.0 false";

}  // namespace velmora::viewer
