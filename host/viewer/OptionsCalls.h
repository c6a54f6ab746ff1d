#pragma once
// The viewer's calls of the "VelmoraOptions" interface beyond the solver switch: the brush radius
// in mesh units and the mask tools. Each fails with a message naming the function when the
// interface or function is missing, the call throws (the plug-in's message, which names what it
// refused) or the status is not "handled".
#include <string>

#include "host/ScriptParser.h"
#include "sdk/Interface.h"

namespace velmora::viewer {

// VelmoraOptions.GetBrushRadius(): the brush radius in mesh units.
bool readBrushRadius(float& radius, std::string& error);
// VelmoraOptions.SetBrushRadius(radius).
bool sendBrushRadius(float radius, std::string& error);

// VelmoraOptions.SetSimulationArea(mode, radius, falloff): 0 Global, 1 Local, 2 Dynamic; the
// radius in brush radii, the falloff as a fraction of it.
bool sendSimulationArea(int mode, float radius, float falloff, std::string& error);

enum class MaskTool { Clear, Invert, Fill };
// VelmoraOptions.ClearMask(), InvertMask() or FillMask(): one undo entry each.
bool applyMaskTool(MaskTool tool, std::string& error);
const char* maskToolName(MaskTool tool);

// Mirror symmetry: VelmoraOptions.SetSymmetry(x, y, z), axes[0..2] for x, y, z. The plug-in
// refuses it while a stroke is open.
bool sendSymmetry(const bool (&axes)[3], std::string& error);
// Colliders: VelmoraOptions.AddCollider(node), ClearColliders() and SetCollision(thickness,
// friction). The plug-in refuses a node that is not in the scene, has no mesh or is the one the
// brush works on, and colliders while a simulation area is set.
bool addCollider(INode* node, std::string& error);
bool clearColliders(std::string& error);
bool sendCollision(float thickness, float friction, std::string& error);

// Records in `axes` the arguments of one script call, if it is VelmoraOptions.SetSymmetry with
// three booleans or numbers; returns whether it was.
bool recordSymmetryCall(bool (&axes)[3], const host::CallArgs& call);

}  // namespace velmora::viewer
