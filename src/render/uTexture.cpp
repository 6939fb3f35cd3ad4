/*
 * Turns image names into GL textures: a name is resolved to a file, looked up among the loaded
 * textures, and only on a miss decoded, gamma-corrected, uploaded and recorded. Alpha queries and
 * deletion work from that record, so they know only textures that came through LoadTexture. The
 * gamma is a member that the upload reads, hence it has to be set before loading.
 */
#include "render/uTexture.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include "images/uImages.h"
#include "io/FileIO.h"

namespace tarvel {

// MakeContextCurrent may be called here, so whatever it captures must still be alive.
TObjTexture::~TObjTexture() {
    DeleteAllTextures();
}

bool TObjTexture::ContextReady() {
    if (MakeContextCurrent) return MakeContextCurrent();
    return QOpenGLContext::currentContext() != nullptr;
}

void TObjTexture::AddSearchFolder(const std::string& folder) {
    SearchFolders.push_back(folder);
}

// Keeps the magnitude only: -2 becomes 2.
void TObjTexture::SetGamma(float x) {
    Gamma = x < 0.0f ? -x : x;
}

bool TObjTexture::FindImageFile(std::string& name) {
    return tarvel::FindImageFile(name, SearchFolders);
}

// The gamma is written into the caller's pixels in place. The new id is not recorded here, so a
// direct caller has to delete the texture in GL itself; DeleteTexture would ignore it. The texture
// stays bound on return.
std::uint32_t TObjTexture::CreateTexture(std::int32_t width, std::int32_t height, std::uint8_t* pixels,
                                         bool mipmaps, std::int32_t dataFormat, std::int32_t internalFormat) {
    if (width <= 0 || height <= 0 || !pixels || !ContextReady()) return 0;
    glEnable(GL_TEXTURE_2D);
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return 0;
    if (Gamma != 1.0f) {
        const int bpp = dataFormat == GL_RGBA ? 4 : dataFormat == GL_RGB ? 3 : 0;
        ApplySoftwareGamma(pixels, width, height, bpp, Gamma);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    const auto format = static_cast<GLenum>(dataFormat);
    if (mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        // The default minifying filter expects mipmaps; with only level 0 the texture would be
        // incomplete and not be applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    return id;
}

// A file already loaded returns its existing id, with the gamma of its first load, and leaves
// LastHasAlpha unchanged. Failures are not recorded, so the next call tries the file again.
std::uint32_t TObjTexture::LoadTexture(const std::string& name) {
    std::string file = name;
    if (!FindImageFile(file)) return 0;
    for (const TLoadedTexture& t : LoadedTextures)
        if (t.Name == file) return t.TextureId;

    const TImageKind kind = ImageKindOfExtension(ExtractFileExt(file));
    if (kind == TImageKind::Unknown) return 0;
    TImageData image;
    if (!DecodeImageFile(file, image)) return 0;
    LastHasAlpha = image.HasAlpha;
    // JPEG, BMP and PCX get mipmaps and an RGB texture; TGA is uploaded at its own size with its alpha; PNG
    // gets mipmaps and keeps its alpha.
    const bool tga = kind == TImageKind::TGA;
    const bool alpha = tga || kind == TImageKind::PNG;
    const std::uint32_t id = CreateTexture(image.Width, image.Height, image.Pixels.data(), !tga, GL_RGBA,
                                           alpha ? GL_RGBA : GL_RGB);
    std::string ext;
    std::int32_t w = 0, h = 0;
    // The size recorded is the file's own, which can differ from the texture's when GLU rescales
    // it: a 300 x 200 picture is kept as 300 x 200.
    ImageSize(file, ext, w, h);
    if (id != 0) LoadedTextures.push_back({file, id, LastHasAlpha, w, h});
    return id;
}

std::uint32_t TObjTexture::LoadTextureWithGamma(const std::string& name, float gamma) {
    SetGamma(gamma);
    const std::uint32_t id = LoadTexture(name);
    // Back to 1 and not to the earlier value, so a gamma set through SetGamma does not survive
    // this call.
    SetGamma(1.0f);
    return id;
}

bool TObjTexture::ImageSize(const std::string& name, std::string& extension, std::int32_t& width,
                            std::int32_t& height) {
    std::string file = name;
    if (!FindImageFile(file)) return false;
    return ImageFileSize(file, extension, width, height);
}

bool TObjTexture::TextureHasAlpha(std::uint32_t texture) {
    for (const TLoadedTexture& t : LoadedTextures)
        if (t.TextureId == texture) return t.HasAlpha;
    return false;
}

bool TObjTexture::ReadTexture(std::uint32_t texture, bool withAlpha, std::int32_t& width,
                              std::int32_t& height, std::vector<std::uint8_t>& pixels) {
    if (texture == 0 || !ContextReady()) return false;
    // Errors left by earlier calls are drained, so that the check after the read reflects this
    // read alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    bool ok = w > 0 && h > 0;
    if (ok) {
        const std::size_t bpp = withAlpha ? 4 : 3;
        // Reading into a local buffer leaves the caller's size and pixels untouched on failure.
        std::vector<std::uint8_t> read(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * bpp);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, read.data());
        ok = glGetError() == GL_NO_ERROR;
        if (ok) {
            width = w;
            height = h;
            pixels = std::move(read);
        }
    }
    glDisable(GL_TEXTURE_2D);
    return ok;
}

// There is no reference count: callers that loaded the same file share one id, and the first
// deletion ends it for all of them. The record is erased even without a context, and an unrecorded
// id is ignored.
void TObjTexture::DeleteTexture(std::uint32_t texture) {
    if (texture == 0) return;
    for (auto it = LoadedTextures.begin(); it != LoadedTextures.end(); ++it) {
        if (it->TextureId != texture) continue;
        LoadedTextures.erase(it);
        if (ContextReady() && glIsTexture(texture)) glDeleteTextures(1, &texture);
        return;
    }
}

void TObjTexture::DeleteAllTextures() {
    // The context is asked for only when something is loaded; the records are dropped either way.
    if (!LoadedTextures.empty() && ContextReady()) {
        for (const TLoadedTexture& t : LoadedTextures)
            if (t.TextureId != 0 && glIsTexture(t.TextureId)) glDeleteTextures(1, &t.TextureId);
    }
    LoadedTextures.clear();
}

} // namespace tarvel
