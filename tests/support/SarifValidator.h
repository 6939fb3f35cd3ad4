// Checks a SARIF 2.1.0 log with Microsoft's SARIF Multitool ("validate": the JSON schema and the tool's own
// rules), installed into tools/sarif-multitool by scripts/setup.sh.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One thing the Multitool found in the log.
struct TSarifFinding {
    // The Multitool's rule: "JSON1002" (the schema), "SARIF1004", "SARIF2005", ...
    std::string RuleId;
    // The message with its arguments put in, e.g. "runs[0].results[0]: The required property 'message' is
    // missing.": it starts with the path of the JSON value it is about.
    std::string Message;
    // The file checked with the line and column of that value, as "file(line,column)".
    std::string Location;
};

struct TSarifValidation {
    // The Multitool ran and judged the file; false when it is not installed or cannot be run, the file cannot
    // be read, or the tool did not finish its analysis (Output says which).
    bool Ran = false;
    // The file was judged and has no error.
    bool Valid = false;
    // The findings at level "error" (the file is not a valid SARIF log) and at level "warning" (the tool's
    // advice on what a log should hold). Notes are not asked for.
    std::vector<TSarifFinding> Errors;
    std::vector<TSarifFinding> Warnings;
    // A summary line "<file>: N errors, M warnings", then each finding as "  error JSON1002 at
    // <file>(1,69): <message>"; when the tool did not run, why, with what it printed.
    std::string Output;
};

// Validates one file; its name and extension do not matter (the tool reads a copy).
TSarifValidation ValidateSarif(const std::string& file);

} // namespace testsupport
