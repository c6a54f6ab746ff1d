// The host's side of the limits, with the built plug-in loaded as the host loads it: the range
// table refuses a setting outside it with its line and changes nothing, a run that had events put
// back ends with one warning, the demo has none, and undo/redo keep the memory flat.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cloth/ClothMouseProc.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "host/SettingRanges.h"
#include "host/TextCodec.h"
#include "sdk/FunctionPublishing.h"
#include "sdk/Hold.h"
#include "sdk/Interface.h"
#include "sdk/ModuleLoader.h"
#include "solver/Solver.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using velmora::host::CommandKind;
using velmora::host::parseScriptLine;
using velmora::host::ScriptRunner;

class HostLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->Reset();
        theHold.ClearHistory();
        std::string error;
        module = LoadPluginModule(std::string(VELMORA_PLUGIN_DIR) + "/Velmora.gup", error);
        ASSERT_NE(module, nullptr) << error;
        dir = fs::temp_directory_path() / ("velmora_host_limits_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        ip->Reset();
        theHold.ClearHistory();
        module.reset();
        fs::remove_all(dir);
    }

    // Runs one script line; the error (empty on success).
    std::string line(ScriptRunner& runner, const std::string& text) {
        velmora::host::ParseResult parsed = parseScriptLine(text);
        if (!parsed.ok) return "parse: " + parsed.error;
        std::string error;
        if (!runner.execute(parsed.command, error)) return error.empty() ? "failed" : error;
        return {};
    }

    // Runs a whole script file; exit code, and what went to the error stream.
    int run(const std::string& script, std::string& err) {
        const fs::path file = dir / "script.vms";
        std::ofstream(file) << script;
        std::ostringstream out, errStream;
        const int code = velmora::host::runScriptFile(*ip, file, {}, out, errStream);
        err = errStream.str();
        return code;
    }

    ClothMouseProc* brush() {
        CommandMode* mode = ip->GetCommandMode();
        if (mode == nullptr) return nullptr;
        int points = 0;
        return static_cast<ClothMouseProc*>(mode->MouseProc(&points));
    }

    Interface* ip = nullptr;
    std::unique_ptr<LoadedModule> module;
    fs::path dir;
};

// Every range names a parameter the plug-in declares, and the iterations stop at the solver's cap.
TEST_F(HostLimits, TheTableNamesDeclaredParametersAndTheIterationCap) {
    for (const velmora::host::SettingRange& r : velmora::host::settingRanges()) {
        SCOPED_TRACE(std::string(r.functionName) + " " + std::string(r.parameter));
        FPInterfaceDesc* iface = GetCOREInterfaceByName(velmora::host::widen(std::string(r.interfaceName)));
        ASSERT_NE(iface, nullptr);
        const FPFunctionDef* fn = iface->FindFunction(velmora::host::widen(std::string(r.functionName)));
        ASSERT_NE(fn, nullptr);
        bool declared = false;
        for (const FPParamDef& p : fn->params)
            declared = declared || p.internalName == velmora::host::widen(std::string(r.parameter));
        EXPECT_TRUE(declared);
        EXPECT_LT(r.low, r.high);
    }
    const velmora::host::SettingRange* iterations =
        velmora::host::findSettingRange("Velmora", "SetSettings", "iterations");
    ASSERT_NE(iterations, nullptr);
    EXPECT_EQ(iterations->high, kMaxSolverIterations);
}

// A value outside the table is refused with the range in the message and the plug-in keeps the
// settings of the previous line; the bounds themselves and every artistic value pass.
TEST_F(HostLimits, ValuesOutsideTheRangesAreRefusedAndChangeNothing) {
    ScriptRunner runner(*ip, dir, std::cout);
    ASSERT_EQ(line(runner, "create plane name:\"p\" width:10 length:10 segments:4"), "");
    ASSERT_EQ(line(runner, "Velmora.DoOperation()"), "");
    ClothMouseProc* mp = brush();
    ASSERT_NE(mp, nullptr);

    const std::string v1 = "Velmora.SetSettings ";
    const std::string v2 = "Velmora.SetSettingsV2 ";
    struct Case {
        std::string text;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {v1 + "2147483647 1 0.95 0.1 0.1",
         "argument 1 (iterations) of Velmora.SetSettings must be in [0, 500], got 2147483647"},
        {v1 + "501 1 0.95 0.1 0.1", "(iterations) of Velmora.SetSettings must be in [0, 500], got 501"},
        {v1 + "-1 1 0.95 0.1 0.1", "(iterations) of Velmora.SetSettings must be in [0, 500], got -1"},
        {v1 + "20 1e30 0.95 0.1 0.1",
         "argument 2 (moveStrength) of Velmora.SetSettings must be in [-100, 100], got 1e30"},
        {v1 + "20 1 2 0.1 0.1", "argument 3 (damping) of Velmora.SetSettings must be in [0, 1], got 2"},
        {v1 + "20 1 -1 0.1 0.1", "(damping) of Velmora.SetSettings must be in [0, 1], got -1"},
        {v1 + "20 1 0.95 1.5 0.1", "(plasticity) of Velmora.SetSettings must be in [0, 1], got 1.5"},
        {v1 + "20 1 0.95 0.1 1e30", "(bendiness) of Velmora.SetSettings must be in [0, 10], got 1e30"},
        {v1 + "20 1 0.95 0.1 -5", "(bendiness) of Velmora.SetSettings must be in [0, 10], got -5"},
        {v2 + "true false false 1e30 1 false 1 1 1 false",
         "(gravity) of Velmora.SetSettingsV2 must be in [-100, 100], got 1e30"},
        {v2 + "true false false 1 -1000 false 1 1 1 false",
         "(pressure) of Velmora.SetSettingsV2 must be in [-100, 100], got -1000"},
        {v2 + "true false false 1 1 false 5 1 1 false", "(maskVal) of Velmora.SetSettingsV2 must be in [0, 1], got 5"},
        {v2 + "true false false 1 1 false -2 1 1 false",
         "(maskVal) of Velmora.SetSettingsV2 must be in [0, 1], got -2"},
        {v2 + "true false false 1 1 false 1 1.5 1 false",
         "(maskBlurStrength) of Velmora.SetSettingsV2 must be in [0, 1], got 1.5"},
        {v2 + "true false false 1 1 false 1 1 1e30 false",
         "(clothStrength) of Velmora.SetSettingsV2 must be in [0, 10], got 1e30"},
        {v2 + "true false false 1 1 false 1 1 -1 false",
         "(clothStrength) of Velmora.SetSettingsV2 must be in [0, 10], got -1"},
        // Accepted: the bounds, iterations 0, negative pressure and gravity, bendiness 0.
        {v1 + "0 -100 0 0 0", ""},
        {v1 + "500 100 1 1 10", ""},
        {v2 + "true true true -100 -2 true 0 0 0 true", ""},
        {v2 + "true true true 100 100 false 1 1 10 false", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BrushSettings before = mp->settings;
        const std::string error = line(runner, c.text);
        if (c.message.empty()) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(std::memcmp(&before, &mp->settings, sizeof before), 0) << "a refused line changed the settings";
    }
}

// A run whose events were put back (the plain formulas on a 48-segment sphere) exits as it would
// and ends with one warning: how many, and the settings in force. A sound run has none.
TEST_F(HostLimits, ARunWithEventsPutBackEndsWithOneWarning) {
    const std::string head =
        "create sphere name:\"ball\" radius:5 segments:48\n"
        "viewport width:400 height:300 eye:[0,0,20] target:[0,0,0] up:[0,1,0] fov:40\n"
        "frame\n"
        "Velmora.SetSettings 20 1 0.95 0.1 0.1\n";
    std::string err;
    ASSERT_EQ(run(head + "VelmoraOptions.SetExactSolver true\nVelmora.DoOperation()\n"
                         "stroke ctrl from:[200,150] to:[260,170] steps:30\n",
                  err),
              0)
        << err;
    EXPECT_NE(err.find("warning: "), std::string::npos) << err;
    EXPECT_NE(err.find(" were put back"), std::string::npos) << err;
    EXPECT_NE(err.find("Velmora.SetSettings 20 1 0.95 0.1 0.1; Velmora.SetSettingsV2 defaults; "
                       "VelmoraOptions.SetExactSolver true"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("warning", err.find("warning") + 1), std::string::npos) << "one warning only: " << err;

    ip->Reset();
    theHold.ClearHistory();
    ASSERT_EQ(run(head + "VelmoraOptions.SetExactSolver false\nVelmora.DoOperation()\n"
                         "stroke ctrl from:[200,150] to:[260,170] steps:30\n",
                  err),
              0)
        << err;
    EXPECT_EQ(err, "");
}

// The demo, run as the README runs it (from a copy), puts back no event.
TEST_F(HostLimits, TheDemoPutsBackNoEvent) {
    fs::create_directories(dir / "examples");
    fs::create_directories(dir / "out");  // the host creates no folders; scripts/demo.sh makes this one
    fs::copy_file(VELMORA_DEMO_SCRIPT, dir / "examples" / "demo.vms");
    std::ostringstream out, err;
    ASSERT_EQ(velmora::host::runScriptFile(*ip, dir / "examples" / "demo.vms", {}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
}

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 100,000 undo/redo pairs of a stroke keep the window's draw-call record to one redraw and the
// process's memory flat (it grew by 4.4 KB a pair, 444 MB in all, when the record was cleared only
// after mouse events).
TEST_F(HostLimits, UndoRedoPairsKeepMemoryFlat) {
    ScriptRunner runner(*ip, dir, std::cout);
    for (const char* text : {"create plane name:\"p\" width:10 length:10 segments:4",
                             "viewport width:200 height:150 eye:[0,0,20] target:[0,0,0] up:[0,1,0] fov:40",
                             "Velmora.DoOperation()", "stroke from:[100,75] to:[110,75] steps:2"}) {
        ASSERT_EQ(line(runner, text), "") << text;
    }
    ASSERT_EQ(theHold.UndoCount(), 1) << "the stroke made no undo entry";
    const auto undo = parseScriptLine("undo").command;
    const auto redo = parseScriptLine("redo").command;
    ASSERT_EQ(undo.kind, CommandKind::Undo);
    std::string error;
    const auto pairs = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(runner.execute(undo, error)) << error;
            ASSERT_TRUE(runner.execute(redo, error)) << error;
        }
    };
    pairs(1000);  // the allocator settles
    const long before = residentKilobytes();
    pairs(100000);
    const long grown = residentKilobytes() - before;
    EXPECT_LE(ip->GetActiveViewExp().getGW()->calls().size(), 16u) << "the record holds more than the last redraw";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer's allocator holds freed memory back on purpose: only the plain build measures.
    EXPECT_LE(grown, 8 * 1024) << "kB grown over 100,000 pairs";
#else
    (void)grown;
#endif
}

// A long run of strokes keeps the newest undo levels only: each stroke's snapshot of the cloth
// would otherwise stay for the whole session.
TEST_F(HostLimits, StrokesKeepAtMostTheHostsUndoLevels) {
    ScriptRunner runner(*ip, dir, std::cout);
    for (const char* text :
         {"create plane name:\"p\" width:10 length:10 segments:4",
          "viewport width:200 height:150 eye:[0,0,20] target:[0,0,0] up:[0,1,0] fov:40", "Velmora.DoOperation()"}) {
        ASSERT_EQ(line(runner, text), "") << text;
    }
    for (int i = 0; i < Hold::kUndoLevels + 30; ++i) {
        ASSERT_EQ(line(runner, i % 2 == 0 ? "stroke from:[100,75] to:[104,75] steps:1"
                                          : "stroke from:[104,75] to:[100,75] steps:1"),
                  "");
    }
    EXPECT_EQ(theHold.UndoCount(), Hold::kUndoLevels);
    int undone = 0;
    while (theHold.Undo()) ++undone;
    EXPECT_EQ(undone, Hold::kUndoLevels);
}

}  // namespace
}  // namespace reliability
