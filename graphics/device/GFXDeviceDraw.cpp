// Drawing a mesh: the lights and projectors queued for a draw, the light
// passes that accumulate them in groups bounded by the per-pass limits, and
// the projector passes blended on top.
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "foundation/RefCounter.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceSubmit.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using DeviceDrawCtx = GFXDeviceContext;

// Values this close to zero are treated as zero, both for the opacity of a draw and for a light's
// inverse range.
constexpr float kDeviceDrawEpsilon = 0.000001f;
// Lies far outside the -1..1 frame, so the first real corner replaces it in a minimum or maximum.
constexpr float kDeviceDrawRectFar = 999999.0f;
constexpr uint32_t kDeviceDrawMaxVertexLightsPerPass = 6;
constexpr uint32_t kDeviceDrawMaxPixelLightsPerPass = 12;
// Packed colours keep red in the high byte and alpha in the low one, so this is black with full
// alpha.
constexpr uint32_t kDeviceDrawBlack = 0x000000FFu;
constexpr uint32_t kDeviceDrawWhite = 0xFFFFFFFFu;
constexpr uint32_t kDeviceDrawHalfGrey = 0x7F7F7FFFu;
// Width in texels of the projector attenuation texture when it has none.
constexpr uint32_t kDeviceDrawAttenuationWidth = 32;
constexpr float kDeviceDrawHalfPi = 1.5707964f;

// The shift drops the alpha byte: 0x000000FF and 0x00000000 both count as black, while 0x01000000
// does not.
bool DeviceDrawIsBlack(GFXColor color) { return (color.GetR8G8B8A8() >> 8) == 0; }

// One (min x, min y, max x, max y) rectangle in the -1..1 frame.
struct DeviceDrawScreenRect
{
    // Starts inside out, with the minimum above the maximum, so the first Grow takes over the
    // other rectangle whole.
    float aValues[4] = {kDeviceDrawRectFar, kDeviceDrawRectFar, -kDeviceDrawRectFar, -kDeviceDrawRectFar};

    void Grow(float const (&other)[4])
    {
        aValues[0] = std::min(aValues[0], other[0]);
        aValues[1] = std::min(aValues[1], other[1]);
        aValues[2] = std::max(aValues[2], other[2]);
        aValues[3] = std::max(aValues[3], other[3]);
    }
    // Cuts the rectangle to the viewport: an extent of -1.5..0.3 becomes -1..0.3.
    void Clamp()
    {
        for (float &v : aValues)
            v = Math::Clamp(v, -1.0f, 1.0f);
    }
};

// What a projector's blend kind asks of its pass.
struct DeviceDrawProjectorBlend
{
    uint32_t iSource, iDestination;
    uint8_t iEffectType;
    // When set, the projector colour's alpha is raised to 255 before it becomes the emissive
    // override; the opacity override still gets the original alpha.
    bool bOpaqueEmissive;
    // 0: the device fog colour.
    uint32_t iFogColor;
};

// Indexed by a projector's iBlendKind, so the order of the rows matters. They blend by alpha,
// multiply, add, and multiply doubled. The fixed fog colours are the ones that leave the picture
// as it is under their blend: white when multiplying, black when adding, and half grey in the last
// row, where source times destination is counted twice and 2 * 127 / 255 is about 1.
constexpr DeviceDrawProjectorBlend kDeviceDrawProjectorBlends[GFXDevice::kProjectorBlendKindCount] = {
    {DeviceDrawCtx::kBlendSourceAlpha, DeviceDrawCtx::kBlendOneMinusSourceAlpha, 8, true, 0},
    {DeviceDrawCtx::kBlendZero, DeviceDrawCtx::kBlendSourceColor, 9, false, kDeviceDrawWhite},
    {DeviceDrawCtx::kBlendSourceAlpha, DeviceDrawCtx::kBlendOne, 2, true, kDeviceDrawBlack},
    {DeviceDrawCtx::kBlendDestinationColor, DeviceDrawCtx::kBlendSourceColor, 9, false, kDeviceDrawHalfGrey}};

} // namespace

// ---------------------------------------------------------------------------
// Lights and projectors

bool GFXDevice::AddLight(GFXLight *light)
{
    // A null or black light is accepted but not queued, since it would add nothing and could cost
    // a pass. The queue takes no reference to a light, so each one must stay alive until
    // RemoveAllLights.
    if (light == nullptr || DeviceDrawIsBlack(light->oColor))
        return true;
    uint32_t const set = light->HasFlag(GFXLight::kFlagForcePerVertex) ? kLightSetVertex : kLightSetPixel;
    // Tested before the attenuation flags, so those have no effect on a directional light.
    if (light->IsDirectional()) {
        aQueuedLights[set][kLightKindDirectional].Add(light);
        return true;
    }
    // Inserting at the front reverses strong lights among themselves: adding A, then strong B,
    // then strong C gives C, B, A.
    Array<GFXLight *> &list =
        aQueuedLights[set][light->HasFlag(GFXLight::kFlagAttenuationOnly) ? kLightKindAttenuation
                                                                          : kLightKindPoint];
    // Strongly attenuated lights lead their list, so that they are drawn in
    // the first pass.
    if (light->HasFlag(GFXLight::kFlagStrongAttenuation))
        list.InsertAt(0, light);
    else
        list.Add(light);
    return true;
}

bool GFXDevice::AddProjector(Box const &box, Matrix44 const *view, Matrix44 const *projection, float nearClip,
                             float farClip, GFXMaterial::TextureMapType mapType, Resource *map,
                             GFXColor color, uint8_t blendKind)
{
    // The box and both matrices are copied, so the caller's may change after this returns. A null
    // view or projection stands for identity.
    GFXProjector projector;
    projector.oBox = box;
    if (view != nullptr)
        projector.oView = *view;
    else
        projector.oView.SetIdentity();
    if (projection != nullptr)
        projector.oProjection = *projection;
    else
        projector.oProjection.SetIdentity();
    projector.fNearClip = nearClip;
    projector.fFarClip = farClip;
    projector.oColor = color;
    projector.iBlendKind = blendKind;
    projector.eMapType = mapType;
    projector.pMap = map;
    // A projector that finds no room is dropped.
    aProjectors.Add(projector);
    return true;
}

bool GFXDevice::RemoveAllLights()
{
    // Clears the queues filled by AddLight as well as the pass lists filled by Draw_Lights, so the
    // device keeps no pointer to a light the caller may now delete.
    for (auto &set : aQueuedLights)
        for (Array<GFXLight *> &list : set)
            list.RemoveAll(false);
    for (Array<GFXLight *> &list : aPassLights)
        list.RemoveAll(false);
    return true;
}

bool GFXDevice::RemoveAllProjectors()
{
    aProjectors.RemoveAll(false);
    return true;
}

// Keeps the total within 1..6: a request for 0 gives 1 and one for 20 gives 6. Draw_Lights divides
// by this value.
void GFXDevice::SetMaxVertexLightPerPass(uint8_t count)
{
    // A total of 0 could plan no pass at all.
    aLightLimits[kLightLimitAllVertex] = std::clamp<uint32_t>(count, 1, kDeviceDrawMaxVertexLightsPerPass);
}

// Same rule as for vertex lights, with 12 as the ceiling. Setting it again also undoes any
// lowering Draw_Lights made after a failed pass.
void GFXDevice::SetMaxPixelLightPerPass(uint8_t count)
{
    aLightLimits[kLightLimitAllPixel] = std::clamp<uint32_t>(count, 1, kDeviceDrawMaxPixelLightsPerPass);
}

// The rows must keep the order of the light kinds, since the kind is the index. A limit of 0 keeps
// that kind out of the passes altogether.
uint32_t GFXDevice::GetLightLimit(uint32_t kind, bool pixelPath) const
{
    static constexpr LightLimit kLimits[kLightKindCount][2] = {
        {kLightLimitDirectionalVertex, kLightLimitDirectionalPixel},
        {kLightLimitPointVertex, kLightLimitPointPixel},
        {kLightLimitAttenuationVertex, kLightLimitAttenuationPixel}};
    return aLightLimits[kLimits[kind][pixelPath ? 1 : 0]];
}

// ---------------------------------------------------------------------------
// Screen rectangles

void GFXDevice::GetBoxScreenRect(Matrix44 const &viewProjection, Vector3 const &center,
                                 Vector3 const &halfSize, float &minX, float &minY, float &maxX, float &maxY)
{
    // Projects the eight corners and keeps their extremes. The result may reach beyond -1..1, so
    // callers clamp it before using it as a scissor.
    minX = minY = kDeviceDrawRectFar;
    maxX = maxY = -kDeviceDrawRectFar;
    // Bits 0, 1 and 2 of the number choose the sign on x, y and z: corner 5, binary 101, is +x,
    // -y, +z.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        Vector3 const point(center.x + ((corner & 1) ? halfSize.x : -halfSize.x),
                            center.y + ((corner & 2) ? halfSize.y : -halfSize.y),
                            center.z + ((corner & 4) ? halfSize.z : -halfSize.z));
        Vector3 const p = viewProjection.TransformVector44(point);
        // A corner at or behind the far side of the eye: the box may cover
        // anything, so it covers the whole viewport.
        if (p.z >= 1.0f) {
            // Replaces whatever the corners before this one had gathered, so the result does not
            // depend on the order of the corners.
            minX = minY = -1.0f;
            maxX = maxY = 1.0f;
            return;
        }
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
}

// Maps the -1..1 frame to viewport pixels. With a viewport of 800x600 at the origin, the rectangle
// (-0.5, -0.5, 0.5, 0.5) spans x 200..600 and y 150..450.
void GFXDevice::SetDrawScissor(GFXDeviceContext *context, float const (&rect)[4])
{
    float const x0 = aViewport[0] + aViewport[2] * (rect[0] + 1.0f) * 0.5f;
    float const x1 = aViewport[0] + aViewport[2] * (rect[2] + 1.0f) * 0.5f;
    float const y0 = aViewport[1] + aViewport[3] * (rect[1] + 1.0f) * 0.5f;
    float const y1 = aViewport[1] + aViewport[3] * (rect[3] + 1.0f) * 0.5f;
    float y = y0;
    // Where rows count from the top, the upper edge becomes the start: with a surface height of
    // 600 and y1 at 150, the scissor starts at row 450.
    if (oCaps.windowRowsFromTop)
        y = float(iSurfaceHeight) - y1;
    // Going through int32_t matters for negative values, as C++ leaves a direct conversion from a
    // negative float to an unsigned integer undefined. Fractions are cut towards zero.
    context->SetScissor(uint32_t(int32_t(x0)), uint32_t(int32_t(y)), uint32_t(int32_t(x1 - x0)),
                        uint32_t(int32_t(y1 - y0)));
}

// Limits a pass to the rectangle around its point and attenuation lights, so pixels they cannot
// reach are not shaded again. Directional lights have no bounds and are not looked at here, so the
// caller must not use this for a pass that holds one.
void GFXDevice::NarrowScissorToPassLights(GFXDeviceContext *context)
{
    Matrix44 const viewProjection = oProjection * oView;
    DeviceDrawScreenRect rect;
    for (uint32_t kind : {uint32_t(kLightKindPoint), uint32_t(kLightKindAttenuation)}) {
        Array<GFXLight *> const &lights = aPassLights[kind];
        for (uint32_t i = 0; i < lights.GetCount(); ++i) {
            GFXLight const *light = lights[i];
            // The range is stored inverted: 0.1 gives a box reaching 10 units from the light on
            // each axis.
            float const radius =
                std::fabs(light->fInverseRange) >= kDeviceDrawEpsilon ? 1.0f / light->fInverseRange : 0.0f;
            float bounds[4];
            GetBoxScreenRect(viewProjection, light->vPosition, Vector3(radius, radius, radius), bounds[0],
                             bounds[1], bounds[2], bounds[3]);
            rect.Grow(bounds);
        }
    }
    rect.Clamp();
    SetDrawScissor(context, rect.aValues);
}

// ---------------------------------------------------------------------------
// Draw

bool GFXDevice::Draw(bool wireframe, bool invertCulling, bool reserved, float opacity, float depthBias,
                     float lineWidth)
{
    // Kept on the device because the set-up calls made for each pass, such as SetupRS and
    // SubmitLightPass, take no arguments.
    bDrawWireframe = wireframe;
    bDrawInvertCulling = invertCulling;
    bDrawReserved = reserved;
    if (lineWidth < oCaps.minLineWidth)
        lineWidth = oCaps.minLineWidth;
    else if (lineWidth > oCaps.maxLineWidth)
        lineWidth = oCaps.maxLineWidth;
    fLineWidth = lineWidth;
    fDrawOpacity = opacity;
    // Runs ahead of the early exits, so the viewport is set up even when nothing is submitted.
    SetupViewport(1.0f, nullptr);

    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (pVertexSource == nullptr || pMaterial == nullptr || context == nullptr)
        return true;
    float const weight = oOverrideOpacity.fWeight;
    // The override's weight fades the material's opacity towards the override value, and the
    // caller's opacity scales the result. A byte of 255, an override of 0.5 at weight 0.5 and an
    // opacity of 0.8 give (0.5 + 0.25) * 0.8 = 0.6.
    float const effectiveOpacity =
        (float(pMaterial->GetOpacityByte()) / 255.0f * (1.0f - weight) + oOverrideOpacity.fValue * weight) *
        opacity;
    // Written as a negated comparison so that a NaN opacity, which compares false, also ends the
    // draw.
    if (!(effectiveOpacity > kDeviceDrawEpsilon))
        return true;

    ReleaseSourcesShorterThanDraw();
    // The per-pixel set goes first and reports whether the mesh is on screen. If it is, the
    // per-vertex set only adds its lights, and returns at once when it has none; if not, the
    // second call lays down the surface itself.
    bool const drawn = Draw_Lights(context, depthBias, kLightSetPixel, false);
    Draw_Lights(context, depthBias, kLightSetVertex, drawn);
    if (!wireframe)
        Draw_Projectors(context, depthBias);
    return true;
}

void GFXDevice::ReleaseSourcesShorterThanDraw()
{
    if (pVertexSource == nullptr)
        return;
    // Indices are held inside the vertex source (they are measured against
    // it), so a buffer as long as the source serves any of them. A shorter
    // one would be read past its end: the draw goes on without that stream,
    // which keeps the geometry on screen and loses only its colours, normal
    // map or light map.
    uint32_t const reach =
        pIndexSource != nullptr ? pVertexSource->GetVertexCount() : pVertexSource->GetUsableVertexCount();
    // A buffer exactly as long as the reach is kept; with a reach of 100, one of 80 is detached.
    // The loop changes the device's own members, so a detached stream stays off in later draws
    // until it is set again.
    for (GFXVertexBuffer **source : {&pColorSource, &pTangentSource, &pLightMapSource})
        if (*source != nullptr && (*source)->GetVertexCount() < reach)
            ReplaceCountedReference(*source, static_cast<GFXVertexBuffer *>(nullptr));
}

// Runs one pass from configuration to cleanup. The second vertex program step comes only after the
// fragment set-up. Any step that fails returns before DrawPrimitives, so false means this pass
// drew nothing, which the retry in Draw_Lights depends on.
bool GFXDevice::SubmitLightPass()
{
    if (!SetupVPUConfig())
        return false;
    if (bUseVertexPrograms) {
        if (!SetupVPU_PFP())
            return false;
    } else if (bSkinning) {
        // Skinning writes the copy the streams then read.
        SetupVPU_FFP();
    } else {
        SetupVPU_Streams();
    }
    if (!SetupFPUConfig())
        return false;
    if (!(bUseFragmentPrograms ? SetupFPU_PFP() : SetupFPU_FFP()))
        return false;
    if (bUseVertexPrograms && !SetupVPU2_PFP())
        return false;
    DrawPrimitives();
    PostDrawCleanup();
    return true;
}

// Draws the mesh with one light set and tells whether it succeeded in drawing. The lights are
// dealt out over passes: the first lays down the surface unless alreadyDrawn says it is there, and
// the others are added on top. When a lit pass fails, the limit of lights per pass drops by one
// and the remaining lights are planned again.
bool GFXDevice::Draw_Lights(GFXDeviceContext *context, float depthBias, uint32_t lightSet, bool alreadyDrawn)
{
    Array<GFXLight *> const(&queued)[kLightKindCount] = aQueuedLights[lightSet];
    uint32_t const queuedTotal = queued[kLightKindDirectional].GetCount() +
                                 queued[kLightKindPoint].GetCount() +
                                 queued[kLightKindAttenuation].GetCount();
    // The first light of each kind not yet on screen: a retry after a pass
    // failed draws only what the passes before it did not.
    uint32_t first[kLightKindCount] = {0, 0, 0};
    bool drawnBefore = alreadyDrawn;

    // Each turn is one attempt at the remaining lights. A turn that neither succeeds nor gives up
    // has lowered a limit, and limits stop at 1, so the loop ends.
    for (;;) {
        uint32_t count[kLightKindCount];
        uint32_t total = 0;
        for (uint32_t kind = 0; kind < kLightKindCount; ++kind) {
            count[kind] = queued[kind].GetCount();
            total += count[kind] - first[kind];
        }
        // With the surface on screen and no lights left there is nothing to add. With no lights
        // and no surface yet, one unlit pass still has to run.
        if (total == 0 && drawnBefore)
            return false;
        bool lit = false;
        if (total > 0) {
            // The overrides are applied before the test, because they can blacken a lit material
            // or brighten a black one; their alpha is the strength of the fade. If both colours
            // end up black no light can show, and a single unlit pass is enough.
            GFXColor const diffuse = GFXColor(pMaterial->GetDiffuse())
                                         .FadeToColor(aOverrideColors[kOverrideDiffuse],
                                                      aOverrideColors[kOverrideDiffuse].GetAF());
            GFXColor const specular = GFXColor(pMaterial->GetSpecular())
                                          .FadeToColor(aOverrideColors[kOverrideSpecular],
                                                       aOverrideColors[kOverrideSpecular].GetAF());
            lit = !(DeviceDrawIsBlack(diffuse) && DeviceDrawIsBlack(specular));
        }

        // The passes change the overrides, the scissor and the per-pixel switch, so the values are
        // put aside here and restored after the pass loop.
        GFXColor const savedEmissive = aOverrideColors[kOverrideEmissive];
        GFXColor const savedAmbient = aOverrideColors[kOverrideAmbient];
        uint32_t const savedScissor[4] = {context->GetRequestedState(DeviceDrawCtx::kStateScissorX),
                                          context->GetRequestedState(DeviceDrawCtx::kStateScissorY),
                                          context->GetRequestedState(DeviceDrawCtx::kStateScissorWidth),
                                          context->GetRequestedState(DeviceDrawCtx::kStateScissorHeight)};
        bool const savedPerPixel = bPerPixelLighting;
        // Lights forced per vertex are never lit per pixel.
        if (lightSet != kLightSetPixel)
            bPerPixelLighting = false;

        // Comes after the switch was turned off for the per-vertex set, so that set takes the
        // vertex limits below as well.
        bool const pixelPath =
            lit && bUseFragmentPrograms && pMaterial->UsePerPixelDynLighting() && bPerPixelLighting;
        // The total also caps each kind's own limit: with a total of 4 and a point limit of 6, a
        // pass holds at most 4 point lights.
        uint32_t const maxTotal = aLightLimits[pixelPath ? kLightLimitAllPixel : kLightLimitAllVertex];
        uint32_t maxKind[kLightKindCount];
        for (uint32_t kind = 0; kind < kLightKindCount; ++kind)
            maxKind[kind] = std::min(GetLightLimit(kind, pixelPath), maxTotal);

        uint32_t passes = 1;
        bool vertexColorPass = false;
        if (lit) {
            // Counts the passes beyond the first: 7 lights at 3 per pass give (7 - 1) / 3 = 2, so
            // 3 passes. The kind that needs the most decides. The total is above 0 whenever lit is
            // set, so the unsigned subtraction cannot wrap.
            uint32_t most = (total - 1) / maxTotal;
            for (uint32_t kind = 0; kind < kLightKindCount; ++kind) {
                uint32_t const n = count[kind] - first[kind];
                // An n of 0 would wrap around in n - 1, and a limit of 0 would divide by zero.
                if (n != 0 && maxKind[kind] != 0)
                    most = std::max(most, (n - 1) / maxKind[kind]);
            }
            passes = most + 1;
            // Without vertex programs, vertex colours are drawn in a pass of
            // their own before the lights are added.
            if (!drawnBefore && pColorSource != nullptr && pColorSource->HasColorInfos() &&
                pMaterial->UseVertexColor() && !bUseVertexPrograms) {
                // This pass takes no lights, so the lights need one pass more than planned above.
                vertexColorPass = true;
                ++passes;
            }
        }

        // The cursor moves on as lights are handed out, while passStart keeps the place where the
        // current pass began, so a failed pass can give back all its lights.
        uint32_t cursor[kLightKindCount] = {first[0], first[1], first[2]};
        uint32_t passStart[kLightKindCount] = {first[0], first[1], first[2]};
        bool passFailed = false;
        bool anySubmitted = false;
        // The planned count can fall short when one kind fills a pass's
        // total and another kind's limit then holds lights back: passes are
        // added until every light has been drawn.
        auto lightsLeft = [&]() {
            // A kind with a limit of 0 must not count: its cursor never moves, and the pass loop
            // would not end.
            for (uint32_t kind = 0; kind < kLightKindCount; ++kind)
                if (cursor[kind] < count[kind] && maxKind[kind] != 0)
                    return true;
            return false;
        };
        // Take a total of 4, a point limit of 2, and 4 directional and 4 point lights. Two passes
        // are planned; the first takes the directional lights, the second two points, and the last
        // two points get a third pass from this condition.
        for (uint32_t pass = 0; pass < passes || (lit && lightsLeft()); ++pass) {
            bool const additive = pass > 0 || drawnBefore;
            bAdditivePass = additive;
            // One more unit of bias sets the added passes apart from the surface beneath them: a
            // depthBias of 2 gives -2 for the first pass and -3 for the others.
            fDrawDepthBias = -depthBias - (additive ? 1.0f : 0.0f);
            if (additive) {
                // Later passes add only light: the override replaces the
                // material's emissive and ambient terms with black.
                aOverrideColors[kOverrideEmissive] = GFXColor().SetR8G8B8A8(kDeviceDrawBlack);
                aOverrideColors[kOverrideAmbient] = GFXColor().SetR8G8B8A8(kDeviceDrawBlack);
            }
            // Set-up reads the lights of the pass from these lists, so those of the previous pass
            // have to go or they would be added twice.
            for (Array<GFXLight *> &list : aPassLights)
                list.RemoveAll(false);
            std::copy(cursor, cursor + kLightKindCount, passStart);
            // When vertex colours have their own pass, that first pass leaves the cursors where
            // they are and the lights start with the second.
            if (lit && (additive || !vertexColorPass)) {
                uint32_t taken = 0;
                for (uint32_t kind = 0; kind < kLightKindCount; ++kind) {
                    // The end stays within the queue, and the count taken is shared by all kinds:
                    // directional lights fill a pass first, then point lights, then attenuation
                    // lights.
                    uint32_t const end = std::min(count[kind], passStart[kind] + maxKind[kind]);
                    while (cursor[kind] < end && taken < maxTotal) {
                        aPassLights[kind].Add(queued[kind][cursor[kind]++]);
                        ++taken;
                    }
                }
            }
            // The first pass must cover the whole mesh, and a directional light reaches all of it,
            // so only added passes without one are narrowed.
            if (additive && pixelPath && aPassLights[kLightKindDirectional].IsEmpty())
                NarrowScissorToPassLights(context);
            SetupRS();
            if (!SubmitLightPass()) {
                passFailed = true;
                break;
            }
            anySubmitted = true;
        }

        // Both a finished loop and a failed pass come through here, so neither the black overrides
        // nor a narrowed scissor reaches the retry or the next draw.
        aOverrideColors[kOverrideEmissive] = savedEmissive;
        aOverrideColors[kOverrideAmbient] = savedAmbient;
        bPerPixelLighting = savedPerPixel;
        context->SetScissor(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
        bAdditivePass = false;

        if (!passFailed) {
            FrameStatistics &stats = oFrameStatistics;
            // Counted once, on success and from the whole queue, so lights drawn over several
            // attempts are not counted twice.
            stats.iLights += queuedTotal;
            stats.iMaxSimultaneousLights = std::max(stats.iMaxSimultaneousLights, queuedTotal);
            return true;
        }
        // An unlit pass has no lights to spread out, so trying again would fail in the same way.
        if (!lit)
            return false;
        // The reference changes the device's own limit, so later draws begin with the lowered
        // value and do not repeat the failure. At 1 there is nothing left to lower, and the draw
        // gives up.
        uint32_t &limit = aLightLimits[pixelPath ? kLightLimitAllPixel : kLightLimitAllVertex];
        if (limit < 2)
            return false;
        --limit;
        if (pixelPath)
            Log::WarningF(LogCategory::kRendering, "Falling back to max %d pixel light(s) per pass",
                          int(limit));
        else
            Log::WarningF(LogCategory::kRendering, "Falling back to max %d vertex light(s) per pass",
                          int(limit));
        // Passes already on screen stay; the retry adds the lights of the
        // failed pass and of those after it.
        if (anySubmitted) {
            // If the second pass fails with 3 point lights per pass, points 0 to 2 are on screen
            // and the next attempt starts at point 3, with one light fewer per pass. It must add
            // to the picture, since the surface is already drawn.
            std::copy(passStart, passStart + kLightKindCount, first);
            drawnBefore = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Projectors

bool GFXDevice::Draw_Projectors(GFXDeviceContext *context, float depthBias)
{
    // The material check stands last, so it runs only when projectors are enabled, supported and
    // queued.
    if (!bProjectors || !oCaps.projectors || aProjectors.IsEmpty() || !CheckProjectorMaterial())
        return true;
    // Projectors lie over the lit mesh, so they take the same additive flag and extra unit of bias
    // as the later light passes. Their colour comes from the emissive override, so the light lists
    // are emptied.
    bAdditivePass = true;
    fDrawDepthBias = -depthBias - 1.0f;
    for (Array<GFXLight *> &list : aPassLights)
        list.RemoveAll(false);
    // The material in force comes back after the projectors.
    GFXMaterial *const material = pMaterial;
    // Setting another material may drop the last reference to this one; the extra reference keeps
    // it alive until it is set again.
    if (material != nullptr)
        material->AddRef();
    SetMaterial(pProjectorMaterial);
    // Overrides meant for the mesh's material would otherwise colour the projectors. They are
    // reset once more at the end, so none survive this method.
    ResetMaterialOverrides();
    Matrix44 const cameraViewProjection = oProjection * oView;

    for (uint32_t i = 0; i < aProjectors.GetCount(); ++i) {
        GFXProjector const &projector = aProjectors[i];
        // AddProjector stores the kind without checking it, so the table is read only for kinds it
        // has a row for.
        bool const known = projector.iBlendKind < kProjectorBlendKindCount;
        DeviceDrawProjectorBlend const *blend =
            known ? &kDeviceDrawProjectorBlends[projector.iBlendKind] : nullptr;
        SetMaterialOverriddenBaseMap(projector.pMap, projector.eMapType);
        SetMaterialOverriddenEffectMap(projector.iBlendKind == 3 ? pHalfAttenuationTexture
                                                                 : pProjectorAttenuationTexture,
                                       GFXMaterial::kMapTypeTexture);
        uint32_t fogColor = 0;
        if (blend != nullptr) {
            pProjectorMaterial->SetTextureEffectType(blend->iEffectType);
            GFXColor emissive = projector.oColor;
            if (blend->bOpaqueEmissive)
                emissive.SetA8(255);
            SetMaterialOverriddenEmissive(emissive);
            fogColor = blend->iFogColor != 0 ? blend->iFogColor : oFogColor.GetR8G8B8A8();
        }
        SetMaterialOverriddenOpacity(projector.oColor.GetAF(), 1.0f);

        SetupRS();
        // A failed set-up skips this projector alone; the ones after it are still tried.
        if (!SetupVPU() || !SetupFPUConfig() || !(bUseFragmentPrograms ? SetupFPU_PFP() : SetupFPU_FFP()) ||
            !SetupVPU2())
            continue;

        // Set after SetupRS and the program set-up, so these values are the ones in force for the
        // draw. Depth writes are off because the projector only recolours a surface whose depth is
        // already stored.
        context->SetState(DeviceDrawCtx::kStateBlending, 1);
        context->SetState(DeviceDrawCtx::kStateAlphaTest, 1);
        context->SetStateFloat(DeviceDrawCtx::kStateAlphaReference, 0.0f);
        context->SetState(DeviceDrawCtx::kStateDepthWrite, 0);
        if (blend != nullptr) {
            context->SetState(DeviceDrawCtx::kStateFogColor, fogColor);
            context->SetState(DeviceDrawCtx::kStateBlendSourceColor, blend->iSource);
            context->SetState(DeviceDrawCtx::kStateBlendDestinationColor, blend->iDestination);
        }

        // The draw submits the whole mesh again, so the scissor around the projector's box saves
        // the pixels it cannot reach.
        Vector3 const center = projector.oBox.GetCenter();
        Vector3 const halfSize = projector.oBox.GetSize() * 0.5f;
        DeviceDrawScreenRect rect;
        GetBoxScreenRect(cameraViewProjection, center, halfSize, rect.aValues[0], rect.aValues[1],
                         rect.aValues[2], rect.aValues[3]);
        rect.Clamp();
        SetDrawScissor(context, rect.aValues);

        // Also has to follow the fragment set-up, so that its coordinate generation, wrapping and
        // filtering are what stages 0 and 1 draw with.
        SetupProjectorStages(context, projector);
        DrawPrimitives();
        PostDrawCleanup();
    }

    // The extra reference is given up only after the call, so the material is alive while it is
    // being set.
    SetMaterial(material);
    if (material != nullptr)
        material->Release();
    bAdditivePass = false;
    ResetMaterialOverrides();
    return true;
}

// Has the texture coordinates of both stages generated from the position, so the mesh needs none
// of its own for a projector. Stage 0 places the map, and stage 1 fades it by distance.
void GFXDevice::SetupProjectorStages(GFXDeviceContext *context, GFXProjector const &projector)
{
    bool const direct3D = eDriver == kDriverDirect3D9 || eDriver == kDriverDirect3D11;
    bool const fixedDirect3D9 = oCaps.fixedFunction && eDriver == kDriverDirect3D9;

    // Stage 0: the projected map, eye-linear coordinates through the
    // projector's view and projection, biased into 0..1.
    Matrix44 planes;
    // Here bias and projection are one matrix. Its first row gives 0.5 * z - 0.5 * m[0] * x, which
    // divided by z is 0.5 - 0.5 * m[0] * x / z, so a point on the projector's axis falls on the
    // middle of the map.
    if (fixedDirect3D9) {
        Matrix44 scale;
        scale.SetIdentity();
        scale.SetAt(0, 0, -0.5f * projector.oProjection.m[0]);
        scale.SetAt(0, 1, 0.0f);
        scale.SetAt(0, 2, 0.5f);
        scale.SetAt(0, 3, 0.0f);
        scale.SetAt(1, 0, 0.0f);
        scale.SetAt(1, 1, -0.5f * projector.oProjection.m[5]);
        scale.SetAt(1, 2, 0.5f);
        scale.SetAt(1, 3, 0.0f);
        planes = scale * projector.oView * oViewInverse;
    } else {
        // Halves x and y and adds 0.5 through elements 12 and 13, the translation, so that -1
        // becomes 0 and 1 stays 1.
        Matrix44 bias;
        for (float &v : bias.m)
            v = 0.0f;
        bias.m[0] = bias.m[5] = bias.m[12] = bias.m[13] = 0.5f;
        bias.m[10] = bias.m[15] = 1.0f;
        // The rightmost matrix brings the position into world space, from eye space under Direct3D
        // and from model space elsewhere. The transpose then puts each plane's four factors next
        // to each other.
        planes = bias * projector.oProjection * projector.oView * (direct3D ? oViewInverse : oModel);
        planes.Transpose();
    }
    context->SetTexGenPlanes(0, planes);
    context->SetTextureStageState(0, DeviceDrawCtx::kStageTexCoordGeneration,
                                  DeviceDrawCtx::kTexGenEyeLinear);
    // Without this the map would repeat across the surface outside the projector's view.
    context->SetTextureStageState(0, DeviceDrawCtx::kStageWrapU, DeviceDrawCtx::kAddressClampToBorder);
    context->SetTextureStageState(0, DeviceDrawCtx::kStageWrapV, DeviceDrawCtx::kAddressClampToBorder);

    // Stage 1: attenuation by the distance in front of the projector. The
    // generated t is (d - near + w) / c, so that outside [near, far] the
    // black first and last rows of the attenuation texture are sampled.
    GFXTexture const *attenuation =
        projector.iBlendKind == 3 ? pHalfAttenuationTexture : pProjectorAttenuationTexture;
    float const texels = attenuation != nullptr && attenuation->GetWidth() != 0
                             ? float(attenuation->GetWidth())
                             : float(kDeviceDrawAttenuationWidth);
    float const span = projector.fFarClip - projector.fNearClip;
    // One texel's worth of distance is added at each end. With near 10, far 42 and 32 texels, w is
    // 1 and c is 34, so t runs from 1/34 at the near plane to 33/34 at the far one.
    float const w = span / texels;
    float const c = span + 2.0f * w;
    // When near equals far, c is 0 and a plain division would fail.
    float const e = Math::InvIfNotNull(c);
    float const f = -(projector.fNearClip - w) * e;
    Matrix44 depth;
    depth.SetIdentity();
    depth.SetAt(1, 0, 0.0f);
    // The quarter turn below brings the distance d onto the y axis with its sign reversed, so -e *
    // y + f equals (d - near + w) / c.
    depth.SetAt(1, 1, -e);
    depth.SetAt(1, 2, 0.0f);
    depth.SetAt(1, 3, f);
    Quaternion turn;
    turn.SetAngles(kDeviceDrawHalfPi, 0.0f, 0.0f);
    Matrix44 rotation;
    rotation.CreateRotation(turn);
    Matrix44 distance;
    if (oCaps.fixedFunction && (eDriver == kDriverDirect3D9 || uint8_t(eDriver) == 6)) {
        distance = depth * rotation * projector.oView * oViewInverse;
    } else {
        distance = depth * rotation * projector.oView * oModel;
        distance.Transpose();
    }
    context->SetTexGenPlanes(1, distance);
    context->SetTextureStageState(1, DeviceDrawCtx::kStageTexCoordGeneration,
                                  DeviceDrawCtx::kTexGenObjectLinear);
    // Filtering would mix the black end texels with their neighbours and blur the cut at the near
    // and far distances.
    context->SetTextureStageState(1, DeviceDrawCtx::kStageMinFilter, DeviceDrawCtx::kMinNearest);
    context->SetTextureStageState(1, DeviceDrawCtx::kStageMagFilter, DeviceDrawCtx::kMagNearest);
}

// ---------------------------------------------------------------------------
// After each submission

void GFXDevice::PostDrawCleanup()
{
    // Runs after each submission of a light or projector pass and clears what was worked out for
    // it, so the next pass sets up its programs, skinning and blending from a known state.
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        if (bUseVertexPrograms)
            context->SetBoundVertexProgram(0, nullptr, 0);
        if (bUseFragmentPrograms)
            context->SetBoundFragmentProgram(0, 0);
        context->SetState(DeviceDrawCtx::kStateColorMaterial, 0);
    }
    if (bUseVertexPrograms)
        oVPUConfig = VPUConfig();
    if (bUseFragmentPrograms)
        oFPUConfig = FPUConfig();
    SetSkinningState(false, false);
    bDrawBlended = false;
    bDrawTextureAlphaBlending = false;
    bDrawModelHasScale = false;
    fDrawEffectiveOpacity = 0.0f;
}

// Turns the device's current sources into one draw call and adds it to the frame statistics. With
// an index source it draws the usable indices, from the device object if there is one and
// otherwise from locked memory; without one it draws a range of vertices. A vertex source must be
// set, as it is used without a test.
void SubmitDeviceSources(GFXDevice &device, GFXDeviceContext &context, uint32_t mode, GFXSubmitRules rules)
{
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    device.GetVertexSource(vertices);
    device.GetIndexSource(indices);
    GFXDevice::FrameStatistics &stats = device.GetFrameStatistics();
    if (indices != nullptr) {
        uint8_t const indexSize = indices->GetIndexSize();
        if (indexSize != 2 && indexSize != 4) {
            Log::Warning(LogCategory::kRendering, "Bad Index Size");
            return;
        }
        // Indices written by a script are measured when its lock ends; a
        // buffer naming a vertex the source lacks must not reach the driver.
        if (indices->NamesVertexBeyond(vertices->GetVertexCount()))
            return;
        uint32_t const usable = indices->GetUsableIndexCount();
        // The shadow pass may use a shorter count, but only if the caller's rules ask for it, and
        // never more than the usable indices.
        uint32_t const count = rules.bShadowIndexLimit && device.IsShadowPass()
                                   ? std::min(usable, indices->GetShadowUsableIndexCount())
                                   : usable;
        uint32_t const min = indices->GetIndexMin();
        uint32_t max = indices->GetIndexMax();
        // All bits set marks an unknown highest index, and the last vertex takes its place: 24
        // vertices give 23. An empty buffer gives 0, as the unsigned subtraction would wrap.
        if (rules.bUnknownRangeToLastVertex && max == 0xFFFFFFFFu)
            max = vertices->GetVertexCount() > 0 ? vertices->GetVertexCount() - 1 : 0;
        if (indices->GetDeviceObject() != 0) {
            context.DrawIndexedPrimitives(mode, 0, count, indexSize, indices->GetDeviceObject(), min, max);
        } else if (indices->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
            context.DrawIndexedPrimitivesFromMemory(mode, indices->GetLockedData(0), count, indexSize, min,
                                                    max);
            indices->Unlock();
        }
        // A context without instancing may report 0, which would erase the draw from the
        // statistics.
        uint32_t const instances = std::max<uint32_t>(context.GetInstanceCount(), 1);
        stats.iDrawCalls += instances;
        // 36 indices drawn in 2 instances count as 24 triangles.
        stats.iTriangles += count * instances / 3;
        stats.iVertices += instances * vertices->GetVertexCount();
        return;
    }
    // 2D shapes draw their own range of the 2D vertex buffer; trails and
    // particles the range just written.
    uint32_t first = 0;
    uint32_t count = vertices->GetUsableVertexCount();
    // A 2D count of 0 means no 2D shape is being drawn, and only then is the range of the dynamic
    // pass asked for.
    if (device.Get2DDrawVertexCount() != 0) {
        first = device.Get2DDrawFirstVertex();
        count = device.Get2DDrawVertexCount();
    } else {
        device.GetDynamicPassDrawRange(first, count);
    }
    context.DrawPrimitives(mode, first, count);
    stats.iDrawCalls += 1;
    stats.iTriangles += count / 3;
    stats.iVertices += count;
}

} // namespace Tovarin::EngineCore
