/*
 * Packs a shader configuration, held as small byte values, into one 64-bit program identifier and
 * unpacks it again. Both directions read the same field tables, one for vertex and one for
 * fragment programs, so they stay inverse for the bytes listed there. The device packs its current
 * configurations this way and asks for the linked program pair the two identifiers name, so both
 * configurations must be final before SetupVPU2 runs.
 */
#include "graphics/device/GFXPipelineConfig.h"

#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

// {configuration byte, first bit, width}
GFXProgramIDField const GFXGenericProgramID::aVertexFields[kVertexFieldCount] = {
    {0, 0, 3},   {1, 3, 2},   {2, 5, 2},   {6, 7, 1},   {8, 8, 1},   {20, 9, 2},  {28, 11, 1},
    {21, 12, 2}, {29, 14, 1}, {22, 15, 2}, {30, 17, 1}, {23, 18, 2}, {31, 20, 1}, {9, 21, 1},
    {10, 22, 1}, {7, 23, 1},  {11, 24, 1}, {12, 25, 1}, {14, 26, 1}, {17, 27, 1}, {15, 28, 1},
    {16, 29, 1}, {13, 30, 1}, {18, 31, 1}, {3, 32, 2},  {4, 34, 2},  {5, 36, 2}};

// Fields fill bits 0 to 51 without overlap. A new one needs free bits, and changing a shift
// changes existing identifiers.
GFXProgramIDField const GFXGenericProgramID::aFragmentFields[kFragmentFieldCount] = {
    {5, 0, 6},   {7, 6, 1},   {27, 7, 1},  {6, 8, 1},   {8, 9, 1},   {28, 10, 1}, {30, 11, 1},
    {31, 12, 1}, {29, 13, 1}, {10, 14, 1}, {11, 15, 1}, {14, 16, 1}, {15, 17, 1}, {16, 18, 1},
    {17, 19, 1}, {25, 20, 1}, {13, 21, 1}, {12, 22, 1}, {18, 23, 1}, {19, 24, 1}, {20, 25, 1},
    {21, 26, 1}, {22, 27, 1}, {23, 28, 1}, {24, 29, 1}, {9, 30, 1},  {26, 31, 1}, {0, 32, 3},
    {1, 35, 4},  {2, 39, 4},  {3, 43, 4},  {4, 47, 4},  {40, 51, 1}};

namespace {

template <class Config, uint32_t N>
uint64_t GFXProgramIDPack(GFXProgramIDField const (&fields)[N], Config const &config)
{
    uint64_t id = 0;
    // Vertex byte 1 with value 2 lands at bit 3 and adds 16. Values are not masked, so one wider
    // than its field would spill into its neighbour. The cast comes before the shift because some
    // fields lie above bit 31.
    for (GFXProgramIDField const &field : fields)
        id |= uint64_t(config[field.iByte]) << field.iShift;
    return id;
}

template <class Config, uint32_t N>
Config GFXProgramIDUnpack(GFXProgramIDField const (&fields)[N], uint64_t id)
{
    Config config;
    // Reverses the example: (16 >> 3) & 3 gives 2.
    for (GFXProgramIDField const &field : fields)
        config[field.iByte] = uint8_t((id >> field.iShift) & ((1u << field.iWidth) - 1u));
    return config;
}

} // namespace

uint64_t GFXGenericProgramID::PackVertex(GFXVPUConfig const &config)
{
    return GFXProgramIDPack(aVertexFields, config);
}

uint64_t GFXGenericProgramID::PackFragment(GFXFPUConfig const &config)
{
    return GFXProgramIDPack(aFragmentFields, config);
}

GFXVPUConfig GFXGenericProgramID::UnpackVertex(uint64_t id)
{
    return GFXProgramIDUnpack<GFXVPUConfig>(aVertexFields, id);
}

GFXFPUConfig GFXGenericProgramID::UnpackFragment(uint64_t id)
{
    return GFXProgramIDUnpack<GFXFPUConfig>(aFragmentFields, id);
}

// ---------------------------------------------------------------------------
// The device's side: identifiers of the configuration in force and the
// binding of their program pair.

uint64_t GFXDevice::GetGenericVertexProgramID(VPUConfig const &config) const
{
    // 0 is also what a configuration with all listed bytes zero packs to.
    return oCaps.vertexPrograms ? GFXGenericProgramID::PackVertex(config) : 0;
}

uint64_t GFXDevice::GetGenericFragmentProgramID(FPUConfig const &config) const
{
    return oCaps.fragmentPrograms ? GFXGenericProgramID::PackFragment(config) : 0;
}

bool GFXDevice::SetupVPU2()
{
    // Nothing to bind counts as success.
    if (!bUseVertexPrograms)
        return true;
    return SetupVPU2_PFP();
}

bool GFXDevice::SetupVPU2_PFP()
{
    return SetupGenericLinkedProgram(GetGenericVertexProgramID(oVPUConfig),
                                     GetGenericFragmentProgramID(oFPUConfig));
}

} // namespace Tovarin::EngineCore
