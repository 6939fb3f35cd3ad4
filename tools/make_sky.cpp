// tarvel-make-sky OUTDIR: paints the default sky box into OUTDIR (skyLeft.tga ... skyBack.tga). The build
// runs it to fill textures/BG/ beside the binaries.
#include <iostream>
#include <string>

#include "tools/SkyFaces.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tarvel-make-sky OUTDIR\n";
        return 2;
    }
    std::string error;
    if (!tarvel::WriteSkyBox(argv[1], tarvel::SkyBoxFaceSize, error)) {
        std::cerr << "tarvel-make-sky: " << error << '\n';
        return 1;
    }
    return 0;
}
