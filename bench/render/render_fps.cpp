// Frames per second of DrawView in an 800x600 view:
// - the largest real MD3 (grenade_launcher.md3, every frame in turn) without textures, with one texture stage
//   per surface, and with a texture plus an environment-mapped stage per surface (two units);
// - a posed player model, every frame of its animation in turn, untextured, with and without its skeleton:
//   the demo player model the build makes, and a real one (ef_temperate_axis_soldier/body.mdm with
//   human_anims/akimbo.mdx) when TARVEL_EXTRA_FIXTURES names the extra fixtures.
// Run under Xvfb with Mesa llvmpipe for the baseline figures:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_render_fps
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <GL/gl.h>
#include <string>

#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "render/uCamera.h"
#include "render/uOpenGL.h"
#include "resources/uQ3Shaders.h"

using namespace tarvel;

namespace {

const std::string kFixtures = TARVEL_FIXTURES_DIR;

struct TBench {
    TOGL GL;
    QWindow Window;
    TMD3 Model;
    TShaders Shaders;
    TViewScene Scene;
    TViewState State;
    bool Ready = false;

    TBench() {
        Window.setSurfaceType(QSurface::OpenGLSurface);
        Window.setFormat(TOGL::RequestedFormat());
        Window.resize(800, 600);
        Window.show();
        QElapsedTimer t;
        t.start();
        while (!Window.isExposed() && t.elapsed() < 10000)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
        GL.RequestQuit = [](std::int32_t) {};
        GL.InitializeOnWindow(&Window);
        if (!GL.IsActive() || !Model.LoadFromFile(kFixtures + "/md3/grenade_launcher.md3")) return;
        GL.ResizeView(800, 600);
        Scene.ModelKind = mkMD3;
        Scene.MD3 = &Model;
        Scene.Shaders = &Shaders;
        GL.Camera.ViewPoint = {0, 0, 0};
        ResetView(Scene, State, GL.Camera);
        Ready = true;
    }

    // Gives every surface a shader object of the given stages.
    void UseShaders(int stages) {
        Shaders.Clear();
        if (stages == 0) {
            for (TSurface& s : Model.Header.Surfaces)
                for (TMD3Shader& sh : s.Shaders)
                    sh.Index = -1;
            return;
        }
        const std::uint32_t base = GL.Textures.LoadTexture(kFixtures + "/images/etl_camera.jpg");
        const std::uint32_t env = GL.Textures.LoadTexture(kFixtures + "/tga/etl_biped.tga");
        for (TSurface& s : Model.Header.Surfaces) {
            const std::int32_t i = Shaders.AddTexture("base", 0);
            TShaderObj& obj = Shaders.Shaders[static_cast<std::size_t>(i)];
            obj.Stages[0].GLTexture = base;
            if (stages > 1) {
                TShaderTexture e;
                e.Name = "env";
                e.EnvironmentMap = true;
                e.GLTexture = env;
                e.HasAlpha = true;
                e.BlendSrc = ShaderBlend::One;
                e.BlendDst = ShaderBlend::One;
                obj.Stages.push_back(e);
            }
            for (TMD3Shader& sh : s.Shaders)
                sh.Index = i;
        }
    }
};

TBench* Bench = nullptr;

// A player model posed frame by frame in the same view.
struct TPlayerBench {
    TMDM Mesh;
    TMDX Animation;
    TViewScene Scene;
    TViewState State;
    bool Ready = false;

    bool Load(const std::string& mdm, const std::string& mdx) {
        if (!Bench || !Bench->Ready) return false;
        try {
            if (!Mesh.LoadFromFile(mdm) || !Animation.LoadFromFile(mdx) || Animation.Frames.empty())
                return false;
        } catch (const std::exception&) {
            return false; // the files are not there
        }
        for (TMDMSurface& s : Mesh.Surfaces)
            s.ShaderIndex = -1;
        Scene.ModelKind = mkMDM;
        Scene.MDM = &Mesh;
        Scene.MDX = &Animation;
        Scene.Shaders = &Bench->Shaders;
        ResetView(Scene, State, Bench->GL.Camera);
        Ready = true;
        return true;
    }
};

void DrawPlayer(benchmark::State& state, TPlayerBench& player) {
    if (!player.Ready) {
        state.SkipWithError("no GL context or no player model");
        return;
    }
    player.Scene.ShowSkeleton = state.range(0) != 0;
    player.Scene.ShowTags = false;
    const auto frames = static_cast<std::int32_t>(player.Animation.Frames.size());
    std::int32_t f = 0;
    for (auto _ : state) {
        player.Scene.CurrentFrame = f;
        f = (f + 1) % frames;
        DrawView(Bench->GL, player.Scene, player.State);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::size_t triangles = 0;
    for (const TMDMSurface& s : player.Mesh.Surfaces)
        triangles += s.Triangles.size();
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["bones"] = static_cast<double>(player.Animation.Bones.size());
}

TPlayerBench DemoPlayer, RealPlayer;

void DrawDemoPlayer(benchmark::State& state) {
    DrawPlayer(state, DemoPlayer);
}
void DrawRealPlayer(benchmark::State& state) {
    DrawPlayer(state, RealPlayer);
}
// 0: the posed mesh; 1: with its skeleton drawn over it.
BENCHMARK(DrawDemoPlayer)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DrawRealPlayer)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void DrawFrames(benchmark::State& state) {
    if (!Bench || !Bench->Ready) {
        state.SkipWithError("no GL context or no model");
        return;
    }
    Bench->UseShaders(static_cast<int>(state.range(0)));
    const std::int32_t frames = Bench->Model.Header.NumFrames;
    std::int32_t f = 0;
    for (auto _ : state) {
        Bench->Scene.CurrentFrame = f;
        f = (f + 1) % frames;
        DrawView(Bench->GL, Bench->Scene, Bench->State);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::size_t triangles = 0;
    for (const TSurface& s : Bench->Model.Header.Surfaces)
        triangles += s.Triangles.size();
    state.counters["triangles"] = static_cast<double>(triangles);
}
// 0: untextured (white, lit); 1: one texture stage per surface; 2: texture plus environment map.
BENCHMARK(DrawFrames)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QGuiApplication app(argc, argv);
    TBench bench;
    Bench = &bench;
    DemoPlayer.Load(TARVEL_DEMO_DIR "/players/demo_body.mdm", TARVEL_DEMO_DIR "/players/demo.mdx");
    if (const char* extra = std::getenv("TARVEL_EXTRA_FIXTURES"); extra && *extra)
        RealPlayer.Load(std::string(extra) + "/mdm/ef_temperate_axis_soldier/body.mdm",
                        std::string(extra) + "/mdm/human_anims/akimbo.mdx");
    if (bench.Ready)
        std::printf("%s, %d texture units, 800x600, %d frames\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)), bench.GL.MaxTextureUnits,
                    bench.Model.Header.NumFrames);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Bench = nullptr;
    return 0;
}
