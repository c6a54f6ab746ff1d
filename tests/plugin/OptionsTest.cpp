// The scripting interface "VelmoraOptions": published beside "Velmora", which keeps its four
// functions, and its SetExactSolver reaching the brush's mouse procedure.
#include <functional>
#include <limits>
#include <string>

#include "PluginTestSupport.h"
#include "cloth/Symmetry.h"

namespace plugintest {
namespace {

inline constexpr Interface_ID kOptionsId(0x4C0D4270, 0x4DF62191);

// Fixture shared by every test below. It fetches the options interface by name, and its helpers
// either call SetExactSolver (function 0) or read the solver flag that the brush's mouse procedure
// holds after a fresh entry into the mode.
class Options : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // The ASSERT_NE stops the test here when the name is not found, so no test body or helper
        // ever dereferences a null options pointer.
        options = GetCOREInterfaceByName(L"VelmoraOptions");
        ASSERT_NE(options, nullptr);
    }
    // Packs the int into a one-value parameter list and invokes function 0 at time 0. The status
    // is always returned, and the result is copied out only when a pointer is given. The
    // declaration lists TYPE_BOOL, and the tests show that any non-zero int reads as true.
    FPStatus setExact(int value, FPValue* resultOut = nullptr) {
        FPParams p = makeParams({FPValue::Int(value)});
        FPValue result;
        const FPStatus status = options->Invoke(0, 0, result, &p);
        if (resultOut != nullptr) *resultOut = result;
        return status;
    }
    // Makes the "probe" plane only on first use, so repeated calls in one test reuse one node. It
    // enters the mode, reads exactSolver and pops the mode, so each call sees a new entry. A null
    // mouse procedure fails the expectation and yields false instead of a dereference.
    bool exactAtEntry() {
        if (ip->GetINodeByName(L"probe") == nullptr) addPlane(L"probe");
        ClothMouseProc* mp = enterOn(ip->GetINodeByName(L"probe"));
        EXPECT_NE(mp, nullptr);
        const bool exact = mp != nullptr && mp->exactSolver;
        ip->PopCommandMode();
        return exact;
    }
    // Null until SetUp. Every helper and test dereferences it, relying on SetUp's assertion.
    FPInterfaceDesc* options = nullptr;
};

// Checks identity first: the same descriptor by id and by name, distinct from the older interface,
// with FP_CORE flags. Then it checks every declared signature, the exact function count, and that
// the older interface still has only its four functions.
TEST_F(Options, PublishedSeparatelyAndVelmoraKeepsItsFourFunctions) {
    EXPECT_EQ(GetCOREInterface(kOptionsId), options);
    EXPECT_NE(options, velmora);
    EXPECT_EQ(options->GetID(), kOptionsId);
    EXPECT_EQ(options->GetName(), L"VelmoraOptions");
    EXPECT_EQ(options->GetFlags(), FP_CORE);
    // Ids, names, result types and parameters are fixed: scripts are written against them.
    struct Declared {
        FunctionID id;
        const wchar_t* name;
        ParamType2 result;
        std::vector<ParamType2> params;
    };
    // Twelve rows with ids 0 to 11. The size check after the loop ties the interface's function
    // count to this table, so a new function needs a new row here or the test fails.
    const Declared declared[] = {
        {0, L"SetExactSolver", kResultType, {TYPE_BOOL}},
        {1, L"SetBrushRadius", kResultType, {TYPE_FLOAT}},
        {2, L"GetBrushRadius", TYPE_FLOAT, {}},  // a float in every release, 18000 and 19000 too
        {3, L"GetRevertedEventCount", TYPE_INT, {}},
        {4, L"ClearMask", kResultType, {}},
        {5, L"InvertMask", kResultType, {}},
        {6, L"FillMask", kResultType, {}},
        {7, L"SetSimulationArea", kResultType, {TYPE_INT, TYPE_FLOAT, TYPE_FLOAT}},
        {8, L"SetSymmetry", kResultType, {TYPE_BOOL, TYPE_BOOL, TYPE_BOOL}},
        {9, L"AddCollider", kResultType, {TYPE_INODE}},
        {10, L"ClearColliders", kResultType, {}},
        {11, L"SetCollision", kResultType, {TYPE_FLOAT, TYPE_FLOAT}},
    };
    // Each function is looked up by name before its id is compared, so a rename and a renumbering
    // both fail. Asserting the parameter count first keeps the inner loop's index within
    // f->params.
    for (const Declared& d : declared) {
        const FPFunctionDef* f = options->FindFunction(d.name);
        ASSERT_NE(f, nullptr) << "id " << d.id;
        EXPECT_EQ(f->id, d.id);
        EXPECT_EQ(f->resultType, d.result);
        ASSERT_EQ(f->params.size(), d.params.size());
        for (size_t i = 0; i < d.params.size(); ++i) EXPECT_EQ(f->params[i].type, d.params[i]);
    }
    EXPECT_EQ(options->Functions().size(), std::size(declared));

    EXPECT_EQ(velmora->Functions().size(), 4u);
    EXPECT_EQ(velmora->FindFunction(L"SetExactSolver"), nullptr);
    // A one-entry list, so the status below reflects the unknown id and not a short argument list.
    FPParams p = paramsOfCount(1);
    FPValue result = FPValue::Int(777);
    // Id 4 is not among the older interface's functions. The 777 sentinel shows the result is left
    // as it was.
    EXPECT_EQ(velmora->Invoke(4, 0, result, &p), FPS_NO_SUCH_FUNCTION);
    EXPECT_EQ(result.i, 777);
}

TEST_F(Options, ShortCallsThrowAndUnknownIdsAnswerNoSuchFunctionChangingNothing) {
    // The option is turned on first, so the final check can show that none of the refused calls
    // below switched it off.
    ASSERT_EQ(setExact(1), FPS_OK);
    // An empty list and a null list pointer both throw the host array's out-of-range exception.
    // The 12345 sentinel shows nothing was written to the result before the throw.
    for (bool nullList : {false, true}) {
        FPParams empty;
        FPValue result = FPValue::Int(12345);
        try {
            options->Invoke(0, 0, result, nullList ? nullptr : &empty);
            ADD_FAILURE() << "no exception for SetExactSolver without its argument";
        } catch (const MaxSDK::Util::OutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Argument index out of bounds, passed into a MaxSDK::Array::operator[]");
        }
        EXPECT_EQ(result.i, 12345);
    }
    // 12: the first id no option holds.
    for (FunctionID id : {FunctionID{12}, FunctionID{-1}}) {
        FPParams p = makeParams({FPValue::Int(0)});
        FPValue result = FPValue::Int(777);
        EXPECT_EQ(options->Invoke(id, 0, result, &p), FPS_NO_SUCH_FUNCTION) << "id " << id;
        EXPECT_EQ(result.i, 777);
    }
    EXPECT_TRUE(exactAtEntry());  // neither the short calls nor the unknown ids turned it off
}

TEST_F(Options, SetExactSolverReachesTheBrushAndLastsAcrossEntries) {
    // A fresh fixture starts with exactSolver false, so the option defaults to off.
    EXPECT_FALSE(exactAtEntry());  // the stabilisation is on by default
    FPValue result = FPValue::Int(-5);
    ASSERT_EQ(setExact(1, &result), FPS_OK);
    EXPECT_EQ(result.type, kResultType);
    // The returned value is checked only when the setter's result type is TYPE_bool. Otherwise
    // only the type comparison above applies.
    if (kResultType == TYPE_bool) {
        EXPECT_EQ(result.i, 1);
    }
    // Two entries in a row both read true: the option is stored outside a single build and applied
    // at each entry.
    EXPECT_TRUE(exactAtEntry());
    EXPECT_TRUE(exactAtEntry());
    ASSERT_EQ(setExact(7), FPS_OK);  // any non-zero value is true
    EXPECT_TRUE(exactAtEntry());
    ASSERT_EQ(setExact(0), FPS_OK);
    EXPECT_FALSE(exactAtEntry());
}

// Events put back are counted until the next build; the count is read through the interface
// alone, as the host (which links no plug-in code) reads it. A moveStrength of 1e30 is what the
// host refuses, set here on the plug-in directly.
TEST_F(Options, GetRevertedEventCountCountsEventsPutBackSinceTheBuild) {
    // Invokes function 3 with an empty list. The -1 sentinel tells an unwritten result from a real
    // count of zero, and the type check ensures result.i is the field that was set.
    const auto count = [&] {
        FPParams none;
        FPValue result = FPValue::Int(-1);
        EXPECT_EQ(options->Invoke(3, 0, result, &none), FPS_OK);
        EXPECT_EQ(result.type, TYPE_INT);
        return result.i;
    };
    EXPECT_EQ(count(), 0);
    lookDown();
    ClothMouseProc* mp = enterOn(addPlane(L"plane", 8));
    ASSERT_NE(mp, nullptr);
    // The second value, 1e30, ends up in settings.moveStrength, as checked below. With it, every
    // move event of the stroke is put back.
    ASSERT_EQ(call(2, makeParams({FPValue::Int(20), FPValue::Float(1e30f), FPValue::Float(0.95f), FPValue::Float(0.1f),
                                  FPValue::Float(0.1f)})),
              FPS_OK);
    // Snapshot of the built positions. Because every event is reverted, the mesh must match it
    // exactly after release.
    const std::vector<Point3> before = mp->mesh->verts;
    // The stroke presses at the origin's screen point, makes three moves 4, 8 and 12 pixels to the
    // right, and releases at +12. So exactly three move events are expected, each reverted.
    const IPoint2 at = screenOf(Point3(0.0f, 0.0f, 0.0f));
    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 0, 0, at);
    for (int i = 1; i <= 3; ++i) {
        mp->proc(ip->ActiveViewportWindow(), MOUSE_MOVE, 0, 0, IPoint2(at.x + 4 * i, at.y));
        EXPECT_TRUE(mp->lastEventReverted) << "event " << i;
    }
    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 1, 0, IPoint2(at.x + 12, at.y));
    EXPECT_EQ(mp->mesh->verts, before);
    // Three, one per move: the press and the release add nothing to the count.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(mp->settings.moveStrength, 1e30f);  // stored as set
    ip->PopCommandMode();
    EXPECT_EQ(count(), 3);  // leaving the mode keeps it
    // Entering again builds anew, and the count returns to zero even though the same plane is
    // used.
    enterOn(ip->GetINodeByName(L"plane"));
    EXPECT_EQ(count(), 0);  // a build starts afresh
}

// Calls of VelmoraOptions that take no argument or one float; the out-of-range message, when one.
struct OptionsCall {
    // FPS_FAIL stays when the call throws, and thrown stays empty when it does not. The two fields
    // together tell a throw from a returned status.
    FPStatus status = FPS_FAIL;
    FPValue result;
    std::string thrown;
};

class OptionsTools : public Options {
protected:
    // The result is preset to -777 so tests can see whether the function wrote it. Only
    // OutOfRangeException is caught; any other exception propagates and fails the test.
    OptionsCall invoke(FunctionID id, std::initializer_list<FPValue> args = {}) {
        OptionsCall c;
        FPParams p = makeParams(args);
        c.result = FPValue::Int(-777);
        try {
            c.status = options->Invoke(id, 0, c.result, &p);
        } catch (const MaxSDK::Util::OutOfRangeException& e) {
            c.thrown = e.what();
        }
        return c;
    }
    // Reads function 2 (GetBrushRadius) and expects a float result before returning its f field.
    float radius() {
        const OptionsCall c = invoke(2);
        EXPECT_EQ(c.status, FPS_OK);
        EXPECT_EQ(c.result.type, TYPE_FLOAT);
        return c.result.f;
    }
    void setMaskVal(float v) {
        // Ten values go through call(3, ...). Only the seventh, v, varies, and the mask steps
        // below use it as the fill value: 0.3 here makes FillMask give 0.3.
        FPParams p = makeParams({FPValue::Bool(1), FPValue::Bool(0), FPValue::Bool(0), FPValue::Float(1.0f),
                                 FPValue::Float(1.0f), FPValue::Bool(0), FPValue::Float(v), FPValue::Float(1.0f),
                                 FPValue::Float(1.0f), FPValue::Bool(0)});
        ASSERT_EQ(call(3, p), FPS_OK);
    }
    // Every vertex's mask, and the red of every colour corner (the mask as the mesh carries it).
    static std::vector<float> maskOf(const ClothMouseProc& mp) { return mp.mask; }
    // Only the red channel is collected, in vertCol order. The mask test writes equal r, g and b,
    // so red alone carries the mask.
    static std::vector<float> coloursOf(const ClothMouseProc& mp) {
        std::vector<float> reds;
        for (const Point3& c : mp.mesh->vertCol) reds.push_back(c.x);
        return reds;
    }
};

// Covers four things. A value set before entry is kept but replaced by the build. A value set
// after entry reaches the brush and display but leaves baseRadius alone. Bad values throw and
// change nothing. A new entry restores the built radius.
TEST_F(OptionsTools, SetBrushRadiusTakesFinitePositiveValuesOnlyAndTheNextBuildReplacesIt) {
    // Before the first entry: the value is kept, and the build replaces it with its own radius.
    ASSERT_EQ(invoke(1, {FPValue::Float(3.5f)}).status, FPS_OK);
    // GetBrushRadius reports the stored 3.5 even before any build exists.
    EXPECT_EQ(radius(), 3.5f);
    INode* plane = addPlane(L"cloth", 8);
    ClothMouseProc* mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);
    // The radius chosen by the build, remembered so that re-entry can be shown to restore it
    // rather than 0.75.
    const float built = mp->brushRadius;
    EXPECT_NE(built, 3.5f);
    const float base = mp->baseRadius;

    const OptionsCall set = invoke(1, {FPValue::Float(0.75f)});
    EXPECT_EQ(set.status, FPS_OK);
    EXPECT_EQ(set.result.type, kResultType);
    EXPECT_EQ(mp->brushRadius, 0.75f);
    EXPECT_EQ(mp->display->displayRadius, 0.75f);
    EXPECT_EQ(mp->baseRadius, base);  // Move keeps its scale
    EXPECT_EQ(radius(), 0.75f);

    // -0.0 compares equal to 0 and so fails "greater than 0". NaN fails every comparison, so only
    // an explicit finiteness check refuses it. +inf is greater than 0 and is refused for not being
    // finite.
    const float bad[] = {0.0f,
                         -0.0f,
                         -2.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        const OptionsCall c = invoke(1, {FPValue::Float(v)});
        // A substring search, so the check holds even if the message carries a prefix before this
        // text.
        EXPECT_NE(c.thrown.find("SetBrushRadius: radius must be a finite number greater than 0"), std::string::npos)
            << v << ": '" << c.thrown << "'";
        EXPECT_EQ(c.result.i, -777) << v;
        EXPECT_EQ(mp->brushRadius, 0.75f) << v;
        EXPECT_EQ(mp->display->displayRadius, 0.75f) << v;
    }
    // A missing argument throws the host's index message, as the other functions do.
    EXPECT_EQ(invoke(1).thrown, "Argument index out of bounds, passed into a MaxSDK::Array::operator[]");

    // Leaving and re-entering rebuilds, and the build's radius replaces the scripted 0.75.
    ip->PopCommandMode();
    mp = enterOn(plane);
    EXPECT_EQ(mp->brushRadius, built);
    EXPECT_EQ(radius(), built);
}

TEST_F(OptionsTools, MaskToolsAreOneUndoEntryEachAndUndoPutsTheMaskBackExactly) {
    ClothMouseProc* mp = enterOn(addPlane(L"cloth", 4));
    ASSERT_NE(mp, nullptr);
    // More than four vertices are needed so the v % 5 pattern below covers all five mask values 0,
    // 0.25, 0.5, 0.75 and 1.
    const size_t n = mp->mask.size();
    ASSERT_GT(n, 4u);
    // A mask that is not uniform, as paint leaves it (written straight into the state, colours too).
    for (size_t v = 0; v < n; ++v) mp->mask[v] = static_cast<float>(v % 5) * 0.25f;
    // Each face corner's colour is written from its vertex's mask through vcFace, so mask and
    // colours start consistent, as paint would leave them.
    for (size_t f = 0; f < mp->mesh->faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const float m = mp->mask[mp->mesh->faces[f].v[k]];
            mp->mesh->vertCol[mp->mesh->vcFace[f].t[k]] = Point3(m, m, m);
        }
    }
    const std::vector<float> painted = maskOf(*mp), paintedColours = coloursOf(*mp);
    // The undo count before the steps. Each of the five steps must add exactly one entry.
    const int before = theHold.UndoCount();

    // One mask operation: the function id, the value set through setMaskVal first, the expected
    // undo label, and the expected new mask as a function of each vertex's prior value.
    struct Step {
        FunctionID id;
        float maskVal;
        const wchar_t* label;
        std::function<float(float)> expected;  // from the mask before the call
    };
    // InvertMask maps 0.25 to 0.75. FillMask clamps its value, so 1.5 becomes 1 and -2 becomes 0.
    // ClearMask sets every vertex to 1.
    const Step steps[] = {
        {5, 0.0f, L"InvertMask",
         [](float m) {
             return 1.0f - m;
         }},
        {6, 0.3f, L"FillMask",
         [](float) {
             return 0.3f;
         }},
        {6, 1.5f, L"FillMask",
         [](float) {
             return 1.0f;
         }},  // held to [0, 1]
        {6, -2.0f, L"FillMask",
         [](float) {
             return 0.0f;
         }},
        {4, 0.0f, L"ClearMask",
         [](float) {
             return 1.0f;
         }},
    };
    // history[0] is the painted state, and step k appends, so history[k] is the state after k
    // steps.
    std::vector<std::vector<float>> history{painted};
    std::vector<std::vector<float>> colourHistory{paintedColours};
    for (const Step& s : steps) {
        setMaskVal(s.maskVal);
        const std::vector<float> prior = maskOf(*mp);
        const OptionsCall c = invoke(s.id);
        ASSERT_EQ(c.status, FPS_OK) << c.thrown;
        EXPECT_EQ(c.result.type, kResultType);
        // Exact float equality works because 1 - m is exact for m in multiples of 0.25, and the
        // fills and clamps give exactly representable values.
        for (size_t v = 0; v < n; ++v) ASSERT_EQ(mp->mask[v], s.expected(prior[v])) << "vertex " << v;
        // After every step, the red of each face corner must equal the new mask of that corner's
        // vertex: the tools update the colours together with the mask.
        for (size_t f = 0; f < mp->mesh->faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(mp->mesh->vertCol[mp->mesh->vcFace[f].t[k]].x, mp->mask[mp->mesh->faces[f].v[k]]);
            }
        }
        ASSERT_FALSE(theHold.UndoLabels().empty());
        EXPECT_EQ(theHold.UndoLabels().back(), s.label);
        history.push_back(maskOf(*mp));
        colourHistory.push_back(coloursOf(*mp));
    }
    EXPECT_EQ(theHold.UndoCount(), before + 5);
    // i runs from history.size() - 2 down to 0. The post-decrement test avoids unsigned wrap at
    // zero. With six states, the first undo must bring back history[4], and the last one
    // history[0], the painted mask.
    for (size_t i = history.size() - 1; i-- > 0;) {
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(maskOf(*mp), history[i]) << "after undoing step " << i;
        EXPECT_EQ(coloursOf(*mp), colourHistory[i]) << "after undoing step " << i;
    }
    // Redo walks forward from history[1] to history[5], checking the mask only.
    for (size_t i = 1; i < history.size(); ++i) {
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(maskOf(*mp), history[i]) << "after redoing step " << i;
    }
}

// SetSymmetry sets the brush's axes and the display's mirrored circles, lasts across entries, and
// is refused while a stroke is open or without its three arguments, changing nothing.
TEST_F(OptionsTools, SetSymmetryReachesTheBrushAndTheDisplayBetweenStrokes) {
    auto setSymmetry = [&](int x, int y, int z) {
        return invoke(8, {FPValue::Bool(x), FPValue::Bool(y), FPValue::Bool(z)});
    };
    // Set before any entry, with z given as 7. The next assertions show the build takes these axes
    // rather than replacing them.
    ASSERT_EQ(setSymmetry(1, 0, 7).status, FPS_OK);  // any non-zero value is true
    lookDown();
    INode* plane = addPlane(L"cloth", 4);
    ClothMouseProc* mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->symmetryAxes, kMirrorX | kMirrorZ);
    EXPECT_EQ(mp->display->mirrorAxes, kMirrorX | kMirrorZ);

    // With zero, one and two arguments, each call throws before anything changes. The sentinel
    // result and the axes both stay as they were.
    for (int given = 0; given < 3; ++given) {
        FPParams p = paramsOfCount(given);
        FPValue result = FPValue::Int(-777);
        EXPECT_THROW(options->Invoke(8, 0, result, &p), MaxSDK::Util::OutOfRangeException);
        EXPECT_EQ(result.i, -777);
        EXPECT_EQ(mp->symmetryAxes, kMirrorX | kMirrorZ);
    }

    // Pressing opens a stroke. While it is open, SetSymmetry is refused with its own message and
    // the axes are kept. The release at the same point closes the stroke.
    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 0, 0, screenOf(Point3(1.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(mp->strokeOpen);
    const OptionsCall during = setSymmetry(0, 1, 0);
    EXPECT_EQ(during.thrown, "VelmoraOptions.SetSymmetry: a stroke is open (release the mouse button first)");
    EXPECT_EQ(mp->symmetryAxes, kMirrorX | kMirrorZ);
    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 1, 0, screenOf(Point3(1.0f, 1.0f, 0.0f)));

    // Once released, the same call is accepted. The new axis survives a re-entry, and clearing all
    // three reaches both the brush and the display.
    ASSERT_EQ(setSymmetry(0, 1, 0).status, FPS_OK);
    ip->PopCommandMode();
    mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->symmetryAxes, kMirrorY);
    ASSERT_EQ(setSymmetry(0, 0, 0).status, FPS_OK);
    EXPECT_EQ(mp->symmetryAxes, 0);
    EXPECT_EQ(mp->display->mirrorAxes, 0);
}

// A simulation area and mirror symmetry combine, set in either order: each image gets its own area.
TEST_F(OptionsTools, SimulationAreaAndSymmetryCombineInEitherOrder) {
    const auto setArea = [this](int mode) {
        return invoke(7, {FPValue::Int(mode), FPValue::Float(2.5f), FPValue::Float(0.75f)});
    };
    const auto setSymmetry = [this](int x) {
        return invoke(8, {FPValue::Bool(x), FPValue::Bool(0), FPValue::Bool(0)});
    };
    INode* plane = addPlane(L"cloth", 4);
    ClothMouseProc* mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);

    // Symmetry first, then the area. Both settings hold at once, and the area's fade list is
    // already filled on the built cloth.
    ASSERT_EQ(setSymmetry(1).status, FPS_OK);
    ASSERT_EQ(setArea(1).status, FPS_OK);
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);
    EXPECT_EQ(mp->symmetryAxes, kMirrorX);
    EXPECT_FALSE(mp->area.fade.empty());  // the area's lists are ready for the next press
    // Toggling symmetry off and on leaves the local area's mode as it was.
    ASSERT_EQ(setSymmetry(0).status, FPS_OK);
    ASSERT_EQ(setSymmetry(1).status, FPS_OK);
    EXPECT_EQ(mp->symmetryAxes, kMirrorX);
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);
    // Both options are returned to their off values at the end.
    ASSERT_EQ(setArea(0).status, FPS_OK);
    ASSERT_EQ(setSymmetry(0).status, FPS_OK);
}

TEST_F(OptionsTools, MaskToolsRefuseWithoutAClothDuringAStrokeAndOnADeletedNodeChangingNothing) {
    // Before any entry there is no cloth. Each mask tool throws, leaves the -777 sentinel and adds
    // no undo entry.
    for (FunctionID id : {FunctionID{4}, FunctionID{5}, FunctionID{6}}) {
        const OptionsCall c = invoke(id);
        EXPECT_NE(c.thrown.find("the brush has no cloth built"), std::string::npos) << id << ": " << c.thrown;
        EXPECT_EQ(c.result.i, -777);
    }
    EXPECT_EQ(theHold.UndoCount(), 0);

    lookDown();
    INode* plane = addPlane(L"cloth", 4);
    ClothMouseProc* mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);
    // A fill of 0.5 gives a known mask to compare against while the stroke is open.
    setMaskVal(0.5f);
    ASSERT_EQ(invoke(6).status, FPS_OK);
    const std::vector<float> mask = maskOf(*mp);
    const int entries = theHold.UndoCount();

    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 0, 0, screenOf(Point3(1.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(mp->strokeOpen);
    for (FunctionID id : {FunctionID{4}, FunctionID{5}, FunctionID{6}}) {
        const OptionsCall c = invoke(id);
        EXPECT_NE(c.thrown.find("a stroke is open"), std::string::npos) << id << ": " << c.thrown;
        EXPECT_EQ(mp->mask, mask);
    }
    mp->proc(ip->ActiveViewportWindow(), MOUSE_POINT, 1, 0, screenOf(Point3(1.0f, 1.0f, 0.0f)));
    ASSERT_FALSE(mp->strokeOpen);
    const int afterStroke = theHold.UndoCount();
    // The refused calls during the stroke added nothing. The press and release stroke itself added
    // exactly one entry.
    EXPECT_EQ(afterStroke, entries + 1);

    ip->PopCommandMode();
    ASSERT_TRUE(ip->DeleteNode(plane));
    // Once the mode is left and the plane deleted, each tool names the missing node instead of
    // touching the old mesh.
    for (FunctionID id : {FunctionID{4}, FunctionID{5}, FunctionID{6}}) {
        const OptionsCall c = invoke(id);
        EXPECT_NE(c.thrown.find("the working node is gone"), std::string::npos) << id << ": " << c.thrown;
    }
    EXPECT_EQ(theHold.UndoCount(), afterStroke);
    // No hold is left open by any refused call.
    EXPECT_FALSE(theHold.Holding());
}

}  // namespace
}  // namespace plugintest

namespace plugintest {
namespace {

// Checks that values set before a build are kept, that each bad value is refused with the whole
// message while the earlier settings stand, and how each mode handles the lists on an already
// built cloth.
TEST_F(OptionsTools, SetSimulationAreaChecksEveryValueFirstAndGivesABuiltClothItsListsAtOnce) {
    const auto setArea = [this](int mode, float radius, float falloff) {
        return invoke(7, {FPValue::Int(mode), FPValue::Float(radius), FPValue::Float(falloff)});
    };
    // Before any build the options are kept; the build makes the lists.
    ASSERT_EQ(setArea(1, 3.0f, 0.5f).status, FPS_OK);
    INode* plane = addPlane(L"cloth", 8);
    ClothMouseProc* mp = enterOn(plane);
    ASSERT_NE(mp, nullptr);
    const std::size_t numVerts = mp->mesh->verts.size();
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);
    EXPECT_EQ(mp->area.radiusScale, 3.0f);
    EXPECT_EQ(mp->area.falloff, 0.5f);
    EXPECT_EQ(mp->area.vertices.size(), numVerts);
    // The display's second circle takes the radius scale, here 3.
    EXPECT_EQ(mp->display->displayAreaScale, 3.0f);  // the second circle, 3 brush radii

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        int mode;
        float radius, falloff;
        const char* message;
    };
    // Accepted ranges: mode 0 to 2, radius 1 to 100 brush radii, falloff 0 to 1. Numbers print in
    // short form, so 101.0f appears as "101" and 0.5f as "0.5".
    const Bad bad[] = {
        {-1, 2.5f, 0.75f, "mode must be 0 (Global), 1 (Local) or 2 (Dynamic), got -1"},
        {3, 2.5f, 0.75f, "mode must be 0 (Global), 1 (Local) or 2 (Dynamic), got 3"},
        {2, nan, 0.75f, "radius must be a finite multiple of the brush radius from 1 to 100, got nan"},
        {2, inf, 0.75f, "radius must be a finite multiple of the brush radius from 1 to 100, got inf"},
        {2, 0.5f, 0.75f, "radius must be a finite multiple of the brush radius from 1 to 100, got 0.5"},
        {2, -2.5f, 0.75f, "radius must be a finite multiple of the brush radius from 1 to 100, got -2.5"},
        {2, 101.0f, 0.75f, "radius must be a finite multiple of the brush radius from 1 to 100, got 101"},
        {2, 2.5f, nan, "falloff must be a finite fraction from 0 to 1, got nan"},
        {2, 2.5f, -0.25f, "falloff must be a finite fraction from 0 to 1, got -0.25"},
        {2, 2.5f, 1.5f, "falloff must be a finite fraction from 0 to 1, got 1.5"},
        {2, 2.5f, -inf, "falloff must be a finite fraction from 0 to 1, got -inf"},
    };
    for (const Bad& b : bad) {
        const OptionsCall c = setArea(b.mode, b.radius, b.falloff);
        // Whole-message equality with the interface and function prefix, unlike the substring
        // checks elsewhere.
        EXPECT_EQ(c.thrown, std::string("VelmoraOptions.SetSimulationArea: ") + b.message);
        EXPECT_EQ(c.result.i, -777);
        // Even when only the falloff is bad, the valid mode given with it is not applied: every
        // value is checked before any is stored.
        EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);
        EXPECT_EQ(mp->area.radiusScale, 3.0f);
        EXPECT_EQ(mp->area.falloff, 0.5f);
    }
    // A short list throws the host's index message, before anything changes.
    EXPECT_EQ(invoke(7, {FPValue::Int(2), FPValue::Float(2.5f)}).thrown,
              "Argument index out of bounds, passed into a MaxSDK::Array::operator[]");
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);

    // Global frees the lists; Dynamic on a built cloth makes them at once; both last across entries.
    ASSERT_EQ(setArea(0, 2.5f, 0.75f).status, FPS_OK);
    EXPECT_TRUE(mp->area.vertices.empty());
    EXPECT_TRUE(mp->area.contributions.empty());
    EXPECT_EQ(mp->display->displayAreaScale, 0.0f);  // Global: the one circle
    // Radius 1 and falloff 1 are accepted, so both of those bounds are inclusive. On a built
    // cloth, Dynamic sizes the lists to every vertex at once, with placed still false.
    ASSERT_EQ(setArea(2, 1.0f, 1.0f).status, FPS_OK);
    EXPECT_EQ(mp->area.vertices.size(), numVerts);
    EXPECT_FALSE(mp->area.placed);
    ip->PopCommandMode();
    // Re-entry keeps the Dynamic mode and its radius, and the new build fills the lists again.
    mp = enterOn(plane);
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Dynamic);
    EXPECT_EQ(mp->area.radiusScale, 1.0f);
    EXPECT_EQ(mp->area.vertices.size(), numVerts);
    ASSERT_EQ(setArea(0, 2.5f, 0.75f).status, FPS_OK);
}

}  // namespace
}  // namespace plugintest

namespace plugintest {
namespace {

// An object that cannot become a triangle mesh.
class NoMeshObject : public Object {
public:
    Class_ID ClassID() const override { return Class_ID(0x7E57, 0x1); }
};

// invoke discards the result and returns the status. refusal turns an out-of-range exception into
// its message, and an empty string means the call did not throw.
class Colliders : public Options {
protected:
    FPStatus invoke(FunctionID id, std::initializer_list<FPValue> args) {
        FPParams p = makeParams(args);
        FPValue result;
        return options->Invoke(id, 0, result, &p);
    }
    // The message of the exception a call throws ("" when it throws none).
    std::string refusal(FunctionID id, std::initializer_list<FPValue> args) {
        try {
            invoke(id, args);
        } catch (const MaxSDK::Util::OutOfRangeException& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Colliders, RefuseWhatTheyCannotUseNamingItAndChangeNothing) {
    ClothMouseProc* mp = enterOn(addPlane(L"cloth", 8));
    ASSERT_NE(mp, nullptr);
    INode* ball = addNode(new SphereObject(3.0f, 12), L"ball");
    // Collision values and one collider are set first. The queries pointer is kept to show that
    // later refusals do not rebuild it.
    ASSERT_EQ(invoke(11, {FPValue::Float(0.25f), FPValue::Float(0.5f)}), FPS_OK);
    ASSERT_EQ(invoke(9, {FPValue::Node(ball)}), FPS_OK);
    const auto queries = mp->colliders.queries;
    ASSERT_NE(queries, nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        float thickness, friction;
        const char* names;
    };
    // Three bad thicknesses (NaN, infinity, negative) and three bad frictions (below 0, above 1,
    // NaN). Each must produce a message naming the field after the function's prefix.
    for (const Bad& b :
         {Bad{nan, 0.1f, "thickness must be a finite number >= 0"},
          Bad{inf, 0.1f, "thickness must be a finite number >= 0"},
          Bad{-0.5f, 0.1f, "thickness must be a finite number >= 0"}, Bad{0.1f, -0.01f, "friction must be in [0, 1]"},
          Bad{0.1f, 1.5f, "friction must be in [0, 1]"}, Bad{0.1f, nan, "friction must be in [0, 1]"}}) {
        const std::string message = refusal(11, {FPValue::Float(b.thickness), FPValue::Float(b.friction)});
        EXPECT_NE(message.find(std::string("VelmoraOptions.SetCollision: ") + b.names), std::string::npos) << message;
    }
    EXPECT_EQ(mp->colliders.thicknessSetting, 0.25f);
    EXPECT_EQ(mp->colliders.friction, 0.5f);

    // Made first, so that it cannot take the deleted node's memory (a pointer is all the call gets).
    INode* noMesh = addNode(new NoMeshObject, L"nomesh");
    INode* gone = addPlane(L"gone");
    ASSERT_TRUE(ip->DeleteNode(gone));
    struct BadNode {
        INode* node;
        const char* says;
    };
    // A null node, a deleted node, the brush's own working node, and a node without a mesh are
    // each refused with their own text.
    for (const BadNode& b :
         {BadNode{nullptr, "node must be a node of the scene"}, BadNode{gone, "node must be a node of the scene"},
          BadNode{ip->GetINodeByName(L"cloth"), "node must be another node than the one the brush works on"},
          BadNode{noMesh, "node must have a mesh, \"nomesh\" has none"}}) {
        const std::string message = refusal(9, {FPValue::Node(b.node)});
        EXPECT_NE(message.find(std::string("VelmoraOptions.AddCollider: ") + b.says), std::string::npos) << message;
    }
    // Collider nodes are kept as handles, and only the ball's is there after all the refusals.
    EXPECT_EQ(mp->colliders.nodes, std::vector<ULONG>{ball->GetHandle()});
    EXPECT_EQ(mp->colliders.queries, queries);  // not even rebuilt
}

TEST_F(Colliders, AddKeepsTheNodesObjectOnceAndClearEmptiesTheList) {
    ClothMouseProc* mp = enterOn(addPlane(L"cloth", 8));
    ASSERT_NE(mp, nullptr);
    Object* sphere = new SphereObject(3.0f, 12);
    INode* ball = addNode(sphere, L"ball");
    INode* sheet = addPlane(L"sheet");
    // The ball is added twice but listed once, in the order of first addition.
    for (INode* n : {ball, sheet, ball}) ASSERT_EQ(invoke(9, {FPValue::Node(n)}), FPS_OK);
    EXPECT_EQ(ball->GetObjectRef(), sphere);  // still the primitive: entering the mode would replace it
    EXPECT_EQ(mp->colliders.nodes, (std::vector<ULONG>{ball->GetHandle(), sheet->GetHandle()}));
    ASSERT_NE(mp->colliders.queries, nullptr);
    // previous holds one entry per cloth vertex.
    EXPECT_EQ(mp->colliders.previous.size(), static_cast<size_t>(mp->mesh->getNumVerts()));

    // A new entry reads the colliders again, dropping a deleted one and the new working node.
    ip->PopCommandMode();
    // With the ball deleted and the sheet now the working node, the new entry finds no usable
    // collider, so the list, queries and previous are all empty.
    ASSERT_TRUE(ip->DeleteNode(ball));
    mp = enterOn(sheet);
    ASSERT_NE(mp, nullptr);
    EXPECT_TRUE(mp->colliders.nodes.empty());
    EXPECT_EQ(mp->colliders.queries, nullptr);
    EXPECT_TRUE(mp->colliders.previous.empty());

    // The old cloth is now just another node, so it is accepted as a collider. ClearColliders then
    // empties all three again.
    ASSERT_EQ(invoke(9, {FPValue::Node(ip->GetINodeByName(L"cloth"))}), FPS_OK);
    ASSERT_NE(mp->colliders.queries, nullptr);
    ASSERT_EQ(invoke(10, {}), FPS_OK);
    EXPECT_TRUE(mp->colliders.nodes.empty());
    EXPECT_EQ(mp->colliders.queries, nullptr);
    EXPECT_TRUE(mp->colliders.previous.empty());
}

// The working node deleted after the build leaves the brush pointing at a mesh that is gone: the
// collider functions must not read it (ASan sees it if they do).
TEST_F(Colliders, WorkAfterTheWorkingNodeIsDeleted) {
    ClothMouseProc* mp = enterOn(addPlane(L"cloth", 8));
    ASSERT_NE(mp, nullptr);
    INode* ball = addNode(new SphereObject(3.0f, 12), L"ball");
    // The collider is added while the cloth exists. After the cloth is deleted, SetCollision, a
    // second AddCollider and ClearColliders must all still succeed.
    ASSERT_EQ(invoke(9, {FPValue::Node(ball)}), FPS_OK);
    ASSERT_TRUE(ip->DeleteNode(ip->GetINodeByName(L"cloth")));
    ASSERT_EQ(invoke(11, {FPValue::Float(0.2f), FPValue::Float(0.0f)}), FPS_OK);
    ASSERT_EQ(invoke(9, {FPValue::Node(ball)}), FPS_OK);
    EXPECT_NE(mp->colliders.queries, nullptr);
    EXPECT_TRUE(mp->colliders.previous.empty());  // nothing to size them for
    ASSERT_EQ(invoke(10, {}), FPS_OK);
}

// An area and colliders combine, set in either order: the area's vertices are the ones tested.
TEST_F(Colliders, AndASimulationAreaCombineInEitherOrder) {
    ClothMouseProc* mp = enterOn(addPlane(L"cloth", 8));
    ASSERT_NE(mp, nullptr);
    INode* ball = addNode(new SphereObject(3.0f, 12), L"ball");
    const auto setArea = [this](int mode) {
        return refusal(7, {FPValue::Int(mode), FPValue::Float(2.5f), FPValue::Float(0.75f)});
    };
    ASSERT_EQ(invoke(9, {FPValue::Node(ball)}), FPS_OK);
    // Comparing with "" makes an unexpected refusal print its message in the failure.
    ASSERT_EQ(setArea(1), "");
    EXPECT_EQ(mp->area.mode, SimulationAreaMode::Local);
    EXPECT_EQ(mp->colliders.nodes.size(), 1u);
    ASSERT_EQ(invoke(10, {}), FPS_OK);
    ASSERT_EQ(setArea(2), "");
    // Adding the collider after a Dynamic area is set gives the same single node, and the area's
    // fade list is still filled.
    ASSERT_EQ(invoke(9, {FPValue::Node(ball)}), FPS_OK);
    EXPECT_EQ(mp->colliders.nodes.size(), 1u);
    EXPECT_FALSE(mp->area.fade.empty());  // the area's lists are ready for the next press
    ASSERT_EQ(setArea(0), "");
    ASSERT_EQ(invoke(10, {}), FPS_OK);
}

}  // namespace
}  // namespace plugintest
