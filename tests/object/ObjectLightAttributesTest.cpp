/*
 * Checks a light's attributes through a real object: how its range follows scaling, how its flag
 * bits change, and how its record reads back under several versions. LightObject supplies the
 * light under test and gives its reference up at the end of the scope. The record test saves
 * through a scratch file helper, loads the bytes into a second light, and compares values or a
 * second save. Records for older versions are assembled field by field, as a save here yields one
 * layout only.
 */
#include "object/attributes/ObjectLightAttributes.h"
#include "ObjectAttributesTestSupport.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

// Holds the one reference that creation gives and releases it when the scope ends. Light()
// dereferences the attributes pointer unchecked, which relies on the object being created as a
// light.
struct LightObject
{
    explicit LightObject(uint32_t id = 1)
        : object(ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeLight, id))
    {
    }
    ~LightObject() { object->Release(); }
    ObjectLightAttributes &Light() { return *object->GetLightAttributes(); }
    Object *object;
};

TEST(ObjectLightAttributes, RangeFollowsTheScaleChainAndMakesThePointBox)
{
    LightObject o;
    ObjectLightAttributes &light = o.Light();
    light.SetType(ObjectLightAttributes::kLightTypePoint);
    light.SetBaseRange(1.5f);
    o.object->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(light.GetRange(), 3.0f);

    Object *parent = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 2);
    Object *grandparent = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 3);
    parent->GetTransform().SetScale(Vector3(3.0f, 3.0f, 3.0f));
    // The uneven scale tells the mean apart from the largest axis: (1 + 2 + 6) / 3 = 3, so the
    // range becomes 1.5 * 2 * 3 * 3 = 27, where the largest axis would give 54.
    grandparent->GetTransform().SetScale(Vector3(1.0f, 2.0f, 6.0f));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(o.object, false));
    EXPECT_FLOAT_EQ(light.GetRange(), 1.5f * 2.0f * 3.0f);
    ASSERT_TRUE(grandparent->GetGroupAttributes()->AddSubObject(parent, false));
    EXPECT_FLOAT_EQ(light.GetRange(), 1.5f * 2.0f * 3.0f * 3.0f);
    grandparent->GetGroupAttributes()->RemoveSubObject(parent, false);

    parent->GetGroupAttributes()->RemoveSubObject(o.object, false);
    // With both groups detached the range is back to 1.5 * 2 = 3. Around (1, 2, 3) the box then
    // reaches 1 - 3 = -2 in x and 3 + 3 = 6 in z.
    o.object->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
    o.object->GetTransform().Update();
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    Box const box = o.object->GetBoundingBox();
    EXPECT_NEAR(box.GetMin().x, -2.0f, 1e-5f);
    EXPECT_NEAR(box.GetMax().z, 6.0f, 1e-5f);

    // A directional light gives no box of its own: the object falls back to
    // the unit cube around its position.
    light.SetType(ObjectLightAttributes::kLightTypeDirectional);
    o.object->InvalidateBoundingVolumes(false);
    o.object->UpdateBoundingVolumes();
    EXPECT_NEAR(o.object->GetBoundingBox().GetMax().z - o.object->GetBoundingBox().GetMin().z, 1.0f, 1e-5f);
    grandparent->Release();
    parent->Release();
}

TEST(ObjectLightAttributes, FlagsScopeAndClamps)
{
    LightObject o;
    ObjectLightAttributes &light = o.Light();
    struct Case
    {
        void (ObjectLightAttributes::*set)();
        uint32_t bits;
        bool (ObjectLightAttributes::*test)() const;
    } const scopes[] = {
        {&ObjectLightAttributes::AffectParentOnly, 0x08, &ObjectLightAttributes::DoAffectParentOnly},
        {&ObjectLightAttributes::AffectGroupOnly, 0x10, &ObjectLightAttributes::DoAffectGroupOnly},
        {&ObjectLightAttributes::AffectGroupAndParentOnly, 0x18,
         &ObjectLightAttributes::DoAffectGroupAndParentOnly},
        {&ObjectLightAttributes::AffectAllObjects, 0x00, &ObjectLightAttributes::DoAffectAllObjects}};
    // The rows run on one light without a reset, so a setter must also clear the bit left by the
    // row before: 0x10 after 0x08 has to read 0x10, not 0x18. The last row leaves both bits clear
    // for the whole-word checks below.
    for (Case const &c : scopes) {
        (light.*c.set)();
        EXPECT_EQ(light.GetFlags() & 0x18u, c.bits);
        EXPECT_TRUE((light.*c.test)());
    }
    light.AffectObjects(false);
    light.AffectTerrain(false);
    // These bits are stored inverted: a set bit means the light leaves that kind alone. Turning
    // objects back on clears 0x40 and leaves 0x80 for terrain.
    EXPECT_EQ(light.GetFlags(), 0xC0u);
    EXPECT_FALSE(light.DoAffectObjects());
    light.AffectObjects(true);
    EXPECT_EQ(light.GetFlags(), 0x80u);

    // Out-of-range values are clamped, not refused: the cutoff stops at 0.01 and negative
    // attenuations become 0.
    light.SetComplexAttenuationCutoff(0.0f);
    light.SetComplexLinearAttenuation(-5.0f);
    light.SetComplexSquareAttenuation(-1.0f);
    EXPECT_FLOAT_EQ(light.GetComplexAttenuationCutoff(), 0.01f);
    EXPECT_EQ(light.GetComplexLinearAttenuation(), 0.0f);
    EXPECT_EQ(light.GetComplexSquareAttenuation(), 0.0f);
}

TEST(ObjectLightAttributes, RecordsOfEachVersion)
{
    TestSupport::AttributeRecordFile scratch;
    LightObject source;
    ObjectLightAttributes &light = source.Light();
    light.SetType(ObjectLightAttributes::kLightTypePoint);
    light.GetClipMask().SetBits(0x0F0F);
    light.SetColor(GFXColor().SetR8G8B8A8(0x11223344u));
    light.SetUseComplexAttenuation(true);
    light.SetSubtractive(true);
    light.SetComplexLinearAttenuation(2.0f);
    light.SetComplexSquareAttenuation(3.0f);
    light.SetComplexAttenuationCutoff(0.5f);
    std::string const bytes = scratch.Save(light);
    {
        LightObject loaded(2);
        ASSERT_TRUE(scratch.Load(loaded.Light(), bytes, 52));
        EXPECT_EQ(scratch.Save(loaded.Light()), bytes);
        EXPECT_EQ(loaded.Light().GetClipMask().GetBits(), 0x0F0Fu);
        EXPECT_FLOAT_EQ(loaded.Light().GetComplexAttenuationCutoff(), 0.5f);
    }

    // Old records built by hand.
    struct Case
    {
        // The version, storedFlags, floats and cutoff shape the record that is written; the
        // remaining fields are what the loaded light must report. Where a float is not stored, the
        // expected value is 1 for linear and 0.01 for the cutoff.
        unsigned char version;
        uint32_t storedFlags;
        bool floats, cutoff;
        uint32_t flags;
        uint16_t clipMask;
        float linear, cutoffValue;
    } const cases[] = {
        {17, 0x020, false, false, 0x004, 0x0001, 1.0f, 0.01f}, // no complex attenuation yet, always active
        {20, 0x020, false, false, 0x000, 0x0001, 1.0f, 0.01f},
        {30, 0x021, true, false, 0x021, 0x0001, 7.0f, 0.01f},
        {45, 0x020, true, false, 0x020, 0x00F0, 7.0f, 0.01f},
        {52, 0x020, true, true, 0x020, 0x00F0, 7.0f, 0.25f},
    };
    for (Case const &c : cases) {
        TestSupport::RecordBytes r;
        r.Begin();
        // Both forms take four bytes, but only from version 45 on do the rows expect the written
        // mask, 0x00F0, to come back.
        if (c.version < 45)
            r.U32(0x00010001u);
        else
            r.U16(1).U16(0x00F0);
        r.U32(0x55667788u).U32(c.storedFlags);
        if (c.floats)
            r.F32(7.0f).F32(8.0f);
        if (c.cutoff)
            r.F32(0.25f);
        r.End();
        LightObject loaded(3);
        ObjectLightAttributes &l = loaded.Light();
        // The cast makes a failure print the version as a number, since an unsigned char would be
        // streamed as a character.
        ASSERT_TRUE(scratch.Load(l, r.String(), c.version)) << int(c.version);
        EXPECT_TRUE(l.IsPoint()) << int(c.version);
        EXPECT_EQ(l.GetFlags(), c.flags) << int(c.version);
        EXPECT_EQ(l.GetClipMask().GetBits(), c.clipMask) << int(c.version);
        EXPECT_EQ(l.GetColor().GetR8G8B8A8(), 0x55667788u) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetComplexLinearAttenuation(), c.linear) << int(c.version);
        EXPECT_FLOAT_EQ(l.GetComplexAttenuationCutoff(), c.cutoffValue) << int(c.version);
    }

    // A dynamic light is stored without complex attenuation, and the live
    // light keeps lighting as before.
    light.SetDynamic(true);
    std::string const dynamic = scratch.Save(light);
    LightObject loaded(4);
    ASSERT_TRUE(scratch.Load(loaded.Light(), dynamic, 52));
    // The live flags 0x821 lose the complex attenuation bit 0x020 in the record, which leaves
    // 0x801.
    EXPECT_EQ(loaded.Light().GetFlags(), 0x801u);
    // The missing 12 bytes are three four-byte floats: linear, square and cutoff.
    EXPECT_EQ(dynamic.size(), bytes.size() - 12);
    EXPECT_EQ(light.GetFlags(), 0x821u);

    LightObject copy(5);
    ASSERT_TRUE(copy.Light().Copy(source.object));
    // Copying is compared in saved form, so this match says nothing about the complex attenuation
    // values, which a dynamic light's record leaves out.
    EXPECT_EQ(scratch.Save(copy.Light()), dynamic);
}

} // namespace
} // namespace Tovarin::EngineCore
