// The HUD pass: its queues, the frame around the drawing, the full-screen
// coverage rule and the offscreen outputs.
#include "renderer/RendererHUDManager.h"

#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "hud/HUDOutput.h"
#include "hud/HUDTree.h"
#include "renderer/Renderer.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr float kHUDShadowPixels = 3.0f;
// The low byte is the alpha: 0xC0 is 192 of 255, about three quarters opaque.
constexpr uint32_t kHUDTextShadowColor = 0x000000C0u;
constexpr uint32_t kHUDTextColor = 0xFFFFFFFFu;
constexpr float kHUDTextLineSpacing = 0.05f;
// Edges within this of the screen's count as on it.
constexpr float kHUDCoverEdge = 0.999f;
// The screen is 2 units across on each axis, so this is full size less a small tolerance.
constexpr float kHUDCoverSize = 1.999f;

} // namespace

RendererHUDManager::RendererHUDManager(Renderer *owner) : pRenderer(owner) { oBlinkTimer.Reset(); }

RendererHUDManager::~RendererHUDManager()
{
    // The references are given back by walking the arrays, so this has to come before they are
    // cleared for good.
    Reset();
    aTexts.RemoveAll(true);
    aTrees.RemoveAll(true);
}

GFXDevice *RendererHUDManager::GetDevice() const
{
    // Null without a renderer. Draw and DrawTreeOffscreenOutputs test for it, and the drawers they
    // call rely on that.
    return pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
}

// ---------------------------------------------------------------------------
// Queues

void RendererHUDManager::DrawText(Vector2 const &corner1, Vector2 const &corner2, char const *text,
                                  GFXFont *font, uint8_t horizontalAlignment)
{
    DrawTextQuery query;
    query.pFont = font;
    query.sText = String(text != nullptr ? text : "");
    query.vCorner1 = corner1;
    query.vCorner2 = corner2;
    query.iHorizontalAlignment = horizontalAlignment;
    // A query that could not be stored takes no reference, since EmptyQueries would not find it to
    // release.
    if (aTexts.Add(query) == Array<DrawTextQuery>::kInvalidIndex)
        return;
    if (font != nullptr)
        font->AddRef();
}

void RendererHUDManager::DrawTree(HUDTree *tree)
{
    // A tree queued twice would be drawn twice, so a repeat is dropped and takes no second
    // reference.
    if (tree == nullptr || aTrees.Contains(tree))
        return;
    if (aTrees.Add(tree) != Array<HUDTree *>::kInvalidIndex)
        tree->AddRef();
}

void RendererHUDManager::EmptyQueries()
{
    // References are released while the entries still hold their pointers; clearing the array
    // first would lose them.
    for (uint32_t i = 0; i < aTexts.GetCount(); ++i)
        if (aTexts[i].pFont != nullptr)
            aTexts[i].pFont->Release();
    aTexts.RemoveAll(false);
    for (uint32_t i = 0; i < aTrees.GetCount(); ++i)
        aTrees[i]->Release();
    aTrees.RemoveAll(false);
}

// ---------------------------------------------------------------------------
// Coverage

bool RendererHUDManager::IsEntireScreenCovered() const
{
    // One element has to cover the screen by itself: two opaque halves side by side do not count.
    // Children are not looked at.
    for (uint32_t t = 0; t < aTrees.GetCount(); ++t) {
        HUDTree const *tree = aTrees[t];
        for (uint32_t i = 0; i < tree->GetTopLevelElementCount(); ++i) {
            HUDElement const *e = tree->GetTopLevelElementAt(i);
            GFXTexture const *image = e->GetBackgroundImage();
            Vector2 const &p = e->GetPosition();
            Vector2 const half = e->GetSize() * 0.5f;
            // Each condition rules out a way for the scene to show through: partial opacity, a
            // background colour or image with alpha, an opacity wave that may fade it, or a size
            // that depends on the aspect. A 2 by 2 rectangle at the origin reaches -1 and 1 and
            // passes; moved to x 0.1, its left edge is at -0.9 and it fails.
            if (e->IsVisible() && e->GetShapeType() == HUDElement::kShapeTypeRectangle &&
                e->GetOpacity() == 255 && (e->GetBackgroundColor().GetR8G8B8A8() & 0xFFu) == 0xFFu &&
                (image == nullptr || !image->HasAlphaChannel()) &&
                e->GetWaveModifier(HUDElement::kWaveModifierOpacity) == nullptr && !e->IsAspectInvariant() &&
                e->GetSize().x >= kHUDCoverSize && e->GetSize().y >= kHUDCoverSize &&
                p.x - half.x <= -kHUDCoverEdge && p.x + half.x >= kHUDCoverEdge &&
                p.y - half.y <= -kHUDCoverEdge && p.y + half.y >= kHUDCoverEdge)
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The pass

// Width over height of the area drawn (the frame's render target), the
// view's quarter turns and the display's stretch included.
void RendererHUDManager::UpdateScreenAspect(GFXDevice const *device)
{
    GFXRenderTarget const *target = device->GetCurrentRenderTarget();
    // Without a target the previous aspect stays in force.
    if (target == nullptr)
        return;
    GFXViewport const &viewport = target->GetViewport();
    float const width = float(target->GetWidth()) * viewport.fWidth;
    float const height = float(target->GetHeight()) * viewport.fHeight;
    int16_t const rotation = device->GetViewportRotation();
    // A quarter turn swaps the sides: a full 1920 by 1080 viewport gives about 1.78 upright and
    // 0.5625 turned, before the stretch.
    float const aspect = (rotation == 90 || rotation == -90 ? height * Math::InvIfNotNull(width)
                                                            : width * Math::InvIfNotNull(height)) *
                         device->GetDisplayHorizontalStretchFactor();
    fScreenAspect = aspect;
    fScreenAspectInv = Math::InvIfNotNull(aspect);
}

// Each text twice: a black shadow moved by the shadow offset, then the text
// in white.
void RendererHUDManager::DrawTexts(GFXDevice *device)
{
    // Texts are drawn in the order they were queued, so a later one lies over an earlier one.
    for (uint32_t i = 0; i < aTexts.GetCount(); ++i) {
        DrawTextQuery const &q = aTexts[i];
        char const *text = q.sText.IsEmpty() ? "" : q.sText.GetBuffer();
        for (int pass = 0; pass < 2; ++pass) {
            Vector2 const shift = pass == 0 ? vTextShadowOffset : Vector2(0.0f, 0.0f);
            uint32_t const color = pass == 0 ? kHUDTextShadowColor : kHUDTextColor;
            // Both corners move by the same shift, so the shadow is laid out exactly like the text
            // over it.
            device->Draw2DText(q.vCorner1 + shift, q.vCorner2 + shift, 0.0f, text, false, false, q.pFont,
                               GFXColor().SetR8G8B8A8(color), 0, 1.0f, q.iHorizontalAlignment, 0, false, 0.0f,
                               kHUDTextLineSpacing, 0xFFFF, GFXColor(), 0, 0xFFFF, 0xFFFF, 0xFFFF, 0.0f, 0.0f,
                               0.0f, 0.0f, true);
        }
    }
}

bool RendererHUDManager::Draw(bool release)
{
    GFXDevice *device = GetDevice();
    if (device == nullptr)
        return true;
    // Nothing queued draws nothing: the 2D bracket would still change the
    // device's viewport set-up under the camera's feet.
    if (aTrees.IsEmpty() && aTexts.IsEmpty())
        return true;
    // The vertical part is negative because y points up in HUD space. It is worked out on each
    // call, so it follows a change of surface size.
    vTextShadowOffset =
        Vector2(kHUDShadowPixels * Math::InvIfNotNull(float(device->GetCurrentRenderingSurfaceWidth())),
                -kHUDShadowPixels * Math::InvIfNotNull(float(device->GetCurrentRenderingSurfaceHeight())));
    // Kept because the 2D bracket replaces the camera's set-up; they are put back at the end,
    // whether or not the bracket opened.
    Matrix44 view, viewInverse, projection;
    device->GetViewMatrix(view);
    device->GetViewMatrixInv(viewInverse);
    device->GetProjMatrix(projection);
    // Has to come before the trees are drawn: an offscreen output drawn earlier leaves its own
    // texture's aspect in the same fields.
    UpdateScreenAspect(device);
    float const stretch = device->GetDisplayHorizontalStretchFactor();
    if (device->Draw2DBegin(false, fAspectRatioFactor * Math::InvIfNotNull(stretch))) {
        device->SetColorBufferAcces(true);
        // With depth access off, drawing order alone decides what covers what.
        device->SetDepthBufferAcces(false, false);
        device->RemoveAllSkinMatrices();
        // The free texts come first, so the trees cover them where they overlap.
        DrawTexts(device);
        for (uint32_t t = 0; t < aTrees.GetCount(); ++t) {
            HUDTree const *tree = aTrees[t];
            for (uint32_t i = 0; i < tree->GetTopLevelElementCount(); ++i) {
                HUDElement const *e = tree->GetTopLevelElementAt(i);
                // A top-level element's parent is the whole screen: centre 0, half size 1, full
                // opacity, no clip and no cuts. At x 0.5 with a width of 1 it spans 0 to 1.
                if (e->IsVisible() && e->GetOpacity() != 0)
                    DrawTreeElement(e, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 1.0f, nullptr, 0, 0, 0, 0);
            }
        }
        device->Draw2DEnd();
    }
    // Comes after the drawing, which still reads the queued texts and trees. Without release they
    // stay queued, and a further call draws them again.
    if (release)
        EmptyQueries();
    device->SetViewMatrix(view, &viewInverse);
    device->SetProjMatrix(projection);
    return true;
}

// ---------------------------------------------------------------------------
// Offscreen outputs

bool RendererHUDManager::DrawOffscreenOutputs()
{
    // Walks the same queue as Draw, so it has to run before a Draw that releases it.
    for (uint32_t t = 0; t < aTrees.GetCount(); ++t)
        DrawTreeOffscreenOutputs(aTrees[t]);
    return true;
}

void RendererHUDManager::DrawTreeOffscreenOutputs(HUDTree *tree)
{
    GFXDevice *device = GetDevice();
    // DrawOutput reads the target's size and viewport without a test of its own.
    if (device == nullptr || device->GetCurrentRenderTarget() == nullptr)
        return;
    for (uint32_t i = 0; i < tree->GetOffscreenOutputCount(); ++i) {
        HUDOutput const *output = tree->GetOffscreenOutputAt(i);
        if (output != nullptr && output->IsEnabled() && output->pRenderMap != nullptr &&
            output->pRenderMap->GetColorTexture() != nullptr)
            DrawOutput(device, output);
    }
}

// Into the map's texture directly when the device renders to textures,
// else into the frame buffer's corner, copied afterwards.
void RendererHUDManager::DrawOutput(GFXDevice *device, HUDOutput const *output)
{
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    GFXRenderMap *map = output->pRenderMap;
    bool direct = false;
    if (device->GetCaps().framebufferObjects) {
        map->AdjustSizeToFrameBuffer(map->GetDesiredWidth(), map->GetDesiredHeight(), true);
        // Enabling the render-to-texture object is the last test, so direct is true just when it
        // has been enabled and must be disabled again before returning.
        direct = map->GetColorTexture() != nullptr && map->GetRenderToTextureObject() != 0 &&
                 device->EnableRenderToTexture(map->GetRenderToTextureObject());
    }
    // The copy is taken from the frame buffer, so here the map is fitted to the target's size
    // instead of its desired one.
    if (!direct)
        map->AdjustSizeToFrameBuffer(target->GetWidth(), target->GetHeight(), true);
    // Read again because the size adjustments above work on the map that owns it.
    GFXTexture *texture = map->GetColorTexture();
    if (texture == nullptr) {
        if (direct)
            device->DisableRenderToTexture();
        return;
    }
    // The target is shared with the rest of the frame, so its viewport is copied here and put back
    // at the end.
    GFXViewport const saved = target->GetViewport();
    GFXViewport viewport;
    if (!direct) {
        // The viewport is a fraction of the target: a texture 512 wide on a target 2048 wide takes
        // 0.25. A texture larger than the target is held to 1.
        viewport.fWidth =
            Math::Min(1.0f, float(texture->GetWidth()) * Math::InvIfNotNull(float(target->GetWidth())));
        viewport.fHeight =
            Math::Min(1.0f, float(texture->GetHeight()) * Math::InvIfNotNull(float(target->GetHeight())));
    }
    target->SetViewport(viewport);
    // Elements are shaped for the texture rather than the screen: 512 by 256 with a full viewport
    // gives 2. Draw works out the screen's own value afterwards.
    fScreenAspect = float(texture->GetWidth()) * viewport.fWidth *
                    Math::InvIfNotNull(float(texture->GetHeight()) * viewport.fHeight);
    fScreenAspectInv = Math::InvIfNotNull(fScreenAspect);

    if (device->BeginScene(false, false, false)) {
        if (device->Draw2DBegin(true, 1.0f)) {
            device->SetColorBufferAcces(true);
            device->SetDepthBufferAcces(false, false);
            device->EnableVerticalFlip(device->GetCaps().renderMapVerticalFlip != 0);
            device->SetClearColor(GFXColor());
            device->Clear(true, false, false, true, GFXColor(), true, true, true, true);
            // These elements are drawn as roots filling the texture, in the order of the array,
            // whatever their place in the tree.
            for (uint32_t i = 0; i < output->aElements.GetCount(); ++i) {
                HUDElement const *e = output->aElements[i];
                if (e->IsVisible() && e->GetOpacity() != 0)
                    DrawTreeElement(e, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 1.0f, nullptr, 0, 0, 0, 0);
            }
            // Switched off inside the bracket so that the flip does not carry over to later
            // drawing.
            device->EnableVerticalFlip(false);
            device->Draw2DEnd();
        }
        device->EndScene();
    }
    // Done even if the scene or the 2D bracket did not open. The copy comes after the scene has
    // ended and before the saved viewport returns.
    if (direct)
        device->DisableRenderToTexture();
    else
        target->CopyToTexture(texture);
    target->SetViewport(saved);
}

} // namespace Tovarin::EngineCore
