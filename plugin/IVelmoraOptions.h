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
    // 7 and 8 belong to other options.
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
