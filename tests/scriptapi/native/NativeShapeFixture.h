/*
 * Supplies the mesh side of native callback tests. A test builds a mesh with NewMesh or
 * SkinnedMesh, puts it on a scene object with AddShape, and passes an id from ShapeId or LaterId
 * to the inherited Call, with arguments made by S, P or Nil. Instance then gives the object's mesh
 * instance for direct checks of what the callback changed. Resources made through Temporary
 * collect in aResources, which TearDown releases and empties before the base class does its own
 * teardown.
 */
#pragma once

// The test plug-in over a scene of real objects (NativeObjectFixture), with
// shapes that show meshes made here, a skinned mesh whose skeleton is a
// root "hips" with a child "leg" one unit below it, and the API ids of the
// shape package's callbacks and of the callbacks only plug-ins have.

#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXSkeleton.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "tests/scriptapi/ShapeTestSupport.h"
#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"

#include <vector>

namespace Tovarin::EngineCore::NativeShapeFixtureSupport {

namespace ShapeId {
// The engine finds a callback by this number alone, so a mistyped digit still compiles and fails
// only when a test runs. The u suffix gives each constant the unsigned type that Call takes.
constexpr unsigned int setMeshOpacity = 0xE5B1625Fu;
constexpr unsigned int getMeshOpacity = 0x9AAFD128u;
constexpr unsigned int getMeshName = 0xE5587C3Bu;
constexpr unsigned int getMeshTriangleCount = 0x73571800u;
constexpr unsigned int getMeshVertexCount = 0xC0599F18u;
constexpr unsigned int getSkeletonName = 0x4D331633u;
constexpr unsigned int getSkeletonJointCount = 0x13BD0D1Au;
constexpr unsigned int getSkeletonJointNameAt = 0x407CE147u;
constexpr unsigned int createRuntimeMesh = 0x1E3D5E0Fu;
constexpr unsigned int setMesh = 0xDFA6EFDAu;
constexpr unsigned int getMesh = 0x4C375707u;
constexpr unsigned int addSkeletonCloneModifier = 0xBB850722u;
constexpr unsigned int setSkeletonJointCustomScale = 0xB1A963F4u;
constexpr unsigned int overrideSkeletonJointTranslation = 0xC0F899D0u;
constexpr unsigned int overrideSkeletonJointRotation = 0xE2B33E2Fu;
constexpr unsigned int overrideSkeletonJointRotationQuaternion = 0x9056140Eu;
constexpr unsigned int getSkeletonJointTranslation = 0x4B2154EDu;
constexpr unsigned int getSkeletonJointRotation = 0x18FAF082u;
constexpr unsigned int getSkeletonJointXAxis = 0x9D9DE3B3u;
constexpr unsigned int getSkeletonJointYAxis = 0xA0FDCA03u;
constexpr unsigned int getSkeletonJointZAxis = 0xE75DB0D3u;
constexpr unsigned int getSkeletonJointParentJointName = 0xA5B274D1u;
constexpr unsigned int setSkeletonJointInheritsParentUniformScale = 0x01B0F27Bu;

constexpr unsigned int getMeshSubsetCount = 0x476739A1u;
constexpr unsigned int setMeshSubsetMaterial = 0x0002D229u;
constexpr unsigned int getMeshSubsetMaterialName = 0x3CBADFC5u;
constexpr unsigned int setMeshMaterial = 0x231DB192u;
constexpr unsigned int overrideMeshSubsetMaterialEffectMap0 = 0x7F0EAC89u;
constexpr unsigned int overrideMeshMaterialEffectMap0 = 0x5848B56Bu;
constexpr unsigned int overrideMeshSubsetMaterialNormalMap = 0x667ED10Cu;
constexpr unsigned int getMeshSubsetMaterialEffectMap0Override = 0x513D39BAu;
// The map number belongs to the callback's name, so map 1 has its own id. It can't be worked out
// from map 0's: 0x513D39BA there, 0x46462DF9 here.
constexpr unsigned int getMeshSubsetMaterialEffectMap1Override = 0x46462DF9u;
constexpr unsigned int getMeshSubsetMaterialNormalMapOverride = 0xDE7E7AB5u;
constexpr unsigned int getMeshSubsetMaterialEffectMap0 = 0xCEA8AD18u;
constexpr unsigned int setMeshSubsetMaterialEffectMap0AdditionalUVRotation = 0x0F6149EDu;
constexpr unsigned int getMeshSubsetMaterialEffectMap0AdditionalUVRotation = 0x848C8AD8u;
constexpr unsigned int getMeshSubsetMaterialEffectMap0AdditionalUVScale = 0xE8926523u;
constexpr unsigned int setMeshSubsetMaterialEffectMap1AdditionalUVOffset = 0x0E12C271u;
constexpr unsigned int getMeshSubsetMaterialEffectMap1AdditionalUVOffset = 0xC65EA883u;

constexpr unsigned int playMeshSubsetMaterialEffectMap0Movie = 0x7279E7DBu;
constexpr unsigned int pauseMeshSubsetMaterialEffectMap0Movie = 0x5B8A3FAFu;
constexpr unsigned int stopMeshSubsetMaterialEffectMap0Movie = 0x648A0E78u;
constexpr unsigned int getMeshSubsetMaterialEffectMap0MoviePlaybackCursor = 0x62D3E029u;
constexpr unsigned int setMeshSubsetMaterialEffectMap0MovieTransparentColor = 0xDCC4C093u;
constexpr unsigned int setMeshLightMaskBit = 0xD06957D0u;
constexpr unsigned int getMeshLightMaskBit = 0x2A436138u;
constexpr unsigned int setMeshProjectorMaskBit = 0xAB1C9568u;
constexpr unsigned int getMeshProjectorMaskBit = 0xAA32B2B7u;
constexpr unsigned int setMeshOption = 0xAADE5E15u;
constexpr unsigned int getMeshOption = 0xDE609259u;

constexpr unsigned int overrideMeshSubsetMaterialDiffuse = 0x5B64CD9Eu;
constexpr unsigned int getMeshSubsetMaterialDiffuseOverride = 0x44E25843u;
constexpr unsigned int overrideMeshSubsetMaterialEmissive = 0xCCB01696u;
constexpr unsigned int getMeshSubsetMaterialEmissiveOverride = 0xE77D5836u;
constexpr unsigned int overrideMeshMaterialSpecular = 0x9EDA1AC7u;
constexpr unsigned int getMeshSubsetMaterialSpecularOverride = 0xE7EC6973u;
constexpr unsigned int overrideMeshSubsetMaterialFresnel = 0xF0BAB270u;
constexpr unsigned int getMeshSubsetMaterialFresnelOverride = 0xE75B1C0Au;
// The whole-mesh and the single-subset form of an override are separate callbacks; Fresnel has
// both ids here, Diffuse only the subset form and Specular only the whole-mesh form.
constexpr unsigned int overrideMeshMaterialFresnel = 0x26D2DACBu;
constexpr unsigned int overrideMeshSubsetMaterialShininess = 0x9FA372D2u;
constexpr unsigned int getMeshSubsetMaterialShininessOverride = 0x502EEAB5u;
constexpr unsigned int overrideMeshSubsetMaterialOpacity = 0xB6387689u;
constexpr unsigned int getMeshSubsetMaterialOpacityOverride = 0xBBE6B0C9u;
constexpr unsigned int overrideMeshSubsetMaterialEffectIntensity = 0x8994761Cu;
constexpr unsigned int getMeshSubsetMaterialEffectIntensityOverride = 0xCF7AA55Bu;
constexpr unsigned int compareMeshSubsetMaterial = 0x067CE1E5u;
constexpr unsigned int enableMeshFrustumCulling = 0x9F2D2734u;
} // namespace ShapeId

namespace LaterId {
// Used with Call just like the ids in ShapeId; the namespace only keeps the two sets of names
// apart.
constexpr unsigned int setSubsetVertexPositions = 0x85030657u;
constexpr unsigned int setSubsetVertexNormals = 0xA32F193Eu;
constexpr unsigned int setSubsetVertexTexCoords = 0x315518DFu;
constexpr unsigned int copyFileContent = 0x3A2B8193u;
constexpr unsigned int createFile = 0x8561FEF1u;
constexpr unsigned int keepReference = 0x4FA495A4u;
constexpr unsigned int getHandleFromReference = 0xFAD55384u;
constexpr unsigned int releaseReference = 0x39914079u;
} // namespace LaterId

class NativeShapeFixture : public NativeObjectFixtureSupport::NativeObjectFixture
{
protected:
    // Releases come first, so they run while everything the base fixture set up is still in place.
    void TearDown() override
    {
        for (Resource *resource : aResources)
            resource->Release();
        // Empties the list so that no released pointer stays in it to be released a second time.
        aResources.clear();
        NativeObjectFixture::TearDown();
    }

    // T must be the class that belongs to `type`, as in Temporary<GFXMesh>(Resource::kTypeMesh):
    // the static_cast below is not checked at run time. The fixture releases the result in
    // TearDown, so a test must not release it as well, nor use it after that.
    template <class T> T *Temporary(Resource::Type type)
    {
        Resource *resource = pKernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(resource, nullptr);
        aResources.push_back(resource);
        return static_cast<T *>(resource);
    }

    // A mesh of `subsets` empty subsets, kept by the fixture.
    GFXMesh *NewMesh(int subsets)
    {
        auto *mesh = Temporary<GFXMesh>(Resource::kTypeMesh);
        // NewMesh(3) creates three subsets; with 0 the loop does not run and the mesh has none.
        for (int s = 0; s < subsets; ++s)
            mesh->CreateSubset();
        return mesh;
    }

    // The mesh whose skeleton is "hips" with "leg" at (0, -1, 0) below it.
    GFXMesh *SkinnedMesh()
    {
        // Later calls in a test get the same mesh, so two shapes made from SkinnedMesh() share one
        // skeleton, and a change to that skeleton reaches both.
        if (pSkinned != nullptr)
            return pSkinned;
        // The mesh has no subsets, so it suits joint tests; tests of subsets need NewMesh with a
        // count. It also enters aResources ahead of the skeleton and is therefore released first.
        pSkinned = NewMesh(0);
        auto *skeleton = Temporary<GFXSkeleton>(Resource::kTypeSkeleton);
        // The joints are made before the skeleton is given to the mesh, so the mesh never holds an
        // empty one.
        ShapeTestSupport::MakeHipsAndLeg(skeleton);
        pSkinned->SetSkeleton(skeleton);
        return pSkinned;
    }

    // A shape of the scene showing the mesh.
    Object *AddShape(GFXMesh *mesh, Vector3 const &at = Vector3(0.0f, 0.0f, 0.0f))
    {
        Object *object = AddObject(Object::kTypeShape, at);
        // The shape attributes belong to the object, so it has to exist first. A failure is
        // reported, but the object is still returned and the test goes on.
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        return object;
    }

    // Expects a shape, such as AddShape returns, because the attributes are used without a null
    // check. The instance can be changed even though the object is passed as const.
    static GFXMeshInstance *Instance(Object const *object)
    {
        return object->GetShapeAttributes()->GetMeshInstance();
    }

    // A string record.
    static Record S(char const *text)
    {
        Record record;
        // Returning a finished record lets a test write its arguments inline, as in {S("hips"),
        // Nil()}.
        record.SetStringValue(text);
        return record;
    }
    // A raw address in a handle-typed record.
    static Record P(void const *address)
    {
        Record record;
        // SetHandleValue takes a non-const pointer, hence the cast. Engine handles travel in the
        // same field as 32-bit numbers (HandleOf in NativeUserFixture.h), so the record's type
        // does not tell an address from a handle.
        record.SetHandleValue(const_cast<void *>(address));
        return record;
    }
    // Relies on a default-constructed record being nil.
    static Record Nil() { return Record(); }

    // In order of creation, which is also the order of release.
    std::vector<Resource *> aResources;
    // Also listed in aResources, which does the release. GoogleTest builds a new fixture object
    // for each test, so this starts as null every time.
    GFXMesh *pSkinned = nullptr;
};

} // namespace Tovarin::EngineCore::NativeShapeFixtureSupport
