#include "tests/scriptapi/native/NativeShapeFixture.h"

#include "devices/MOVMovie.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXTexture.h"
#include "object/ObjectFactory.h"
#include "scriptapi/ops/MeshOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace AINativeAPI_ShapeTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeShapeFixtureSupport;
using NativeObjectFixtureSupport::HandleOf;
using NativeObjectFixtureSupport::ObjectId::getTranslation;

using NativeShapeMesh = NativeShapeFixture;
using NativeShapeSkeleton = NativeShapeFixture;
using NativeShapeMaterial = NativeShapeFixture;
using NativeLaterCallbacks = NativeShapeFixture;

std::string NativeShapeTriple(KVRX::AIVariable const *r)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.4g %.4g %.4g", double(r[0].GetNumberValue()),
                  double(r[1].GetNumberValue()), double(r[2].GetNumberValue()));
    return text;
}

// ---------------------------------------------------------------------------
// The mesh

// A runtime mesh turns an object without shape attributes into a shape
// with an empty mesh; setMesh takes only mesh handles, and the shape's own
// mesh again answers true.
TEST_F(NativeShapeMesh, RuntimeMeshesAndSetMesh)
{
    Object *plain = AddObject();
    Record const o = H(plain);
    ASSERT_EQ(Call(ShapeId::createRuntimeMesh, {o}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    auto *mesh = static_cast<GFXMesh *>(
        pStack->GetTemporaryHandle(HandleOf(aResults[0]))->GetObject());
    EXPECT_NE(plain->GetShapeAttributes(), nullptr);
    EXPECT_EQ(Instance(plain)->GetMesh(), mesh);
    EXPECT_EQ(mesh->GetSubsetCount(), 0u);
    Record const hMesh = aResults[0];

    // getMesh answers the same mesh; no object answers nil.
    ASSERT_EQ(Call(ShapeId::getMesh, {o}), 1);
    EXPECT_EQ(pStack->GetTemporaryHandle(HandleOf(aResults[0]))->GetObject(), mesh);
    ASSERT_EQ(Call(ShapeId::createRuntimeMesh, {Nil(), true}), 1);
    EXPECT_TRUE(aResults[0].IsNil());

    // The second object is given the first one's mesh; an object handle in
    // the mesh's place is no mesh.
    Object *other = AddShape(NewMesh(2));
    Record const p = H(other);
    ASSERT_EQ(Call(ShapeId::setMesh, {p, o}), 1);
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    EXPECT_NE(Instance(other)->GetMesh(), mesh);
    ASSERT_EQ(Call(ShapeId::setMesh, {p, hMesh}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(Instance(other)->GetMesh(), mesh);
    ASSERT_EQ(Call(ShapeId::setMesh, {p, hMesh}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());

    // Cloning copies the subsets; one argument never clones.
    Object *third = AddShape(NewMesh(3));
    Record const t = H(third);
    Call(ShapeId::createRuntimeMesh, {t, true});
    EXPECT_EQ(Instance(third)->GetMesh()->GetSubsetCount(), 3u);
    Call(ShapeId::createRuntimeMesh, {t});
    EXPECT_EQ(Instance(third)->GetMesh()->GetSubsetCount(), 0u);
}

// Mesh handles hold no reference: a mesh replaced on the only object
// showing it is destroyed, and every handle on it, whichever callback made
// it, then names nothing; setMesh with one changes nothing.
TEST_F(NativeShapeMesh, HandlesOnADestroyedMeshNameNothing)
{
    constexpr unsigned int meshGetSubsetCount = 0x173F69C0u;
    constexpr unsigned int meshAddSubset = 0x170A22F8u;
    constexpr unsigned int meshGetResourceHandle = 0xC1022106u;
    Object *shown = AddObject();
    Object *other = AddShape(NewMesh(2));
    Record const o = H(shown);
    ASSERT_EQ(Call(ShapeId::createRuntimeMesh, {o}), 1);
    Record const made = aResults[0];
    ASSERT_EQ(Call(ShapeId::getMesh, {o}), 1);
    Record const got = aResults[0];
    std::string const name = Instance(shown)->GetMesh()->GetName().GetBuffer();
    ASSERT_EQ(Call(meshGetResourceHandle, {Record(name.c_str())}), 1);
    Record const named = aResults[0];
    ASSERT_EQ(Call(meshAddSubset, {made}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    ASSERT_EQ(Call(meshGetSubsetCount, {named}), 1);
    EXPECT_EQ(N(0), 1.0f);

    Call(ShapeId::createRuntimeMesh, {o});
    for (Record const &stale : {made, got, named}) {
        ASSERT_EQ(Call(meshGetSubsetCount, {stale}), 1);
        EXPECT_EQ(N(0), 0.0f);
        ASSERT_EQ(Call(meshAddSubset, {stale}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
        ASSERT_EQ(Call(ShapeId::setMesh, {H(other), stale}), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue());
    }
    EXPECT_EQ(Instance(other)->GetMesh()->GetSubsetCount(), 2u);
    EXPECT_EQ(Instance(shown)->GetMesh()->GetSubsetCount(), 0u);
}

// Opacity goes through a byte; counts are numbers; names are texts, "" for
// no shape.
TEST_F(NativeShapeMesh, OpacityCountsAndNames)
{
    GFXMesh *mesh = NewMesh(1);
    Object *shape = AddShape(mesh);
    Record const o = H(shape);
    MeshOps::CreateSubsetVertexBuffer(mesh, 0, 6);
    Call(ShapeId::setMeshOpacity, {o, 0.5f});
    ASSERT_EQ(Call(ShapeId::getMeshOpacity, {o}), 1);
    EXPECT_FLOAT_EQ(N(0), 127.0f / 255.0f);
    Call(ShapeId::setMeshOpacity, {o, 3.0f});
    Call(ShapeId::getMeshOpacity, {o});
    EXPECT_FLOAT_EQ(N(0), 1.0f);
    ASSERT_EQ(Call(ShapeId::getMeshTriangleCount, {o}), 1);
    EXPECT_EQ(N(0), 2.0f);
    ASSERT_EQ(Call(ShapeId::getMeshVertexCount, {o}), 1);
    EXPECT_EQ(N(0), 6.0f);

    Record const none = H(AddObject());
    for (unsigned int id : {ShapeId::getMeshName, ShapeId::getSkeletonName}) {
        ASSERT_EQ(Call(id, {none}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), "");
    }
    ASSERT_EQ(Call(ShapeId::getMeshOpacity, {none}), 1);
    EXPECT_EQ(N(0), 0.0f);
}

// ---------------------------------------------------------------------------
// The skeleton

// The joint names by index use the index's low 8 bits; the parent of the
// leg is the hips, and a root has none.
TEST_F(NativeShapeSkeleton, JointNamesAndParents)
{
    Record const o = H(AddShape(SkinnedMesh()));
    ASSERT_EQ(Call(ShapeId::getSkeletonJointCount, {o}), 1);
    EXPECT_EQ(N(0), 2.0f);
    // The skeleton keeps its own order; index 256 is index 0 again, and -1
    // is 255, past the count.
    Call(ShapeId::getSkeletonJointNameAt, {o, 0});
    std::string const first = aResults[0].GetStringValue();
    Call(ShapeId::getSkeletonJointNameAt, {o, 1});
    std::string const second = aResults[0].GetStringValue();
    EXPECT_TRUE((first == "hips" && second == "leg") || (first == "leg" && second == "hips")) << first;
    struct Case
    {
        float fIndex;
        std::string sName;
    } const cases[] = {{256.0f, first}, {257.0f, second}, {-1.0f, ""}, {2.0f, ""}};
    for (Case const &c : cases) {
        ASSERT_EQ(Call(ShapeId::getSkeletonJointNameAt, {o, c.fIndex}), 1);
        EXPECT_EQ(aResults[0].GetStringValue(), c.sName) << c.fIndex;
    }
    Call(ShapeId::getSkeletonJointParentJointName, {o, "leg"});
    EXPECT_STREQ(aResults[0].GetStringValue(), "hips");
    Call(ShapeId::getSkeletonJointParentJointName, {o, "hips"});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
    // Joint names match exactly; nil names no joint.
    // The three nils are written over what the caller's records held.
    for (Record const &name : {Record("Leg"), Record()}) {
        Record const arguments[3] = {o, name, Record(2)};
        for (Record &result : aResults)
            result.SetNumberValue(7.0f);
        ASSERT_EQ(pCall(ShapeId::getSkeletonJointTranslation, 3, arguments, aResults), 3);
        EXPECT_TRUE(aResults[0].IsNil() && aResults[1].IsNil() && aResults[2].IsNil());
    }
}

// A translation override moves the leg toward its target by the factor at
// the next recomputation; factor 0 gives the pose back. The clone modifier
// makes a second object's skeleton follow.
TEST_F(NativeShapeSkeleton, TranslationOverridesAndTheCloneModifier)
{
    Object *masterObject = AddShape(SkinnedMesh());
    Object *cloneObject = AddShape(SkinnedMesh(), Vector3(4.0f, 0.0f, 0.0f));
    Record const master = H(masterObject);
    Record const clone = H(cloneObject);
    Call(ShapeId::addSkeletonCloneModifier, {clone, master});

    struct Case
    {
        float fFactor;
        char const *sLeg;
    } const cases[] = {
        // The leg sits at (0, -1, 0); the target is (3, 4, 5).
        {0.5f, "1.5 1.5 2.5"},
        {1.0f, "3 4 5"},
        {7.0f, "3 4 5"},
        {0.0f, "0 -1 0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fFactor);
        EXPECT_EQ(Call(ShapeId::overrideSkeletonJointTranslation, {master, "leg", 3.0f, 4.0f, 5.0f, 2, c.fFactor}),
                  0);
        ASSERT_EQ(Call(ShapeId::getSkeletonJointTranslation, {master, "leg", 2}), 3);
        EXPECT_EQ(NativeShapeTriple(aResults), c.sLeg);
        ASSERT_EQ(Call(ShapeId::getSkeletonJointTranslation, {clone, "leg", 2}), 3);
        EXPECT_EQ(NativeShapeTriple(aResults), c.sLeg);
    }
    // In global space the clone's leg lies where its object lies.
    Call(ShapeId::overrideSkeletonJointTranslation, {master, "leg", 0.0f, 2.0f, 0.0f, 2, 1.0f});
    Call(ShapeId::getSkeletonJointTranslation, {clone, "leg", 0});
    EXPECT_EQ(NativeShapeTriple(aResults), "4 2 0");
}

// Rotation overrides: a quaternion of a quarter turn about z turns the
// joint's X axis onto Y; Euler angles in degrees read back as given.
TEST_F(NativeShapeSkeleton, RotationOverridesAndAxes)
{
    Record const o = H(AddShape(SkinnedMesh()));
    float const h = std::sqrt(0.5f);
    Call(ShapeId::overrideSkeletonJointRotationQuaternion, {o, "hips", 0.0f, 0.0f, h, h, 2, 1.0f});
    struct Axis
    {
        unsigned int iId;
        char const *sAxis;
    } const axes[] = {{ShapeId::getSkeletonJointXAxis, "0 1 0"},
                      {ShapeId::getSkeletonJointYAxis, "-1 0 0"},
                      {ShapeId::getSkeletonJointZAxis, "0 0 1"}};
    for (Axis const &axis : axes) {
        ASSERT_EQ(Call(axis.iId, {o, "hips", 2}), 3);
        // Round away float noise near zero.
        for (int i = 0; i < 3; ++i)
            aResults[i].SetNumberValue(std::round(N(i) * 1000.0f) / 1000.0f + 0.0f);
        EXPECT_EQ(NativeShapeTriple(aResults), axis.sAxis);
    }
    Call(ShapeId::overrideSkeletonJointRotation, {o, "hips", 0.0f, 0.0f, 30.0f, 2, 1.0f});
    ASSERT_EQ(Call(ShapeId::getSkeletonJointRotation, {o, "hips", 2}), 3);
    EXPECT_NEAR(N(0), 0.0f, 1e-3f);
    EXPECT_NEAR(N(1), 0.0f, 1e-3f);
    EXPECT_NEAR(N(2), 30.0f, 1e-3f);
    // The child follows its overridden parent: the leg hangs one unit
    // along the turned -y.
    Call(ShapeId::getSkeletonJointTranslation, {o, "leg", 2});
    EXPECT_NEAR(N(0), 0.5f, 1e-4f);
    EXPECT_NEAR(N(1), -std::sqrt(3.0f) / 2.0f, 1e-4f);
}

// The custom scale of the hips stretches the leg's offset below them; the
// uniform-scale flag reaches the joint record.
TEST_F(NativeShapeSkeleton, ScaleAndInheritance)
{
    Object *shape = AddShape(SkinnedMesh());
    Record const o = H(shape);
    Call(ShapeId::setSkeletonJointCustomScale, {o, "hips", 2.0f, 3.0f, 4.0f});
    Call(ShapeId::getSkeletonJointTranslation, {o, "leg", 2});
    EXPECT_EQ(NativeShapeTriple(aResults), "0 -3 0");

    GFXSkinningData *data = ShapeSkeletonOps::GetSkinningData(shape);
    unsigned char leg = 0;
    ASSERT_TRUE(data->GetSkeleton()->GetJointIndex(String("leg"), leg));
    bool const before = data->GetJointInheritsUniformScaleAt(leg);
    Call(ShapeId::setSkeletonJointInheritsParentUniformScale, {o, "leg", !before});
    EXPECT_EQ(data->GetJointInheritsUniformScaleAt(leg), !before);
}

// ---------------------------------------------------------------------------
// Materials, overrides, masks and options

// Colour overrides go through bytes, the factor in the alpha byte; a tiny
// factor ends the override but keeps the colour.
TEST_F(NativeShapeMaterial, ColourOverridesReadBackThroughBytes)
{
    Object *shape = AddShape(NewMesh(3));
    Record const o = H(shape);
    Call(ShapeId::overrideMeshSubsetMaterialDiffuse, {o, 0, 1.0f, 0.0f, 0.0f, 0.5f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialDiffuseOverride, {o, 0}), 4);
    EXPECT_FLOAT_EQ(N(0), 1.0f);
    EXPECT_FLOAT_EQ(N(1), 0.0f);
    EXPECT_FLOAT_EQ(N(2), 0.0f);
    EXPECT_NEAR(N(3), 0.498f, 0.0005f);
    EXPECT_FLOAT_EQ(N(3), 127.0f / 255.0f);

    Call(ShapeId::overrideMeshSubsetMaterialEmissive, {o, 1, 2.0f, -1.0f, 0.25f, 0.002f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEmissiveOverride, {o, 1}), 4);
    EXPECT_FLOAT_EQ(N(0), 1.0f);
    EXPECT_FLOAT_EQ(N(1), 0.0f);
    EXPECT_FLOAT_EQ(N(2), 63.0f / 255.0f);
    EXPECT_FLOAT_EQ(N(3), 0.0f);

    // The mesh form reaches every subset.
    Call(ShapeId::overrideMeshMaterialSpecular, {o, 0.0f, 1.0f, 0.0f, 1.0f});
    for (int s = 0; s < 3; ++s) {
        Call(ShapeId::getMeshSubsetMaterialSpecularOverride, {o, s});
        EXPECT_EQ(N(1), 1.0f) << s;
        EXPECT_EQ(N(3), 1.0f) << s;
    }

    // Fresnel: four bytes and a separate factor, five results.
    Call(ShapeId::overrideMeshSubsetMaterialFresnel, {o, 2, 0.0f, 0.0f, 1.0f, 0.6f, 0.25f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialFresnelOverride, {o, 2}), 5);
    EXPECT_FLOAT_EQ(N(2), 1.0f);
    EXPECT_FLOAT_EQ(N(3), 153.0f / 255.0f);
    EXPECT_FLOAT_EQ(N(4), 0.25f);
    Call(ShapeId::overrideMeshMaterialFresnel, {o, 1.0f, 0.0f, 0.0f, 0.0f, 3.0f});
    Call(ShapeId::getMeshSubsetMaterialFresnelOverride, {o, 0});
    EXPECT_FLOAT_EQ(N(0), 1.0f);
    EXPECT_FLOAT_EQ(N(4), 1.0f);
}

// Value overrides: two results each; the neutral answers without a shape.
TEST_F(NativeShapeMaterial, ValueOverridesAndTheirNeutralValues)
{
    Record const o = H(AddShape(NewMesh(1)));
    Record const none = H(AddObject());
    struct Case
    {
        unsigned int iSet, iGet;
        float fValue, fFactor;
        float fReadValue, fReadFactor;
        float fNoShapeValue;
    } const cases[] = {
        {ShapeId::overrideMeshSubsetMaterialShininess, ShapeId::getMeshSubsetMaterialShininessOverride, 0.5f,
         2.0f, 127.0f / 255.0f, 1.0f, 1.0f},
        {ShapeId::overrideMeshSubsetMaterialOpacity, ShapeId::getMeshSubsetMaterialOpacityOverride, -1.0f, 0.25f,
         0.0f, 0.25f, 1.0f},
        {ShapeId::overrideMeshSubsetMaterialEffectIntensity, ShapeId::getMeshSubsetMaterialEffectIntensityOverride,
         0.75f, 0.5f, 0.75f, 0.5f, 1.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iSet);
        EXPECT_EQ(Call(c.iSet, {o, 0, c.fValue, c.fFactor}), 0);
        ASSERT_EQ(Call(c.iGet, {o, 0}), 2);
        EXPECT_FLOAT_EQ(N(0), c.fReadValue);
        EXPECT_FLOAT_EQ(N(1), c.fReadFactor);
        ASSERT_EQ(Call(c.iGet, {none, 0}), 2);
        EXPECT_EQ(N(0), c.fNoShapeValue);
        EXPECT_EQ(N(1), 0.0f);
    }
}

// Materials by name, the map overrides' argument counts, the overrides'
// readers and the additional UV transforms.
TEST_F(NativeShapeMaterial, MaterialsMapsAndUVTransforms)
{
    Object *shape = AddShape(NewMesh(3));
    Record const o = H(shape);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    auto *texture = Temporary<GFXTexture>(Resource::kTypeTexture);
    char const *materialName = material->GetName().GetBuffer();
    char const *textureName = texture->GetName().GetBuffer();

    ASSERT_EQ(Call(ShapeId::getMeshSubsetCount, {o}), 1);
    EXPECT_EQ(N(0), 3.0f);
    Call(ShapeId::setMeshMaterial, {o, materialName});
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialName, {o, s}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), s < 3 ? materialName : "") << s;
    }
    Call(ShapeId::compareMeshSubsetMaterial, {o, 1, materialName});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(ShapeId::setMeshSubsetMaterial, {o, 1, Record()});
    Call(ShapeId::compareMeshSubsetMaterial, {o, 1, materialName});
    EXPECT_FALSE(aResults[0].GetBooleanValue());

    // Three arguments look the name up as a texture; a fourth of 0 or 6
    // changes nothing, and an empty name ends the override whatever the
    // type.
    Call(ShapeId::overrideMeshSubsetMaterialEffectMap0, {o, 1, textureName});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap0Override, {o, 1}), 2);
    EXPECT_STREQ(aResults[0].GetStringValue(), textureName);
    EXPECT_EQ(N(1), 1.0f);
    Call(ShapeId::overrideMeshSubsetMaterialNormalMap, {o, 0, textureName, 0});
    Call(ShapeId::overrideMeshSubsetMaterialNormalMap, {o, 2, textureName, 6});
    for (int s : {0, 2}) {
        ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialNormalMapOverride, {o, s}), 1);
        EXPECT_STREQ(aResults[0].GetStringValue(), "");
    }
    Call(ShapeId::overrideMeshSubsetMaterialEffectMap0, {o, 1, "", 9});
    Call(ShapeId::getMeshSubsetMaterialEffectMap0Override, {o, 1});
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
    EXPECT_EQ(N(1), 0.0f);
    // The mesh form reads its type as its third argument.
    Call(ShapeId::overrideMeshMaterialEffectMap0, {o, textureName, 1});
    Call(ShapeId::getMeshSubsetMaterialEffectMap0Override, {o, 2});
    EXPECT_STREQ(aResults[0].GetStringValue(), textureName);
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap1Override, {o, 2}), 1);
    // The material's own map is not the override.
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap0, {o, 0}), 2);
    EXPECT_STREQ(aResults[0].GetStringValue(), "");

    // Rotations cross in degrees; offsets and scales as given.
    Call(ShapeId::setMeshSubsetMaterialEffectMap0AdditionalUVRotation, {o, 0, 0.5f, 0.5f, 90.0f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap0AdditionalUVRotation, {o, 0}), 3);
    EXPECT_FLOAT_EQ(N(0), 0.5f);
    EXPECT_FLOAT_EQ(N(1), 0.5f);
    EXPECT_NEAR(N(2), 90.0f, 1e-3f);
    Call(ShapeId::setMeshSubsetMaterialEffectMap1AdditionalUVOffset, {o, 1, 0.25f, -2.0f});
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap1AdditionalUVOffset, {o, 1}), 2);
    EXPECT_EQ(N(0), 0.25f);
    EXPECT_EQ(N(1), -2.0f);
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap0AdditionalUVScale, {H(AddShape(NewMesh(1))), 0}), 2);
    EXPECT_EQ(N(0), 1.0f);
    EXPECT_EQ(N(1), 1.0f);
}

// Mask bits and render options; movie figures are 0 without a movie.
TEST_F(NativeShapeMaterial, MasksOptionsAndMovies)
{
    Record const o = H(AddShape(NewMesh(1)));
    Call(ShapeId::setMeshLightMaskBit, {o, 3, false});
    Call(ShapeId::getMeshLightMaskBit, {o, 3});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(ShapeId::setMeshLightMaskBit, {o, 3, 0});
    Call(ShapeId::getMeshLightMaskBit, {o, 3});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    // Numbers outside 0 to 15 name no bit, 35 and -29 not bit 3 either.
    for (float outside : {35.0f, -29.0f, 19.0f}) {
        Call(ShapeId::setMeshLightMaskBit, {o, outside, false});
        Call(ShapeId::getMeshLightMaskBit, {o, 3});
        EXPECT_TRUE(aResults[0].GetBooleanValue()) << outside;
        Call(ShapeId::getMeshLightMaskBit, {o, outside});
        EXPECT_FALSE(aResults[0].GetBooleanValue()) << outside;
    }
    Call(ShapeId::setMeshProjectorMaskBit, {o, 5, false});
    Call(ShapeId::getMeshProjectorMaskBit, {o, 5});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(ShapeId::getMeshLightMaskBit, {H(AddObject()), 3});
    EXPECT_FALSE(aResults[0].GetBooleanValue());

    Call(ShapeId::setMeshOption, {o, 36, true});
    Call(ShapeId::getMeshOption, {o, 4});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(ShapeId::getMeshOption, {o, 64});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    Call(ShapeId::setMeshOption, {o, 4, Record()});
    Call(ShapeId::getMeshOption, {o, 36});
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    Call(ShapeId::getMeshOption, {o, 4});
    EXPECT_FALSE(aResults[0].GetBooleanValue());

    aResults[0].SetNumberValue(5.0f);
    ASSERT_EQ(Call(ShapeId::getMeshSubsetMaterialEffectMap0MoviePlaybackCursor, {o, 0}), 1);
    EXPECT_TRUE(aResults[0].IsNumber());
    EXPECT_EQ(N(0), 0.0f);
}

// The movie of a subset's material: pause then play leaves it playing, stop
// pauses it and asks for the stop; the transparent colour key takes its
// four numbers from the third argument on, a negative tolerance turning it
// off.
TEST_F(NativeShapeMaterial, MovieOfTheSubsetsMaterial)
{
    Object *shape = AddShape(NewMesh(1));
    Record const o = H(shape);
    auto *movie = Temporary<MOVMovie>(Resource::kTypeMovie);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    material->SetEffectMap0Movie(movie);
    Instance(shape)->SetMaterial(0, material);

    Call(ShapeId::pauseMeshSubsetMaterialEffectMap0Movie, {o, 0});
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kFlagPaused, MOVMovie::kFlagPaused);
    Call(ShapeId::playMeshSubsetMaterialEffectMap0Movie, {o, 0});
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kFlagPaused, 0u);
    Call(ShapeId::stopMeshSubsetMaterialEffectMap0Movie, {o, 0});
    EXPECT_EQ(movie->GetFlags() & (MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested),
              MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested);

    Call(ShapeId::setMeshSubsetMaterialEffectMap0MovieTransparentColor, {o, 0, 1.0f, 0.5f, 0.0f, 0.2f});
    EXPECT_NE(movie->GetFlags() & MOVMovie::kFlagColorKey, 0u);
    EXPECT_EQ(movie->GetTransparentColorKey(), 0xFF7F0033u);
    Call(ShapeId::setMeshSubsetMaterialEffectMap0MovieTransparentColor, {o, 0, 1.0f, 0.5f, 0.0f, -1.0f});
    EXPECT_EQ(movie->GetFlags() & MOVMovie::kFlagColorKey, 0u);
}

// Frustum culling makes each subset's index buffer once; a skinned
// instance gets none.
TEST_F(NativeShapeMaterial, FrustumCullingOnceAndNotOnSkinnedInstances)
{
    GFXMesh *mesh = NewMesh(2);
    Vector3 const corners[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
    uint32_t const indices[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t s = 0; s < 2; ++s) {
        ASSERT_TRUE(MeshOps::CreateSubsetVertexBuffer(mesh, s, 4));
        ASSERT_TRUE(MeshOps::CreateSubsetIndexBuffer(mesh, s, 0, 6, 2, 0.0f));
        ASSERT_TRUE(MeshOps::LockSubsetVertexBuffer(mesh, s, 2));
        for (uint32_t v = 0; v < 4; ++v)
            MeshOps::SetVertexPosition(mesh, s, v, corners[v]);
        MeshOps::UnlockSubsetVertexBuffer(mesh, s);
        ASSERT_TRUE(MeshOps::LockSubsetIndexBuffer(mesh, s, 0, 2));
        for (uint32_t i = 0; i < 6; ++i)
            MeshOps::SetIndexValue(mesh, s, 0, i, indices[i]);
        MeshOps::UnlockSubsetIndexBuffer(mesh, s, 0);
    }
    Object *shape = AddShape(mesh);
    Record const o = H(shape);
    Call(ShapeId::enableMeshFrustumCulling, {o, true});
    GFXIndexBuffer *first[2] = {Instance(shape)->GetRuntimeDynamicIB(0), Instance(shape)->GetRuntimeDynamicIB(1)};
    ASSERT_NE(first[0], nullptr);
    ASSERT_NE(first[1], nullptr);
    Call(ShapeId::enableMeshFrustumCulling, {o, true});
    EXPECT_EQ(Instance(shape)->GetRuntimeDynamicIB(0), first[0]);
    EXPECT_EQ(Instance(shape)->GetRuntimeDynamicIB(1), first[1]);
    Call(ShapeId::enableMeshFrustumCulling, {o, false});
    EXPECT_FALSE(Instance(shape)->HasRuntimeDynamicIBs());

    GFXMesh *skinned = SkinnedMesh();
    skinned->CreateSubset();
    ASSERT_TRUE(MeshOps::CreateSubsetVertexBuffer(skinned, 0, 4));
    Object *skinnedShape = AddShape(skinned);
    Call(ShapeId::enableMeshFrustumCulling, {H(skinnedShape), true});
    EXPECT_FALSE(Instance(skinnedShape)->HasRuntimeDynamicIB(0));
}

// ---------------------------------------------------------------------------
// Raw memory and kept references

// The bulk writers read floats `stride` bytes apart from the caller's
// block, through the buffer's lock: vertices past the lock are left alone,
// and no address writes nothing.
TEST_F(NativeLaterCallbacks, BulkVertexWritersReadTheBlockByStride)
{
    GFXMesh *mesh = NewMesh(1);
    ASSERT_TRUE(MeshOps::CreateSubsetVertexBuffer(mesh, 0, 4));
    Record const h = H(mesh, AIStack::eHandleMesh);
    // Five floats a vertex: x, y, z, u, v.
    float const block[15] = {1, 2, 3, 0.1f, 0.2f, 4, 5, 6, 0.3f, 0.4f, 7, 8, 9, 0.5f, 0.6f};

    // Unlocked: nothing is written.
    Call(LaterId::setSubsetVertexPositions, {h, 0, 0, 3, 20, P(block)});
    ASSERT_TRUE(MeshOps::LockSubsetVertexBuffer(mesh, 0, 3));
    Vector3 p;
    ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, 0, p));
    EXPECT_EQ(p.x, 0.0f);

    EXPECT_EQ(Call(LaterId::setSubsetVertexPositions, {h, 0, 1, 3, 20, P(block)}), 0);
    for (uint32_t v = 1; v < 4; ++v) {
        ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, v, p));
        EXPECT_EQ(p.x, block[(v - 1) * 5]) << v;
        EXPECT_EQ(p.z, block[(v - 1) * 5 + 2]) << v;
    }
    Call(LaterId::setSubsetVertexNormals, {h, 0, 0, 2, 20, P(block + 5)});
    ASSERT_TRUE(MeshOps::GetVertexNormal(mesh, 0, 1, p));
    EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(Call(LaterId::setSubsetVertexTexCoords, {h, 0, 0, 0, 3, 20, P(block + 3)}), 0);
    float u = 0.0f, v = 0.0f;
    ASSERT_TRUE(MeshOps::GetVertexTexCoord(mesh, 0, 2, 0, u, v));
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 0.6f);

    // Past the buffer: the vertices within are written, the rest refused;
    // a number in the address's place writes nothing.
    float const far[6] = {-1, -2, -3, -4, -5, -6};
    Call(LaterId::setSubsetVertexPositions, {h, 0, 3, 2, 12, P(far)});
    ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, 3, p));
    EXPECT_EQ(p.x, -1.0f);
    Call(LaterId::setSubsetVertexPositions, {h, 0, 0, 1, 12, 5.0f});
    ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, 0, p));
    EXPECT_EQ(p.x, 0.0f);
    // One vertex, stride 0.
    Call(LaterId::setSubsetVertexPositions, {h, 0, 0, 1, 0, P(far + 3)});
    ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, 0, p));
    EXPECT_EQ(p.x, -4.0f);
    EXPECT_EQ(p.z, -6.0f);
    MeshOps::UnlockSubsetVertexBuffer(mesh, 0);
}

// Each argument of the bulk writers reaches its place: the subset, the
// texture-coordinate set, the first vertex and the count. The stride is
// whole floats: 22 bytes read the block 5 floats apart.
TEST_F(NativeLaterCallbacks, BulkVertexWritersPlaceEachArgument)
{
    GFXMesh *mesh = NewMesh(2);
    for (uint32_t s = 0; s < 2; ++s) {
        ASSERT_TRUE(MeshOps::CreateSubsetVertexBuffer(mesh, s, 5));
        ASSERT_TRUE(MeshOps::LockSubsetVertexBuffer(mesh, s, 3));
    }
    Record const h = H(mesh, AIStack::eHandleMesh);
    float const block[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    float u = 0.0f, v = 0.0f;
    ASSERT_FALSE(MeshOps::GetVertexTexCoord(mesh, 1, 0, 1, u, v)) << "the buffer has one set";

    struct Written
    {
        uint32_t iSubset, iVertex;
        float fFirst, fSecond;
    };
    struct Case
    {
        unsigned int iID;
        std::vector<Record> aArguments;
        std::vector<Written> aWritten;
    } const cases[] = {
        // Subset 1, vertices 2 and 3, 5 floats apart.
        {LaterId::setSubsetVertexPositions, {h, 1, 2, 2, 22, P(block)}, {{1, 2, 1, 2}, {1, 3, 6, 7}}},
        {LaterId::setSubsetVertexNormals,
         {h, 1, 1, 3, 12, P(block)},
         {{1, 1, 1, 2}, {1, 2, 4, 5}, {1, 3, 7, 8}}},
        // Subset 1, set 0, vertices 1 to 3, 4 floats apart.
        {LaterId::setSubsetVertexTexCoords,
         {h, 1, 0, 1, 3, 16, P(block)},
         {{1, 1, 1, 2}, {1, 2, 5, 6}, {1, 3, 9, 10}}},
        // Set 1 is not in the buffer: nothing is written.
        {LaterId::setSubsetVertexTexCoords, {h, 1, 1, 0, 4, 8, P(block)}, {}},
        // Subset 0, vertex 4.
        {LaterId::setSubsetVertexPositions, {h, 0, 4, 1, 4, P(block + 9)}, {{0, 4, 10, 11}}},
    };
    for (Case const &c : cases) {
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t i = 0; i < 5; ++i) {
                MeshOps::SetVertexPosition(mesh, s, i, Vector3(0.0f, 0.0f, 0.0f));
                MeshOps::SetVertexNormal(mesh, s, i, Vector3(0.0f, 0.0f, 0.0f));
                MeshOps::SetVertexTexCoord(mesh, s, i, 0, 0.0f, 0.0f);
            }
        aArguments = c.aArguments;
        EXPECT_EQ(pCall(c.iID, int(aArguments.size()), aArguments.data(), aResults), 0);
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t i = 0; i < 5; ++i) {
                Written expected{s, i, 0.0f, 0.0f};
                for (Written const &w : c.aWritten)
                    if (w.iSubset == s && w.iVertex == i)
                        expected = w;
                Vector3 p, n;
                ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, s, i, p));
                ASSERT_TRUE(MeshOps::GetVertexNormal(mesh, s, i, n));
                ASSERT_TRUE(MeshOps::GetVertexTexCoord(mesh, s, i, 0, u, v));
                float got[2] = {0.0f, 0.0f};
                if (c.iID == LaterId::setSubsetVertexPositions)
                    got[0] = p.x, got[1] = p.y;
                else if (c.iID == LaterId::setSubsetVertexNormals)
                    got[0] = n.x, got[1] = n.y;
                else
                    got[0] = u, got[1] = v;
                std::string const where = "case " + std::to_string(&c - cases) + " subset " +
                                          std::to_string(s) + " vertex " + std::to_string(i);
                EXPECT_EQ(got[0], expected.fFirst) << where;
                EXPECT_EQ(got[1], expected.fSecond) << where;
            }
    }
    // The positions' third float comes 2 floats after the first.
    Call(LaterId::setSubsetVertexPositions, {h, 0, 0, 1, 0, P(block + 4)});
    Vector3 p;
    ASSERT_TRUE(MeshOps::GetVertexPosition(mesh, 0, 0, p));
    EXPECT_EQ(p.z, 7.0f);
    for (uint32_t s = 0; s < 2; ++s)
        MeshOps::UnlockSubsetVertexBuffer(mesh, s);
}

// A kept reference outlives the scene's hold and the call; a later call
// turns it into a handle that works with the object callbacks; the
// object's pool slot is given back only at the second release.
TEST_F(NativeLaterCallbacks, KeptReferencesOutliveTheCallAndCountTwice)
{
    ObjectFactory *factory = pKernel->GetObjectFactory();
    Object *object = AddObject(0, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Call(LaterId::keepReference, {Record()}), 0);
    ASSERT_EQ(Call(LaterId::keepReference, {H(object)}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    void *kept = aResults[0].GetHandleValue();
    EXPECT_EQ(kept, object);
    ASSERT_EQ(Call(LaterId::keepReference, {H(object)}), 1);

    // The scene lets go and the call ends.
    pScene->RemoveObject(object, true);
    pStack->Reset(); // as the outermost call ends
    ASSERT_TRUE(factory->Contains(object));

    ASSERT_EQ(Call(LaterId::getHandleFromReference, {P(kept)}), 1);
    Record const handle = aResults[0];
    ASSERT_EQ(Call(getTranslation, {handle, 0}), 3);
    EXPECT_EQ(NativeShapeTriple(aResults), "1 2 3");

    Call(LaterId::releaseReference, {P(kept)});
    EXPECT_TRUE(factory->Contains(object));
    pStack->Reset(); // as the outermost call ends
    Call(LaterId::releaseReference, {P(kept)});
    EXPECT_FALSE(factory->Contains(object));

    // An address with no kept reference names nothing and releases nothing.
    ASSERT_EQ(Call(LaterId::getHandleFromReference, {P(kept)}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    ASSERT_EQ(Call(getTranslation, {aResults[0], 0}), 3);
    EXPECT_EQ(NativeShapeTriple(aResults), "0 0 0");
    EXPECT_EQ(Call(LaterId::releaseReference, {P(kept)}), 0);
    ASSERT_EQ(Call(LaterId::getHandleFromReference, {5.0f}), 1);
}

// Copying a file into the caller's block: the name must be a text, the
// block an address; an empty or missing file, or one larger than a given
// size, is refused. Making a cache file refuses a size that is no number,
// 0 and names that are paths.
TEST_F(NativeLaterCallbacks, FilesIntoAndOutOfTheCallersBlock)
{
    std::string const path = sWorkPath + "content.bin";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("0123456789", file);
    std::fclose(file);
    std::FILE *empty = std::fopen((sWorkPath + "empty.bin").c_str(), "wb");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);

    char block[16] = {};
    ASSERT_EQ(Call(LaterId::copyFileContent, {path.c_str(), P(block)}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(std::string(block, 10), "0123456789");

    struct Case
    {
        char const *sCase;
        std::vector<Record> aArguments;
    };
    std::string const emptyPath = sWorkPath + "empty.bin";
    std::string const missing = sWorkPath + "missing.bin";
    Case const refusals[] = {
        {"number name", {Record(12.0f), P(block)}},
        {"no block", {path.c_str(), Record(1.0f)}},
        {"empty file", {emptyPath.c_str(), P(block)}},
        {"missing file", {missing.c_str(), P(block)}},
        {"block too small", {path.c_str(), P(block), Record(9.0f)}},
    };
    for (Case const &c : refusals) {
        aArguments = c.aArguments;
        aResults[0].SetBooleanValue(true);
        ASSERT_EQ(pCall(LaterId::copyFileContent, int(aArguments.size()), aArguments.data(), aResults), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue()) << c.sCase;
    }
    ASSERT_EQ(Call(LaterId::copyFileContent, {path.c_str(), P(block), Record(10.0f)}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());

    Case const creations[] = {
        {"size as text", {"made.bin", P(block), "4"}},
        {"size 0", {"made.bin", P(block), Record(0.0f)}},
        {"number block", {"made.bin", Record(1.0f), Record(4.0f)}},
        {"path", {"../made.bin", P(block), Record(4.0f)}},
    };
    for (Case const &c : creations) {
        aArguments = c.aArguments;
        aResults[0].SetBooleanValue(true);
        ASSERT_EQ(pCall(LaterId::createFile, int(aArguments.size()), aArguments.data(), aResults), 1);
        EXPECT_FALSE(aResults[0].GetBooleanValue()) << c.sCase;
    }

    // The host's cache takes the first nSize bytes; the result is whether
    // the file's status is then above 0.
    struct Made
    {
        std::string sName, sContent;
        float fStatus = 1.0f;
    } made;
    pKernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *user) {
            auto *m = static_cast<Made *>(user);
            m->sName = name.GetBuffer();
            m->sContent.assign(reinterpret_cast<char const *>(content.GetData()),
                               content.GetDataSize());
            return true;
        },
        &made);
    pKernel->SetCacheGetFileStatusCallback([](String const &, void *user) { return static_cast<Made *>(user)->fStatus; },
                                           &made);
    ASSERT_EQ(Call(LaterId::createFile, {"made.bin", P(block), Record(4.5f)}), 1);
    EXPECT_TRUE(aResults[0].GetBooleanValue());
    EXPECT_EQ(made.sContent, "0123");
    EXPECT_NE(made.sName.find("made.bin"), std::string::npos) << made.sName;
    made.fStatus = 0.0f;
    Call(LaterId::createFile, {"made.bin", P(block), Record(4.0f)});
    EXPECT_FALSE(aResults[0].GetBooleanValue());
    pKernel->SetCacheCreateFileCallback(nullptr, nullptr);
    pKernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
}

} // namespace AINativeAPI_ShapeTests
