// Checks an exported glTF file (.glb or .gltf) with the Khronos glTF validator:
// tools/gltf-validator/validate.mjs run with Node.js, both installed by scripts/setup.sh.
#pragma once

#include <string>

namespace testsupport {

struct TGltfValidation {
    // The validator ran and judged the file; false when Node.js or the validator package is missing (Output
    // then says so) or the script did not finish.
    bool Ran = false;
    // The file was read and has no error.
    bool Valid = false;
    int Errors = 0;
    int Warnings = 0;
    // What the validator printed: the summary line, then each error and warning with its code and pointer.
    std::string Output;
};

// Validates one file. A .gltf's buffers and images are read from its folder and checked as well.
TGltfValidation ValidateGltf(const std::string& file);

} // namespace testsupport
