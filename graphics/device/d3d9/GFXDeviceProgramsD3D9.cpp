/*
 * Turns shader text or preloaded code into Direct3D 9 shader objects, and uploads the constants a
 * draw needs. Compilation first produces a code buffer through the utility library's entry points,
 * then creates a shader from it on the current context's device and stores the shader as the
 * program's handle. Program creation by identifier is passed to the routines shared by the
 * Direct3D drivers, which are told the driver and whether the program is generic or special. A
 * table of function pointers makes these operations available to the device. Constants are
 * gathered in the context first and sent to the device in one range per shader stage.
 */
#include "foundation/Buffer.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"

#include <algorithm>
#include <cstring>

// Direct3D 9 programs: HLSL compiled (or assembly assembled) by the utility
// library for the profile the device reports, then made into shaders.

namespace Tovarin::EngineCore {

namespace {

namespace ProgramsDX9 = Platform::D3D9;

// The compiled code of a text or of a preloaded program, released when it
// goes out of scope (the compiler's messages are not kept).
struct ProgramsDX9Code
{
    // Both buffers are filled through output parameters and owned by this object, so early returns
    // in the callers need no cleanup.
    ProgramsDX9::TextBuffer *pCode = nullptr;
    ProgramsDX9::TextBuffer *pErrors = nullptr;
    ProgramsDX9Code() = default;
    // Copying is forbidden because two owners would release the same buffers twice.
    ProgramsDX9Code(ProgramsDX9Code const &) = delete;
    ProgramsDX9Code &operator=(ProgramsDX9Code const &) = delete;
    ~ProgramsDX9Code()
    {
        if (pCode != nullptr)
            pCode->Release();
        if (pErrors != nullptr)
            pErrors->Release();
    }
};

// Compiles the text (HLSL, or assembly when it starts with "vs_" / "ps_")
// or copies the preloaded code; false when there is no code.
bool ProgramsDX9Build(bool pixel, char const *text, Buffer const *blob, ProgramsDX9::Device *device,
                      ProgramsDX9Code &out)
{
    D3D9EntryPoints const &d3dx = GetEntryPoints_DX9();
    // All three entry points are required up front, even when only one of them will be used.
    if (d3dx.CreateBuffer == nullptr || d3dx.CompileShader == nullptr || d3dx.AssembleShader == nullptr)
        return false;
    // Starts as an error, so that having neither preloaded code nor text ends in failure.
    ProgramsDX9::Result result = ProgramsDX9::kErrorInvalidCall;
    // Preloaded code wins over text when both are given, and is copied as it is, without
    // compiling.
    if (blob != nullptr) {
        uint32_t const size = blob->GetDataSize();
        result = d3dx.CreateBuffer(size, &out.pCode);
        if (result == ProgramsDX9::kOK && out.pCode != nullptr)
            std::memcpy(out.pCode->GetBufferPointer(), blob->GetData(), size);
    } else if (text != nullptr) {
        uint32_t const length = uint32_t(std::strlen(text));
        // Only the prefix of the requested stage selects the assembler: "vs_1_1" is assembled for
        // a vertex program, while any other text goes to the HLSL compiler with "main" as its
        // entry function.
        if (std::strncmp(text, pixel ? "ps_" : "vs_", 3) == 0) {
            result = d3dx.AssembleShader(text, length, 0, &out.pCode, &out.pErrors);
        } else {
            char const *profile =
                pixel ? d3dx.GetPixelShaderProfile(device) : d3dx.GetVertexShaderProfile(device);
            result = d3dx.CompileShader(text, length, "main", profile, 0, &out.pCode, &out.pErrors);
        }
    }
    return result == ProgramsDX9::kOK && out.pCode != nullptr;
}

// Requires code that ProgramsDX9Build has accepted, since the buffer is used without a null test.
// The caller owns the returned shader; null means that the device refused the code.
ProgramsDX9::Shader *ProgramsDX9Shader(bool pixel, ProgramsDX9::Device *device, ProgramsDX9Code &code)
{
    ProgramsDX9::Shader *shader = nullptr;
    auto const *words = static_cast<uint32_t const *>(code.pCode->GetBufferPointer());
    // Shader code is a sequence of 32-bit words, so the byte size is divided by 4: 400 bytes are
    // 100 words.
    uint32_t const count = code.pCode->GetBufferSize() / 4;
    ProgramsDX9::Result const result =
        pixel ? device->CreatePixelShader(words, count, shader) : device->CreateVertexShader(words, count, shader);
    return result == ProgramsDX9::kOK ? shader : nullptr;
}

} // namespace

bool GFXDevice::CompileVertexProgram_DX9(VertexProgram &program, char const *text, Buffer const *code)
{
    Timer timer;
    timer.Reset();
    // Reset before anything can fail, so a failed compile leaves an empty program. The old
    // contents are overwritten, not released through Direct3D here.
    program = VertexProgram();
    ProgramsDX9::Device *device = GetContextDevice_DX9(GFXDeviceContext::GetCurrent());
    ProgramsDX9Code compiled;
    if (device == nullptr || !ProgramsDX9Build(false, text, code, device, compiled))
        return false;
    ProgramsDX9::Shader *shader = ProgramsDX9Shader(false, device, compiled);
    if (shader == nullptr)
        return false;
    program.iHandle = reinterpret_cast<GFXHandle>(shader);
    // Only successful compiles are counted; the time covers building the code and creating the
    // shader, but not the copy below.
    timer.Update();
    AddProgramCompile(timer.GetElapsed());
    // The code stays with the program for the device core.
    uint32_t const size = compiled.pCode->GetBufferSize();
    // A copy is needed because the compiled buffer is released on return. If the allocation fails,
    // the shader is still valid and the call still succeeds, so users of pCode must allow for its
    // absence.
    if (Memory::AllocArray(size, program.pCode)) {
        std::memcpy(program.pCode, compiled.pCode->GetBufferPointer(), size);
        program.iCodeLength = size;
    }
    return true;
}

bool GFXDevice::CompileFragmentProgram_DX9(FragmentProgram &program, char const *text, Buffer const *code)
{
    Timer timer;
    timer.Reset();
    // The same steps as for vertex programs, with the pixel profile and shader type, but no copy
    // of the code is kept with the program.
    program = FragmentProgram();
    ProgramsDX9::Device *device = GetContextDevice_DX9(GFXDeviceContext::GetCurrent());
    ProgramsDX9Code compiled;
    if (device == nullptr || !ProgramsDX9Build(true, text, code, device, compiled))
        return false;
    ProgramsDX9::Shader *shader = ProgramsDX9Shader(true, device, compiled);
    if (shader == nullptr)
        return false;
    program.iHandle = reinterpret_cast<GFXHandle>(shader);
    timer.Update();
    AddProgramCompile(timer.GetElapsed());
    return true;
}

bool GFXDevice::DestroyVertexProgram_DX9(GFXHandle handle)
{
    // A handle the device does not count as live is refused before it is cast, because releasing
    // it would touch an object that may be gone.
    if (!IsProgramHandleLive(handle))
        return false;
    reinterpret_cast<ProgramsDX9::Shader *>(handle)->Release();
    return true;
}

bool GFXDevice::CreateGenericVertexProgram_DX9(uint64_t id, Buffer const *code)
{
    // The flag separates generic programs (false) from special ones (true); the three creators
    // after this one follow the same pattern.
    return CreateVertexProgramD3D(kDriverDirect3D9, false, id, code);
}

bool GFXDevice::CreateSpecialVertexProgram_DX9(uint64_t id, Buffer const *code)
{
    return CreateVertexProgramD3D(kDriverDirect3D9, true, id, code);
}

bool GFXDevice::CreateGenericFragmentProgram_DX9(uint64_t id, Buffer const *code)
{
    return CreateFragmentProgramD3D(kDriverDirect3D9, false, id, code);
}

bool GFXDevice::CreateSpecialFragmentProgram_DX9(uint64_t id, Buffer const *code)
{
    return CreateFragmentProgramD3D(kDriverDirect3D9, true, id, code);
}

bool GFXDevice::CreateGenericLinkedProgram_DX9(uint128 const &pair)
{
    // Linked programs are identified by a 128-bit pair instead of a single identifier and take no
    // code.
    return CreateLinkedProgramD3D(kDriverDirect3D9, false, pair);
}

bool GFXDevice::CreateSpecialLinkedProgram_DX9(uint128 const &pair)
{
    return CreateLinkedProgramD3D(kDriverDirect3D9, true, pair);
}

GFXDevice::ProgramBackEnd const &GFXDevice::GetProgramBackEnd_DX9()
{
    // Built once and shared by all devices, so the entries receive the device as an argument.
    // Lambdas without captures convert to plain function pointers; their order must match the
    // members of ProgramBackEnd.
    static ProgramBackEnd const direct3D9 = {
        [](GFXDevice &d, uint64_t id, Buffer const *code) { return d.CreateGenericVertexProgram_DX9(id, code); },
        [](GFXDevice &d, uint64_t id, Buffer const *code) { return d.CreateSpecialVertexProgram_DX9(id, code); },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateGenericFragmentProgram_DX9(id, code);
        },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateSpecialFragmentProgram_DX9(id, code);
        },
        [](GFXDevice &d, VertexProgram &p, char const *text, Buffer const *code) {
            return d.CompileVertexProgram_DX9(p, text, code);
        },
        [](GFXDevice &d, FragmentProgram &p, char const *text, Buffer const *code) {
            return d.CompileFragmentProgram_DX9(p, text, code);
        },
        [](GFXDevice &d, uint128 const &pair) { return d.CreateGenericLinkedProgram_DX9(pair); },
        [](GFXDevice &d, uint128 const &pair) { return d.CreateSpecialLinkedProgram_DX9(pair); },
        [](GFXDevice &d, GFXHandle handle) { return d.DestroyVertexProgram_DX9(handle); },
        nullptr};
    return direct3D9;
}

// ---------------------------------------------------------------------------
// Program constants of a draw

void SetShaderConstants_DX9(GFXDeviceContext &context)
{
    ProgramsDX9::Device *device = GetContextDevice_DX9(&context);
    if (device == nullptr)
        return;
    // The registers the programs read the transforms from: model-view rows
    // in c0-c3, its inverse's rows in c4-c6, model-view-projection rows in
    // c7-c10 (element (r, c) of a matrix is m[4c + r]).
    if (context.GetBoundVertexProgram() != 0) {
        // Products apply from right to left: the model matrix acts first, then the view, then the
        // projection.
        Matrix44 const modelView = context.GetViewMatrix() * context.GetModelMatrix();
        Matrix44 const modelViewProjection = context.GetProjectionMatrix() * modelView;
        Matrix44 inverse = modelView;
        inverse.Invert();
        // Matrices are stored by columns while a register holds a row, so the elements are picked
        // four apart: row 1 takes m[1], m[5], m[9] and m[13].
        auto setRow = [&](uint32_t reg, Matrix44 const &m, uint32_t r) {
            context.SetVertexProgramConstant(reg, uint8_t(reg), m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]);
        };
        // The transforms are written into the context's constants, replacing what was in c0 to
        // c10, and must be there before the upload below reads them.
        for (uint32_t r = 0; r < 4; ++r) {
            setRow(r, modelView, r);
            setRow(7 + r, modelViewProjection, r);
        }
        // Three rows are enough for the inverse of an affine transform, whose last row is 0, 0, 0,
        // 1.
        for (uint32_t r = 0; r < 3; ++r)
            setRow(4 + r, inverse, r);
        // The upper bound is exclusive: lowest 0 and highest 11 send the 11 registers c0 to c10.
        // It is capped at the number of registers the device has, and an empty range sends
        // nothing. The upload starts at the lowest constant and reads on from there, so the
        // constants must lie next to each other in the context.
        uint32_t const lowest = context.GetVertexConstantLowest();
        uint32_t const highest =
            std::min<uint32_t>(context.GetVertexConstantHighest(), ProgramsDX9::Device::kVertexConstantCount);
        if (highest > lowest)
            device->SetVertexShaderConstantF(lowest, context.GetVertexProgramConstant(lowest).aValues,
                                             highest - lowest);
    }
    // Fragment constants are sent as they stand, since no transforms are added for this stage, and
    // are capped by the smaller stage's own register count.
    if (context.GetBoundFragmentProgram() != 0) {
        uint32_t const lowest = context.GetFragmentConstantLowest();
        uint32_t const highest =
            std::min<uint32_t>(context.GetFragmentConstantHighest(), ProgramsDX9::Device::kPixelConstantCount);
        if (highest > lowest)
            device->SetPixelShaderConstantF(lowest, context.GetFragmentProgramConstant(lowest).aValues,
                                            highest - lowest);
    }
}

} // namespace Tovarin::EngineCore
