#pragma once

#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXTexture;
class Object;
class Scene;

// A scene's precomputed lightmaps, one image per shape object keyed by the
// object's ID. Each image is kept in the entry and turned into a texture
// that the object's mesh instance maps with its second UV set. The same
// manager bakes static lighting into vertex colours.
class SceneLightmapManager
{
public:
    enum LightmapFormat : uint32_t
    {
        kLightmapFormatRGB24 = 0,
        kLightmapFormatR5G6B5 = 1,
        kLightmapFormatL8 = 2
    };

    struct Lightmap
    {
        uint32_t iFormat = kLightmapFormatRGB24;
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
        // The image in its format, width x height x bytes per pixel.
        unsigned char *pPixels = nullptr;
        GFXTexture *pTexture = nullptr;
    };

    // The game option that caps the uploaded size (0: no lightmaps).
    static constexpr uint32_t kGameOptionMaxLightmapSize = 33;
    static constexpr unsigned char kSectionVersion = 2;

    SceneLightmapManager() = default;
    ~SceneLightmapManager() { Clear(); }
    SceneLightmapManager(SceneLightmapManager const &) = delete;
    SceneLightmapManager &operator=(SceneLightmapManager const &) = delete;

    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }

    // Replaces the object's lightmap; false when the object is missing or
    // not a shape with a meshed instance. An unknown format or no pixels
    // leave an entry without an image.
    bool AddLightmap(uint32_t objectID, LightmapFormat format, uint16_t width, uint16_t height,
                     void const *pixels);
    void RemoveLightmap(uint32_t objectID);
    void Clear();
    uint32_t GetLightmapCount() const { return hLightmaps.GetCount(); }
    // 0 past the end.
    uint32_t GetLightmapObjectAt(uint32_t i) const;
    Lightmap const *GetLightmapAt(uint32_t i) const { return hLightmaps.GetAt(i); }
    Lightmap const *GetLightmap(uint32_t objectID) const { return hLightmaps.Get(objectID); }
    bool HasLightmap(uint32_t objectID) const { return hLightmaps.Contains(objectID); }
    // Bytes per pixel of a format; 0 for an unknown one.
    static uint32_t GetBytesPerPixel(uint32_t format);

    bool ResizeLightmaps(uint32_t maxSize);
    bool ExportLightmapToFile(uint32_t objectID, String const &path) const;
    bool ImportLightmapFromFile(uint32_t objectID, String const &path);

    bool Load(File &file);
    // Drops the lightmaps no mesh maps any more first.
    bool Save(File &file);

    // Bakes the scene's static lights into the colour buffer of one subset
    // of a shape object's mesh instance.
    bool ComputeVertexColors(uint32_t objectID, uint32_t subset);

private:
    void RemoveUnusedLightmaps();
    bool IsUsed(uint32_t objectID) const;
    // The object with that ID when it is a shape with a meshed instance.
    Object *GetMeshedShape(uint32_t objectID) const;
    // Makes the entry's texture from an image and attaches it.
    void UploadImage(Object *object, Lightmap &entry, void const *pixels);
    static void FreeEntry(Lightmap &entry);

    Scene *pScene = nullptr;
    IntegerHashTable<Lightmap> hLightmaps;
};

} // namespace Tovarin::EngineCore
