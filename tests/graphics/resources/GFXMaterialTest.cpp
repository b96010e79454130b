/*
 * Tests GFXMaterial: defaults and clamping, linked switches, map slots, blending, modifiers, and
 * the material file format across versions. A hand-written writer, kept apart from
 * GFXMaterial::Save, produces files of a chosen version, which are then loaded through the
 * resource factory from a temporary work folder. This lets loading be checked against known field
 * values and saving against known bytes. The fixture owns one fresh material and a list of further
 * resources, and releases them before the base fixture shuts down. Tests that load by name must
 * write the file, and the textures it names, first.
 */
#include "graphics/resources/GFXMaterial.h"
#include "BufferTestSupport.h"
#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// The fields of a hand-written material file; the writer puts each one only
// in the versions that carry it.
struct MaterialFile
{
    // The default version, 22, is the one whose bytes Save is compared with, so changing it
    // affects those tests as well as the loading ones.
    unsigned char iVersion = 22;
    uint8_t iEffectType = 1;
    float aParameters[4] = {0.5f, 2.0f, 3.0f, 4.0f};
    uint32_t iFlagsA = 0x20;
    uint32_t iFlagsB = 0x101;
    // Packed with red in the highest byte, the same order GetR8G8B8A8 returns.
    uint32_t aColours[4] = {0x01020304, 0x11121314, 0x21222324, 0x31323334};
    float fShininess = 0.75f;
    float fOpacity = 1.0f;
    uint8_t iPriority = 9;
    uint8_t iDepthBias = 3;
    uint8_t iAlphaRef = 17;
    uint8_t iSurfaceID = 5;
    float fEmission = 0.25f;
    uint8_t iAddressing = 1;
    uint8_t iFiltering = 2;
    // Texture, clip or movie names in the order of the map slots. The file stores no count, so the
    // bits in iFlagsA must announce exactly the names listed here.
    std::vector<std::string> aNames;
    // Wave bases of a modifier record in file order: offset U, offset V,
    // scale U, scale V, rotation.
    std::vector<std::vector<float>> aModifiers;
    uint32_t iFresnel = 0x40506070;
};

// Writes the highest byte first by shifting, so the order in the file does not depend on the byte
// order of the machine: 0x40506070 becomes 40 50 60 70.
void PutMaterialColour(File &file, uint32_t rgba)
{
    file << uint8_t(rgba >> 24) << uint8_t(rgba >> 16) << uint8_t(rgba >> 8) << uint8_t(rgba);
}

// Each version test below marks where a field enters the format or changes its form. The order of
// the statements is the file layout, so a field moved here shifts everything read after it.
void WriteMaterialFile(File &file, MaterialFile const &m)
{
    unsigned char const v = m.iVersion;
    file << String("NcX") << v;
    // Versions before 6 carry a 32-bit zero in place of the effect type, so iEffectType is not
    // written for them.
    if (v < 6)
        file << uint32_t(0);
    else {
        // Versions 6 and 7 count effect types from 0, so type 1 is stored as 0. The type must be
        // at least 1 for them, as 0 would wrap to 255.
        file << uint8_t(v < 8 ? m.iEffectType - 1 : m.iEffectType);
        if (v >= 14)
            file << m.aParameters[0] << m.aParameters[1] << m.aParameters[2] << m.aParameters[3];
    }
    file << m.iFlagsA;
    if (v >= 20)
        file << m.iFlagsB;
    for (uint32_t c : m.aColours)
        PutMaterialColour(file, c);
    // Both factors are floats up to version 11 and single bytes from 12 on. The cast cuts off the
    // fraction: 0.75 * 255 = 191.25 is stored as 191.
    if (v < 12)
        file << m.fShininess << m.fOpacity;
    else
        file << uint8_t(m.fShininess * 255) << uint8_t(m.fOpacity * 255);
    // The conditions are nested because each later field implies the earlier ones. The surface ID
    // came in one version after the emission factor yet precedes it in the file.
    if (v >= 11) {
        file << m.iPriority;
        if (v >= 12)
            file << m.iDepthBias;
        if (v >= 15)
            file << m.iAlphaRef;
        if (v >= 16) {
            if (v >= 17)
                file << m.iSurfaceID;
            file << m.fEmission;
        }
    }
    if (v >= 4)
        file << m.iAddressing << m.iFiltering;
    for (std::string const &name : m.aNames)
        file << String(name.c_str());
    // Like the names, modifier records come without a count and need matching bits in iFlagsA.
    if (v >= 7) {
        for (std::vector<float> const &bases : m.aModifiers) {
            // The fixed bytes 2 and 1 are the values a loaded modifier shows as iTexGenKind and
            // iAnimatedMask.
            if (v >= 9)
                file << uint8_t(2);
            if (v >= 10)
                file << uint8_t(1);
            // One wave takes 20 bytes: two single bytes, a 16-bit value and four floats. Of these
            // only the base, the first float, varies.
            for (float base : bases)
                file << uint8_t(0) << uint8_t(0) << uint16_t(0) << base << 0.0f << 0.0f << 0.0f;
        }
        if (v >= 18)
            PutMaterialColour(file, m.iFresnel);
    }
}

// Gives each test its own work folder and a device that reports multitexturing and fragment
// programs, so loading does not skip maps for lack of support unless a test turns a capability
// off.
class MaterialTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        BufferFixture::SetUp();
        // The trailing slash matters, since paths are built by plain string joining.
        sWork = oFolder / "work/";
        kernel->SetWorkPath(String(sWork.c_str()));
        SetTextureCaps();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.multitexture = 1;
        caps.fragmentPrograms = 1;
        ASSERT_TRUE(GFXMaterial::Create(&pMaterial));
    }
    // Materials and held resources go before the base fixture is torn down, because releasing them
    // afterwards would happen without the kernel and device that SetUp relied on.
    void TearDown() override
    {
        pMaterial->Release();
        for (Resource *r : aHeld)
            r->Release();
        BufferFixture::TearDown();
    }

    // Creates the folder on demand. The argument needs its own trailing slash, as callers append a
    // file name to the result.
    std::string Dir(char const *folder)
    {
        std::string dir = sWork + "Resources/" + folder;
        std::filesystem::create_directories(dir);
        return dir;
    }
    // A failed ASSERT in here leaves just this function. The test carries on and normally fails
    // again when it loads the file.
    static void Write(std::string const &path, std::function<void(File &)> const &write)
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        write(file);
        ASSERT_TRUE(file.Close());
    }
    // A 2 x 2 texture file, with alpha when `alpha`.
    void PutTexture(char const *name, bool alpha)
    {
        // Three or four bytes per pixel decide whether the loaded texture has an alpha channel;
        // the pixel values play no part.
        uint32_t const bytes = alpha ? 4 : 3;
        std::vector<unsigned char> pixels(4 * bytes, 0x80);
        ASSERT_TRUE(ImageUtils::WriteTGA((Dir("Textures/") + name + ".tga").c_str(), 2, 2, bytes,
                                         pixels.data(), false, false));
    }
    // Looks a resource up by name, without folder or extension. The result goes into aHeld and is
    // released in TearDown, so tests must not release it. The cast is unchecked: T has to match
    // the type passed.
    template <class T> T *Get(Resource::Type type, char const *name)
    {
        Resource *r = kernel->GetResourceFactory()->GetResource(type, String(name));
        EXPECT_NE(r, nullptr) << name;
        if (r != nullptr)
            aHeld.push_back(r);
        return static_cast<T *>(r);
    }
    // The name serves as both file name and resource name, so each file in a test needs its own.
    GFXMaterial *LoadFile(char const *name, MaterialFile const &m)
    {
        Write(Dir("Materials/") + name + ".mat", [&](File &file) { WriteMaterialFile(file, m); });
        return Get<GFXMaterial>(Resource::kTypeMaterial, name);
    }

    std::string sWork;
    GFXMaterial *pMaterial = nullptr;
    // Holds one reference per entry, released once each. Anything a test creates itself and pushes
    // here is handed over the same way.
    std::vector<Resource *> aHeld;
};

TEST_F(MaterialTest, ANewMaterialHasItsDefaultsAndFactorsClamp)
{
    GFXMaterial const &m = *pMaterial;
    EXPECT_TRUE(m.UseDepthWrite());
    EXPECT_TRUE(m.UseDepthTest());
    EXPECT_TRUE(m.UseZShellForTransparency());
    EXPECT_FALSE(m.UseAlphaTest());
    EXPECT_EQ(m.GetTextureEffectType(), 1);
    EXPECT_EQ(m.GetTextureFilteringMode(), 1);
    EXPECT_EQ(m.GetPriority(), 127);
    EXPECT_EQ(m.GetShininessByte(), 128);
    EXPECT_EQ(m.GetOpacity(), 1.0f);
    EXPECT_EQ(m.GetDynLightingType(), GFXMaterial::kDynLightingPerVertex);
    EXPECT_EQ(m.GetEffectMap0Type(), GFXMaterial::kMapTypeTexture);
    EXPECT_FALSE(m.HasEffectMap0Texture());
    EXPECT_EQ(m.GetAmbient().GetR8G8B8A8(), 0x3F3F3FFFu);
    EXPECT_EQ(m.GetDiffuse().GetR8G8B8A8(), 0x7F7F7FFFu);

    // Opacity is kept as a byte with the fraction cut off, so 0.5 * 255 = 127.5 becomes 127 and
    // reads back as 127 / 255. Depth bias is kept as a whole number from 0 to 10, so 4.5 becomes 4
    // and 12.7 becomes 10.
    struct
    {
        float fOpacity;
        uint8_t iOpacity;
        float fDepthBias;
        float fStoredDepthBias;
    } const cases[] = {
        {1.5f, 255, 12.7f, 10.0f},
        {0.5f, 127, 4.5f, 4.0f},
        {-1.0f, 0, -1.0f, 0.0f},
        // Not a number becomes 0; huge values the nearest end.
        {std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {1e30f, 255, 1e30f, 10.0f},
        {-std::numeric_limits<float>::infinity(), 0, -1e30f, 0.0f}};
    for (auto const &c : cases) {
        pMaterial->SetOpacity(c.fOpacity);
        pMaterial->SetDepthBias(c.fDepthBias);
        EXPECT_EQ(pMaterial->GetOpacityByte(), c.iOpacity) << c.fOpacity;
        EXPECT_EQ(pMaterial->GetOpacity(), c.iOpacity / 255.0f) << c.fOpacity;
        EXPECT_EQ(pMaterial->GetDepthBias(), c.fStoredDepthBias) << c.fDepthBias;
    }
}

TEST_F(MaterialTest, SwitchesThatMoveTogether)
{
    // The inverse switch depends on the plain one: turning the inverse on brings the plain one
    // with it, and turning the plain one off clears the inverse.
    pMaterial->SetUseFresnelInvOpacity(true);
    EXPECT_TRUE(pMaterial->UseFresnelOpacity());
    pMaterial->SetUseFresnelOpacity(false);
    EXPECT_FALSE(pMaterial->UseFresnelInvOpacity());

    pMaterial->SetDynLightingType(GFXMaterial::kDynLightingPerPixelSharp);
    EXPECT_TRUE(pMaterial->UseSharpDynLighting());
    EXPECT_TRUE(pMaterial->UsePerPixelDynLighting());
    // An unknown type is ignored and the earlier choice stays, unlike the factors, which are
    // clamped.
    pMaterial->SetDynLightingType(7);
    EXPECT_EQ(pMaterial->GetDynLightingType(), GFXMaterial::kDynLightingPerPixelSharp);

    pMaterial->SetPreLightingReceiver(true);
    // The type is spread over separate switches and put together again from them by the getter, so
    // both directions are checked.
    pMaterial->SetPreLightingType(GFXMaterial::kPreLightingLightMapAndOcclusion);
    EXPECT_TRUE(pMaterial->UseLightMap());
    EXPECT_TRUE(pMaterial->UseAmbientOcclusionMap());
    EXPECT_FALSE(pMaterial->UseVertexColor());
    EXPECT_EQ(pMaterial->GetPreLightingType(), GFXMaterial::kPreLightingLightMapAndOcclusion);
}

TEST_F(MaterialTest, MapSlotsHoldOneKindAndOneReference)
{
    PutTexture("Alpha", true);
    auto *texture = Get<GFXTexture>(Resource::kTypeTexture, "Alpha");
    GFXTextureClip *clip = nullptr;
    MOVMovie *movie = nullptr;
    ASSERT_TRUE(GFXTextureClip::Create(&clip));
    ASSERT_TRUE(MOVMovie::Create(&movie));
    // From here TearDown owns the reference made by Create. That is the single one left in the
    // counts of 1 below, once the material has let go.
    aHeld.push_back(clip);
    aHeld.push_back(movie);
    ASSERT_TRUE(clip->AddTexture(texture));

    pMaterial->SetEffectMap0Texture(texture);
    // Counted after the first assignment, so it includes the material's reference. Setting the
    // same texture again must leave the count alone.
    uint32_t const held = texture->GetRefCount();
    pMaterial->SetEffectMap0Texture(texture);
    EXPECT_EQ(texture->GetRefCount(), held);

    pMaterial->SetEffectMap0Movie(movie);
    EXPECT_EQ(texture->GetRefCount(), held - 1);
    EXPECT_EQ(pMaterial->GetEffectMap0Type(), GFXMaterial::kMapTypeMovie);
    pMaterial->SetEffectMap0TextureClip(clip);
    EXPECT_EQ(movie->GetRefCount(), 1u);
    EXPECT_FALSE(pMaterial->HasEffectMap0Movie());
    // Of the three bits in the mask only bit 17, the texture clip, may remain; a leftover bit
    // would make the slot claim two kinds at once.
    EXPECT_EQ(pMaterial->GetFlagsA() & ((1u << 17) | (1u << 27) | 1u), 1u << 17);
    // The clip has a single texture, so at time 0 the slot gives that one.
    EXPECT_EQ(pMaterial->GetEffectMap0Texture(0.0f), texture);

    pMaterial->SetEffectMap0UseFramebuffer(true);
    EXPECT_EQ(pMaterial->GetEffectMap0Type(), GFXMaterial::kMapTypeFramebuffer);
    // A framebuffer slot counts as having a texture although the getter returns null, so code that
    // asks HasEffectMap0Texture must still check the pointer.
    EXPECT_TRUE(pMaterial->HasEffectMap0Texture());
    EXPECT_EQ(pMaterial->GetEffectMap0Texture(0.0f), nullptr);
    EXPECT_EQ(clip->GetRefCount(), 1u);

    pMaterial->SetNormalMapTextureClip(clip);
    EXPECT_TRUE(pMaterial->NeedsTangentSpace());
    EXPECT_EQ(pMaterial->GetNormalMapTexture(), texture);
    ResourceRefList refs;
    // Effect map 0 now uses the framebuffer, so the one texture found is reached through the clip
    // in the normal map slot.
    EXPECT_TRUE(pMaterial->SearchReferencedResources(Resource::kTypeTexture, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].GetType(), Resource::kTypeTexture);
}

TEST_F(MaterialTest, BlendingFollowsOpacityAlphaAndSwitches)
{
    PutTexture("Alpha", true);
    PutTexture("Solid", false);
    auto *alpha = Get<GFXTexture>(Resource::kTypeTexture, "Alpha");
    auto *solid = Get<GFXTexture>(Resource::kTypeTexture, "Solid");
    ASSERT_TRUE(alpha->HasAlphaChannel());
    struct
    {
        char const *sName;
        GFXTexture *pTexture;
        uint8_t iEffectType;
        uint8_t iAlphaMode;
        float fOpacity;
        bool bAdditive;
        bool bBlended;
    } const cases[] = {
        {"opaque, effect 0, texture with alpha", alpha, 0, 0, 1.0f, false, false},
        {"effect 1, alpha mode 0, texture with alpha", alpha, 1, 0, 1.0f, false, true},
        {"alpha mode 1", alpha, 1, 1, 1.0f, false, false},
        {"no alpha channel", solid, 1, 0, 1.0f, false, false},
        {"translucent", solid, 1, 0, 0.99f, false, true},
        {"additive", nullptr, 1, 0, 1.0f, true, true},
    };
    // All five settings are written for each case, so nothing carries over from the one before.
    for (auto const &c : cases) {
        pMaterial->SetEffectMap0Texture(c.pTexture);
        pMaterial->SetTextureEffectType(c.iEffectType);
        pMaterial->SetEffectMap0AlphaMode(c.iAlphaMode);
        // 0.99 * 255 = 252.45 is stored as 252, below 255, which already makes the material
        // translucent.
        pMaterial->SetOpacity(c.fOpacity);
        pMaterial->SetUseAdditiveBlending(c.bAdditive);
        EXPECT_EQ(pMaterial->UseColorOrAlphaBlending(), c.bBlended) << c.sName;
    }
}

TEST_F(MaterialTest, OnlyNeutralModifiersAreDropped)
{
    // A freshly created modifier changes nothing, so optimizing removes it. One scale base of 2 is
    // enough to keep it.
    ASSERT_TRUE(pMaterial->CreateEffectMap0Modifier());
    pMaterial->OptimizeEffectMap0Modifier();
    EXPECT_FALSE(pMaterial->HasEffectMap0Modifier());
    ASSERT_TRUE(pMaterial->CreateEffectMap0Modifier());
    pMaterial->GetEffectMap0Modifier()->oScaleU.SetBase(2.0f);
    pMaterial->OptimizeEffectMap0Modifier();
    EXPECT_TRUE(pMaterial->HasEffectMap0Modifier());
    ASSERT_TRUE(pMaterial->CreateEffectMap1Modifier());
    pMaterial->GetEffectMap1Modifier()->iTexGenKind = 7;
    EXPECT_TRUE(pMaterial->UseLocalSpaceTexGen());
}

TEST_F(MaterialTest, SaveThenLoadGivesAnEqualMaterial)
{
    PutTexture("Alpha", true);
    PutTexture("Solid", false);
    GFXMaterial *saved = LoadFile("Saved", MaterialFile{});
    ASSERT_NE(saved, nullptr);
    saved->SetEffectMap0Texture(Get<GFXTexture>(Resource::kTypeTexture, "Alpha"));
    saved->SetSpecularMapTexture(Get<GFXTexture>(Resource::kTypeTexture, "Solid"));
    saved->SetDiffuse(GFXColor().SetR8G8B8A8(0x10203040));
    saved->SetFresnel(GFXColor().SetR8G8B8A8(0x05060708));
    saved->SetShininess(0.3f);
    saved->SetAlphaRef(0.6f);
    saved->SetDepthBias(4);
    saved->SetSurfaceID(12);
    saved->SetTextureEffectParameter(2, 0.125f);
    saved->SetPreLightingEmissionFactor(3.5f);
    saved->SetUseDepthTest(false);
    saved->SetUseOutline(true);
    // A neutral modifier is dropped before the flags are written.
    ASSERT_TRUE(saved->CreateEffectMap1Modifier());

    std::string const path = Dir("Materials/") + "Other.mat";
    // Save changes the material as well as writing it: the neutral modifier is gone afterwards.
    // Both sides therefore lack it when they are compared.
    ASSERT_TRUE(saved->Save(String(path.c_str())));
    EXPECT_FALSE(saved->HasEffectMap1Modifier());
    GFXMaterial *loaded = Get<GFXMaterial>(Resource::kTypeMaterial, "Other");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Compare(saved));
    // A difference in a single field must be noticed, otherwise the equality above would prove
    // little.
    loaded->SetSurfaceID(13);
    EXPECT_FALSE(loaded->Compare(saved));
    EXPECT_FALSE(loaded->Compare(nullptr));
}

TEST_F(MaterialTest, OlderFilesGetTheirFixUps)
{
    // Loaded values that differ from the defaults of MaterialFile show a fix-up or a field the
    // version lacks. The depth bias is 0 before version 12, which introduced it. Parameter 0 is 1
    // in version 11, which stores no parameters, and in version 18 for effect 2, while effect 5
    // keeps its 0.5.
    struct
    {
        char const *sName;
        unsigned char iVersion;
        uint8_t iEffectType;
        uint8_t iLoadedEffectType;
        float fParameter0;
        uint8_t iShininess;
        float fDepthBias;
        bool bDepthWrite, bAlphaTest, bDepthTest;
    } const cases[] = {
        // Version 7 counts effect types from 0 and resets parameter 0.
        {"v6", 6, 1, 1, 1.0f, 191, 0, true, true, true},
        {"v7", 7, 1, 1, 1.0f, 191, 0, true, true, true},
        {"v11", 11, 2, 2, 1.0f, 191, 0, true, true, true},
        {"v18 effect 5", 18, 5, 5, 0.5f, 191, 3, false, true, true},
        {"v18 effect 2", 18, 2, 2, 1.0f, 191, 3, false, true, true},
        {"v21", 21, 2, 2, 0.5f, 191, 3, false, false, true},
        {"v22", 22, 2, 2, 0.5f, 191, 3, false, false, false},
    };
    for (auto const &c : cases) {
        MaterialFile f;
        f.iVersion = c.iVersion;
        f.iEffectType = c.iEffectType;
        // With both flag words at zero, a switch that loads as on was turned on by the loader
        // because of the version. Depth write is forced on up to version 11, alpha test up to 18
        // and depth test up to 21 among the versions tried.
        f.iFlagsA = 0;
        f.iFlagsB = 0;
        GFXMaterial *m = LoadFile(c.sName, f);
        ASSERT_NE(m, nullptr) << c.sName;
        EXPECT_EQ(m->GetTextureEffectType(), c.iLoadedEffectType) << c.sName;
        EXPECT_EQ(m->GetTextureEffectParameter(0), c.fParameter0) << c.sName;
        EXPECT_EQ(m->GetShininessByte(), c.iShininess) << c.sName;
        EXPECT_EQ(m->GetDepthBias(), c.fDepthBias) << c.sName;
        EXPECT_EQ(m->UseDepthWrite(), c.bDepthWrite) << c.sName;
        EXPECT_EQ(m->UseAlphaTest(), c.bAlphaTest) << c.sName;
        EXPECT_EQ(m->UseDepthTest(), c.bDepthTest) << c.sName;
    }
}

TEST_F(MaterialTest, ModifiersAndReferencesFollowTheFileOrder)
{
    PutTexture("Alpha", true);
    PutTexture("Solid", false);
    Write(Dir("TextureClips/") + "Clip.txc",
          [](File &file) { file << String("NcX") << uint8_t(2) << uint32_t(1) << String("Solid") << 1.0f; });

    // Effect map 0: texture and clip bits both set, only the clip is listed.
    MaterialFile f;
    // Bit 0 announces a texture for effect map 0 and bit 17 a clip. Bits 1 and 8 between them
    // bring in effect map 1 and the modifier.
    f.iFlagsA = 0x20 | 1u | (1u << 17) | (1u << 1) | (1u << 8);
    // The clip takes the first name and effect map 1 the second. Were the texture bit also to
    // consume a name, "Alpha" would land in the wrong slot.
    f.aNames = {"Clip", "Alpha"};
    // Five different bases, so two waves read in the wrong order cannot go unnoticed.
    f.aModifiers = {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}};
    GFXMaterial *m = LoadFile("Ordered", f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetEffectMap0Type(), GFXMaterial::kMapTypeTextureClip);
    ASSERT_NE(m->GetEffectMap0Texture(0.0f), nullptr);
    ASSERT_NE(m->GetEffectMap1Texture(0.0f), nullptr);
    EXPECT_STREQ(m->GetEffectMap0Texture(0.0f)->GetName().GetBuffer(), "Solid");
    EXPECT_STREQ(m->GetEffectMap1Texture(0.0f)->GetName().GetBuffer(), "Alpha");
    TextureMappingModifier const *mod = m->GetEffectMap0Modifier();
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->iTexGenKind, 2);
    EXPECT_EQ(mod->iAnimatedMask, 1);
    EXPECT_EQ(mod->oOffsetU.GetBase(), 0.1f);
    EXPECT_EQ(mod->oOffsetV.GetBase(), 0.2f);
    EXPECT_EQ(mod->oScaleU.GetBase(), 0.3f);
    EXPECT_EQ(mod->oScaleV.GetBase(), 0.4f);
    EXPECT_EQ(mod->oRotation.GetBase(), 0.5f);
    EXPECT_EQ(m->GetFresnel().GetR8G8B8A8(), 0x40506070u);

    // Written back, the file is the same bytes apart from the texture bit
    // of effect map 0, which the slot no longer carries.
    std::string const copy = Dir("Materials/") + "Copy.mat";
    ASSERT_TRUE(m->Save(String(copy.c_str())));
    MaterialFile expected = f;
    // Clears bit 0 alone; the other fields, names and modifier must come back unchanged.
    expected.iFlagsA &= ~1u;
    std::string const reference = Dir("Materials/") + "Reference.mat";
    Write(reference, [&](File &file) { WriteMaterialFile(file, expected); });
    EXPECT_EQ(FileTestSupport::ReadAll(copy), FileTestSupport::ReadAll(reference));

    // Without multitexturing effect map 1 stays empty, with a warning.
    device->GetCaps().multitexture = 0;
    Lines().clear();
    ASSERT_TRUE(m->Reload());
    EXPECT_FALSE(m->HasEffectMap1Texture());
    EXPECT_TRUE(Logged('W', "Did not load texture 'Alpha' (multitexture not supported)"));
}

// A material inside a pack folder names its textures without the pack,
// which its loader puts in front again: saving what was loaded keeps every
// byte.
TEST_F(MaterialTest, AMaterialInAPackSavesItsTextureNamesWithoutThePack)
{
    // Spelled out in full because Dir builds folders only under the main Resources folder, not
    // inside a pack.
    std::filesystem::create_directories(sWork + "Pack/Resources/Textures");
    std::filesystem::create_directories(sWork + "Pack/Resources/Materials");
    // 2 x 2 pixels of 3 bytes make 12.
    std::vector<unsigned char> pixels(12, 0x80);
    ASSERT_TRUE(ImageUtils::WriteTGA((sWork + "Pack/Resources/Textures/Solid.tga").c_str(), 2, 2, 3,
                                     pixels.data(), false, false));
    MaterialFile f;
    f.iFlagsA = 0x20 | 1u;
    f.aNames = {"Solid"};
    std::string const path = sWork + "Pack/Resources/Materials/Mat.mat";
    Write(path, [&](File &file) { WriteMaterialFile(file, f); });
    // Read before loading, because Save below writes over this same file.
    std::string const original = FileTestSupport::ReadAll(path);

    // The part before the slash selects the pack folder; Resources and Materials are left out of
    // the name.
    GFXMaterial *m = Get<GFXMaterial>(Resource::kTypeMaterial, "Pack/Mat");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->GetEffectMap0Texture(0.0f), nullptr);
    // In memory the texture has its full name, "Pack/Solid". Save has to take the pack off again,
    // or the file would hold a longer name and the next load would put the pack in front twice.
    EXPECT_STREQ(m->GetEffectMap0Texture(0.0f)->GetName().GetBuffer(), "Pack/Solid");
    ASSERT_TRUE(m->Save(String(path.c_str())));
    EXPECT_EQ(FileTestSupport::ReadAll(path), original);
}

} // namespace
} // namespace Tovarin::EngineCore
