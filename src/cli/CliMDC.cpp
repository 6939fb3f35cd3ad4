// tarvel-cli: MDC summary and resave (as MDC, or decompressed as MD3 when OUT ends in .md3).
#include <cstring>
#include <iostream>

#include "cli/CliFormats.h"
#include "cli/CliMD3.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "models/uMDC.h"

namespace tarvel {

namespace {

bool DetectMDC(const std::string&, const std::vector<std::uint8_t>& head) {
    return head.size() >= 4 && std::memcmp(head.data(), "IDPC", 4) == 0;
}

bool Load(TMDC& mdc, const std::string& path) {
    if (mdc.LoadFromFile(path)) return true;
    std::cerr << "tarvel-cli: not a readable MDC model: " << path << ": " << mdc.LoadError() << '\n';
    return false;
}

int InfoMDC(const std::string& path, bool json) {
    TMDC mdc;
    if (!Load(mdc, path)) return 1;
    // The MD3's summary (see README, "info --json" for MD3) with the stored frame counts; positions and
    // normals are the decompressed ones.
    PrintMD3Summary(mdc.Model, {"MDC model", "mdc", MDCVersion, &mdc.Origin}, json);
    return 0;
}

int ResaveMDC(const std::string& in, const std::string& out) {
    TMDC mdc;
    if (!Load(mdc, in)) return 1;
    const bool asMD3 = SameTextAscii(ExtractFileExt(out), ".md3");
    std::string why;
    if (asMD3 ? !mdc.Model.SaveToFile(out) : !SaveMD3AsMDC(mdc.Model, out, &why)) {
        std::cerr << "tarvel-cli: could not write " << out << (why.empty() ? "" : ": " + why) << '\n';
        return 1;
    }
    return 0;
}

const bool registered = RegisterCliFormat({"MDC", DetectMDC, InfoMDC, ResaveMDC});

} // namespace

} // namespace tarvel
