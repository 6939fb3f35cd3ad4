// The surfaces of the current model as the resource resolution and the skin embedding see them, so that the
// same algorithm serves MD3 surfaces (name of the first shader record) and skeletal surfaces (one shader per
// surface).
#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

class TMD3;
class TMDM;

class IModelSurfaces {
  public:
    virtual ~IModelSurfaces() = default;
    virtual int SurfaceCount() const = 0;
    // The surface's stored name, up to its first zero byte (at most 64 characters), case kept.
    virtual std::string SurfaceName(int surface) const = 0;
    // Whether the surface has a shader record (an MD3 surface may have none; a skeletal surface always has
    // one).
    virtual bool HasShaderRecord(int surface) const = 0;
    // The stored shader name (MD3: the first shader record's), case kept; empty without a record.
    virtual std::string ShaderName(int surface) const = 0;
    virtual void SetShaderName(int surface, const std::string& name) = 0;
    // The shader index field (MD3: the first shader record's); -1 without a record.
    virtual std::int32_t ShaderIndex(int surface) const = 0;
    // Writes the shader index field; nothing without a record.
    virtual void SetShaderIndex(int surface, std::int32_t index) = 0;
};

// The surfaces of an MD3 model.
class TMD3Surfaces : public IModelSurfaces {
  public:
    explicit TMD3Surfaces(TMD3& model) : Model_(model) {}
    int SurfaceCount() const override;
    std::string SurfaceName(int surface) const override;
    bool HasShaderRecord(int surface) const override;
    std::string ShaderName(int surface) const override;
    void SetShaderName(int surface, const std::string& name) override;
    std::int32_t ShaderIndex(int surface) const override;
    void SetShaderIndex(int surface, std::int32_t index) override;

  private:
    TMD3& Model_;
};

// The surfaces of an MDM mesh (also an MDS shown as MDM): one shader name and shader index per surface.
class TMDMSurfaces : public IModelSurfaces {
  public:
    explicit TMDMSurfaces(TMDM& model) : Model_(model) {}
    int SurfaceCount() const override;
    std::string SurfaceName(int surface) const override;
    bool HasShaderRecord(int surface) const override;
    std::string ShaderName(int surface) const override;
    void SetShaderName(int surface, const std::string& name) override;
    std::int32_t ShaderIndex(int surface) const override;
    void SetShaderIndex(int surface, std::int32_t index) override;

  private:
    TMDM& Model_;
};

} // namespace tarvel
