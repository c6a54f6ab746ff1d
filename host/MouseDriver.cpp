#include "host/MouseDriver.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <sstream>

#include "sdk/PluginFrame.h"

namespace velmora::host {

bool MouseDriver::send(int msg, int point, int flags, IPoint2 p, std::string& error) {
    CommandMode* mode = ip_.GetCommandMode();
    if (!mode) {
        error = "no command mode is active to take the mouse (enter one first, as with Velmora.DoOperation())";
        return false;
    }
    int numPoints = 0;
    MouseCallBack* proc = mode->MouseProc(&numPoints);
    if (!proc) {
        error = "the active command mode has no mouse procedure";
        return false;
    }
    const HWND hwnd = ip_.ActiveViewportWindow();
    // A plug-in's exception must not unwind through the host's event loop: it becomes the error of
    // this one event, and the caller (a script line, the viewer's status line) reports it.
    try {
        // Only drags are timed: they run the solver, and --stats and the viewer report their cost.
        if (msg == MOUSE_MOVE) {
            const auto start = std::chrono::steady_clock::now();
            proc->proc(hwnd, msg, point, flags, p);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (keepDragTimes_) dragSeconds_.push_back(seconds);
        } else {
            proc->proc(hwnd, msg, point, flags, p);
        }
    } catch (const std::exception& e) {
        error = std::string("the mouse procedure failed: ") + e.what();
        return false;
    }
    ip_.GetActiveViewExp().getGW()->clearCalls();
    return true;
}

std::string describeDragTimes(const std::vector<double>& seconds) {
    if (seconds.empty()) return "drag events: 0\n";
    // Sorted for the median and the maximum; the mean is summed from the sorted copy so that its
    // last digits do not depend on the order of the events.
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double s : sorted) sum += s;
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(3);
    line << "drag events: " << sorted.size() << ", ms per event: mean "
         << 1000.0 * sum / static_cast<double>(sorted.size()) << ", median " << 1000.0 * sorted[sorted.size() / 2]
         << ", max " << 1000.0 * sorted.back() << '\n';
    return line.str();
}

}  // namespace velmora::host
