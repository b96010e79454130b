// Grass drawing on the recording device: the quads written into the grass
// buffer, read back, the batches drawn, the sway, the filters and the
// programs bound.
#include "SfxTestSupport.h"

#include "graphics/resources/GFXEntityAnchor.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::SfxTest;

namespace {

// Draw modes as the recorder reports them, equal to OpenGL's GL_TRIANGLES (4) and GL_QUADS (7).
constexpr uint32_t kGrassGLTriangles = 4;
constexpr uint32_t kGrassGLQuads = 7;

// One vertex copied out of the grass buffer, so that the checks can go on after the buffer is
// unlocked. The colour is packed as 0xRRGGBBAA, the form the anchors are given theirs in.
struct GrassVertex
{
    Vector3 vPosition;
    uint32_t iColor;
    Vector2 vUV;
};

::testing::AssertionResult GrassNear(Vector3 const &a, Vector3 const &b)
{
    // Each component has to be closer than 1e-5. A NaN on either side makes its comparison false,
    // so it counts as a mismatch.
    if (std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// An anchor with a scale and a translation but no rotation, so a corner ends at its unit position
// times the scale plus the place. White is the default colour.
GFXEntityAnchor GrassAnchor(Vector3 const &at, Vector3 const &scale, uint32_t rgba = 0xFFFFFFFFu)
{
    GFXEntityAnchor a;
    a.mTransform.CreateTranslationScale(at, scale);
    a.oColor = GFXColor().SetR8G8B8A8(rgba);
    return a;
}

// The recording device with identity matrices and a fixed-function
// pipeline; each test says whether quads are drawn as quads.
class GrassFixture : public SfxFixture
{
protected:
    void SetUp() override
    {
        SfxFixture::SetUp();
        Matrix44 identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        device->SetModelMatrix(identity, nullptr);
        // Granted here for every test; StatesAndPrograms takes it away again for one of its cases.
        device->GetCaps().alphaTest = 1;
        texture = Texture(4, 4);
    }
    void TearDown() override
    {
        // The buffer goes before the base fixture's teardown, while the device pointer can still
        // be used.
        device->DestroyGrassBuffer();
        SfxFixture::TearDown();
    }
    // A buffer laid out for quads or for triangle pairs.
    void UseQuads(bool quads)
    {
        // The buffer is destroyed first because its layout follows the capability: one made for
        // four vertices a quad can't serve six. The next pass makes a new one.
        device->DestroyGrassBuffer();
        device->GetCaps().quads = quads ? 1 : 0;
    }
    bool Draw(GFXEntityAnchor const *anchors, uint32_t count, float amplitude = 0.0f, float frequency = 1.0f,
              uint8_t filter = 7, float alphaReference = 0.5f)
    {
        // A pass that doesn't begin is not ended either. Otherwise the pass is closed whatever
        // DrawGrass returned, so a failed draw leaves none open for the next call.
        if (!device->DrawGrassBegin())
            return false;
        bool const drawn =
            device->DrawGrass(anchors, count, texture, alphaReference, amplitude, frequency, filter);
        device->DrawGrassEnd();
        return drawn;
    }
    // The vertices the last batch wrote.
    std::vector<GrassVertex> Written() const
    {
        std::vector<GrassVertex> out;
        GFXDevice::DynamicBuffer const kind = GFXDevice::kDynamicBufferGrass;
        // The range outlives DrawGrassEnd, which is what lets a test read the vertices after Draw
        // has closed the pass. With several batches it covers the last one.
        uint32_t const first = device->GetDynamicBufferRangeStart(kind);
        uint32_t const count = device->GetDynamicBufferRangeEnd(kind) - first;
        GFXVertexBuffer *buffer = device->GetDynamicBuffer(kind);
        // No buffer, an empty range or a refused lock gives an empty vector. Callers compare the
        // size first, so none of these passes for a match. The null check has to stay ahead of the
        // Lock call.
        if (buffer == nullptr || count == 0 ||
            !buffer->Lock(GFXVertexBuffer::kLockRead, first, count, GFXVertexBuffer::kLockOptionNone))
            return out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(
                {buffer->GetPosition(i), buffer->GetColorRGBA(i).GetR8G8B8A8(), buffer->GetTexCoord(i, 0)});
        buffer->Unlock();
        return out;
    }

    GFXTexture *texture = nullptr;
};

} // namespace

// A batch holds as many quads as the buffer's vertices allow: 16,384 quads
// of four vertices, or 10,922 of six; the anchors follow in array order.
TEST_F(GrassFixture, AnchorsAreDrawnInBatchesThatFillTheBuffer)
{
    // Counts are vertices. As quads, 20,000 - 16,384 leaves 3,616 anchors x 4 = 14,464; as
    // triangles, 20,000 - 10,922 leaves 9,078 x 6 = 54,468. The full triangle batch is 65,532
    // because the 4 vertices left of 65,536 don't make another quad.
    struct
    {
        char const *sName;
        bool bQuads;
        uint32_t iAnchors;
        std::vector<uint32_t> aCounts;
    } const cases[] = {
        {"20,000 as quads", true, 20000, {65536, 14464}},
        {"20,000 as triangles", false, 20000, {65532, 54468}},
        {"exactly one full batch", true, 16384, {65536}},
        {"one more than a batch", true, 16385, {65536, 4}},
        {"a single anchor", false, 1, {6}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        UseQuads(c.bQuads);
        std::vector<GFXEntityAnchor> anchors;
        // Every anchor stands at x equal to its index, so a vertex position tells which anchor
        // wrote it.
        for (uint32_t i = 0; i < c.iAnchors; ++i)
            anchors.push_back(GrassAnchor(Vector3(float(i), 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)));
        aDraws.clear();
        ASSERT_TRUE(Draw(anchors.data(), c.iAnchors));
        ASSERT_EQ(aDraws.size(), c.aCounts.size());
        for (size_t i = 0; i < aDraws.size(); ++i) {
            EXPECT_EQ(aDraws[i].iCount, c.aCounts[i]) << "batch " << i;
            EXPECT_EQ(aDraws[i].iMode, c.bQuads ? kGrassGLQuads : kGrassGLTriangles);
        }
        // The last batch starts with the anchor after those drawn before.
        uint32_t const perQuad = c.bQuads ? 4 : 6;
        // For 20,000 quads this is 20,000 - 14,464 / 4 = 16,384; for triangles, 20,000 - 54,468 /
        // 6 = 10,922.
        uint32_t const lastFirst = c.iAnchors - c.aCounts.back() / perQuad;
        std::vector<GrassVertex> const v = Written();
        ASSERT_EQ(v.size(), c.aCounts.back());
        EXPECT_TRUE(GrassNear(v[0].vPosition, Vector3(float(lastFirst) - 0.5f, 0.0f, 0.0f)));
        // The final vertex is a top corner in both layouts: the left one when a quad ends with its
        // fourth corner, the right one when the second triangle ends with its sixth vertex.
        EXPECT_TRUE(GrassNear(v.back().vPosition,
                              Vector3(float(c.iAnchors - 1) + (c.bQuads ? -0.5f : 0.5f), 1.0f, 0.0f)));
    }
}

// An identity anchor is the unit quad standing on the origin, every corner
// in the anchor's colour, with the buffer's corner coordinates.
TEST_F(GrassFixture, IdentityAnchorGivesTheUnitQuad)
{
    // The first four go round the quad from the bottom left and serve both layouts. As triangles,
    // 0 to 2 form the lower right half and 3 to 5 (top left, bottom left, top right) the upper
    // left half.
    Vector3 const corners[6] = {Vector3(-0.5f, 0.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f),
                                Vector3(0.5f, 1.0f, 0.0f),  Vector3(-0.5f, 1.0f, 0.0f),
                                Vector3(-0.5f, 0.0f, 0.0f), Vector3(0.5f, 1.0f, 0.0f)};
    Vector2 const uv[6] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1),
                           Vector2(0, 1), Vector2(0, 0), Vector2(1, 1)};
    for (bool quads : {true, false}) {
        SCOPED_TRACE(quads ? "quads" : "triangles");
        UseQuads(quads);
        GFXEntityAnchor anchor;
        anchor.mTransform.SetIdentity();
        // Four different channel values, so that a swapped pair of channels would show.
        anchor.oColor = GFXColor().SetR8G8B8A8(0x10204080u);
        ASSERT_TRUE(Draw(&anchor, 1));
        std::vector<GrassVertex> const v = Written();
        ASSERT_EQ(v.size(), quads ? 4u : 6u);
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_TRUE(GrassNear(v[i].vPosition, corners[i])) << "vertex " << i;
            EXPECT_EQ(v[i].iColor, 0x10204080u) << "vertex " << i;
            EXPECT_EQ(v[i].vUV.x, uv[i].x) << "vertex " << i;
            EXPECT_EQ(v[i].vUV.y, uv[i].y) << "vertex " << i;
        }
    }
}

// Without vertex programs a positive amplitude moves the two top corners by
// the wind at the device time; with them the quads stay rigid and the grass
// program gets the phase, the amplitude and its series. No amplitude means
// no sway and no program, whatever the frequency.
TEST_F(GrassFixture, SwayOnTheProcessorOrInTheProgram)
{
    UseQuads(true);
    device->Swap();
    // Read once and used for every case below. The loop must not swap, or the phases expected here
    // could differ from those drawn.
    float const time = device->GetAnimTime();
    struct
    {
        char const *sName;
        bool bPrograms;
        float fAmplitude, fFrequency;
        bool bCpuSway, bProgram;
    } const cases[] = {
        {"processor sway", false, 0.25f, 1.5f, true, false},
        {"processor sway, frequency 0", false, 0.4f, 0.0f, true, false},
        {"program sway", true, 0.25f, 1.5f, false, true},
        {"amplitude 0", false, 0.0f, 3.0f, false, false},
        {"negative amplitude", false, -1.0f, 3.0f, false, false},
        {"amplitude 0 with programs", true, 0.0f, 3.0f, false, false},
    };
    // Different numbers on each axis keep a mixed-up axis from passing. The top right corner (0.5,
    // 1, 0) lands at (0.5 x 2 + 0.3, 1 x 3 + 0.1, 0.7) = (1.3, 3.1, 0.7).
    GFXEntityAnchor const anchor = GrassAnchor(Vector3(0.3f, 0.1f, 0.7f), Vector3(2.0f, 3.0f, 1.0f));
    Vector3 const unit[4] = {Vector3(-0.5f, 0.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f), Vector3(0.5f, 1.0f, 0.0f),
                             Vector3(-0.5f, 1.0f, 0.0f)};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetUseVertexPrograms(c.bPrograms);
        aDraws.clear();
        ASSERT_TRUE(Draw(&anchor, 1, c.fAmplitude, c.fFrequency));
        std::vector<GrassVertex> const v = Written();
        ASSERT_EQ(v.size(), 4u);
        float const phase = time * c.fFrequency;
        Vector3 w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = anchor.mTransform.TransformVector34(unit[i]);
        if (c.bCpuSway) {
            // The sway is taken from the corner after the anchor's transform and added equally to
            // x, y and z. With frequency 0 the phase is 0 and position alone decides: amplitude
            // 0.4 gives sin(0.7) x cos(1.3) x 0.4, about 0.069, for the top right corner, and
            // cos(0.7) x sin(-0.7) x 0.4, about -0.197, for the top left.
            float const d2 = std::sin(w[2].z + phase) * std::cos(w[2].x + phase) * c.fAmplitude;
            float const d3 = std::cos(w[3].z + phase) * std::sin(w[3].x + phase) * c.fAmplitude;
            w[2] = w[2] + Vector3(d2, d2, d2);
            w[3] = w[3] + Vector3(d3, d3, d3);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(GrassNear(v[size_t(i)].vPosition, w[i])) << "corner " << i;
        ASSERT_EQ(aDraws.size(), 1u);
        if (c.bProgram) {
            EXPECT_EQ(aDraws[0].hVertexProgram, VertexProgram(0));
            // Without this, a program lookup that gave 0 would match a draw with no program bound.
            EXPECT_NE(aDraws[0].hVertexProgram, 0u);
            EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(0), phase, c.fAmplitude, 0.0f, 1.0f));
            EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(1), 1.0f, -0.16161616f, 0.0083333f,
                                      -0.00019841f));
            // The cosine series after its leading 1: -1/2, 1/24, -1/720 and 1/40320.
            EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(2), -0.5f, 0.041666664f,
                                      -0.0013888889f, 0.000024801587f));
        } else {
            // This also holds for amplitude 0 with vertex programs on: rigid grass binds none.
            EXPECT_EQ(aDraws[0].hVertexProgram, 0u);
        }
    }
}

// Filter modes 0 to 4 choose stage 0's filters; any other keeps the
// linear, nearest-mipmap filtering the pass starts with.
TEST_F(GrassFixture, FilterModes)
{
    UseQuads(true);
    // 5, 7 and 255 are modes outside the known range, 255 being the largest a uint8_t holds. They
    // end up with the same pair of filters as mode 1.
    struct
    {
        uint8_t iMode;
        uint32_t iMin, iMag;
    } const cases[] = {
        {0, Ctx::kMinNearestMipNearest, Ctx::kMagNearest},
        {1, Ctx::kMinLinearMipNearest, Ctx::kMagLinear},
        {2, Ctx::kMinLinearMipLinear, Ctx::kMagLinear},
        {3, Ctx::kMinNearest, Ctx::kMagNearest},
        {4, Ctx::kMinLinear, Ctx::kMagLinear},
        {5, Ctx::kMinLinearMipNearest, Ctx::kMagLinear},
        {7, Ctx::kMinLinearMipNearest, Ctx::kMagLinear},
        {255, Ctx::kMinLinearMipNearest, Ctx::kMagLinear},
    };
    GFXEntityAnchor const anchor = GrassAnchor(Vector3(0, 0, 0), Vector3(1, 1, 1));
    for (auto const &c : cases) {
        SCOPED_TRACE(int(c.iMode));
        aDraws.clear();
        ASSERT_TRUE(Draw(&anchor, 1, 0.0f, 1.0f, c.iMode));
        ASSERT_EQ(aDraws.size(), 1u);
        EXPECT_EQ(aDraws[0].aMin[0], c.iMin);
        EXPECT_EQ(aDraws[0].aMag[0], c.iMag);
        // Clamping doesn't depend on the mode, so it is checked for every case.
        EXPECT_EQ(aDraws[0].aWrapU[0], Ctx::kAddressClampToEdge);
        EXPECT_EQ(aDraws[0].aWrapV[0], Ctx::kAddressClampToEdge);
        EXPECT_EQ(aDraws[0].aTextures[0], texture->GetDeviceHandle());
    }
}

// No anchors, or none to read, draw nothing and still succeed; a null
// texture draws the quads untextured.
TEST_F(GrassFixture, NothingToDrawAndNoTexture)
{
    UseQuads(true);
    GFXEntityAnchor const anchor = GrassAnchor(Vector3(0, 0, 0), Vector3(1, 1, 1));
    ASSERT_TRUE(device->DrawGrassBegin());
    // The count is 5 here, so it is the null pointer that has to stop the draw; the next call has
    // a good pointer and a count of 0. All three calls share one open pass.
    EXPECT_TRUE(device->DrawGrass(nullptr, 5, texture, 0.5f, 0.0f, 1.0f, 7));
    EXPECT_TRUE(device->DrawGrass(&anchor, 0, texture, 0.5f, 0.0f, 1.0f, 7));
    EXPECT_TRUE(aDraws.empty());
    EXPECT_TRUE(device->DrawGrass(&anchor, 1, nullptr, 0.5f, 0.0f, 1.0f, 7));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].aTextures[0], 0u);
    EXPECT_TRUE(device->DrawGrassEnd());
    // Ending the pass closes it for the dynamic buffer too, even after calls that drew nothing.
    EXPECT_FALSE(device->IsDynamicBufferPass(GFXDevice::kDynamicBufferGrass));
}

// The pass's render states, and on a device without fixed-function
// pipeline the grass programs: the fragment program that discards by itself
// where the back end applies no alpha test.
TEST_F(GrassFixture, StatesAndPrograms)
{
    UseQuads(true);
    // A fragment number of 0 means that no fragment program is expected.
    struct
    {
        char const *sName;
        uint8_t iFixedFunction, iAlphaTest;
        uint64_t iFragment;
    } const cases[] = {
        {"programs, alpha test by state", 0, 1, 44},
        {"programs, alpha test in the program", 0, 0, 98},
        {"fixed function", 1, 1, 0},
    };
    GFXEntityAnchor const anchor = GrassAnchor(Vector3(0, 0, 0), Vector3(1, 1, 1));
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->GetCaps().fixedFunction = c.iFixedFunction;
        device->GetCaps().alphaTest = c.iAlphaTest;
        // Vertex programs go along with the absence of a fixed-function pipeline. The
        // fixed-function case therefore sways its quad on the processor, as the amplitude is 0.1.
        device->SetUseVertexPrograms(c.iFixedFunction == 0);
        aDraws.clear();
        ASSERT_TRUE(Draw(&anchor, 1, 0.1f, 1.0f, 7, 0.375f));
        ASSERT_EQ(aDraws.size(), 1u);
        SfxDraw const &d = aDraws[0];
        EXPECT_EQ(d.hFragmentProgram, c.iFragment != 0 ? FragmentProgram(c.iFragment) : 0u);
        if (c.iFragment != 0) {
            EXPECT_NE(d.hFragmentProgram, 0u);
        }
        // The alpha test state is requested in all three cases, also where the program does the
        // discarding.
        EXPECT_EQ(d.Word(Ctx::kStateAlphaTest), 1u);
        EXPECT_EQ(d.Word(Ctx::kStateAlphaFunction), Ctx::kCompareGreater);
        // The state word holds the bits of a float, so they are copied into one instead of
        // converted. 0.375 is exact in binary (0x3EC00000), which allows an exact comparison.
        float reference = 0.0f;
        uint32_t const bits = d.Word(Ctx::kStateAlphaReference);
        std::memcpy(&reference, &bits, sizeof(reference));
        EXPECT_EQ(reference, 0.375f);
        EXPECT_EQ(d.Word(Ctx::kStateBlending), 1u);
        EXPECT_EQ(d.Word(Ctx::kStateBlendSourceColor), Ctx::kBlendSourceAlpha);
        EXPECT_EQ(d.Word(Ctx::kStateBlendDestinationColor), Ctx::kBlendOneMinusSourceAlpha);
        EXPECT_EQ(d.Word(Ctx::kStateDepthTest), 1u);
        EXPECT_EQ(d.Word(Ctx::kStateDepthWrite), 1u);
        EXPECT_EQ(d.Word(Ctx::kStateDepthFunction), Ctx::kCompareLessOrEqual);
        // Culling is off, so a quad is seen from behind as well as from the front.
        EXPECT_EQ(d.Word(Ctx::kStateCulling), 0u);
        EXPECT_EQ(d.Word(Ctx::kStateLighting), 0u);
        EXPECT_EQ(d.Word(Ctx::kStateShadeModel), Ctx::kShadeFlat);
    }
    device->GetCaps().fixedFunction = 1;
}
