#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXTexture;

// An animated texture: texture resources shown one after another over a
// looping time. The clip holds one reference per frame entry.
class GFXTextureClip : public ResourceKind<GFXTextureClip, Resource::kTypeTextureClip>
{
public:
    static constexpr char const *kClassName = "GFXTextureClip";
    static constexpr unsigned char kVersion = 2;

    GFXTextureClip();
    ~GFXTextureClip() override;

    static bool Create(GFXTextureClip **out);

    bool AddTexture(GFXTexture *texture);
    bool AddTexture(GFXTexture *texture, uint32_t &index);
    bool SetTextureAt(uint32_t index, GFXTexture *texture);
    void RemoveTexture(GFXTexture *texture);
    void RemoveTextureAt(uint32_t index);
    void RemoveAllTextures();
    GFXTexture *GetTextureAt(uint32_t index) const { return aTextures[index]; }
    uint32_t GetTextureCount() const { return aTextures.GetCount(); }
    // The frame shown at a time in seconds; null without frames.
    GFXTexture *GetTextureAtTime(float seconds) const;
    float GetLoopTime() const { return fLoopTime; }
    void SetLoopTime(float seconds) { fLoopTime = seconds; }

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

private:
    Array<GFXTexture *> aTextures;
    float fLoopTime = 1.0f;
};

} // namespace Tovarin::EngineCore
