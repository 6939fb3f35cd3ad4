#include "support/SarifValidator.h"

#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace testsupport {

namespace {

using nlohmann::json;

const char* const NotInstalled = "the SARIF Multitool is not installed: run scripts/setup.sh";

// The tool's checks of a file stop at this size (10000 KB by default) and then report nothing about it.
constexpr int MaxFileSizeInKb = 1024 * 1024;

bool IsExecutable(const std::filesystem::path& program) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(program, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
           perms::none;
}

// The member name of an object, or null when it has none (or is no object).
const json* Member(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) return nullptr;
    return &object.at(name);
}

// The string member name of an object, or empty when there is none.
std::string StringMember(const json& object, const char* name) {
    const json* member = Member(object, name);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

// A message string with its placeholders "{0}", "{1}", ... replaced by the arguments; "{{" and "}}" are
// literal braces. A placeholder without its argument stays as it is.
std::string FormatMessage(std::string_view format, const json* arguments) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            text += c;
            ++i;
            continue;
        }
        if (c == '{') {
            const std::size_t close = format.find('}', i);
            const std::string_view digits =
                format.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!digits.empty() && digits.size() < 4 &&
                digits.find_first_not_of("0123456789") == std::string_view::npos) {
                const std::size_t index = std::stoul(std::string(digits));
                if (arguments && arguments->is_array() && index < arguments->size() &&
                    (*arguments)[index].is_string()) {
                    text += (*arguments)[index].get<std::string>();
                    i = close;
                    continue;
                }
            }
        }
        text += c;
    }
    return text;
}

// The rule a result is about: by its index into the driver's rules, else by its id.
const json* RuleOf(const json& result, const json* rules, const std::string& ruleId) {
    if (!rules || !rules->is_array()) return nullptr;
    if (const json* index = Member(result, "ruleIndex"); index && index->is_number_unsigned()) {
        const std::size_t i = index->get<std::size_t>();
        if (i < rules->size()) return &(*rules)[i];
    }
    for (const json& rule : *rules)
        if (StringMember(rule, "id") == ruleId) return &rule;
    return nullptr;
}

// The text of a result's message: its own text, else the rule's message string its id names.
std::string MessageOf(const json& result, const json* rule) {
    const json* message = Member(result, "message");
    if (!message) return {};
    const json* arguments = Member(*message, "arguments");
    if (const std::string text = StringMember(*message, "text"); !text.empty())
        return FormatMessage(text, arguments);
    const std::string id = StringMember(*message, "id");
    if (rule) {
        if (const json* strings = Member(*rule, "messageStrings"))
            if (const json* string = Member(*strings, id.c_str()))
                return FormatMessage(StringMember(*string, "text"), arguments);
    }
    return "(message " + id + ")";
}

// A result's level as a log reader takes it: its own, "none" for a kind other than "fail", else the rule's
// default, else "warning".
std::string LevelOf(const json& result, const json* rule) {
    if (std::string level = StringMember(result, "level"); !level.empty()) return level;
    if (const std::string kind = StringMember(result, "kind"); !kind.empty() && kind != "fail") return "none";
    if (rule)
        if (const json* configuration = Member(*rule, "defaultConfiguration"))
            if (std::string level = StringMember(*configuration, "level"); !level.empty()) return level;
    return "warning";
}

// "file(line,column)", "file(line)" or "file" from the result's first location.
std::string LocationOf(const json& result, const std::string& file) {
    std::string where = file;
    const json* locations = Member(result, "locations");
    if (!locations || !locations->is_array() || locations->empty()) return where;
    const json* physical = Member((*locations)[0], "physicalLocation");
    const json* region = physical ? Member(*physical, "region") : nullptr;
    const json* line = region ? Member(*region, "startLine") : nullptr;
    if (!line || !line->is_number_integer()) return where;
    where += "(" + std::to_string(line->get<long long>());
    if (const json* column = Member(*region, "startColumn"); column && column->is_number_integer())
        where += "," + std::to_string(column->get<long long>());
    return where + ")";
}

// Why the tool's run does not count as a judgement of the file: it says its execution failed, or it reports
// an error about its configuration or its execution. Empty when the run counts.
std::string RunProblems(const json& run) {
    std::string problems;
    const json* invocations = Member(run, "invocations");
    if (!invocations || !invocations->is_array()) return problems;
    for (const json& invocation : *invocations) {
        if (const json* ok = Member(invocation, "executionSuccessful");
            ok && ok->is_boolean() && !ok->get<bool>())
            problems += "the tool reports that its run failed\n";
        for (const char* list : {"toolConfigurationNotifications", "toolExecutionNotifications"}) {
            const json* notifications = Member(invocation, list);
            if (!notifications || !notifications->is_array()) continue;
            for (const json& notification : *notifications) {
                if (StringMember(notification, "level") != "error") continue;
                const json* descriptor = Member(notification, "descriptor");
                const json* message = Member(notification, "message");
                problems += (descriptor ? StringMember(*descriptor, "id") : std::string()) + ": " +
                            (message ? StringMember(*message, "text") : std::string()) + "\n";
            }
        }
    }
    return problems;
}

std::string FindingLine(const char* level, const TSarifFinding& finding) {
    return std::string("  ") + level + " " + finding.RuleId + " at " + finding.Location + ": " +
           finding.Message + "\n";
}

} // namespace

TSarifValidation ValidateSarif(const std::string& file) {
    TSarifValidation result;
    const std::filesystem::path tool = TARVEL_SARIF_MULTITOOL;
    const std::filesystem::path config = TARVEL_SARIF_MULTITOOL_CONFIG;
    if (!std::filesystem::is_regular_file(tool) || !std::filesystem::is_regular_file(config)) {
        result.Output = std::string(NotInstalled) + " (" + tool.string() + " is missing)";
        return result;
    }
    if (!IsExecutable(tool)) {
        result.Output = std::string(NotInstalled) + " (" + tool.string() + " is not executable)";
        return result;
    }

    // The tool takes its argument as a file pattern and skips a file whose extension it does not know, so it
    // reads a copy with a plain name in a folder of its own, where it also writes its findings.
    TempDir work;
    const std::string copy = work.File("log.sarif");
    const std::string findingsFile = work.File("findings.sarif");
    std::error_code error;
    if (!std::filesystem::copy_file(file, copy, error)) {
        result.Output = file + ": cannot be read: " + error.message();
        return result;
    }

    // A .NET program: without invariant globalization it needs the ICU libraries, which not every machine
    // has.
    const std::string command = "DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 " +
                                ShellQuoted(tool.string()) + " validate " + ShellQuoted(copy) + " -o " +
                                ShellQuoted(findingsFile) + " -c " + ShellQuoted(config.string()) +
                                " --max-file-size-in-kb " + std::to_string(MaxFileSizeInKb) + " 2>&1";
    std::string printed;
    const int code = RunCommand(command, &printed);
    if (code != 0) {
        result.Output = "the SARIF Multitool ended with exit code " + std::to_string(code) + ":\n" + printed;
        return result;
    }

    json findings;
    try {
        std::ifstream in(findingsFile, std::ios::binary);
        findings = json::parse(in);
    } catch (const json::exception& e) {
        result.Output =
            "the SARIF Multitool's findings cannot be read (" + std::string(e.what()) + "):\n" + printed;
        return result;
    }
    const json* runs = Member(findings, "runs");
    if (!runs || !runs->is_array() || runs->empty()) {
        result.Output = "the SARIF Multitool's findings hold no run:\n" + printed;
        return result;
    }
    std::string problems;
    for (const json& run : *runs)
        problems += RunProblems(run);
    if (!problems.empty()) {
        result.Output = "the SARIF Multitool did not judge " + file + ":\n" + problems + printed;
        return result;
    }

    for (const json& run : *runs) {
        const json* toolObject = Member(run, "tool");
        const json* driver = toolObject ? Member(*toolObject, "driver") : nullptr;
        const json* rules = driver ? Member(*driver, "rules") : nullptr;
        const json* results = Member(run, "results");
        if (!results || !results->is_array()) continue;
        for (const json& r : *results) {
            TSarifFinding finding;
            finding.RuleId = StringMember(r, "ruleId");
            const json* rule = RuleOf(r, rules, finding.RuleId);
            finding.Message = MessageOf(r, rule);
            finding.Location = LocationOf(r, file);
            const std::string level = LevelOf(r, rule);
            if (level == "error")
                result.Errors.push_back(finding);
            else if (level == "warning")
                result.Warnings.push_back(finding);
        }
    }
    result.Ran = true;
    result.Valid = result.Errors.empty();
    result.Output = file + ": " + std::to_string(result.Errors.size()) + " errors, " +
                    std::to_string(result.Warnings.size()) + " warnings\n";
    for (const TSarifFinding& finding : result.Errors)
        result.Output += FindingLine("error", finding);
    for (const TSarifFinding& finding : result.Warnings)
        result.Output += FindingLine("warning", finding);
    return result;
}

} // namespace testsupport
