#pragma once
// The one road from a mouse event to the active command mode's mouse procedure, shared by the
// script runner and the viewer, so that both deliver events the same way and time drag events
// alike.
#include <string>
#include <vector>

#include "sdk/Interface.h"

namespace velmora::host {

class MouseDriver {
public:
    explicit MouseDriver(Interface& ip) : ip_(ip) {}

    // Sends one message (MOUSE_POINT, MOUSE_MOVE, MOUSE_FREEMOVE) with `point`, the modifier bits
    // `flags` and the viewport pixel `p` to the active mode's mouse procedure, in the active
    // viewport's window. False with `error` when no mode is active, the mode has no mouse
    // procedure, or the procedure throws (the message then names the exception). The time of
    // every MOUSE_MOVE that reached the procedure is recorded. Afterwards the record of the
    // viewport's drawing calls is emptied: it would otherwise grow with every redraw.
    bool send(int msg, int point, int flags, IPoint2 p, std::string& error);

    // Seconds spent in the mouse procedure for every drag message so far, in order (while
    // keepDragTimes is on, the default).
    const std::vector<double>& dragSeconds() const { return dragSeconds_; }
    // Off, drag times are not kept, so that a long run's memory stays flat.
    void keepDragTimes(bool keep) { keepDragTimes_ = keep; }

private:
    Interface& ip_;
    std::vector<double> dragSeconds_;
    bool keepDragTimes_ = true;
};

// "drag events: N, ms per event: mean A, median B, max C" (or "drag events: 0"), with a newline.
std::string describeDragTimes(const std::vector<double>& seconds);

}  // namespace velmora::host
