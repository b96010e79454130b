#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"

// Program creation shared by the Direct3D 9 and 11 back ends. Both compile
// HLSL: the program's own HLSL text where it has one, else its ARB text
// translated. A compiled program from a pack is tried before any text.

namespace Tovarin::EngineCore {

namespace {

// Rectangle samplers of texture units 0 and 1 in a special fragment
// program's identifier.
constexpr uint64_t kProgramsD3DRectangleBits = 0x30000;

// The warning a failed creation logs; null where the back end logs none.
char const *ProgramsD3DFailureWarning(GFXDevice::Driver kind, bool special, bool fragment)
{
    if (kind == GFXDevice::kDriverDirect3D9) {
        if (!special)
            return nullptr;
        return fragment ? "Created special fragment program failed : 0x%08x%08x"
                        : "Created special vertex program failed : 0x%08x%08x";
    }
    if (fragment)
        return special ? "Special fragment program creation failed : 0x%08x%08x"
                       : "Generic fragment program creation failed : 0x%08x%08x";
    return special ? "Special vertex program creation failed : 0x%08x%08x"
                   : "Generic vertex program creation failed : 0x%08x%08x";
}

// Logs the failure (where the back end does) and remembers it, so that the
// identifier is not compiled again on every draw that asks for it.
template <class Record>
bool ProgramsD3DFail(IntegerHashTable64<Record> &table, GFXDevice::Driver kind, bool special, bool fragment,
                     uint64_t id, bool log)
{
    char const *warning = ProgramsD3DFailureWarning(kind, special, fragment);
    if (log && warning != nullptr)
        Log::WarningF(LogCategory::kRendering, warning, uint32_t(id >> 32), uint32_t(id));
    Record failed;
    failed.iHandle = GFXDevice::kProgramFailed;
    table.Add(id, failed);
    return false;
}

bool ProgramsD3DHasText(char const *text) { return text != nullptr && *text != '\0'; }

} // namespace

char const *GFXDevice::GetProgramTextD3D(Driver kind, bool special, bool fragment, uint64_t id,
                                         uint16_t *matrices)
{
    bool const dx9 = kind == kDriverDirect3D9;
    // Generic vertex programs have no HLSL text of their own.
    char const *text = nullptr;
    if (special)
        text = fragment ? GenSpecialFragmentProgramString_HLSL(id) : GenSpecialVertexProgramString_HLSL(id);
    else if (fragment)
        text = GenGenericFragmentProgramString_HLSL(id);
    if (ProgramsD3DHasText(text))
        return text;
    char const *arb = nullptr;
    if (special)
        arb = fragment ? GenSpecialFragmentProgramString_ARBFP(id) : GenSpecialVertexProgramString_ARBVP(id);
    else if (fragment)
        arb = GenGenericFragmentProgramString_ARBFP(id, dx9 ? kGenericFragmentOptionsDX9
                                                            : kGenericFragmentOptionsDX11);
    else
        arb = GenGenericVertexProgramString_ARBVP(id, matrices,
                                                  dx9 ? kGenericVertexOptionsDX9 : kGenericVertexOptionsDX11);
    if (!ProgramsD3DHasText(arb))
        return nullptr;
    return TranslateProgramString_ARB_to_HLSL(id, arb);
}

bool GFXDevice::CreateVertexProgramD3D(Driver kind, bool special, uint64_t id, Buffer const *code)
{
    IntegerHashTable64<VertexProgram> &table = special ? hSpecialVertexPrograms : hGenericVertexPrograms;
    if (VertexProgram const *found = table.Get(id); found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    table.Remove(id);
    bool const dx9 = kind == kDriverDirect3D9;
    auto compile = [&](VertexProgram &program, char const *text, Buffer const *blob) {
        return dx9 ? CompileVertexProgram_DX9(program, text, blob) : CompileVertexProgram_DX11(program, text, blob);
    };
    VertexProgram program;
    if (code != nullptr && compile(program, nullptr, code))
        return table.Add(id, program);
    uint16_t matrices = 0;
    char const *text = GetProgramTextD3D(kind, special, false, id, &matrices);
    // Without text Direct3D 9 stays silent; the marker is kept all the same.
    if (!ProgramsD3DHasText(text))
        return ProgramsD3DFail(table, kind, special, false, id, !dx9);
    DumpProgramToFile(id, text, special, false);
    if (!compile(program, text, nullptr))
        return ProgramsD3DFail(table, kind, special, false, id, true);
    program.iMatrices = matrices;
    return table.Add(id, program);
}

bool GFXDevice::CreateFragmentProgramD3D(Driver kind, bool special, uint64_t id, Buffer const *code)
{
    IntegerHashTable64<FragmentProgram> &table = special ? hSpecialFragmentPrograms : hGenericFragmentPrograms;
    if (FragmentProgram const *found = table.Get(id); found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    table.Remove(id);
    bool const dx9 = kind == kDriverDirect3D9;
    // Direct3D 9 has neither rectangle textures nor textures of any size
    // with normalised coordinates, and HLSL has no rectangle sampler: the
    // rectangle variants of the special programs cannot exist there.
    if (dx9 && special && (id & kProgramsD3DRectangleBits) != 0) {
        Log::WarningF(LogCategory::kRendering,
                      "Special fragment program 0x%08x%08x samples a rectangle texture, which Direct3D 9 does "
                      "not have",
                      uint32_t(id >> 32), uint32_t(id));
        return ProgramsD3DFail(table, kind, special, true, id, false);
    }
    auto compile = [&](FragmentProgram &program, char const *text, Buffer const *blob) {
        return dx9 ? CompileFragmentProgram_DX9(program, text, blob)
                   : CompileFragmentProgram_DX11(program, text, blob);
    };
    FragmentProgram program;
    if (code != nullptr && compile(program, nullptr, code))
        return table.Add(id, program);
    char const *text = GetProgramTextD3D(kind, special, true, id, nullptr);
    if (!ProgramsD3DHasText(text))
        return ProgramsD3DFail(table, kind, special, true, id, !dx9);
    DumpProgramToFile(id, text, special, true);
    if (!compile(program, text, nullptr))
        return ProgramsD3DFail(table, kind, special, true, id, true);
    return table.Add(id, program);
}

bool GFXDevice::CreateLinkedProgramD3D(Driver, bool special, uint128 const &pair)
{
    IntegerHashTable128<LinkedProgram> &linked = special ? hSpecialLinkedPrograms : hGenericLinkedPrograms;
    if (LinkedProgram const *found = linked.Get(pair); found != nullptr && found->iHandle != 0)
        return true;
    // A failure marker counts as a program here.
    VertexProgram const *vertex = (special ? hSpecialVertexPrograms : hGenericVertexPrograms).Get(pair.iLow);
    FragmentProgram const *fragment =
        (special ? hSpecialFragmentPrograms : hGenericFragmentPrograms).Get(pair.iHigh);
    if (vertex == nullptr || fragment == nullptr)
        return false;
    linked.Remove(pair);
    // The record starts with the vertex code (the device core builds the
    // input layouts from it); on Direct3D 11 its parameter count starts at
    // 0, and Direct3D 9 does not use it.
    LinkedProgram record;
    record.iHandle = reinterpret_cast<GFXHandle>(vertex->pCode);
    record.iParameterCount = 0;
    return linked.Add(pair, record);
}

} // namespace Tovarin::EngineCore
