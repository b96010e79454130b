/*
 * Checks the attributes carried by a reflector object: their defaults, the box and plane derived
 * from the owner's transform, counted render maps, copying, resource search and stored records.
 * Each test reaches the attributes through ReflectorObject, which creates the owner and releases
 * it at the end of its scope. The record tests assemble bytes by hand, load them under a chosen
 * version number and read the outcome back through the getters. Reflection and refraction settings
 * come in pairs, so many tests give the two sides different values to show up a mix-up.
 */
#include "object/attributes/ObjectReflectorAttributes.h"
#include "LogLineRecorder.h"
#include "ObjectAttributesTestSupport.h"
#include "files/ResourceRef.h"
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "graphics/resources/GFXRenderMap.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"

#include <gtest/gtest.h>

namespace Tovarin::EngineCore {
namespace {

// Holds the reference that creation gives and drops it in the destructor, so the attributes stay
// reachable only while this wrapper is in scope.
struct ReflectorObject
{
    explicit ReflectorObject(uint32_t id)
        : object(ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeReflector, id))
    {
    }
    ~ReflectorObject() { object->Release(); }
    // Dereferences without a check, which relies on an object created as kTypeReflector having
    // these attributes from the start.
    ObjectReflectorAttributes &Attributes() const { return *object->GetReflectorAttributes(); }
    Object *object;
};

GFXColor ReflectorColor(uint32_t rgba)
{
    GFXColor color;
    color.SetR8G8B8A8(rgba);
    return color;
}

TEST(ObjectReflectorAttributes, Defaults)
{
    ReflectorObject o(1);
    ObjectReflectorAttributes const &r = o.Attributes();
    EXPECT_EQ(r.GetFlags(), 0u);
    for (float v : {r.GetReflectionClipMax(), r.GetRefractionClipMax(), r.GetReflectionPlaneDistanceMax(),
                    r.GetRefractionPlaneDistanceMax()})
        EXPECT_EQ(v, 1000.0f);
    for (GFXColor const &c : {r.GetReflectionClearColor(), r.GetRefractionClearColor(),
                              r.GetReflectionFogColor(), r.GetRefractionFogColor()})
        EXPECT_EQ(c.GetR8G8B8A8(), 0x000000FFu);
    EXPECT_EQ(r.GetReflectionHeightFogDensityFactor(), 1.0f);
    EXPECT_EQ(r.GetRefractionHeightFogDensityFactor(), 1.0f);
    EXPECT_EQ(r.GetReflectionRenderMap(), nullptr);
}

TEST(ObjectReflectorAttributes, FogFlags)
{
    ReflectorObject o(1);
    ObjectReflectorAttributes &r = o.Attributes();
    r.SetRefractionUseHeightFog(true);
    r.SetReflectionUseDistanceFog(true);
    // Together with the second check this pins two bits. Refraction height fog is the only setting
    // on in both, and 0x2 the only bit in both, so the other bit here, 0x4, is reflection distance
    // fog.
    EXPECT_EQ(r.GetFlags(), 0x2u | 0x4u);
    EXPECT_TRUE(r.GetRefractionUseHeightFog());
    EXPECT_FALSE(r.GetReflectionUseHeightFog());
    // Clearing one setting must leave the others alone: 0x4 goes while 0x2 stays.
    r.SetReflectionUseDistanceFog(false);
    r.SetRefractionUseDistanceFog(true);
    r.SetReflectionUseHeightFog(true);
    EXPECT_EQ(r.GetFlags(), 0x1u | 0x2u | 0x8u);
}

TEST(ObjectReflectorAttributes, BoxFromTheOwnersScale)
{
    struct Case
    {
        char const *what;
        Vector3 scale, translation;
        Vector3 min, max;
    };
    // The half extents are the squares of the owner's scale: 2 gives 4 and 3 gives 9. Z stays flat
    // whatever its scale. The moved case adds the translation, so x runs from 5 - 1 = 4 to 5 + 1 =
    // 6 and both z bounds are 2.
    Case const cases[] = {
        {"scale (2, 3, 1) at the origin", {2, 3, 1}, {0, 0, 0}, {-4, -9, 0}, {4, 9, 0}},
        {"unit scale moved", {1, 1, 1}, {5, -1, 2}, {4, -2, 2}, {6, 0, 2}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ReflectorObject o(1);
        o.object->GetTransform().SetScale(c.scale);
        o.object->GetTransform().SetTranslation(c.translation, Transform::kSpaceGlobal);
        // The volumes are invalidated and then updated after the last transform change, so that
        // the box read below belongs to this scale and translation.
        o.object->InvalidateBoundingVolumes(false);
        o.object->UpdateBoundingVolumes();
        Box const box = o.object->GetBoundingBox();
        // Reads x, y and z by index from the address of x, so it depends on Vector3 storing the
        // three floats in a row.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&box.GetMin().x)[k], (&c.min.x)[k], 1e-4f) << k;
            EXPECT_NEAR((&box.GetMax().x)[k], (&c.max.x)[k], 1e-4f) << k;
        }
    }
}

TEST(ObjectReflectorAttributes, PlaneFacesAgainstTheOwnersZAxis)
{
    struct Case
    {
        char const *what;
        float angleX;
        Vector3 normal;
    };
    // Turned so that Z points down, the plane's normal points up, and the
    // other way round.
    Case const cases[] = {
        {"no rotation", 0.0f, {0, 0, -1}},
        {"Z down", -Math::kHalfPi, {0, 1, 0}},
        {"Z up", Math::kHalfPi, {0, -1, 0}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        ReflectorObject o(1);
        Quaternion q;
        q.SetAngles(c.angleX, 0.0f, 0.0f);
        o.object->GetTransform().SetRotation(q, Transform::kSpaceGlobal);
        // An offset away from the origin gives the distance check something to detect: a plane
        // left at the origin would be 3 away from this point without rotation and 2 away in the
        // two turned cases.
        o.object->GetTransform().SetTranslation(Vector3(0.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
        Plane const plane = o.Attributes().GetPlane();
        // A quarter turn in floats does not give exact zeros, hence a tolerance for each
        // component.
        EXPECT_NEAR(plane.GetNormal().x, c.normal.x, 1e-5f);
        EXPECT_NEAR(plane.GetNormal().y, c.normal.y, 1e-5f);
        EXPECT_NEAR(plane.GetNormal().z, c.normal.z, 1e-5f);
        // The owner's position lies on the plane.
        EXPECT_NEAR(plane.ComputePointDistance(Vector3(0.0f, 2.0f, 3.0f)), 0.0f, 1e-5f);
    }
}

TEST(ObjectReflectorAttributes, RenderMapsAreCounted)
{
    ReflectorObject o(1);
    ObjectReflectorAttributes &r = o.Attributes();
    GFXRenderMap *first = nullptr;
    GFXRenderMap *second = nullptr;
    ASSERT_TRUE(GFXRenderMap::Create(&first));
    ASSERT_TRUE(GFXRenderMap::Create(&second));
    // Creation left one reference, held by the test. The first call adds one, and setting the same
    // map again must not add another, so the count is 2.
    r.SetReflectionRenderMap(first);
    r.SetReflectionRenderMap(first);
    EXPECT_EQ(first->GetRefCount(), 2u);
    // Each slot counts for itself, so one map in both slots is held twice on top of the test's own
    // reference.
    r.SetRefractionRenderMap(first);
    EXPECT_EQ(first->GetRefCount(), 3u);
    r.SetReflectionRenderMap(second);
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    {
        // The inner scope destroys the copy before the next count: second goes from 2 to 3 when
        // copied and must return to 2 once the copy's owner is gone.
        ReflectorObject copy(2);
        ASSERT_TRUE(copy.Attributes().Copy(o.object));
        EXPECT_EQ(copy.Attributes().GetReflectionRenderMap(), second);
        EXPECT_EQ(second->GetRefCount(), 3u);
    }
    EXPECT_EQ(second->GetRefCount(), 2u);
    r.SetRefractionRenderMap(nullptr);
    EXPECT_EQ(first->GetRefCount(), 1u);
    // Only the test's own references are given up here. The reflection slot still holds second
    // until o is destroyed at the end of the test.
    first->Release();
    second->Release();
}

TEST(ObjectReflectorAttributes, CopyTakesEveryValue)
{
    ReflectorObject source(1);
    ObjectReflectorAttributes &s = source.Attributes();
    // The four limits all differ from each other and from the default of 1000, so a value that was
    // skipped or copied into the wrong field shows up.
    s.SetReflectionClipMax(10.0f);
    s.SetRefractionClipMax(20.0f);
    s.SetReflectionPlaneDistanceMax(30.0f);
    s.SetRefractionPlaneDistanceMax(40.0f);
    s.SetReflectionFogColor(ReflectorColor(0x01020304u));
    s.SetRefractionClearColor(ReflectorColor(0x05060708u));
    s.SetRefractionFogDensity(0.5f);
    s.SetReflectionHeightFogDensityFactor(2.0f);
    s.SetRefractionDistanceFogStart(7.0f);
    s.SetRefractionUseDistanceFog(true);
    ReflectorObject copy(2);
    ObjectReflectorAttributes &c = copy.Attributes();
    ASSERT_TRUE(c.Copy(source.object));
    EXPECT_EQ(c.GetReflectionClipMax(), 10.0f);
    EXPECT_EQ(c.GetRefractionClipMax(), 20.0f);
    EXPECT_EQ(c.GetReflectionPlaneDistanceMax(), 30.0f);
    EXPECT_EQ(c.GetRefractionPlaneDistanceMax(), 40.0f);
    EXPECT_EQ(c.GetReflectionFogColor().GetR8G8B8A8(), 0x01020304u);
    EXPECT_EQ(c.GetRefractionClearColor().GetR8G8B8A8(), 0x05060708u);
    EXPECT_EQ(c.GetRefractionFogDensity(), 0.5f);
    EXPECT_EQ(c.GetReflectionHeightFogDensityFactor(), 2.0f);
    EXPECT_EQ(c.GetRefractionDistanceFogStart(), 7.0f);
    EXPECT_TRUE(c.GetRefractionUseDistanceFog());
    // A source without the kind changes nothing.
    ReflectorObject plain(3);
    Object *dummy = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 4);
    // Copy returns true here too, so its result does not tell whether any value was taken. The
    // clip of 20 from the earlier copy must survive.
    EXPECT_TRUE(c.Copy(dummy));
    EXPECT_EQ(c.GetRefractionClipMax(), 20.0f);
    dummy->Release();
}

TEST(ObjectReflectorAttributes, SearchListsEachRenderMapOnce)
{
    ReflectorObject o(1);
    ObjectReflectorAttributes &r = o.Attributes();
    GFXRenderMap *map = nullptr;
    ASSERT_TRUE(GFXRenderMap::Create(&map));
    r.SetReflectionRenderMap(map);
    r.SetRefractionRenderMap(map);
    ResourceRefList refs;
    // A search for another type must leave the list empty, since the count of 1 below covers both
    // searches.
    EXPECT_FALSE(r.SearchReferencedResources(Resource::kTypeTexture, refs, false, false));
    EXPECT_TRUE(r.SearchReferencedResources(Resource::kTypeRenderMap, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0], ResourceRef(static_cast<unsigned char>(Resource::kTypeRenderMap), map->GetName()));
    // The result tells whether something was added, not whether something matched: the map fits
    // kTypeAny but is already in the list.
    EXPECT_FALSE(r.SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    map->Release();
}

// The record as stored by each version: what older records lack keeps its
// default, or the reflection clip for the refraction one.
TEST(ObjectReflectorAttributes, Records)
{
    TestSupport::AttributeRecordFile scratch;
    struct Case
    {
        unsigned char version;
        float refractionClip;
        uint32_t fogColor;
        float fogDensity;
        uint32_t flags;
        float heightFog;
    };
    // The versions sit around the points where the layout grows: 27 is below 28, 30 lies between
    // 28 and 32, and 32 and 34 are the first with their new fields. Only 52 is also saved again.
    Case const cases[] = {
        {27, 250.0f, 0x000000FFu, 0.0f, 0, 0.0f},    {30, 250.0f, 0x000000FFu, 0.0f, 0, 0.0f},
        {32, 300.0f, 0x0A0B0C0Du, 0.25f, 0, 0.0f},   {34, 300.0f, 0x0A0B0C0Du, 0.25f, 0x5, 3.0f},
        {52, 300.0f, 0x0A0B0C0Du, 0.25f, 0x5, 3.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.version));
        TestSupport::RecordBytes b;
        b.Begin().F32(250.0f);
        // The refraction clip, four colours and two densities arrive together at version 32. Every
        // value in a pair differs, so the expected 0x0A0B0C0D and 0.25 show that the refraction
        // fog colour is the fourth colour and the refraction density the second.
        if (c.version >= 32)
            b.F32(300.0f)
                .U32(0x11111111u)
                .U32(0x22222222u)
                .U32(0x33333333u)
                .U32(0x0A0B0C0Du)
                .F32(0.5f)
                .F32(0.25f);
        b.Str("");
        // Records before version 28 hold one string, later ones two. An extra or absent string
        // would shift every field after it.
        if (c.version >= 28)
            b.Str("");
        // The flags and two height values close the record from version 34 on. The refraction
        // level is the last one, 3; older records leave it at 0.
        if (c.version >= 34)
            b.U32(0x5).F32(2.0f).F32(3.0f);
        b.End();
        ReflectorObject o(1);
        ObjectReflectorAttributes &r = o.Attributes();
        ASSERT_TRUE(scratch.Load(r, b.String(), c.version));
        EXPECT_EQ(r.GetReflectionClipMax(), 250.0f);
        EXPECT_EQ(r.GetRefractionClipMax(), c.refractionClip);
        EXPECT_EQ(r.GetRefractionFogColor().GetR8G8B8A8(), c.fogColor);
        EXPECT_EQ(r.GetRefractionFogDensity(), c.fogDensity);
        EXPECT_EQ(r.GetReflectionRenderMap(), nullptr);
        EXPECT_EQ(r.GetFlags(), c.flags);
        EXPECT_EQ(r.GetRefractionHeightFogLevel(), c.heightFog);
        // The current form reads back to the same bytes.
        if (c.version == 52) {
            // Saving writes the current layout, so only a record already in that layout can match
            // byte for byte.
            EXPECT_EQ(scratch.Save(r), b.String());
        }
    }
}

// A render map that cannot be found is named in a warning and left unset;
// the record goes on after it.
TEST(ObjectReflectorAttributes, MissingRenderMap)
{
    TestSupport::AttributeRecordFile scratch;
    // Recording has to begin before the load, because the warning is logged while the record is
    // read.
    TestSupport::LogLineRecorder::Start();
    TestSupport::RecordBytes b;
    b.Begin().F32(100.0f).F32(200.0f).U32(1).U32(2).U32(3).U32(4).F32(0.0f).F32(0.0f);
    b.Str("Nowhere/Mirror").Str("").U32(0x2).F32(1.0f).F32(-4.0f).End();
    ReflectorObject o(1);
    ObjectReflectorAttributes &r = o.Attributes();
    ASSERT_TRUE(scratch.Load(r, b.String(), 52));
    // Looks through all recorded lines for an exact match of level, category and text, so other
    // log output does not disturb the test.
    bool warned = false;
    for (auto const &line : TestSupport::LogLineRecorder::Lines())
        warned = warned || (line.level == 'W' && line.category == 3 &&
                            line.text == "Could not load render map : 'Nowhere/Mirror'");
    TestSupport::LogLineRecorder::Stop();
    EXPECT_TRUE(warned);
    EXPECT_EQ(r.GetReflectionRenderMap(), nullptr);
    // The flags and the level of -4 are stored after both names, so they come out right only if
    // the reader consumed the names in full despite the failed lookup.
    EXPECT_EQ(r.GetFlags(), 0x2u);
    EXPECT_EQ(r.GetRefractionHeightFogLevel(), -4.0f);
}

} // namespace
} // namespace Tovarin::EngineCore
