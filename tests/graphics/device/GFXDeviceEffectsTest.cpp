// Trail and particle drawing on the recording device: the vertices each
// draw leaves in its dynamic buffer, read back, and the ranges and draws it
// submits.
#include "DeviceTestSupport.h"
#include "DrawTestSupport.h"
#include "graphics/resources/GFXTexture.h"

#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Tovarin::EngineCore::DrawTest {
namespace {

constexpr uint32_t kEffectsGLTriangles = 4;
constexpr uint32_t kEffectsGLTriangleStrip = 5;
constexpr uint32_t kEffectsGLQuads = 7;

struct EffectsVertex
{
    Vector3 vPosition;
    uint32_t iColor;
    Vector2 vUV;
};

struct EffectsSubmission
{
    uint32_t iMode, iFirst, iCount;
};

::testing::AssertionResult EffectsNear(Vector3 const &a, Vector3 const &b)
{
    if (std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// The recording device with identity view and projection (camera axes X,
// Y and Z), no material, and each array draw's range recorded.
class EffectsFixture : public DrawFixture
{
protected:
    static void RecordRange(Ctx &context, uint32_t mode, uint32_t first, uint32_t count)
    {
        Record(context);
        static_cast<EffectsFixture *>(Current())->aSubmissions.push_back({mode, first, count});
    }
    void SetUp() override
    {
        DrawFixture::SetUp();
        static Ctx::BackEnd const table = {nullptr, nullptr,       nullptr, nullptr,
                                           nullptr, RecordIndexed, nullptr, RecordRange};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->SetMaterial(nullptr);
        device->SetVertexSource(nullptr);
        Matrix44 identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        device->SetModelMatrix(identity, nullptr);
        device->GetCaps().quads = 1;
    }
    void TearDown() override
    {
        for (GFXPolygonTrailInstance *instance : aInstances)
            Memory::Delete(instance);
        for (GFXPolygonTrail *trail : aTrails)
            trail->Release();
        device->GetCaps().bgraVertexColors = 0;
        DrawFixture::TearDown();
    }

    std::vector<EffectsVertex> Read(GFXDevice::DynamicBuffer kind, uint32_t first, uint32_t count) const
    {
        std::vector<EffectsVertex> out;
        GFXVertexBuffer *buffer = device->GetDynamicBuffer(kind);
        if (buffer == nullptr || count == 0 ||
            !buffer->Lock(VB::kLockRead, first, count, VB::kLockOptionNone))
            return out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(
                {buffer->GetPosition(i), buffer->GetColorRGBA(i).GetR8G8B8A8(), buffer->GetTexCoord(i, 0)});
        buffer->Unlock();
        return out;
    }
    // The vertices the last draw into a buffer wrote.
    std::vector<EffectsVertex> Written(GFXDevice::DynamicBuffer kind) const
    {
        uint32_t const first = device->GetDynamicBufferRangeStart(kind);
        return Read(kind, first, device->GetDynamicBufferRangeEnd(kind) - first);
    }

    // One particle drawn with the given switches.
    struct ParticleCall
    {
        uint32_t iCount = 1;
        float fOpacity = 1.0f;
        bool bCustomAxis = false;
        Vector3 vAxis = Vector3(0.0f, 1.0f, 0.0f);
        bool bRotations = false;
        bool bVelocityOriented = false;
        bool bVelocityScaled = false;
        float fMaxVelocityScale = 1.0f;
        uint8_t iColumns = 1;
        uint8_t iRows = 1;
        float fFrequency = 1.0f;
        bool bSheetUsesLife = false;
        float fAspect = 1.0f;
        bool bObjectSpace = false;
    };
    bool DrawParticles(std::vector<GFXParticle> const &particles, ParticleCall const &c)
    {
        EXPECT_TRUE(device->DrawParticlesBegin(nullptr, 1.0f, 100.0f, false));
        bool const drawn = device->DrawParticles(
            particles.empty() ? nullptr : particles.data(), c.iCount, nullptr, true, false, c.bObjectSpace,
            c.fOpacity, c.bCustomAxis, c.vAxis, c.bRotations, c.bVelocityOriented, c.bVelocityScaled,
            c.fMaxVelocityScale, 1.0f, c.iColumns, c.iRows, c.fFrequency, c.bSheetUsesLife, c.fAspect);
        device->DrawParticlesEnd();
        return drawn;
    }
    static GFXParticle Particle(Vector3 const &at, float size, uint32_t rgba = 0xFFFFFFFFu)
    {
        GFXParticle p{};
        p.vPosition = at;
        p.fSize = size;
        p.oColor = GFXColor().SetR8G8B8A8(rgba);
        return p;
    }

    GFXPolygonTrail *NewTrail(uint16_t capacity, float step, float life)
    {
        GFXPolygonTrail *trail = nullptr;
        EXPECT_TRUE(GFXPolygonTrail::Create(&trail));
        trail->SetSegmentMaxCount(capacity);
        trail->SetSegmentGenerationStep(step);
        trail->SetSegmentLifeTime(life);
        trail->SetUseAutoStart(true);
        trail->SetSegmentStartColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        trail->SetSegmentMiddleColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        trail->SetSegmentEndColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        trail->SetSegmentEndSpacing(1.0f);
        aTrails.push_back(trail);
        return trail;
    }
    // An instance with `frames` frames run, laying one segment per frame
    // at x = frame number (anchor 0 at y = 0, anchor 1 at y = 1).
    GFXPolygonTrailInstance *Laid(GFXPolygonTrail *trail, int frames, float dt = 0.01f)
    {
        GFXPolygonTrailInstance *instance = nullptr;
        EXPECT_NE(Memory::New(instance), nullptr);
        instance->SetPolygonTrail(trail);
        aInstances.push_back(instance);
        instance->RunOneFrame(0.0f);
        for (int frame = 1; frame <= frames; ++frame)
            Run(instance, frame, dt);
        return instance;
    }
    static void Run(GFXPolygonTrailInstance *instance, int frame, float dt)
    {
        instance->SetAnchorPosition0(Vector3(float(frame), 0.0f, 0.0f));
        instance->SetAnchorPosition1(Vector3(float(frame), 1.0f, 0.0f));
        instance->RunOneFrame(dt);
    }
    void DrawTrail(GFXPolygonTrailInstance const *instance, float opacity = 1.0f)
    {
        ASSERT_TRUE(device->DrawTrailBegin());
        EXPECT_TRUE(device->DrawTrail(instance, opacity));
        device->DrawTrailEnd();
    }

    std::vector<EffectsSubmission> aSubmissions;
    std::vector<GFXPolygonTrail *> aTrails;
    std::vector<GFXPolygonTrailInstance *> aInstances;
};

// ---------------------------------------------------------------------------
// Particles

// One call draws as many particles as the buffer holds quads: four vertices
// each with quad lists, six (the last two repeating corners 0 and 2)
// without; nothing at all for no particles.
// An offscreen pass is marked only once Begin has bound its programs: a
// Begin that fails leaves no offscreen pass for the draws that follow; End
// always clears it.
TEST_F(EffectsFixture, OnlyASuccessfulBeginMarksAnOffscreenPass)
{
    GFXTexture *depth = DeviceTest::PlainTexture(0xFFFFFFFF);
    for (bool programs : {false, true}) {
        SCOPED_TRACE(programs);
        device->SetUseVertexPrograms(programs);
        device->SetUseFragmentPrograms(programs);
        bool const begun = device->DrawParticlesBegin(depth, 1.0f, 100.0f, true);
        EXPECT_EQ(device->IsOffscreenParticlesPass(), begun);
        device->DrawParticlesEnd();
        EXPECT_FALSE(device->IsOffscreenParticlesPass());
    }
    depth->Release();
}

TEST_F(EffectsFixture, ParticleCountIsCappedByTheBuffer)
{
    struct
    {
        char const *sName;
        bool bQuads;
        uint32_t iCount;
        bool bArray;
        uint32_t iDrawn;
        uint32_t iMode;
    } const cases[] = {
        {"quad lists", true, 20000, true, 16384, kEffectsGLQuads},
        {"triangle lists", false, 20000, true, 10922, kEffectsGLTriangles},
        {"a few", true, 3, true, 3, kEffectsGLQuads},
        {"no particle", true, 0, true, 0, 0},
        {"no array", true, 5, false, 0, 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        aSubmissions.clear();
        device->GetCaps().quads = c.bQuads ? 1 : 0;
        device->DestroyParticleBuffer();
        std::vector<GFXParticle> particles(c.bArray ? c.iCount : 0, Particle(Vector3(1, 2, 3), 0.5f));
        ParticleCall call;
        call.iCount = c.iCount;
        EXPECT_TRUE(DrawParticles(particles, call));
        if (c.iDrawn == 0) {
            EXPECT_TRUE(aSubmissions.empty());
            continue;
        }
        uint32_t const perQuad = c.bQuads ? 4 : 6;
        ASSERT_EQ(aSubmissions.size(), 1u);
        EXPECT_EQ(aSubmissions[0].iMode, c.iMode);
        EXPECT_EQ(aSubmissions[0].iFirst, 0u);
        EXPECT_EQ(aSubmissions[0].iCount, c.iDrawn * perQuad);
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferParticle);
        ASSERT_EQ(v.size(), c.iDrawn * perQuad);
        uint32_t const last = (c.iDrawn - 1) * perQuad;
        EXPECT_TRUE(EffectsNear(v[last].vPosition, Vector3(0.5f, 1.5f, 3.0f)));
        EXPECT_TRUE(EffectsNear(v[last + 2].vPosition, Vector3(1.5f, 2.5f, 3.0f)));
        if (!c.bQuads) {
            EXPECT_TRUE(EffectsNear(v[last + 4].vPosition, v[last].vPosition));
            EXPECT_TRUE(EffectsNear(v[last + 5].vPosition, v[last + 2].vPosition));
            EXPECT_EQ(v[last + 5].vUV, Vector2(1.0f, 1.0f));
        }
    }
    device->GetCaps().quads = 1;
}

// The corners of a particle of size 0.5 at (1, 2, 3) are p - R - U,
// p + R - U, p + R + U and p - R + U, with R and U from the mode.
TEST_F(EffectsFixture, ParticleCornersFollowTheirMode)
{
    auto const call = [](auto change) {
        ParticleCall c;
        change(c);
        return c;
    };
    struct Case
    {
        char const *sName;
        ParticleCall oCall;
        Vector3 vVelocity;
        Vector3 vR, vU;
    } const cases[] = {
        {"camera facing", call([](ParticleCall &) {}), Vector3(0, 0, 0), Vector3(0.5f, 0, 0),
         Vector3(0, 0.5f, 0)},
        {"aspect 2: twice as wide as high", call([](ParticleCall &c) { c.fAspect = 2.0f; }), Vector3(0, 0, 0),
         Vector3(0.5f, 0, 0), Vector3(0, 0.25f, 0)},
        {"aspect 0.5: twice as high as wide", call([](ParticleCall &c) { c.fAspect = 0.5f; }),
         Vector3(0, 0, 0), Vector3(0.25f, 0, 0), Vector3(0, 0.5f, 0)},
        {"a quarter turn", call([](ParticleCall &c) { c.bRotations = true; }), Vector3(0, 0, 0),
         Vector3(0, 0.5f, 0), Vector3(-0.5f, 0, 0)},
        {"custom axis up", call([](ParticleCall &c) { c.bCustomAxis = true; }), Vector3(0, 0, 0),
         Vector3(0, 0, 0.5f), Vector3(0.5f, 0, 0)},
        {"custom axis down: the same fixed axes", call([](ParticleCall &c) {
             c.bCustomAxis = true;
             c.vAxis = Vector3(0, -1, 0);
         }),
         Vector3(0, 0, 0), Vector3(0, 0, 0.5f), Vector3(0.5f, 0, 0)},
        {"custom axis along x", call([](ParticleCall &c) {
             c.bCustomAxis = true;
             c.vAxis = Vector3(1, 0, 0);
         }),
         Vector3(0, 0, 0), Vector3(0, 0, -0.5f), Vector3(0, 0.5f, 0)},
        {"velocity oriented", call([](ParticleCall &c) { c.bVelocityOriented = true; }), Vector3(0, 2, 0),
         Vector3(0, 0.5f, 0), Vector3(-0.5f, 0, 0)},
        {"velocity scaled, up to the maximum scale", call([](ParticleCall &c) {
             c.bVelocityOriented = c.bVelocityScaled = true;
             c.fMaxVelocityScale = 1.5f;
         }),
         Vector3(0, 2, 0), Vector3(0, 0.75f, 0), Vector3(-0.5f, 0, 0)},
        {"velocity scaled at rest: a point",
         call([](ParticleCall &c) { c.bVelocityOriented = c.bVelocityScaled = true; }), Vector3(0, 0, 0),
         Vector3(0, 0, 0), Vector3(0, 0, 0)},
        {"object space: axes through the inverse model", call([](ParticleCall &c) { c.bObjectSpace = true; }),
         Vector3(0, 0, 0), Vector3(0.25f, 0, 0), Vector3(0, 0.25f, 0)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Matrix44 model;
        model.SetIdentity();
        if (c.oCall.bObjectSpace)
            model.Scale(2.0f, 2.0f, 2.0f);
        device->SetModelMatrix(model, nullptr);
        GFXParticle p = Particle(Vector3(1, 2, 3), 0.5f);
        p.vVelocity = c.vVelocity;
        p.iAngle = 16384; // a quarter of 65535, a hair over 90 degrees
        ASSERT_TRUE(DrawParticles({p}, c.oCall));
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferParticle);
        ASSERT_EQ(v.size(), 4u);
        Vector3 const at(1, 2, 3);
        EXPECT_TRUE(EffectsNear(v[0].vPosition, at - c.vR - c.vU));
        EXPECT_TRUE(EffectsNear(v[1].vPosition, at + c.vR - c.vU));
        EXPECT_TRUE(EffectsNear(v[2].vPosition, at + c.vR + c.vU));
        EXPECT_TRUE(EffectsNear(v[3].vPosition, at - c.vR + c.vU));
    }
}

// Colours keep their value unless the opacity is below 0.999999, which
// scales the alpha; devices that want A8R8G8B8 get the bytes in that order.
TEST_F(EffectsFixture, ParticleColoursTakeTheOpacity)
{
    struct
    {
        bool bBGRA;
        float fOpacity;
        uint32_t iColor;
        uint32_t iStored; // bytes in memory order
    } const cases[] = {
        {false, 0.9999995f, 0x804020FFu, 0x804020FFu}, {false, 0.5f, 0x804020FFu, 0x8040207Fu},
        {false, 0.0f, 0x804020FFu, 0x80402000u},       {true, 1.0f, 0x804020FFu, 0x204080FFu},
        {true, 0.5f, 0x804020FFu, 0x2040807Fu},
    };
    for (auto const &c : cases) {
        device->GetCaps().bgraVertexColors = c.bBGRA ? 1 : 0;
        ParticleCall call;
        call.fOpacity = c.fOpacity;
        ASSERT_TRUE(DrawParticles({Particle(Vector3(0, 0, 0), 1.0f, c.iColor)}, call));
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferParticle);
        ASSERT_EQ(v.size(), 4u);
        for (EffectsVertex const &vertex : v)
            EXPECT_EQ(vertex.iColor, c.iStored)
                << std::hex << c.iColor << " x " << c.fOpacity << " bgra " << c.bBGRA;
    }
}

// Sheet frames: frame = truncate(frames x frequency x age (/ lifetime))
// mod frames, read left to right then downwards from the top-left cell; a
// sheet of one cell (or without columns) uses the plain buffer and the
// whole texture.
TEST_F(EffectsFixture, SheetFrameTextureCoordinates)
{
    struct
    {
        char const *sName;
        uint8_t iColumns, iRows;
        float fFrequency, fAge;
        uint8_t iLife;
        bool bUsesLife;
        bool bSheet;
        float fLeft, fRight, fLow, fHigh;
    } const cases[] = {
        {"4 x 2, frame 4: column 0, row 1", 4, 2, 1.0f, 2.5f, 0, false, true, 0.0f, 0.25f, 0.0f, 0.5f},
        {"frame 0 is the top-left cell", 4, 2, 1.0f, 0.0f, 0, false, true, 0.0f, 0.25f, 0.5f, 1.0f},
        {"following the lifetime: 8 x 3 / 8 gives frame 3", 4, 2, 1.0f, 3.0f, 8, true, true, 0.75f, 1.0f,
         0.5f, 1.0f},
        {"a lifetime of 0 stays on frame 0", 4, 2, 1.0f, 3.0f, 0, true, true, 0.0f, 0.25f, 0.5f, 1.0f},
        {"2 x 1 is a sheet", 2, 1, 0.5f, 3.0f, 0, false, true, 0.5f, 1.0f, 0.0f, 1.0f},
        {"6 x 3, frame 5: its left edge exactly 5 / 6", 6, 3, 1.0f, 0.3f, 0, false, true, 5.0f / 6.0f, 1.0f,
         2.0f / 3.0f, 1.0f},
        {"1 x 1 is no sheet", 1, 1, 1.0f, 2.5f, 0, false, false, 0.0f, 1.0f, 0.0f, 1.0f},
        {"no column is no sheet", 0, 3, 1.0f, 2.5f, 0, false, false, 0.0f, 1.0f, 0.0f, 1.0f},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        for (GFXDevice::DynamicBuffer kind :
             {GFXDevice::kDynamicBufferParticle, GFXDevice::kDynamicBufferParticleSheet})
            device->DestroyDynamicBuffer(kind);
        ParticleCall call;
        call.iColumns = c.iColumns;
        call.iRows = c.iRows;
        call.fFrequency = c.fFrequency;
        call.bSheetUsesLife = c.bUsesLife;
        GFXParticle p = Particle(Vector3(0, 0, 0), 1.0f);
        p.fAge = c.fAge;
        p.iLife = c.iLife;
        ASSERT_TRUE(DrawParticles({p}, call));
        GFXDevice::DynamicBuffer const kind =
            c.bSheet ? GFXDevice::kDynamicBufferParticleSheet : GFXDevice::kDynamicBufferParticle;
        EXPECT_EQ(device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticleSheet) != nullptr, c.bSheet);
        std::vector<EffectsVertex> const v = Written(kind);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].vUV, Vector2(c.fLeft, c.fLow));
        EXPECT_EQ(v[1].vUV, Vector2(c.fRight, c.fLow));
        EXPECT_EQ(v[2].vUV, Vector2(c.fRight, c.fHigh));
        EXPECT_EQ(v[3].vUV, Vector2(c.fLeft, c.fHigh));
    }
}

// Draws append in the buffer until the next would reach its end, which
// starts again at vertex 0.
TEST_F(EffectsFixture, ParticleDrawsAppendThenStartOver)
{
    device->DestroyParticleBuffer();
    std::vector<GFXParticle> const many(5000, Particle(Vector3(0, 0, 0), 1.0f));
    ParticleCall call;
    call.iCount = 5000;
    uint32_t const expectedFirst[] = {0, 20000, 40000, 0};
    for (uint32_t first : expectedFirst) {
        aSubmissions.clear();
        ASSERT_TRUE(DrawParticles(many, call));
        ASSERT_EQ(aSubmissions.size(), 1u);
        EXPECT_EQ(aSubmissions[0].iFirst, first);
        EXPECT_EQ(device->GetDynamicBufferRangeEnd(GFXDevice::kDynamicBufferParticle), first + 20000);
    }
}

// ---------------------------------------------------------------------------
// Trails

// Without texture wrapping v runs k / n from the oldest segment; with it,
// the ring index over the capacity, with an extra pair at v = 1 where the
// ring wraps.
TEST_F(EffectsFixture, TrailLengthCoordinates)
{
    GFXPolygonTrail *trail = NewTrail(8, 0.001f, 100.0f);
    // 14 segments through a ring of 8: the oldest is in slot 6.
    GFXPolygonTrailInstance *instance = Laid(trail, 14);
    ASSERT_EQ(instance->GetSegmentAliveFirst(), 6);
    ASSERT_EQ(instance->GetSegmentAliveCount(), 8);

    struct
    {
        bool bWrap;
        std::vector<float> aV;
        std::vector<float> aX; // the segment each pair stands on (its frame)
    } const cases[] = {
        {false,
         {0, 1 / 8.f, 2 / 8.f, 3 / 8.f, 4 / 8.f, 5 / 8.f, 6 / 8.f, 7 / 8.f},
         {7, 8, 9, 10, 11, 12, 13, 14}},
        {true,
         {6 / 8.f, 7 / 8.f, 1, 0, 1 / 8.f, 2 / 8.f, 3 / 8.f, 4 / 8.f, 5 / 8.f},
         {7, 8, 9, 9, 10, 11, 12, 13, 14}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.bWrap ? "wrapping" : "not wrapping");
        trail->SetUseTextureWrapping(c.bWrap);
        aSubmissions.clear();
        DrawTrail(instance);
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferTrail);
        ASSERT_EQ(v.size(), 2 * c.aV.size());
        for (size_t pair = 0; pair < c.aV.size(); ++pair) {
            EXPECT_EQ(v[2 * pair].vUV, Vector2(0.0f, c.aV[pair])) << pair;
            EXPECT_EQ(v[2 * pair + 1].vUV, Vector2(1.0f, c.aV[pair])) << pair;
            EXPECT_EQ(v[2 * pair].vPosition, Vector3(c.aX[pair], 0.0f, 0.0f)) << pair;
            EXPECT_EQ(v[2 * pair + 1].vPosition, Vector3(c.aX[pair], 1.0f, 0.0f)) << pair;
        }
        ASSERT_EQ(aSubmissions.size(), 1u);
        EXPECT_EQ(aSubmissions[0].iMode, kEffectsGLTriangleStrip);
        EXPECT_EQ(aSubmissions[0].iCount, v.size());
    }
}

// Each edge moves towards the middle by half the life fraction times
// (1 - end spacing); colours blend from the middle to the end colour over
// the life when the middle time is 0, and the opacity scales alpha.
TEST_F(EffectsFixture, TrailNarrowingAndColours)
{
    GFXPolygonTrail *trail = NewTrail(8, 0.1f, 1.0f);
    trail->SetSegmentMiddleTime(0.0f);
    trail->SetSegmentMiddleColor(GFXColor().SetR8G8B8A8(0x00FF00FFu));
    trail->SetSegmentEndColor(GFXColor().SetR8G8B8A8(0x0000FFFFu));
    // Two frames of 0.25 s: the older segment is 0.5 s old (t = 0.5), the
    // newer 0.25 s (t = 0.25).
    GFXPolygonTrailInstance *instance = Laid(trail, 2, 0.25f);
    ASSERT_EQ(instance->GetSegmentAliveCount(), 2);
    struct
    {
        float fEndSpacing, fOpacity;
        float aEdge[2]; // how far each edge moved in, older then newer
        uint32_t aColor[2];
    } const cases[] = {
        {1.0f, 1.0f, {0.0f, 0.0f}, {0x007F7FFEu, 0x00BF3FFEu}},
        {0.0f, 1.0f, {0.25f, 0.125f}, {0x007F7FFEu, 0x00BF3FFEu}},
        {0.5f, 0.5f, {0.125f, 0.0625f}, {0x007F7F7Fu, 0x00BF3F7Fu}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.fEndSpacing);
        trail->SetSegmentEndSpacing(c.fEndSpacing);
        DrawTrail(instance, c.fOpacity);
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferTrail);
        ASSERT_EQ(v.size(), 4u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(EffectsNear(v[2 * k].vPosition, Vector3(float(k + 1), c.aEdge[k], 0.0f))) << k;
            EXPECT_TRUE(EffectsNear(v[2 * k + 1].vPosition, Vector3(float(k + 1), 1.0f - c.aEdge[k], 0.0f)))
                << k;
            EXPECT_EQ(v[2 * k].iColor, c.aColor[k]) << std::hex << v[2 * k].iColor;
            EXPECT_EQ(v[2 * k + 1].iColor, c.aColor[k]);
        }
    }
}

// At the end of a segment's life the colour is the end colour, or the
// middle colour when the middle time is the whole life; a trail whose
// segments have no life counts them at their end.
TEST_F(EffectsFixture, TrailColourAtTheEndOfLife)
{
    GFXPolygonTrail *trail = NewTrail(8, 0.001f, 100.0f);
    trail->SetSegmentStartColor(GFXColor().SetR8G8B8A8(0xFF0000FFu));
    trail->SetSegmentMiddleColor(GFXColor().SetR8G8B8A8(0x00FF00FFu));
    trail->SetSegmentEndColor(GFXColor().SetR8G8B8A8(0x0000FFFFu));
    GFXPolygonTrailInstance *instance = Laid(trail, 2);
    struct
    {
        float fMiddleTime, fLifeTime;
        uint32_t iColor;
    } const cases[] = {
        {1.0f, 0.0f, 0x00FF00FFu},
        {0.0f, 0.0f, 0x0000FFFFu},
        {1.0f, 0.01f, 0x00FF00FFu},
    };
    for (auto const &c : cases) {
        trail->SetSegmentMiddleTime(c.fMiddleTime);
        trail->SetSegmentLifeTime(c.fLifeTime);
        DrawTrail(instance);
        std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferTrail);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].iColor, c.iColor)
            << c.fMiddleTime << " " << c.fLifeTime << std::hex << " " << v[0].iColor;
    }
}

// Strips: nothing for an empty trail, two vertices and no draw for one
// segment, and a paused then resumed trail drawn as two strips with no
// quad across the pause. Consecutive trails append in the buffer.
TEST_F(EffectsFixture, TrailStrips)
{
    GFXPolygonTrail *trail = NewTrail(16, 0.001f, 100.0f);

    GFXPolygonTrailInstance *empty = Laid(trail, 0);
    DrawTrail(empty);
    EXPECT_TRUE(aSubmissions.empty());
    EXPECT_EQ(device->GetDynamicBufferRangeEnd(GFXDevice::kDynamicBufferTrail), 0u);

    GFXPolygonTrailInstance *single = Laid(trail, 1);
    DrawTrail(single);
    EXPECT_TRUE(aSubmissions.empty());
    EXPECT_EQ(device->GetDynamicBufferRangeStart(GFXDevice::kDynamicBufferTrail), 0u);
    EXPECT_EQ(device->GetDynamicBufferRangeEnd(GFXDevice::kDynamicBufferTrail), 2u);

    GFXPolygonTrailInstance *resumed = Laid(trail, 2);
    resumed->Pause();
    Run(resumed, 3, 0.01f);
    resumed->Play();
    Run(resumed, 4, 0.01f);
    Run(resumed, 5, 0.01f);
    ASSERT_EQ(resumed->GetSegmentAliveCount(), 4);
    DrawTrail(resumed);
    ASSERT_EQ(aSubmissions.size(), 2u);
    EXPECT_EQ(aSubmissions[0].iFirst, 2u) << "appended after the single segment";
    EXPECT_EQ(aSubmissions[0].iCount, 4u);
    EXPECT_EQ(aSubmissions[1].iFirst, 6u);
    EXPECT_EQ(aSubmissions[1].iCount, 4u);
    std::vector<EffectsVertex> const v = Written(GFXDevice::kDynamicBufferTrail);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[3].vPosition.x, 2.0f) << "the first strip ends on the closed segment";
    EXPECT_EQ(v[4].vPosition.x, 4.0f) << "the second starts on the first one laid after the pause";
}

// A trail longer than the buffer grows it rather than writing past its end.
TEST_F(EffectsFixture, LongTrailGrowsTheBuffer)
{
    GFXPolygonTrail *trail = NewTrail(1200, 0.001f, 1000.0f);
    GFXPolygonTrailInstance *instance = Laid(trail, 1100);
    ASSERT_EQ(instance->GetSegmentAliveCount(), 1100);
    DrawTrail(instance);
    ASSERT_EQ(aSubmissions.size(), 1u);
    EXPECT_EQ(aSubmissions[0].iCount, 2200u);
    EXPECT_GE(device->GetDynamicBuffer(GFXDevice::kDynamicBufferTrail)->GetVertexCount(), 2202u);
}

} // namespace
} // namespace Tovarin::EngineCore::DrawTest
