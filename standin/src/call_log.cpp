/*
 * Turns recorded calls between a module and the host into one-line texts. Each operation's name
 * comes from a table indexed by the enum, and each argument is printed by its type, with numbers
 * in their shortest form. CallLog finds calls by vessel or by operation, and formatStream walks a
 * stream spec's fields through visitStreamFields.
 */
#include "standin/call_log.h"

#include <type_traits>

#include "number_text.h"
#include "standin/stream_fields.h"

namespace standin {

const char* operationName(Operation operation) {
    // The table must list every Operation in declaration order. The static_assert checks only that
    // its length equals Date2Int + 1.
    static const char* const names[] = {
        "ovcInit", "clbkSetClassCaps", "clbkPostCreation", "clbkPreStep", "clbkPostStep",
        "ovcExit", "default", "VESSEL2", "GetHandle", "SetSize", "SetEmptyMass",
        "SetCameraOffset", "SetTouchdownPoints", "CreatePropellantResource", "CreateThruster",
        "AddExhaustStream", "AddMesh", "SetEnableFocus", "SetThrusterDir", "SetThrusterLevel",
        "GroundContact", "GetAirspeed", "oapiGetVesselCount", "oapiDeleteVessel", "InitLib",
        "Date2Int"};
    static_assert(sizeof names / sizeof names[0] == std::size_t(Operation::Date2Int) + 1);
    return names[static_cast<std::size_t>(operation)];
}

namespace {

struct ArgumentText {
    std::string operator()(double value) const { return formatNumber(value); }
    std::string operator()(int value) const { return std::to_string(value); }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(const VECTOR3& value) const { return formatVector(value); }
    std::string operator()(const Name& name) const { return name.text; }
    std::string operator()(const Quoted& quoted) const { return "\"" + quoted.text + "\""; }
    std::string operator()(const Stream& stream) const {
        return stream ? formatStream(*stream) : "null";
    }
    // The module's instance is never printed, and text() skips it entirely, so no empty item or
    // stray comma appears.
    std::string operator()(const Instance&) const { return {}; }
};

}  // namespace

std::string Call::text() const {
    // Operations up to DefaultBody count as callbacks, which needs them listed first in the enum.
    // A callback recorded from module to host is printed as a null answer.
    const bool callback = operation <= Operation::DefaultBody;
    if (callback && direction == Direction::ModuleToHost)
        return std::string("< ") + operationName(operation) + ": null";
    std::string text = fromHost() ? "> " : "";
    text += operationName(operation);
    // DefaultBody lists its arguments after a space, without parentheses.
    text += operation == Operation::DefaultBody ? " " : "(";
    bool first = true;
    for (const Argument& argument : arguments) {
        if (std::holds_alternative<Instance>(argument)) continue;
        if (!first) text += ", ";
        text += std::visit(ArgumentText{}, argument);
        first = false;
    }
    if (operation != Operation::DefaultBody) text += ")";
    if (!knownVessel) text += " on unknown vessel";
    return text;
}

// Texts in recorded order for the calls on one vessel, matched by handle.
std::vector<std::string> CallLog::textsFor(OBJHANDLE vessel) const {
    std::vector<std::string> texts;
    for (const Call& call : calls_)
        if (call.vessel == vessel) texts.push_back(call.text());
    return texts;
}

std::vector<const Call*> CallLog::callsOf(Operation operation) const {
    std::vector<const Call*> found;
    for (const Call& call : calls_)
        if (call.operation == operation) found.push_back(&call);
    return found;
}

std::vector<std::string> CallLog::textsOf(Operation operation) const {
    std::vector<std::string> texts;
    for (const Call* call : callsOf(operation)) texts.push_back(call->text());
    return texts;
}

std::string formatNumber(double value) {
    char buffer[32];
    return std::string(buffer, writeShortest(buffer, buffer + sizeof buffer, value));
}

std::string formatVector(const VECTOR3& v) {
    return "(" + formatNumber(v.x) + ", " + formatNumber(v.y) + ", " + formatNumber(v.z) + ")";
}

std::string formatStream(const PARTICLESTREAMSPEC& spec) {
    std::string text;
    // Each field is printed between its own log texts. Floats appear in shortest form, pointers
    // only as set or null, and anything else through std::to_string.
    visitStreamFields([&](const StreamField& field, auto member) {
        const auto& value = spec.*member;
        using Value = std::decay_t<decltype(value)>;
        text += field.logBefore;
        if constexpr (std::is_floating_point_v<Value>)
            text += formatNumber(value);
        else if constexpr (std::is_pointer_v<Value>)
            text += value ? "set" : "null";
        else
            text += std::to_string(value);
        text += field.logAfter;
    });
    return text;
}

}  // namespace standin
