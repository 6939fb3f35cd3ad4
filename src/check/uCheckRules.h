// The rules a model is checked against before release: what each engine really enforces when it loads a
// model, a skin or a shader, and what it shows in place of a reference it cannot find. One row per rule, with
// a stable id (the name scripts filter on and SARIF reports), what is compared, what the engine does when the
// comparison fails, where in the engines' sources that was read, and a severity per engine profile:
//   error   - the engine refuses the file, stops the map, or reads or writes out of bounds;
//   warning - it loads, but shows something other than the modder meant (the default shader, a missing part);
//   info    - worth knowing, harmless in the game.
// A rule with no severity for a profile does not apply to that engine (it never fires there).
//
// The limits themselves are the profile's (TEngineProfile::Limits); the rows here say how they are used.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "resources/uEngineProfiles.h"

namespace tarvel {

enum class TCheckSeverity : std::uint8_t { None, Info, Warning, Error };

// "error", "warning", "info" ("none" for None).
const char* SeverityName(TCheckSeverity severity);
// The severity of "error", "warning" or "info" (ASCII case ignored); false for anything else.
bool ParseSeverity(std::string_view text, TCheckSeverity& severity);

struct TCheckRule {
    const char* Id;          // "md3.surface-vertices"
    const char* Title;       // one line: what the rule is about
    const char* Comparison;  // what is compared, as the engines write it
    const char* Consequence; // what the engine does when it fails
    const char* Source;      // where it was read: "repository path function" per engine
    // Indexed by TEngineProfileId (ET, ETLegacy, Quake3, RTCW).
    std::array<TCheckSeverity, 4> Severity;
};

// Every rule, in a fixed order (the order SARIF lists them in).
std::span<const TCheckRule> CheckRules();
// The rule of an id, or nullptr.
const TCheckRule* FindCheckRule(std::string_view id);
// The rule of an id that the code names; an unknown id is a programming error (aborts in debug builds).
const TCheckRule& CheckRule(std::string_view id);
// Its severity on a profile (None: the rule does not apply there).
TCheckSeverity RuleSeverity(const TCheckRule& rule, const TEngineProfile& profile);

} // namespace tarvel
