#include "host/SettingRanges.h"

#include <sstream>

namespace velmora::host {

// Wide enough for every artistic use: negative moveStrength, pressure and gravity reverse the
// push; bendiness, plasticity and clothStrength 0 are a limp cloth; iterations 0 leaves the cloth
// as it is. The upper bounds lie far past the defaults and past what the tests drive (pressure 2,
// clothStrength 8, iterations 100). Iterations stop at the solver's cap (500): a drag event on a
// 1M-vertex mesh then ends within a minute. Damping, plasticity, maskVal and maskBlurStrength are
// fractions.
const std::vector<SettingRange>& settingRanges() {
    static const std::vector<SettingRange> ranges = {
        {"Velmora", "SetSettings", "iterations", 0.0, 500.0},
        {"Velmora", "SetSettings", "moveStrength", -100.0, 100.0},
        {"Velmora", "SetSettings", "damping", 0.0, 1.0},
        {"Velmora", "SetSettings", "plasticity", 0.0, 1.0},
        {"Velmora", "SetSettings", "bendiness", 0.0, 10.0},
        {"Velmora", "SetSettingsV2", "gravity", -100.0, 100.0},
        {"Velmora", "SetSettingsV2", "pressure", -100.0, 100.0},
        {"Velmora", "SetSettingsV2", "maskVal", 0.0, 1.0},
        {"Velmora", "SetSettingsV2", "maskBlurStrength", 0.0, 1.0},
        {"Velmora", "SetSettingsV2", "clothStrength", 0.0, 10.0},
    };
    return ranges;
}

const SettingRange* findSettingRange(std::string_view interfaceName, std::string_view functionName,
                                     std::string_view parameter) {
    for (const SettingRange& r : settingRanges()) {
        if (r.interfaceName == interfaceName && r.functionName == functionName && r.parameter == parameter) return &r;
    }
    return nullptr;
}

bool inRange(const SettingRange& range, double value) { return value >= range.low && value <= range.high; }

std::string describeRange(const SettingRange& range) {
    std::ostringstream text;
    text << '[' << range.low << ", " << range.high << ']';
    return text.str();
}

std::string rangeError(std::string_view interfaceName, std::string_view functionName, std::string_view parameter,
                       double value, std::string_view valueText) {
    const SettingRange* range = findSettingRange(interfaceName, functionName, parameter);
    if (range == nullptr || inRange(*range, value)) return {};
    std::string error;
    error.append(interfaceName).append(".").append(functionName).append(": ").append(parameter);
    error.append(" must be in ").append(describeRange(*range)).append(", got ").append(valueText);
    return error;
}

}  // namespace velmora::host
