// Placeholder definitions of the full-screen passes, replaced one by one
// by the real passes.
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

bool GFXDevice::DrawSfxBegin() { return false; }

bool GFXDevice::DrawSfxEnd() { return false; }

bool GFXDevice::SetupSfxBlendType(SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxByPass(GFXTexture *, SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxColorCopy(GFXTexture *, bool) { return false; }

bool GFXDevice::DrawSfxAlphaReplicate(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxDepthCopy(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxColorAndDepthCopy(GFXTexture *, GFXTexture *) { return false; }

bool GFXDevice::DrawSfxMonochrome(GFXTexture *, SfxBlendType, float, float, float, float) { return false; }

bool GFXDevice::DrawSfxMonochrome(GFXTexture *, float, float, float, float) { return false; }

bool GFXDevice::DrawSfxContrast(GFXTexture *, SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxLuminance(GFXTexture *, SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxSaturation(GFXTexture *, SfxBlendType, float, GFXTexture *, float) { return false; }

bool GFXDevice::DrawSfxGamma(GFXTexture *, float) { return false; }

bool GFXDevice::DrawSfxColorGrading(GFXTexture *, float, GFXTexture *, GFXTexture *, float, unsigned char)
{
    return false;
}

bool GFXDevice::DrawSfxColor(GFXColor, SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxApplySoftShadows(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxApplyOffscreenSoftParticles(GFXTexture *, bool, Vector4 const &) { return false; }

bool GFXDevice::DrawSfxBlurU(GFXTexture *, SfxBlendType, float, float) { return false; }

bool GFXDevice::DrawSfxBlurV(GFXTexture *, SfxBlendType, float, float) { return false; }

bool GFXDevice::DrawSfxSmartBlurU(GFXTexture *, SfxBlendType, float, float, GFXTexture *, float, float, float)
{
    return false;
}

bool GFXDevice::DrawSfxSmartBlurV(GFXTexture *, SfxBlendType, float, float, GFXTexture *, float, float, float)
{
    return false;
}

bool GFXDevice::DrawSfxColorDownsample(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxHiPass(GFXTexture *, SfxBlendType, float, float, float) { return false; }

bool GFXDevice::DrawSfxHiPass2(GFXTexture *, GFXTexture *, float, float, float) { return false; }

bool GFXDevice::DrawSfxDownsampleHiPass(GFXTexture *, SfxBlendType, float, float, float) { return false; }

bool GFXDevice::DrawSfxDownsampleHiPass2(GFXTexture *, GFXTexture *, float, float, float) { return false; }

bool GFXDevice::DrawSfxBloomComposite(GFXTexture *, float, GFXTexture *, float) { return false; }

bool GFXDevice::DrawSfxMotionBlur(GFXTexture *, GFXTexture *, float) { return false; }

bool GFXDevice::DrawSfxDepthLinearizeAndPack(GFXTexture *, float, float) { return false; }

bool GFXDevice::DrawSfxDepthBlend(GFXTexture *, SfxBlendType, float, GFXTexture *, float, float, float, float)
{
    return false;
}

bool GFXDevice::DrawSfxVelocityBlur(GFXTexture *, SfxBlendType, float, GFXTexture *, Matrix44 const &,
                                    Matrix44 const &)
{
    return false;
}

bool GFXDevice::DrawSfxSSAO(GFXColor, SfxBlendType, float, float, float, float, float, float, unsigned int,
                            GFXTexture *, GFXTexture *, float, float, Matrix44 const &)
{
    return false;
}

bool GFXDevice::DrawSfxDepthOutline(GFXColor, SfxBlendType, float, float, float, float, float, GFXTexture *,
                                    float, float)
{
    return false;
}

bool GFXDevice::DrawSfxDistortion(GFXTexture *, SfxBlendType, float, float, float, float) { return false; }

bool GFXDevice::DrawSfxDistortionMap(GFXTexture *, SfxBlendType, float, float, GFXTexture *, float, float,
                                     float, float, unsigned char, unsigned char)
{
    return false;
}

bool GFXDevice::DrawSfxDistortionGrid(GFXTexture *, GFXVertexBuffer *) { return false; }

bool GFXDevice::DrawSfxDistortionMesh(GFXTexture *, GFXMesh *) { return false; }

bool GFXDevice::DrawSfxHMDWarp(GFXTexture *, Vector2 const &, Vector2 const &, Vector2 const &,
                               Vector2 const &, Vector4 const &)
{
    return false;
}

bool GFXDevice::DrawSfxLumaInAlpha(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxFXAA(GFXTexture *) { return false; }

bool GFXDevice::DrawSfxMLAAColorEdgeDetection(GFXTexture *, float) { return false; }

bool GFXDevice::DrawSfxMLAABlendWeightCalculation(GFXTexture *, GFXTexture *) { return false; }

bool GFXDevice::DrawSfxMLAANeighborhoodBlending(GFXTexture *, GFXTexture *) { return false; }

bool GFXDevice::DrawSfxSobelU(GFXTexture *, SfxBlendType, float) { return false; }

bool GFXDevice::DrawSfxSobelV(GFXTexture *, SfxBlendType, float) { return false; }

} // namespace Tovarin::EngineCore
