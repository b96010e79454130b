/*
 * Checks that particle systems and polygon trails keep their setter limits, load from files of
 * several versions, and save what they hold. The fixture points the kernel at a temporary folder;
 * a test puts hand-built bytes there, asks the resource factory for the object by name, and
 * compares getters, log lines or saved bytes. SystemBody holds the particle layout, which grows
 * row by row with the version, and many literals in it are the numbers the tests expect later.
 * Objects from Create or the factory carry a reference that the test gives back with Release.
 */
#include "graphics/resources/GFXParticleSystem.h"
#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"
#include "object/ObjectRecordBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace Tovarin::EngineCore::KernelTest {
namespace {

using TestSupport::RecordBytes;

// A work path with particle system and trail folders; files are written
// by the engine's own writers or byte by byte.
class EffectFiles : public KernelFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next line already uses the kernel.
        KernelFixture::SetUp();
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        // The placeholder files are there for their folders: loads look in these places, and the
        // round-trip test saves into two of them.
        oFolder.Put("Resources/Particles/.keep");
        oFolder.Put("Resources/Trails/.keep");
        oFolder.Put("Resources/Textures/.keep");
    }

    // Returns a null pointer when the load fails, as the cut file below shows. System and Trail
    // cast the result without a check, so the type passed here must match the cast; the caller
    // releases what it gets.
    Resource *Get(Resource::Type type, char const *name)
    {
        return kernel->GetResourceFactory()->GetResource(type, String(name));
    }
    GFXParticleSystem *System(char const *name)
    {
        return static_cast<GFXParticleSystem *>(Get(Resource::kTypeParticleSystem, name));
    }
    GFXPolygonTrail *Trail(char const *name)
    {
        return static_cast<GFXPolygonTrail *>(Get(Resource::kTypePolygonTrail, name));
    }

    // A particle system body up to the version's last row; every field but
    // the emitter type and the rotation speed keeps a recognisable value.
    static RecordBytes SystemBody(uint8_t version, uint32_t flags, uint8_t emitterType, uint8_t rotationSpeed)
    {
        RecordBytes b;
        b.Str("NcP").U8(version).U32(flags).U8(emitterType);
        // The three emitter parameters; the 3.0 comes back as GetEmitterParam(1). Older files lack
        // this row, so the loader has to derive the parameters from the emitter type.
        if (version >= 3)
            b.F32(0.25f).F32(3.0f).F32(0.0f);
        // The largest particle count, stored in 16 bits.
        b.U16(200);
        for (uint8_t byte : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110})
            b.U8(byte);
        // Four colours that differ in their last byte, so a wrong index shows: colour 2 is
        // 0x11223344 + 2 = 0x11223346.
        for (int i = 0; i < 4; ++i)
            b.U32(0x11223344u + uint32_t(i));
        // Four sizes, 0.5, 1.5, 2.5 and 3.5; GetParticleSize3 must give the last one.
        for (int i = 0; i < 4; ++i)
            b.F32(float(i) + 0.5f);
        b.Str("");
        // The particle scale. A file without this row keeps the default of 1.0, which is why the
        // value here is a different one.
        if (version >= 4)
            b.F32(2.0f);
        if (version >= 5)
            b.U8(7).U8(rotationSpeed).U8(9);
        if (version >= 6)
            b.U8(200);
        if (version >= 7)
            b.U8(33);
        if (version >= 8)
            b.F32(4.0f);
        if (version >= 9)
            b.F32(1.5f);
        // The texture sheet's row count comes first: a version 13 file must report 2 rows, not 3.
        if (version >= 10)
            b.U8(2).U8(3);
        // Read back as a fraction of 255, so 44 becomes 44 / 255.
        if (version >= 11)
            b.U8(44);
        // The middle value is the initial delay of the generation, and a negative one is kept as
        // it is.
        if (version >= 12)
            b.F32(6.0f).F32(-1.0f).F32(2.5f);
        // The aspect ratio. Versions 14 and 17 add no row of their own here, so a version 14 body
        // differs from a version 13 one in its version byte alone.
        if (version >= 13)
            b.F32(1.25f);
        if (version >= 15)
            b.Vec3(0.0f, 0.0f, 1.0f);
        if (version >= 16)
            b.F32(5.0f);
        return b;
    }

    // Opened in binary mode so that no line-end translation changes the bytes that the round-trip
    // test compares.
    std::string Read(char const *name) const
    {
        std::ifstream in(oFolder.Path() + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // GoogleTest builds a new fixture object for each test, so files put here by one test are not
    // seen by the next.
    TestSupport::TempFolder oFolder;
};

TEST_F(EffectFiles, ParticleSystemDefaultsAndSetterRules)
{
    GFXParticleSystem *system = nullptr;
    ASSERT_TRUE(GFXParticleSystem::Create(&system));
    // The fraction is kept in a byte, so the default is 128 / 255, a little over one half.
    EXPECT_FLOAT_EQ(system->GetParticleInitialyAlive(), 128.0f / 255.0f);
    EXPECT_EQ(system->GetParticleGravity(), 0.0f);
    EXPECT_TRUE(system->UseSystemAutoStart());
    EXPECT_TRUE(system->UseSystemDepthTest());
    EXPECT_FALSE(system->UseParticleTextureSheet());
    EXPECT_EQ(system->GetParticleColor1().GetR8G8B8A8(), 0xFF2222FFu);

    // Gravity is clamped to -1..1 and kept as a signed byte scaled by 127. -2.0 becomes -1.0 and
    // so -127; 0.5 gives 63.5, which is truncated to 63.
    system->SetParticleGravity(-2.0f);
    EXPECT_EQ(system->GetParticleGravityByte(), -127);
    EXPECT_EQ(system->GetParticleGravity(), -1.0f);
    system->SetParticleGravity(0.5f);
    EXPECT_EQ(system->GetParticleGravityByte(), 63);
    // A life time of 7 already lies at or past the top of the byte's range, so it is stored as
    // 255.
    system->SetParticleLifeTime(7.0f);
    EXPECT_EQ(system->GetParticleLifeTimeByte(), 255);

    // One input goes through three setters with different limits: scale 0.1 to 32, aspect ratio
    // 0.01 to 100, softness 0 to 32. For example, 40 is cut to 32 as a scale and as a softness but
    // stays 40 as an aspect ratio.
    struct
    {
        float fIn, fScale, fAspect, fSoftness;
    } const clamps[] = {{0.05f, 0.1f, 0.05f, 0.05f},
                        {40.0f, 32.0f, 40.0f, 32.0f},
                        {0.0f, 0.1f, 0.01f, 0.0f},
                        {-3.0f, 0.1f, 0.01f, 0.0f},
                        {200.0f, 32.0f, 100.0f, 32.0f}};
    for (auto const &c : clamps) {
        system->SetParticleScale(c.fIn);
        system->SetParticleAspectRatio(c.fIn);
        system->SetParticleSoftness(c.fIn);
        EXPECT_EQ(system->GetParticleScale(), c.fScale) << c.fIn;
        EXPECT_EQ(system->GetParticleAspectRatio(), c.fAspect) << c.fIn;
        EXPECT_EQ(system->GetParticleSoftness(), c.fSoftness) << c.fIn;
    }
    system->SetParticleGenerationDuration(-1.0f);
    EXPECT_EQ(system->GetParticleGenerationDuration(), 0.0f);
    // Setting two columns is enough to turn the texture sheet on; the row count is not touched.
    system->SetParticleTextureSheetColumnCount(2);
    EXPECT_TRUE(system->UseParticleTextureSheet());
    // The axis is normalised when set: (0, 3, 4) has length 5, so z becomes 4 / 5 = 0.8.
    system->SetSystemCustomAxis(Vector3(0.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(system->GetCustomAxis().z, 0.8f);

    // Additive and modulate blending exclude each other, and the one set last wins. The test tries
    // both orders, since each setter has to clear the other's switch.
    system->SetParticleUseAdditiveBlending(true);
    system->SetParticleUseModulateBlending(true);
    EXPECT_FALSE(system->UseParticleAdditiveBlending());
    system->SetParticleUseAdditiveBlending(true);
    EXPECT_FALSE(system->UseParticleModulateBlending());
    system->Release();
}

// Old files: missing rows keep the defaults, emitter parameters come from
// the shape, and the switches added later are set as older players had them.
TEST_F(EffectFiles, OldParticleSystemFilesGetTheirFixUps)
{
    oFolder.Put("Resources/Particles/v1.par",
                SystemBody(1, 0x0, GFXParticleSystem::kEmitterCone, 0).String());
    oFolder.Put("Resources/Particles/v2.par",
                SystemBody(2, 0x0, GFXParticleSystem::kEmitterDisc, 0).String());
    oFolder.Put("Resources/Particles/v13.par", SystemBody(13, 0x0, 0, 10).String());
    oFolder.Put("Resources/Particles/v14.par", SystemBody(14, 0x0, 0, 10).String());
    oFolder.Put("Resources/Particles/v16.par", SystemBody(16, 0x1, 0, 0).String());

    // Version 2 has no emitter row, so both parameters come from the disc shape: -pi / 2 and 50.
    GFXParticleSystem *v2 = System("v2");
    ASSERT_NE(v2, nullptr);
    EXPECT_FLOAT_EQ(v2->GetEmitterParam(0), -Math::kPi / 2.0f);
    EXPECT_EQ(v2->GetEmitterParam(1), 50.0f);
    EXPECT_FALSE(v2->UseSystemAutoStart()) << "only files before version 2 start on their own";
    GFXParticleSystem *v1 = System("v1");
    ASSERT_NE(v1, nullptr);
    // The flag word in the file is 0, so the auto start seen here comes from the version fix-up
    // and not from a stored bit.
    EXPECT_TRUE(v1->UseSystemAutoStart());
    // The cone's derived angle is pi / 8, that is 22.5 degrees in radians.
    EXPECT_FLOAT_EQ(v1->GetEmitterParam(0), 0.3926991f);
    v1->Release();
    // Again the flag word is 0: depth testing is switched on by the loader for this old version.
    EXPECT_TRUE(v2->UseSystemDepthTest());
    EXPECT_EQ(v2->GetParticleMaxCount(), 200);
    EXPECT_EQ(v2->GetParticleScale(), 1.0f) << "no scale row before version 4";
    EXPECT_EQ(v2->GetParticleSize3(), 3.5f);
    EXPECT_EQ(v2->GetParticleColor2().GetR8G8B8A8(), 0x11223346u);

    GFXParticleSystem *v13 = System("v13");
    ASSERT_NE(v13, nullptr);
    // v13 and v14 hold the same bytes after the version byte, rotation speed 10 included. Random
    // initial orientation, on here and off for v14 below, therefore hangs on the version alone.
    EXPECT_TRUE(v13->UseRandomInitialOrientation());
    EXPECT_FALSE(v13->UseSystemAutoStart());
    EXPECT_EQ(v13->GetParticleAspectRatio(), 1.25f);
    // From version 3 on the stored parameter is used: this is the 3.0 of the file, not a value
    // derived from the shape.
    EXPECT_EQ(v13->GetEmitterParam(1), 3.0f);
    EXPECT_EQ(v13->GetParticleTextureSheetRowCount(), 2);
    EXPECT_EQ(v13->GetParticleGenerationInitialDelay(), -1.0f);
    GFXParticleSystem *v14 = System("v14");
    ASSERT_NE(v14, nullptr);
    EXPECT_FALSE(v14->UseRandomInitialOrientation());
    GFXParticleSystem *v16 = System("v16");
    ASSERT_NE(v16, nullptr);
    EXPECT_TRUE(v16->UseSystemDepthTest());
    // The flag word 0x1 reads back as additive blending, while depth testing is on here just as it
    // was for v2 with a flag word of 0.
    EXPECT_TRUE(v16->UseParticleAdditiveBlending());
    EXPECT_EQ(v16->GetMaxVelocityScale(), 5.0f);
    EXPECT_EQ(v16->GetCustomAxis().z, 1.0f);

    // v1 is left out because it was released above; a second release would give back a reference
    // the test no longer holds.
    for (GFXParticleSystem *s : {v2, v13, v14, v16})
        s->Release();

    // A body cut short fails with a warning naming the file.
    RecordBytes cut = SystemBody(17, 0, 0, 0);
    // Cutting six bytes removes the last four-byte float and half of the axis component before it,
    // so the body ends in the middle of a value.
    std::string bytes = cut.String();
    oFolder.Put("Resources/Particles/cut.par", bytes.substr(0, bytes.size() - 6));
    EXPECT_EQ(System("cut"), nullptr);
    EXPECT_EQ(CountLines('W', LogCategory::kLoadSave,
                         "Particle system file 'cut' is shorter than its version says"),
              1);
}

// Saved systems and trails load back equal, and save to the same bytes.
TEST_F(EffectFiles, SaveThenLoadRoundTrips)
{
    // A version 17 body is accepted with the rows up to version 16. The edits below then touch
    // fields of several kinds: an enum, a float, a signed byte, a flag and a colour.
    oFolder.Put("Resources/Particles/Sparks.par", SystemBody(17, 0, 0, 0).String());
    GFXParticleSystem *sparks = System("Sparks");
    ASSERT_NE(sparks, nullptr);
    sparks->SetEmitterType(GFXParticleSystem::kEmitterSphere);
    sparks->SetEmitterParam(2, 9.0f);
    sparks->SetParticleFriction(-0.5f);
    sparks->SetSystemUseAutoIdle(true);
    sparks->SetParticleColor3(GFXColor().SetR8G8B8A8(0x01020304u));
    ASSERT_TRUE(sparks->Save(String("")));
    // Taken after the edits and the save, so the later comparison sets one output of the writer
    // against another, not against the hand-built body.
    std::string const first = Read("Resources/Particles/Sparks.par");
    // The test gives up its reference before it asks for the name again, so that the next request
    // is met from the saved file and not from the edited object.
    sparks->Release();

    GFXParticleSystem *back = System("Sparks");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetEmitterType(), GFXParticleSystem::kEmitterSphere);
    EXPECT_EQ(back->GetEmitterParam(2), 9.0f);
    // -0.5 x 127 is -63.5, truncated to -63, so the friction comes back as -63 / 127, about
    // -0.496.
    EXPECT_FLOAT_EQ(back->GetParticleFriction(), -63.0f / 127.0f);
    EXPECT_TRUE(back->UseSystemAutoIdle());
    EXPECT_EQ(back->GetParticleColor3().GetR8G8B8A8(), 0x01020304u);
    // This field was not edited: the 44 of the hand-built body has to survive the load, the save
    // and the second load.
    EXPECT_EQ(back->GetParticleCustomForceRandom(), 44.0f / 255.0f);
    ASSERT_TRUE(back->Save(String("")));
    // Rounding must not add up: the values cut to bytes on the first trip have to give the same
    // bytes on the second.
    EXPECT_EQ(Read("Resources/Particles/Sparks.par"), first);
    back->Release();

    oFolder.Put("Resources/Trails/Ribbon.tra", RecordBytes()
                                                   .Str("NcP")
                                                   .U8(1)
                                                   .U32(0x105)
                                                   .U16(12)
                                                   .F32(2.5f)
                                                   .U8(64)
                                                   .F32(0.05f)
                                                   .U32(0xFF0000FFu)
                                                   .U32(0x00FF0080u)
                                                   .U32(0x0000FF00u)
                                                   .F32(0.75f)
                                                   .Str("")
                                                   .String());
    GFXPolygonTrail *ribbon = Trail("Ribbon");
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->GetSegmentMaxCount(), 12);
    EXPECT_EQ(ribbon->GetSegmentLifeTime(), 2.5f);
    // The middle time is a fraction in a byte: 64 / 255 is about 0.25 of the life time.
    EXPECT_FLOAT_EQ(ribbon->GetSegmentMiddleTime(), 64.0f / 255.0f);
    EXPECT_TRUE(ribbon->UseAdditiveBlending() && ribbon->UseAutoStart() && !ribbon->UseTextureWrapping());
    // 0x105 sets bits 0, 2 and 8. The whole word is kept, not just the bits with a getter, or the
    // byte comparison below would fail.
    EXPECT_EQ(ribbon->GetFlags(), 0x105u) << "unknown bits are kept";
    EXPECT_EQ(ribbon->GetSegmentMiddleColor().GetR8G8B8A8(), 0x00FF0080u);
    // Read before the save, so here the hand-written layout itself is compared with the writer's
    // output; a changed field order or width shows up at once.
    std::string const trailBytes = Read("Resources/Trails/Ribbon.tra");
    ASSERT_TRUE(ribbon->Save(String("")));
    EXPECT_EQ(Read("Resources/Trails/Ribbon.tra"), trailBytes);
    ribbon->Release();
}

// Textures named in the files: an empty name keeps the texture set before
// loading; a missing one clears it (a trail also warns); searches report it.
TEST_F(EffectFiles, TexturesNamedByTheFiles)
{
    // Serves as a recognisable texture to hang on trails; the tests on it compare pointers and
    // reference counts, not pixels.
    GFXTexture *flame = static_cast<GFXTexture *>(Get(Resource::kTypeTexture, "Flame"));
    ASSERT_NE(flame, nullptr) << "a texture without a file is still made";

    GFXPolygonTrail *trail = nullptr;
    ASSERT_TRUE(GFXPolygonTrail::Create(&trail));
    EXPECT_EQ(trail->GetSegmentMaxCount(), 32);
    EXPECT_EQ(trail->GetSegmentLifeTime(), 1.0f);
    EXPECT_EQ(trail->GetSegmentGenerationStep(), 0.1f);
    EXPECT_FLOAT_EQ(trail->GetSegmentMiddleTime(), 127.0f / 255.0f);
    EXPECT_EQ(trail->GetFlags(), 0u);
    trail->Release();

    // Builds trail files that are alike except for the texture name, so differences between Keep
    // and Lost come from that name.
    auto trailFile = [](char const *texture) {
        return RecordBytes()
            .Str("NcP")
            .U8(1)
            .U32(0)
            .U16(8)
            .F32(1.0f)
            .U8(127)
            .F32(0.1f)
            .U32(0)
            .U32(0)
            .U32(0)
            .F32(0.0f)
            .Str(texture)
            .String();
    };
    oFolder.Put("Resources/Trails/Keep.tra", trailFile(""));
    oFolder.Put("Resources/Trails/Lost.tra", trailFile("Nowhere/Gone"));
    GFXPolygonTrail *keep = Trail("Keep");
    ASSERT_NE(keep, nullptr);
    keep->SetTexture(flame);
    ASSERT_TRUE(keep->Load());
    EXPECT_EQ(keep->GetTexture(), flame);
    // Reload drops the texture first; the empty name then leaves none.
    ASSERT_TRUE(keep->Reload());
    EXPECT_EQ(keep->GetTexture(), nullptr);
    keep->SetTexture(flame);
    // The three searches share one list. The second asks for a type the trail does hold, yet must
    // return false with the list still at one entry: the result tells of a new entry, not of a
    // match. The mesh search finds nothing to add.
    ResourceRefList refs;
    EXPECT_TRUE(keep->SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    EXPECT_FALSE(keep->SearchReferencedResources(Resource::kTypeTexture, refs, false, false));
    EXPECT_FALSE(keep->SearchReferencedResources(Resource::kTypeMesh, refs, false, false));
    EXPECT_EQ(refs.GetCount(), 1u);

    // A texture whose file is missing is still made (empty, with the
    // texture's own warning): the trail holds it and loads.
    GFXPolygonTrail *lost = Trail("Lost");
    ASSERT_NE(lost, nullptr) << "a missing texture does not fail the load";
    ASSERT_NE(lost->GetTexture(), nullptr);
    EXPECT_EQ(lost->GetTexture()->GetWidth(), 0);
    EXPECT_EQ(CountLines('W', LogCategory::kLoadSave, "Could not load texture : 'Nowhere/Gone'"), 1);

    // At this point both the test and the trail hold the flame. Setting it again must leave the
    // count alone, or the trail would later give back fewer references than it took.
    uint32_t const before = flame->GetRefCount();
    keep->SetTexture(flame);
    EXPECT_EQ(flame->GetRefCount(), before) << "setting the same texture takes no second reference";
    keep->Release();
    // Releasing the trail destroys it, and that gives back its one reference to the flame; the
    // test's own reference keeps the flame readable here until the last line.
    EXPECT_EQ(flame->GetRefCount(), before - 1);
    lost->Release();
    flame->Release();
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
