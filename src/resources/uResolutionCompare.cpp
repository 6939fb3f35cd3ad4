/*
 * Compares, surface by surface, what the program's own resource resolution shows with what the
 * engine resolver answers, and puts both into words. EngineAnswersOf feeds the model's surfaces
 * and skin to the resolver; CompareWithEngine then pairs its answers by position with the surfaces
 * in the context's result. Each side is reduced to a TDrawn, whose keys must be built the same way
 * on both sides because they are compared as plain strings. The descriptions are made separately,
 * for reading, and play no part in the verdict.
 */
#include "resources/uResolutionCompare.h"

#include <algorithm>
#include <utility>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/uEngineResolve.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"

namespace tarvel {

namespace {

// What an answer draws, reduced to what decides whether two answers look the same.
struct TDrawn {
    bool Nothing = false; // nothing of its own: white, or the engine's default shader
    std::string Script;   // "source|script file name" of the definition, lower case; empty for none
    std::vector<std::string> Pictures; // "source|path" per picture, lower case; "|?name" for one not found
};

// The source is part of the key, so the same path found in two different sources counts as two
// different pictures. Letter case does not count.
std::string PictureKey(const std::string& source, const std::string& path) {
    return LowerCaseAscii(source) + "|" + LowerCaseAscii(ToSlashes(path));
}

// Keeps the letter case, as this text is for display and is never compared.
std::string PictureText(const std::string& source, const std::string& path) {
    return ToSlashes(path) + " (" + source + ")";
}

std::string JoinPictures(const std::vector<std::string>& pictures) {
    std::string text;
    for (const std::string& p : pictures)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

// The engine's stages that show a picture: engine pictures and films left out, an animMap's frames counted
// as its first.
template <typename Visit> void ForEachEnginePicture(const TEngineSurface& surface, Visit visit) {
    const TEngineStage* previous = nullptr;
    for (const TEngineStage& stage : surface.Stages) {
        const bool laterFrame = previous && stage.Keyword == "animMap" && previous->Keyword == "animMap";
        // Set before the skip, so skipped stages count as well: with frames a, b, c only a is
        // visited, while an animMap that follows a builtin "map" stage starts a new run.
        previous = &stage;
        if (stage.Builtin || SameTextAscii(stage.Keyword, "videoMap") || laterFrame) continue;
        visit(stage);
    }
}

TDrawn EngineDrawn(const TEngineSurface& surface) {
    TDrawn d;
    // Script and pictures stay empty, since they are not compared when either side draws nothing.
    if (surface.DefaultShader) {
        d.Nothing = true;
        return d;
    }
    if (surface.HasDefinition) {
        const TEngineFileRef& def = surface.Definition;
        // Entry is preferred when it is filled, otherwise File is used. Only the file name goes
        // into the key, as on the window side, so folders make no difference.
        d.Script = PictureKey(def.Source, ExtractFileName(def.Entry.empty() ? def.File : def.Entry));
    }
    ForEachEnginePicture(surface, [&d](const TEngineStage& stage) {
        // A missing picture has no source before the "|", and the "?" marks it; two sides that
        // miss the same name therefore still agree.
        d.Pictures.push_back(stage.Found.Found ? PictureKey(stage.Found.Source, stage.Found.Path)
                                               : "|?" + LowerCaseAscii(stage.Texture));
    });
    return d;
}

} // namespace

// Gives texts such as "default shader (note)", "shader x from source:file; pictures: a (source), b
// (source)" or "implicit shader x". Pictures follow the same selection as in EngineDrawn, so the
// text shows what was compared.
std::string DescribeEngineSurface(const TEngineSurface& surface) {
    if (surface.DefaultShader)
        return "default shader" + (surface.Note.empty() ? std::string() : " (" + surface.Note + ")");
    std::string text;
    if (surface.HasDefinition) {
        const TEngineFileRef& def = surface.Definition;
        text = "shader " + surface.Shader + " from " + def.Source + ":" +
               (def.Entry.empty() ? def.File : def.Entry);
    } else {
        text = "implicit shader " + surface.Shader;
    }
    std::vector<std::string> pictures;
    ForEachEnginePicture(surface, [&pictures](const TEngineStage& stage) {
        pictures.push_back(stage.Found.Found ? PictureText(stage.Found.Source, stage.Found.Path)
                                             : stage.Texture + " (not found)");
    });
    if (!pictures.empty()) text += "; pictures: " + JoinPictures(pictures);
    return text;
}

// Answers come from inputs in surface order, which CompareWithEngine relies on when it pairs by
// index. No surfaces or no model gives an empty list.
std::vector<TEngineSurface> EngineAnswersOf(const TResourceContext& ctx, const TEngineResolver& engine) {
    if (!ctx.Surfaces || ctx.ModelKind == mkNone) return {};
    std::vector<TEngineSurfaceInput> inputs;
    for (int i = 0; i < ctx.Surfaces->SurfaceCount(); ++i) {
        TEngineSurfaceInput in;
        in.Name = ctx.Surfaces->SurfaceName(i);
        // An empty shader name tells the resolver that the model has no shader record for this
        // surface.
        in.Shader = ctx.Surfaces->HasShaderRecord(i) ? ctx.Surfaces->ShaderName(i) : std::string();
        // MD3 (and MDC, held as one) names lose a LOD suffix in the engine; skeletal ones stay as stored.
        in.LodSuffixCut = ctx.ModelKind == mkMD3;
        inputs.push_back(std::move(in));
    }
    std::vector<std::string> skinWarnings;
    // A skin counts as in use when either its text or its parsed form holds something. The flag is
    // passed on separately, so a skin that yields no lines still differs from having no skin.
    const bool useSkin = !ctx.Skin.Text.empty() || !ctx.Skin.Empty();
    // The warnings collected here are not passed on to the caller.
    const std::vector<TEngineSkinLine> skin =
        useSkin ? engine.ParseSkin(ctx.Skin.Text, skinWarnings) : std::vector<TEngineSkinLine>();
    return engine.Resolve(inputs, useSkin, skin);
}

std::vector<TSurfaceComparison> CompareWithEngine(const TResourceContext& ctx,
                                                  const std::vector<TEngineSurface>& answers) {
    std::vector<TSurfaceComparison> out;
    if (!ctx.Surfaces || ctx.ModelKind == mkNone || !ctx.Database) return out;
    // Both lists are indexed by surface; entries past the end of the shorter one get no
    // comparison.
    const std::size_t count = std::min(answers.size(), ctx.Result.Surfaces.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TSurfaceResolution& rec = ctx.Result.Surfaces[i];
        TDrawn window;
        std::string text;
        const std::int32_t object = rec.ShaderIndex;
        // An index outside the database means no shader, so it is checked before the object is
        // used.
        if (object < 0 || static_cast<std::size_t>(object) >= ctx.Database->Shaders.size()) {
            window.Nothing = true;
            text = "nothing found (drawn white)";
        } else {
            const bool shader = (rec.Flags & rfShaderFound) != 0;
            if (shader) {
                window.Script = PictureKey(rec.ShaderSource, ExtractFileName(rec.ShaderFile));
                text = "shader " + rec.ShaderNameFound + " from " + rec.ShaderFile + " (" + rec.ShaderSource +
                       ")";
            }
            const auto& stages = ctx.Database->Shaders[static_cast<std::size_t>(object)].Stages;
            // StageSources runs parallel to the database, by object and then by stage, but may be
            // shorter; stages it does not cover are reported as not found.
            const auto* sources = static_cast<std::size_t>(object) < ctx.Result.StageSources.size()
                                      ? &ctx.Result.StageSources[static_cast<std::size_t>(object)]
                                      : nullptr;
            std::vector<std::string> pictures;
            for (std::size_t k = 0; k < stages.size(); ++k) {
                const TShaderTexture& stage = stages[k];
                // Leaves out what ForEachEnginePicture leaves out on the other side. An animMap is
                // a single stage here that already names its first frame, so no run of frames has
                // to be skipped.
                if (stage.Lightmap || stage.WhiteImage || stage.VideoMap || stage.Name.empty()) continue;
                // k counts all stages, the skipped ones included, because the sources are stored
                // by stage position.
                const TPictureSource* found = sources && k < sources->size() ? &(*sources)[k] : nullptr;
                if (found && !found->Source.empty()) {
                    window.Pictures.push_back(PictureKey(found->Source, found->Path));
                    pictures.push_back(PictureText(found->Source, found->Path));
                } else {
                    window.Pictures.push_back("|?" + LowerCaseAscii(ToSlashes(stage.Name)));
                    pictures.push_back(ToSlashes(stage.Name) + " (not found)");
                }
            }
            // A plain texture leaves Script empty and so matches an engine answer without a
            // definition.
            if (!shader) text = "texture";
            if (!pictures.empty()) text += (shader ? "; pictures: " : " ") + JoinPictures(pictures);
        }
        const TDrawn drawn = EngineDrawn(answers[i]);
        TSurfaceComparison c;
        c.Window = std::move(text);
        c.Engine = DescribeEngineSurface(answers[i]);
        // Two sides that both draw nothing are equal whatever else they hold. Otherwise the script
        // and the pictures must agree, and the pictures in the same order: a, b against b, a
        // differs.
        c.Differs = window.Nothing != drawn.Nothing ||
                    (!window.Nothing && (window.Script != drawn.Script || window.Pictures != drawn.Pictures));
        out.push_back(std::move(c));
    }
    return out;
}

// Resolves anew on each call; with answers already at hand the other overload avoids that.
std::vector<TSurfaceComparison> CompareWithEngine(const TResourceContext& ctx,
                                                  const TEngineResolver& engine) {
    return CompareWithEngine(ctx, EngineAnswersOf(ctx, engine));
}

} // namespace tarvel
