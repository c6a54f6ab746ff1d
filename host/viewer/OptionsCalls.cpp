/*
 * Calls the plug-in's published options by function name. Each public function packs its arguments
 * into FPParams in the order the function takes them and goes through invokeOption, which finds
 * the interface, checks the argument count and makes the call. Any failure is turned into text in
 * `error`, and false is returned. recordSymmetryCall goes the other way, reading a recorded
 * SetSymmetry call back into three axis flags.
 */
#include "viewer/OptionsCalls.h"

#include <exception>

#include "sdk/FunctionPublishing.h"

namespace velmora::viewer {
namespace {

// The viewer's panel calls the plug-in's options the way a script does, through the published
// interface by name, so that it needs no header of the plug-in and takes its checks as they are.
bool invokeOption(const wchar_t* name, FPParams& params, FPValue& result, std::string& error) {
    // Each wide character is narrowed to one char for the error text; the function names used here
    // are plain ASCII, so nothing is lost.
    std::string where = "VelmoraOptions.";
    for (const wchar_t* c = name; *c != 0; ++c) where.push_back(static_cast<char>(*c));
    // Looked up on every call; nothing is cached between calls.
    FPInterfaceDesc* fp = GetCOREInterfaceByName(L"VelmoraOptions");
    if (fp == nullptr) {
        error = "the \"VelmoraOptions\" interface is not published (is the plug-in loaded?)";
        return false;
    }
    // The argument count is checked here, before the call: the interface's dispatch trusts it.
    const FPFunctionDef* def = fp->FindFunction(name);
    // An unknown name, or a count that differs from the definition's, ends here with the count in
    // the message: for example, two values give "no such function taking 2 argument(s)".
    if (def == nullptr || def->params.size() != static_cast<size_t>(params.params.length())) {
        error = where + ": no such function taking " + std::to_string(params.params.length()) + " argument(s)";
        return false;
    }
    try {
        const FPStatus status = fp->Invoke(def->id, 0, result, &params);
        // A status other than FPS_OK is reported by its number.
        if (status != FPS_OK) {
            error = where + ": the call answered status " + std::to_string(status);
            return false;
        }
    } catch (const std::exception& e) {
        // The plug-in's message already names the function.
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace

bool readBrushRadius(float& radius, std::string& error) {
    FPParams params;
    FPValue result;
    if (!invokeOption(L"GetBrushRadius", params, result, error)) return false;
    // The float member is read only after the type says it holds one.
    if (result.type != TYPE_FLOAT) {
        error = "VelmoraOptions.GetBrushRadius: the result is not a float";
        return false;
    }
    radius = result.f;
    return true;
}

bool sendBrushRadius(float radius, std::string& error) {
    FPParams params;
    params.params.append(FPValue::Float(radius));
    FPValue result;
    return invokeOption(L"SetBrushRadius", params, result, error);
}

bool sendSimulationArea(int mode, float radius, float falloff, std::string& error) {
    FPParams params;
    params.params.append(FPValue::Int(mode));
    params.params.append(FPValue::Float(radius));
    params.params.append(FPValue::Float(falloff));
    FPValue result;
    return invokeOption(L"SetSimulationArea", params, result, error);
}

// Gives the same function names applyMaskTool calls, and an empty string for a value outside the
// enum.
const char* maskToolName(MaskTool tool) {
    switch (tool) {
        case MaskTool::Clear:
            return "ClearMask";
        case MaskTool::Invert:
            return "InvertMask";
        case MaskTool::Fill:
            return "FillMask";
    }
    return "";
}

bool applyMaskTool(MaskTool tool, std::string& error) {
    FPParams params;
    FPValue result;
    // Any tool that is neither Clear nor Invert calls FillMask.
    const wchar_t* name = tool == MaskTool::Clear    ? L"ClearMask"
                          : tool == MaskTool::Invert ? L"InvertMask"
                                                     : L"FillMask";
    return invokeOption(name, params, result, error);
}

bool sendSymmetry(const bool (&axes)[3], std::string& error) {
    FPParams params;
    // The three axes go in array order as ints, 1 for on and 0 for off.
    for (bool on : axes) params.params.append(FPValue::Bool(on ? 1 : 0));
    FPValue result;
    return invokeOption(L"SetSymmetry", params, result, error);
}

bool addCollider(INode* node, std::string& error) {
    FPParams params;
    params.params.append(FPValue::Node(node));
    FPValue result;
    return invokeOption(L"AddCollider", params, result, error);
}

bool clearColliders(std::string& error) {
    FPParams params;
    FPValue result;
    return invokeOption(L"ClearColliders", params, result, error);
}

bool sendCollision(float thickness, float friction, std::string& error) {
    FPParams params;
    params.params.append(FPValue::Float(thickness));
    params.params.append(FPValue::Float(friction));
    FPValue result;
    return invokeOption(L"SetCollision", params, result, error);
}

// Accepts only a recorded VelmoraOptions.SetSymmetry with exactly three arguments, each a boolean
// or a number where non-zero means on: (true, 0, 2.5) gives {true, false, true}.
bool recordSymmetryCall(bool (&axes)[3], const host::CallArgs& call) {
    if (call.interfaceName != "VelmoraOptions" || call.functionName != "SetSymmetry" || call.args.size() != 3)
        return false;
    bool read[3] = {false, false, false};
    for (size_t i = 0; i < 3; ++i) {
        const host::ScriptValue& v = call.args[i];
        if (v.kind == host::ScriptValue::Kind::Bool)
            read[i] = v.boolean;
        else if (v.kind == host::ScriptValue::Kind::Number)
            read[i] = v.number != 0.0;
        else
            return false;
    }
    // Copied only after all three were read, so a rejected call leaves axes unchanged.
    for (size_t i = 0; i < 3; ++i) axes[i] = read[i];
    return true;
}

}  // namespace velmora::viewer
