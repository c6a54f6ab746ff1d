#pragma once
// `velmora-host view MESH|SCRIPT [COLLIDER...]`: the interactive viewer. A window with an OpenGL viewport
// (the host's active viewport over the window's camera) and a settings panel; a left press on the
// mesh drives the active command mode's mouse procedure, as the host's own viewports do, and one
// that misses the mesh turns the camera.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::viewer {

struct ViewerOptions {
    std::filesystem::path input;                   // a mesh (.obj, .ply) or a script (anything else)
    std::vector<std::filesystem::path> colliders;  // meshes loaded beside it as the brush's colliders
    std::filesystem::path pluginDir;               // empty: the default plug-in folders
    std::filesystem::path screenshot;              // where F12 writes a PNG of the window; empty: F12 does nothing
    std::filesystem::path executable;              // this program, for the default plug-in folders
    bool stats = false;                            // print frame and drag-event times at the end
    std::string up;                                // "y" or "z": the axis shown upright; empty: from the input
    bool help = false;                             // --help: print the usage and open nothing
};

// Parses the viewer's arguments (without the program name and the `view` word):
//   [--plugins DIR] [--screenshot PATH.png] [--up y|z] [--stats] MESH|SCRIPT [COLLIDER...], or --help
// The first file is the input, any later ones colliders (meshes: .obj or .ply). Returns false
// with `error` for a missing value, an --up other than y or z (any case), an unknown option, no
// input, or a collider that is not a mesh file. --help (or -h) sets `help` and ends the parsing.
bool parseViewerArgs(const std::vector<std::string>& args, ViewerOptions& options, std::string& error);

// The viewer's usage text.
const char* viewerUsage();

// Runs the viewer until its window is closed. Loads the plug-ins, then the mesh (viewed from
// above and in front, framed) or runs the script (its viewport, settings and strokes), then the
// user takes over. The colliders a script left with the brush, then those of the command line
// (loaded after the input, as nodes), are drawn and listed as colliders and given to the brush at
// every start of it. Returns 0 after a normal close, 1 when the plug-ins, the mesh, the script or
// the window cannot be set up (reported on `err`, a script failure as "SCRIPT:LINE: what").
int runViewer(const ViewerOptions& options, std::ostream& out, std::ostream& err);
// The same on standard output and standard error (the `velmora-host view` entry point).
int runViewer(const ViewerOptions& options);

}  // namespace velmora::viewer
