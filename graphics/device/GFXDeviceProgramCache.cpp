/*
 * Keeps the device's vertex, fragment and linked programs in tables keyed by their ids, and
 * creates, binds, reloads, destroys and lists them. Creation and destruction go through a table of
 * functions chosen by driver kind, and the results are then looked up in the program tables.
 * Binding creates what is missing, so preloading and compiling from lists merely do that work
 * earlier. Because handles belong to the back end that made them, the tables are emptied before
 * the driver kind changes. Generic and special programs have separate tables, and their names
 * start with G and S.
 */
#include "files/File.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace Tovarin::EngineCore {

namespace {

// Bounds the table of registered back ends. Both the setter and the getter compare a driver kind
// with it before they index.
constexpr uint32_t kProgramCacheDriverKinds = 16;
constexpr uint8_t kProgramCacheDeviceMemoryKind = 21;
constexpr char const *kProgramCacheRule = "--------------------------------------------";
// The Direct3D 11 back end's folder of compiled programs in packs.
constexpr int kProgramCachePackFolder = 2;
// Length of a program name: kind letter, 16 digits, point, extension.
constexpr uint32_t kProgramCacheNameLength = 21;
// The variation list of a script-given list stops growing here: a long list
// of many-light names would otherwise ask for millions of names.
constexpr uint32_t kProgramCacheMaxVariations = 10000;

// Shared by all devices in the process. Only the pointer is kept, so a registered table must
// outlive its use here. A null entry means that the built-in choice applies.
GFXDevice::ProgramBackEnd const *aProgramCacheBackEnds[kProgramCacheDriverKinds] = {};

// Generic id 0x0000000100000080 of a vertex program becomes G0000000100000080.vps. Both halves are
// padded to 8 digits, so names have one fixed length, which the list parsers rely on.
std::string ProgramCacheName(char kind, uint64_t id, bool fragment)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%c%08x%08x.%s", kind, uint32_t(id >> 32), uint32_t(id),
                  fragment ? "fps" : "vps");
    return name;
}

// Puts a space between names and none at the end, so the last name of a list runs up to the end of
// the text.
void ProgramCacheAppend(std::string &list, std::string const &name)
{
    if (!list.empty())
        list += ' ';
    list += name;
}

// Every 2-bit (vertex) or 3- and 4-bit (fragment) light-count field reduced
// to 1 when not 0.
uint64_t ProgramCacheReduceVertex(uint64_t id)
{
    // Each shift marks a 2-bit field. A field at shift 3 holding 3 turns id 0x18 into 0x08, while
    // 0 stays 0, so ids that differ just in how many lights they have become equal.
    static constexpr uint32_t kShifts[] = {3, 5, 32, 34, 36};
    for (uint32_t shift : kShifts)
        if ((id >> shift) & 3u)
            id = (id & ~(uint64_t(3) << shift)) | (uint64_t(1) << shift);
    return id;
}

uint64_t ProgramCacheReduceFragment(uint64_t id)
{
    // Shifts and widths go in pairs and must stay in step: the fields cover bits 32 to 34, 35 to
    // 38, 39 to 42, 43 to 46 and 47 to 50 without gaps. GetShadersEstimatedVariationsAsString
    // takes the same fields apart.
    static constexpr uint32_t kShifts[] = {32, 35, 39, 43, 47};
    static constexpr uint32_t kWidths[] = {3, 4, 4, 4, 4};
    for (uint32_t i = 0; i < 5; ++i) {
        uint64_t const mask = ((uint64_t(1) << kWidths[i]) - 1u) << kShifts[i];
        if (id & mask)
            id = (id & ~mask) | (uint64_t(1) << kShifts[i]);
    }
    return id;
}

// Appends the names of one table, either the failed programs or all the others. Reduction affects
// generic ids alone. As several ids can then share a name, a name already in the list is skipped;
// the text search is enough because names have a fixed length and form.
template <class Table>
void ProgramCacheListNames(Table const &table, char kind, bool fragment, bool failed, bool reduced,
                           std::string &list)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        bool const isFailed = table.GetAt(i)->iHandle == GFXDevice::kProgramFailed;
        if (isFailed != failed)
            continue;
        uint64_t id = *table.GetKeyAt(i);
        if (reduced && kind == 'G')
            id = fragment ? ProgramCacheReduceFragment(id) : ProgramCacheReduceVertex(id);
        std::string const name = ProgramCacheName(kind, id, fragment);
        if (reduced && list.find(name) != std::string::npos)
            continue;
        ProgramCacheAppend(list, name);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Back-end tables

void GFXDevice::SetProgramBackEnd(Driver kind, ProgramBackEnd const *backEnd)
{
    // A kind outside the table is ignored. Passing null brings the built-in back end back.
    // Programs already in the tables are not touched, so registering should come before the first
    // creation.
    if (kind < kProgramCacheDriverKinds)
        aProgramCacheBackEnds[kind] = backEnd;
}

GFXDevice::ProgramBackEnd const &GFXDevice::GetProgramBackEnd_GL()
{
    // Filled by position, so the order must match the members of ProgramBackEnd. The null entries
    // are the linked-program functions; the callers below take null as not supported and return
    // false. The lambdas capture nothing, which is what lets them become plain function pointers.
    static ProgramBackEnd const openGL = {
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateGenericVertexProgram_GL(id, code);
        },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateSpecialVertexProgram_GL(id, code);
        },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateGenericFragmentProgram_GL(id, code);
        },
        [](GFXDevice &d, uint64_t id, Buffer const *code) {
            return d.CreateSpecialFragmentProgram_GL(id, code);
        },
        [](GFXDevice &d, VertexProgram &p, char const *text, Buffer const *code) {
            return d.CompileVertexProgram_GL(p, text, code);
        },
        [](GFXDevice &d, FragmentProgram &p, char const *text, Buffer const *code) {
            return d.CompileFragmentProgram_GL(p, text, code);
        },
        nullptr,
        nullptr,
        [](GFXDevice &d, GFXHandle handle) { return d.DestroyVertexProgram_GL(handle); },
        nullptr};
    return openGL;
}

// eProgramDriver, when set, wins over the reported eDriver. A registered table wins over the
// built-in one for the same kind. The result can be null, so callers have to test it.
GFXDevice::ProgramBackEnd const *GFXDevice::GetProgramBackEnd() const
{
    Driver const kind = eProgramDriver != kDriverNone ? eProgramDriver : eDriver;
    if (kind >= kProgramCacheDriverKinds)
        return nullptr;
    if (aProgramCacheBackEnds[kind] != nullptr)
        return aProgramCacheBackEnds[kind];
    switch (kind) {
    case kDriverOpenGL:
        return &GetProgramBackEnd_GL();
    case kDriverDirect3D9:
        return &GetProgramBackEnd_DX9();
    case kDriverDirect3D11:
        return &GetProgramBackEnd_DX11();
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Lookup

GFXHandle GFXDevice::GetGenericVertexProgramDeviceID(uint64_t id) const
{
    // The six lookups never create anything. An unknown id gives 0, and a program that failed to
    // compile gives kProgramFailed, so a result other than 0 isn't yet a usable handle.
    VertexProgram const *p = hGenericVertexPrograms.Get(id);
    return p != nullptr ? p->iHandle : 0;
}

GFXHandle GFXDevice::GetSpecialVertexProgramDeviceID(uint64_t id) const
{
    VertexProgram const *p = hSpecialVertexPrograms.Get(id);
    return p != nullptr ? p->iHandle : 0;
}

GFXHandle GFXDevice::GetGenericFragmentProgramDeviceID(uint64_t id) const
{
    FragmentProgram const *p = hGenericFragmentPrograms.Get(id);
    return p != nullptr ? p->iHandle : 0;
}

GFXHandle GFXDevice::GetSpecialFragmentProgramDeviceID(uint64_t id) const
{
    FragmentProgram const *p = hSpecialFragmentPrograms.Get(id);
    return p != nullptr ? p->iHandle : 0;
}

GFXHandle GFXDevice::GetGenericLinkedProgramDeviceID(uint128 const &pair) const
{
    // The key is the vertex and fragment id packed into 128 bits, as GetLinkedProgramID builds it.
    LinkedProgram const *p = hGenericLinkedPrograms.Get(pair);
    return p != nullptr ? p->iHandle : 0;
}

GFXHandle GFXDevice::GetSpecialLinkedProgramDeviceID(uint128 const &pair) const
{
    LinkedProgram const *p = hSpecialLinkedPrograms.Get(pair);
    return p != nullptr ? p->iHandle : 0;
}

GFXDevice::VertexProgram const *GFXDevice::FindVertexProgram(ProgramKind kind, uint64_t id) const
{
    // Returns the whole entry, or null for an unknown id. Any kind other than kProgramGeneric
    // searches the special table.
    return (kind == kProgramGeneric ? hGenericVertexPrograms : hSpecialVertexPrograms).Get(id);
}

GFXDevice::FragmentProgram const *GFXDevice::FindFragmentProgram(ProgramKind kind, uint64_t id) const
{
    return (kind == kProgramGeneric ? hGenericFragmentPrograms : hSpecialFragmentPrograms).Get(id);
}

// ---------------------------------------------------------------------------
// Dispatch to the back end

bool GFXDevice::CreateGenericVertexProgram(uint64_t id, Buffer const *code)
{
    // The dispatch methods share one pattern: no back end or no function for the job gives false,
    // without a message. The bind path passes null for code, while the pack loader passes a buffer
    // with the compiled program.
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateGenericVertexProgram != nullptr &&
           be->CreateGenericVertexProgram(*this, id, code);
}

bool GFXDevice::CreateSpecialVertexProgram(uint64_t id, Buffer const *code)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateSpecialVertexProgram != nullptr &&
           be->CreateSpecialVertexProgram(*this, id, code);
}

bool GFXDevice::CreateGenericFragmentProgram(uint64_t id, Buffer const *code)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateGenericFragmentProgram != nullptr &&
           be->CreateGenericFragmentProgram(*this, id, code);
}

bool GFXDevice::CreateSpecialFragmentProgram(uint64_t id, Buffer const *code)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateSpecialFragmentProgram != nullptr &&
           be->CreateSpecialFragmentProgram(*this, id, code);
}

bool GFXDevice::CompileVertexProgram(VertexProgram &program, char const *text, Buffer const *code)
{
    // Picks the back end as creation does, so a program is compiled by the same kind that creates
    // it.
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CompileVertexProgram != nullptr &&
           be->CompileVertexProgram(*this, program, text, code);
}

bool GFXDevice::CompileFragmentProgram(FragmentProgram &program, char const *text, Buffer const *code)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CompileFragmentProgram != nullptr &&
           be->CompileFragmentProgram(*this, program, text, code);
}

bool GFXDevice::CreateGenericLinkedProgram(uint128 const &pair)
{
    // Returns false on OpenGL's built-in table, where this entry is null.
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateGenericLinkedProgram != nullptr &&
           be->CreateGenericLinkedProgram(*this, pair);
}

bool GFXDevice::CreateSpecialLinkedProgram(uint128 const &pair)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->CreateSpecialLinkedProgram != nullptr &&
           be->CreateSpecialLinkedProgram(*this, pair);
}

bool GFXDevice::DestroyVertexProgram(GFXHandle handle)
{
    // Uses the back end active now, not the one that made the handle. Driver changes therefore
    // have to empty the tables first, as SetReportedDriver does.
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->DestroyProgram != nullptr && be->DestroyProgram(*this, handle);
}

bool GFXDevice::DestroyLinkedProgram(GFXHandle handle)
{
    ProgramBackEnd const *be = GetProgramBackEnd();
    return be != nullptr && be->DestroyLinkedProgram != nullptr && be->DestroyLinkedProgram(*this, handle);
}

// Adds to the statistics of the current frame; the time is in seconds.
void GFXDevice::AddProgramCompile(float seconds)
{
    oFrameStatistics.iCompiledShaders += 1;
    oFrameStatistics.fShaderCompileTime += seconds;
}

// ---------------------------------------------------------------------------
// Destruction

void GFXDevice::EmptyProgramTable(IntegerHashTable64<VertexProgram> &table)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        VertexProgram *p = table.GetAt(i);
        // Entries without a live handle, such as failed compilations, own no device program. They
        // are skipped so that the memory count isn't lowered for them.
        if (!GFXDevice::IsProgramHandleLive(p->iHandle))
            continue;
        // The size must be read while the entry still exists, so the table is emptied after the
        // loop. The code array is this table's own copy in main memory and is freed along with the
        // program.
        Memory::RemoveDeviceAlloc(kProgramCacheDeviceMemoryKind, p->iSize);
        DestroyVertexProgram(p->iHandle);
        if (p->pCode != nullptr)
            Memory::FreeArray(p->pCode);
    }
    table.RemoveAll();
}

void GFXDevice::EmptyProgramTable(IntegerHashTable64<FragmentProgram> &table)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        FragmentProgram *p = table.GetAt(i);
        if (!GFXDevice::IsProgramHandleLive(p->iHandle))
            continue;
        // Fragment entries have no code array to free, which is the difference from the vertex
        // version.
        Memory::RemoveDeviceAlloc(kProgramCacheDeviceMemoryKind, p->iSize);
        DestroyFragmentProgram(p->iHandle);
    }
    table.RemoveAll();
}

void GFXDevice::DestroyVertexPrograms()
{
    EmptyProgramTable(hGenericVertexPrograms);
    EmptyProgramTable(hSpecialVertexPrograms);
}

void GFXDevice::DestroyFragmentPrograms()
{
    EmptyProgramTable(hGenericFragmentPrograms);
    EmptyProgramTable(hSpecialFragmentPrograms);
}

void GFXDevice::DestroyLinkedPrograms()
{
    hGenericLinkedPrograms.RemoveAll();
    hSpecialLinkedPrograms.RemoveAll();
}

// Nothing happens if the driver stays the same. With eProgramDriver set, the program back end
// doesn't follow eDriver, so the tables remain valid and are kept.
void GFXDevice::SetReportedDriver(Driver driver)
{
    if (driver == eDriver)
        return;
    // Once the kind changes, the tables' handles would be destroyed by
    // another kind's back end, or by none.
    if (eProgramDriver == kDriverNone) {
        // Must come before eDriver changes, because the destroy calls look up their back end
        // through it.
        DestroyLinkedPrograms();
        DestroyVertexPrograms();
        DestroyFragmentPrograms();
    }
    eDriver = driver;
}

// ---------------------------------------------------------------------------
// Binding

void GFXDevice::SetCurrentLinkedProgramState(GFXDeviceContext *context, GFXHandle handle, uint16_t count,
                                             void const *first, void const *second, void const *third)
{
    // A missing context is accepted and ignored, so callers need no test of their own.
    if (context != nullptr)
        context->SetBoundLinkedProgram(handle, count, first, second, third);
}

// Binds the programs for a generic draw and creates missing ones on the way. It returns false if a
// needed program can't be had, after unbinding that one, so no program of an earlier draw stays
// bound in its place.
bool GFXDevice::SetupGenericLinkedProgram(uint64_t vertexId, uint64_t fragmentId)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    if (bUseVertexPrograms) {
        VertexProgram const *p = hGenericVertexPrograms.Get(vertexId);
        if (p == nullptr) {
            // The result is ignored on purpose, as the second lookup decides. A failed compilation
            // that left an entry in the table is found by the first lookup, so it isn't compiled
            // again at each draw.
            CreateGenericVertexProgram(vertexId, nullptr);
            p = hGenericVertexPrograms.Get(vertexId);
        }
        if (p == nullptr || !GFXDevice::IsProgramHandleLive(p->iHandle)) {
            context->SetBoundVertexProgram(0, nullptr, 0);
            return false;
        }
        context->SetBoundVertexProgram(p->iHandle, p->pCode, p->iCodeLength);
    }
    if (bUseFragmentPrograms) {
        FragmentProgram const *p = hGenericFragmentPrograms.Get(fragmentId);
        if (p == nullptr) {
            CreateGenericFragmentProgram(fragmentId, nullptr);
            p = hGenericFragmentPrograms.Get(fragmentId);
        }
        if (p == nullptr || !GFXDevice::IsProgramHandleLive(p->iHandle)) {
            context->SetBoundFragmentProgram(0, 0);
            return false;
        }
        context->SetBoundFragmentProgram(p->iHandle, p->iWord);
    }
    // Devices without linked programs are done once both halves are bound.
    if (!oCaps.linkedPrograms)
        return true;
    uint128 const pair = GetLinkedProgramID(vertexId, fragmentId);
    LinkedProgram const *linked = hGenericLinkedPrograms.Get(pair);
    if (linked == nullptr) {
        CreateGenericLinkedProgram(pair);
        linked = hGenericLinkedPrograms.Get(pair);
    }
    // Only a missing entry counts as failure here. The handle itself isn't tested, unlike those of
    // the vertex and fragment programs.
    if (linked == nullptr) {
        context->SetBoundLinkedProgram(0, 0, nullptr, nullptr, nullptr);
        return false;
    }
    SetCurrentLinkedProgramState(context, linked->iHandle, linked->iParameterCount, linked->aTable0,
                                 linked->aTable1, linked->aTable2);
    return true;
}

bool GFXDevice::SetupSpecialLinkedProgram(uint64_t vertexId, uint64_t fragmentId)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    // Works like the generic version, except that both programs are needed regardless of
    // bUseVertexPrograms and bUseFragmentPrograms.
    VertexProgram const *vp = hSpecialVertexPrograms.Get(vertexId);
    if (vp == nullptr) {
        CreateSpecialVertexProgram(vertexId, nullptr);
        vp = hSpecialVertexPrograms.Get(vertexId);
    }
    if (vp == nullptr || !GFXDevice::IsProgramHandleLive(vp->iHandle)) {
        context->SetBoundVertexProgram(0, nullptr, 0);
        return false;
    }
    context->SetBoundVertexProgram(vp->iHandle, vp->pCode, vp->iCodeLength);
    FragmentProgram const *fp = hSpecialFragmentPrograms.Get(fragmentId);
    if (fp == nullptr) {
        CreateSpecialFragmentProgram(fragmentId, nullptr);
        fp = hSpecialFragmentPrograms.Get(fragmentId);
    }
    if (fp == nullptr || !GFXDevice::IsProgramHandleLive(fp->iHandle)) {
        context->SetBoundFragmentProgram(0, 0);
        return false;
    }
    context->SetBoundFragmentProgram(fp->iHandle, fp->iWord);
    if (!oCaps.linkedPrograms)
        return true;
    uint128 const pair = GetLinkedProgramID(vertexId, fragmentId);
    LinkedProgram const *linked = hSpecialLinkedPrograms.Get(pair);
    if (linked == nullptr) {
        CreateSpecialLinkedProgram(pair);
        linked = hSpecialLinkedPrograms.Get(pair);
    }
    if (linked == nullptr) {
        SetCurrentLinkedProgramState(context, 0, 0, nullptr, nullptr, nullptr);
        return false;
    }
    SetCurrentLinkedProgramState(context, linked->iHandle, linked->iParameterCount, linked->aTable0,
                                 linked->aTable1, linked->aTable2);
    return true;
}

// ---------------------------------------------------------------------------
// Tool and script entry points

bool GFXDevice::CompileShader(uint8_t kind, uint8_t type, uint64_t id)
{
    // Validity comes first, so an id the device can't run never reaches the back end. The range
    // test then keeps unknown kinds from being taken for special programs.
    if (!IsShaderValidForCurrentPlatform(kind, type, id))
        return false;
    if (kind > kProgramSpecial || type > kProgramFragment)
        return false;
    bool const generic = kind == kProgramGeneric;
    if (type == kProgramVertex) {
        // An id already in the table isn't compiled again. True here means the entry exists, not
        // that its handle is live.
        if ((generic ? hGenericVertexPrograms : hSpecialVertexPrograms).Contains(id))
            return true;
        return generic ? CreateGenericVertexProgram(id, nullptr) : CreateSpecialVertexProgram(id, nullptr);
    }
    if ((generic ? hGenericFragmentPrograms : hSpecialFragmentPrograms).Contains(id))
        return true;
    return generic ? CreateGenericFragmentProgram(id, nullptr) : CreateSpecialFragmentProgram(id, nullptr);
}

bool GFXDevice::LinkShaders(uint8_t kind, uint128 const &pair)
{
    // Links by going through the bind path, so the programs also end up bound in the current
    // context, and false is returned without one. The low half of the pair is the vertex id, the
    // high half the fragment id.
    if (!oCaps.linkedPrograms)
        return false;
    if (kind == kProgramGeneric)
        return SetupGenericLinkedProgram(pair.iLow, pair.iHigh);
    if (kind == kProgramSpecial)
        return SetupSpecialLinkedProgram(pair.iLow, pair.iHigh);
    return false;
}

uint64_t GFXDevice::GetPlatformValidShaderID(uint32_t, uint8_t kind, uint8_t type, uint64_t id) const
{
    // Clears id bits for fragment programs alone: bit 7 of generic ids, which
    // IsShaderValidForCurrentPlatform ties to rectangle textures, and bits 16 and 17 of special
    // ids. Generic id 0x881 becomes 0x801. The first parameter has no influence.
    if (type != kProgramFragment)
        return id;
    if (kind == kProgramGeneric)
        return id & ~uint64_t(0x80);
    if (kind == kProgramSpecial)
        return id & ~uint64_t(0x30000);
    return id;
}

bool GFXDevice::IsShaderValidForCurrentPlatform(uint8_t kind, uint8_t type, uint64_t id) const
{
    // Only generic fragment ids carry capability bits. Bits 11 and 7 demand a capability, whereas
    // bit 30 is the reverse: it is refused where the device has its own alpha test.
    if (kind != kProgramGeneric || type != kProgramFragment)
        return true;
    if ((id & (uint64_t(1) << 11)) && !oCaps.drawBuffers)
        return false;
    if ((id & (uint64_t(1) << 7)) && !oCaps.rectangleTextures)
        return false;
    if ((id & (uint64_t(1) << 30)) && oCaps.alphaTest)
        return false;
    return true;
}

bool GFXDevice::PreloadShadersFromPackFile(PakFile const *pack)
{
    // Packs hold compiled programs for Direct3D 11 alone, so any other program driver gets false
    // before anything is read.
    if ((eProgramDriver != kDriverNone ? eProgramDriver : eDriver) != kDriverDirect3D11 || pack == nullptr)
        return false;
    Timer timer;
    timer.Reset();
    uint32_t const memoryBefore = Memory::GetAllocSize();
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "Resources/Shaders/%d/", kProgramCachePackFolder);
    // The folder number is already filled in, and the rest stays a scan format.
    // Resources/Shaders/2/G0000000100000080V yields G, 1, 0x80 and V. The widths of 8 are needed
    // to split the 16 digits into two halves.
    std::string const pattern = std::string(prefix) + "%c%8x%8x%c";
    Kernel *kernel = Kernel::GetInstance();
    FileManager *files = kernel != nullptr ? kernel->GetFileManager() : nullptr;
    int loaded = 0;
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
        String const &entry = pack->GetFileNameAt(i);
        // Looks for the folder anywhere in the entry name, so a leading path doesn't matter.
        // Scanning starts at the match.
        char const *name = std::strstr(entry.GetBuffer(), prefix);
        if (name == nullptr)
            continue;
        char kindLetter = 0, typeLetter = 0;
        unsigned int high = 0, low = 0;
        if (std::sscanf(name, pattern.c_str(), &kindLetter, &high, &low, &typeLetter) != 4)
            continue;
        // Without a file manager every entry is skipped. The method then reports 0 programs but
        // still returns true.
        if ((typeLetter != 'V' && typeLetter != 'F') || files == nullptr)
            continue;
        Buffer code;
        String path(entry);
        uint32_t size = 0;
        if (!files->OpenFileInPackFile(path, &code, size, nullptr, 0, 0))
            continue;
        uint64_t const id = (uint64_t(high) << 32) | low;
        bool const special = kindLetter == 'S';
        if (kindLetter != 'G' && !special)
            continue;
        if (typeLetter == 'V')
            special ? CreateSpecialVertexProgram(id, &code) : CreateGenericVertexProgram(id, &code);
        else
            special ? CreateSpecialFragmentProgram(id, &code) : CreateGenericFragmentProgram(id, &code);
        // Counts the programs handed to the back end, whether or not their creation succeeded.
        ++loaded;
    }
    timer.Update();
    String const &packName = pack->GetPakFileName();
    Log::Message(LogCategory::kRendering, kProgramCacheRule);
    Log::MessageF(LogCategory::kRendering, "Loaded %d packed programs from %s in %.2fs.", loaded,
                  packName.IsEmpty() ? "main pack" : packName.GetBuffer(), double(timer.GetElapsed()));
    uint32_t const memoryAfter = Memory::GetAllocSize();
    // If memory use went down meanwhile, 0 is shown, since the unsigned difference would wrap to a
    // huge number. The shift by 20 turns bytes into whole megabytes.
    Log::MessageF(LogCategory::kRendering, "Memory used for programs: %dMo",
                  int((memoryAfter > memoryBefore ? memoryAfter - memoryBefore : 0) >> 20));
    Timer *main = kernel != nullptr ? kernel->GetMainTimer() : nullptr;
    Log::MessageF(LogCategory::kRendering, "Time since engine startup: %.2fs",
                  double(main != nullptr ? main->GetElapsed() : 0.0f));
    Log::Message(LogCategory::kRendering, kProgramCacheRule);
    return true;
}

// Empties all program tables and creates the programs again within a time budget. It returns true
// when all were handled in time and false when time ran out, which isn't fatal because binding
// creates what is missing.
bool GFXDevice::ReloadShaders(float maxSeconds)
{
    Log::Message(LogCategory::kDebug, "Reloading shaders...");
    Timer timer;
    timer.Reset();
    // The ids are copied first, because emptying the tables removes their keys. Lists 0 and 1 are
    // generic and special vertex programs, 2 and 3 the fragment programs; the switch below depends
    // on this numbering.
    Array<uint64_t> lists[4];
    Array<uint128> linked[2];
    IntegerHashTable64<VertexProgram> const *vertexTables[2] = {&hGenericVertexPrograms,
                                                                &hSpecialVertexPrograms};
    IntegerHashTable64<FragmentProgram> const *fragmentTables[2] = {&hGenericFragmentPrograms,
                                                                    &hSpecialFragmentPrograms};
    for (uint32_t t = 0; t < 2; ++t) {
        for (uint32_t i = 0; i < vertexTables[t]->GetCount(); ++i)
            lists[t].Add(*vertexTables[t]->GetKeyAt(i));
        for (uint32_t i = 0; i < fragmentTables[t]->GetCount(); ++i)
            lists[2 + t].Add(*fragmentTables[t]->GetKeyAt(i));
    }
    for (uint32_t i = 0; i < hGenericLinkedPrograms.GetCount(); ++i)
        linked[0].Add(*hGenericLinkedPrograms.GetKeyAt(i));
    for (uint32_t i = 0; i < hSpecialLinkedPrograms.GetCount(); ++i)
        linked[1].Add(*hSpecialLinkedPrograms.GetKeyAt(i));
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();

    // Each creation first checks the budget; once it is spent the rest is
    // left to come back one by one when next bound.
    auto inBudget = [&]() {
        timer.Update();
        return timer.GetElapsed() < maxSeconds;
    };
    bool complete = true;
    for (uint32_t list = 0; list < 4 && complete; ++list) {
        for (uint32_t i = 0; i < lists[list].GetCount(); ++i) {
            // The budget is checked between programs, so a single slow compilation can still
            // overrun it.
            if (!inBudget()) {
                complete = false;
                break;
            }
            uint64_t const id = lists[list][i];
            switch (list) {
            case 0:
                CreateGenericVertexProgram(id, nullptr);
                break;
            case 1:
                CreateSpecialVertexProgram(id, nullptr);
                break;
            case 2:
                CreateGenericFragmentProgram(id, nullptr);
                break;
            default:
                CreateSpecialFragmentProgram(id, nullptr);
                break;
            }
        }
    }
    Driver const kind = eProgramDriver != kDriverNone ? eProgramDriver : eDriver;
    // Linked programs are built ahead for the Direct3D kinds alone, and after their parts. With
    // other drivers they come back when bound.
    if (kind == kDriverDirect3D9 || kind == kDriverDirect3D11) {
        for (uint32_t list = 0; list < 2 && complete; ++list) {
            for (uint32_t i = 0; i < linked[list].GetCount(); ++i) {
                if (!inBudget()) {
                    complete = false;
                    break;
                }
                list == 0 ? CreateGenericLinkedProgram(linked[list][i])
                          : CreateSpecialLinkedProgram(linked[list][i]);
            }
        }
    }
    // A budget of 0 asks for no recreation: that is done, not a failure.
    return complete || maxSeconds <= 0.0f;
}

// ---------------------------------------------------------------------------
// Dump files and name lists

void GFXDevice::DumpProgramToFile(uint64_t id, char const *text, bool special, bool fragment)
{
    // Does nothing unless dumping is switched on. All failures end quietly, as a missing dump must
    // not disturb compilation.
    if (!bProgramDump || text == nullptr)
        return;
    Kernel *kernel = Kernel::GetInstance();
    std::string const work = kernel != nullptr ? kernel->GetWorkPath().GetBuffer() : "";
    if (!FileUtils::CreateDirectoryA(String((work + "Shaders").c_str())))
        return;
    // The work path is joined without a separator, so it has to end with one. Files carry the same
    // names as the lists, so a listed program is easy to find.
    std::string const path = work + "Shaders/" + ProgramCacheName(special ? 'S' : 'G', id, fragment);
    File file;
    if (!file.OpenForSave(path.c_str(), true))
        return;
    file.WriteBuffer(text, 1, uint32_t(std::strlen(text)));
    file.Close();
}

String GFXDevice::GetShadersThatFailedToCompileAsString() const
{
    // Lists full ids without reduction, so each name points to one failed program.
    std::string list;
    ProgramCacheListNames(hGenericVertexPrograms, 'G', false, true, false, list);
    ProgramCacheListNames(hSpecialVertexPrograms, 'S', false, true, false, list);
    ProgramCacheListNames(hGenericFragmentPrograms, 'G', true, true, false, list);
    ProgramCacheListNames(hSpecialFragmentPrograms, 'S', true, true, false, list);
    return String(list.c_str());
}

String GFXDevice::GetShadersThatDidCompileAsString(bool reduced) const
{
    // With reduction, generic names that differ just in light counts appear once. The result can
    // serve as input for GetShadersEstimatedVariationsAsString, which expands light counts again.
    std::string list;
    ProgramCacheListNames(hGenericVertexPrograms, 'G', false, false, reduced, list);
    ProgramCacheListNames(hSpecialVertexPrograms, 'S', false, false, reduced, list);
    ProgramCacheListNames(hGenericFragmentPrograms, 'G', true, false, reduced, list);
    ProgramCacheListNames(hSpecialFragmentPrograms, 'S', true, false, reduced, list);
    return String(list.c_str());
}

// Expands a list of names: each generic one is followed by variants with all smaller light counts
// down to 0. Special names are copied as they are.
String GFXDevice::GetShadersEstimatedVariationsAsString(String const &input)
{
    std::string const text = input.GetBuffer();
    std::string list;
    std::unordered_set<std::string> names;
    uint32_t count = 0;
    auto add = [&](std::string const &name, bool unique) {
        // From 10000 names on, further ones are dropped without notice. The loops still run to
        // their end, but each call returns at once.
        if (count >= kProgramCacheMaxVariations)
            return;
        // Repeated special names are kept, as they are added without this test. Generic ones
        // appear once, whether given or derived.
        if (unique && !names.insert(name).second)
            return;
        names.insert(name);
        ProgramCacheAppend(list, name);
        ++count;
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t const start = text.find_first_of("GS", at);
        if (start == std::string::npos)
            break;
        size_t end;
        // The last name has no space after it and is accepted when exactly 21 characters remain.
        // Any other tail without a space ends the scan.
        if (start + kProgramCacheNameLength == text.size()) {
            end = text.size();
        } else {
            end = text.find(' ', start);
            if (end == std::string::npos)
                break;
        }
        std::string const token = text.substr(start, end - start);
        at = end;
        char kind = 0;
        unsigned int high = 0, low = 0;
        // Anything that isn't a letter followed by 16 hex digits and a point is skipped, and
        // scanning goes on behind it.
        if (std::sscanf(token.c_str(), "%c%8x%8x.", &kind, &high, &low) != 3)
            continue;
        if (kind == 'S') {
            add(token, false);
            continue;
        }
        add(token, true);
        bool const vertex = token.size() >= 4 && token.compare(token.size() - 4, 4, ".vps") == 0;
        bool const fragment = token.size() >= 4 && token.compare(token.size() - 4, 4, ".fps") == 0;
        char name[32];
        if (vertex) {
            // These are the fields of ProgramCacheReduceVertex: shifts 32, 34 and 36 of the id are
            // bits 0, 2 and 4 of the high half. With h = 2, l = 1 and the rest 0, the loops give 3
            // * 2 = 6 ids.
            uint32_t const h = (low >> 3) & 3, l = (low >> 5) & 3, m = high & 3, o = (high >> 2) & 3,
                           r = (high >> 4) & 3;
            for (uint32_t a = 0; a <= h; ++a)
                for (uint32_t b = 0; b <= l; ++b)
                    for (uint32_t c = 0; c <= m; ++c)
                        for (uint32_t d = 0; d <= o; ++d)
                            for (uint32_t e = 0; e <= r; ++e) {
                                // The masks clear exactly the bits of the counts, so the other
                                // settings of the id survive. The combination equal to the input
                                // is dropped as a duplicate.
                                uint32_t const hi = (high & ~0x3Fu) | (e << 4) | (d << 2) | c;
                                uint32_t const lo = (low & ~0x78u) | (b << 5) | (a << 3);
                                std::snprintf(name, sizeof(name), "G%08x%08x.vps", hi, lo);
                                add(name, true);
                            }
        } else if (fragment) {
            // All five counts lie in the high half, in 3 + 4 * 4 = 19 bits, hence the mask
            // 0x7FFFF. One name can stand for up to 8 * 16^4 = 524288 combinations, which is why
            // add has a limit.
            uint32_t const f0 = high & 7, f1 = (high >> 3) & 15, f2 = (high >> 7) & 15,
                           f3 = (high >> 11) & 15, f4 = (high >> 15) & 15;
            for (uint32_t a = 0; a <= f0; ++a)
                for (uint32_t b = 0; b <= f1; ++b)
                    for (uint32_t c = 0; c <= f2; ++c)
                        for (uint32_t d = 0; d <= f3; ++d)
                            for (uint32_t e = 0; e <= f4; ++e) {
                                uint32_t const hi =
                                    (high & ~0x7FFFFu) | (e << 15) | (d << 11) | (c << 7) | (b << 3) | a;
                                std::snprintf(name, sizeof(name), "G%08x%08x.fps", hi, low);
                                add(name, true);
                            }
        }
    }
    return String(list.c_str());
}

// Accepts a text with two kinds of entry, split by spaces: single program names and vertex and
// fragment pairs. Entries that fit neither form are skipped, and the result is true in any case,
// so it says nothing about single compilations.
bool GFXDevice::CompileShadersList(String const &input)
{
    std::string const text = input.GetBuffer();
    size_t at = 0;
    while (at < text.size()) {
        size_t const start = text.find_first_of("GS", at);
        if (start == std::string::npos)
            break;
        size_t end = text.find(' ', start);
        // Unlike the variation list, the last entry may have any length here, because pairs are
        // longer than single names.
        if (end == std::string::npos)
            end = text.size();
        std::string const token = text.substr(start, end - start);
        at = end;
        char kind = 0, secondKind = 0;
        unsigned int vHigh = 0, vLow = 0, fHigh = 0, fLow = 0;
        // A pair looks like G, 16 digits, V, a point, then the same again with F. A single name
        // has a point where V is expected, so this scan stops after 3 fields and the next one
        // takes over.
        if (std::sscanf(token.c_str(), "%c%8x%8xV.%c%8x%8xF", &kind, &vHigh, &vLow, &secondKind, &fHigh,
                        &fLow) == 6) {
            uint64_t const vertexId = (uint64_t(vHigh) << 32) | vLow;
            uint64_t const fragmentId = (uint64_t(fHigh) << 32) | fLow;
            // The first letter decides for both halves. The bind path creates missing programs
            // and, where supported, links them; it needs a current context and leaves the pair
            // bound.
            if (kind == 'G')
                SetupGenericLinkedProgram(vertexId, fragmentId);
            else if (kind == 'S')
                SetupSpecialLinkedProgram(vertexId, fragmentId);
            continue;
        }
        if (std::sscanf(token.c_str(), "%c%8x%8x.", &kind, &vHigh, &vLow) != 3)
            continue;
        uint64_t const id = (uint64_t(vHigh) << 32) | vLow;
        bool const special = kind == 'S';
        if (!special && kind != 'G')
            continue;
        if (token.size() >= 4 && token.compare(token.size() - 4, 4, ".vps") == 0) {
            // Programs already in the table are left alone, so the same list can be run again at
            // little cost.
            if (!(special ? hSpecialVertexPrograms : hGenericVertexPrograms).Contains(id))
                special ? CreateSpecialVertexProgram(id, nullptr) : CreateGenericVertexProgram(id, nullptr);
        } else if (token.size() >= 4 && token.compare(token.size() - 4, 4, ".fps") == 0) {
            if (!(special ? hSpecialFragmentPrograms : hGenericFragmentPrograms).Contains(id))
                special ? CreateSpecialFragmentProgram(id, nullptr)
                        : CreateGenericFragmentProgram(id, nullptr);
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
