#include "app/FrontEnd.h"
#include "app/MainWindow.h"
#include "client/ClientDeviceOptions.h"
#include "graphics/device/GFXDeviceContext.h"
#include "foundation/Timer.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "kernel/Kernel.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// One frame of the demo game, as the player draws it once its scene is on
// screen, through the OpenGL back end (on the machine's OpenGL) and through
// the Direct3D 9 stand-in. Each run is a child process of its own, since the
// engine is made once per process. The demo's pack is made by the build's
// tools before this runs; its stage folder is named by
// VANTILE_DEMO_FRAME_STAGE.
//
// Compared: the HUD's draws one for one, that each back end draws the
// scene's terrain and sea, and (Direct3D 9) that no render, texture-stage
// or sampler state call of the frame sets the value the device holds. The
// 3D part is not compared draw for draw: the OpenGL frame holds passes
// (three of terrain and sky, a pass of thirteen untextured boxes) that the
// Direct3D 9 frame lacks, since that back end runs the fixed-function
// pipeline without render-to-texture (no shadow map, no sea reflection),
// and the crates and sparks the scripts make depend on when the frame is
// taken.

namespace DemoFrameRun {

using Tovarin::Platform::GLEntryPoints;

// One draw: the primitive kind ("points", "lines", "line-strip",
// "triangles", "triangle-strip", "triangle-fan"), whether it reads indices,
// how many vertices or indices it reads, the range of indices when the back
// end was told it, and the texture on stage 0 ("none" for none).
struct Draw
{
    std::string sKind;
    bool bIndexed = false;
    uint32_t iCount = 0;
    int64_t iMin = -1, iMax = -1;
    std::string sTexture;
    // The target drawn into ("window" for the player's window) and the
    // textures on every stage from 0 up to the last one with a texture.
    std::string sTarget = "window";
    std::vector<std::string> aTextures;
    // Drawn inside an occlusion query (a bounding box whose visible
    // samples are counted).
    bool bQuery = false;
};

std::string KindOfOpenGLMode(uint32_t mode)
{
    static char const *const kinds[] = {"points",         "lines",        "line-loop", "line-strip", "triangles",
                                        "triangle-strip", "triangle-fan", "quads"};
    return mode < 8 ? kinds[mode] : "mode-" + std::to_string(mode);
}

// The Direct3D primitive type and count as a kind and a vertex count.
void KindOfDirect3DType(uint32_t type, uint32_t primitives, Draw &draw)
{
    switch (type) {
    case 1: draw.sKind = "points"; draw.iCount = primitives; break;
    case 2: draw.sKind = "lines"; draw.iCount = primitives * 2; break;
    case 3: draw.sKind = "line-strip"; draw.iCount = primitives + 1; break;
    case 4: draw.sKind = "triangles"; draw.iCount = primitives * 3; break;
    case 5: draw.sKind = "triangle-strip"; draw.iCount = primitives + 2; break;
    case 6: draw.sKind = "triangle-fan"; draw.iCount = primitives + 2; break;
    default: draw.sKind = "type-" + std::to_string(type); draw.iCount = primitives;
    }
}

// What the child process gathers.
struct Capture
{
    std::vector<Draw> aDraws;
    // Direct3D 9 only: state calls of the frame that set the value the
    // device already held.
    std::vector<std::string> aRepeats;
};

// The OpenGL draws, seen through the engine's entry point table.
struct GLHook
{
    static GLHook &Get()
    {
        static GLHook hook;
        return hook;
    }
    decltype(GLEntryPoints::DrawArrays) pDrawArrays = nullptr;
    decltype(GLEntryPoints::DrawElements) pDrawElements = nullptr;
    decltype(GLEntryPoints::DrawRangeElementsEXT) pDrawRange = nullptr;
    decltype(GLEntryPoints::BindTexture) pBindTexture = nullptr;
    decltype(GLEntryPoints::ActiveTextureARB) pActiveTexture = nullptr;
    decltype(GLEntryPoints::BindFramebufferEXT) pBindFramebuffer = nullptr;
    decltype(GLEntryPoints::BeginQueryARB) pBeginQuery = nullptr;
    decltype(GLEntryPoints::EndQueryARB) pEndQuery = nullptr;
    bool bInQuery = false;
    GLenum eUnit = GL_TEXTURE0;
    // Per unit: the name bound to each target, and the target bound last.
    std::map<GLenum, std::map<GLenum, GLuint>> hUnits;
    std::map<GLenum, GLenum> hLastTarget;
    GLuint hFramebuffer = 0;
    std::vector<Draw> aDraws;

    std::string TextureOf(GLenum unit) const
    {
        auto const last = hLastTarget.find(unit);
        if (last == hLastTarget.end())
            return "none";
        GLuint const name = hUnits.at(unit).at(last->second);
        return name == 0 ? "none" : "gl-" + std::to_string(name);
    }

    Draw Make(GLenum mode, bool indexed, GLsizei count, int64_t start, int64_t end) const
    {
        Draw d;
        d.sKind = KindOfOpenGLMode(mode);
        d.bIndexed = indexed;
        d.iCount = uint32_t(count);
        d.iMin = start;
        d.iMax = end;
        d.sTexture = TextureOf(GL_TEXTURE0);
        d.sTarget = hFramebuffer == 0 ? "window" : "gl-framebuffer-" + std::to_string(hFramebuffer);
        for (GLenum unit = GL_TEXTURE0; unit < GL_TEXTURE0 + 8; ++unit)
            d.aTextures.push_back(TextureOf(unit));
        while (!d.aTextures.empty() && d.aTextures.back() == "none")
            d.aTextures.pop_back();
        d.bQuery = bInQuery;
        return d;
    }

    // Puts the recorders in the table once it is filled, and again if it
    // was filled anew.
    void Install()
    {
        GLEntryPoints &gl = GLEntryPoints::Get();
        if (gl.DrawArrays != nullptr && gl.DrawArrays != &RecordDrawArrays) {
            pDrawArrays = gl.DrawArrays;
            gl.DrawArrays = &RecordDrawArrays;
            pDrawElements = gl.DrawElements;
            gl.DrawElements = &RecordDrawElements;
            pBindTexture = gl.BindTexture;
            gl.BindTexture = &RecordBindTexture;
        }
        if (gl.DrawRangeElementsEXT != nullptr && gl.DrawRangeElementsEXT != &RecordDrawRange) {
            pDrawRange = gl.DrawRangeElementsEXT;
            gl.DrawRangeElementsEXT = &RecordDrawRange;
        }
        if (gl.ActiveTextureARB != nullptr && gl.ActiveTextureARB != &RecordActiveTexture) {
            pActiveTexture = gl.ActiveTextureARB;
            gl.ActiveTextureARB = &RecordActiveTexture;
        }
        if (gl.BindFramebufferEXT != nullptr && gl.BindFramebufferEXT != &RecordBindFramebuffer) {
            pBindFramebuffer = gl.BindFramebufferEXT;
            gl.BindFramebufferEXT = &RecordBindFramebuffer;
        }
        if (gl.BeginQueryARB != nullptr && gl.BeginQueryARB != &RecordBeginQuery) {
            pBeginQuery = gl.BeginQueryARB;
            gl.BeginQueryARB = &RecordBeginQuery;
            pEndQuery = gl.EndQueryARB;
            gl.EndQueryARB = &RecordEndQuery;
        }
    }

    static void RecordDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        GLHook &h = Get();
        h.aDraws.push_back(h.Make(mode, false, count, -1, -1));
        h.pDrawArrays(mode, first, count);
    }
    static void RecordDrawElements(GLenum mode, GLsizei count, GLenum type, void const *indices)
    {
        GLHook &h = Get();
        h.aDraws.push_back(h.Make(mode, true, count, -1, -1));
        h.pDrawElements(mode, count, type, indices);
    }
    static void GLAPIENTRY RecordDrawRange(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                           void const *indices)
    {
        GLHook &h = Get();
        h.aDraws.push_back(h.Make(mode, true, count, start, end));
        h.pDrawRange(mode, start, end, count, type, indices);
    }
    static void RecordBindTexture(GLenum target, GLuint name)
    {
        GLHook &h = Get();
        h.hUnits[h.eUnit][target] = name;
        h.hLastTarget[h.eUnit] = target;
        h.pBindTexture(target, name);
    }
    static void GLAPIENTRY RecordActiveTexture(GLenum unit)
    {
        GLHook &h = Get();
        h.eUnit = unit;
        h.pActiveTexture(unit);
    }
    static void GLAPIENTRY RecordBindFramebuffer(GLenum target, GLuint framebuffer)
    {
        GLHook &h = Get();
        h.hFramebuffer = framebuffer;
        h.pBindFramebuffer(target, framebuffer);
    }
    static void GLAPIENTRY RecordBeginQuery(GLenum target, GLuint id)
    {
        GLHook &h = Get();
        h.bInQuery = true;
        h.pBeginQuery(target, id);
    }
    static void GLAPIENTRY RecordEndQuery(GLenum target)
    {
        GLHook &h = Get();
        h.bInQuery = false;
        h.pEndQuery(target);
    }
};

// Reads the Direct3D 9 stand-in's journal: the draws from line `first` on,
// with the texture on stage 0 each time, and the state calls among them
// that repeat the value set last (since the device was made or reset).
void ReadDirect3D9Journal(size_t first, Capture &capture)
{
    std::vector<std::string> const &journal = Tovarin::Platform::D3D9::Journal();
    std::map<std::string, std::string> held;
    std::map<int, std::string> textures;
    std::string target = "window";
    bool query = false;
    for (size_t i = 0; i < journal.size(); ++i) {
        std::string const &line = journal[i];
        size_t const dot = line.find('.');
        if (dot == std::string::npos)
            continue;
        std::string const call = line.substr(dot + 1);
        if (call == "Reset") {
            held.clear();
            textures.clear();
            continue;
        }
        for (char const *state : {"SetRenderState ", "SetTextureStageState ", "SetSamplerState "}) {
            if (call.rfind(state, 0) != 0)
                continue;
            size_t const equals = call.find('=');
            std::string const key = call.substr(0, equals);
            std::string const value = call.substr(equals + 1);
            auto const found = held.find(key);
            if (i >= first && found != held.end() && found->second == value)
                capture.aRepeats.push_back(call);
            held[key] = value;
        }
        if (call.rfind("SetTexture ", 0) == 0) {
            size_t const space = call.find(' ', 11);
            textures[std::stoi(call.substr(11, space - 11))] = call.substr(space + 1);
        }
        if (call.rfind("SetRenderTarget 0 ", 0) == 0)
            target = call.substr(18);
        if (call == "Issue begin" || call == "Issue end")
            query = call == "Issue begin";
        if (i < first || call.rfind("Draw", 0) != 0)
            continue;
        std::istringstream words(call);
        std::string name;
        words >> name;
        std::map<std::string, int64_t> fields;
        for (std::string word; words >> word;) {
            size_t const equals = word.find('=');
            if (equals != std::string::npos)
                fields[word.substr(0, equals)] = std::stoll(word.substr(equals + 1));
        }
        Draw draw;
        KindOfDirect3DType(uint32_t(fields["type"]), uint32_t(fields["count"]), draw);
        draw.bIndexed = name.find("Indexed") != std::string::npos;
        if (draw.bIndexed) {
            draw.iMin = fields["min"];
            draw.iMax = fields["min"] + fields["vertices"] - 1;
        }
        draw.sTexture = textures.count(0) != 0 ? textures[0] : "none";
        draw.sTarget = target;
        draw.bQuery = query;
        for (auto const &[stage, texture] : textures) {
            draw.aTextures.resize(size_t(stage) + 1, "none");
            draw.aTextures[size_t(stage)] = texture;
        }
        while (!draw.aTextures.empty() && draw.aTextures.back() == "none")
            draw.aTextures.pop_back();
        capture.aDraws.push_back(draw);
    }
}

std::string StageFolder()
{
    char const *stage = std::getenv("VANTILE_DEMO_FRAME_STAGE");
    return stage != nullptr ? stage : "";
}

bool SceneEntered(std::filesystem::path const &data)
{
    std::ifstream log(data / "Quillmere" / "Player" / "KVRClient.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str().find("Demo: entered the scene DemoScene") != std::string::npos;
}

void Write(std::filesystem::path const &file, Capture const &capture)
{
    std::ofstream out(file, std::ios::trunc);
    for (Draw const &d : capture.aDraws)
    {
        out << "draw " << d.sKind << ' ' << d.bIndexed << ' ' << d.iCount << ' ' << d.iMin << ' ' << d.iMax << ' '
            << d.sTexture << ' ' << d.sTarget << ' ' << d.bQuery << ' ' << d.aTextures.size();
        for (std::string const &t : d.aTextures)
            out << ' ' << t;
        out << '\n';
    }
    for (std::string const &r : capture.aRepeats)
        out << "repeat " << r << '\n';
    out << "end\n";
}

Capture Read(std::filesystem::path const &file)
{
    Capture capture;
    std::ifstream in(file);
    for (std::string word; in >> word;) {
        if (word == "draw") {
            Draw d;
            size_t textures = 0;
            in >> d.sKind >> d.bIndexed >> d.iCount >> d.iMin >> d.iMax >> d.sTexture >> d.sTarget >> d.bQuery >>
                textures;
            d.aTextures.resize(textures);
            for (std::string &t : d.aTextures)
                in >> t;
            capture.aDraws.push_back(d);
        } else if (word == "repeat") {
            std::string rest;
            std::getline(in, rest);
            capture.aRepeats.push_back(rest);
        }
    }
    return capture;
}

enum class BackEnd
{
    kOpenGL,
    kDirect3D9,
    kDirect3D11
};

// The Direct3D 11 stand-in's draws: its records name the topology, the
// count and how many shader views were bound, not which (nor an index
// range), so a texture shows as "views-<n>" or "none".
std::vector<Draw> TakeDirect3D11Draws()
{
    using Tovarin::EngineCore::GFXDeviceContext;
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    auto *immediate = context != nullptr ? Tovarin::EngineCore::GetContextImmediate_DX11(context) : nullptr;
    std::vector<Draw> draws;
    if (immediate == nullptr)
        return draws;
    for (Tovarin::Platform::D3D11::DrawRecord const &r : immediate->GetDraws()) {
        Draw d;
        d.sKind = r.eTopology == 2   ? "lines"
                  : r.eTopology == 3 ? "line-strip"
                  : r.eTopology == 4 ? "triangles"
                  : r.eTopology == 5 ? "triangle-strip"
                                     : "topology-" + std::to_string(r.eTopology);
        d.bIndexed = r.bIndexed;
        d.iCount = r.iCount;
        d.sTexture = r.aViewResources.empty() ? "none" : r.aViewResources.front();
        d.aTextures = r.aViewResources;
        d.sTarget = r.sRenderTarget;
        draws.push_back(d);
    }
    immediate->ForgetDraws();
    return draws;
}

// The clock of the child process: every timer of the engine reads it, and
// it moves on by one sixtieth of a second at each turn of the player's loop
// and at no other time, so that the frame drawn after a given number of
// turns shows the same moment on every run.
struct FrameClock
{
    static constexpr int64_t kTicksPerSecond = 60;
    static std::atomic<int64_t> &Ticks()
    {
        static std::atomic<int64_t> ticks{kTicksPerSecond};
        return ticks;
    }
    static bool QueryFrequency(int64_t *frequency)
    {
        *frequency = kTicksPerSecond;
        return true;
    }
    static int64_t ReadCounter() { return Ticks().load(); }
    static uint32_t ReadMilliseconds() { return uint32_t(Ticks().load() * 1000 / kTicksPerSecond); }
    static constexpr Tovarin::EngineCore::Timer::ClockSource kSource = {QueryFrequency, ReadCounter,
                                                                        ReadMilliseconds};
};

// The player's window, which at each turn of the loop closes the frame
// drawn since the previous turn; the first frame with draws once the
// game's script entered its scene is written out and the process ends.
class FrameWindow : public Tovarin::ClientCore::MainWindow
{
public:
    FrameWindow(BackEnd kind, std::filesystem::path folder) : eKind(kind), oFolder(std::move(folder)) {}

    bool PollMessage(Tovarin::ClientCore::WindowMessage &message) override
    {
        if (MainWindow::PollMessage(message))
            return true;
        Turn();
        return false;
    }

private:
    void Turn()
    {
        ++iTurns;
        GLHook &gl = GLHook::Get();
        Capture frame;
        if (eKind == BackEnd::kOpenGL) {
            frame.aDraws = std::move(gl.aDraws);
            gl.aDraws.clear();
            gl.Install();
        } else if (eKind == BackEnd::kDirect3D11) {
            frame.aDraws = TakeDirect3D11Draws();
        } else {
            ReadDirect3D9Journal(iJournalStart, frame);
            iJournalStart = Tovarin::Platform::D3D9::Journal().size();
        }
        if (bEntered && !frame.aDraws.empty()) {
            Write(oFolder / "frame.txt", frame);
            std::_Exit(0);
        }
        if (!bEntered && SceneEntered(oFolder))
            bEntered = true;
        if (iTurns > 3000)
            std::_Exit(3);
        // The particle worker finishes what the frame gave it before the
        // next frame starts, as a worker that keeps up with the frame rate
        // does, so that each frame shows the update of the frame before.
        if (Tovarin::EngineCore::Kernel *kernel = Tovarin::EngineCore::Kernel::GetInstance())
            if (Tovarin::EngineCore::GFXParticleSystemUpdater *particles = kernel->GetParticleSystemUpdater())
                particles->Flush();
        FrameClock::Ticks() += 1;
    }

    BackEnd eKind;
    std::filesystem::path oFolder;
    size_t iJournalStart = 0;
    int iTurns = 0;
    bool bEntered = false;
};

// Runs the player on the demo's pack in a child process, with the back end
// the configuration line selects, and reads the frame it wrote.
Capture RunPlayer(BackEnd kind, std::string const &name, std::string const &configuration)
{
    std::filesystem::path const folder = std::filesystem::path(StageFolder()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(StageFolder()) / "run" / "Demo.kpx", folder / "Demo.kpx");
    {
        std::ifstream base(std::filesystem::path(StageFolder()) / "run" / "KVRClient.cfg");
        std::ofstream out(folder / "KVRClient.cfg");
        out << base.rdbuf() << configuration;
    }
    pid_t const child = fork();
    if (child == 0) {
        std::filesystem::current_path(folder);
        setenv("LOCALAPPDATA", folder.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // As the player's main does: a real back end, not the null one.
        Tovarin::ClientCore::SetNullGraphicsDriverForced(false);
        Tovarin::EngineCore::Timer::SetClockSource(&FrameClock::kSource);
        // The stand-in draws nothing, so its occlusion queries would find
        // every queried object hidden; here they see what the OpenGL run's
        // queries see of the demo's crates: some samples pass.
        Tovarin::Platform::D3D9::GetSettings().iOcclusionSamplesPassed = 64;
        FrameWindow window(kind, folder);
        Tovarin::ClientCore::FrontEnd frontEnd;
        char const *argv[] = {"Vantile", "Demo.kpx"};
        frontEnd.Run(2, argv, window);
        std::_Exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << ": the player ended before drawing its scene (status " << status << ")";
    return Read(folder / "frame.txt");
}

// The OpenGL frame, the reference of both comparisons, made once.
Capture const &OpenGLFrame()
{
    static Capture const frame = RunPlayer(BackEnd::kOpenGL, "opengl", "");
    return frame;
}

// The HUD's draws: those from the first rectangle (a fan, or its six
// indices) after the scene's last large mesh (the sea) to the end.
std::vector<Draw> HudOf(std::vector<Draw> const &draws)
{
    size_t last = 0;
    for (size_t i = 0; i < draws.size(); ++i)
        if (draws[i].iCount >= 1000)
            last = i;
    for (size_t i = last + 1; i < draws.size(); ++i)
        if (draws[i].sKind == "triangle-fan" || (draws[i].bIndexed && draws[i].iCount == 6))
            return std::vector<Draw>(draws.begin() + std::ptrdiff_t(i), draws.end());
    return {};
}

// The scene's two large meshes, the terrain (38400 indices) and the sea
// (23814), are drawn.
void ExpectSceneMeshes(std::vector<Draw> const &draws)
{
    for (uint32_t const count : {38400u, 23814u}) {
        bool found = false;
        for (Draw const &d : draws)
            found = found || (d.sKind == "triangles" && d.bIndexed && d.iCount == count);
        EXPECT_TRUE(found) << "no indexed triangles of " << count << " indices";
    }
}

std::string Describe(Draw const &d)
{
    return d.sKind + (d.bIndexed ? " indexed " : " ") + std::to_string(d.iCount) + " [" + std::to_string(d.iMin) +
           ", " + std::to_string(d.iMax) + "] texture " + d.sTexture;
}

// Both sequences of draws match one for one: kind, indexing, count, the
// index range where both back ends were told it, and textures that are one
// resource in one back end exactly when they are in the other.
void ExpectSameDraws(std::vector<Draw> const &reference, std::vector<Draw> const &other, bool namedTextures)
{
    ASSERT_EQ(other.size(), reference.size());
    std::map<std::string, std::string> forward, backward;
    for (size_t i = 0; i < reference.size(); ++i) {
        // OpenGL draws text as quads where the driver has them; Direct3D
        // has none and draws each quad as two triangles.
        Draw r = reference[i];
        if (r.sKind == "quads" && other[i].sKind != "quads" && !other[i].bIndexed) {
            r.sKind = "triangles";
            r.iCount = r.iCount / 4 * 6;
        }
        // Direct3D 11 has no fans: a fan of n vertices is drawn as its
        // n - 2 triangles from an index list.
        if (r.sKind == "triangle-fan" && other[i].bIndexed) {
            r.sKind = "triangles";
            r.bIndexed = true;
            r.iCount = r.iCount * 3 - 6;
        }
        Draw const &o = other[i];
        SCOPED_TRACE("draw " + std::to_string(i) + ": " + Describe(r) + " against " + Describe(o));
        EXPECT_EQ(o.sKind, r.sKind);
        EXPECT_EQ(o.bIndexed, r.bIndexed);
        EXPECT_EQ(o.iCount, r.iCount);
        if (r.iMin >= 0 && o.iMin >= 0) {
            EXPECT_EQ(o.iMin, r.iMin);
            EXPECT_EQ(o.iMax, r.iMax);
        }
        EXPECT_EQ(r.sTexture == "none", o.sTexture == "none");
        if (!namedTextures)
            continue;
        auto const f = forward.emplace(r.sTexture, o.sTexture).first;
        auto const b = backward.emplace(o.sTexture, r.sTexture).first;
        EXPECT_EQ(f->second, o.sTexture) << "one OpenGL texture is two Direct3D textures";
        EXPECT_EQ(b->second, r.sTexture) << "two OpenGL textures are one Direct3D texture";
    }
}

TEST(DemoFrameRun, OpenGLDrawsTheSameFrameOnEveryRun)
{
    if (StageFolder().empty())
        GTEST_SKIP() << "run by the app_demo_frame test, after the demo is packed";
    Capture const &gl = OpenGLFrame();
    Capture const again = RunPlayer(BackEnd::kOpenGL, "opengl-again", "");
    ASSERT_FALSE(gl.aDraws.empty());
    ExpectSameDraws(gl.aDraws, again.aDraws, true);
}

TEST(DemoFrameRun, Direct3D9DrawsTheDemoFrameAsOpenGLDoesWithoutRepeatedStates)
{
    if (StageFolder().empty())
        GTEST_SKIP() << "run by the app_demo_frame test, after the demo is packed";
    Capture const &gl = OpenGLFrame();
    Capture const d3d9 = RunPlayer(BackEnd::kDirect3D9, "direct3d9", "RenderLevel=1\n");
    ASSERT_FALSE(gl.aDraws.empty());
    ExpectSceneMeshes(gl.aDraws);
    ExpectSceneMeshes(d3d9.aDraws);
    ASSERT_FALSE(HudOf(gl.aDraws).empty());
    ExpectSameDraws(HudOf(gl.aDraws), HudOf(d3d9.aDraws), true);
    EXPECT_TRUE(d3d9.aRepeats.empty()) << "first repeated state call: "
                                       << (d3d9.aRepeats.empty() ? "" : d3d9.aRepeats.front());
    EXPECT_TRUE(gl.aRepeats.empty());
}

TEST(DemoFrameRun, Direct3D11DrawsTheDemoFrameAsOpenGLDoes)
{
    if (StageFolder().empty())
        GTEST_SKIP() << "run by the app_demo_frame test, after the demo is packed";
    Capture const &gl = OpenGLFrame();
    Capture const d3d11 = RunPlayer(BackEnd::kDirect3D11, "direct3d11", "AllowExperimentalRenderer=1\n");
    ASSERT_FALSE(gl.aDraws.empty());
    ExpectSceneMeshes(d3d11.aDraws);
    ExpectSameDraws(HudOf(gl.aDraws), HudOf(d3d11.aDraws), false);
}

} // namespace DemoFrameRun
