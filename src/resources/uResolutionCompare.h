// The window's answer and the engine's answer side by side. The window resolves a model's shaders and
// textures by its own rules (uResourceSearch: the ShaderList, a map archive, the model's folder, its order of
// extensions); the engine (uEngineResolve) by the game's. Where the two would show a surface differently the
// Surfaces page marks the surface and `tarvel-cli resolve` prints both.
//
// Two answers are the same when they draw the same thing: both draw nothing of their own (the window white,
// the engine its default shader), or the shader definition comes from the same script of the same source and
// the pictures found are the same files of the same sources, stage by stage (engine pictures such as
// "$whiteimage" and films left out).
#pragma once

#include <string>
#include <vector>

namespace tarvel {

struct TResourceContext;
struct TEngineSurface;
class TEngineResolver;

struct TSurfaceComparison {
    bool Differs = false;
    std::string Window; // what the window shows, in one line
    std::string Engine; // what the engine draws, in one line
};

// One line for the engine's answer ("shader x from etmain/pak0.pk3:scripts/a.shader; pictures: ...").
std::string DescribeEngineSurface(const TEngineSurface& surface);

// The engine's answer for the model the context holds (its surfaces, its kind's name rule and its skin's
// text); empty without a model.
std::vector<TEngineSurface> EngineAnswersOf(const TResourceContext& ctx, const TEngineResolver& engine);
// The context's last resolution compared with the engine's answers (one per surface, as EngineAnswersOf gives
// them), one per surface. Empty without a model or a resolution.
std::vector<TSurfaceComparison> CompareWithEngine(const TResourceContext& ctx,
                                                  const std::vector<TEngineSurface>& answers);
// EngineAnswersOf and CompareWithEngine in one.
std::vector<TSurfaceComparison> CompareWithEngine(const TResourceContext& ctx, const TEngineResolver& engine);

} // namespace tarvel
