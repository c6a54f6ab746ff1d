/*
 * Tests how the panel exchanges settings with the host's Velmora and VelmoraOptions
 * function-publishing interfaces, in both directions. A FakeVelmora or FakeVelmoraOptions built
 * inside a test registers the interface, so sendSettings, startBrush and sendExactSolver find it,
 * and each call they dispatch is recorded in the fake's public fields for the test to inspect.
 * When no fake exists, the functions must fail with an error that names the missing interface. The
 * script-side tests go the other way: they pass host::CallArgs to recordScriptCall or
 * recordExactSolverCall and check which fields of PanelSettings, or which flag, change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "sdk/FunctionPublishing.h"
#include "viewer/VelmoraSettings.h"

namespace velmora::viewer {
namespace {

// A stand-in "Velmora" interface that records what it is given. `reversedV2` declares
// SetSettingsV2's parameters in reverse order, to show that values go by name, not by position.
class FakeVelmora : public FPInterfaceDesc {
public:
    // Declares four functions with ids 0 to 3; _dispatch_fn records these ids, so DoOperation is 1
    // and SetSettings is 2, as the assertions below expect. SetSettingsV2's ten parameters go into
    // a vector first so that they can be reversed before they are appended.
    explicit FakeVelmora(bool reversedV2 = false)
        : FPInterfaceDesc(Interface_ID(0x4C0D426F, 0x4DF62190), L"Velmora", 0, nullptr, FP_CORE) {
        AppendFunction(0, L"AssignWorkingNode", 0, TYPE_bool, 0, {{L"node", 0, TYPE_INODE}});
        AppendFunction(1, L"DoOperation", 0, TYPE_bool, 0, {});
        AppendFunction(2, L"SetSettings", 0, TYPE_bool, 0,
                       {{L"iterations", 0, TYPE_INT},
                        {L"moveStrength", 0, TYPE_FLOAT},
                        {L"damping", 0, TYPE_FLOAT},
                        {L"plasticity", 0, TYPE_FLOAT},
                        {L"bendiness", 0, TYPE_FLOAT}});
        std::vector<FPParamDef> v2 = {{L"useVCMask", 0, TYPE_BOOL},       {L"gravityEnabled", 0, TYPE_BOOL},
                                      {L"pressureEnabled", 0, TYPE_BOOL}, {L"gravity", 0, TYPE_FLOAT},
                                      {L"pressure", 0, TYPE_FLOAT},       {L"groundCollision", 0, TYPE_BOOL},
                                      {L"maskVal", 0, TYPE_FLOAT},        {L"maskBlurStrength", 0, TYPE_FLOAT},
                                      {L"clothStrength", 0, TYPE_FLOAT},  {L"directionalExpand", 0, TYPE_BOOL}};
        // Reversed, directionalExpand comes first and useVCMask last, so a sender that filled
        // values by position would put each one in the wrong slot.
        if (reversedV2) std::reverse(v2.begin(), v2.end());
        AppendFunction(3, L"SetSettingsV2", 0, TYPE_bool, 0, v2);
    }
    // Function ids in the order they were dispatched; stays empty when sendSettings refuses a
    // value.
    std::vector<FunctionID> calls;
    // Holds only the latest call's parameters, in declared order; cleared on each dispatch.
    std::vector<FPValue> lastParams;
    // Returned by every dispatch; FPS_FAIL makes the sender report a failed call.
    FPStatus answer = FPS_OK;
    // Throws before anything is recorded, to check that the exception's text reaches the error
    // string.
    bool throwOnCall = false;

protected:
    // Records the function id and every parameter, then returns answer; the time and result
    // arguments are ignored.
    FPStatus _dispatch_fn(FunctionID fid, TimeValue, FPValue&, FPParams* p) override {
        if (throwOnCall) throw std::runtime_error("boom");
        calls.push_back(fid);
        lastParams.clear();
        for (int i = 0; i < p->params.length(); ++i) lastParams.push_back(p->params[i]);
        return answer;
    }
};

// SetSettings carries the first five panel fields: iterations as TYPE_INT and the other four as
// TYPE_FLOAT, each compared exactly with the value that was set.
TEST(VelmoraSettings, SetSettingsSendsTheFirstFiveInDeclaredTypes) {
    FakeVelmora fp;
    ASSERT_TRUE(fp.IsRegistered());
    PanelSettings s;
    s.iterations = 7;
    s.moveStrength = 2.5f;
    s.damping = 0.5f;
    s.plasticity = 0.25f;
    s.bendiness = 3.0f;
    std::string error;
    ASSERT_TRUE(sendSettings(s, SettingsFunction::SetSettings, error)) << error;
    ASSERT_EQ(fp.calls, std::vector<FunctionID>{2});
    ASSERT_EQ(fp.lastParams.size(), 5u);
    EXPECT_EQ(fp.lastParams[0].type, TYPE_INT);
    EXPECT_EQ(fp.lastParams[0].i, 7);
    const float floats[] = {2.5f, 0.5f, 0.25f, 3.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fp.lastParams[static_cast<size_t>(k + 1)].type, TYPE_FLOAT);
        EXPECT_EQ(fp.lastParams[static_cast<size_t>(k + 1)].f, floats[k]) << "sent exactly, never clamped";
    }
}

// The panel keeps to the host's ranges: a value outside one is refused with the range and
// nothing is sent; the bounds themselves go through.
TEST(VelmoraSettings, ValuesOutsideTheHostsRangesAreNotSent) {
    FakeVelmora fp;
    // Each case changes one field of a default PanelSettings and gives the exact error expected,
    // which quotes the range and the refused value.
    struct Case {
        const char* name;
        void (*set)(PanelSettings&);
        SettingsFunction function;
        const char* message;
    };
    const Case cases[] = {
        {"damping 2",
         [](PanelSettings& s) {
             s.damping = 2.0f;
         },
         SettingsFunction::SetSettings, "Velmora.SetSettings: damping must be in [0, 1], got 2"},
        {"iterations 501",
         [](PanelSettings& s) {
             s.iterations = 501;
         },
         SettingsFunction::SetSettings, "Velmora.SetSettings: iterations must be in [0, 500], got 501"},
        {"bendiness -5",
         [](PanelSettings& s) {
             s.bendiness = -5.0f;
         },
         SettingsFunction::SetSettings, "Velmora.SetSettings: bendiness must be in [0, 10], got -5"},
        {"maskVal 5",
         [](PanelSettings& s) {
             s.maskVal = 5.0f;
         },
         SettingsFunction::SetSettingsV2, "Velmora.SetSettingsV2: maskVal must be in [0, 1], got 5"},
        {"pressure 1e30",
         [](PanelSettings& s) {
             // A large float appears in the expected message in exponent form, 1e+30.
             s.pressure = 1e30f;
         },
         SettingsFunction::SetSettingsV2, "Velmora.SetSettingsV2: pressure must be in [-100, 100], got 1e+30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelSettings s;
        c.set(s);
        std::string error;
        EXPECT_FALSE(sendSettings(s, c.function, error));
        EXPECT_EQ(error, c.message);
        // All cases share one fp, so an empty calls list shows that no case reached dispatch.
        EXPECT_TRUE(fp.calls.empty());
    }
    // Values sitting exactly on the bounds (500 iterations, damping 1, bendiness 0, pressure and
    // moveStrength -100) are accepted by both functions.
    PanelSettings bounds;
    bounds.iterations = 500;
    bounds.damping = 1.0f;
    bounds.bendiness = 0.0f;
    bounds.pressure = -100.0f;
    bounds.moveStrength = -100.0f;
    std::string error;
    EXPECT_TRUE(sendSettings(bounds, SettingsFunction::SetSettings, error)) << error;
    EXPECT_TRUE(sendSettings(bounds, SettingsFunction::SetSettingsV2, error)) << error;
}

// Runs with both declaration orders; the check finds each sent value by its declared name, so it
// passes only if the sender matches values to parameters by name.
TEST(VelmoraSettings, SetSettingsV2GoesByParameterName) {
    for (bool reversed : {false, true}) {
        FakeVelmora fp(reversed);
        PanelSettings s;
        s.useVCMask = false;
        s.gravityEnabled = true;
        s.gravity = 9.0f;
        s.pressure = 2.0f;
        s.maskVal = 0.0f;
        s.clothStrength = 0.5f;
        s.directionalExpand = true;
        std::string error;
        ASSERT_TRUE(sendSettings(s, SettingsFunction::SetSettingsV2, error)) << error;
        ASSERT_EQ(fp.lastParams.size(), 10u);
        const FPFunctionDef* def = fp.FindFunction(L"SetSettingsV2");
        // maskBlurStrength, pressureEnabled and groundCollision are not set above, so their
        // expected 1, 0 and 0 are the PanelSettings defaults.
        const struct {
            const wchar_t* name;
            float value;  // BOOL parameters: 0 or 1
        } expected[] = {{L"useVCMask", 0},        {L"gravityEnabled", 1},   {L"pressureEnabled", 0},
                        {L"gravity", 9},          {L"pressure", 2},         {L"groundCollision", 0},
                        {L"maskVal", 0},          {L"maskBlurStrength", 1}, {L"clothStrength", 0.5f},
                        {L"directionalExpand", 1}};
        for (size_t i = 0; i < def->params.size(); ++i) {
            const FPValue& v = fp.lastParams[i];
            EXPECT_EQ(v.type, def->params[i].type);
            for (const auto& e : expected) {
                if (def->params[i].internalName != e.name) continue;
                // BOOL values are read from the integer member, so true and false compare as 1 and
                // 0.
                const float got = v.type == TYPE_FLOAT ? v.f : static_cast<float>(v.i);
                EXPECT_EQ(got, e.value) << i;
            }
        }
    }
}

// With no interface registered, sendSettings and startBrush both fail and the error names the
// interface in quotes. With one registered, an FPS_FAIL answer and a thrown exception both return
// false, with text that names the function or carries the exception's message.
TEST(VelmoraSettings, FailuresAreReportedNotHidden) {
    std::string error;
    EXPECT_FALSE(sendSettings(PanelSettings{}, SettingsFunction::SetSettings, error));
    EXPECT_NE(error.find("\"Velmora\""), std::string::npos) << error;
    EXPECT_FALSE(startBrush(error));

    FakeVelmora fp;
    fp.answer = FPS_FAIL;
    error.clear();
    EXPECT_FALSE(sendSettings(PanelSettings{}, SettingsFunction::SetSettings, error));
    EXPECT_NE(error.find("Velmora.SetSettings"), std::string::npos) << error;
    fp.answer = FPS_OK;
    fp.throwOnCall = true;
    error.clear();
    EXPECT_FALSE(startBrush(error));
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
    fp.throwOnCall = false;
    // The same error string is reused here; startBrush must now succeed and dispatch DoOperation,
    // id 1.
    EXPECT_TRUE(startBrush(error));
    EXPECT_EQ(fp.calls.back(), 1);
}

// Builds Number-kind and Bool-kind script arguments for the recording tests.
host::ScriptValue number(double v) {
    host::ScriptValue s;
    s.kind = host::ScriptValue::Kind::Number;
    s.number = v;
    return s;
}
host::ScriptValue boolean(bool v) {
    host::ScriptValue s;
    s.kind = host::ScriptValue::Kind::Bool;
    s.boolean = v;
    return s;
}

// The fake declares SetSettingsV2 in reverse, so positional script arguments are matched to names
// in that reversed order; SetSettings keeps its normal order.
TEST(VelmoraSettings, ScriptCallsAreRecordedByName) {
    FakeVelmora fp(true);
    PanelSettings s;
    host::CallArgs call;
    call.interfaceName = "Velmora";
    call.functionName = "SetSettings";
    call.args = {number(12), number(40), number(0.9), number(0.2), number(0.3)};
    EXPECT_TRUE(recordScriptCall(s, call));
    EXPECT_EQ(s.iterations, 12);
    EXPECT_EQ(s.moveStrength, 40.0f);
    EXPECT_EQ(s.bendiness, 0.3f);
    // Reversed declaration: the first argument is directionalExpand, the last useVCMask.
    call.functionName = "SetSettingsV2";
    // Traced through the reversed order: 2 goes to directionalExpand (non-zero, so true), 0.5 to
    // clothStrength, 0 to maskBlurStrength, 0.25 to maskVal, true to groundCollision, 3 to
    // pressure, 4 to gravity, false to pressureEnabled, true to gravityEnabled, and false to
    // useVCMask.
    call.args = {number(2), number(0.5), number(0.0),    number(0.25),  boolean(true),
                 number(3), number(4),   boolean(false), boolean(true), boolean(false)};
    EXPECT_TRUE(recordScriptCall(s, call));
    EXPECT_TRUE(s.directionalExpand) << "a non-zero number is true";
    EXPECT_EQ(s.clothStrength, 0.5f);
    EXPECT_EQ(s.maskVal, 0.25f);
    EXPECT_TRUE(s.groundCollision);
    EXPECT_EQ(s.pressure, 3.0f);
    EXPECT_EQ(s.gravity, 4.0f);
    EXPECT_FALSE(s.pressureEnabled);
    EXPECT_TRUE(s.gravityEnabled);
    EXPECT_FALSE(s.useVCMask);

    // A call to another interface, or to a function that carries no settings, is not recorded and
    // must leave every field unchanged.
    const PanelSettings before = s;
    call.interfaceName = "Other";
    EXPECT_FALSE(recordScriptCall(s, call));
    call.interfaceName = "Velmora";
    call.functionName = "DoOperation";
    EXPECT_FALSE(recordScriptCall(s, call));
    EXPECT_EQ(s, before);
}

// A stand-in "VelmoraOptions" interface with its one switch.
class FakeVelmoraOptions : public FPInterfaceDesc {
public:
    // Declares one function, SetExactSolver, with id 0 and a single BOOL parameter.
    FakeVelmoraOptions()
        : FPInterfaceDesc(Interface_ID(0x4C0D4270, 0x4DF62191), L"VelmoraOptions", 0, nullptr, FP_CORE) {
        AppendFunction(0, L"SetExactSolver", 0, TYPE_bool, 0, {{L"exact", 0, TYPE_BOOL}});
    }
    std::vector<FPValue> received;
    FPStatus answer = FPS_OK;

protected:
    // Keeps the first parameter of each call; the id is not checked because only one function
    // exists.
    FPStatus _dispatch_fn(FunctionID, TimeValue, FPValue&, FPParams* p) override {
        received.push_back(p->params[0]);
        return answer;
    }
};

TEST(VelmoraSettings, ExactSolverSwitchGoesThroughVelmoraOptions) {
    std::string error;
    EXPECT_FALSE(sendExactSolver(true, error));
    EXPECT_NE(error.find("\"VelmoraOptions\""), std::string::npos) << error;

    FakeVelmoraOptions fp;
    for (bool exact : {true, false}) {
        error.clear();
        ASSERT_TRUE(sendExactSolver(exact, error)) << error;
        EXPECT_EQ(fp.received.back().type, TYPE_BOOL);
        EXPECT_EQ(fp.received.back().i, exact ? 1 : 0);
    }
    fp.answer = FPS_FAIL;
    EXPECT_FALSE(sendExactSolver(true, error));
    EXPECT_NE(error.find("VelmoraOptions.SetExactSolver"), std::string::npos) << error;
}

TEST(VelmoraSettings, ExactSolverScriptCallsAreRecorded) {
    struct Case {
        const char* name;
        host::CallArgs call;
        bool recorded;
        bool exact;
    };
    // A number acts as a flag by being non-zero. A call with no argument, or a call to another
    // interface, returns false and leaves exact at its starting value.
    const Case cases[] = {
        {"true", {"VelmoraOptions", "SetExactSolver", {boolean(true)}}, true, true},
        {"false", {"VelmoraOptions", "SetExactSolver", {boolean(false)}}, true, false},
        {"number", {"VelmoraOptions", "SetExactSolver", {number(2.0)}}, true, true},
        {"zero", {"VelmoraOptions", "SetExactSolver", {number(0.0)}}, true, false},
        {"no argument", {"VelmoraOptions", "SetExactSolver", {}}, false, true},
        {"other function", {"Velmora", "SetExactSolver", {boolean(false)}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Because exact starts at true, the false and zero cases must actively clear it.
        bool exact = true;
        EXPECT_EQ(recordExactSolverCall(exact, c.call), c.recorded);
        EXPECT_EQ(exact, c.exact);
    }
}

// settingNames lists all fifteen panel fields, from iterations to directionalExpand, which is the
// last SetSettingsV2 parameter in its normal order.
TEST(VelmoraSettings, FifteenNamesInPanelOrder) {
    const auto& names = settingNames();
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "iterations");
    EXPECT_EQ(names.back(), "directionalExpand");
}

}  // namespace
}  // namespace velmora::viewer
