// The viewer's collider calls against the real plug-in, loaded in process: what the panel and the
// command line send reaches the brush, and every refusal comes back as the plug-in's message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostSession.h"
#include "host/SceneCommands.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "host/TextCodec.h"
#include "viewer/MeshPick.h"
#include "viewer/OptionsCalls.h"

namespace velmora::viewer {
namespace {

class ColliderCalls : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session_.loadPlugins(VELMORA_PLUGIN_DIR, error)) << error;
        ip_ = GetCOREInterface();
        ip_->Reset();
        runner_ = std::make_unique<host::ScriptRunner>(*ip_, ".", out_);
        // A ball under a sheet, gravity on, the ground off: without the ball the sheet falls through it.
        run({"create sphere name:\"Ball\" radius:3 segments:16 offset:[0,0,3]",
             "create plane name:\"Cloth\" width:10 length:10 segments:16 offset:[0,0,6.3]",
             "viewport width:640 height:480 eye:[15,-15,12] target:[0,0,2.5] up:[0,0,1] fov:40",
             "Velmora.SetSettings 20 10.0 0.95 0.3 0.1",
             "Velmora.SetSettingsV2 true true false 2.0 1.0 false 0.0 1.0 1.0 false", "select \"Cloth\"",
             "Velmora.DoOperation()"});
        ball_ = ip_->GetINodeByName(L"Ball");
        cloth_ = ip_->GetINodeByName(L"Cloth");
        ASSERT_NE(ball_, nullptr);
        ASSERT_NE(cloth_, nullptr);
    }
    void TearDown() override {
        runner_.reset();
        session_.shutdown();
    }
    void run(const std::vector<std::string>& lines) {
        std::string error;
        for (const std::string& line : lines) {
            const host::ParseResult parsed = host::parseScriptLine(line);
            ASSERT_TRUE(parsed.ok) << line << ": " << parsed.error;
            ASSERT_TRUE(runner_->execute(parsed.command, error)) << line << ": " << error;
        }
    }
    // The lowest height of the sheet's middle (over the ball's top, z = 6) after it fell for a while.
    float middleHeightAfterFalling() {
        run({"stroke from:[320,100] to:[320,100] steps:60"});
        const host::NodeMeshView view(cloth_, 0);
        float lowest = 1e30f;
        for (const Point3& p : view.mesh()->verts) {
            if (p.x * p.x + p.y * p.y < 1.0f) lowest = std::min(lowest, p.z);
        }
        return lowest;
    }

    host::HostSession session_;
    Interface* ip_ = nullptr;
    std::ostringstream out_;
    std::unique_ptr<host::ScriptRunner> runner_;
    INode* ball_ = nullptr;
    INode* cloth_ = nullptr;
};

TEST_F(ColliderCalls, AColliderAddedHoldsTheClothAndClearingLetsItThrough) {
    std::string error;
    ASSERT_TRUE(sendCollision(0.05f, 0.5f, error)) << error;
    ASSERT_TRUE(addCollider(ball_, error)) << error;
    EXPECT_GT(middleHeightAfterFalling(), 5.5f);
    ASSERT_TRUE(clearColliders(error)) << error;
    EXPECT_LT(middleHeightAfterFalling(), 3.0f) << "the cleared ball still holds the cloth";
}

TEST_F(ColliderCalls, RefusalsNameWhatIsWrongAndChangeNothing) {
    struct Case {
        const char* name;
        bool (*call)(INode* ball, INode* cloth, std::string& error);
        const char* message;
    };
    const Case cases[] = {
        {"the cloth itself",
         [](INode*, INode* cloth, std::string& e) {
             return addCollider(cloth, e);
         },
         "VelmoraOptions.AddCollider: node must be another node than the one the brush works on"},
        {"no node",
         [](INode*, INode*, std::string& e) {
             return addCollider(nullptr, e);
         },
         "VelmoraOptions.AddCollider: node must be a node of the scene"},
        {"negative thickness",
         [](INode*, INode*, std::string& e) {
             return sendCollision(-1.0f, 0.0f, e);
         },
         "VelmoraOptions.SetCollision: thickness must be a finite number >= 0"},
        {"friction above 1",
         [](INode*, INode*, std::string& e) {
             return sendCollision(0.1f, 2.0f, e);
         },
         "VelmoraOptions.SetCollision: friction must be in [0, 1], got 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.call(ball_, cloth_, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // None of them left a collider behind: the sheet falls through where the ball is.
    EXPECT_LT(middleHeightAfterFalling(), 3.0f);
}

// A start-up script's colliders reach the viewer through the runner's report: only the calls that
// took effect, each node once, emptied by ClearColliders, without nodes deleted since.
TEST_F(ColliderCalls, TheRunnerReportsTheCollidersAScriptLeftInForce) {
    run({"create sphere name:\"Pebble\" radius:0.5 segments:8 offset:[8,8,0]",
         "create sphere name:\"Stone\" radius:0.5 segments:8 offset:[-8,8,0]", "select \"Cloth\""});
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora_viewer_colliders_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int code;
        std::vector<std::string> colliders;  // node names, in the reported order
    };
    const Case cases[] = {
        {"one named twice",
         {"VelmoraOptions.AddCollider \"Pebble\"", "VelmoraOptions.AddCollider \"Stone\"",
          "VelmoraOptions.AddCollider \"Pebble\""},
         0,
         {"Pebble", "Stone"}},
        {"cleared", {"VelmoraOptions.AddCollider \"Pebble\"", "VelmoraOptions.ClearColliders()"}, 0, {}},
        {"cleared, then another",
         {"VelmoraOptions.AddCollider \"Pebble\"", "VelmoraOptions.ClearColliders()",
          "VelmoraOptions.AddCollider \"Stone\""},
         0,
         {"Stone"}},
        {"refused: the node the brush works on",
         {"VelmoraOptions.AddCollider \"Stone\"", "VelmoraOptions.AddCollider \"Cloth\""},
         1,
         {"Stone"}},
        {"deleted after it was added",
         {"create sphere name:\"Gone\" radius:0.5 segments:8 offset:[0,-8,0]", "VelmoraOptions.AddCollider \"Gone\"",
          "VelmoraOptions.AddCollider \"Stone\"", "delete \"Gone\"", "select \"Cloth\""},
         0,
         {"Stone"}},
        {"none named", {"Velmora.SetSettings 20 10.0 0.95 0.3 0.1"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(clearColliders(error)) << error;
        {
            std::ofstream script(dir / "colliders.vms");
            for (const std::string& line : c.lines) script << line << '\n';
        }
        std::ostringstream out, err;
        host::RunResults results;
        results.colliders = {12345};  // filled whatever the run left
        EXPECT_EQ(host::runScriptFile(*ip_, dir / "colliders.vms", {}, out, err, &results), c.code) << err.str();
        EXPECT_EQ(out.str(), "") << "the runner's output for the script changed";
        std::vector<std::string> names;
        for (ULONG handle : results.colliders) {
            const INode* node = ip_->GetINodeByHandle(handle);
            names.push_back(node != nullptr ? host::narrow(node->GetName()) : "(missing node)");
        }
        EXPECT_EQ(names, c.colliders);
    }
    fs::remove_all(dir);
}

// A press meant for the cloth is one whose ray meets the cloth before any collider: seen from
// above, the sheet hides the ball; from below, the ball hides the middle of the sheet.
TEST_F(ColliderCalls, APressOnAColliderInFrontOfTheClothIsNotTheCloths) {
    const ULONG ball = ball_->GetHandle();
    struct Case {
        const char* name;
        const char* viewport;
        std::vector<ULONG> colliders;
        bool onCloth;
    };
    const char* above = "viewport width:640 height:480 eye:[0,0,30] target:[0,0,0] up:[0,1,0] ortho:16";
    const char* below = "viewport width:640 height:480 eye:[0,0,-30] target:[0,0,0] up:[0,1,0] ortho:16";
    const Case cases[] = {
        {"from above, the cloth in front", above, {ball}, true},
        {"from below, the ball in front", below, {ball}, false},
        {"from below, the ball no collider", below, {}, true},
        {"from below, a handle of no node", below, {ball + 1000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({c.viewport});
        EXPECT_EQ(cursorOverWorkingMesh(*ip_, IPoint2(320, 240), c.colliders), c.onCloth);
        // Beside the ball (x = 4) the sheet is the only mesh on the ray, from either side.
        EXPECT_TRUE(cursorOverWorkingMesh(*ip_, IPoint2(320 + 4 * 30, 240), c.colliders));
    }
}

}  // namespace
}  // namespace velmora::viewer
