#pragma once
// The scripting interface "VelmoraOptions": options beside the brush settings of "Velmora".
// Function ids are fixed once given, so that scripts written against one release keep working.
#include "plugin/IVelmora.h"
#include "sdk/FunctionPublishing.h"

inline constexpr Interface_ID kVelmoraOptionsInterfaceId(0x4C0D4270, 0x4DF62191);

enum : FunctionID {
    kSetExactSolver = 0,
    kSetBrushRadius = 1,
    kGetBrushRadius = 2,
    kGetRevertedEventCount = 3,
    kClearMask = 4,
    kInvertMask = 5,
    kFillMask = 6,
    kSetSimulationArea = 7,
    kSetSymmetry = 8,
    kAddCollider = 9,
    kClearColliders = 10,
    kSetCollision = 11,
};

// A static core interface like IVelmora, published under its own name and id.
class IVelmoraOptions : public FPInterfaceDesc {
public:
    IVelmoraOptions();
    ~IVelmoraOptions() override;

protected:
    // Status FPS_OK (1) for a handled call, FPS_NO_SUCH_FUNCTION (-1) for an id not listed below
    // (nothing changes, `result` not written). A value a function cannot use, a missing argument
    // (an empty or null list) or a call the cloth cannot take throws
    // MaxSDK::Util::OutOfRangeException naming the reason, before anything changes.
    //
    // 0 SetExactSolver(BOOL): non-zero runs the plain solver formulas without the stabilisation
    //   of busy vertices, zero (the default) turns it back on; kept across brush entries.
    // 1 SetBrushRadius(float R): a finite R > 0 becomes `brushRadius` and the display's radius
    //   (`baseRadius`, the scale of Move, is left alone). The next entry into the brush mode
    //   replaces it with the radius of the new build, as it does a Resize.
    // 2 GetBrushRadius(): `brushRadius` as a float result (declared TYPE_FLOAT in every release).
    // 3 GetRevertedEventCount(): an int result, the drag events the explosion guard put back
    //   since the cloth state was last built (0 before any build); changes nothing.
    // 4 ClearMask(), 5 InvertMask() (m -> 1 - m), 6 FillMask() (every vertex to `maskVal`, held
    //   to [0, 1]): the mask and its colours change and the mesh is redrawn, as one undo entry
    //   ("ClearMask", "InvertMask", "FillMask"). Refused before the first build, while a stroke is
    //   open, and when the working node or its mesh is gone or changed.
    // 7 SetSimulationArea(int MODE, float RADIUS, float FALLOFF): the solver modes simulate MODE 0
    //   Global (the whole mesh, the default), 1 Local (a sphere around the press's brush point,
    //   fixed for the stroke) or 2 Dynamic (re-centred at every drag event that picks); RADIUS
    //   the sphere's radius as a multiple of the brush radius, in [1, 100] (default 2.5); FALLOFF
    //   in [0, 1] (default 0.75) the fraction of it at full strength, the motion fading to zero
    //   from there to the radius. Kept across brush entries; a built cloth gets the area's lists
    //   at once (freed again by Global), the area is placed anew at the next press.
    // 8 SetSymmetry(BOOL x, BOOL y, BOOL z): mirror every stroke across the planes x = 0, y = 0,
    //   z = 0 of the mesh's coordinates whose argument is non-zero (cloth/Symmetry.h); all zero
    //   (the default) turns it off. Kept across brush entries; the display draws the mirrored
    //   circles while any is on. Refused while a stroke is open.
    // 9 AddCollider(INODE): the node's mesh becomes a collider (its object is read, never
    //   replaced). Refused for a node not in the scene, the working node and a node without a mesh.
    // 10 ClearColliders(): no colliders.
    // 11 SetCollision(float thickness, float friction): thickness finite and >= 0 (0: automatic,
    //   kAutoThicknessFraction of the cloth's diagonal), friction in [0, 1].
    // Other handled calls write `result` as the declared result type (see handledResult).
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// The interface object, constructed at load after "Velmora" and the brush display.
extern IVelmoraOptions velmoraOptionsInterface;
