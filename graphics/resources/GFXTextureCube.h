#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// A cube texture resource whose file holds the resource header only: it
// can be loaded, saved and referenced by name, and has no faces.
class GFXTextureCube : public ResourceKind<GFXTextureCube, Resource::kTypeTextureCube>
{
public:
    static constexpr char const *kClassName = "GFXTextureCube";
    static constexpr unsigned char kVersion = 1;

    GFXTextureCube() { SetFlag(kFlagCanBeSaved, true); }

    static bool Create(GFXTextureCube **out)
    {
        if (Memory::New(*out) == nullptr) {
            Log::Error(0, "Not enough memory to allocate texture cube.");
            return false;
        }
        return true;
    }

    bool CreateNormalizationCubemap() { return false; }

    bool Load() override
    {
        File file;
        unsigned char version = 0;
        return OpenForLoadAndCheckHeader(file, version, kVersion);
    }

    bool Save(String const &path) override
    {
        File file;
        if (!StartSave(false) || !OpenForSaveAndSaveHeader(file, kVersion, path)) {
            FinishSave(false, false);
            return false;
        }
        return FinishSave(file.Close(), false);
    }
};

} // namespace Tovarin::EngineCore
