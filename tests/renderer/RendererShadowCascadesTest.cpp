/*
 * Checks how the shadow manager divides the camera's view into cascades and aims a light camera at
 * each one. The fixture sets up one scene; the tests then draw whole frames and read the resulting
 * shadow source, or call a single CSM step with ranges and receivers set by hand. Either way
 * source 0 has to exist first, made by a drawn frame or by adding an empty one. Cascade counts are
 * only requested by the setter and need a setup call or a frame to come into force.
 */
#include "renderer/RendererShadowManager.h"

#include "object/attributes/ObjectCameraAttributes.h"
#include "tests/renderer/ShadowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using Source = RendererShadowManager::ShadowSource;

// A ground and a box in front of the camera under a directional light.
class ShadowCascades : public ShadowTest::ShadowScene
{
protected:
    void SetUp() override
    {
        ShadowScene::SetUp();
        AddBox(Vector3(0, -3, -20), Vector3(20, 0.5f, 20), ShadowMaterial(false, true));
        AddBox(Vector3(0, 0, -15));
        pLight =
            AddLight(ObjectLightAttributes::kLightTypeDirectional, Vector3(4, 10, -10), Vector3(0, 0, -15));
    }

    Source &FirstSource() { return pShadows->GetShadowSources()[0]; }

    Object *pLight = nullptr;
};

} // namespace

TEST_F(ShadowCascades, SplitsMixUniformAndWeightedSlices)
{
    struct Case
    {
        char const *sName;
        unsigned short iCascades;
        float fNear;
        float fFar;
        std::vector<float> aSplits;
    };
    // In the first case the 100 units from 1 to 101 are cut into about 21.7, 34.2 and 44.2, where
    // even slices would be 33.3 each, so the slices nearest the camera are the shortest. From 5 to
    // 5 there is nothing to divide: the splits step on by 1 and pass the far distance. The range
    // from 2 to 4 likewise ends at 5.
    Case const cases[] = {
        {"three cascades", 3, 1.0f, 101.0f, {22.666666f, 56.833332f, 101.0f}},
        {"one cascade", 1, 0.0f, 10.0f, {10.0f}},
        {"two cascades", 2, 0.0f, 100.0f, {37.5f, 100.0f}},
        {"four cascades", 4, 0.0f, 100.0f, {15.0f, 37.5f, 65.0f, 100.0f}},
        {"no depth range: one unit per cascade", 4, 5.0f, 5.0f, {6.0f, 7.0f, 8.0f, 9.0f}},
        {"a short range keeps whole units", 3, 2.0f, 4.0f, {3.0f, 4.0f, 5.0f}},
    };
    pShadows->GetShadowSources().AddEmpty(1, true);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pShadows->SetShadowCascadeCount(c.iCascades);
        // The setter only records a request; this call puts the cascade count into effect before
        // the splits are computed.
        ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
        FirstSource().fNear = c.fNear;
        FirstSource().fFar = c.fFar;
        pShadows->CSM_ComputeSplitDistances(0);
        for (size_t i = 0; i < c.aSplits.size(); ++i)
            EXPECT_NEAR(FirstSource().aSplitDistances[i], c.aSplits[i], 1e-4f) << i;
    }
}

TEST_F(ShadowCascades, ReceiversSetTheDepthRangeUnlessTheResolutionIsFixed)
{
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
    float const clipMin = pCamera->GetCameraAttributes()->GetClipMin();
    // The clip distance counts from the near plane, hence the clip min added to the expected far
    // value: a limit of 15 ends the range at 15 + clip min although the receivers reach 30. With a
    // fixed resolution the receivers are ignored.
    struct Case
    {
        char const *sName;
        bool bFixed;
        Box oReceivers;
        float fClipDistance;
        float fNear;
        float fFar;
    };
    // The camera looks down -Z from the origin: a point's distance to the
    // near plane is -z - clip min.
    Case const cases[] = {
        {"in front", false, Box(Vector3(-1, -1, -30), Vector3(1, 1, -10)), 1000.0f, 10.0f, 30.0f},
        {"reaching behind the camera", false, Box(Vector3(-1, -1, -30), Vector3(1, 1, 5)), 1000.0f, clipMin,
         30.0f},
        {"beyond the clip distance", false, Box(Vector3(-1, -1, -30), Vector3(1, 1, -10)), 15.0f, 10.0f,
         15.0f + clipMin},
        {"fixed resolution", true, Box(Vector3(-1, -1, -30), Vector3(1, 1, -10)), 40.0f, clipMin,
         40.0f + clipMin},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pShadows->EnableFixedResolution(c.bFixed);
        pShadows->SetClipDistance(c.fClipDistance);
        pShadows->GetReceiversBoundingBox() = c.oReceivers;
        pShadows->CSM_ComputeViewFrustumNearFar(0);
        EXPECT_NEAR(FirstSource().fNear, c.fNear, 1e-4f);
        EXPECT_NEAR(FirstSource().fFar, c.fFar, 1e-4f);
        // The cascades' frustum is cut to that range.
        Frustum const &cut = FirstSource().oCascadesFrustum;
        EXPECT_NEAR(cut.GetPlane(Frustum::Near).ComputePointDistance(Vector3(0, 0, -c.fNear)), 0.0f, 1e-4f);
        EXPECT_NEAR(cut.GetPlane(Frustum::Far).ComputePointDistance(Vector3(0, 0, -c.fFar)), 0.0f, 1e-4f);
    }
}

TEST_F(ShadowCascades, EachCascadeCameraLooksAlongTheLightAtItsSlice)
{
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
    Source const &s = FirstSource();
    ASSERT_EQ(s.iMapCount, 3);
    Vector3 const direction = pLight->GetTransform().GetDirection(Transform::kSpaceGlobal);
    for (uint8_t c = 0; c < s.iMapCount; ++c) {
        SCOPED_TRACE(int(c));
        Matrix44 const &view = s.aLightViewMatrices[c];
        // The 3x3 part turns the direction without moving it. The light camera looks along its own
        // -Z, so the light's direction must come out as (0, 0, -1).
        Vector3 const along = view.TransformVector33(direction);
        EXPECT_NEAR(along.x, 0.0f, 1e-5f);
        EXPECT_NEAR(along.y, 0.0f, 1e-5f);
        EXPECT_NEAR(along.z, -1.0f, 1e-5f);
        // The eye stands 32 radii behind the slice's centre.
        Box const &slice = s.aCascadeBoxes[c];
        // Half the box diagonal is the radius around the slice, and the tolerances scale with it:
        // for a radius of 10 the centre must lie at z = -320, within 0.01.
        float const radius = slice.GetDiagonalLength() * 0.5f;
        Vector3 const centre = view.TransformVector34(slice.GetCenter());
        EXPECT_NEAR(centre.x, 0.0f, 1e-3f * radius);
        EXPECT_NEAR(centre.y, 0.0f, 1e-3f * radius);
        EXPECT_NEAR(centre.z, -32.0f * radius, 1e-3f * radius);
        // The slice's corners lie inside the map's depth range.
        for (uint32_t k = 0; k < 8; ++k) {
            Vector3 const p = s.aLightProjectionMatrices[c].TransformVector44(
                view.TransformVector34(s.aViewFrustumCorners[c * 8u + k]));
            EXPECT_GE(p.z, -1.0f);
            EXPECT_LE(p.z, 1.0f);
        }
        // Each slice starts where the previous one ended.
        float const start = c == 0 ? s.fNear : s.aSplitDistances[c - 1];
        // Each cascade has eight corners, the near four first: cascade 1 owns corners 8 to 15,
        // with 8 on its near side and 12 on its far side. The negated z is the depth in front of
        // the camera.
        EXPECT_NEAR(-s.aViewFrustumCorners[c * 8u].z, start, 1e-3f);
        EXPECT_NEAR(-s.aViewFrustumCorners[c * 8u + 4].z, s.aSplitDistances[c], 1e-3f);
    }
    EXPECT_NEAR(s.aSplitDistances[2], s.fFar, 1e-4f);
}

TEST_F(ShadowCascades, FixedResolutionMovesTheLightCameraInWholeTexels)
{
    pShadows->EnableFixedResolution(true);
    Transform &camera = pCamera->GetTransform();
    // Returns a copy of the matrix, since the next frame fills the source again. The bounding
    // volumes are refreshed after the move so that they match the new position. ASSERT cannot be
    // used in a function that returns a value, hence EXPECT.
    auto viewAt = [&](Vector3 const &at) {
        camera.SetTranslation(at, Transform::kSpaceGlobal);
        pCamera->InvalidateBoundingVolumes(true);
        pCamera->UpdateBoundingVolumes();
        EXPECT_TRUE(DrawFrame());
        EXPECT_EQ(pShadows->GetShadowSourceCount(), 1u);
        return FirstSource().aLightViewMatrices[0];
    };
    Matrix44 const start = viewAt(Vector3(0.0f, 0.0f, 0.0f));
    // The first cascade reaches far along the clip distance: its texels are
    // far wider than the nudge.
    Matrix44 const nudged = viewAt(Vector3(0.0009765625f, 0.0f, 0.0f));
    // Compared bit for bit: being merely close is not enough, as small drifts from frame to frame
    // would make shadow edges shimmer.
    EXPECT_EQ(std::memcmp(start.m, nudged.m, sizeof(start.m)), 0);
    Matrix44 const moved = viewAt(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_NE(std::memcmp(start.m, moved.m, sizeof(start.m)), 0);
    // The rectangle is centred and as wide as the slice.
    Matrix44 const &projection = FirstSource().aLightProjectionMatrices[0];
    EXPECT_EQ(projection.m[12], 0.0f);
    EXPECT_EQ(projection.m[13], 0.0f);
}

TEST_F(ShadowCascades, ZeroToOneDepthDriversCentreTheRectangle)
{
    struct Case
    {
        char const *sName;
        uint8_t iDriver;
        bool bCentred;
    };
    Case const cases[] = {{"OpenGL keeps the overlap as computed", 1, false},
                          {"Direct3D 9 centres it", 4, true}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        MakeRenderer();
        ASSERT_TRUE(DrawFrame());
        ASSERT_EQ(pShadows->GetShadowSourceCount(), 1u);
        Matrix44 const &projection = FirstSource().aLightProjectionMatrices[0];
        bool const centred = std::fabs(projection.m[12]) < 1e-5f && std::fabs(projection.m[13]) < 1e-5f;
        EXPECT_EQ(centred, c.bCentred);
        // Either way the texture matrix is the bias after the map's camera.
        Matrix44 const expected =
            pShadows->GetTextureBiasMatrix() * projection * FirstSource().aLightViewMatrices[0];
        // The exact comparison depends on the order of the product, (bias * projection) * view,
        // because another grouping could round differently.
        EXPECT_EQ(std::memcmp(expected.m, FirstSource().aTextureMatrices[0].m, sizeof(expected.m)), 0);
    }
}

TEST_F(ShadowCascades, CascadesWithoutCastersAreNotKept)
{
    // Every caster is smaller on screen than the scene allows.
    pScene->SetClipShadowScreenSize(0.9f);
    // Drawing still succeeds; with every caster rejected no cascade has anything to render, and
    // the light's source is not kept.
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(pShadows->GetShadowSourceCount(), 0u);
}

} // namespace Tovarin::EngineCore
