// The host's file handling in process, without plug-ins: only regular files are read (meshes and
// scripts alike), script lines are capped, saves and renders create no folders and print only
// their own message, and a loaded file's extra data and notices reach the save and the output.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Renderer.h"
#include "host/SceneCommands.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "host/io/MeshIO.h"
#include "sdk/Interface.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

class HostFiles : public ::testing::Test {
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
    // Runs a script file; the exit code, with what it printed on err.
    int runFile(const fs::path& script, std::string& errText) {
        std::ostringstream o;
        std::ostringstream e;
        const int code = runScriptFile(ip, script, RunOptions{}, o, e);
        errText = e.str();
        return code;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    Interface& ip = *GetCOREInterface();
    fs::path dir = fs::temp_directory_path() / ("velmora_hostfiles_test_" + std::to_string(getpid()));
    std::ostringstream out;
    ScriptRunner runner{ip, dir, out};
};

struct SpecialFile {
    const char* label;
    const char* name;
    const char* kind;
};

// Every kind of file that could block or never end is refused by `load` and by `run` before it
// is read; a blocking open would hang this test rather than fail it.
TEST_F(HostFiles, SpecialFilesAreRefusedBeforeAnythingBlocksOrReads) {
    ASSERT_EQ(::mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.obj");
    fs::create_symlink("/dev/zero", dir / "zero.obj");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "socket.obj").string();
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const std::vector<SpecialFile> cases = {
        {"named pipe", "pipe.obj", "a named pipe"},
        {"directory", "folder.obj", "a directory"},
        {"device behind a link", "zero.obj", "a character device"},
        {"socket", "socket.obj", "a socket"},
    };
    for (const SpecialFile& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = (dir / c.name).string();
        const std::string why = std::string("not a regular file (") + c.kind + ")";
        std::string error;
        EXPECT_FALSE(run(std::string("load \"") + c.name + "\"", error));
        EXPECT_EQ(error, path + ": " + why);
        EXPECT_TRUE(ip.GetNodes().empty()) << "a refused load adds nothing";
        std::string errText;
        EXPECT_EQ(runFile(dir / c.name, errText), 1);
        EXPECT_EQ(errText, path + ": cannot read the script: " + why + "\n");
    }
    ::close(sock);
}

TEST_F(HostFiles, AScriptLineOverTheCapIsTheErrorOfThatLineAfterTheLinesBeforeItRan) {
    const std::string atCap = "-- " + std::string(kMaxScriptLineBytes - 3, 'x');
    const std::string overCap = "-- " + std::string(kMaxScriptLineBytes - 2, 'x');
    const fs::path script = dir / "long.vms";
    std::ofstream(script, std::ios::binary) << "create plane name:\"a\" segments:2\n"
                                            << atCap << "\r\n"
                                            << "create plane name:\"b\" segments:2\n"
                                            << overCap << "\ncreate plane name:\"c\"\n";
    std::string errText;
    EXPECT_EQ(runFile(script, errText), 1);
    EXPECT_EQ(errText, script.string() + ":4: line longer than " + std::to_string(kMaxScriptLineBytes) +
                           " bytes (the longest a script line may be)\n");
    EXPECT_EQ(ip.GetNodes().size(), 2u) << "lines 1 to 3 ran, line 5 did not";
}

TEST_F(HostFiles, SaveAndRenderCreateNoFolderAndNameTheMissingOne) {
    ok("create plane name:\"p\" segments:2");
    for (const char* target : {"typo/deeper/m.obj", "typo/deeper/m.ply", "typo/deeper/p.png"}) {
        SCOPED_TRACE(target);
        std::string error;
        EXPECT_FALSE(run(
            std::string(fs::path(target).extension() == ".png" ? "render" : "save") + " \"" + target + "\"", error));
        EXPECT_NE(error.find("the folder " + (dir / "typo/deeper").string() + " does not exist"), std::string::npos)
            << error;
    }
    std::ofstream(dir / "file") << "x";
    std::string error;
    EXPECT_FALSE(run("save \"file/m.obj\"", error));
    EXPECT_NE(error.find((dir / "file").string() + " is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(run("render \"file/m.png\"", error));
    EXPECT_NE(error.find((dir / "file").string() + " is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "typo"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the file made above";
}

// A write that fails half-way (here, at the file size limit) is one error message; libpng says
// nothing of its own on stderr.
TEST_F(HostFiles, AFailedPngWriteIsOneMessageAndNothingOnStderr) {
    Image image;
    image.resize(64, 64, 0, 0, 0);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 200;
    std::string error;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool written = writePng((dir / "cut.png").string(), image, error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_EQ(stderrText, "");
    EXPECT_NE(error.find("cannot write " + (dir / "cut.png").string() + ": writing the PNG data failed"),
              std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(dir / "cut.png"));
    EXPECT_FALSE(fs::exists(dir / "cut.png.partial"));
}

// The extras of a loaded file stay with its node through a save; the readers' notices reach
// the output once, with the number of vertices the colours hold.
TEST_F(HostFiles, LoadKeepsTheFilesExtrasForTheSaveAndPrintsTheNotices) {
    std::ofstream(dir / "uv.obj")
        << "mtllib m.mtl\nv 0 0 0 255 0 0\nv 1 0 0 0 0 0\nv 0 1 0 255 255 255\nv 1 1 0 7 7 7\n"
           "vt 0.25 0.5\nvt 1 0\nvt 0 1\nusemtl cloth\nf 1/1 2/2 4/3 3/1\n";
    ok("load \"uv.obj\"");
    EXPECT_EQ(out.str(),
              "note: " + (dir / "uv.obj").string() +
                  ": vertex colours are written 0..255; read as 0..1 (divided by 255)\n"
                  "note: " +
                  (dir / "uv.obj").string() +
                  ": vertex colours become the brush mask (red component): 2 of 4 vertices held (mask below 1)\n");
    out.str("");
    ok("save \"again.obj\"");
    EXPECT_EQ(out.str(), "");
    const std::string saved = slurp(dir / "again.obj");
    EXPECT_NE(saved.find("mtllib m.mtl\nusemtl cloth\nf 1/1 2/2 4/3\nf 1/1 4/3 3/1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vt 0.25 0.5\nvt 1 0\nvt 0 1\n"), std::string::npos) << saved;
    ok("save \"again.ply\"");
    EXPECT_NE(out.str().find("is written only to a .obj file; not written"), std::string::npos) << out.str();

    // A node made in the scene has none; deleting the loaded node lets its data go.
    INode* loaded = ip.GetINodeByName(L"uv");
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(meshExtras(loaded), nullptr);
    ok("create plane name:\"plain\" segments:2");
    EXPECT_EQ(meshExtras(ip.GetINodeByName(L"plain")), nullptr);
    ok("delete \"uv\"");
    ok("load \"uv.obj\"");
    EXPECT_NE(meshExtras(ip.GetINodeByName(L"uv")), nullptr);
}

}  // namespace
}  // namespace velmora::host
