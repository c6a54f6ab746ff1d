// The script runner in process, without plug-ins: a failing line leaves the host as it was, and a
// published function's exception or bad status becomes the line's error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "sdk/FunctionPublishing.h"
#include "sdk/Interface.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// A core interface whose functions fail in the two ways a published function can.
class FailingInterface : public FPInterfaceDesc {
public:
    // Declares three functions with ids 0 to 2, matched by _dispatch_fn; Takes declares an int
    // count and a BOOL on. The tests construct it before running lines that name "Failing", and
    // those lines reach it.
    FailingInterface() : FPInterfaceDesc(Interface_ID(0x1234, 0x5678), L"Failing", 0, nullptr, FP_CORE) {
        AppendFunction(0, L"Throws", 0, TYPE_bool, 0, {});
        AppendFunction(1, L"BadStatus", 0, TYPE_bool, 0, {});
        AppendFunction(2, L"Takes", 0, TYPE_bool, 0, {{L"count", 0, TYPE_INT}, {L"on", 0, TYPE_BOOL}});
    }
    // Counts every dispatch, so a test can show that a refused line never reached the function.
    int calls = 0;
    int lastCount = 0, lastOn = 0;

protected:
    // Id 0 throws, id 1 returns a non-OK status, and any other id records both parameters as ints:
    // "2" for the BOOL stays 2, and "true" becomes 1.
    FPStatus _dispatch_fn(FunctionID fid, TimeValue, FPValue&, FPParams* p) override {
        ++calls;
        if (fid == 0) throw MaxSDK::Util::OutOfRangeException(MaxSDK::kArrayOutOfBoundsMessage);
        if (fid == 1) return FPS_NO_SUCH_FUNCTION;
        lastCount = p->params[0].i;
        lastOn = p->params[1].i;
        return FPS_OK;
    }
};

// Functions of every result type, answering fixed values.
class AnsweringInterface : public FPInterfaceDesc {
public:
    // One function per result type; Tiny also returns a float, but one whose shortest text needs
    // an exponent.
    AnsweringInterface() : FPInterfaceDesc(Interface_ID(0x1235, 0x5679), L"Answers", 0, nullptr, FP_CORE) {
        AppendFunction(0, L"Int", 0, TYPE_INT, 0, {});
        AppendFunction(1, L"Float", 0, TYPE_FLOAT, 0, {});
        AppendFunction(2, L"Bool", 0, TYPE_bool, 0, {});
        AppendFunction(3, L"Void", 0, TYPE_VOID, 0, {});
        AppendFunction(4, L"Tiny", 0, TYPE_FLOAT, 0, {});
    }

protected:
    // The bool case sets type and i directly; the Void case leaves the result untouched.
    FPStatus _dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams*) override {
        switch (fid) {
            case 0:
                result = FPValue::Int(-42);
                break;
            case 1:
                result = FPValue::Float(0.1f);
                break;
            case 2:
                result.type = TYPE_bool;
                result.i = 1;
                break;
            case 3:
                break;
            default:
                // The smallest normal float, whose shortest round-trip text is 1.1754944e-38.
                result = FPValue::Float(1.17549435e-38f);
                break;
        }
        return FPS_OK;
    }
};

// Each test starts from a reset core interface and an empty folder; TearDown resets again, so
// nodes and files from one test don't reach the next.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        ip.Reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        ip.Reset();
        fs::remove_all(dir);
    }
    // Mirrors the script path: a parse error becomes the line's error and nothing executes.
    bool run(const std::string& line, std::string& error) {
        const ParseResult r = parseScriptLine(line);
        if (!r.ok) {
            error = r.error;
            return false;
        }
        return runner.execute(r.command, error);
    }
    void ok(const std::string& line) {
        std::string error;
        ASSERT_TRUE(run(line, error)) << line << ": " << error;
    }

    // Members initialise in declaration order, and runner is built from ip, dir and out, so it
    // must stay declared after them.
    Interface& ip = *GetCOREInterface();
    // The process id in the folder name keeps test processes running at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("velmora_runner_test_" + std::to_string(getpid()));
    std::ostringstream out;
    ScriptRunner runner{ip, dir, out};
};

TEST_F(Runner, PublishedFunctionFailuresAreErrorsOfTheLine) {
    FailingInterface iface;
    std::string error;
    EXPECT_FALSE(run("Failing.Throws()", error));
    EXPECT_EQ(error, std::string("Failing.Throws failed: ") + MaxSDK::kArrayOutOfBoundsMessage);
    EXPECT_FALSE(run("Failing.BadStatus()", error));
    // The status value FPS_NO_SUCH_FUNCTION appears in the message as its number, -1.
    EXPECT_EQ(error, "Failing.BadStatus failed with status -1");
    ok("Failing.Takes -7 2");
    EXPECT_EQ(iface.lastCount, -7);
    EXPECT_EQ(iface.lastOn, 2);
    ok("Failing.Takes 3 true");
    EXPECT_EQ(iface.lastOn, 1);
    // "2.5" is no integer for the BOOL parameter and "3" alone is one argument short; both are
    // refused before dispatch.
    const int before = iface.calls;
    EXPECT_FALSE(run("Failing.Takes 3 2.5", error));
    EXPECT_FALSE(run("Failing.Takes 3", error));
    EXPECT_EQ(iface.calls, before) << "a line refused for its arguments calls nothing";
}

TEST_F(Runner, FailedLoadLeavesTheSceneAsItWas) {
    ok("create plane name:\"grid\" segments:2");
    ok("create sphere name:\"ball\" segments:8");
    // The header declares 2000000000 vertices but the body holds one, so the load must fail
    // partway.
    std::ofstream(dir / "short.ply") << "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\n"
                                        "property float y\nproperty float z\nend_header\n0 0 0\n";
    std::string error;
    EXPECT_FALSE(run("load \"short.ply\"", error));
    EXPECT_NE(error.find("short.ply"), std::string::npos) << error;
    // Two nodes remain and "ball", the last created, is still the only selection, so the failed
    // load changed neither the scene nor the selection.
    EXPECT_EQ(ip.GetNodes().size(), 2u);
    ASSERT_EQ(ip.GetSelNodeCount(), 1);
    EXPECT_EQ(std::wstring(ip.GetSelNode(0)->GetName()), L"ball");
}

// Naming a missing node refuses the whole select or delete, so the selection stays on "b", the
// last node created.
TEST_F(Runner, FailedSelectAndDeleteChangeNothing) {
    ok("create plane name:\"a\" segments:2");
    ok("create plane name:\"b\" segments:2");
    std::string error;
    EXPECT_FALSE(run("select \"a\" \"zzz\"", error));
    ASSERT_EQ(ip.GetSelNodeCount(), 1);
    EXPECT_EQ(std::wstring(ip.GetSelNode(0)->GetName()), L"b");
    EXPECT_FALSE(run("delete \"a\" \"zzz\"", error));
    EXPECT_EQ(ip.GetNodes().size(), 2u);
    // With both names found, the selection follows their written order: "b" first.
    ok("select \"b\" \"a\"");
    ASSERT_EQ(ip.GetSelNodeCount(), 2);
    EXPECT_EQ(std::wstring(ip.GetSelNode(0)->GetName()), L"b");
    ok("delete \"a\"");
    EXPECT_EQ(ip.GetNodes().size(), 1u);
}

// The defaults are 800x600, eye (0,-10,0) and fov 45; each option changes only its own field.
TEST_F(Runner, ViewportOptionsSetOnlyThemselves) {
    ViewExp& vp = ip.GetActiveViewExp();
    EXPECT_EQ(vp.width, 800);
    EXPECT_EQ(vp.height, 600);
    EXPECT_EQ(vp.eye, Point3(0.0f, -10.0f, 0.0f));
    EXPECT_EQ(vp.fovDegrees, 45.0f);
    ok("viewport width:320");
    EXPECT_EQ(vp.width, 320);
    EXPECT_EQ(vp.height, 600);
    EXPECT_EQ(vp.eye, Point3(0.0f, -10.0f, 0.0f));
    // ortho switches to orthographic but keeps the stored fov; a later fov switches back to
    // perspective.
    ok("viewport ortho:7");
    EXPECT_FALSE(vp.perspective);
    EXPECT_EQ(vp.orthoHeight, 7.0f);
    EXPECT_EQ(vp.fovDegrees, 45.0f);
    ok("viewport eye:[1,2,3]");
    EXPECT_FALSE(vp.perspective);
    ok("viewport fov:30");
    EXPECT_TRUE(vp.perspective);
    EXPECT_EQ(vp.fovDegrees, 30.0f);
    EXPECT_EQ(vp.eye, Point3(1.0f, 2.0f, 3.0f));
    std::string error;
    // The target here coincides with the eye set earlier; the refused line leaves width at 320, so
    // none of its options were applied.
    EXPECT_FALSE(run("viewport width:100 target:[1,2,3]", error));
    EXPECT_EQ(vp.width, 320) << "a refused viewport line sets nothing";
}

// The box's centre is (0,0,1), and its half-diagonal is sqrt(1+1+1) = sqrt(3). The eye looked
// along +y from (0,-10,5), so after frame it sits 2*sqrt(3) back along that axis: (0, -3.464, 1).
TEST_F(Runner, FrameFitsTheSelectionsBoundingSphere) {
    ok("create box name:\"b\" width:2 length:2 height:2 segments:1");  // box from (-1,-1,0) to (1,1,2)
    ok("viewport eye:[0,-10,5] target:[0,0,5] up:[0,0,1] fov:60 width:600 height:600");
    ok("frame");
    ViewExp& vp = ip.GetActiveViewExp();
    EXPECT_EQ(vp.target, Point3(0.0f, 0.0f, 1.0f));
    const float r = std::sqrt(3.0f);
    // View direction kept; the sphere of radius sqrt(3) fills the 60 degree view: distance r / sin(30).
    EXPECT_NEAR(vp.eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(vp.eye.y, -2.0f * r, 1e-4f);
    EXPECT_NEAR(vp.eye.z, 1.0f, 1e-5f);
    // A wide window: the vertical field is the tighter one; a tall window: the horizontal one.
    ok("viewport width:300");
    ok("frame");
    // 0.5236 is 30 degrees in radians. At 300x600 the horizontal half-angle is atan(0.5*tan 30),
    // about 16.1 degrees, so the distance grows to about 1.732/0.2774, roughly 6.25.
    const float halfH = std::atan(0.5f * std::tan(0.5236f));
    EXPECT_NEAR((vp.eye - vp.target).Length(), r / std::sin(halfH), 1e-3f);
    ok("viewport ortho:1 width:600");
    ok("frame");
    // In orthographic view the height becomes the sphere's diameter, 2*sqrt(3), about 3.46, at a
    // square 600x600.
    EXPECT_NEAR(vp.orthoHeight, 2.0f * r, 1e-5f);
}

// After print, save and render, the node still holds a sphere object, so these commands don't turn
// it into a mesh.
TEST_F(Runner, PrimitiveStaysAPrimitiveThroughSavePrintAndRender) {
    ok("create sphere name:\"s\" radius:2 segments:12");
    ok("print");
    ok("save \"s.ply\"");
    ok("render \"s.png\"");
    EXPECT_EQ(ip.GetINodeByName(L"s")->GetObjectRef()->ClassID(), sphereObjectClassID);
    EXPECT_TRUE(fs::exists(dir / "s.ply"));
    EXPECT_TRUE(fs::exists(dir / "s.png"));
    // rfind with position 0 matches only at the start, so print's output must begin with the node
    // name.
    EXPECT_EQ(out.str().rfind("s: ", 0), 0u) << out.str();
}

// A file named "blocker" stands where render needs a folder. The failed render names it in the
// error and leaves it at its 30 bytes.
TEST_F(Runner, FailedRenderLeavesNoFile) {
    std::ofstream(dir / "blocker") << "a file where a folder would go";
    std::string error;
    EXPECT_FALSE(run("render \"blocker/pic.png\"", error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(dir / "blocker"), 30u);
}

// Only functions declaring an int or float result print a "Name.Function = value" line, in the
// order run; Bool and Void print nothing.
TEST_F(Runner, CallsDeclaringAnIntOrFloatResultPrintItAndNoOtherDoes) {
    AnsweringInterface iface;
    for (const char* line :
         {"Answers.Int()", "Answers.Bool()", "Answers.Float()", "Answers.Void()", "Answers.Tiny()"}) {
        ok(line);
    }
    // The shortest text that reads back as the same float.
    EXPECT_EQ(out.str(), "Answers.Int = -42\nAnswers.Float = 0.1\nAnswers.Tiny = 1.1754944e-38\n");
}

// The script mixes a byte-order mark, CRLF endings, a comment and a blank line. Execution stops at
// the select of a missing node, so Answers.Float never runs and the file's result is 1.
TEST_F(Runner, TheRunnerTellsWhatRanInOrderWithTheFolderPathsResolveAgainst) {
    AnsweringInterface iface;
    // A byte-order mark, CRLF endings, a comment and a blank line: only commands that ran are told.
    std::ofstream(dir / "told.vms", std::ios::binary)
        << "\xEF\xBB\xBF"
           "create plane name:\"p\" segments:2\r\n-- comment\r\n\r\nAnswers.Int()\r\nframe\r\n"
           "select \"missing\"\r\nAnswers.Float()\r\n";
    std::vector<std::pair<CommandKind, fs::path>> told;
    RunOptions options;
    // Called for each command that ran, with the folder that relative paths resolve against; Empty
    // commands are filtered out here, in the callback.
    options.executed = [&](const Command& c, const fs::path& base) {
        if (c.kind != CommandKind::Empty) told.emplace_back(c.kind, base);
    };
    std::ostringstream err;
    EXPECT_EQ(runScriptFile(ip, dir / "told.vms", options, out, err), 1);
    const std::vector<std::pair<CommandKind, fs::path>> expected = {
        {CommandKind::Create, dir}, {CommandKind::Call, dir}, {CommandKind::Frame, dir}};
    EXPECT_EQ(told, expected) << "the failing select and the lines after it are not told";
}

}  // namespace
}  // namespace velmora::host
