#pragma once
// The values the host lets a script or the viewer's panel pass to the plug-in's settings, one
// table keyed by interface, function and parameter. The plug-in itself takes any value and keeps
// it as passed; the ranges keep out what no artist needs and what can only wreck the cloth
// (the solver also clamps damping, caps the iterations and keeps the mask in [0, 1], and the
// explosion guard puts back an event that throws the cloth apart, for callers that bypass the
// host).
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

struct SettingRange {
    std::string_view interfaceName;
    std::string_view functionName;
    std::string_view parameter;
    double low;
    double high;
};

// Every range, in the order of the interfaces' declarations.
const std::vector<SettingRange>& settingRanges();

// The range of one parameter, or null when it takes every value of its type (BOOLs, nodes).
const SettingRange* findSettingRange(std::string_view interfaceName, std::string_view functionName,
                                     std::string_view parameter);

// True when `value` lies in [low, high] (never for a value that is not a number).
bool inRange(const SettingRange& range, double value);

// "[low, high]" as a script would write the bounds.
std::string describeRange(const SettingRange& range);

// Empty when `value` fits the parameter's range (or the parameter has none); otherwise
// "INTERFACE.FUNCTION: PARAMETER must be in [low, high], got VALUE_TEXT".
std::string rangeError(std::string_view interfaceName, std::string_view functionName, std::string_view parameter,
                       double value, std::string_view valueText);

}  // namespace velmora::host
