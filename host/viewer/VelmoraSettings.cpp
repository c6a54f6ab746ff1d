/*
 * Turns the panel's settings into calls on the "Velmora" interface and back again. A fixed table
 * maps each scripting name to one member of PanelSettings by pointer-to-member. sendSettings walks
 * the parameters the plug-in declares for a setter, finds each by name in the table, checks the
 * value against the host's range, converts it to the declared type and invokes the function once.
 * recordScriptCall uses the same declared names in reverse, to copy a parsed script call into a
 * PanelSettings. The VelmoraOptions helpers below cover the solver switch and the reverted-event
 * counter, and every invoke prefixes its error with "interface.function".
 */
#include "viewer/VelmoraSettings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <sstream>
#include <utility>

#include "host/SettingRanges.h"
#include "sdk/FunctionPublishing.h"

namespace velmora::viewer {
namespace {

// Each table entry sets exactly one of the three member pointers; callers test all three in turn,
// so a second non-null pointer would overwrite the converted values.
struct SettingRef {
    std::string_view name;
    int PanelSettings::*intMember = nullptr;
    float PanelSettings::*floatMember = nullptr;
    bool PanelSettings::*boolMember = nullptr;
};

// Entry order is panel order, as settingNames returns it. The array is static, so the pointers
// findSetting returns stay valid for the program's life.
const std::array<SettingRef, 15>& settingTable() {
    static const std::array<SettingRef, 15> table = {{
        {"iterations", &PanelSettings::iterations, nullptr, nullptr},
        {"moveStrength", nullptr, &PanelSettings::moveStrength, nullptr},
        {"damping", nullptr, &PanelSettings::damping, nullptr},
        {"plasticity", nullptr, &PanelSettings::plasticity, nullptr},
        {"bendiness", nullptr, &PanelSettings::bendiness, nullptr},
        {"useVCMask", nullptr, nullptr, &PanelSettings::useVCMask},
        {"gravityEnabled", nullptr, nullptr, &PanelSettings::gravityEnabled},
        {"pressureEnabled", nullptr, nullptr, &PanelSettings::pressureEnabled},
        {"groundCollision", nullptr, nullptr, &PanelSettings::groundCollision},
        {"pressure", nullptr, &PanelSettings::pressure, nullptr},
        {"gravity", nullptr, &PanelSettings::gravity, nullptr},
        {"maskVal", nullptr, &PanelSettings::maskVal, nullptr},
        {"maskBlurStrength", nullptr, &PanelSettings::maskBlurStrength, nullptr},
        {"clothStrength", nullptr, &PanelSettings::clothStrength, nullptr},
        {"directionalExpand", nullptr, nullptr, &PanelSettings::directionalExpand},
    }};
    return table;
}

// Interface and parameter names are plain ASCII identifiers.
std::string ascii(std::wstring_view w) {
    std::string s;
    s.reserve(w.size());
    // Any character outside 0..127, including a negative wchar_t, becomes '?', so a non-ASCII name
    // can never match a table entry.
    for (wchar_t c : w) s.push_back(c >= 0 && c < 128 ? static_cast<char>(c) : '?');
    return s;
}

// Linear search in which the first exact match wins; an unknown name gives nullptr.
const SettingRef* findSetting(std::string_view name) {
    for (const SettingRef& r : settingTable()) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

// Writes `error` only when the interface is missing; on success it leaves `error` untouched.
FPInterfaceDesc* velmoraInterface(std::string& error) {
    FPInterfaceDesc* fp = GetCOREInterfaceByName(L"Velmora");
    if (fp == nullptr) error = "the \"Velmora\" interface is not published (is the plug-in loaded?)";
    return fp;
}

// The call's result value is discarded, and only FPS_OK counts as success. A std::exception
// becomes, for example, "Velmora.SetSettings: <what()>"; other exception types propagate to the
// caller.
bool invoke(FPInterfaceDesc& fp, const FPFunctionDef& def, FPParams& params, std::string& error) {
    const std::string where = ascii(fp.GetName()) + "." + ascii(def.internalName);
    try {
        FPValue result;
        const FPStatus status = fp.Invoke(def.id, 0, result, &params);
        if (status != FPS_OK) {
            error = where + ": the call answered status " + std::to_string(status);
            return false;
        }
    } catch (const std::exception& e) {
        error = where + ": " + e.what();
        return false;
    }
    return true;
}

std::string formatNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

const wchar_t* functionName(SettingsFunction f) {
    return f == SettingsFunction::SetSettings ? L"SetSettings" : L"SetSettingsV2";
}

// Built once from the table. The views point at the table's string literals, so they never dangle.
const std::vector<std::string_view>& settingNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const SettingRef& r : settingTable()) n.push_back(r.name);
        return n;
    }();
    return names;
}

bool sendSettings(const PanelSettings& s, SettingsFunction f, std::string& error) {
    FPInterfaceDesc* fp = velmoraInterface(error);
    if (fp == nullptr) return false;
    const FPFunctionDef* def = fp->FindFunction(functionName(f));
    if (def == nullptr) {
        error = "Velmora." + ascii(functionName(f)) + ": no such function";
        return false;
    }
    FPParams params;
    // The declared parameters fix the order of the arguments. An undeclared name, a range error or
    // an unsendable type returns before invoke, so the plug-in gets all of the values or none of
    // them.
    for (const FPParamDef& p : def->params) {
        const std::string name = ascii(p.internalName);
        const SettingRef* ref = findSetting(name);
        if (ref == nullptr) {
            error = "Velmora." + ascii(def->internalName) + ": unknown parameter \"" + name + "\"";
            return false;
        }
        // The value travels in the parameter's declared type, whatever the setting's own type.
        float asFloat = 0.0f;
        int asInt = 0;
        // Both forms are kept so that any declared type can be served: a float sent as TYPE_INT
        // truncates toward zero, so a moveStrength of 10.7 goes out as 10.
        if (ref->intMember) {
            asInt = s.*(ref->intMember);
            asFloat = static_cast<float>(asInt);
        }
        if (ref->floatMember) {
            asFloat = s.*(ref->floatMember);
            asInt = static_cast<int>(asFloat);
        }
        if (ref->boolMember) {
            asInt = (s.*(ref->boolMember)) ? 1 : 0;
            asFloat = static_cast<float>(asInt);
        }
        // The host's ranges: nothing is sent when one value lies outside.
        const double value = ref->intMember ? static_cast<double>(asInt) : static_cast<double>(asFloat);
        if (std::string range = host::rangeError("Velmora", ascii(def->internalName), name, value, formatNumber(value));
            !range.empty()) {
            error = std::move(range);
            return false;
        }
        switch (p.type) {
            case TYPE_INT:
                params.params.append(FPValue::Int(asInt));
                break;
            case TYPE_FLOAT:
                params.params.append(FPValue::Float(asFloat));
                break;
            case TYPE_BOOL:
            // Both bool type codes are sent the same way, as 1 or 0.
            case TYPE_bool:
                params.params.append(FPValue::Bool(asInt != 0 ? 1 : 0));
                break;
            default:
                error = "Velmora." + ascii(def->internalName) + ": parameter \"" + name +
                        "\" has a type the panel cannot send";
                return false;
        }
    }
    return invoke(*fp, *def, params, error);
}

// DoOperation is invoked with no arguments, whatever parameters the plug-in declares for it.
bool startBrush(std::string& error) {
    FPInterfaceDesc* fp = velmoraInterface(error);
    if (fp == nullptr) return false;
    const FPFunctionDef* def = fp->FindFunction(L"DoOperation");
    if (def == nullptr) {
        error = "Velmora.DoOperation: no such function";
        return false;
    }
    FPParams params;
    return invoke(*fp, *def, params, error);
}

// Returns false when the call is not one of the two setters, or when the interface or function is
// not published. It returns true even if no argument matched a setting.
bool recordScriptCall(PanelSettings& s, const host::CallArgs& call) {
    if (call.interfaceName != "Velmora") return false;
    if (call.functionName != "SetSettings" && call.functionName != "SetSettingsV2") return false;
    FPInterfaceDesc* fp = GetCOREInterfaceByName(L"Velmora");
    if (fp == nullptr) return false;
    // Widens each char of the name; only the two ASCII setter names reach this point, so the copy
    // is exact.
    const std::wstring wname(call.functionName.begin(), call.functionName.end());
    const FPFunctionDef* def = fp->FindFunction(wname);
    if (def == nullptr) return false;
    // Extra script arguments are ignored, and missing ones leave their settings as they were.
    const std::size_t n = std::min(def->params.size(), call.args.size());
    for (std::size_t i = 0; i < n; ++i) {
        const SettingRef* ref = findSetting(ascii(def->params[i].internalName));
        const host::ScriptValue& v = call.args[i];
        // A parameter with an unknown name, or a string argument, is skipped without error.
        if (ref == nullptr) continue;
        double number = 0.0;
        if (v.kind == host::ScriptValue::Kind::Number)
            number = v.number;
        else if (v.kind == host::ScriptValue::Kind::Bool)
            number = v.boolean ? 1.0 : 0.0;
        else
            continue;
        // A number is truncated for an int setting (2.9 becomes 2); for a bool setting any
        // non-zero value means true.
        if (ref->intMember) s.*(ref->intMember) = static_cast<int>(number);
        if (ref->floatMember) s.*(ref->floatMember) = static_cast<float>(number);
        if (ref->boolMember) s.*(ref->boolMember) = number != 0.0;
    }
    return true;
}

bool sendExactSolver(bool exact, std::string& error) {
    FPInterfaceDesc* fp = GetCOREInterfaceByName(L"VelmoraOptions");
    if (fp == nullptr) {
        error = "the \"VelmoraOptions\" interface is not published (is the plug-in loaded?)";
        return false;
    }
    const FPFunctionDef* def = fp->FindFunction(L"SetExactSolver");
    // The function must declare exactly one parameter, which receives the flag as a Bool.
    if (def == nullptr || def->params.size() != 1) {
        error = "VelmoraOptions.SetExactSolver: no such function taking one argument";
        return false;
    }
    FPParams params;
    params.params.append(FPValue::Bool(exact ? 1 : 0));
    return invoke(*fp, *def, params, error);
}

int revertedEventCount() {
    FPInterfaceDesc* fp = GetCOREInterfaceByName(L"VelmoraOptions");
    const FPFunctionDef* def = fp != nullptr ? fp->FindFunction(L"GetRevertedEventCount") : nullptr;
    // Gives -1 for a missing interface or function, declared parameters, a status other than OK, a
    // non-int result, or a std::exception.
    if (def == nullptr || !def->params.empty()) return -1;
    try {
        FPParams none;
        FPValue result;
        if (fp->Invoke(def->id, 0, result, &none) != FPS_OK || result.type != TYPE_INT) return -1;
        return result.i;
    } catch (const std::exception&) {
        return -1;
    }
}

bool recordExactSolverCall(bool& exact, const host::CallArgs& call) {
    if (call.interfaceName != "VelmoraOptions" || call.functionName != "SetExactSolver") return false;
    // Exactly one argument is required; a string argument also yields false and leaves `exact`
    // unchanged.
    if (call.args.size() != 1) return false;
    const host::ScriptValue& v = call.args[0];
    if (v.kind == host::ScriptValue::Kind::Bool)
        exact = v.boolean;
    else if (v.kind == host::ScriptValue::Kind::Number)
        exact = v.number != 0.0;
    else
        return false;
    return true;
}

}  // namespace velmora::viewer
