// tarvel-cli check: models, skins, shader scripts, archives and folders checked against an engine's limits
// and its way of finding shaders and pictures; text, JSON or SARIF 2.1.0 (for code-scanning annotations in a
// mod's CI).
#include <iostream>
#include <sstream>

#include "check/uCheckFiles.h"
#include "cli/CliCommands.h"
#include "cli/CliGame.h"
#include "cli/Json.h"
#include "io/FileIO.h"

namespace tarvel {

namespace {

const char* const Usage =
    "Usage: tarvel-cli check PATH... [--engine et|etlegacy|q3|rtcw] [--game DIR] [--mod NAME]\n"
    "                        [--json | --sarif] [--output FILE] [--min-severity error|warning|info]\n"
    "  PATH: a model (.md3 .mdc .mdm .mdx .mds), a skin, a shader script, a .pk3 or a folder.\n"
    "  References are looked up in the game (--game), else in the archive or folder itself.\n"
    "  --engine defaults to the engine the game folder looks like, else et.\n"
    "  Exit status: 0 no errors, 1 errors found, 2 usage.\n";

// "file" or "file:entry".
std::string Where(const TFinding& f) {
    return f.Entry.empty() ? f.File : f.File + ":" + f.Entry;
}

std::string SummaryText(const TCheckCounts& c, std::size_t files, const TEngineProfile& profile) {
    const auto n = [](std::size_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    std::string s = c.Errors + c.Warnings + c.Infos == 0
                        ? std::string("No problems found")
                        : n(c.Errors, "error", "errors") + ", " + n(c.Warnings, "warning", "warnings") +
                              ", " + n(c.Infos, "info", "infos");
    return s + " in " + n(files, "file", "files") + " (" + profile.DisplayName + ")";
}

void WriteText(std::ostream& out, const std::vector<const TFinding*>& shown, const TCheckReport& report,
               const TEngineProfile& profile) {
    for (const TFinding* f : shown)
        out << Where(*f) << ": " << SeverityName(f->Severity) << ' ' << f->Rule << ": "
            << (f->Line > 0 ? "line " + std::to_string(f->Line) + ": " : std::string()) << f->Message << '\n';
    out << SummaryText(CountFindings(report.Findings), report.FilesChecked, profile) << '\n';
}

void FindingPlace(TJsonWriter& j, const TFinding& f) {
    if (f.Surface >= 0) {
        j.Value("surface", f.Surface);
        j.Value("surfaceName", f.SurfaceName);
    }
    if (f.Frame >= 0) j.Value("frame", f.Frame);
    if (f.Tag >= 0) {
        j.Value("tag", f.Tag);
        j.Value("tagName", f.TagName);
    }
    if (f.Bone >= 0) {
        j.Value("bone", f.Bone);
        j.Value("boneName", f.BoneName);
    }
    if (f.Line > 0) j.Value("line", f.Line);
}

void WriteJson(std::ostream& out, const std::vector<const TFinding*>& shown, const TCheckReport& report,
               const TEngineProfile& profile) {
    TJsonWriter j(out);
    j.BeginObject();
    j.BeginArray("findings");
    for (const TFinding* f : shown) {
        j.BeginObject();
        j.Value("rule", f->Rule);
        j.Value("severity", SeverityName(f->Severity));
        j.Value("file", f->File);
        if (!f->Entry.empty()) j.Value("entry", f->Entry);
        FindingPlace(j, *f);
        j.Value("message", f->Message);
        j.EndObject();
    }
    j.EndArray();
    const TCheckCounts c = CountFindings(report.Findings);
    j.BeginObject("summary");
    j.Value("engine", profile.Key);
    j.Value("engineName", profile.DisplayName);
    j.Value("files", static_cast<std::uint64_t>(report.FilesChecked));
    j.Value("errors", static_cast<std::uint64_t>(c.Errors));
    j.Value("warnings", static_cast<std::uint64_t>(c.Warnings));
    j.Value("infos", static_cast<std::uint64_t>(c.Infos));
    j.EndObject();
    j.BeginArray("notes");
    for (const std::string& w : report.Warnings)
        j.Value(nullptr, w);
    j.EndArray();
    j.EndObject();
    j.Finish();
}

// A path as a URI reference: absolute paths as file:// URIs, relative ones as relative references; bytes
// outside the unreserved set and "/" percent-encoded.
std::string PathUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string s = !path.empty() && path[0] == '/' ? "file://" : "";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            s += static_cast<char>(c);
        } else {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

const char* SarifLevel(TCheckSeverity s) {
    switch (s) {
    case TCheckSeverity::Error:
        return "error";
    case TCheckSeverity::Warning:
        return "warning";
    case TCheckSeverity::Info:
        return "note";
    case TCheckSeverity::None:
        break;
    }
    return "none";
}

void WriteSarif(std::ostream& out, const std::vector<const TFinding*>& shown, const TEngineProfile& profile) {
    TJsonWriter j(out);
    j.BeginObject();
    j.Value("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
    j.Value("version", "2.1.0");
    j.BeginArray("runs");
    j.BeginObject();
    j.BeginObject("tool");
    j.BeginObject("driver");
    j.Value("name", "tarvel-cli");
    j.Value("version", TARVEL_VERSION);
    j.Value("semanticVersion", TARVEL_VERSION);
    j.BeginArray("rules");
    const std::span<const TCheckRule> rules = CheckRules();
    for (const TCheckRule& rule : rules) {
        j.BeginObject();
        j.Value("id", rule.Id);
        j.BeginObject("shortDescription");
        j.Value("text", std::string(rule.Title) + ".");
        j.EndObject();
        j.BeginObject("fullDescription");
        j.Value("text",
                std::string("Compared: ") + rule.Comparison + ". In the engine: " + rule.Consequence +
                    (rule.Source[0] != '\0' ? std::string(". Source: ") + rule.Source : std::string()) + ".");
        j.EndObject();
        j.BeginObject("defaultConfiguration");
        j.Value("level", SarifLevel(RuleSeverity(rule, profile)));
        j.EndObject();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.EndObject();
    j.BeginArray("results");
    for (const TFinding* f : shown) {
        j.BeginObject();
        j.Value("ruleId", f->Rule);
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (f->Rule == rules[i].Id) j.Value("ruleIndex", static_cast<std::uint64_t>(i));
        j.Value("level", SarifLevel(f->Severity));
        j.BeginObject("message");
        j.Value("text", (f->Entry.empty() ? std::string() : f->Entry + ": ") + f->Message);
        j.EndObject();
        j.BeginArray("locations");
        j.BeginObject();
        j.BeginObject("physicalLocation");
        j.BeginObject("artifactLocation");
        j.Value("uri", PathUri(f->File));
        j.EndObject();
        if (f->Line > 0 && f->Entry.empty()) {
            j.BeginObject("region");
            j.Value("startLine", f->Line);
            j.EndObject();
        }
        j.EndObject();
        // The entry of an archive and the part of the model, by name.
        std::string logical = f->Entry;
        if (f->Surface >= 0) logical += (logical.empty() ? "" : "/") + ("surface " + f->SurfaceName);
        if (f->Tag >= 0) logical += (logical.empty() ? "" : "/") + ("tag " + f->TagName);
        if (!logical.empty()) {
            j.BeginArray("logicalLocations");
            j.BeginObject();
            j.Value("fullyQualifiedName", logical);
            j.EndObject();
            j.EndArray();
        }
        j.EndObject();
        j.EndArray();
        j.BeginObject("properties");
        FindingPlace(j, *f);
        j.EndObject();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.EndArray();
    j.EndObject();
    j.Finish();
}

int RunCheck(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    std::string gameDir, engine, mod, output;
    bool modGiven = false, json = false, sarif = false;
    TCheckSeverity minimum = TCheckSeverity::Info;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--game" && hasValue) {
            gameDir = args[++i];
        } else if (a == "--mod" && hasValue) {
            mod = args[++i];
            modGiven = true;
        } else if (a == "--engine" && hasValue) {
            engine = args[++i];
        } else if (a == "--output" && hasValue) {
            output = args[++i];
        } else if (a == "--min-severity" && hasValue) {
            if (!ParseSeverity(args[++i], minimum)) {
                std::cerr << "tarvel-cli: unknown severity \"" << args[i] << "\" (error, warning or info)\n";
                return 2;
            }
        } else if (a == "--json") {
            json = true;
        } else if (a == "--sarif") {
            sarif = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << Usage;
            return 2;
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty() || (json && sarif) || (modGiven && gameDir.empty())) {
        std::cerr << Usage;
        return 2;
    }
    const TEngineProfile* profile = nullptr;
    if (!EngineOption(engine, profile)) return 2;
    if (!gameDir.empty()) {
        std::string error;
        if (!ResolveGameOptions(gameDir, profile, modGiven, mod, error)) {
            std::cerr << "tarvel-cli: " << error << '\n';
            return 2;
        }
    }
    if (profile == nullptr) profile = &EngineProfile(TEngineProfileId::ET);

    TCheckRun run;
    run.Profile = profile;
    run.GameDir = gameDir;
    run.Mod = mod;
    run.Progress = [](const std::string& line) { std::cerr << "tarvel-cli: " << line << '\n'; };
    TCheckReport report;
    CheckPaths(paths, run, report);
    for (const std::string& w : report.Warnings)
        std::cerr << "tarvel-cli: warning: " << w << '\n';

    std::vector<const TFinding*> shown;
    for (const TFinding& f : report.Findings)
        if (f.Severity >= minimum) shown.push_back(&f);
    std::ostringstream text;
    if (sarif)
        WriteSarif(text, shown, *profile);
    else if (json)
        WriteJson(text, shown, report, *profile);
    else
        WriteText(text, shown, report, *profile);
    if (output.empty()) {
        std::cout << text.str();
    } else {
        try {
            TSafeFileWriter file(output);
            const std::string s = text.str();
            if (!file.Write(s.data(), s.size()) || !file.Commit()) {
                std::cerr << "tarvel-cli: could not write " << output << '\n';
                return 1;
            }
        } catch (const EFileError& e) {
            std::cerr << "tarvel-cli: " << e.what() << '\n';
            return 1;
        }
        if (sarif || json)
            std::cerr << "tarvel-cli: "
                      << SummaryText(CountFindings(report.Findings), report.FilesChecked, *profile) << '\n';
    }
    return CountFindings(report.Findings).Errors > 0 ? 1 : 0;
}

const bool registered = RegisterCliCommand(
    {"check",
     "check PATH...   engine limits and broken references of models, skins, shader scripts, archives and "
     "folders (--engine P, --game DIR, --mod NAME, --json or --sarif, --output FILE, --min-severity S)",
     RunCheck});

} // namespace

} // namespace tarvel
