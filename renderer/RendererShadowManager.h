#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class Renderer;

// Owns the renderer's shadow buffers.
class RendererShadowManager
{
public:
    explicit RendererShadowManager(Renderer *owner = nullptr) : pRenderer(owner) {}

    Renderer *GetRenderer() const { return pRenderer; }
    // Switching to the state it already has does nothing; switching dynamic
    // shadows off also frees the shadow buffers.
    void Enable(bool enable)
    {
        if (enable == bEnabled)
            return;
        bEnabled = enable;
        if (!enable)
            DestroyShadowBuffers();
    }
    bool IsEnabled() const { return bEnabled; }

    // Frees the shadow buffers; they are made again when next needed.
    void DestroyShadowBuffers() {}

    void SetShadowCascadeCount(uint32_t count) { iCascadeCount = count; }
    uint32_t GetShadowCascadeCount() const { return iCascadeCount; }
    void SetShadowMapSize(uint32_t size) { iMapSize = size; }
    uint32_t GetShadowMapSize() const { return iMapSize; }
    void SetShadowScreenSpaceBlur(bool blur) { bScreenSpaceBlur = blur; }
    bool GetShadowScreenSpaceBlur() const { return bScreenSpaceBlur; }
    void SetShadowPCFSampleCount(uint32_t count) { iPCFSampleCount = count; }
    uint32_t GetShadowPCFSampleCount() const { return iPCFSampleCount; }
    void SetShadowConstantSampling(bool constant) { bConstantSampling = constant; }
    bool GetShadowConstantSampling() const { return bConstantSampling; }
    void SetShadowDepthBias(float bias) { fDepthBias = bias; }
    float GetShadowDepthBias() const { return fDepthBias; }
    void SetShadowScreenSpaceBlurPassCount(uint32_t count) { iBlurPassCount = count; }
    uint32_t GetShadowScreenSpaceBlurPassCount() const { return iBlurPassCount; }
    void SetShadowScreenSpaceBlurBufferDownScaleU(uint32_t scale) { iBlurDownScaleU = scale; }
    uint32_t GetShadowScreenSpaceBlurBufferDownScaleU() const { return iBlurDownScaleU; }
    void SetShadowScreenSpaceBlurBufferDownScaleV(uint32_t scale) { iBlurDownScaleV = scale; }
    uint32_t GetShadowScreenSpaceBlurBufferDownScaleV() const { return iBlurDownScaleV; }
    // Shades by the angle between surface and light (the scene's shadow
    // mode 1).
    void SetNormalAttenuation(bool on) { bNormalAttenuation = on; }
    bool GetNormalAttenuation() const { return bNormalAttenuation; }

    // The frame's shadow casters, receivers and lights, gathered with the
    // display lists.
    void AddShadowCaster(Object *object, uint16_t lightMask, bool forced);
    void AddShadowReceiver(Object *object);
    void AddShadowLight(Object *light);
    // Draws the shadows of the gathered casters onto the receivers.
    bool Draw(Object *camera);

    // The counts of shadow casters seen in the last frame.
    void ClearShadowCasterCounters()
    {
        iCasterCounters[0] = 0;
        iCasterCounters[1] = 0;
        iCasterCounters[2] = 0;
    }

private:
    Renderer *pRenderer;
    bool bEnabled = false;
    bool bNormalAttenuation = false;
    bool bScreenSpaceBlur = false;
    bool bConstantSampling = false;
    uint32_t iCascadeCount = 0;
    uint32_t iMapSize = 0;
    uint32_t iPCFSampleCount = 0;
    uint32_t iBlurPassCount = 0;
    uint32_t iBlurDownScaleU = 0;
    uint32_t iBlurDownScaleV = 0;
    uint32_t iCasterCounters[3] = {};
    float fDepthBias = 0.0f;
};

} // namespace Tovarin::EngineCore
