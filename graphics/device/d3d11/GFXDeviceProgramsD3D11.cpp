/*
 * Turns HLSL text or preloaded bytecode into Direct3D 11 shaders and connects these routines to
 * the device's shared program code. The create functions pass the driver number on to shared D3D
 * routines, and the table at the end gives the device access to both the create and the compile
 * steps. Vertex and fragment compilation meet in one builder, which picks the bytecode and makes
 * the shader on the current context's device. Vertex programs also keep a copy of their bytecode,
 * which is needed later for input layouts.
 */
#include "foundation/Buffer.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"

#include <cstring>

// Direct3D 11 programs: HLSL compiled for the shader model the device's
// feature level allows, then made into shaders. Assembly texts cannot be
// compiled here.

namespace Tovarin::EngineCore {

namespace {

namespace ProgramsDX11 = Platform::D3D11;

// The compiler flag that lets shader model 4 take the older HLSL syntax
// (sampler2D, tex2D) the engine's texts use.
constexpr uint32_t kProgramsDX11BackwardsCompatibility = 0x1000;

// The compiler's code and messages, released when they go out of scope.
struct ProgramsDX11Code
{
    // Filled in by the compiler and stays null when preloaded code is used. The bytes handed out
    // by ProgramsDX11Build may point into this blob.
    ProgramsDX11::Blob *pCode = nullptr;
    ProgramsDX11::Blob *pErrors = nullptr;
    ProgramsDX11Code() = default;
    // Copying is ruled out because two owners would each release the same blobs.
    ProgramsDX11Code(ProgramsDX11Code const &) = delete;
    ProgramsDX11Code &operator=(ProgramsDX11Code const &) = delete;
    ~ProgramsDX11Code()
    {
        if (pCode != nullptr)
            pCode->Release();
        if (pErrors != nullptr)
            pErrors->Release();
    }
};

// The compilation target of a feature level.
char const *ProgramsDX11Target(uint32_t featureLevel, bool pixel)
{
    // Levels 0x9100 and 0x9200 share the 9_1 target and 0x9300 has its own. Other levels, such as
    // 0xB000, fall through to plain shader model 4.
    if (featureLevel == 0x9100 || featureLevel == 0x9200)
        return pixel ? "ps_4_0_level_9_1" : "vs_4_0_level_9_1";
    if (featureLevel == 0x9300)
        return pixel ? "ps_4_0_level_9_3" : "vs_4_0_level_9_3";
    return pixel ? "ps_4_0" : "vs_4_0";
}

// Makes the shader from the preloaded code or the compiled text. The code
// used comes back in `bytes` / `length` (valid while `compiled` lives).
ProgramsDX11::Shader *ProgramsDX11Build(bool pixel, char const *text, Buffer const *blob,
                                        ProgramsDX11Code &compiled, void const *&bytes, size_t &length)
{
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    ProgramsDX11::Device *device = GetContextDevice_DX11(context);
    if (device == nullptr)
        return nullptr;
    bytes = nullptr;
    length = 0;
    // Preloaded code wins when both are given, and the text is then not compiled. Its bytes belong
    // to the caller's buffer, not to `compiled`.
    if (blob != nullptr) {
        bytes = blob->GetData();
        length = blob->GetDataSize();
    } else if (text != nullptr) {
        D3D11EntryPoints const &compiler = GetEntryPoints_DX11();
        char const *target = ProgramsDX11Target(GetContextFeatureLevel_DX11(context), pixel);
        size_t const textLength = std::strlen(text);
        // Starts as a failure, so having neither compiler entry point ends the same way as a
        // compile error.
        ProgramsDX11::Result result = ProgramsDX11::kErrorFail;
        // The two entry points take nearly the same arguments, and the first one found is used.
        // Both compile the function named main, so the texts must define it.
        if (compiler.Compile != nullptr)
            result = compiler.Compile(text, textLength, nullptr, nullptr, nullptr, "main", target,
                                      kProgramsDX11BackwardsCompatibility, 0, &compiled.pCode, &compiled.pErrors);
        else if (compiler.CompileFromMemory != nullptr)
            result = compiler.CompileFromMemory(text, textLength, nullptr, nullptr, nullptr, "main", target,
                                                kProgramsDX11BackwardsCompatibility, 0, nullptr, &compiled.pCode,
                                                &compiled.pErrors, nullptr);
        if (result == ProgramsDX11::kOK && compiled.pCode != nullptr) {
            bytes = compiled.pCode->GetBufferPointer();
            length = compiled.pCode->GetBufferSize();
        }
    }
    // One test covers an empty buffer, a failed compile and a call with neither code nor text.
    if (bytes == nullptr || length == 0)
        return nullptr;
    ProgramsDX11::Shader *shader = nullptr;
    ProgramsDX11::Result const result = pixel ? device->CreatePixelShader(bytes, length, nullptr, &shader)
                                              : device->CreateVertexShader(bytes, length, nullptr, &shader);
    return result == ProgramsDX11::kOK ? shader : nullptr;
}

} // namespace

// Rebuilds the program from code or text, then stores the shader and a copy of its bytecode. The
// outcome is judged by the shader alone.
bool GFXDevice::CompileVertexProgram_DX11(VertexProgram &program, char const *text, Buffer const *code)
{
    // A text that opens with a version token such as vs_1_1 is assembly and is refused. This comes
    // before the program is reset, so the old contents survive this refusal, whereas a later
    // failure leaves an empty program.
    if (text != nullptr && std::strncmp(text, "vs_", 3) == 0)
        return false;
    Timer timer;
    timer.Reset();
    program = VertexProgram();
    // Must outlive the copy further down, because `bytes` may point into the blob it releases on
    // return.
    ProgramsDX11Code compiled;
    void const *bytes = nullptr;
    size_t length = 0;
    ProgramsDX11::Shader *shader = ProgramsDX11Build(false, text, code, compiled, bytes, length);
    if (shader == nullptr)
        return false;
    program.iHandle = reinterpret_cast<GFXHandle>(shader);
    // The time covers compiling and shader creation, but not the bytecode copy. Failed attempts
    // return earlier and are not counted.
    timer.Update();
    AddProgramCompile(timer.GetElapsed());
    // The code stays with the program: the input layouts are made from it.
    if (Memory::AllocArray(uint32_t(length), program.pCode)) {
        // A copy is needed since the source is either the caller's buffer or the blob about to be
        // released.
        std::memcpy(program.pCode, bytes, length);
        program.iCodeLength = uint32_t(length);
    }
    return true;
}

// Follows the same steps as the vertex version with the ps_ prefix, but keeps no bytecode, because
// input layouts are checked against vertex shaders alone.
bool GFXDevice::CompileFragmentProgram_DX11(FragmentProgram &program, char const *text, Buffer const *code)
{
    if (text != nullptr && std::strncmp(text, "ps_", 3) == 0)
        return false;
    Timer timer;
    timer.Reset();
    program = FragmentProgram();
    ProgramsDX11Code compiled;
    void const *bytes = nullptr;
    size_t length = 0;
    ProgramsDX11::Shader *shader = ProgramsDX11Build(true, text, code, compiled, bytes, length);
    if (shader == nullptr)
        return false;
    program.iHandle = reinterpret_cast<GFXHandle>(shader);
    timer.Update();
    AddProgramCompile(timer.GetElapsed());
    return true;
}

// The handle is the shader pointer itself, so it is checked against the device's live handles
// before the cast. Releasing one that is already gone would touch freed memory.
bool GFXDevice::DestroyVertexProgram_DX11(GFXHandle handle)
{
    if (!IsProgramHandleLive(handle))
        return false;
    reinterpret_cast<ProgramsDX11::Shader *>(handle)->Release();
    return true;
}

// This and the next create functions differ in two choices: the vertex or fragment routine, and
// the flag, which is false for generic and true for special programs. The driver number tells the
// shared routine which back end it works for.
bool GFXDevice::CreateGenericVertexProgram_DX11(uint64_t id, Buffer const *code)
{
    return CreateVertexProgramD3D(kDriverDirect3D11, false, id, code);
}

bool GFXDevice::CreateSpecialVertexProgram_DX11(uint64_t id, Buffer const *code)
{
    return CreateVertexProgramD3D(kDriverDirect3D11, true, id, code);
}

bool GFXDevice::CreateGenericFragmentProgram_DX11(uint64_t id, Buffer const *code)
{
    return CreateFragmentProgramD3D(kDriverDirect3D11, false, id, code);
}

bool GFXDevice::CreateSpecialFragmentProgram_DX11(uint64_t id, Buffer const *code)
{
    return CreateFragmentProgramD3D(kDriverDirect3D11, true, id, code);
}

// A linked program is named by a 128-bit pair instead of a 64-bit id, and takes no code of its
// own.
bool GFXDevice::CreateGenericLinkedProgram_DX11(uint128 const &pair)
{
    return CreateLinkedProgramD3D(kDriverDirect3D11, false, pair);
}

bool GFXDevice::CreateSpecialLinkedProgram_DX11(uint128 const &pair)
{
    return CreateLinkedProgramD3D(kDriverDirect3D11, true, pair);
}

// Entries go by position, so a new member of ProgramBackEnd needs its entry in the same place
// here. The lambdas capture nothing and therefore convert to the plain function pointers the table
// holds. The table is static, so the returned reference stays good.
GFXDevice::ProgramBackEnd const &GFXDevice::GetProgramBackEnd_DX11()
{
    static ProgramBackEnd const direct3D11 = {
        [](GFXDevice &d, uint64_t id, Buffer const *code) { return d.CreateGenericVertexProgram_DX11(id, code); },
        [](GFXDevice &d, uint64_t id, Buffer const *code) { return d.CreateSpecialVertexProgram_DX11(id, code); },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateGenericFragmentProgram_DX11(id, code);
        },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateSpecialFragmentProgram_DX11(id, code);
        },
        [](GFXDevice &d, VertexProgram &p, char const *text, Buffer const *code) {
            return d.CompileVertexProgram_DX11(p, text, code);
        },
        [](GFXDevice &d, FragmentProgram &p, char const *text, Buffer const *code) {
            return d.CompileFragmentProgram_DX11(p, text, code);
        },
        [](GFXDevice &d, uint128 const &pair) { return d.CreateGenericLinkedProgram_DX11(pair); },
        [](GFXDevice &d, uint128 const &pair) { return d.CreateSpecialLinkedProgram_DX11(pair); },
        [](GFXDevice &d, GFXHandle handle) { return d.DestroyVertexProgram_DX11(handle); },
        nullptr};
    return direct3D11;
}

} // namespace Tovarin::EngineCore
