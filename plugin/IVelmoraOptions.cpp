#include "plugin/IVelmoraOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "brush/ClothRestore.h"
#include "brush/Colliders.h"
#include "brush/StrokeLifecycle.h"
#include "cloth/Symmetry.h"
#include "plugin/ClothCommandMode.h"
#include "sdk/Exceptions.h"
#include "sdk/Hold.h"
#include "solver/Area.h"

namespace {

enum class MaskTool { Clear, Invert, Fill };

[[noreturn]] void refuse(const std::string& message) { throw MaxSDK::Util::OutOfRangeException(message.c_str()); }

std::string describe(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

void setBrushRadius(float radius) {
    if (!std::isfinite(radius) || !(radius > 0.0f)) {
        refuse("VelmoraOptions.SetBrushRadius: radius must be a finite number greater than 0, got " + describe(radius));
    }
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    state.brushRadius = radius;
    if (state.display != nullptr) state.display->displayRadius = radius;
}

// The simulation area's options, checked whole before any is taken; a built cloth gets (or, for
// Global, frees) the area's lists now, so that no drag event allocates them.
void setSimulationArea(int mode, float radius, float falloff) {
    const std::string where = "VelmoraOptions.SetSimulationArea: ";
    if (mode < 0 || mode > 2) {
        refuse(where + "mode must be 0 (Global), 1 (Local) or 2 (Dynamic), got " + std::to_string(mode));
    }
    if (!std::isfinite(radius) || !(radius >= 1.0f) || !(radius <= 100.0f)) {
        refuse(where + "radius must be a finite multiple of the brush radius from 1 to 100, got " + describe(radius));
    }
    if (!std::isfinite(falloff) || !(falloff >= 0.0f) || !(falloff <= 1.0f)) {
        refuse(where + "falloff must be a finite fraction from 0 to 1, got " + describe(falloff));
    }
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    // The area's lists are placed at the press and copied by the stroke's guard: they stay put
    // until the release.
    if (state.strokeOpen) refuse(where + "a stroke is open (release the mouse button first)");
    const SimulationAreaMode modeBefore = state.area.mode;
    const float radiusBefore = state.area.radiusScale;
    const float falloffBefore = state.area.falloff;
    state.area.mode = static_cast<SimulationAreaMode>(mode);
    state.area.radiusScale = radius;
    state.area.falloff = falloff;
    if (state.display != nullptr) state.display->displayAreaScale = mode == 0 ? 0.0f : radius;
    if (state.area.mode == SimulationAreaMode::Global || state.mesh == nullptr || !clothStateUsable(state)) {
        // Without a usable cloth the next build makes the lists.
        releaseSimulationArea(state);
        return;
    }
    try {
        prepareSimulationArea(state);
    } catch (const std::exception& e) {
        releaseSimulationArea(state);
        state.area.mode = modeBefore;
        state.area.radiusScale = radiusBefore;
        state.area.falloff = falloffBefore;
        if (state.display != nullptr) {
            state.display->displayAreaScale = modeBefore == SimulationAreaMode::Global ? 0.0f : radiusBefore;
        }
        if (state.area.mode != SimulationAreaMode::Global) prepareSimulationArea(state);
        refuse(where + "the area's lists do not fit (" + e.what() + ")");
    }
}

// The mask tools change only the mask, through the same undo record a stroke uses, so that undo
// and redo put back exactly the mask (and colours) of before.
void applyMaskTool(MaskTool tool, const char* name) {
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    const std::string where = std::string("VelmoraOptions.") + name;
    // Tested in this order so that the message names the first thing that stands in the way.
    if (state.mesh == nullptr) {
        refuse(where + ": the brush has no cloth built (start it on a selected mesh with Velmora.DoOperation())");
    }
    if (state.strokeOpen) refuse(where + ": a stroke is open (release the mouse button first)");
    if (!clothStateUsable(state)) {
        refuse(where + ": the working node is gone, or its mesh changed since the brush started on it");
    }
    float fill = 1.0f;
    if (tool == MaskTool::Fill) {
        if (!std::isfinite(state.settings.maskVal)) {
            refuse(where + ": maskVal must be a finite number, got " + describe(state.settings.maskVal));
        }
        // A mask outside [0, 1] would push masked vertices backwards or beyond the mouse.
        fill = std::clamp(state.settings.maskVal, 0.0f, 1.0f);
    }

    theHold.Begin();
    // The record's snapshot may not fit in memory: then nothing has changed and the hold is
    // cancelled before the exception leaves.
    ClothRestore* record = nullptr;
    try {
        record = new ClothRestore(&state);
    } catch (...) {
        theHold.Cancel();
        throw;
    }
    theHold.Put(record);
    for (float& m : state.mask) {
        switch (tool) {
            case MaskTool::Clear:
                m = 1.0f;
                break;
            case MaskTool::Invert:
                m = 1.0f - m;
                break;
            case MaskTool::Fill:
                m = fill;
                break;
        }
    }
    state.writeMaskColors();
    state.notifyMeshChanged();
    const std::wstring label(name, name + std::char_traits<char>::length(name));
    theHold.Accept(label.c_str());
}

// Mirror symmetry: the axes of a stroke are fixed at its press (the vertices on a plane are
// marked then), so a change waits for the release.
void setSymmetry(bool x, bool y, bool z) {
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    if (state.strokeOpen) refuse("VelmoraOptions.SetSymmetry: a stroke is open (release the mouse button first)");
    const std::uint8_t axes = static_cast<std::uint8_t>((x ? kMirrorX : 0) | (y ? kMirrorY : 0) | (z ? kMirrorZ : 0));
    state.symmetryAxes = axes;
    if (state.display != nullptr) state.display->mirrorAxes = axes;
}

// --- colliders ---
// The node's name for a message; characters beyond ASCII as '?'.
std::string nodeName(const INode& node) {
    std::string name;
    for (const MCHAR* c = node.GetName(); *c != 0; ++c) name.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    return name;
}

void addColliderNode(INode* node) {
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    switch (addCollider(state, node)) {
        case ColliderRefusal::None:
            return;
        case ColliderRefusal::NotInScene:
            refuse("VelmoraOptions.AddCollider: node must be a node of the scene, got a deleted or unknown node");
        case ColliderRefusal::WorkingNode:
            refuse("VelmoraOptions.AddCollider: node must be another node than the one the brush works on");
        case ColliderRefusal::NoMesh:
            refuse("VelmoraOptions.AddCollider: node must have a mesh, \"" + nodeName(*node) + "\" has none");
    }
}

void setCollision(float thickness, float friction) {
    if (!std::isfinite(thickness) || !(thickness >= 0.0f)) {
        refuse("VelmoraOptions.SetCollision: thickness must be a finite number >= 0 (0: automatic), got " +
               describe(thickness));
    }
    if (!(friction >= 0.0f && friction <= 1.0f)) {
        refuse("VelmoraOptions.SetCollision: friction must be in [0, 1], got " + describe(friction));
    }
    ClothMouseProc& state = getClothCommandMode().mouseProc;
    state.colliders.thicknessSetting = thickness;
    state.colliders.friction = friction;
    refreshCollision(state);
}

}  // namespace

IVelmoraOptions::IVelmoraOptions()
    : FPInterfaceDesc(kVelmoraOptionsInterfaceId, L"VelmoraOptions", 0, nullptr, FP_CORE) {
    AppendFunction(kSetExactSolver, L"SetExactSolver", 0, kVelmoraResultType, 0, {FPParamDef{L"exact", 0, TYPE_BOOL}});
    AppendFunction(kSetBrushRadius, L"SetBrushRadius", 0, kVelmoraResultType, 0,
                   {FPParamDef{L"radius", 0, TYPE_FLOAT}});
    // A float in every release: the oldest releases' "no result" applies to the setters only.
    AppendFunction(kGetBrushRadius, L"GetBrushRadius", 0, TYPE_FLOAT, 0, {});
    AppendFunction(kGetRevertedEventCount, L"GetRevertedEventCount", 0, TYPE_INT, 0, {});
    AppendFunction(kClearMask, L"ClearMask", 0, kVelmoraResultType, 0, {});
    AppendFunction(kInvertMask, L"InvertMask", 0, kVelmoraResultType, 0, {});
    AppendFunction(kFillMask, L"FillMask", 0, kVelmoraResultType, 0, {});
    AppendFunction(kSetSimulationArea, L"SetSimulationArea", 0, kVelmoraResultType, 0,
                   {FPParamDef{L"mode", 0, TYPE_INT}, FPParamDef{L"radius", 0, TYPE_FLOAT},
                    FPParamDef{L"falloff", 0, TYPE_FLOAT}});
    AppendFunction(kSetSymmetry, L"SetSymmetry", 0, kVelmoraResultType, 0,
                   {FPParamDef{L"x", 0, TYPE_BOOL}, FPParamDef{L"y", 0, TYPE_BOOL}, FPParamDef{L"z", 0, TYPE_BOOL}});
    AppendFunction(kAddCollider, L"AddCollider", 0, kVelmoraResultType, 0, {FPParamDef{L"node", 0, TYPE_INODE}});
    AppendFunction(kClearColliders, L"ClearColliders", 0, kVelmoraResultType, 0, {});
    AppendFunction(kSetCollision, L"SetCollision", 0, kVelmoraResultType, 0,
                   {FPParamDef{L"thickness", 0, TYPE_FLOAT}, FPParamDef{L"friction", 0, TYPE_FLOAT}});
}

IVelmoraOptions::~IVelmoraOptions() = default;

FPStatus IVelmoraOptions::_dispatch_fn(FunctionID fid, TimeValue /*t*/, FPValue& result, FPParams* p) {
    const MaxSDK::Array<FPValue> none;
    const MaxSDK::Array<FPValue>& args = p != nullptr ? p->params : none;
    switch (fid) {
        case kSetExactSolver: {
            // Read first: a missing argument throws here, before the mode exists or anything changes.
            const bool exact = args[0].i != 0;
            getClothCommandMode().mouseProc.exactSolver = exact;
            break;
        }
        case kSetBrushRadius:
            setBrushRadius(args[0].f);
            break;
        case kGetBrushRadius:
            result = FPValue::Float(getClothCommandMode().mouseProc.brushRadius);
            return FPS_OK;
        case kGetRevertedEventCount:
            result = FPValue::Int(getClothCommandMode().mouseProc.guard.revertedEvents);
            return FPS_OK;
        case kClearMask:
            applyMaskTool(MaskTool::Clear, "ClearMask");
            break;
        case kInvertMask:
            applyMaskTool(MaskTool::Invert, "InvertMask");
            break;
        case kFillMask:
            applyMaskTool(MaskTool::Fill, "FillMask");
            break;
        case kSetSimulationArea:
            // Every argument read first: a short list throws before anything changes.
            setSimulationArea(args[0].i, args[1].f, args[2].f);
            break;
        case kSetSymmetry: {
            // All three read first: a missing one throws before anything changes.
            const bool x = args[0].i != 0, y = args[1].i != 0, z = args[2].i != 0;
            setSymmetry(x, y, z);
            break;
        }
        case kAddCollider:
            addColliderNode(args[0].n);
            break;
        case kClearColliders:
            clearColliders(getClothCommandMode().mouseProc);
            break;
        case kSetCollision: {
            const float thickness = args[0].f;  // both read before anything changes
            const float friction = args[1].f;
            setCollision(thickness, friction);
            break;
        }
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
    result = handledResult();
    return FPS_OK;
}
