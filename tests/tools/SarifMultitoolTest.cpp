// The SARIF Multitool the tests check tarvel-cli's SARIF logs with (support/SarifValidator.h): a complete log
// passes without a finding, broken logs fail with the rule they break and its message written out, the tool's
// advice comes as warnings, and a file that cannot be read is not taken for a judged one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/SarifValidator.h"
#include "support/TestSupport.h"

using namespace testsupport;
using nlohmann::json;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A log the Multitool finds nothing to say about: one rule with its message string, one result in a file
// region, the tool's name, version and address.
json CompleteLog() {
    return json::parse(R"({
        "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
        "version": "2.1.0",
        "runs": [{
            "tool": {"driver": {
                "name": "tarvel-cli",
                "version": "0.9.0",
                "informationUri": "https://github.com/tarvel/tarvel",
                "rules": [{
                    "id": "TV0001",
                    "name": "MissingShader",
                    "shortDescription": {"text": "A surface names a shader that no archive holds."},
                    "fullDescription": {"text": "A surface names a shader that no archive holds."},
                    "helpUri": "https://github.com/tarvel/tarvel",
                    "messageStrings": {"default": {"text": "The surface {0} has no shader."}}
                }]
            }},
            "results": [{
                "ruleId": "TV0001",
                "ruleIndex": 0,
                "level": "warning",
                "message": {"id": "default", "arguments": ["head"]},
                "locations": [{"physicalLocation": {
                    "artifactLocation": {"uri": "models/players/head.md3"},
                    "region": {"byteOffset": 0, "byteLength": 4}
                }}]
            }]
        }]
    })");
}

json& FirstResult(json& log) {
    return log["runs"][0]["results"][0];
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

// The file's name holds a space and a single quote and does not end in .sarif, which the tool would skip.
TEST(SarifMultitool, CompleteLogHasNoFinding) {
    TempDir dir;
    const std::string file = dir.File("it's a check.json");
    WriteText(file, CompleteLog().dump(1));

    const TSarifValidation v = ValidateSarif(file);
    ASSERT_TRUE(v.Ran) << v.Output;
    EXPECT_TRUE(v.Valid) << v.Output;
    EXPECT_TRUE(v.Errors.empty()) << v.Output;
    EXPECT_TRUE(v.Warnings.empty()) << v.Output;
}

TEST(SarifMultitool, BrokenLogsFailWithTheRuleTheyBreak) {
    struct TCase {
        const char* What;
        std::function<std::string()> Text;
        const char* RuleId;
        // A piece of the message with its arguments put in.
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"unknown version",
         [] {
             json log = CompleteLog();
             log["version"] = "9.9";
             return log.dump(1);
         },
         "JSON1019", R"(version: "9.9" does not match any of the enum values ["2.1.0"])"},
        {"result without a message",
         [] {
             json log = CompleteLog();
             FirstResult(log).erase("message");
             return log.dump(1);
         },
         "JSON1002", "runs[0].results[0]: The required property 'message' is missing."},
        {"region ending before it starts",
         [] {
             json log = CompleteLog();
             FirstResult(log)["locations"][0]["physicalLocation"]["region"] = {{"startLine", 5},
                                                                               {"endLine", 2}};
             return log.dump(1);
         },
         "SARIF1007", "the 'endLine' property '2' is less than the 'startLine' property '5'"},
        {"message id the rule does not define",
         [] {
             json log = CompleteLog();
             FirstResult(log)["message"]["id"] = "missing";
             return log.dump(1);
         },
         "SARIF1012", "refers to the message with id 'missing' in rule 'TV0001'"},
        {"cut-off JSON",
         [] {
             const std::string text = CompleteLog().dump(1);
             return text.substr(0, text.size() / 2);
         },
         "JSON0001", "JSON syntax error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        const std::string file = dir.File("broken.sarif");
        WriteText(file, c.Text());

        const TSarifValidation v = ValidateSarif(file);
        ASSERT_TRUE(v.Ran) << v.Output;
        EXPECT_FALSE(v.Valid) << v.Output;
        const auto found = std::find_if(v.Errors.begin(), v.Errors.end(), [&](const TSarifFinding& f) {
            return f.RuleId == c.RuleId && f.Message.find(c.Message) != std::string::npos;
        });
        ASSERT_NE(found, v.Errors.end()) << v.Output;
        EXPECT_TRUE(StartsWith(found->Location, file + "(")) << found->Location;
        EXPECT_NE(v.Output.find(std::string("error ") + c.RuleId), std::string::npos) << v.Output;
    }
}

// The tool's advice (here: a driver without version or address) is a warning and leaves the log valid; its
// results carry no level, which then comes from the rule or the default.
TEST(SarifMultitool, AdviceIsAWarning) {
    TempDir dir;
    const std::string file = dir.File("bare.sarif");
    json log = CompleteLog();
    log["runs"][0]["tool"]["driver"].erase("version");
    log["runs"][0]["tool"]["driver"].erase("informationUri");
    WriteText(file, log.dump(1));

    const TSarifValidation v = ValidateSarif(file);
    ASSERT_TRUE(v.Ran) << v.Output;
    EXPECT_TRUE(v.Valid) << v.Output;
    EXPECT_TRUE(v.Errors.empty()) << v.Output;
    std::vector<std::string> messages;
    for (const TSarifFinding& f : v.Warnings) {
        EXPECT_EQ(f.RuleId, "SARIF2005") << f.Message;
        messages.push_back(f.Message);
    }
    const std::vector<std::string> expected = {
        "does not provide 'informationUri'",
        "does not provide any of the version-related properties 'version', 'semanticVersion'",
    };
    for (const std::string& part : expected)
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(part) != std::string::npos; }))
            << part << "\n"
            << v.Output;
}

// A file that cannot be read, and a log the tool stops on: it reports the index past the rules, then fails in
// another rule and says its analysis did not complete. Neither is a judgement of the file.
TEST(SarifMultitool, UnfinishedRunIsNotAJudgement) {
    TempDir dir;
    const std::string stopping = dir.File("index past the rules.sarif");
    json log = CompleteLog();
    FirstResult(log)["ruleIndex"] = 4;
    WriteText(stopping, log.dump(1));

    struct TCase {
        const char* What;
        std::string File;
        const char* Said;
    };
    const std::vector<TCase> cases = {
        {"missing file", dir.File("absent.sarif"), "cannot be read"},
        {"tool failing in a rule", stopping, "ERR998.ExceptionInAnalyze"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TSarifValidation v = ValidateSarif(c.File);
        EXPECT_FALSE(v.Ran) << v.Output;
        EXPECT_FALSE(v.Valid);
        EXPECT_NE(v.Output.find(c.Said), std::string::npos) << v.Output;
    }
}
