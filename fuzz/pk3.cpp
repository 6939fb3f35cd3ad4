// PK3 (ZIP) archives: list every entry, look entries up, extract everything into a scratch folder. Nothing
// may be written outside that folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "resources/uPK3Archive.h"

using namespace tarvel;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzzsupport::ScratchDir();
    const std::string archive = fuzzsupport::WriteInput("in.pk3", data, size);
    const std::string out = dir + "out/";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::remove_all(dir + "escaped", ec);
    TPK3Archive zip;
    zip.FileName = archive;
    zip.BaseDir = out;
    try {
        zip.OpenArchive();
        TPK3CloseGuard guard(zip);
        TPK3Item item;
        int n = 0;
        for (bool ok = zip.FindFirst("*.*", item); ok && n < 1000; ok = zip.FindNext(item))
            ++n;
        for (const TPK3Item& e : zip.Entries())
            zip.FindEntry(e.FullPath(), item);
        zip.FindFirst("scripts\\*.shader", item);
        try {
            zip.ExtractFiles("*.*");
        } catch (const EArchiveError&) {
        }
    } catch (const EArchiveError&) {
    }
    // Entries naming "../escaped" or absolute paths must not have been written.
    if (fs::exists(dir + "escaped", ec)) std::abort();
    fs::remove_all(out, ec);
    return 0;
}
