#include "app/FrontEnd.h"
#include "app/MainWindow.h"
#include "client/ClientDeviceOptions.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "kernel/Kernel.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"
#include "platform/gl/GLEntryPoints.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// One frame of the demo game, as the player draws it once its scene is on
// screen, through the OpenGL back end (on the machine's OpenGL) and through
// the Direct3D 9 and Direct3D 11 stand-ins. Each run is a child process of
// its own, since the engine is made once per process. The demo's pack is
// made by the build's tools before this runs; its stage folder is named by
// VANTILE_DEMO_FRAME_STAGE.
//
// The frame is the same on every run: the engine's timers read a clock
// that moves one sixtieth of a second at each turn of the player's loop,
// and the particle worker finishes each frame's update before the next
// frame, so the crates have fallen as far and the fire has as many sparks
// whatever the machine's speed.
//
// Compared, draw for draw over the whole frame (render-to-texture passes,
// 3D scene and HUD): kind, count, index range, occlusion queries, and the
// target and the texture of every stage, each one resource in one back end
// exactly when it is one in the other. Two OpenGL runs give the same frame.
// Direct3D 11 draws OpenGL's frame but for what that back end lacks: no
// occlusion query boxes, no fixed-function shadow ambient stage, a drawn
// alpha clear before soft shadows, triangles for quads and fans. Direct3D 9
// has no render-to-texture objects: it draws the sea's reflection into
// the window, followed by a copy into the map's texture, where OpenGL
// draws it into the map; it draws no shadow map or soft-shadow pass (no
// depth textures), and the sea in its per-vertex form, which has no
// refraction. Direct3D 9 also sets no render, texture-stage or sampler
// state to the value the device holds; Direct3D 11, which applies every
// state at every flush through state objects, makes none again in the
// frame after the one compared.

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
    // OpenGL only: reads a texture that the device draws or copies the
    // frame into (a render map, shadow map, blur or copy texture).
    bool bReadsFrame = false;
    // Direct3D 9 only: the texture that the window's image is copied into
    // at the end of the scene that holds the draw ("" for none).
    std::string sCopiedInto;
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
    // Direct3D 9 only: the copies from the window into textures, as
    // "<source rectangle> <destination rectangle>" (left,top,right,bottom).
    std::vector<std::string> aCopies;
    // Direct3D 11 only: state objects and input layouts made again while
    // the frame after it was drawn (one of the same description and inputs
    // as one made before), and how many were made up to the frame.
    std::vector<std::string> aCreations;
    size_t iCreatedBefore = 0;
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
    decltype(GLEntryPoints::CopyTexImage2D) pCopyTexImage = nullptr;
    decltype(GLEntryPoints::CopyTexSubImage2D) pCopyTexSubImage = nullptr;
    bool bInQuery = false;
    // Textures attached to framebuffers or copied into from the frame.
    std::set<std::string> aFrameTextures;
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

    // Asks the driver which textures the framebuffers the draws went to
    // have attached (they were attached before the recorders were in),
    // names each such target by its colour texture (or "depth-" and its
    // depth texture when it has no colour), as the Direct3D 11 draws are
    // named, and marks the draws that read a frame texture.
    void MarkFrameReads(std::vector<Draw> &draws)
    {
        std::map<std::string, std::string> targets;
        using AttachmentQuery = void(GLAPIENTRY *)(GLenum, GLenum, GLenum, GLint *);
        auto const query = reinterpret_cast<AttachmentQuery>(
            SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameterivEXT"));
        std::set<GLuint> framebuffers;
        for (Draw const &d : draws)
            if (d.sTarget.rfind("gl-framebuffer-", 0) == 0)
                framebuffers.insert(GLuint(std::stoul(d.sTarget.substr(15))));
        for (GLuint const framebuffer : framebuffers) {
            if (query == nullptr || pBindFramebuffer == nullptr)
                break;
            pBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
            std::string const key = "gl-framebuffer-" + std::to_string(framebuffer);
            for (GLenum const attachment : {GL_DEPTH_ATTACHMENT_EXT, GL_COLOR_ATTACHMENT0_EXT}) {
                GLint type = 0, name = 0;
                query(GL_FRAMEBUFFER_EXT, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
                if (type != GL_TEXTURE)
                    continue;
                query(GL_FRAMEBUFFER_EXT, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
                std::string const texture = "gl-" + std::to_string(name);
                aFrameTextures.insert(texture);
                targets[key] = attachment == GL_DEPTH_ATTACHMENT_EXT ? "depth-" + texture : texture;
            }
            pBindFramebuffer(GL_FRAMEBUFFER_EXT, hFramebuffer);
        }
        for (Draw &d : draws)
            if (targets.count(d.sTarget) != 0)
                d.sTarget = targets[d.sTarget];
        for (Draw &d : draws)
            for (std::string const &t : d.aTextures)
                d.bReadsFrame = d.bReadsFrame || aFrameTextures.count(t) != 0;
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
        if (gl.CopyTexImage2D != nullptr && gl.CopyTexImage2D != &RecordCopyTexImage) {
            pCopyTexImage = gl.CopyTexImage2D;
            gl.CopyTexImage2D = &RecordCopyTexImage;
            pCopyTexSubImage = gl.CopyTexSubImage2D;
            gl.CopyTexSubImage2D = &RecordCopyTexSubImage;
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
    static void RecordCopyTexImage(GLenum target, GLint level, GLenum format, GLint x, GLint y, GLsizei width,
                                   GLsizei height, GLint border)
    {
        GLHook &h = Get();
        h.aFrameTextures.insert(h.TextureOf(h.eUnit));
        h.pCopyTexImage(target, level, format, x, y, width, height, border);
    }
    static void RecordCopyTexSubImage(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
                                      GLsizei width, GLsizei height)
    {
        GLHook &h = Get();
        h.aFrameTextures.insert(h.TextureOf(h.eUnit));
        h.pCopyTexSubImage(target, level, xOffset, yOffset, x, y, width, height);
    }
};

// Reads the Direct3D 9 stand-in's journal: the draws from line `first` on,
// with the texture on stage 0 each time, and the state calls among them
// that repeat the value set last (since the device was made or reset). A
// copy of the window into a texture level ("<texture>[<level>]") names that
// texture on the draws of the scene it ends.
void ReadDirect3D9Journal(size_t first, Capture &capture)
{
    std::vector<std::string> const &journal = Tovarin::Platform::D3D9::Journal();
    std::map<std::string, std::string> held;
    std::map<int, std::string> textures;
    std::string target = "window";
    bool query = false;
    size_t sceneStart = 0;
    for (size_t i = 0; i < journal.size(); ++i) {
        std::string const &line = journal[i];
        size_t const dot = line.find('.');
        if (dot == std::string::npos)
            continue;
        std::string const call = line.substr(dot + 1);
        if (call == "BeginScene")
            sceneStart = capture.aDraws.size();
        if (i >= first && call.rfind("StretchRect ", 0) == 0) {
            // "StretchRect <source> <rect> -> <destination> <rect> filter=<n>"
            std::istringstream words(call.substr(12));
            std::string source, from, arrow, destination, to;
            words >> source >> from >> arrow >> destination >> to;
            capture.aCopies.push_back(from + " " + to);
            std::string const texture = destination.substr(0, destination.find('['));
            for (size_t d = sceneStart; d < capture.aDraws.size(); ++d)
                if (capture.aDraws[d].sTarget == "window" && capture.aDraws[d].sCopiedInto.empty())
                    capture.aDraws[d].sCopiedInto = texture;
        }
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
            << d.sTexture << ' ' << d.sTarget << ' ' << d.bQuery << ' ' << d.bReadsFrame << ' '
            << (d.sCopiedInto.empty() ? "-" : d.sCopiedInto) << ' ' << d.aTextures.size();
        for (std::string const &t : d.aTextures)
            out << ' ' << t;
        out << '\n';
    }
    for (std::string const &r : capture.aRepeats)
        out << "repeat " << r << '\n';
    for (std::string const &c : capture.aCopies)
        out << "copy " << c << '\n';
    for (std::string const &c : capture.aCreations)
        out << "created " << c.substr(0, c.find(' ')) << '\n';
    out << "created-before " << capture.iCreatedBefore << '\n';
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
                d.bReadsFrame >> d.sCopiedInto >> textures;
            if (d.sCopiedInto == "-")
                d.sCopiedInto.clear();
            d.aTextures.resize(textures);
            for (std::string &t : d.aTextures)
                in >> t;
            capture.aDraws.push_back(d);
        } else if (word == "repeat") {
            std::string rest;
            std::getline(in, rest);
            capture.aRepeats.push_back(rest);
        } else if (word == "copy") {
            std::string from, to;
            in >> from >> to;
            capture.aCopies.push_back(from + " " + to);
        } else if (word == "created") {
            std::string name;
            in >> name;
            capture.aCreations.push_back(name);
        } else if (word == "created-before") {
            in >> capture.iCreatedBefore;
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
        // A shadow map is a depth texture alone: its target is named by it.
        d.sTarget = r.sRenderTarget != "none" ? r.sRenderTarget : "depth-" + r.sDepthStencil;
        draws.push_back(d);
    }
    immediate->ForgetDraws();
    return draws;
}

// The state objects and input layouts made in lines [first, end) of the
// Direct3D 11 stand-in's journal: each call with the description it was
// given.
std::vector<std::string> StateCreations(std::vector<std::string> const &journal, size_t first, size_t end)
{
    std::vector<std::string> made;
    for (size_t i = first; i < end; ++i) {
        size_t const dot = journal[i].find('.');
        std::string const call = dot == std::string::npos ? "" : journal[i].substr(dot + 1);
        std::string const name = call.substr(0, call.find(' '));
        bool const state = name.rfind("Create", 0) == 0 && name.size() > 11 && name.substr(name.size() - 5) == "State";
        if (state || name == "CreateInputLayout")
            made.push_back(call);
    }
    return made;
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

    // The loop asks for one message at the start of each turn, whether or
    // not one is waiting: each call closes the frame the turn before drew.
    bool PollMessage(Tovarin::ClientCore::WindowMessage &message) override
    {
        Turn();
        return MainWindow::PollMessage(message);
    }

private:
    void Turn()
    {
        ++iTurns;
        GLHook &gl = GLHook::Get();
        Capture frame;
        if (eKind == BackEnd::kOpenGL) {
            // The driver finishes the frame before the next one starts, as
            // a machine that keeps up does: every occlusion query's result
            // is there when the next frame asks for it, however loaded the
            // machine running the test is.
            if (GLEntryPoints::Get().Finish != nullptr)
                GLEntryPoints::Get().Finish();
            frame.aDraws = std::move(gl.aDraws);
            gl.aDraws.clear();
            if (bEntered && !frame.aDraws.empty())
                gl.MarkFrameReads(frame.aDraws);
            gl.Install();
        } else if (eKind == BackEnd::kDirect3D11) {
            frame.aDraws = TakeDirect3D11Draws();
        } else {
            ReadDirect3D9Journal(iJournalStart, frame);
            iJournalStart = Tovarin::Platform::D3D9::Journal().size();
        }
        if (bEntered && !frame.aDraws.empty()) {
            if (eKind != BackEnd::kDirect3D11) {
                Write(oFolder / "frame.txt", frame);
                std::_Exit(0);
            }
            // Direct3D 11 applies every state of every flush through state
            // objects and input layouts made once per distinct set of
            // inputs: the frame after the one compared may need a state it
            // has not drawn with before, but must not make again one it
            // made already.
            std::vector<std::string> const &journal = Tovarin::Platform::D3D11::Journal();
            if (!bHeld) {
                oHeld = std::move(frame);
                bHeld = true;
                oHeld.iCreatedBefore = StateCreations(journal, 0, journal.size()).size();
                iJournalStart = journal.size();
            } else {
                std::vector<std::string> const earlier = StateCreations(journal, 0, iJournalStart);
                std::set<std::string> made(earlier.begin(), earlier.end());
                for (std::string const &c : StateCreations(journal, iJournalStart, journal.size()))
                    if (!made.insert(c).second)
                        oHeld.aCreations.push_back(c);
                Write(oFolder / "frame.txt", oHeld);
                std::_Exit(0);
            }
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
    // Direct3D 11: the frame compared, kept while the next one is drawn.
    Capture oHeld;
    bool bHeld = false;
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
    std::string text = d.sKind + (d.bIndexed ? " indexed " : " ") + std::to_string(d.iCount) + " [" +
                       std::to_string(d.iMin) + ", " + std::to_string(d.iMax) + "] into " + d.sTarget +
                       (d.sCopiedInto.empty() ? "" : " copied into " + d.sCopiedInto) +
                       (d.bQuery ? " (query)" : "") + " textures";
    for (std::string const &t : d.aTextures)
        text += " " + t;
    return text;
}

constexpr uint32_t kSeaIndices = 23814;

// The device's dummy texture in a frame: 2D rectangles without a texture
// of their own (the HUD's first) are drawn with it.
std::string DummyTextureOf(std::vector<Draw> const &draws)
{
    std::vector<Draw> const hud = HudOf(draws);
    return hud.empty() ? "" : hud.front().sTexture;
}

// The OpenGL frame as Direct3D 11 draws it.
std::vector<Draw> OpenGLFrameForDirect3D11(std::vector<Draw> const &gl)
{
    std::string const dummy = DummyTextureOf(gl);
    std::vector<Draw> draws;
    for (Draw d : gl) {
        // That back end has no occlusion queries: no object is tested
        // with its bounding box, nor ever hidden.
        if (d.bQuery)
            continue;
        // Nor a fixed-function pipeline: a shadow receiver's map stages
        // are not followed by the stage that adds the shadow ambient colour
        // (the dummy texture with a constant colour).
        if (d.bReadsFrame && d.aTextures.size() > 1 && d.aTextures.back() == dummy)
            d.aTextures.pop_back();
        draws.push_back(d);
    }
    return draws;
}

// The Direct3D 11 frame without the full-screen pass that zeroes the alpha
// channel before soft shadows gather in it: OpenGL clears that channel
// alone, which Direct3D's clear cannot, so Direct3D draws an untextured
// rectangle with only alpha writes on.
std::vector<Draw> WithoutAlphaClearPass(std::vector<Draw> const &direct3D11)
{
    std::string const window = direct3D11.empty() ? "" : direct3D11.back().sTarget;
    std::vector<Draw> draws;
    for (Draw const &d : direct3D11)
        if (!(d.bIndexed && d.iCount == 6 && d.aTextures.empty() && d.sTarget == window))
            draws.push_back(d);
    return draws;
}

// The render maps of an OpenGL frame, in the order the frame draws into
// them: the textures that passes draw into and the sea reads, its
// reflection image and then its refraction image.
std::vector<std::string> RenderMapsOf(std::vector<Draw> const &gl)
{
    std::set<std::string> read;
    for (Draw const &d : gl)
        if (d.iCount == kSeaIndices)
            read.insert(d.aTextures.begin(), d.aTextures.end());
    std::vector<std::string> maps;
    for (Draw const &d : gl)
        if (read.count(d.sTarget) != 0 && std::find(maps.begin(), maps.end(), d.sTarget) == maps.end())
            maps.push_back(d.sTarget);
    return maps;
}

// The OpenGL frame as Direct3D 9 draws it. That back end has no
// render-to-texture objects (its report leaves them clear) but draws render
// maps all the same: each pass is drawn into the window and its image
// copied into the map's texture once the pass ends. A draw of the sea's
// reflection into its map is there a draw into the window whose scene is
// copied into that map. The sea is drawn in its per-vertex form, since
// that back end runs no programs: that form has a reflection map only (the
// refraction image is read by the programs alone), so there is no
// refraction pass; nor does it read the reflection image or the wave
// normal map (the reflection is bound but the fixed-function form mixes
// stage 0 alone), so its textures are not compared. Nor has the back end
// depth textures: no shadow map is drawn, nor the soft-shadow passes that
// blur into textures of their own, and no draw reads those (shadow
// receivers, the soft-shadow composite), so they are left out.
std::vector<Draw> OpenGLFrameForDirect3D9(std::vector<Draw> const &gl)
{
    std::vector<std::string> const maps = RenderMapsOf(gl);
    std::string const reflection = maps.empty() ? "" : maps.front();
    std::vector<Draw> draws;
    for (Draw d : gl) {
        if (d.sTarget == reflection) {
            d.sCopiedInto = d.sTarget;
            d.sTarget = "window";
        } else if (d.sTarget != "window") {
            continue;
        }
        if (d.bReadsFrame && d.iCount != kSeaIndices)
            continue;
        if (d.iCount == kSeaIndices)
            d.aTextures.clear();
        draws.push_back(d);
    }
    return draws;
}

// Both sequences of draws match one for one: kind, indexing, count, the
// index range where both back ends were told it, whether it counts the
// samples of an occlusion query, and the textures on every stage, the
// target and the texture the target is copied into, each one resource in
// one back end exactly when it is one in the other. A reference draw without textures (the sea above) has its
// textures left unchecked.
void ExpectSameDraws(std::vector<Draw> const &reference, std::vector<Draw> const &other)
{
    for (size_t i = 0; i < std::max(reference.size(), other.size()); ++i)
        if (i >= reference.size() || i >= other.size()) {
            ADD_FAILURE() << "draw " << i << ": "
                          << (i < reference.size() ? Describe(reference[i]) + " missing"
                                                   : Describe(other[i]) + " extra");
            return;
        }
    std::map<std::string, std::string> forward, backward;
    auto const expectSameResource = [&](std::string const &r, std::string const &o) {
        auto const f = forward.emplace(r, o).first;
        auto const b = backward.emplace(o, r).first;
        EXPECT_EQ(f->second, o) << "one resource of the reference is two of the other back end";
        EXPECT_EQ(b->second, r) << "two resources of the reference are one of the other back end";
    };
    for (size_t i = 0; i < reference.size(); ++i) {
        // OpenGL draws text and particles as quads where the driver has
        // them; Direct3D has none and draws each quad as two triangles.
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
        EXPECT_EQ(o.bQuery, r.bQuery);
        expectSameResource(r.sTarget, o.sTarget);
        expectSameResource(r.sCopiedInto, o.sCopiedInto);
        if (r.aTextures.empty() && r.iCount == kSeaIndices)
            continue;
        EXPECT_EQ(o.aTextures.size(), r.aTextures.size());
        for (size_t t = 0; t < std::min(r.aTextures.size(), o.aTextures.size()); ++t)
            expectSameResource(r.aTextures[t], o.aTextures[t]);
    }
}

TEST(DemoFrameRun, OpenGLDrawsTheSameFrameOnEveryRun)
{
    if (StageFolder().empty())
        GTEST_SKIP() << "run by the app_demo_frame test, after the demo is packed";
    Capture const &gl = OpenGLFrame();
    Capture const again = RunPlayer(BackEnd::kOpenGL, "opengl-again", "");
    ASSERT_FALSE(gl.aDraws.empty());
    ExpectSameDraws(gl.aDraws, again.aDraws);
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
    ExpectSameDraws(OpenGLFrameForDirect3D9(gl.aDraws), d3d9.aDraws);
    // OpenGL draws the sea's reflection and refraction; Direct3D 9 the
    // reflection alone, copied once: the bottom rows of the 800 x 600
    // window, as many as the map's texture holds, into the texture's
    // corner.
    EXPECT_EQ(RenderMapsOf(gl.aDraws).size(), 2u);
    EXPECT_EQ(d3d9.aCopies.size(), 1u);
    for (std::string const &copy : d3d9.aCopies) {
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(copy.c_str(), "%*d,%*d,%*d,%*d 0,0,%d,%d", &w, &h), 2) << copy;
        EXPECT_TRUE(w > 0 && w <= 800 && h > 0 && h <= 600) << copy;
        EXPECT_EQ(copy, "0," + std::to_string(600 - h) + "," + std::to_string(w) + ",600 0,0," + std::to_string(w) +
                            "," + std::to_string(h));
    }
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
    ExpectSameDraws(OpenGLFrameForDirect3D11(gl.aDraws), WithoutAlphaClearPass(d3d11.aDraws));
    EXPECT_GT(d3d11.iCreatedBefore, 0u) << "the journal names the state objects made";
    EXPECT_TRUE(d3d11.aCreations.empty()) << "the next frame made again " << d3d11.aCreations.size()
                                          << " state objects or layouts, the first a "
                                          << (d3d11.aCreations.empty() ? "" : d3d11.aCreations.front());
}

} // namespace DemoFrameRun
