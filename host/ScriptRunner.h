#pragma once
// Carries out parsed script commands against the host: the scene, the selection, the active
// viewport, the published interfaces, the active command mode and the undo history. A command
// that fails reports what is wrong and leaves the host as it was before the line (the plug-in's
// own faults inside a call or a mouse message excepted: they are reported as they come).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/MouseDriver.h"
#include "host/ScriptParser.h"
#include "sdk/Interface.h"

namespace velmora::host {

class ScriptRunner {
public:
    // Paths of the script resolve against `baseDir`; `print` writes to `out`.
    ScriptRunner(Interface& ip, std::filesystem::path baseDir, std::ostream& out);

    // Carries out one command. False with `error` (without file and line) when it fails. A call
    // of a function that declares an int or float result prints "INTERFACE.FUNCTION = VALUE" on
    // the output.
    bool execute(const Command& c, std::string& error);

    // Sends one mouse message through the runner's driver (the viewer's hand input goes this way
    // too, so that scripts and hands reach the brush alike).
    bool sendMouse(int msg, int point, int flags, IPoint2 p, std::string& error) {
        return driver_.send(msg, point, flags, p, error);
    }

    // True between a press and its release.
    bool strokeOpen() const { return strokeOpen_; }
    // Seconds spent in the command mode's mouse procedure for every drag message so far.
    const std::vector<double>& dragSeconds() const { return driver_.dragSeconds(); }
    // Where the script's relative paths resolve.
    const std::filesystem::path& baseDir() const { return baseDir_; }
    // Keep the time of every drag message (for --stats); off, a long run's memory stays flat.
    void keepDragTimes(bool keep) { driver_.keepDragTimes(keep); }
    // Called after each mouse message of a stroke line with the messages sent and the line's total,
    // so that a long stroke can show its progress.
    void setStrokeProgress(std::function<void(size_t sent, size_t total)> hook) { strokeProgress_ = std::move(hook); }
    // Drag events the plug-in put back (its explosion guard) during this run, over every build,
    // as VelmoraOptions.GetRevertedEventCount tells them (0 when the plug-in has no such function).
    int revertedEvents() const { return revertedTotal_; }
    // The settings calls in force, as the script last made them: "Velmora.SetSettings 20 1 0.95
    // 0.1 0.1; Velmora.SetSettingsV2 defaults; VelmoraOptions.SetExactSolver false".
    std::string settingsInForce() const;
    // The nodes the run's VelmoraOptions.AddCollider calls gave the brush, by handle, in the order
    // of their first call and without repeats (the plug-in keeps one entry a node): only calls that
    // succeeded count, and VelmoraOptions.ClearColliders empties the list. Nodes deleted since are
    // left out. (The plug-in itself also drops, at its next entry, a collider that has become the
    // node it works on; this list does not follow that.)
    std::vector<ULONG> colliders() const;

private:
    bool load(const Command& c, std::string& error);
    bool viewport(const Command& c, std::string& error);
    bool frame(std::string& error);
    bool call(const Command& c, std::string& error);
    bool mouse(int msg, int point, const ScreenPoint& p, int modifiers, std::string& error);
    bool stroke(const Command& c, std::string& error);
    bool save(const Command& c, std::string& error);
    bool render(const Command& c, std::string& error);
    bool print(std::string& error);
    void printNotices(const std::vector<std::string>& notices);
    bool firstSelected(INode*& node, std::string& error) const;
    std::filesystem::path resolve(const std::string& path) const;

    Interface& ip_;
    std::filesystem::path baseDir_;
    std::ostream& out_;
    bool strokeOpen_ = false;
    MouseDriver driver_;
    std::function<void(size_t, size_t)> strokeProgress_;
    void countRevertedEvents();
    int revertedSeen_ = 0;  // the plug-in's count after the last drag (it restarts at each build)
    int revertedTotal_ = 0;
    std::string settingsCall_ = "defaults", settingsV2Call_ = "defaults", exactSolverCall_ = "false";
    std::vector<ULONG> colliders_;  // as colliders() tells them, deleted nodes included
};

// The longest line of a script file, in bytes (a long `stroke` line fits many times over); a
// longer line is an error of that line.
inline constexpr std::size_t kMaxScriptLineBytes = std::size_t{1} << 20;

struct RunOptions {
    bool stats = false;     // print the time per drag event at the end
    bool progress = false;  // draw a progress bar on `err` once the script has run for a second
    // Told of every command that ran (in order, after it succeeded) and of the folder its paths
    // resolve against: a caller learns what the script did without reading it again.
    std::function<void(const Command&, const std::filesystem::path& baseDir)> executed;
};

// What a run left in force that its commands alone do not tell, read when the run ends (after its
// last line, or after the failing one).
struct RunResults {
    std::vector<ULONG> colliders;  // ScriptRunner::colliders() at the end of the run
};

// Runs the script file line by line until the end or the first failing line, which is reported as
// "SCRIPT:LINE: what is wrong" on `err`. Only a regular file is read (a pipe or a device is refused
// before anything blocks); a line longer than kMaxScriptLineBytes fails on its line. A script that
// ends between a press and its release fails on the press's line. Returns 0 on success, 1 on
// failure. When the plug-in put back drag events it prints one warning on `err` at the end, with
// their number and the settings in force. `results`, when given, is filled at the end either way.
int runScriptFile(Interface& ip, const std::filesystem::path& script, const RunOptions& options, std::ostream& out,
                  std::ostream& err, RunResults* results = nullptr);

}  // namespace velmora::host
