/*
 * These tests drive the device's pass setup on a recording context and check what comes out at
 * each step. Pass state and material settings go in through setters, the setup calls reduce them
 * to vertex and fragment configuration bytes, the bytes give 64-bit program identifiers, and full
 * setup also writes constants, textures and combiner states. The fixture shares one device and one
 * current material between the cases of a test, so the table-driven tests reset or overwrite that
 * state for each case. Expectations hold only after setup has run again, since setters alone do
 * not refresh the configuration. The last test hands the collected identifiers to a real OpenGL
 * compiler.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/device/ProgramTestSupport.h"
#include "tests/graphics/device/StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;
using VB = GFXVertexBuffer;

// Packed colours have red in the highest byte and alpha in the lowest: 0x336699CC is read back
// below as 0x33, 0x66, 0x99 with alpha 0xCC. Both constants here are therefore fully opaque.
constexpr uint32_t kPipelineWhite = 0xFFFFFFFFu;
constexpr uint32_t kPipelineGrey = 0x808080FFu;

// The kernel's device on the null back end with recorded texture objects,
// programs in use, and a pass whose lights and faded colours the test
// hands over as the light passes of Draw would.
class PipelineFixture : public DeviceTest::StageFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the device whose caps are changed next comes
        // from it.
        StageFixture::SetUp();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.vertexPrograms = 1;
        caps.fragmentPrograms = 1;
        // 256 parameters leave room for the largest palette the skinning test accepts, 64
        // matrices. That test lowers the number to reach the other side of the limit.
        caps.maxVertexProgramLocalParameters = 256;
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        base = Texture();
        vertices = Buffer(VB::kFormatPNT);
        device->SetVertexSource(vertices);
        // White diffuse and no specular is the neutral state that TearDownPass also returns to.
        SetColors(kPipelineWhite, 0);
    }
    void TearDown() override
    {
        // The device was given pointers into aLights, which dies with the fixture, so every light
        // list is emptied first.
        for (uint32_t kind = 0; kind < GFXDevice::kLightKindCount; ++kind)
            device->SetPassLights(kind, nullptr, 0);
        device->SetAdditivePass(false);
        device->SetShadowPass(false);
        device->SetVertexSource(nullptr);
        device->SetColorSource(nullptr);
        device->SetTangentSource(nullptr);
        device->SetLightMapSource(nullptr);
        device->RemoveAllSkinMatrices();
        device->EnableFog(false);
        // Both getters return references, so assigning a value-initialised configuration wipes the
        // device's own copy.
        device->GetVPUConfig() = GFXVPUConfig();
        device->GetFPUConfig() = GFXFPUConfig();
        // The buffers are released only after every vertex, colour, tangent and light-map source
        // has been set to null, so the device no longer names a buffer whose last reference may go
        // here. The base tear-down comes last because everything above still uses the device.
        for (VB *b : aBuffers)
            b->Release();
        StageFixture::TearDown();
    }

    // The fixture keeps the reference and releases it in TearDown, so a test may create buffers
    // inline, as in SetColorSource(Buffer(...)), and must not release them itself.
    VB *Buffer(VB::VertexFormat format)
    {
        VB *b = nullptr;
        EXPECT_TRUE(VB::Create(format, VB::kUsageStatic, 0, 4, &b));
        aBuffers.push_back(b);
        return b;
    }

    // Lights of the pass: directional, point and attenuation-only counts,
    // with the first `strong` point lights strongly attenuated.
    void SetLights(uint32_t directional, uint32_t point, uint32_t attenuation, uint32_t strong = 0)
    {
        // The vector gets its full size before any address is taken, so the pointers collected
        // below stay valid. The next call to SetLights ends their life, which is why all three
        // lists are handed over again each time.
        aLights.assign(directional + point + attenuation, GFXLight());
        std::vector<GFXLight *> lists[3];
        uint32_t const counts[3] = {directional, point, attenuation};
        // The index runs on across the kinds, so aLights holds directional, then point, then
        // attenuation-only lights. After SetLights(1, 1, 1) they are aLights[0], [1] and [2], and
        // a test can edit them there.
        uint32_t n = 0;
        for (uint32_t kind = 0; kind < 3; ++kind)
            for (uint32_t i = 0; i < counts[kind]; ++i, ++n) {
                GFXLight &light = aLights[n];
                light.iType = kind == 0 ? GFXLight::kTypeDirectional : GFXLight::kTypePoint;
                // Attenuation-only lights are point lights with a flag, and only ordinary point
                // lights can be strong. SetLights(2, 3, 1, 2) marks aLights[2] and [3] strong,
                // leaves [4] plain and makes [5] attenuation-only.
                light.iFlags = uint16_t((kind == 2 ? GFXLight::kFlagAttenuationOnly : 0) |
                                        (kind == 1 && i < strong ? GFXLight::kFlagStrongAttenuation : 0));
                light.oColor = GFXColor().SetR8G8B8A8(kPipelineWhite);
                lists[kind].push_back(&light);
            }
        // A kind with no lights is still passed, with a count of zero, so lights from an earlier
        // call do not linger.
        for (uint32_t kind = 0; kind < 3; ++kind)
            device->SetPassLights(kind, lists[kind].data(), uint32_t(lists[kind].size()));
    }
    void SetColors(uint32_t diffuse, uint32_t specular, uint32_t fresnel = 0, float opacity = 1.0f)
    {
        device->SetPassColors(opacity, false, GFXColor().SetR8G8B8A8(diffuse),
                              GFXColor().SetR8G8B8A8(specular), GFXColor().SetR8G8B8A8(fresnel));
    }
    // Back to a plain lit pass with the fixture's material.
    void TearDownPass()
    {
        // The current material's own settings and the skin matrices are left alone. A caller that
        // changes those has to replace the material, or call RemoveAllSkinMatrices, itself.
        for (uint32_t kind = 0; kind < GFXDevice::kLightKindCount; ++kind)
            device->SetPassLights(kind, nullptr, 0);
        device->SetAdditivePass(false);
        device->SetShadowPass(false);
        // The vertex source goes back to the fixture's buffer and not to null, since the next case
        // configures from it without setting one.
        device->SetVertexSource(vertices);
        device->SetColorSource(nullptr);
        device->SetTangentSource(nullptr);
        device->SetLightMapSource(nullptr);
        device->SetLightMap(nullptr);
        // Without this, an override such as a normal-map intensity of zero would carry over and
        // switch the feature off in the next case.
        device->ResetMaterialOverrides();
        device->EnableFog(false);
        device->EnableDistanceFog(false);
        device->EnableHeightFog(false);
        device->EnableModulatedFog(false);
        device->EnablePerPixelLighting(false);
        device->EnablePackedDepthOutput(false);
        device->EnableEyeSpaceNormalOutputToRT0(false);
        device->EnableEyeSpaceNormalOutputToRT1(false);
        // Cleared configurations make sure that a byte seen in the next case was written by that
        // case's setup.
        device->GetVPUConfig() = GFXVPUConfig();
        device->GetFPUConfig() = GFXFPUConfig();
        SetColors(kPipelineWhite, 0);
    }
    void Configure()
    {
        // A failed ASSERT leaves only this helper. The test is marked as failed but runs on, and
        // its later checks then read whatever the configurations hold.
        ASSERT_TRUE(device->SetupVPUConfig());
        ASSERT_TRUE(device->SetupFPUConfig());
    }
    // Both identifiers are computed from the configuration the device holds at the moment of the
    // call, so Configure or the full setup has to run after the last state change.
    uint64_t VertexID() const { return device->GetGenericVertexProgramID(device->GetVPUConfig()); }
    uint64_t FragmentID() const { return device->GetGenericFragmentProgramID(device->GetFPUConfig()); }

    GFXTexture *base = nullptr;
    VB *vertices = nullptr;
    std::vector<VB *> aBuffers;
    // Owns the lights that the device's pass lists point to; resizing it by hand would leave those
    // lists dangling.
    std::vector<GFXLight> aLights;
};

using PipelineBytes = std::map<uint32_t, uint8_t>;

} // namespace

// Draw states reduced to configuration bytes: each case prepares the pass
// and names the vertex and fragment bytes it must give.
TEST_F(PipelineFixture, DrawStatesGiveTheirConfigurationBytes)
{
    // Only the bytes a case names are compared; an empty map means that side is not checked for
    // the case.
    struct Case
    {
        char const *sName;
        std::function<void()> fPrepare;
        PipelineBytes oVertex;
        PipelineBytes oFragment;
    };
    // Lighting per pixel takes two consents, the material's lighting type and the device's switch.
    // The third case sets only the first and gets vertex lighting.
    auto perPixel = [this]() {
        material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
        device->EnablePerPixelLighting(true);
    };
    std::vector<Case> const cases = {
        {"base texture only",
         [this] { material->SetEffectMap0Texture(base); },
         {{0, 0}, {1, 0}, {8, 0}, {14, 0}},
         {{5, 1}, {6, 1}, {0, 0}, {8, 0}}},
        {"lights per pixel",
         [&] {
             // The counts move to the fragment side: two directional in byte 0 and three point in
             // byte 1, while the vertex counts in bytes 1 to 3 stay zero although the lights are
             // in the pass.
             perPixel();
             SetLights(2, 3, 0);
         },
         {{1, 0}, {2, 0}, {3, 0}, {8, 1}, {15, 1}},
         {{0, 2}, {1, 3}, {2, 0}, {5, 0}}},
        {"lights per pixel without the switch are lit per vertex",
         [this] {
             // With the switch off the same kind of pass is counted in the vertex bytes: 2
             // directional, 3 point, 1 attenuation-only and, in byte 4, 2 strong ones. The
             // fragment counts are all zero.
             material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
             device->EnablePerPixelLighting(false);
             SetLights(2, 3, 1, 2);
         },
         {{1, 2}, {2, 3}, {3, 1}, {4, 2}, {5, 0}, {8, 0}},
         {{0, 0}, {1, 0}, {2, 0}}},
        {"strongly attenuated lights count from the front, bounded per pixel",
         [&] {
             // Three of the four point lights are strong, so fragment byte 1 holds 4 and byte 3
             // holds 3. Strong lights are part of the point count, not added to it.
             perPixel();
             SetLights(0, 4, 0, 3);
         },
         {{4, 0}},
         {{1, 4}, {3, 3}}},
        {"a black faded diffuse and specular leave nothing lit per pixel",
         [&] {
             // The light is still in the pass, but black times any light adds nothing, so the
             // fragment count drops to 0. Vertex byte 8 stays 1: the pass still counts as lit per
             // pixel.
             perPixel();
             SetLights(1, 0, 0);
             SetColors(0x000000FFu, 0x000000FFu);
         },
         {{8, 1}},
         {{0, 0}, {15, 0}}},
        {"specular colour lights per vertex",
         [this] {
             // A specular colour other than black turns on vertex byte 17. Fragment byte 15 stays
             // 0 because the lighting is done per vertex.
             SetLights(1, 0, 0);
             SetColors(kPipelineGrey, kPipelineGrey);
         },
         {{1, 1}, {17, 1}},
         {{15, 0}}},
        {"effect type 4 without effect map 1",
         [this] {
             // The type asks for a second map that the material lacks, so the configuration falls
             // back to type 1, the plain base map. The next case adds the map and gets its 4.
             material->SetEffectMap0Texture(base);
             material->SetTextureEffectType(4);
         },
         {},
         {{5, 1}}},
        {"effect type 4 with effect map 1",
         [this] {
             material->SetEffectMap0Texture(base);
             material->SetEffectMap1Texture(base);
             material->SetTextureEffectType(4);
         },
         {},
         {{5, 4}, {23, 0}}},
        {"effect type 7 in an additive pass",
         [this] {
             // Both maps are there, so only the additive pass can be what reduces type 7 to the
             // base map.
             material->SetEffectMap0Texture(base);
             material->SetEffectMap1Texture(base);
             material->SetTextureEffectType(7);
             device->SetAdditivePass(true);
         },
         {},
         {{5, 1}}},
        {"effect type 3 without the vertex-colour stream",
         [this] {
             // Both maps are set but no colour source is, so vertex byte 7 is 0 and the type falls
             // back to 1.
             material->SetEffectMap0Texture(base);
             material->SetEffectMap1Texture(base);
             material->SetTextureEffectType(3);
         },
         {{7, 0}},
         {{5, 1}}},
        {"an effect intensity override below one",
         [this] {
             // The effect type is kept, and the lowered intensity shows as an extra fragment byte,
             // 23, which is 0 in the type 4 case above where nothing is overridden.
             material->SetEffectMap0Texture(base);
             material->SetEffectMap1Texture(base);
             material->SetTextureEffectType(2);
             device->SetMaterialOverriddenEffectIntensity(0.5f, 0.5f);
         },
         {},
         {{5, 2}, {23, 1}}},
        {"fog of both kinds, modulated",
         [this] {
             device->EnableFog(true);
             device->SetFogDensity(0.5f, 0.0f, 1.0f);
             device->EnableDistanceFog(true);
             device->EnableHeightFog(true);
             device->EnableModulatedFog(true);
         },
         {{11, 1}, {12, 1}, {13, 1}},
         {{8, 1}}},
        {"fog without density",
         [this] {
             // The switches are on, yet a density of zero clears the fog on both sides. The case
             // above differs in having a density of 0.5.
             device->EnableFog(true);
             device->SetFogDensity(0.0f, 0.0f, 1.0f);
             device->EnableDistanceFog(true);
         },
         {{11, 0}},
         {{8, 0}}},
        {"a light-mapped receiver",
         [this] {
             // The receiver flag, the lighting type, the texture and a source of coordinates are
             // all given here; the next case changes nothing but the additive pass.
             material->SetPreLightingReceiver(true);
             material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
             device->SetLightMap(base);
             device->SetLightMapSource(vertices);
         },
         {{10, 1}},
         {{13, 1}, {40, 0}}},
        {"a light-mapped receiver in an additive pass",
         [this] {
             // In an additive pass the light map goes from both sides: the vertex program no
             // longer passes its coordinates and the fragment program no longer reads it.
             material->SetPreLightingReceiver(true);
             material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
             device->SetLightMap(base);
             device->SetLightMapSource(vertices);
             device->SetAdditivePass(true);
         },
         {{10, 0}},
         {{13, 0}}},
        {"ambient occlusion also in an additive pass",
         [this] {
             // Occlusion outlives the additive pass while the light map's own byte, 13, stays 0.
             // Vertex byte 10 is therefore still 1, because occlusion needs the same coordinates.
             material->SetPreLightingReceiver(true);
             material->SetPreLightingType(GFXMaterial::kPreLightingVertexColorsAndOcclusion);
             device->SetLightMap(base);
             device->SetLightMapSource(vertices);
             device->SetAdditivePass(true);
         },
         {{10, 1}},
         {{13, 0}, {40, 1}}},
        {"vertex colours of a pre-lit receiver, vertex alpha",
         [this] {
             material->SetPreLightingReceiver(true);
             material->SetUseVertexAlphaOpacity(true);
             device->SetColorSource(Buffer(VB::kFormatC));
         },
         {{6, 1}, {7, 1}},
         {}},
        {"a normal map lit per pixel with tangents",
         [&] {
             perPixel();
             SetLights(1, 0, 0);
             material->SetNormalMapTexture(base);
             material->SetNormalMapUseEffectMap0UVs(true);
             device->SetTangentSource(Buffer(VB::kFormatTangent));
         },
         {{9, 1}},
         {{11, 1}, {12, 1}, {16, 1}, {24, 0}}},
        {"a normal map turned off by its override",
         [&] {
             // The map and the tangents are both supplied, but an override of 0 at full weight
             // removes them from the vertex and the fragment side alike. Byte 24 tells the
             // overridden case from the normal one above, where it is 0.
             perPixel();
             SetLights(1, 0, 0);
             material->SetNormalMapTexture(base);
             device->SetTangentSource(Buffer(VB::kFormatTangent));
             device->SetMaterialOverriddenNormalMapIntensity(0.0f, 1.0f);
         },
         {{9, 0}},
         {{11, 0}, {24, 1}}},
        {"fresnel colour outside additive passes, outputs",
         [this] {
             SetColors(kPipelineWhite, 0, 0x20406080u);
             material->SetUseFresnelInvOpacity(true);
             device->EnablePackedDepthOutput(true);
             device->EnableEyeSpaceNormalOutputToRT1(true);
         },
         {{16, 1}, {18, 1}, {15, 0}},
         {{20, 1}, {21, 1}, {30, 1}, {31, 1}}},
        {"a shadow pass writes eye-space positions",
         [this] { device->SetShadowPass(true); },
         {{15, 1}, {16, 0}},
         {}},
        {"a second coordinate set",
         [this] { device->SetVertexSource(Buffer(VB::kFormatPNTT)); },
         {{14, 1}},
         {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Each case gets a new material, since material settings have no reset. The device is
        // pointed at the new one before the old is released, and the member is replaced before
        // fPrepare, because the lambdas write through it.
        GFXMaterial *fresh = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&fresh));
        device->SetMaterial(fresh);
        material->Release();
        material = fresh;
        c.fPrepare();
        Configure();
        for (auto const &[byte, value] : c.oVertex)
            EXPECT_EQ(device->GetVPUConfig()[byte], value) << "vertex byte " << byte;
        for (auto const &[byte, value] : c.oFragment)
            EXPECT_EQ(device->GetFPUConfig()[byte], value) << "fragment byte " << byte;
        // No case is allowed to change this byte, so it is checked once for all of them instead of
        // being repeated in every row.
        EXPECT_EQ(device->GetFPUConfig()[6], 1);
        // Back to a plain pass.
        TearDownPass();
    }
}

// The worked examples of the identifiers: a plain textured pass, and the
// light counts of a per-pixel pass in the fragment identifier's bits.
TEST_F(PipelineFixture, IdentifiersOfThePlainAndThePerPixelPass)
{
    material->SetEffectMap0Texture(base);
    Configure();
    EXPECT_EQ(VertexID(), 0u);
    // 257 is 256 + 1: bits 0 and 8 are set and every other bit is clear, including the light
    // counts from bit 32 up.
    EXPECT_EQ(FragmentID(), 257u);

    material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
    device->EnablePerPixelLighting(true);
    SetLights(2, 3, 0);
    Configure();
    // The directional count takes the three bits from 32 and the point count the four bits from
    // 35, so this pass adds 2 << 32 and 3 << 35 to the identifier. The masks 7 and 15 cut out just
    // those fields.
    EXPECT_EQ((FragmentID() >> 32) & 7u, 2u);
    EXPECT_EQ((FragmentID() >> 35) & 15u, 3u);
    EXPECT_EQ((VertexID() >> 3) & 15u, 0u) << "no vertex lights";
    EXPECT_EQ((VertexID() >> 8) & 1u, 1u);

    // The configuration still says per-pixel lighting, which a moment ago set bit 8. Without
    // vertex program support the identifier is 0 whatever the bytes hold.
    device->GetCaps().vertexPrograms = 0;
    EXPECT_EQ(VertexID(), 0u);
    device->GetCaps().vertexPrograms = 1;
}

// Skinning runs in the vertex program only when programs run, the
// processor is not asked to, and the palette fits the constants.
TEST_F(PipelineFixture, SkinningRunsInTheVertexProgramOnlyWhenThePaletteFits)
{
    VB *skinned = Buffer(VB::kFormatPNTWI);
    skinned->SetSkinningMaxWeights(3);
    Matrix44 joint;
    joint.SetIdentity();
    // Both limits are tried from each side: 64 matrices pass and 65 do not with 256 parameters,
    // and 10 matrices pass with 63 parameters but not with 62.
    struct Case
    {
        char const *sName;
        bool bSkinnedSource;
        uint32_t iMatrices;
        bool bCpuSkinning;
        uint32_t iLocals;
        bool bPrograms;
        // These are separate answers. A skinned source stays on even when the vertex program
        // cannot take it; only the place of the work changes.
        bool bOn, bInProgram;
        // Expected vertex configuration byte 0: the source's weight limit, 3 here, when the
        // program skins, and 0 otherwise.
        uint8_t iByte;
    } const cases[] = {
        {"no weights", false, 10, false, 256, true, false, false, 0},
        {"64 matrices", true, 64, false, 256, true, true, true, 3},
        {"65 matrices", true, 65, false, 256, true, true, false, 0},
        {"the processor is asked to", true, 10, true, 256, true, true, false, 0},
        {"too few constants", true, 10, false, 62, true, true, false, 0},
        {"just enough constants", true, 10, false, 63, true, true, true, 3},
        {"without vertex programs", true, 10, false, 256, false, true, false, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The weights of the source decide whether skinning is on. The first case has ten matrices
        // but an unweighted buffer, and stays off.
        device->SetVertexSource(c.bSkinnedSource ? skinned : vertices);
        // AddSkinMatrix appends, so the palette is emptied first; otherwise the counts of the
        // cases would add up.
        device->RemoveAllSkinMatrices();
        for (uint32_t i = 0; i < c.iMatrices; ++i)
            device->AddSkinMatrix(&joint);
        device->GetCaps().cpuSkinning = c.bCpuSkinning;
        device->GetCaps().maxVertexProgramLocalParameters = c.iLocals;
        device->SetUseVertexPrograms(c.bPrograms);
        ASSERT_TRUE(device->SetupVPUConfig());
        EXPECT_EQ(device->IsSkinningOn(), c.bOn);
        EXPECT_EQ(device->IsSkinningInVertexProgram(), c.bInProgram);
        EXPECT_EQ(device->GetVPUConfig()[0], c.iByte);
    }
    device->SetUseVertexPrograms(true);
    device->GetCaps().cpuSkinning = 0;
}

// The fog constants of the vertex program: with height fog the model's
// height row and all parameters, with distance fog only the parameters.
TEST_F(PipelineFixture, VertexProgramFogConstants)
{
    Matrix44 model;
    // The values are given row by row, so the second row is 5, 6, 7, 8. Its product with a
    // position, 5x + 6y + 7z + 8, is the world height.
    model.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1);
    ASSERT_TRUE(device->SetModelMatrix(model, nullptr));
    device->EnableFog(true);
    device->SetFogDensity(0.2f, 0.0f, 1.0f);
    device->SetHeightFogLevel(3.0f);
    device->SetHeightFogDensityFactor(0.25f);
    device->SetDistanceFogStart(7.0f);
    device->EnableDistanceFog(true);
    device->EnableHeightFog(true);
    ASSERT_TRUE(device->SetupVPU());
    auto const constant = [&](uint32_t reg) {
        Ctx::ProgramConstant const &k = context->GetVertexProgramConstant(reg);
        return std::vector<float>(k.aValues, k.aValues + 4);
    };
    EXPECT_EQ(constant(0), (std::vector<float>{5, 6, 7, 8})) << "the row giving world height";
    // In order: the fog level, the density factor, and the distance start with its sign turned, 7
    // becoming -7.
    EXPECT_EQ(constant(1), (std::vector<float>{3.0f, 0.25f, -7.0f, 0.0f}));

    device->EnableHeightFog(false);
    // The record of written constants is wiped so that the mask shows only the next setup.
    // Otherwise register 0 would still count as written from the first one.
    context->ForgetWrittenVertexConstants();
    ASSERT_TRUE(device->SetupVPU());
    EXPECT_FALSE(context->GetVertexConstantMask().Get(0));
    // The level is written as 0 although the device still holds 3.0, while the factor and the
    // distance start are written unchanged.
    EXPECT_EQ(constant(1), (std::vector<float>{0.0f, 0.25f, -7.0f, 0.0f}));
}

// The programmable fragment side binds light map, effect maps, normal map
// and specular map on consecutive units, in the effect type's order, and
// empties the units above them.
TEST_F(PipelineFixture, FragmentUnitsFollowTheConfiguration)
{
    GFXTexture *effect = Texture(), *normal = Texture(), *specular = Texture(), *lightMap = Texture();
    material->SetEffectMap0Texture(base);
    material->SetEffectMap1Texture(effect);
    material->SetNormalMapTexture(normal);
    material->SetSpecularMapTexture(specular);
    material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
    device->EnablePerPixelLighting(true);
    device->SetLightMap(lightMap);
    device->SetLightMapSource(vertices);
    device->SetTangentSource(Buffer(VB::kFormatTangent));
    SetLights(1, 0, 0);
    SetColors(kPipelineWhite, kPipelineWhite);
    // Every unit starts with a texture, so an empty unit further down proves that setup cleared it
    // and not merely that nobody used it.
    for (uint32_t stage = 0; stage < 8; ++stage)
        context->SetTexture(stage, base->GetDeviceHandleArray(), 0);

    // Only the effect type changes between cases. Type 5 swaps base and effect map, type 1 drops
    // the effect map and type 0 drops both, although the material keeps all its textures. The maps
    // that follow move down to close the gap.
    struct Case
    {
        uint8_t iType;
        std::vector<GFXTexture *> aUnits;
    } const cases[] = {
        {2, {lightMap, base, effect, normal, specular}},
        {5, {lightMap, effect, base, normal, specular}},
        {1, {lightMap, base, normal, specular}},
        {0, {lightMap, normal, specular}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect type " << int(c.iType));
        material->SetTextureEffectType(c.iType);
        ASSERT_TRUE(device->SetupVPU());
        ASSERT_TRUE(device->SetupFPU());
        for (uint32_t u = 0; u < c.aUnits.size(); ++u)
            EXPECT_TRUE(Binds(u, c.aUnits[u])) << "unit " << u;
        for (uint32_t u = uint32_t(c.aUnits.size()); u < 8; ++u)
            EXPECT_EQ(context->GetStage(u).pTexture, nullptr) << "unit " << u << " keeps a texture";
        // The stage count stays at 8 even when only three units are used: unused units are
        // emptied, not cut off.
        EXPECT_EQ(context->GetStageCount(), 8u);
    }
}

// Fragment constants: opacity, intensities, fog (black in additive passes),
// specular power, fresnel colour, and the lights in eye space.
TEST_F(PipelineFixture, FragmentConstantsCarryThePassState)
{
    material->SetEffectMap0Texture(base);
    material->SetEffectMap1Texture(base);
    material->SetTextureEffectType(2);
    material->SetTextureEffectParameter(0, 0.5f);
    material->SetShininess(0.5f);
    material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
    material->SetUseFresnelOpacity(true);
    device->EnablePerPixelLighting(true);
    // The second argument is the weight of the override and the first its target, as the two
    // values computed below show.
    device->SetMaterialOverriddenNormalMapIntensity(0.25f, 0.5f);
    device->SetMaterialOverriddenShininess(1.0f, 0.5f);
    device->EnableFog(true);
    device->SetFogDensity(2.0f, 0.0f, 1.0f);
    device->SetFogColor(GFXColor().SetR8G8B8A8(0xFF8000FFu));
    SetColors(0x80FF00FFu, 0x00FF00FFu, 0x336699CCu, 0.75f);
    SetLights(1, 1, 1);
    // For a directional light this field is a direction and need not have unit length. Setup turns
    // it round and normalises it, so (0, 0, -2) arrives as (0, 0, 1).
    aLights[0].vPosition = Vector3(0.0f, 0.0f, -2.0f);
    aLights[0].oColor = GFXColor().SetR8G8B8A8(0xFF8000FFu);
    aLights[1].vPosition = Vector3(1.0f, 2.0f, 3.0f);
    aLights[1].fInverseRange = 0.5f;
    aLights[2].vPosition = Vector3(0.0f, 0.0f, 0.0f);
    Matrix44 view;
    // A pure translation moves the point lights by -10 along z and leaves the directional light as
    // it is, so each expected value can be worked out by hand.
    view.CreateTranslation(0.0f, 0.0f, -10.0f);
    ASSERT_TRUE(device->SetViewMatrix(view, nullptr));

    auto const constant = [&](uint32_t reg) {
        Ctx::ProgramConstant const &k = context->GetFragmentProgramConstant(reg);
        return std::vector<float>(k.aValues, k.aValues + 4);
    };
    // Values that went through colour bytes are not exact floats, so they are compared within
    // 0.00001. Returning an assertion result prints both vectors on failure. Each side must have
    // four elements.
    auto const near = [](std::vector<float> const &a, std::vector<float> const &b) {
        for (size_t i = 0; i < 4; ++i)
            if (std::fabs(a[i] - b[i]) > 1e-5f)
                return ::testing::AssertionFailure()
                       << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ") is not (" << b[0]
                       << ", " << b[1] << ", " << b[2] << ", " << b[3] << ")";
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(device->SetupVPU());
    ASSERT_TRUE(device->SetupFPU());
    // Intensity 1 moved halfway towards 0.25 gives 0.625. In the same way shininess 127/255 moved
    // halfway towards 1 gives about 0.749, and 128 times that, about 95.87, is the specular power
    // expected in register 3.
    float const l = 0.5f * 0.25f + 0.5f;
    // Shininess 0.5 is kept as the byte 127.
    float const s = 0.5f * (127.0f / 255.0f) + 0.5f;
    EXPECT_TRUE(near(constant(0), {0, 0, 0, 0.75f}));
    EXPECT_TRUE(near(constant(1), {0.5f, -0.5f, 1.0f, l}));
    // Fog colour in the first three values and scaled density in the fourth: 2 times 1.4427 is
    // about 2.885.
    EXPECT_TRUE(near(constant(2), {1.0f, 128.0f / 255.0f, 0.0f, 2.0f * 1.4426950216293335f}));
    EXPECT_TRUE(near(constant(3), {0.0f, 1.0f, 0.0f, 128.0f * s}));
    EXPECT_TRUE(near(constant(4), {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0xCC / 255.0f}));
    // The directional light points along -z: towards it is +z, the half
    // vector too; its colour is modulated by the faded diffuse.
    EXPECT_TRUE(near(constant(5), {0, 0, 1, 0}));
    EXPECT_TRUE(near(constant(6), {0, 0, 1, 0}));
    // Light (1, 128/255, 0) times diffuse (128/255, 1, 0), component by component, gives 128/255
    // twice and then 0.
    EXPECT_TRUE(near(constant(7), {128.0f / 255.0f, 128.0f / 255.0f, 0.0f, 0.0f}));
    // Point lights after it, two registers each, in eye space.
    EXPECT_TRUE(near(constant(8), {1.0f, 2.0f, -7.0f, 0.5f}));
    // This light kept the white that SetLights gives, so its colour is just the faded diffuse.
    EXPECT_TRUE(near(constant(9), {128.0f / 255.0f, 1.0f, 0.0f, 0.5f}));
    // The attenuation-only light follows directly after the point light's two registers, and its
    // origin position becomes -10 along z in eye space.
    EXPECT_TRUE(near(constant(10), {0.0f, 0.0f, -10.0f, 0.0f}));

    device->SetAdditivePass(true);
    ASSERT_TRUE(device->SetupFPU());
    // Only the colour turns black and the density stays. Additive passes are summed in the frame
    // buffer, so a coloured fog would be added again with each pass; black fades the added light
    // and brings in nothing.
    EXPECT_TRUE(near(constant(2), {0.0f, 0.0f, 0.0f, 2.0f * 1.4426950216293335f}));
}

namespace {

// What one fixed-function stage should hold: its texture ('B' base map,
// 'E' effect map, 'L' light map, 'D' dummy texture, '-' none), colour
// operation and arguments, alpha operation and arguments (0: not checked).
struct PipelineStage
{
    // The zero defaults let a row state only what matters: {'B'} checks just the texture, and
    // {'-'} just that the stage is empty.
    char cTexture;
    uint32_t aColor[4] = {};
    uint32_t aAlpha[3] = {};
};

constexpr uint32_t kVC = Ctx::kArgVertexColor, kPrev = Ctx::kArgPrevious, kConst = Ctx::kArgConstant,
                   kTex = Ctx::kArgTexture, kTex0 = Ctx::kArgTexture0, kTex1 = Ctx::kArgTexture1;
constexpr uint32_t kMod = Ctx::kOpModulate, kMod2 = Ctx::kOpModulate2x, kAdd = Ctx::kOpAdd,
                   kLerp = Ctx::kOpInterpolate, kFirst = Ctx::kOpSelectArgument0, kBump = Ctx::kOpBumpEnvMap;

} // namespace

// The fixed-function combiners of each effect type on devices with and
// without the features it needs: the stages set, and the plain base map
// (type 1) where the device cannot serve the type.
TEST_F(PipelineFixture, FixedFunctionCombinersServeOrFallBackToTheBaseMap)
{
    // With both kinds of program off, setup has to express the material through texture stages,
    // which is what this test reads back.
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    GFXTexture *effect = Texture(), *lightMap = Texture();
    GFXTexture *dummy = nullptr;
    // The dummy texture is what a stage shows when it is needed for its arithmetic but has no map
    // of its own, such as the last lighting step of a blend.
    device->GetDummyTexture(dummy);
    VB *colors = Buffer(VB::kFormatC);
    // The five flags describe the device and the light map. iServed is the effect type setup
    // really uses, read from fragment byte 5, which differs from iType when the case falls back.
    struct Case
    {
        char const *sName;
        uint8_t iType;
        uint32_t iUnits;
        bool bCombine, bAdd, bCrossbar, bBump, bLightMap;
        uint8_t iServed;
        std::vector<PipelineStage> aStages;
    };
    // A lit base map doubles vertex colour times texture, and its alpha is the constant colour's
    // alpha times the texture's. Over a light map the vertex colour and the light are added first,
    // and the base stage then multiplies the previous result instead of the vertex colour.
    PipelineStage const litBase = {'B', {kMod2, kVC, kTex, 0}, {kMod, kConst, kTex}};
    PipelineStage const lightStage = {'L', {kAdd, kVC, kTex, 0}, {kFirst, kVC, 0}};
    // Crossbar lets one stage read the textures of both units. With it, a blend does its
    // interpolation in stage 0 and its lighting in stage 1, so two units suffice. Without it,
    // base, blend and lighting take a stage each, and type 3 on two units falls back to the base
    // map, still taking its alpha from the vertex colours.
    std::vector<Case> const cases = {
        {"base map", 1, 4, true, true, false, false, false, 1, {litBase, {'-'}}},
        {"base map over the light map",
         1,
         4,
         true,
         true,
         false,
         false,
         true,
         1,
         {lightStage, {'B', {kMod2, kPrev, kTex, 0}, {kMod, kConst, kTex}}, {'-'}}},
        {"no map",
         0,
         4,
         true,
         true,
         false,
         false,
         false,
         0,
         {{'D', {kMod2, kVC, kTex, 0}, {kMod, kConst, kTex}}}},
        {"vertex-alpha blend on two units without crossbar",
         3,
         2,
         true,
         true,
         false,
         false,
         false,
         1,
         // Drawn as the base map, its alpha from the vertex colours.
         {{'B', {kMod2, kVC, kTex, 0}, {kMod, kConst, kVC}}, {'-'}}},
        {"vertex-alpha blend on three units",
         3,
         3,
         true,
         true,
         false,
         false,
         false,
         3,
         {{'B', {kFirst, kTex, 0, 0}, {kFirst, kTex, 0}},
          {'E', {kLerp, kPrev, kTex, kVC}, {kFirst, kPrev, 0}},
          {'D', {kMod2, kPrev, kVC, 0}, {kMod, kPrev, kConst}}}},
        {"effect-alpha blend with crossbar",
         4,
         2,
         true,
         true,
         true,
         false,
         false,
         4,
         {{'B', {kLerp, kTex1, kTex0, kTex1}, {kFirst, kTex0, 0}},
          {'E', {kMod2, kPrev, kVC, 0}, {kMod, kPrev, kConst}}}},
        {"blends take no light map", 4, 4, true, true, true, false, true, 1, {lightStage}},
        {"additions need the add operation", 6, 4, true, false, true, false, false, 1, {litBase, {'-'}}},
        {"addition with crossbar",
         6,
         4,
         true,
         true,
         true,
         false,
         false,
         6,
         {{'B', {kAdd, kTex0, kTex1, 0}, {kFirst, kTex0, 0}},
          {'E', {kMod2, kPrev, kVC, 0}, {kMod, kPrev, kConst}},
          {'-'}}},
        {"effect map over the light map",
         2,
         3,
         true,
         true,
         false,
         false,
         true,
         2,
         {lightStage,
          {'B', {kMod, kPrev, kTex, 0}, {kMod, kConst, kTex}},
          {'E', {kMod2, kPrev, kTex, 0}, {kFirst, kPrev, 0}}}},
        {"effect map over the light map needs three units",
         2,
         2,
         true,
         true,
         false,
         false,
         true,
         1,
         {lightStage, {'B'}}},
        {"detail map without light map",
         9,
         4,
         true,
         true,
         false,
         false,
         false,
         9,
         {litBase, {'E', {kLerp, kPrev, kTex, kPrev}, {kMod, kPrev, kTex}}, {'-'}}},
        {"bump mapping",
         5,
         4,
         true,
         true,
         false,
         true,
         false,
         5,
         {{'D', {kFirst, kVC, 0, 0}, {kFirst, kConst, 0}},
          {'B', {kMod2, kPrev, kTex, 0}, {kMod, kTex, kPrev}},
          {'E', {kBump, kTex, 0, 0}, {kFirst, kPrev, 0}},
          {'-'}}},
        {"bump mapping needs the bump operation", 5, 4, true, true, false, false, false, 1, {litBase}},
        {"without combiners only the base map, doubled",
         4,
         4,
         false,
         true,
         true,
         false,
         false,
         4,
         {{'B', {kMod2}, {}}, {'-'}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        GFXDeviceCaps &caps = device->GetCaps();
        // The caps are rewritten in full for each case before setup reads them, so the order of
        // the cases does not matter.
        caps.maxTextureUnits = c.iUnits;
        caps.textureEnvCombine = c.bCombine;
        caps.textureEnvModulate2x = 1;
        caps.textureEnvAdd = c.bAdd;
        caps.textureEnvCrossbar = c.bCrossbar;
        caps.envmapBumpmap = c.bBump;
        material->SetTextureEffectType(c.iType);
        material->SetEffectMap0Texture(c.iType != 0 ? base : nullptr);
        // The effect map is present in every case, so a fallback to type 1 comes from the device's
        // limits or the light map and not from a missing texture.
        material->SetEffectMap1Texture(effect);
        material->SetTextureEffectParameter(0, 0.5f);
        // A pre-lit receiver keeps its vertex colours, which blends by
        // vertex alpha need.
        material->SetPreLightingReceiver(true);
        material->SetPreLightingType(c.bLightMap ? GFXMaterial::kPreLightingLightMap
                                                 : GFXMaterial::kPreLightingVertexColors);
        device->SetColorSource(colors);
        device->SetLightMap(c.bLightMap ? lightMap : nullptr);
        device->SetLightMapSource(c.bLightMap ? vertices : nullptr);
        // Stages are filled beforehand so that '-' can only pass if setup emptied the stage.
        for (uint32_t stage = 0; stage < Ctx::kStageCount; ++stage)
            context->SetTexture(stage, base->GetDeviceHandleArray(), 0);
        ASSERT_TRUE(device->SetupVPU());
        ASSERT_TRUE(device->SetupFPU());
        // Checked before the stages: if the served type is wrong, the stage mismatches that follow
        // are only its consequence.
        EXPECT_EQ(device->GetFPUConfig()[5], c.iServed);
        // Stages past the end of the row are not looked at, so a row ends with '-' where clearing
        // the next stage matters.
        for (uint32_t s = 0; s < c.aStages.size(); ++s) {
            PipelineStage const &e = c.aStages[s];
            GFXTexture const *texture = e.cTexture == 'B'   ? base
                                        : e.cTexture == 'E' ? effect
                                        : e.cTexture == 'L' ? lightMap
                                        : e.cTexture == 'D' ? dummy
                                                            : nullptr;
            if (texture == nullptr) {
                EXPECT_EQ(context->GetStage(s).pTexture, nullptr) << "stage " << s << " keeps a texture";
            } else {
                EXPECT_TRUE(Binds(s, texture)) << "stage " << s << " does not show " << e.cTexture;
            }
            // These identifiers run in the order of aColor and aAlpha, operation first and then
            // the arguments, so the same index k serves both the table and the query.
            uint32_t const colorValues[4] = {Ctx::kStageColorOperation, Ctx::kStageColorArgument0,
                                             Ctx::kStageColorArgument1, Ctx::kStageColorArgument2};
            uint32_t const alphaValues[3] = {Ctx::kStageAlphaOperation, Ctx::kStageAlphaArgument0,
                                             Ctx::kStageAlphaArgument1};
            for (int k = 0; k < 4; ++k) {
                if (e.aColor[k] != 0) {
                    EXPECT_EQ(Value(s, colorValues[k]), e.aColor[k])
                        << "stage " << s << " colour value " << k;
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (e.aAlpha[k] != 0) {
                    EXPECT_EQ(Value(s, alphaValues[k]), e.aAlpha[k]) << "stage " << s << " alpha value " << k;
                }
            }
        }
        // The matrix is written only when bump mapping is really served, hence the second
        // condition. It belongs to stage 2, which holds the effect map in that row, and its four
        // values are the effect parameter 0.5 with alternating layout of signs.
        if (c.iType == 5 && c.iServed == 5) {
            float const *bump = context->GetStage(2).aBumpMatrix;
            EXPECT_EQ(std::vector<float>(bump, bump + 4), (std::vector<float>{0.5f, -0.5f, -0.5f, 0.5f}));
        }
        TearDownPass();
    }
    device->GetCaps().maxTextureUnits = 8;
}

// A type the combiners do not know is logged and draws with no stage.
TEST_F(PipelineFixture, UnknownCombinationIsLoggedAndClearsEveryStage)
{
    device->SetUseFragmentPrograms(false);
    device->GetCaps().textureEnvCombine = 1;
    material->SetEffectMap0Texture(base);
    // Type 12 lies above the types 0 to 10 that the compile test goes through, so no combiner
    // set-up matches it.
    material->SetTextureEffectType(12);
    for (uint32_t stage = 0; stage < Ctx::kStageCount; ++stage)
        context->SetTexture(stage, base->GetDeviceHandleArray(), 0);
    // An unknown type is not an error for the caller: setup still returns true and reports the
    // matter only through the log.
    ASSERT_TRUE(device->SetupFPU());
    // The text is matched as the device logs it, spelling included, so changing either side alone
    // fails the test.
    EXPECT_TRUE(Logged('W', "FFP : Material texture combinaison not currently supported"));
    for (uint32_t stage = 0; stage < Ctx::kStageCount; ++stage)
        EXPECT_EQ(context->GetStage(stage).pTexture, nullptr) << "stage " << stage;
    // The constant colour carries the effective opacity.
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateStageConstantColor), 0xFFu);
}

// Every program pair the configurations name for a spread of draw states
// (each effect type, unlit, lit per vertex and per pixel, with plain, mapped
// and fogged materials) compiles on the OpenGL back end; each failure is
// listed with its identifier and the compiler's words.
TEST_F(PipelineFixture, ProgramsTheConfigurationsNameCompileOnOpenGL)
{
    DeviceTest::GLProgramContext gl;
    // An empty string means success. A message that starts with "no display" skips the test, since
    // machines without a screen cannot run it; any other message fails it.
    std::string const error = gl.Open();
    if (error.rfind("no display", 0) == 0)
        GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    gl.UseFor(*device);

    GFXTexture *effect = Texture(), *normal = Texture(), *lightMap = Texture();
    VB *skinned = Buffer(VB::kFormatPNTWI);
    skinned->SetSkinningMaxWeights(2);
    VB *colors = Buffer(VB::kFormatC);
    VB *tangents = Buffer(VB::kFormatTangent);
    Matrix44 joint;
    joint.SetIdentity();
    // Many draw states lead to the same program. Sets keep each identifier once, so every program
    // is compiled a single time.
    std::set<uint64_t> vertexIds, fragmentIds;
    // Eleven effect types, three kinds of lighting and three sets of features give 99 draw states.
    for (uint8_t type = 0; type <= 10; ++type)
        for (int lighting = 0; lighting < 3; ++lighting)
            for (int features = 0; features < 3; ++features) {
                // The reset comes at the start of each round, so no state inherits fog, overrides
                // or sources from the one before it.
                TearDownPass();
                GFXMaterial *fresh = nullptr;
                ASSERT_TRUE(GFXMaterial::Create(&fresh));
                device->SetMaterial(fresh);
                material->Release();
                material = fresh;
                material->SetTextureEffectType(type);
                material->SetEffectMap0Texture(base);
                material->SetEffectMap1Texture(effect);
                if (lighting == 2) {
                    material->SetDynLightingType(GFXMaterial::kDynLightingPerPixel);
                    device->EnablePerPixelLighting(true);
                }
                if (lighting != 0) {
                    // Two directional lights, two point lights of which one is strong, and one
                    // attenuation-only light, so the programs contain code for each kind of light.
                    SetLights(2, 2, 1, 1);
                    SetColors(kPipelineGrey, kPipelineGrey, 0x20202080u, 0.5f);
                }
                device->RemoveAllSkinMatrices();
                if (features == 1) {
                    // Fog, light map, vertex colours and skinning.
                    device->EnableFog(true);
                    device->SetFogDensity(0.1f, 0.0f, 1.0f);
                    device->EnableDistanceFog(true);
                    device->EnableHeightFog(true);
                    device->EnableModulatedFog(true);
                    material->SetPreLightingReceiver(true);
                    material->SetPreLightingType(GFXMaterial::kPreLightingLightMapAndOcclusion);
                    material->SetUseVertexAlphaOpacity(true);
                    device->SetLightMap(lightMap);
                    device->SetLightMapSource(vertices);
                    device->SetColorSource(colors);
                    device->SetVertexSource(skinned);
                    // Eight matrices are well within the limits, so with the weighted source the
                    // vertex program does the skinning.
                    for (int i = 0; i < 8; ++i)
                        device->AddSkinMatrix(&joint);
                } else if (features == 2) {
                    // Normal and specular maps, modifiers, fresnel, outputs.
                    material->SetNormalMapTexture(normal);
                    material->SetSpecularMapTexture(normal);
                    material->SetUseFresnelOpacity(true);
                    material->SetEffectMap0AlphaMode(3);
                    // The modifier has to be created before its getter is used, so a failure stops
                    // the test instead of writing through a missing object.
                    ASSERT_TRUE(material->CreateEffectMap0Modifier());
                    material->GetEffectMap0Modifier()->iTexGenKind = 2;
                    material->GetEffectMap0Modifier()->iAnimatedMask = 1;
                    ASSERT_TRUE(material->CreateEffectMap1Modifier());
                    material->GetEffectMap1Modifier()->iTexGenKind = 5;
                    device->SetTangentSource(tangents);
                    device->EnableEyeSpaceNormalOutputToRT0(true);
                    device->SetMaterialOverriddenNormalMapIntensity(0.5f, 0.5f);
                }
                ASSERT_TRUE(device->SetupVPU());
                ASSERT_TRUE(device->SetupFPU());
                // The identifiers are read after both setups, when the configurations describe
                // this state and not the previous one.
                vertexIds.insert(VertexID());
                fragmentIds.insert(FragmentID());
            }
    TearDownPass();
    device->RemoveAllSkinMatrices();

    std::string failures;
    for (uint64_t id : vertexIds) {
        // The length of the log before compiling marks where this program's messages begin, so a
        // failure quotes only its own warnings.
        size_t const from = Lines().size();
        bool const ok = device->CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramVertex, id);
        GFXHandle const handle = device->GetGenericVertexProgramDeviceID(id);
        // Three signs of failure are accepted: the call returning false, no handle, and the
        // special handle for a failed program. Failures are gathered instead of asserted, so one
        // run lists every broken program.
        if (!ok || handle == 0 || handle == GFXDevice::kProgramFailed)
            failures += "\n  vertex " + std::to_string(id) + DeviceTest::WarningsSince(from);
    }
    for (uint64_t id : fragmentIds) {
        size_t const from = Lines().size();
        bool const ok = device->CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramFragment, id);
        GFXHandle const handle = device->GetGenericFragmentProgramDeviceID(id);
        if (!ok || handle == 0 || handle == GFXDevice::kProgramFailed)
            failures += "\n  fragment " + std::to_string(id) + DeviceTest::WarningsSince(from);
    }
    EXPECT_EQ(failures, "") << vertexIds.size() << " vertex and " << fragmentIds.size()
                            << " fragment programs";
    // These lower bounds guard the test itself. If the states collapsed into a few identifiers, an
    // empty failure list would prove very little.
    EXPECT_GT(vertexIds.size(), 20u);
    EXPECT_GT(fragmentIds.size(), 40u);
    // Programs go while their context is still there.
    device->DestroyLinkedPrograms();
    device->DestroyVertexPrograms();
    device->DestroyFragmentPrograms();
    // The OpenGL context is a local object and is gone before the fixture's TearDown runs, so the
    // device is taken off that driver here, after its programs have been destroyed.
    device->UseProgramsOfDriver(GFXDevice::kDriverNone);
}
