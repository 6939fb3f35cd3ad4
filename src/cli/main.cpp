// tarvel-cli: inspection and batch conversion of model files, without a display.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliFormats.h"
#include "io/FileIO.h"

using namespace tarvel;

namespace {

void Usage(std::ostream& out) {
    out << "Usage: tarvel-cli COMMAND [OPTIONS] FILE...\n"
           "\n"
           "Commands:\n"
           "  info [--json] FILE   print a summary of a model file (text, or one JSON document)\n"
           "  resave IN OUT        read IN and write it again as OUT with Tarvel's writer\n"
           "                       (an MD3 or MDC: OUT.mdc is written compressed, OUT.md3 decompressed)\n";
    for (const TCliCommand& c : CliCommands())
        out << "  " << c.Usage << '\n';
    out << "  --help               this text\n"
           "  --version            the version\n"
           "\n"
           "Formats:";
    for (const TCliFormat& f : CliFormats())
        out << ' ' << f.Name;
    out << "\nExit code 0 on success, 1 when a file cannot be read or written, 2 on a usage error.\n";
}

const TCliFormat* FindFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::vector<std::uint8_t> head(16);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    for (const TCliFormat& f : CliFormats())
        if (f.Detect(path, head)) return &f;
    return nullptr;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        Usage(std::cout);
        return 0;
    }
    if (cmd == "--version") {
        std::cout << "tarvel-cli " TARVEL_VERSION "\n";
        return 0;
    }
    for (const std::string& a : args)
        if (a == "--help") {
            Usage(std::cout);
            return 0;
        }
    if (cmd == "info") {
        bool json = false;
        std::vector<std::string> files;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--json")
                json = true;
            else
                files.push_back(args[i]);
        }
        if (files.size() != 1) {
            Usage(std::cerr);
            return 2;
        }
        const TCliFormat* f = FindFormat(files[0]);
        if (!f) {
            std::cerr << "tarvel-cli: unknown file format: " << files[0] << '\n';
            return 1;
        }
        return f->Info(files[0], json);
    }
    if (cmd == "resave") {
        if (args.size() != 3) {
            Usage(std::cerr);
            return 2;
        }
        const TCliFormat* f = FindFormat(args[1]);
        if (!f || !f->Resave) {
            std::cerr << "tarvel-cli: cannot resave this kind of file: " << args[1] << '\n';
            return 1;
        }
        return f->Resave(args[1], args[2]);
    }
    for (const TCliCommand& c : CliCommands())
        if (cmd == c.Name) return c.Run(std::vector<std::string>(args.begin() + 1, args.end()));
    std::cerr << "tarvel-cli: unknown command: " << cmd << '\n';
    Usage(std::cerr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const EFileError& e) {
        std::cerr << "tarvel-cli: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "tarvel-cli: " << e.what() << '\n';
        return 1;
    }
}
