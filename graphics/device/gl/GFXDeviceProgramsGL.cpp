/*
 * Compiles ARB assembly text into GL programs and stores them in hash tables keyed by a 64-bit id.
 * A creator looks the id up, asks a generator for the text, and hands both to a shared routine
 * that compiles, logs, dumps and stores the result. A handle is zero for not created,
 * kProgramFailed for a remembered failure, or the address of a GLProgramRecord, and the first two
 * must be ruled out before it is used as a pointer. Compiling leaves program zero bound on the
 * current GL context.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "platform/gl/GLEntryPoints.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using GLProgramsEntryPoints = Platform::GLEntryPoints;

constexpr uint8_t kGLProgramsDeviceMemoryKind = 21;

// What an OpenGL program handle points at: the GL program name.
struct GLProgramRecord
{
    uint32_t iName = 0;
};

struct GLProgramsResult
{
    GLProgramRecord *pRecord = nullptr;
    // Room for the longer of the two counter lists, the seven of fragment programs. A longer list
    // needs a larger array, as counterCount alone bounds the loop that fills it.
    GLProgramsEntryPoints::Int aCounters[7] = {};
};

// Compiles ARB program text on the current context. Counters come back in
// the order asked; a vertex program over the native limits compiles with
// zero counters, a fragment program over them fails.
bool GLProgramsCompile(GFXDevice::FrameStatistics &stats, GLProgramsEntryPoints::Enum target,
                       char const *text, GLProgramsEntryPoints::Enum const *counters, uint32_t counterCount,
                       GLProgramsResult &out)
{
    GLProgramsEntryPoints const &gl = GLProgramsEntryPoints::Get();
    if (!gl.HasPrograms() || text == nullptr)
        return false;
    bool const vertex = target == GLProgramsEntryPoints::kVertexProgram;
    GLProgramRecord *record = nullptr;
    if (Memory::New(record) == nullptr)
        return false;
    Timer timer;
    timer.Reset();
    gl.GenProgramsARB(1, &record->iName);
    gl.BindProgramARB(target, record->iName);
    gl.ProgramStringARB(target, GLProgramsEntryPoints::kProgramFormatAscii,
                        GLProgramsEntryPoints::SizeI(std::strlen(text)), text);
    // GL reports -1 when the text loaded without error, otherwise the byte offset of the error: a
    // text that breaks at offset 57 gives 57, logs the warning and clears ok. The position is read
    // straight after the load because the next load overwrites it.
    GLProgramsEntryPoints::Int errorPosition = -1;
    GLProgramsEntryPoints::Int native = -1;
    gl.GetIntegerv(GLProgramsEntryPoints::kProgramErrorPosition, &errorPosition);
    gl.GetProgramivARB(target, GLProgramsEntryPoints::kProgramUnderNativeLimits, &native);
    bool ok = true;
    if (errorPosition != -1) {
        unsigned char const *error = gl.GetString(GLProgramsEntryPoints::kProgramErrorString);
        Log::WarningF(LogCategory::kRendering,
                      vertex ? "Vertex Program Compilation error (%#.8x) : \"%s\" (line %d)"
                             : "Fragment Program Compilation error (%#.8x) : \"%s\" (line %d)",
                      0u, error != nullptr ? reinterpret_cast<char const *>(error) : "", int(errorPosition));
        ok = false;
    } else if (native != 1) {
        // native is 1 when the hardware can run the program as it stands. With 0, a vertex program
        // keeps ok true but skips the counter loop, so its iInstructions and iSize end up 0 and
        // its creator books a size of 0.
        if (vertex) {
            Log::WarningF(LogCategory::kRendering, "Vertex Program under native limits (%d)", int(native));
        } else {
            Log::Warning(LogCategory::kRendering, "Fragment Program under native limits");
            ok = false;
        }
    } else {
        // GetProgramivARB answers for the program bound to target, so this must run before zero is
        // bound below.
        for (uint32_t i = 0; i < counterCount; ++i)
            gl.GetProgramivARB(target, counters[i], &out.aCounters[i]);
    }
    gl.BindProgramARB(target, 0);
    // Follows the direct binds here just as it follows the deletion in DestroyVertexProgram_GL,
    // because both can change which program GL has bound.
    ForgetBoundPrograms_GL();
    timer.Update();
    // Failed compiles are counted and timed as well, since this runs before ok is tested.
    stats.iCompiledShaders += 1;
    stats.fShaderCompileTime += timer.GetElapsed();
    // On failure the caller gets no record, so the GL name and the record are both released here.
    // On success ownership passes to out.pRecord and from there to the program's iHandle.
    if (!ok) {
        if (record->iName != 0)
            gl.DeleteProgramsARB(1, &record->iName);
        Memory::Delete(record);
        return false;
    }
    out.pRecord = record;
    return true;
}

// GL returns signed counts and the result is unsigned, so a negative value such as -1 becomes 0
// rather than 65535.
uint16_t GLProgramsCounter(GLProgramsEntryPoints::Int value) { return uint16_t(value < 0 ? 0 : value); }

} // namespace

// ---------------------------------------------------------------------------
// Compilers

bool GFXDevice::CompileVertexProgram_GL(VertexProgram &program, char const *text, Buffer const *)
{
    // The order here fixes the meaning of aCounters below: index 0 is instructions, index 4 is
    // length. Inserting an entry shifts the indices after it.
    static constexpr GLProgramsEntryPoints::Enum kCounters[] = {
        GLProgramsEntryPoints::kProgramInstructions, GLProgramsEntryPoints::kProgramTemporaries,
        GLProgramsEntryPoints::kProgramParameters,   GLProgramsEntryPoints::kProgramAttribs,
        GLProgramsEntryPoints::kProgramLength,       GLProgramsEntryPoints::kProgramAddressRegisters};
    GLProgramsResult result;
    if (!GLProgramsCompile(oFrameStatistics, GLProgramsEntryPoints::kVertexProgram, text, kCounters, 6,
                           result))
        return false;
    // The reset clears fields GL has no counter for, such as iMatrices, which
    // CreateVertexProgramGL fills in later for generic programs. After a failed compile the
    // caller's program is left as it was.
    program = VertexProgram();
    program.iHandle = reinterpret_cast<GFXHandle>(result.pRecord);
    program.iInstructions = GLProgramsCounter(result.aCounters[0]);
    program.iTemporaries = GLProgramsCounter(result.aCounters[1]);
    program.iParameters = GLProgramsCounter(result.aCounters[2]);
    program.iAttributes = GLProgramsCounter(result.aCounters[3]);
    program.iSize = GLProgramsCounter(result.aCounters[4]);
    return true;
}

bool GFXDevice::CompileFragmentProgram_GL(FragmentProgram &program, char const *text, Buffer const *)
{
    static constexpr GLProgramsEntryPoints::Enum kCounters[] = {
        GLProgramsEntryPoints::kProgramAluInstructions, GLProgramsEntryPoints::kProgramTexInstructions,
        GLProgramsEntryPoints::kProgramTexIndirections, GLProgramsEntryPoints::kProgramTemporaries,
        GLProgramsEntryPoints::kProgramParameters,      GLProgramsEntryPoints::kProgramAttribs,
        GLProgramsEntryPoints::kProgramLength};
    GLProgramsResult result;
    if (!GLProgramsCompile(oFrameStatistics, GLProgramsEntryPoints::kFragmentProgram, text, kCounters, 7,
                           result))
        return false;
    program = FragmentProgram();
    program.iHandle = reinterpret_cast<GFXHandle>(result.pRecord);
    program.iWord = 0;
    program.iAluInstructions = GLProgramsCounter(result.aCounters[0]);
    program.iTexInstructions = GLProgramsCounter(result.aCounters[1]);
    program.iTexIndirections = GLProgramsCounter(result.aCounters[2]);
    program.iTemporaries = GLProgramsCounter(result.aCounters[3]);
    program.iParameters = GLProgramsCounter(result.aCounters[4]);
    program.iAttributes = GLProgramsCounter(result.aCounters[5]);
    program.iSize = GLProgramsCounter(result.aCounters[6]);
    return true;
}

uint32_t GFXDevice::GetProgramName_GL(GFXHandle handle)
{
    // kProgramFailed is a marker, not an address, so it must be turned away before the cast. Both
    // special values give 0, the GL name for no program.
    if (handle == 0 || handle == kProgramFailed)
        return 0;
    return reinterpret_cast<GLProgramRecord const *>(handle)->iName;
}

bool GFXDevice::DestroyVertexProgram_GL(GFXHandle handle)
{
    if (handle == 0 || handle == kProgramFailed)
        return false;
    auto *record = reinterpret_cast<GLProgramRecord *>(handle);
    GLProgramsEntryPoints const &gl = GLProgramsEntryPoints::Get();
    // The record is freed even when there is no GL name to delete. Afterwards the handle dangles,
    // so a table entry that still holds it must be dropped or overwritten.
    if (record->iName != 0 && gl.DeleteProgramsARB != nullptr) {
        gl.DeleteProgramsARB(1, &record->iName);
        ForgetBoundPrograms_GL();
    }
    Memory::Delete(record);
    return true;
}

// ---------------------------------------------------------------------------
// Creators. An entry already in the table ends the creation (true for a
// program, false for a remembered failure). A failure is remembered for
// every kind: otherwise a bad identifier would be compiled again, and its
// warning logged again, on every draw that asks for it.

bool GFXDevice::CreateGenericVertexProgram_GL(uint64_t id, Buffer const *)
{
    if (!oCaps.vertexPrograms)
        return false;
    // An entry with a zero handle counts as not created: the test falls through, the entry is
    // removed and the program is made anew. A first request for a bad id stores kProgramFailed,
    // and the second finds it here and returns false without compiling.
    if (VertexProgram const *found = hGenericVertexPrograms.Get(id); found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    hGenericVertexPrograms.Remove(id);
    uint16_t matrices = 0;
    // The generator also writes matrices, which ends up in iMatrices. The text is passed on
    // unchecked, since GLProgramsCompile refuses null.
    char const *text = GenGenericVertexProgramString_ARBVP(id, &matrices, kGenericVertexOptionsGL);
    return CreateVertexProgramGL(hGenericVertexPrograms, id, text, false, matrices);
}

bool GFXDevice::CreateSpecialVertexProgram_GL(uint64_t id, Buffer const *)
{
    if (!oCaps.vertexPrograms)
        return false;
    if (VertexProgram const *found = hSpecialVertexPrograms.Get(id); found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    hSpecialVertexPrograms.Remove(id);
    char const *text = GenSpecialVertexProgramString_ARBVP(id);
    // Without text the compiler is not called, so no failure entry is stored and no warning
    // logged. The next request for this id asks the generator again.
    if (text == nullptr || *text == '\0')
        return false;
    return CreateVertexProgramGL(hSpecialVertexPrograms, id, text, true, 0);
}

bool GFXDevice::CreateVertexProgramGL(IntegerHashTable64<VertexProgram> &table, uint64_t id, char const *text,
                                      bool special, uint16_t matrices)
{
    VertexProgram program;
    if (!CompileVertexProgram(program, text, nullptr)) {
        VertexProgram failed;
        failed.iHandle = kProgramFailed;
        table.Add(id, failed);
        return false;
    }
    if (special) {
        Log::MessageF(LogCategory::kRendering,
                      "Created special vertex program : 0x%08x%08x (Ins:%d, Par:%d, Tmp:%d)",
                      uint32_t(id >> 32), uint32_t(id), program.iInstructions, program.iParameters,
                      program.iTemporaries);
    } else {
        program.iMatrices = matrices;
        Log::MessageF(LogCategory::kRendering,
                      "Created generic vertex program : 0x%08x%08x (Ins:%d, Par:%d, Tmp:%d, Mat:%d)",
                      uint32_t(id >> 32), uint32_t(id), program.iInstructions, program.iParameters,
                      program.iTemporaries, program.iMatrices);
    }
    Memory::AddDeviceAlloc(kGLProgramsDeviceMemoryKind, program.iSize);
    DumpProgramToFile(id, text, special, false);
    return table.Add(id, program);
}

bool GFXDevice::CreateGenericFragmentProgram_GL(uint64_t id, Buffer const *)
{
    if (!oCaps.fragmentPrograms)
        return false;
    if (FragmentProgram const *found = hGenericFragmentPrograms.Get(id);
        found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    hGenericFragmentPrograms.Remove(id);
    char const *text = GenGenericFragmentProgramString_ARBFP(id, kGenericFragmentOptionsGL);
    return CreateFragmentProgramGL(hGenericFragmentPrograms, id, text, false);
}

bool GFXDevice::CreateSpecialFragmentProgram_GL(uint64_t id, Buffer const *)
{
    if (!oCaps.fragmentPrograms)
        return false;
    if (FragmentProgram const *found = hSpecialFragmentPrograms.Get(id);
        found != nullptr && found->iHandle != 0)
        return found->iHandle != kProgramFailed;
    hSpecialFragmentPrograms.Remove(id);
    char const *text = GenSpecialFragmentProgramString_ARBFP(id);
    if (text == nullptr || *text == '\0')
        return false;
    return CreateFragmentProgramGL(hSpecialFragmentPrograms, id, text, true);
}

bool GFXDevice::CreateFragmentProgramGL(IntegerHashTable64<FragmentProgram> &table, uint64_t id,
                                        char const *text, bool special)
{
    // Same path as CreateVertexProgramGL but without a matrix count, so special changes just the
    // log text and the argument passed to the dump.
    FragmentProgram program;
    if (!CompileFragmentProgram(program, text, nullptr)) {
        FragmentProgram failed;
        failed.iHandle = kProgramFailed;
        table.Add(id, failed);
        return false;
    }
    Log::MessageF(
        LogCategory::kRendering,
        special ? "Created special fragment program : 0x%08x%08x (ALUIns:%d, TEXIns:%d, TEXInd:%d, Par:%d, "
                  "Att:%d, Tmp:%d)"
                : "Created generic fragment program : 0x%08x%08x (ALUIns:%d, TEXIns:%d, TEXInd:%d, Par:%d, "
                  "Att:%d, Tmp:%d)",
        uint32_t(id >> 32), uint32_t(id), program.iAluInstructions, program.iTexInstructions,
        program.iTexIndirections, program.iParameters, program.iAttributes, program.iTemporaries);
    Memory::AddDeviceAlloc(kGLProgramsDeviceMemoryKind, program.iSize);
    DumpProgramToFile(id, text, special, true);
    return table.Add(id, program);
}

} // namespace Tovarin::EngineCore
