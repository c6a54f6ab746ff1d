#include "viewer/Viewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <system_error>

// The loader's header comes before anything that may include the system's GL header.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "host/HostSession.h"
#include "host/Renderer.h"
#include "host/SceneCommands.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "host/TextCodec.h"
#include "sdk/Cursors.h"
#include "sdk/Hold.h"
#include "sdk/Interface.h"
#include "viewer/DrawCalls.h"
#include "viewer/GlScene.h"
#include "viewer/InputQueue.h"
#include "viewer/MeshPick.h"
#include "viewer/OptionsCalls.h"
#include "viewer/SavePath.h"
#include "viewer/StartingValues.h"
#include "viewer/VelmoraSettings.h"
#include "viewer/ViewCamera.h"

namespace velmora::viewer {
namespace {

namespace fs = std::filesystem;

constexpr int kPanelWidth = 340;
constexpr int kMaxWindowSide = 4096;
constexpr float kBackground[3] = {0.22f, 0.22f, 0.24f};
// Frames drawn after the last event: the panel settles (hover, a pressed button let go) within a
// few frames, after which the viewer sleeps until the next event.
constexpr int kSettleFrames = 3;
// F held and the mouse moved: the radius doubles for every 200 pixels upward.
constexpr double kResizePixelsPerDoubling = 200.0;
// Height kept at the bottom of the panel for the status line and confirmations.
constexpr float kFooterHeight = 78.0f;

constexpr const char* kUsage =
    "usage: velmora-host view [--plugins DIR] [--screenshot PATH.png] [--up y|z] [--stats] MESH|SCRIPT [COLLIDER...]\n"
    "       velmora-host view --help\n"
    "\n"
    "Opens a window on MESH (.obj or .ply) or runs SCRIPT first (load, viewport, settings, strokes),\n"
    "then sculpt by hand: B or the Brush button starts the brush, a left drag on the mesh strokes.\n"
    "Each COLLIDER (.obj or .ply, in the same coordinates) is loaded beside it and given to the brush\n"
    "(VelmoraOptions.AddCollider) whenever the brush starts; the brush and Save act on MESH only.\n"
    "  --plugins DIR         plug-in folder; default: ../plugins next to this program, else the build's folder\n"
    "  --screenshot PATH     F12 writes a PNG of the window there\n"
    "  --up y|z              the axis shown upright; default: y for .obj, z for .ply and scripts\n"
    "                        (only the view turns: gravity and the ground stay along -z)\n"
    "  --stats               print frame and drag-event times when the window closes\n"
    "Left drag on the mesh: brush (none Move, Ctrl Drag, Shift Flatten, Shift+Ctrl Expand, Ctrl+Alt Shrink,\n"
    "  Alt MaskPaint, Shift+Alt MaskBlur, Shift+Ctrl+Alt Resize). Left drag off the mesh or middle drag:\n"
    "  orbit; Shift+middle: pan; wheel: zoom; F held + mouse up/down: brush size; '.': frame; U: up axis;\n"
    "  W: wireframe; right click or Esc: leave the brush; Ctrl+Z undo; Ctrl+Y or Ctrl+Shift+Z redo;\n"
    "  Ctrl+S save as NAME-sculpted.EXT next to the input; Ctrl+Q quit (asks first when strokes are unsaved).\n"
    "Starting settings (the demo's): "
    "Velmora.SetSettings 20 10.0 0.95 0.3 0.1; "
    "Velmora.SetSettingsV2 true false false 1.0 1.0 false 0.0 1.0 1.0 false\n";

struct LegendRow {
    const char* keys;
    const char* mode;
    int flags;
};
constexpr LegendRow kLegend[8] = {
    {"none", "Move", 0},
    {"Ctrl", "Drag", MOUSE_CTRL},
    {"Shift", "Flatten", MOUSE_SHIFT},
    {"Shift+Ctrl", "Expand", MOUSE_SHIFT | MOUSE_CTRL},
    {"Ctrl+Alt", "Shrink", MOUSE_CTRL | MOUSE_ALT},
    {"Alt", "MaskPaint", MOUSE_ALT},
    {"Shift+Alt", "MaskBlur", MOUSE_SHIFT | MOUSE_ALT},
    {"Shift+Ctrl+Alt", "Resize", MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT},
};

bool isMeshPath(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".obj" || ext == ".ply";
}

void glfwErrorMessage(int code, const char* text) {
    std::cerr << "velmora-host view: window system error " << code << ": " << (text ? text : "") << '\n';
}

class ViewerApp {
public:
    ViewerApp(const ViewerOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}
    ~ViewerApp() { tearDown(); }
    ViewerApp(const ViewerApp&) = delete;
    ViewerApp& operator=(const ViewerApp&) = delete;

    int run();

private:
    bool setUpScene();
    bool runStartScript(const fs::path& script);
    bool loadStartMesh(const fs::path& mesh);
    // Loads the collider files as nodes beside the input; the input's node stays selected.
    bool loadColliders();
    // Gives the brush the collider nodes again: entering it rebuilds the cloth. Refusals go to the
    // status line.
    void sendColliders();
    void applyCollision();
    // The names of the collider nodes still in the scene, comma-separated.
    std::string colliderNames() const;
    bool openWindow();
    void tearDown();
    void frame();
    void deliver(const InputEvent& e);
    void callMouseProc(int msg, int point, int flags, IPoint2 p);
    void perform(Action a);
    void applySettings(SettingsFunction f);
    // Sends symmetryEdit_; on a refusal (a stroke is open) the panel goes back to what was sent.
    void applySymmetry();
    void applyMaskTool(MaskTool tool);
    void setRadius(float radius);
    bool saveMesh();
    void askBeforeQuitting();
    void drawQuitQuestion();
    void writeScreenshot();
    void drawPanel();
    void drawPromptOverlay();
    void updateCursor();
    ViewExp& view() { return ip_->GetActiveViewExp(); }

    int modifierFlags() const;
    IPoint2 toViewport(double x, double y) const {
        return {static_cast<int>(std::floor(x)) - kPanelWidth, static_cast<int>(std::floor(y))};
    }
    bool inViewport(double x, double y) const;

    static ViewerApp& self(GLFWwindow* w) { return *static_cast<ViewerApp*>(glfwGetWindowUserPointer(w)); }
    void onCursor(double x, double y);
    void onButton(int button, int action, int mods);
    void onKey(int key, int action, int mods);
    void onScroll(double dy);

    const ViewerOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    host::HostSession session_;
    Interface* ip_ = nullptr;
    // Every command and mouse message of the viewer goes through it, as a script's would.
    std::unique_ptr<host::ScriptRunner> runner_;
    fs::path saveSource_;
    fs::path savePath_;
    std::string title_;
    PanelSettings sent_;
    PanelSettings edit_;
    // The solver switch of VelmoraOptions, as last given to the plug-in and as shown.
    bool exactSent_ = false;
    bool exactEdit_ = false;
    // Mirror symmetry (VelmoraOptions.SetSymmetry) across x = 0, y = 0, z = 0: as sent and as shown.
    bool symmetrySent_[3] = {false, false, false};
    bool symmetryEdit_[3] = {false, false, false};
    // The collider nodes (by handle), until "Clear colliders": those a start-up script left in force,
    // then those loaded from the command line.
    std::vector<ULONG> colliders_;
    // VelmoraOptions.SetCollision as last sent and as shown; 0 thickness: the plug-in's automatic one.
    float collisionSent_[2] = {0.0f, 0.0f};
    float collisionEdit_[2] = {0.0f, 0.0f};
    InputQueue input_;

    GLFWwindow* window_ = nullptr;
    bool glfwReady_ = false;
    bool imguiReady_ = false;
    std::unique_ptr<GlScene> scene_;
    GLFWcursor* handCursor_ = nullptr;
    GLFWcursor* crossCursor_ = nullptr;
    CursorShape shownCursor_ = CursorShape::Arrow;

    bool keys_[6] = {};  // left/right shift, ctrl, alt
    double cursorX_ = -1.0, cursorY_ = -1.0;
    enum class CameraDrag { None, Orbit, Pan } cameraDrag_ = CameraDrag::None;
    double cameraX_ = 0.0, cameraY_ = 0.0;
    bool leftCamera_ = false;  // the left button missed the mesh: it turns the camera until released
    UpAxis upAxis_ = UpAxis::Z;
    bool cursorOnMesh_ = false;  // the brush circle is shown only then (or while a stroke is open)
    // F held: the brush radius follows the mouse's height from where F went down.
    bool resizing_ = false;
    double resizeStartY_ = 0.0;
    float resizeStartRadius_ = 0.0f;
    float radiusShown_ = 0.0f;  // the plug-in's radius as last read, in mesh units
    // The simulation area as last sent: Global by default, so that the viewer's strokes are those
    // of the scripts and the README unless the user picks an area.
    int areaMode_ = 0;
    float areaRadius_ = 2.5f;
    float areaFalloff_ = 0.75f;
    // Undo entries made or moved since the last save (strokes, mask tools, undo, redo).
    long changesSinceSave_ = 0;
    bool quitAsked_ = false;
    int framesToDraw_ = kSettleFrames;

    bool strokeDelivered_ = false;  // a press reached the mode's mouse procedure, its release not yet
    bool wireframe_ = false;
    bool meshesChanged_ = true;
    bool screenshotPending_ = false;
    double frameMs_ = 0.0;
    long frameCount_ = 0;
    double frameMsTotal_ = 0.0, frameMsMax_ = 0.0;
    std::string status_;
};

int ViewerApp::modifierFlags() const {
    int f = 0;
    if (keys_[0] || keys_[1]) f |= MOUSE_SHIFT;
    if (keys_[2] || keys_[3]) f |= MOUSE_CTRL;
    if (keys_[4] || keys_[5]) f |= MOUSE_ALT;
    return f;
}

bool ViewerApp::inViewport(double x, double y) const {
    if (!ip_) return false;
    const ViewExp& v = ip_->GetActiveViewExp();
    return x >= kPanelWidth && x < kPanelWidth + v.width && y >= 0.0 && y < v.height;
}

bool ViewerApp::setUpScene() {
    const fs::path pluginDir =
        options_.pluginDir.empty() ? host::choosePluginDir(options_.executable) : options_.pluginDir;
    std::string error;
    if (!session_.loadPlugins(pluginDir, error)) {
        err_ << "velmora-host view: " << error << '\n';
        return false;
    }
    ip_ = GetCOREInterface();
    // The viewer's starting values go to the plug-in before anything runs: a start-up script may
    // change them, and the panel shows what was sent last.
    sent_ = startingSettings();
    for (SettingsFunction f : {SettingsFunction::SetSettings, SettingsFunction::SetSettingsV2}) {
        if (!sendSettings(sent_, f, error)) {
            err_ << "velmora-host view: " << error << '\n';
            return false;
        }
    }
    edit_ = sent_;
    const bool loaded = isMeshPath(options_.input) ? loadStartMesh(options_.input) : runStartScript(options_.input);
    return loaded && loadColliders();
}

bool ViewerApp::loadColliders() {
    INode* cloth = ip_->GetSelNodeCount() > 0 ? ip_->GetSelNode(0) : nullptr;
    for (const fs::path& file : options_.colliders) {
        std::error_code ec;
        host::Command load;
        load.kind = host::CommandKind::Load;
        load.path = fs::absolute(file, ec).string();
        std::string error;
        if (!runner_->execute(load, error)) {
            // The loader's messages name the file and line; the others (a name taken) only what.
            if (error.rfind(load.path, 0) != 0) error = load.path + ": " + error;
            err_ << "velmora-host view: collider " << error << '\n';
            return false;
        }
        colliders_.push_back(ip_->GetSelNode(0)->GetHandle());
    }
    // Loading selects the new node: the brush, picking and saving keep to the input's.
    if (cloth != nullptr)
        ip_->SelectNode(cloth, 1);
    else
        ip_->ClearNodeSelection();
    return true;
}

void ViewerApp::sendColliders() {
    std::string error;
    for (ULONG handle : colliders_) {
        INode* node = ip_->GetINodeByHandle(handle);
        if (node == nullptr) continue;  // deleted by a script meanwhile
        if (!addCollider(node, error)) {
            status_ = error;
            err_ << "velmora-host view: " << error << '\n';
        }
    }
}

std::string ViewerApp::colliderNames() const {
    std::string names;
    for (ULONG handle : colliders_) {
        const INode* node = ip_->GetINodeByHandle(handle);
        if (node != nullptr) names += (names.empty() ? "" : ", ") + host::narrow(node->GetName());
    }
    return names;
}

void ViewerApp::applyCollision() {
    std::string error;
    if (sendCollision(collisionEdit_[0], collisionEdit_[1], error)) {
        std::copy(std::begin(collisionEdit_), std::end(collisionEdit_), std::begin(collisionSent_));
    } else {
        std::copy(std::begin(collisionSent_), std::end(collisionSent_), std::begin(collisionEdit_));
        status_ = error;
    }
}

bool ViewerApp::loadStartMesh(const fs::path& mesh) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(mesh, ec);
    runner_ = std::make_unique<host::ScriptRunner>(*ip_, absolute.parent_path(), out_);
    host::Command load;
    load.kind = host::CommandKind::Load;
    load.path = absolute.string();
    std::string error;
    if (!runner_->execute(load, error)) {
        err_ << "velmora-host view: " << error << '\n';
        return false;
    }
    saveSource_ = absolute;
    title_ = absolute.filename().string();
    // A view from above and in front, upright for the file's convention, shows a sheet lying in
    // the ground plane as well as a solid.
    ViewExp& v = view();
    upAxis_ = options_.up == "y" ? UpAxis::Y : options_.up == "z" ? UpAxis::Z : defaultUpAxis(absolute);
    v.target = Point3(0.0f, 0.0f, 0.0f);
    v.eye = Point3(0.0f, 0.0f, 10.0f);
    setUpAxis(v, upAxis_);
    Box3 box;
    if (host::selectionBox(*ip_, box, error)) host::frameBox(v, box);
    return true;
}

bool ViewerApp::runStartScript(const fs::path& script) {
    // The runner tells what it ran: the settings the script sent (the panel shows them), the
    // last mesh file it loaded (the name to save under) and the colliders it left in force.
    host::RunOptions runOptions;
    runOptions.executed = [this](const host::Command& c, const fs::path& base) {
        if (c.kind == host::CommandKind::Call) {
            recordScriptCall(sent_, c.call);
            recordExactSolverCall(exactSent_, c.call);
            recordSymmetryCall(symmetrySent_, c.call);
        }
        if (c.kind == host::CommandKind::Load) {
            const fs::path p(c.path);
            saveSource_ = p.is_absolute() ? p : base / p;
        }
    };
    host::RunResults results;
    if (host::runScriptFile(*ip_, script, runOptions, out_, err_, &results) != 0) return false;
    // Adopted as the command line's are: drawn and listed as colliders, cleared by the button and
    // given to the brush again at every start of it.
    colliders_ = results.colliders;
    edit_ = sent_;
    exactEdit_ = exactSent_;
    std::copy(std::begin(symmetrySent_), std::end(symmetrySent_), std::begin(symmetryEdit_));
    const fs::path base = script.parent_path();
    runner_ = std::make_unique<host::ScriptRunner>(*ip_, base, out_);
    if (saveSource_.empty()) {
        // A primitive made by the script: name the file after the node, next to the script.
        INode* node = ip_->GetSelNodeCount() > 0 ? ip_->GetSelNode(0) : nullptr;
        saveSource_ = base / ((node ? host::narrow(node->GetName()) : std::string("mesh")) + ".ply");
    }
    // The script's viewport stays unless an up axis was asked for; the toggle starts from the
    // axis nearest the script's up.
    ViewExp& v = view();
    if (!options_.up.empty()) {
        upAxis_ = options_.up == "y" ? UpAxis::Y : UpAxis::Z;
        setUpAxis(v, upAxis_);
    } else {
        upAxis_ = std::fabs(v.up.y) > std::fabs(v.up.z) ? UpAxis::Y : UpAxis::Z;
    }
    title_ = script.filename().string();
    return true;
}

bool ViewerApp::openWindow() {
    glfwSetErrorCallback(glfwErrorMessage);
    if (!glfwInit()) {
        err_ << "velmora-host view: cannot open a window: no display (set DISPLAY, or run under Xvfb)\n";
        return false;
    }
    glfwReady_ = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    ViewExp& v = view();
    const int width = std::clamp(v.width, 64, kMaxWindowSide) + kPanelWidth;
    const int height = std::clamp(v.height, 64, kMaxWindowSide);
    const std::string title = "Velmora - " + title_;
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window_ == nullptr) {
        err_ << "velmora-host view: cannot create an OpenGL 3.3 core window\n";
        return false;
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(window_, this);
    // Ours first: the GUI backend installed after them passes every event on to them.
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
        self(w).onCursor(x, y);
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int b, int a, int m) {
        self(w).onButton(b, a, m);
    });
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int k, int, int a, int m) {
        self(w).onKey(k, a, m);
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double, double dy) {
        self(w).onScroll(dy);
    });
    glfwSetWindowCloseCallback(window_, [](GLFWwindow* w) {
        if (self(w).changesSinceSave_ > 0) {
            glfwSetWindowShouldClose(w, GLFW_FALSE);
            self(w).askBeforeQuitting();
        }
    });
    // The viewer draws only after an event; a window uncovered or resized needs its picture again.
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) {
        self(w).framesToDraw_ = kSettleFrames;
    });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) {
        self(w).framesToDraw_ = kSettleFrames;
    });

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;                                // no imgui.ini dropped into the user's folder
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the brush's cursors are ours to set
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    imguiReady_ = true;

    scene_ = std::make_unique<GlScene>();
    handCursor_ = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    crossCursor_ = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    return true;
}

void ViewerApp::tearDown() {
    if (strokeDelivered_ && ip_ && ip_->GetCommandMode()) {
        // Close the open stroke so its undo entry is complete before everything goes away.
        callMouseProc(MOUSE_POINT, 1, modifierFlags(), input_.lastCursor());
        strokeDelivered_ = false;
    }
    if (window_) glfwMakeContextCurrent(window_);
    scene_.reset();
    if (imguiReady_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imguiReady_ = false;
    }
    if (handCursor_) glfwDestroyCursor(handCursor_);
    if (crossCursor_) glfwDestroyCursor(crossCursor_);
    handCursor_ = crossCursor_ = nullptr;
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    if (glfwReady_) glfwTerminate();
    glfwReady_ = false;
    runner_.reset();
    session_.shutdown();
}

void ViewerApp::onCursor(double x, double y) {
    framesToDraw_ = kSettleFrames;
    if (resizing_) {
        // The circle stays where it is while its size changes: no free move reaches the brush.
        setRadius(static_cast<float>(resizeStartRadius_ * std::exp2(-(y - resizeStartY_) / kResizePixelsPerDoubling)));
        cursorX_ = x;
        cursorY_ = y;
        return;
    }
    if (cameraDrag_ != CameraDrag::None && ip_) {
        const float dx = static_cast<float>(x - cameraX_), dy = static_cast<float>(y - cameraY_);
        if (cameraDrag_ == CameraDrag::Orbit)
            orbitCamera(view(), dx, dy);
        else
            panCamera(view(), dx, dy);
        cameraX_ = x;
        cameraY_ = y;
    }
    cursorX_ = x;
    cursorY_ = y;
    input_.cursorMoved(toViewport(x, y), modifierFlags());
}

void ViewerApp::onButton(int button, int action, int mods) {
    int flags = modifierFlags();
    if (mods & GLFW_MOD_SHIFT) flags |= MOUSE_SHIFT;
    if (mods & GLFW_MOD_CONTROL) flags |= MOUSE_CTRL;
    if (mods & GLFW_MOD_ALT) flags |= MOUSE_ALT;
    framesToDraw_ = kSettleFrames;
    // The press position is the last cursor-move event's: with a fast (scripted) press the
    // window system's own position may already be the end of the stroke. A press on the panel,
    // or on a question drawn over the viewport, belongs to the panel.
    const bool overViewport = inViewport(cursorX_, cursorY_) && !(imguiReady_ && ImGui::GetIO().WantCaptureMouse);
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS && overViewport && !resizing_) {
            // Only a press on the mesh reaches the brush; one that misses it, or meets a collider in
            // front of it, turns the camera, as in sculpting tools. (Scripts keep the plug-in's own
            // rule: a miss strokes at the last hit.)
            const bool brushOn = ip_->GetCommandMode() != nullptr;
            if (brushOn && cursorOverWorkingMesh(*ip_, toViewport(cursorX_, cursorY_), colliders_)) {
                input_.buttonPressed(flags);
            } else {
                leftCamera_ = true;
                cameraDrag_ = CameraDrag::Orbit;
                cameraX_ = cursorX_;
                cameraY_ = cursorY_;
            }
        }
        if (action == GLFW_RELEASE) {
            if (leftCamera_) {
                leftCamera_ = false;
                cameraDrag_ = CameraDrag::None;
            } else {
                input_.buttonReleased(flags);
            }
        }
    } else if (button == GLFW_MOUSE_BUTTON_RIGHT) {
        if (action == GLFW_PRESS && overViewport) input_.requestAction(Action::LeaveBrush);
    } else if (button == GLFW_MOUSE_BUTTON_MIDDLE) {
        if (action == GLFW_PRESS && overViewport) {
            cameraDrag_ = (flags & MOUSE_SHIFT) ? CameraDrag::Pan : CameraDrag::Orbit;
            cameraX_ = cursorX_;
            cameraY_ = cursorY_;
        }
        if (action == GLFW_RELEASE && !leftCamera_) cameraDrag_ = CameraDrag::None;
    }
}

void ViewerApp::onKey(int key, int action, int mods) {
    framesToDraw_ = kSettleFrames;
    const bool down = action != GLFW_RELEASE;
    if (key == GLFW_KEY_F && action == GLFW_RELEASE) {
        if (resizing_) {
            resizing_ = false;
            float now = resizeStartRadius_;
            std::string error;
            if (readBrushRadius(now, error)) {
                status_ = "Brush radius " + std::to_string(now) + " (mesh units).";
                out_ << "Brush radius " << resizeStartRadius_ << " -> " << now << std::endl;
            }
        }
        return;
    }
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT:
            keys_[0] = down;
            return;
        case GLFW_KEY_RIGHT_SHIFT:
            keys_[1] = down;
            return;
        case GLFW_KEY_LEFT_CONTROL:
            keys_[2] = down;
            return;
        case GLFW_KEY_RIGHT_CONTROL:
            keys_[3] = down;
            return;
        case GLFW_KEY_LEFT_ALT:
            keys_[4] = down;
            return;
        case GLFW_KEY_RIGHT_ALT:
            keys_[5] = down;
            return;
        default:
            break;
    }
    if (action != GLFW_PRESS) return;
    if (imguiReady_ && ImGui::GetIO().WantTextInput) return;  // typing a number into the panel
    if (quitAsked_) {
        // The question over the viewport: S saves beside the input and quits, D quits without
        // saving, Esc keeps working.
        if (key == GLFW_KEY_S) {
            if (saveMesh()) glfwSetWindowShouldClose(window_, GLFW_TRUE);
            quitAsked_ = false;
        } else if (key == GLFW_KEY_D) {
            glfwSetWindowShouldClose(window_, GLFW_TRUE);
            quitAsked_ = false;
        } else if (key == GLFW_KEY_ESCAPE) {
            quitAsked_ = false;
            status_ = "Quit cancelled.";
        }
        return;
    }
    const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    if (ctrl) {
        if (key == GLFW_KEY_Z)
            input_.requestAction(shift ? Action::Redo : Action::Undo);
        else if (key == GLFW_KEY_Y)
            input_.requestAction(Action::Redo);
        else if (key == GLFW_KEY_S)
            input_.requestAction(Action::Save);
        else if (key == GLFW_KEY_Q)
            input_.requestAction(Action::Quit);
        return;
    }
    switch (key) {
        case GLFW_KEY_F:
            // Held, it sizes the brush with the mouse (framing is on '.').
            if (ip_->GetCommandMode() != nullptr && !strokeDelivered_ && !input_.buttonHeld()) {
                std::string error;
                if (readBrushRadius(resizeStartRadius_, error)) {
                    resizing_ = true;
                    resizeStartY_ = cursorY_;
                } else {
                    status_ = error;
                }
            }
            break;
        case GLFW_KEY_PERIOD:
            input_.requestAction(Action::FrameSelection);
            break;
        case GLFW_KEY_U:
            input_.requestAction(Action::ToggleUpAxis);
            break;
        case GLFW_KEY_W:
            wireframe_ = !wireframe_;
            break;
        case GLFW_KEY_X:
            symmetryEdit_[0] = !symmetryEdit_[0];
            applySymmetry();
            break;
        case GLFW_KEY_B:
            input_.requestAction(Action::StartBrush);
            break;
        case GLFW_KEY_ESCAPE:
            input_.requestAction(Action::LeaveBrush);
            break;
        case GLFW_KEY_F12:
            input_.requestAction(Action::Screenshot);
            break;
        default:
            break;
    }
}

void ViewerApp::onScroll(double dy) {
    if (inViewport(cursorX_, cursorY_)) zoomCamera(view(), static_cast<float>(dy));
}

void ViewerApp::callMouseProc(int msg, int point, int flags, IPoint2 p) {
    if (ip_->GetCommandMode() == nullptr || !runner_) return;
    std::string error;
    if (!runner_->sendMouse(msg, point, flags, p, error)) {
        status_ = "The brush failed: " + error;
        err_ << "velmora-host view: " << status_ << '\n';
    }
}

void ViewerApp::deliver(const InputEvent& e) {
    const bool hasMode = ip_->GetCommandMode() != nullptr;
    switch (e.kind) {
        case InputEvent::Kind::Press:
            if (!hasMode) break;
            callMouseProc(MOUSE_POINT, 0, e.flags, e.point);
            strokeDelivered_ = true;
            meshesChanged_ = true;
            break;
        case InputEvent::Kind::Drag:
            if (!strokeDelivered_ || !hasMode) break;
            callMouseProc(MOUSE_MOVE, 0, e.flags, e.point);
            meshesChanged_ = true;
            break;
        case InputEvent::Kind::Release:
            if (!strokeDelivered_) break;
            callMouseProc(MOUSE_POINT, 1, e.flags, e.point);
            strokeDelivered_ = false;
            meshesChanged_ = true;
            ++changesSinceSave_;
            break;
        case InputEvent::Kind::FreeMove: {
            if (strokeDelivered_ || !hasMode) break;
            const ViewExp& v = view();
            if (e.point.x < 0 || e.point.y < 0 || e.point.x >= v.width || e.point.y >= v.height) break;
            callMouseProc(MOUSE_FREEMOVE, 0, e.flags, e.point);
            break;
        }
        case InputEvent::Kind::Action:
            perform(e.action);
            meshesChanged_ = true;
            break;
    }
}

void ViewerApp::perform(Action a) {
    std::string error;
    switch (a) {
        case Action::Undo:
            if (theHold.Undo()) {
                status_ = "Undone.";
                ++changesSinceSave_;
            } else {
                status_ = "Nothing to undo.";
            }
            break;
        case Action::Redo:
            if (theHold.Redo()) {
                status_ = "Redone.";
                ++changesSinceSave_;
            } else {
                status_ = "Nothing to redo.";
            }
            break;
        case Action::Save:
            saveMesh();
            break;
        case Action::StartBrush:
            if (ip_->GetSelNodeCount() == 0)
                status_ = "Nothing is selected for the brush.";
            else if (!startBrush(error))
                status_ = error;
            else {
                status_ = "Brush on: drag with the left button.";
                sendColliders();  // a refusal replaces the line above
            }
            break;
        case Action::LeaveBrush:
            if (ip_->GetCommandMode() != nullptr) {
                ip_->PopCommandMode();
                status_ = "Brush off.";
            }
            break;
        case Action::FrameSelection: {
            Box3 box;
            if (host::selectionBox(*ip_, box, error))
                host::frameBox(view(), box);
            else
                status_ = error;
            break;
        }
        case Action::Screenshot:
            if (options_.screenshot.empty())
                status_ = "Start the viewer with --screenshot PATH.png to take pictures.";
            else
                screenshotPending_ = true;
            break;
        case Action::Quit:
            if (changesSinceSave_ > 0)
                askBeforeQuitting();
            else
                glfwSetWindowShouldClose(window_, GLFW_TRUE);
            break;
        case Action::ClearMask:
            applyMaskTool(MaskTool::Clear);
            break;
        case Action::InvertMask:
            applyMaskTool(MaskTool::Invert);
            break;
        case Action::FillMask:
            applyMaskTool(MaskTool::Fill);
            break;
        case Action::ToggleUpAxis:
            upAxis_ = upAxis_ == UpAxis::Y ? UpAxis::Z : UpAxis::Y;
            setUpAxis(view(), upAxis_);
            status_ = upAxis_ == UpAxis::Y ? "Y is up (the view only)." : "Z is up (the view only).";
            break;
    }
}

void ViewerApp::applyMaskTool(MaskTool tool) {
    std::string error;
    if (viewer::applyMaskTool(tool, error)) {
        status_ = std::string(maskToolName(tool)) + " done.";
        ++changesSinceSave_;
    } else {
        status_ = error;
    }
}

void ViewerApp::setRadius(float radius) {
    std::string error;
    if (!sendBrushRadius(radius, error)) status_ = error;
}

void ViewerApp::askBeforeQuitting() {
    if (quitAsked_) return;
    quitAsked_ = true;
    framesToDraw_ = kSettleFrames;
    status_ = "Unsaved strokes: S saves and quits, D quits without saving, Esc keeps working.";
    out_ << "Asking before quitting: " << changesSinceSave_ << " unsaved change(s)" << std::endl;
}

void ViewerApp::applySettings(SettingsFunction f) {
    std::string error;
    if (sendSettings(edit_, f, error)) {
        sent_ = edit_;
    } else {
        edit_ = sent_;  // the panel shows only what the plug-in was actually given
        status_ = error;
    }
}

void ViewerApp::applySymmetry() {
    std::string error;
    if (sendSymmetry(symmetryEdit_, error)) {
        std::copy(std::begin(symmetryEdit_), std::end(symmetryEdit_), std::begin(symmetrySent_));
        framesToDraw_ = kSettleFrames;  // the mirrored circles appear or go
    } else {
        std::copy(std::begin(symmetrySent_), std::end(symmetrySent_), std::begin(symmetryEdit_));
        status_ = error;
    }
}

bool ViewerApp::saveMesh() {
    if (ip_->GetSelNodeCount() == 0) {
        status_ = "Nothing is selected to save.";
        return false;
    }
    if (savePath_.empty()) savePath_ = chooseSavePath(saveSource_);
    host::Command save;
    save.kind = host::CommandKind::Save;
    save.path = savePath_.string();
    std::string error;
    if (!runner_->execute(save, error)) {
        status_ = "Save failed: " + error;
        err_ << "velmora-host view: " << status_ << '\n';
        return false;
    }
    status_ = "Saved " + savePath_.filename().string();
    out_ << "Saved " << savePath_.string() << std::endl;
    changesSinceSave_ = 0;
    return true;
}

void ViewerApp::writeScreenshot() {
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(window_, &fbw, &fbh);
    if (fbw <= 0 || fbh <= 0) return;
    std::vector<unsigned char> rgba(static_cast<size_t>(fbw) * static_cast<size_t>(fbh) * 4);
    // The back buffer, before the swap: after it the contents are undefined (and empty here).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fbw, fbh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    host::Image image;
    image.resize(fbw, fbh, 0, 0, 0);
    for (int y = 0; y < fbh; ++y) {
        const unsigned char* src = &rgba[static_cast<size_t>(fbh - 1 - y) * static_cast<size_t>(fbw) * 4];
        std::uint8_t* dst = &image.rgb[static_cast<size_t>(y) * static_cast<size_t>(fbw) * 3];
        for (int x = 0; x < fbw; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    std::string error;
    if (host::writePng(options_.screenshot.string(), image, error)) {
        status_ = "Screenshot " + options_.screenshot.filename().string();
        out_ << "Screenshot " << options_.screenshot.string() << std::endl;
    } else {
        status_ = "Screenshot failed: " + error;
        err_ << "velmora-host view: " << status_ << '\n';
    }
}

void ViewerApp::updateCursor() {
    CursorShape shape = CursorShape::Arrow;
    if (ip_->GetCommandMode() != nullptr && (strokeDelivered_ || inViewport(cursorX_, cursorY_))) {
        shape = cursorShapeFor(CursorNumber(GetCursor()));
    }
    if (shape == shownCursor_) return;
    shownCursor_ = shape;
    glfwSetCursor(window_, shape == CursorShape::Hand        ? handCursor_
                           : shape == CursorShape::Crosshair ? crossCursor_
                                                             : nullptr);
}

void ViewerApp::drawPromptOverlay() {
    const auto& prompts = ip_->Prompts();
    if (prompts.empty()) return;
    const std::string text = host::narrow(prompts.back());
    const ViewExp& v = view();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const ImVec2 pos(static_cast<float>(kPanelWidth) + 10.0f, static_cast<float>(v.height) - 26.0f);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    dl->AddRectFilled(ImVec2(pos.x - 4.0f, pos.y - 3.0f), ImVec2(pos.x + size.x + 4.0f, pos.y + size.y + 3.0f),
                      IM_COL32(0, 0, 0, 160), 3.0f);
    dl->AddText(pos, IM_COL32(255, 255, 255, 255), text.c_str());
}

void ViewerApp::drawPanel() {
    int ww = 0, wh = 0;
    glfwGetWindowSize(window_, &ww, &wh);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(wh)));
    ImGui::Begin("Velmora", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
    // Everything but the footer scrolls, so that the status line and confirmations stay in sight
    // at any window height.
    ImGui::BeginChild("settings", ImVec2(0.0f, -kFooterHeight));
    ImGui::TextUnformatted(("Velmora - " + title_).c_str());
    ImGui::Text("%d vertices, %d faces", scene_->vertexCount(), scene_->faceCount());
    const bool brushOn = ip_->GetCommandMode() != nullptr;
    const auto& prompts = ip_->Prompts();
    ImGui::TextColored(ImVec4(1.0f, 0.9f, 0.3f, 1.0f), "%s",
                       prompts.empty() ? "Brush off: press B or Brush" : host::narrow(prompts.back()).c_str());

    if (ImGui::Button(brushOn ? "Brush (on)" : "Brush")) input_.requestAction(Action::StartBrush);
    ImGui::SameLine();
    if (ImGui::Button("Undo")) input_.requestAction(Action::Undo);
    ImGui::SameLine();
    if (ImGui::Button("Redo")) input_.requestAction(Action::Redo);
    ImGui::SameLine();
    if (ImGui::Button("Save")) input_.requestAction(Action::Save);
    if (brushOn) {
        ImGui::SameLine();
        if (ImGui::Button("Leave")) input_.requestAction(Action::LeaveBrush);
    }

    ImGui::PushItemWidth(130.0f);
    if (ImGui::CollapsingHeader("Brush and mask", ImGuiTreeNodeFlags_DefaultOpen)) {
        std::string error;
        // Before the brush starts the radius is not the mesh's yet: the build sets it from the mesh.
        if (!brushOn) {
            ImGui::TextDisabled("brush radius: set when the brush starts");
        } else if (readBrushRadius(radiusShown_, error)) {
            float r = radiusShown_;
            // Mesh units; the drag speed follows the size so that small and large meshes feel alike.
            if (ImGui::DragFloat("brush radius", &r, std::max(1e-4f, radiusShown_ * 0.01f), 0.0f, 0.0f, "%.4g") &&
                r != radiusShown_) {
                if (r > 0.0f) setRadius(r);
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("In mesh units. Or hold F and move the mouse up or down.");
        }
        if (ImGui::Button("Clear mask")) input_.requestAction(Action::ClearMask);
        ImGui::SameLine();
        if (ImGui::Button("Invert")) input_.requestAction(Action::InvertMask);
        ImGui::SameLine();
        if (ImGui::Button("Fill")) input_.requestAction(Action::FillMask);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Every vertex to maskVal");
        ImGui::TextUnformatted("Up axis:");
        ImGui::SameLine();
        if (ImGui::RadioButton("Y", upAxis_ == UpAxis::Y) && upAxis_ != UpAxis::Y)
            input_.requestAction(Action::ToggleUpAxis);
        ImGui::SameLine();
        if (ImGui::RadioButton("Z", upAxis_ == UpAxis::Z) && upAxis_ != UpAxis::Z)
            input_.requestAction(Action::ToggleUpAxis);
        ImGui::SameLine();
        ImGui::TextDisabled("(U; view only)");
        // The simulation area; its reach is the second (orange) circle around the brush.
        const char* const kAreaModes[] = {"Global", "Local", "Dynamic"};
        const int areaModeBefore = areaMode_;
        bool areaChanged = ImGui::Combo("simulation area", &areaMode_, kAreaModes, 3);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Local: around the press, for the whole stroke. Dynamic: follows the brush.");
        }
        if (areaMode_ != 0) {
            areaChanged |= ImGui::DragFloat("area radius", &areaRadius_, 0.02f, 1.0f, 100.0f, "%.2f x brush");
            areaChanged |= ImGui::DragFloat("area falloff", &areaFalloff_, 0.005f, 0.0f, 1.0f, "%.2f");
        }
        if (areaChanged && !sendSimulationArea(areaMode_, areaRadius_, areaFalloff_, error)) {
            status_ = error;
            areaMode_ = areaModeBefore;  // the panel shows what the brush uses
        }
    }
    if (ImGui::CollapsingHeader("SetSettings", ImGuiTreeNodeFlags_DefaultOpen)) {
        bool changed = false;
        changed |= ImGui::DragInt("iterations", &edit_.iterations, 0.2f, 0, 500);
        changed |= ImGui::DragFloat("moveStrength", &edit_.moveStrength, 0.01f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::DragFloat("damping", &edit_.damping, 0.002f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::DragFloat("plasticity", &edit_.plasticity, 0.002f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::DragFloat("bendiness", &edit_.bendiness, 0.002f, 0.0f, 0.0f, "%.3f");
        if (changed) applySettings(SettingsFunction::SetSettings);
    }
    if (ImGui::CollapsingHeader("SetSettingsV2", ImGuiTreeNodeFlags_DefaultOpen)) {
        bool changed = false;
        changed |= ImGui::Checkbox("useVCMask", &edit_.useVCMask);
        changed |= ImGui::Checkbox("gravityEnabled", &edit_.gravityEnabled);
        changed |= ImGui::Checkbox("pressureEnabled", &edit_.pressureEnabled);
        changed |= ImGui::DragFloat("gravity", &edit_.gravity, 0.01f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::DragFloat("pressure", &edit_.pressure, 0.01f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::Checkbox("groundCollision", &edit_.groundCollision);
        changed |= ImGui::DragFloat("maskVal", &edit_.maskVal, 0.005f, 0.0f, 1.0f, "%.3f");
        changed |= ImGui::DragFloat("maskBlurStrength", &edit_.maskBlurStrength, 0.005f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::DragFloat("clothStrength", &edit_.clothStrength, 0.01f, 0.0f, 0.0f, "%.3f");
        changed |= ImGui::Checkbox("directionalExpand", &edit_.directionalExpand);
        if (changed) applySettings(SettingsFunction::SetSettingsV2);
    }
    if (ImGui::CollapsingHeader("VelmoraOptions")) {
        if (ImGui::Checkbox("exact solver (no stabilisation)", &exactEdit_)) {
            std::string error;
            if (sendExactSolver(exactEdit_, error)) {
                exactSent_ = exactEdit_;
            } else {
                exactEdit_ = exactSent_;
                status_ = error;
            }
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip(
                "Plain solver formulas: vertices with very many edges may diverge (the event is then undone)");
        }
        // Mirror symmetry: one checkbox per plane, all sent at once.
        ImGui::TextUnformatted("symmetry");
        bool mirrorChanged = false;
        const char* const planes[3] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; ++i) {
            ImGui::SameLine();
            mirrorChanged |= ImGui::Checkbox(planes[i], &symmetryEdit_[i]);
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Mirror every stroke across the planes x = 0, y = 0, z = 0 of the mesh (X key: x)");
        }
        if (mirrorChanged) applySymmetry();
        ImGui::TextUnformatted("colliders");
        if (colliders_.empty()) ImGui::TextDisabled("(none: files after the mesh, or AddCollider)");
        for (ULONG handle : colliders_) {
            const INode* node = ip_->GetINodeByHandle(handle);
            if (node != nullptr) ImGui::BulletText("%s", host::narrow(node->GetName()).c_str());
        }
        if (ImGui::Button("Clear colliders")) {
            std::string error;
            if (clearColliders(error)) {
                colliders_.clear();
                status_ = "Colliders cleared.";
                out_ << "Colliders cleared" << std::endl;
            } else {
                status_ = error;
            }
        }
        bool collisionChanged = ImGui::DragFloat("thickness", &collisionEdit_[0], 0.001f, 0.0f, 0.0f, "%.4g");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Mesh units; 0: automatic");
        collisionChanged |= ImGui::DragFloat("friction", &collisionEdit_[1], 0.005f, 0.0f, 0.0f, "%.3f");
        if (collisionChanged) applyCollision();
    }
    ImGui::PopItemWidth();

    if (ImGui::CollapsingHeader("Modifier keys", ImGuiTreeNodeFlags_DefaultOpen) &&
        ImGui::BeginTable("legend", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        const int held = modifierFlags();
        for (const LegendRow& row : kLegend) {
            ImGui::TableNextRow();
            const ImVec4 colour =
                row.flags == held ? ImVec4(1.0f, 0.9f, 0.3f, 1.0f) : ImVec4(0.85f, 0.85f, 0.85f, 1.0f);
            ImGui::TableSetColumnIndex(0);
            ImGui::TextColored(colour, "%s", row.keys);
            ImGui::TableSetColumnIndex(1);
            ImGui::TextColored(colour, "%s", row.mode);
        }
        ImGui::EndTable();
    }

    if (ImGui::CollapsingHeader("Undo history", ImGuiTreeNodeFlags_DefaultOpen)) {
        const std::vector<std::wstring> undo = theHold.UndoLabels();
        const std::vector<std::wstring> redo = theHold.RedoLabels();
        if (undo.empty() && redo.empty()) ImGui::TextDisabled("(empty)");
        constexpr size_t kShown = 8;
        if (undo.size() > kShown) ImGui::TextDisabled("... %zu earlier", undo.size() - kShown);
        for (size_t i = undo.size() > kShown ? undo.size() - kShown : 0; i < undo.size(); ++i) {
            ImGui::BulletText("%zu %s", i + 1, host::narrow(undo[i]).c_str());
        }
        // The next entry to redo is the last of the list: show it first, right under the undo list.
        for (size_t i = redo.size(); i-- > 0;) ImGui::TextDisabled("  undone: %s", host::narrow(redo[i]).c_str());
    }

    ImGui::TextDisabled("Left drag off the mesh / middle: orbit");
    ImGui::TextDisabled("Shift+middle: pan  Wheel: zoom");
    ImGui::TextDisabled(". frame  F+mouse: size  W wire  U up  X mirror");
    ImGui::TextDisabled("Esc/right: leave brush  Ctrl+Z/Y/S");
    ImGui::EndChild();

    // The footer: timings and the status line, always visible.
    ImGui::Separator();
    const std::vector<double>& drags = runner_->dragSeconds();
    ImGui::Text("frame %.1f ms   last drag event %.1f ms", frameMs_, drags.empty() ? 0.0 : 1000.0 * drags.back());
    const int reverted = revertedEventCount();
    if (reverted > 0) {
        ImGui::Text("drag events %zu   put back %d%s", drags.size(), reverted, wireframe_ ? "   wireframe" : "");
    } else {
        ImGui::Text("drag events %zu%s", drags.size(), wireframe_ ? "   wireframe" : "");
    }
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
    ImGui::End();
}

void ViewerApp::drawQuitQuestion() {
    if (!quitAsked_) return;
    const ViewExp& v = view();
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(kPanelWidth) + 0.5f * static_cast<float>(v.width),
                                   0.5f * static_cast<float>(v.height)),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Unsaved strokes", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove);
    ImGui::Text("%ld change(s) since the last save.", changesSinceSave_);
    if (ImGui::Button("Save and quit (S)")) {
        if (saveMesh()) glfwSetWindowShouldClose(window_, GLFW_TRUE);
        quitAsked_ = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Quit without saving (D)")) {
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        quitAsked_ = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep working (Esc)")) quitAsked_ = false;
    ImGui::End();
}

void ViewerApp::frame() {
    // Nothing moves between events (the cloth is simulated only on drag events): sleep until one
    // comes, once the panel has settled after the last.
    if (framesToDraw_ > 0)
        glfwPollEvents();
    else
        glfwWaitEvents();
    if (framesToDraw_ > 0) --framesToDraw_;
    if (glfwWindowShouldClose(window_)) return;
    const auto start = std::chrono::steady_clock::now();
    int ww = 0, wh = 0, fbw = 0, fbh = 0;
    glfwGetWindowSize(window_, &ww, &wh);
    glfwGetFramebufferSize(window_, &fbw, &fbh);
    ViewExp& v = view();
    v.width = std::max(1, ww - kPanelWidth);
    v.height = std::max(1, wh);

    for (const InputEvent& e : input_.takeFrame()) deliver(e);
    updateCursor();

    glViewport(0, 0, fbw, fbh);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const double scale = ww > 0 ? static_cast<double>(fbw) / ww : 1.0;
    const int vx = static_cast<int>(std::lround(kPanelWidth * scale));
    glViewport(vx, 0, std::max(1, fbw - vx), fbh);
    const Box3 box = scene_->sync(*ip_, meshesChanged_);
    meshesChanged_ = false;
    const auto clip = clipRange(v, box);
    const Mat4 viewProj = viewProjection(v, clip[0], clip[1]);
    scene_->draw(viewProj, v, wireframe_, colliders_);
    // The brush circle shows where a press would sculpt: only over the mesh, during a stroke, or
    // while its size is being set.
    const bool brushOn = ip_->GetCommandMode() != nullptr;
    // (A ray against the whole mesh and the colliders: skipped while a stroke or a resize shows the
    // circle anyway.)
    cursorOnMesh_ = brushOn && !strokeDelivered_ && !resizing_ && inViewport(cursorX_, cursorY_) && !leftCamera_ &&
                    cursorOverWorkingMesh(*ip_, toViewport(cursorX_, cursorY_), colliders_);
    // Every redraw-views callback draws through the viewport's graphics window for this picture.
    v.getGW()->clearCalls();
    ip_->RedrawViews(ip_->GetTime());
    if (cursorOnMesh_ || strokeDelivered_ || resizing_) {
        scene_->drawLines(viewProj, lineStripsFromCalls(v.getGW()->calls()));
    }
    v.getGW()->clearCalls();
    glViewport(0, 0, fbw, fbh);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    drawPanel();
    drawPromptOverlay();
    drawQuitQuestion();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (screenshotPending_) {
        writeScreenshot();
        screenshotPending_ = false;
    }
    glfwSwapBuffers(window_);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    frameMs_ = frameMs_ == 0.0 ? ms : 0.9 * frameMs_ + 0.1 * ms;
    ++frameCount_;
    frameMsTotal_ += ms;
    frameMsMax_ = std::max(frameMsMax_, ms);
}

int ViewerApp::run() {
    if (!setUpScene()) return 1;
    if (!openWindow()) return 1;
    // The colliders as the panel lists them, on the terminal too.
    if (!colliders_.empty()) out_ << "Colliders: " << colliderNames() << '\n';
    out_ << "Viewer ready" << std::endl;
    while (!glfwWindowShouldClose(window_)) frame();
    // Read before tearDown, which drops the runner.
    const std::string drags = host::describeDragTimes(runner_->dragSeconds());
    tearDown();
    if (options_.stats) {
        // Drawn frames only: the viewer draws nothing while it waits for events.
        out_ << "frames: " << frameCount_ << ", mean "
             << (frameCount_ ? frameMsTotal_ / static_cast<double>(frameCount_) : 0.0) << " ms, max " << frameMsMax_
             << " ms\n"
             << drags << std::flush;
    }
    return 0;
}

}  // namespace

const char* viewerUsage() { return kUsage; }

bool parseViewerArgs(const std::vector<std::string>& args, ViewerOptions& options, std::string& error) {
    std::vector<std::string> inputs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            options.help = true;
            return true;
        }
        if (a == "--plugins" || a == "--screenshot" || a == "--up") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (a == "--up") {
                std::string axis = value;
                for (char& c : axis) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (axis != "y" && axis != "z") {
                    error = "--up takes y or z, got '" + value + "'";
                    return false;
                }
                options.up = axis;
            } else {
                (a == "--plugins" ? options.pluginDir : options.screenshot) = value;
            }
        } else if (a == "--stats") {
            options.stats = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return false;
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) {
        error = "view needs a mesh or a script";
        return false;
    }
    options.input = inputs.front();
    options.colliders.clear();
    for (size_t i = 1; i < inputs.size(); ++i) {
        if (!isMeshPath(inputs[i])) {
            error = "collider '" + inputs[i] + "' is not a mesh file (.obj or .ply)";
            return false;
        }
        options.colliders.emplace_back(inputs[i]);
    }
    return true;
}

int runViewer(const ViewerOptions& options, std::ostream& out, std::ostream& err) {
    ViewerApp app(options, out, err);
    return app.run();
}

int runViewer(const ViewerOptions& options) { return runViewer(options, std::cout, std::cerr); }

}  // namespace velmora::viewer
