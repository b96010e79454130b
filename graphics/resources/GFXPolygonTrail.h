/*
 * Holds the settings that many running trails can share. A GFXPolygonTrailInstance takes a
 * reference on one of these objects and reads the getters every frame, so most changes made here
 * show up in trails already running. A new segment maximum costs more: the instance notices that
 * its ring has another size and starts again with an empty one.
 */
#pragma once

#include "files/ResourceKind.h"
#include "foundation/GFXColor.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXTexture;

// The shared description of a ribbon trail ("tra" files): how many
// segments an instance keeps, how often one is laid, how long one lives,
// its colours over that life, its texture and blending.
class GFXPolygonTrail : public ResourceKind<GFXPolygonTrail, Resource::kTypePolygonTrail>
{
public:
    static constexpr char const *kClassName = "GFXPolygonTrail";
    static constexpr unsigned char kVersion = 1;

    // These bits are written to the file as part of iFlags, so changing a value changes the
    // meaning of files already saved.
    static constexpr uint32_t kFlagAdditiveBlending = 0x1;
    static constexpr uint32_t kFlagTextureWrapping = 0x2;
    static constexpr uint32_t kFlagAutoStart = 0x4;

    GFXPolygonTrail();
    ~GFXPolygonTrail() override;
    // A member-by-member copy would leave two objects holding pTexture, and both destructors would
    // then let it go.
    GFXPolygonTrail(GFXPolygonTrail const &) = delete;
    GFXPolygonTrail &operator=(GFXPolygonTrail const &) = delete;

    static bool Create(GFXPolygonTrail **out);

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    uint16_t GetSegmentMaxCount() const { return iSegmentMaxCount; }
    void SetSegmentMaxCount(uint16_t v) { iSegmentMaxCount = v; }
    GFXColor const &GetSegmentStartColor() const { return oStartColor; }
    void SetSegmentStartColor(GFXColor const &c) { oStartColor = c; }
    GFXColor const &GetSegmentMiddleColor() const { return oMiddleColor; }
    void SetSegmentMiddleColor(GFXColor const &c) { oMiddleColor = c; }
    GFXColor const &GetSegmentEndColor() const { return oEndColor; }
    void SetSegmentEndColor(GFXColor const &c) { oEndColor = c; }
    float GetSegmentEndSpacing() const { return fEndSpacing; }
    void SetSegmentEndSpacing(float v) { fEndSpacing = v; }
    float GetSegmentGenerationStep() const { return fGenerationStep; }
    void SetSegmentGenerationStep(float v) { fGenerationStep = v; }
    // The fraction is kept in one byte, in steps of 1/255. Setting 0.5 gives 127.5, which is cut
    // to 127 and reads back as about 0.498.
    float GetSegmentMiddleTime() const { return float(iMiddleTime) / 255.0f; }
    // Callers pass 0..1; the byte is not clamped.
    void SetSegmentMiddleTime(float v) { iMiddleTime = uint8_t(int(v * 255.0f)); }
    float GetSegmentLifeTime() const { return fLifeTime; }
    void SetSegmentLifeTime(float v) { fLifeTime = v; }
    GFXTexture *GetTexture() const { return pTexture; }
    void SetTexture(GFXTexture *texture);
    uint32_t GetFlags() const { return iFlags; }
    bool UseAdditiveBlending() const { return (iFlags & kFlagAdditiveBlending) != 0; }
    void SetUseAdditiveBlending(bool on) { SetFlagBit(kFlagAdditiveBlending, on); }
    bool UseTextureWrapping() const { return (iFlags & kFlagTextureWrapping) != 0; }
    void SetUseTextureWrapping(bool on) { SetFlagBit(kFlagTextureWrapping, on); }
    bool UseAutoStart() const { return (iFlags & kFlagAutoStart) != 0; }
    void SetUseAutoStart(bool on) { SetFlagBit(kFlagAutoStart, on); }

private:
    // Touches only the given bit: with iFlags at 0x5, clearing 0x4 leaves 0x1.
    void SetFlagBit(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }

    uint32_t iFlags = 0;
    GFXTexture *pTexture = nullptr;
    GFXColor oStartColor;
    GFXColor oMiddleColor;
    GFXColor oEndColor;
    float fEndSpacing = 0.0f;
    float fGenerationStep = 0.1f;
    // With the default step of 0.1 and life of 1.0, about ten segments are alive at once, well
    // within these 32 slots. A longer life or a shorter step can fill the ring, and the oldest
    // segments are then overwritten before their time.
    uint16_t iSegmentMaxCount = 32;
    uint8_t iMiddleTime = 127;
    float fLifeTime = 1.0f;
};

} // namespace Tovarin::EngineCore
