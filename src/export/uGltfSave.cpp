// Writing a glTF document: the binary .glb, or the .gltf text with its buffer in a .bin beside it.
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>

#include "export/uGltfBuilder.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "io/TextEncoding.h"

namespace tarvel {

using gltf::MaxGltfBytes;
using gltf::TooLargeText;

std::vector<std::uint8_t> GltfToGlb(const tinygltf::Model& model) {
    try {
        tinygltf::TinyGLTF writer;
        std::ostringstream stream;
        if (!writer.WriteGltfSceneToStream(&model, stream, false, true)) return {};
        const std::string bytes = stream.str();
        return {bytes.begin(), bytes.end()};
    } catch (const std::exception&) {
        return {}; // a name that is not UTF-8 (BuildMD3Gltf and BuildPlayerGltf never make one), memory
    }
}

TGltfFormat GltfFormatOf(const std::string& fileName) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    return ext == ".glb" ? TGltfFormat::Binary : ext == ".gltf" ? TGltfFormat::Text : TGltfFormat::None;
}

std::string GltfUri(const std::string& name) {
    const std::string utf8 = AsUtf8(name);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool SaveGltf(tinygltf::Model& model, const std::string& fileName, std::string& error) {
    const TGltfFormat format = GltfFormatOf(fileName);
    if (format == TGltfFormat::None) {
        error = "A glTF file name ends in .glb or .gltf: " + fileName;
        return false;
    }
    const auto writeOne = [&](const std::vector<std::uint8_t>& bytes) {
        TSafeFileWriter file(fileName);
        if (file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
        error = "Cannot write file \"" + fileName + "\"";
        return false;
    };
    try {
        if (format == TGltfFormat::Binary) {
            const std::vector<std::uint8_t> glb = GltfToGlb(model);
            if (glb.empty()) {
                error = "The glTF file could not be made";
                return false;
            }
            if (glb.size() > MaxGltfBytes) {
                error = TooLargeText;
                return false;
            }
            return writeOne(glb);
        }
        // Text form: the document, with its buffer in a .bin file of the same name beside it. The buffer is
        // taken out of the document while the text is made, and put back.
        std::vector<std::uint8_t> bin;
        if (!model.buffers.empty()) std::swap(bin, model.buffers[0].data);
        tinygltf::TinyGLTF writer;
        std::ostringstream stream;
        const bool written = writer.WriteGltfSceneToStream(&model, stream, true, false);
        if (!model.buffers.empty()) std::swap(bin, model.buffers[0].data);
        if (!written) {
            error = "The glTF file could not be made";
            return false;
        }
        const std::string binFile = ChangeFileExt(fileName, ".bin");
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(stream.str());
        if (!model.buffers.empty())
            doc["buffers"][0] = nlohmann::ordered_json{{"byteLength", model.buffers[0].data.size()},
                                                       {"uri", GltfUri(ExtractFileName(binFile))}};
        const std::string text = doc.dump(2) + "\n";
        const std::vector<std::uint8_t> json(text.begin(), text.end());
        if (model.buffers.empty()) return writeOne(json);
        if (!SaveBytesTogether(binFile, model.buffers[0].data, fileName, json)) {
            error = "Cannot write file \"" + fileName + "\"";
            return false;
        }
        return true;
    } catch (const EFileError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "Not enough memory for the glTF file";
        return false;
    } catch (const std::exception& e) {
        error = std::string("The glTF file could not be made: ") + e.what();
        return false;
    }
}

} // namespace tarvel
