/*
 * Runs a script against the host interface, one parsed line at a time. runScriptFile reads the
 * file, splits it into lines, parses each with parseScriptLine and hands the commands, in order,
 * to ScriptRunner::execute. It stops at the first line that fails to parse or execute. A
 * ScriptRunner keeps state from line to line: whether a press is waiting for its release, the
 * arguments of the last settings calls, the collider node handles, and a running total of drag
 * events the cloth put back. Mouse lines go through driver_, and every drag also reads that count
 * from the VelmoraOptions interface; relative paths resolve against baseDir_.
 */
#include "host/ScriptRunner.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "host/Renderer.h"
#include "host/SceneCommands.h"
#include "host/SettingRanges.h"
#include "host/TextCodec.h"
#include "host/io/MeshIO.h"
#include "sdk/FunctionPublishing.h"
#include "sdk/Hold.h"

namespace velmora::host {

namespace fs = std::filesystem;

// baseDir is the folder that relative script paths resolve against; driver_ sends mouse events to
// the same interface.
ScriptRunner::ScriptRunner(Interface& ip, fs::path baseDir, std::ostream& out)
    : ip_(ip), baseDir_(std::move(baseDir)), out_(out), driver_(ip) {}

// An absolute path is kept as written; a relative one is joined to baseDir_, so "out/a.obj" with
// base "/s" becomes "/s/out/a.obj".
fs::path ScriptRunner::resolve(const std::string& path) const {
    const fs::path p(path);
    return p.is_absolute() ? p : baseDir_ / p;
}

// Save and print act only on the first node of the selection. With an empty selection this fails
// and leaves node untouched.
bool ScriptRunner::firstSelected(INode*& node, std::string& error) const {
    if (ip_.GetSelNodeCount() == 0) {
        error = "nothing is selected";
        return false;
    }
    node = ip_.GetSelNode(0);
    return true;
}

// Returns true on success; otherwise error holds the reason. The mouse cases keep strokeOpen_
// consistent: press opens it, release closes it, drag is allowed only while it is open, and move
// only while it is closed.
bool ScriptRunner::execute(const Command& c, std::string& error) {
    switch (c.kind) {
        case CommandKind::Empty:
            return true;
        case CommandKind::Load:
            return load(c, error);
        case CommandKind::Create:
            return createPrimitive(ip_, c.create, error) != nullptr;
        case CommandKind::Select:
            return selectByNames(ip_, c.names, error);
        case CommandKind::ClearSelection:
            ip_.ClearNodeSelection();
            return true;
        case CommandKind::Delete:
            return deleteByNames(ip_, c.names, error);
        case CommandKind::Viewport:
            return viewport(c, error);
        case CommandKind::Frame:
            return frame(error);
        case CommandKind::Call:
            return call(c, error);
        case CommandKind::Press:
            if (strokeOpen_) {
                error = "press while the previous press is not released";
                return false;
            }
            // strokeOpen_ is set only after the driver accepts the press, so a refused press
            // leaves no open stroke. Point index 0 of MOUSE_POINT marks the press and 1 (at the
            // release) marks the release.
            if (!mouse(MOUSE_POINT, 0, c.points.front(), c.modifiers, error)) return false;
            strokeOpen_ = true;
            return true;
        case CommandKind::Drag:
            if (!strokeOpen_) {
                error = "drag without a press (a move with no button held is 'move')";
                return false;
            }
            return mouse(MOUSE_MOVE, 0, c.points.front(), c.modifiers, error);
        case CommandKind::Release:
            if (!strokeOpen_) {
                error = "release without a press";
                return false;
            }
            if (!mouse(MOUSE_POINT, 1, c.points.front(), c.modifiers, error)) return false;
            strokeOpen_ = false;
            return true;
        case CommandKind::Move:
            if (strokeOpen_) {
                error = "move while the button is held (a move with the button held is 'drag')";
                return false;
            }
            return mouse(MOUSE_FREEMOVE, 0, c.points.front(), c.modifiers, error);
        case CommandKind::Stroke:
            return stroke(c, error);
        case CommandKind::ExitMode:
            if (strokeOpen_) {
                error = "exitMode between a press and its release";
                return false;
            }
            // Pops the command mode only if one is active; with none the line succeeds and does
            // nothing.
            if (ip_.GetCommandMode()) ip_.PopCommandMode();
            return true;
        case CommandKind::Undo:
        case CommandKind::Redo:
            // Refused while a press is open and also while theHold is holding.
            if (strokeOpen_ || theHold.Holding()) {
                error = std::string(c.kind == CommandKind::Undo ? "undo" : "redo") + " between a press and its release";
                return false;
            }
            // Nothing to undo or redo is not a fault, as in the host.
            if (c.kind == CommandKind::Undo)
                theHold.Undo();
            else
                theHold.Redo();
            return true;
        case CommandKind::Save:
            return save(c, error);
        case CommandKind::Render:
            return render(c, error);
        case CommandKind::Print:
            return print(error);
    }
    // Reached only for a kind value outside the enumerators, since every enumerator returns inside
    // the switch.
    error = "unknown command";
    return false;
}

// The new node is named after the file stem, so "meshes/cloth.obj" gives "cloth". The file's
// extras are kept on the node so that save can write them back through meshExtras. Notices are
// printed only once the node exists.
bool ScriptRunner::load(const Command& c, std::string& error) {
    const fs::path path = resolve(c.path);
    io::MeshFile file;
    if (!io::readMeshFile(path.string(), file, error)) return false;
    INode* node = addMeshNode(ip_, std::move(file.mesh), path.stem().string(), error);
    if (node == nullptr) return false;
    keepMeshExtras(node, std::move(file.extras));
    printNotices(file.notices);
    return true;
}

// Each notice gets a "note: " prefix; the stream is flushed only when something was written.
void ScriptRunner::printNotices(const std::vector<std::string>& notices) {
    for (const std::string& n : notices) out_ << "note: " << n << '\n';
    if (!notices.empty()) out_.flush();
}

// Options missing from the line keep the viewport's current values. eye, target and up are checked
// before any field is written, so a refused line leaves the viewport as it was. For example, a
// line giving only a target equal to the current eye is refused.
bool ScriptRunner::viewport(const Command& c, std::string& error) {
    ViewExp& vp = ip_.GetActiveViewExp();
    const ViewportArgs& a = c.viewport;
    auto p3 = [](const std::array<double, 3>& v) {
        return Point3(v[0], v[1], v[2]);
    };
    const Point3 eye = a.hasEye ? p3(a.eye) : vp.eye;
    const Point3 target = a.hasTarget ? p3(a.target) : vp.target;
    const Point3 up = a.hasUp ? p3(a.up) : vp.up;
    if (eye == target) {
        error = "viewport: eye and target are the same point";
        return false;
    }
    // Only an exactly zero length is refused; any nonzero up vector, however short, passes.
    if (up.LengthSquared() == 0.0f) {
        error = "viewport: up is too short";
        return false;
    }
    if (a.hasWidth) vp.width = a.width;
    if (a.hasHeight) vp.height = a.height;
    vp.eye = eye;
    vp.target = target;
    vp.up = up;
    // fov switches to perspective and ortho to orthographic. When a line has both, ortho is
    // applied second and wins.
    if (a.hasFov) {
        vp.perspective = true;
        vp.fovDegrees = static_cast<float>(a.fov);
    }
    if (a.hasOrtho) {
        vp.perspective = false;
        vp.orthoHeight = static_cast<float>(a.ortho);
    }
    return true;
}

// When selectionBox fails, its error is passed on and the view is not moved.
bool ScriptRunner::frame(std::string& error) {
    Box3 box;
    if (!selectionBox(ip_, box, error)) return false;
    frameBox(ip_.GetActiveViewExp(), box);
    return true;
}

namespace {

// Text for error messages: numbers appear as written, strings in quotes, and points only by their
// shape, not their components.
std::string describeValue(const ScriptValue& v) {
    switch (v.kind) {
        case ScriptValue::Kind::String:
            return "\"" + v.text + "\"";
        case ScriptValue::Kind::Number:
            return v.text;
        case ScriptValue::Kind::Bool:
            return v.boolean ? "true" : "false";
        case ScriptValue::Kind::Point:
            return v.dimensions == 2 ? "a point [x,y]" : "a point [x,y,z]";
    }
    return "a value";
}

// Wording for the "must be ..." part of argument errors.
const char* typeName(ParamType2 t) {
    switch (t) {
        case TYPE_FLOAT:
            return "a float";
        case TYPE_INT:
            return "an int";
        case TYPE_BOOL:
            return "a BOOL (true, false or an integer)";
        case TYPE_INODE:
            return "a node (a quoted node name)";
        default:
            return "a value of an unsupported type";
    }
}

// Converts a script value to the declared parameter type; false when it does not convert.
bool convertArgument(Interface& ip, const ScriptValue& v, ParamType2 type, FPValue& out, std::string& why) {
    // why is set only for an out-of-range float or a missing node. For a wrong kind it stays
    // empty, so the message ends at the described value.
    switch (type) {
        case TYPE_FLOAT:
            if (v.kind != ScriptValue::Kind::Number) return false;
            // The range is checked in double before narrowing, so 1e39 is refused instead of
            // becoming a float infinity.
            if (v.number > FLT_MAX || v.number < -FLT_MAX) {
                why = " (out of the float range)";
                return false;
            }
            out = FPValue::Float(static_cast<float>(v.number));
            return true;
        case TYPE_INT:
            // isInteger means the number was written without fraction or exponent and fits int32,
            // so the cast cannot overflow. "2.0" is therefore refused here.
            if (v.kind != ScriptValue::Kind::Number || !v.isInteger) return false;
            out = FPValue::Int(static_cast<int>(v.number));
            return true;
        case TYPE_BOOL:
            if (v.kind == ScriptValue::Kind::Bool) {
                out = FPValue::Bool(v.boolean ? 1 : 0);
                return true;
            }
            // An integer given for a BOOL is passed on unchanged, so 5 gives Bool(5), not 1.
            if (v.kind != ScriptValue::Kind::Number || !v.isInteger) return false;
            out = FPValue::Bool(static_cast<int>(v.number));
            return true;
        case TYPE_INODE: {
            if (v.kind != ScriptValue::Kind::String) return false;
            INode* node = ip.GetINodeByName(widen(v.text));
            if (!node) {
                why = " (no node of that name)";
                return false;
            }
            out = FPValue::Node(node);
            return true;
        }
        default:
            return false;
    }
}

// The shortest text that reads back as the same value.
std::string describeResult(const FPValue& v, ParamType2 declared) {
    // to_chars without a format writes the shortest text that reads back exactly. TYPE_INT reads
    // v.i; every other declared type reads v.f.
    char text[32];
    if (declared == TYPE_INT) {
        const auto r = std::to_chars(text, text + sizeof text, v.i);
        return std::string(text, r.ptr);
    }
    const auto r = std::to_chars(text, text + sizeof text, v.f);
    return std::string(text, r.ptr);
}

}  // namespace

// The steps run in order: find the interface, find the function, match the argument count, convert
// and range-check each argument, invoke, then record the settings, collider and result effects.
// Any failure before the invoke leaves the scene untouched.
bool ScriptRunner::call(const Command& c, std::string& error) {
    const std::string full = c.call.interfaceName + "." + c.call.functionName;
    FPInterfaceDesc* iface = GetCOREInterfaceByName(widen(c.call.interfaceName));
    if (!iface) {
        error = "no interface named \"" + c.call.interfaceName + "\" (is its plug-in loaded?)";
        return false;
    }
    const FPFunctionDef* fn = iface->FindFunction(widen(c.call.functionName));
    if (!fn) {
        std::string names;
        // The error lists the interface's function names, separated by commas.
        for (const FPFunctionDef& f : iface->Functions()) names += (names.empty() ? "" : ", ") + narrow(f.internalName);
        error = "interface \"" + c.call.interfaceName + "\" has no function \"" + c.call.functionName + "\" (" + names +
                ")";
        return false;
    }
    // The count must match exactly: there are no optional or default parameters.
    if (c.call.args.size() != fn->params.size()) {
        std::string names;
        for (const FPParamDef& p : fn->params) names += (names.empty() ? "" : ", ") + narrow(p.internalName);
        error = full + " takes " + std::to_string(fn->params.size()) + " argument" +
                (fn->params.size() == 1 ? "" : "s") + (names.empty() ? "" : " (" + names + ")") + ", got " +
                std::to_string(c.call.args.size());
        return false;
    }
    FPParams params;
    params.params.reserve(static_cast<int>(fn->params.size()));
    for (size_t i = 0; i < fn->params.size(); ++i) {
        const FPParamDef& def = fn->params[i];
        FPValue value;
        std::string why;
        if (!convertArgument(ip_, c.call.args[i], def.type, value, why)) {
            error = "argument " + std::to_string(i + 1) + " (" + narrow(def.internalName) + ") of " + full +
                    " must be " + typeName(def.type) + ", got " + describeValue(c.call.args[i]) + why;
            return false;
        }
        // The range is looked up by interface, function and parameter name, and is checked against
        // the script's number only after the conversion succeeded.
        if (const SettingRange* range =
                findSettingRange(c.call.interfaceName, c.call.functionName, narrow(def.internalName));
            range != nullptr && !inRange(*range, c.call.args[i].number)) {
            error = "argument " + std::to_string(i + 1) + " (" + narrow(def.internalName) + ") of " + full +
                    " must be in " + describeRange(*range) + ", got " + describeValue(c.call.args[i]);
            return false;
        }
        params.params.append(value);
    }
    FPValue result;
    FPStatus status = FPS_FAIL;
    try {
        // Only std::exception and its subclasses are caught here. Any non-OK status is reported
        // with its numeric value.
        status = iface->Invoke(fn->id, ip_.GetTime(), result, &params);
    } catch (const std::exception& e) {
        error = full + " failed: " + e.what();
        return false;
    }
    if (status != FPS_OK) {
        error = full + " failed with status " + std::to_string(status);
        return false;
    }
    // Kept for the warning at the end of a run that had events put back.
    std::string args;
    // Arguments are joined by spaces in their written form, so 0.5, true and "a" give 0.5 true
    // "a".
    for (const ScriptValue& v : c.call.args) args += (args.empty() ? "" : " ") + describeValue(v);
    // Each call replaces the one before, so only the latest successful call of each kind is
    // reported.
    if (full == "Velmora.SetSettings") settingsCall_ = args;
    if (full == "Velmora.SetSettingsV2") settingsV2Call_ = args;
    if (full == "VelmoraOptions.SetExactSolver") exactSolverCall_ = args;
    // The colliders in force, for a caller that shows them (the viewer): only a call that
    // succeeded took effect.
    if (full == "VelmoraOptions.AddCollider" && params.params.length() == 1 && params.params[0].type == TYPE_INODE &&
        params.params[0].n != nullptr) {
        const ULONG handle = params.params[0].n->GetHandle();
        if (std::find(colliders_.begin(), colliders_.end(), handle) == colliders_.end()) colliders_.push_back(handle);
    }
    // Clearing empties the whole list, whatever nodes were added before.
    if (full == "VelmoraOptions.ClearColliders") colliders_.clear();
    // A function that answers a number is called to read it: show it. The declared type decides,
    // so that a result left unwritten by a setter is never printed as a value.
    if (fn->resultType == TYPE_INT || fn->resultType == TYPE_FLOAT) {
        out_ << full << " = " << describeResult(result, fn->resultType) << '\n';
        out_.flush();
    }
    return true;
}

// A setting that was never called in this run shows as an empty argument list.
std::string ScriptRunner::settingsInForce() const {
    return "Velmora.SetSettings " + settingsCall_ + "; Velmora.SetSettingsV2 " + settingsV2Call_ +
           "; VelmoraOptions.SetExactSolver " + exactSolverCall_;
}

// Keeps only handles whose node still resolves, for example not one deleted since it was added;
// colliders_ itself is not pruned.
std::vector<ULONG> ScriptRunner::colliders() const {
    std::vector<ULONG> live;
    for (ULONG handle : colliders_) {
        if (ip_.GetINodeByHandle(handle) != nullptr) live.push_back(handle);
    }
    return live;
}

// Does nothing if the interface or function is missing, the function takes parameters, the call
// fails or throws, or the result is not an int.
void ScriptRunner::countRevertedEvents() {
    FPInterfaceDesc* options = GetCOREInterfaceByName(L"VelmoraOptions");
    const FPFunctionDef* fn = options != nullptr ? options->FindFunction(L"GetRevertedEventCount") : nullptr;
    if (fn == nullptr || !fn->params.empty()) return;
    FPValue result;
    FPParams none;
    try {
        if (options->Invoke(fn->id, ip_.GetTime(), result, &none) != FPS_OK || result.type != TYPE_INT) return;
    } catch (const std::exception&) {
        return;
    }
    // The count restarts at every build, which happens between drags: a smaller count than the
    // last one seen is a fresh build's.
    const int now = result.i;
    // Example: with 3 seen, a reading of 5 adds 2. A later reading of 1 is below 5, so it counts
    // as a fresh build and adds 1.
    revertedTotal_ += now >= revertedSeen_ ? now - revertedSeen_ : now;
    revertedSeen_ = now;
}

// A driver failure stops the line. Only MOUSE_MOVE, a drag, reads the reverted count; presses,
// releases and free moves do not.
bool ScriptRunner::mouse(int msg, int point, const ScreenPoint& p, int modifiers, std::string& error) {
    if (!driver_.send(msg, point, modifiers, IPoint2(p.x, p.y), error)) return false;
    if (msg == MOUSE_MOVE) countRevertedEvents();
    return true;
}

// Presses at the first point, drags through points 1 to n-1, and releases at the last point; a
// single point gives a press and a release at the same place. A failure after the press leaves
// strokeOpen_ set, but the run stops at that error anyway.
bool ScriptRunner::stroke(const Command& c, std::string& error) {
    if (strokeOpen_) {
        error = "stroke while the previous press is not released";
        return false;
    }
    if (!mouse(MOUSE_POINT, 0, c.points.front(), c.modifiers, error)) return false;
    strokeOpen_ = true;
    // total is the point count plus one, so with 4 points the drags report 2, 3 and 4 of 5. The
    // release is not reported.
    const size_t total = c.points.size() + 1;
    for (size_t i = 1; i < c.points.size(); ++i) {
        if (!mouse(MOUSE_MOVE, 0, c.points[i], c.modifiers, error)) return false;
        if (strokeProgress_) strokeProgress_(i + 1, total);
    }
    if (!mouse(MOUSE_POINT, 1, c.points.back(), c.modifiers, error)) return false;
    strokeOpen_ = false;
    return true;
}

// Writes the first selected node's mesh at the current time, together with the extras load kept
// for it.
bool ScriptRunner::save(const Command& c, std::string& error) {
    INode* node = nullptr;
    if (!firstSelected(node, error)) return false;
    NodeMeshView view(node, ip_.GetTime());
    if (!view.mesh()) {
        error = "node \"" + narrow(node->GetName()) + "\" has no mesh to save";
        return false;
    }
    // The writer replaces the target only with a complete file, and creates no folder: a typo in
    // a path changes nothing on disk.
    std::vector<std::string> notices;
    if (!io::writeMeshFile(resolve(c.path).string(), *view.mesh(), meshExtras(node), notices, error)) return false;
    printNotices(notices);
    return true;
}

// Renders the active viewport and writes it as a PNG at the resolved path; writePng's error is
// passed on.
bool ScriptRunner::render(const Command& c, std::string& error) {
    return writePng(resolve(c.path).string(), renderActiveViewport(ip_), error);
}

// describeNode signals failure with an empty line and sets error itself.
bool ScriptRunner::print(std::string& error) {
    INode* node = nullptr;
    if (!firstSelected(node, error)) return false;
    const std::string line = describeNode(node, ip_.GetTime(), error);
    if (line.empty()) return false;
    out_ << line << '\n';
    out_.flush();
    return true;
}

namespace {

// Draws a one-line text bar on err, using a carriage return so each update overwrites the last.
// Destruction wipes it.
class ProgressBar {
public:
    ProgressBar(bool enabled, std::ostream& err) : enabled_(enabled), err_(err), start_(Clock::now()), last_(start_) {}
    ~ProgressBar() { clear(); }

    // `done` counts lines, with a fraction for a line under way.
    void update(double done, size_t total) {
        if (!enabled_ || total == 0) return;
        const auto now = Clock::now();
        // Nothing is drawn during the first second; after that the bar is redrawn at most every
        // 100 ms.
        if (now - start_ < std::chrono::seconds(1) || (shown_ && now - last_ < std::chrono::milliseconds(100))) return;
        last_ = now;
        shown_ = true;
        constexpr size_t kWidth = 30;
        const double part = std::clamp(done / static_cast<double>(total), 0.0, 1.0);
        const auto filled = static_cast<size_t>(part * kWidth);
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
             << static_cast<int>(100.0 * part) << "% line " << static_cast<size_t>(std::ceil(done)) << " of " << total
             << std::flush;
    }
    void clear() {
        if (!shown_) return;
        // Overwrites the drawn bar with spaces and returns the cursor to the start of the line.
        err_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    std::ostream& err_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

}  // namespace

// Returns 0 when every line ran and no press is left open, and 1 otherwise. results is reset
// first, and its colliders are filled whenever the script could be read, on success or failure.
int runScriptFile(Interface& ip, const fs::path& script, const RunOptions& options, std::ostream& out,
                  std::ostream& err, RunResults* results) {
    if (results != nullptr) *results = RunResults{};
    // The same checks as for a mesh: a pipe, a device or a folder is refused before it is read.
    std::string text;
    std::string readError;
    if (!io::readRegularFile(script.string(), text, readError)) {
        const std::string prefix = script.string() + ": ";
        // Drops a leading "path: " from the reader's message, since the line below prints the path
        // itself.
        if (readError.rfind(prefix, 0) == 0) readError.erase(0, prefix.size());
        err << script.string() << ": cannot read the script: " << readError << '\n';
        return 1;
    }
    std::vector<std::string> lines;
    size_t tooLongLine = 0;  // the first line over the cap; the lines before it still run
    // Lines end at LF, and a trailing CR is removed, so CRLF files work. A final newline adds no
    // empty line, because the loop ends at the text's end. The length is checked without the CR,
    // before the line is copied.
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const size_t length = eol - pos - (eol > pos && text[eol - 1] == '\r' ? 1 : 0);
        if (length > kMaxScriptLineBytes) {
            // tooLongLine is 1-based, the number the line has in the script.
            tooLongLine = lines.size() + 1;
            break;
        }
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = eol + 1;
    }
    text.clear();
    text.shrink_to_fit();
    // An empty placeholder lets the loop run the earlier lines and then reach the long line, where
    // it is reported.
    if (tooLongLine != 0) lines.emplace_back();
    // Those three leading bytes are removed from the first line before it is parsed.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);

    fs::path base = script.parent_path();
    ScriptRunner runner(ip, base, out);
    runner.keepDragTimes(options.stats);
    ProgressBar bar(options.progress, err);
    size_t pressLine = 0;
    size_t current = 0;
    // Progress within a stroke is the current line index plus the fraction sent: index 4 with 2 of
    // 5 gives 4.4.
    runner.setStrokeProgress([&](size_t sent, size_t total) {
        bar.update(static_cast<double>(current) + static_cast<double>(sent) / static_cast<double>(total), lines.size());
    });
    // One warning at the end of the run, whether it succeeded or stopped at a bad line.
    const auto warnReverted = [&] {
        const int reverted = runner.revertedEvents();
        if (reverted == 0) return;
        err << script.string() << ": warning: " << reverted << " drag event" << (reverted == 1 ? " was" : "s were")
            << " put back because the cloth blew up (settings in force: " << runner.settingsInForce() << ")\n";
    };
    const auto finish = [&](int code) {
        if (results != nullptr) results->colliders = runner.colliders();
        return code;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        current = i;
        const size_t lineNo = i + 1;
        // The long line is never parsed; its default result is marked failed below.
        ParseResult parsed = lineNo == tooLongLine ? ParseResult{} : parseScriptLine(lines[i]);
        std::string error = parsed.error;
        if (lineNo == tooLongLine) {
            parsed.ok = false;
            error =
                "line longer than " + std::to_string(kMaxScriptLineBytes) + " bytes (the longest a script line may be)";
        }
        // A command executes only if its line parsed; the error printed comes from whichever step
        // failed.
        if (parsed.ok && !runner.execute(parsed.command, error)) parsed.ok = false;
        if (!parsed.ok) {
            bar.clear();
            err << script.string() << ':' << lineNo << ": " << error << '\n';
            warnReverted();
            return finish(1);
        }
        // The executed callback sees only commands that succeeded, together with the folder that
        // paths resolve against.
        if (options.executed) options.executed(parsed.command, runner.baseDir());
        // Remembers the last press line for the end-of-script report. A stroke closes its own
        // press and so is not recorded.
        if (parsed.command.kind == CommandKind::Press) pressLine = lineNo;
        bar.update(static_cast<double>(lineNo), lines.size());
    }
    bar.clear();
    // A press with no release by the end of the script fails the run, naming the press line.
    if (runner.strokeOpen()) {
        err << script.string() << ':' << pressLine << ": the script ends before this press is released\n";
        warnReverted();
        return finish(1);
    }
    warnReverted();
    // Drag timings are printed only for a run that succeeded.
    if (options.stats) out << describeDragTimes(runner.dragSeconds());
    return finish(0);
}

}  // namespace velmora::host
