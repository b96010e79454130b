/*
 * Keeps one image and one texture per shape object, keyed by object ID, and moves them between
 * memory, mesh instances, TGA files and the scene file. Importing and loading both end in
 * AddLightmap, which drops the object's old entry, copies the pixels and hands the image to
 * UploadImage. That step converts it to a layout the device takes, shrinks it to the size limit
 * and attaches the texture through SceneGeometryAccess. The entry itself keeps the unshrunk image,
 * which saving, exporting and resizing work from. The scene must be set and the object must have
 * its mesh before an entry can be added.
 */
#include "scene/SceneLightmapManager.h"

#include "files/Compressor.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Fixed bytes of one stored entry: ID, format, width, height, byte count.
constexpr uint32_t kLightmapEntryFixedSize = 4 + 1 + 2 + 2 + 4;
// TGA header fields read on import.
constexpr uint32_t kLightmapTGAHeaderSize = 18;
constexpr uint32_t kLightmapTGAWidthOffset = 12;
constexpr uint32_t kLightmapTGAHeightOffset = 14;
constexpr uint32_t kLightmapTGADepthOffset = 16;

// A scratch image freed when it goes out of scope.
struct LightmapScratch
{
    // Owned by this object alone. Copying is deleted because two copies would free the same block.
    unsigned char *pBytes = nullptr;
    LightmapScratch() = default;
    LightmapScratch(LightmapScratch const &) = delete;
    LightmapScratch &operator=(LightmapScratch const &) = delete;
    ~LightmapScratch()
    {
        if (pBytes != nullptr)
            Memory::FreeArray(pBytes);
    }
    // Refuses an empty image as well as one whose size does not fit 32 bits, so the cast cannot
    // cut the size short. Callers pass a 64-bit product for that reason. Meant to be called once
    // per object, since an earlier block is not freed here.
    bool Alloc(uint64_t size)
    {
        return size > 0 && size <= UINT32_MAX && Memory::AllocArray(uint32_t(size), pBytes);
    }
};

// Little-endian R5G6B5 words to RGB bytes, the image utilities' way (the
// low bits of each channel stay zero).
void LightmapExpandR5G6B5(uint32_t count, unsigned char const *src, unsigned char *dst)
{
    ImageUtils::DecompressR5G6B5(count, 1, 3, reinterpret_cast<uint16_t const *>(src), dst);
}

// Builds the texture from an image of 3, 2 or 1 bytes per pixel.
bool LightmapCreateTexture(GFXTexture *texture, uint16_t width, uint16_t height, uint32_t channels,
                           unsigned char const *image)
{
    // The channel count alone picks the texture format, so the image must already be in the
    // matching layout: RGB8 for 3, R5G6B5 for 2 and L8 for 1.
    switch (channels) {
    case 3:
        return texture->CreateColor24(width, height, 1, GFXTexture::kUsageStatic, 0, GFXColor(), image,
                                      GFXTexture::kFormatRGB8, 1);
    case 2:
        return texture->CreateColor16(width, height, 1, GFXTexture::kUsageStatic, 0, GFXColor(), image,
                                      GFXTexture::kFormatR5G6B5, 1);
    case 1:
        return texture->CreateLuminance8(width, height, 1, GFXTexture::kUsageStatic, 0, GFXColor(), image,
                                         GFXTexture::kFormatL8, 1);
    default:
        return false;
    }
}

// Gives an empty texture with no image yet, or null when the kernel has no resource factory. The
// entry that stores it gives it up again through Release in FreeEntry.
GFXTexture *LightmapNewTexture()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr
               ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture))
               : nullptr;
}

// The side limit of uploaded lightmaps: the device's, capped by the
// current game's option (0: none at all).
uint32_t LightmapSizeLimit()
{
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice const *device = kernel->GetGFXDevice();
    // Without a device the limit is 0, which UploadImage treats like a game option of 0: the
    // object ends up with no lightmap texture.
    uint32_t limit = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    if (Game const *game = kernel->GetCurrentGame()) {
        uint32_t const option = game->GetOption(SceneLightmapManager::kGameOptionMaxLightmapSize);
        if (option == 0)
            return 0;
        // The option is brought to a power of two before it is compared, and it can only lower the
        // device's limit. With a device limit of 4096 and an option of 1024 the result is 1024;
        // with an option of 8192 it stays 4096.
        uint32_t const cap = Math::GetNearestPowerOf2(option, false);
        limit = cap < limit ? cap : limit;
    }
    return limit;
}

} // namespace

uint32_t SceneLightmapManager::GetBytesPerPixel(uint32_t format)
{
    switch (format) {
    case kLightmapFormatRGB24:
        return 3;
    case kLightmapFormatR5G6B5:
        return 2;
    case kLightmapFormatL8:
        return 1;
    default:
        return 0;
    }
}

// Frees the pixels and gives up the texture reference but leaves the entry in the table. Both
// pointers are nulled, so a second call on the same entry does nothing. Callers remove the entry
// themselves.
void SceneLightmapManager::FreeEntry(Lightmap &entry)
{
    if (entry.pPixels != nullptr)
        Memory::FreeArray(entry.pPixels);
    entry.pPixels = nullptr;
    if (entry.pTexture != nullptr)
        entry.pTexture->Release();
    entry.pTexture = nullptr;
}

Object *SceneLightmapManager::GetMeshedShape(uint32_t objectID) const
{
    // Every reason for refusal gives null: no scene, no object with that ID, an object that is not
    // a shape, or a shape without a mesh. The type is tested before the geometry access is asked
    // about the mesh.
    Object *object = pScene != nullptr ? pScene->GetObjectWithID(objectID) : nullptr;
    if (object == nullptr || (object->GetType() & Object::kTypeShape) == 0 ||
        !SceneGeometryAccess::Get().HasMesh(object))
        return nullptr;
    return object;
}

bool SceneLightmapManager::AddLightmap(uint32_t objectID, LightmapFormat format, uint16_t width,
                                       uint16_t height, void const *pixels)
{
    // The old entry goes before the object is looked up, so a call that then returns false still
    // leaves the object without an entry.
    RemoveLightmap(objectID);
    Object *object = GetMeshedShape(objectID);
    if (object == nullptr || !hLightmaps.AddEmpty(objectID))
        return false;
    Lightmap &entry = *hLightmaps.Get(objectID);
    // Resets the fields, so that an entry whose image is not kept below has null pointers for
    // FreeEntry and Save to find.
    entry = Lightmap();
    entry.iFormat = format;
    entry.iWidth = width;
    entry.iHeight = height;
    // The image is kept so that saving, exporting, resizing and copying
    // have it to work from.
    uint64_t const size = uint64_t(width) * height * GetBytesPerPixel(format);
    // The size is worked out in 64 bits because two 16-bit sides and 3 bytes per pixel can pass 32
    // bits: 65535 x 65535 x 3 is about 12.9 billion. An unknown format gives 0 bytes per pixel and
    // so keeps no image.
    if (pixels != nullptr && size > 0 && size <= UINT32_MAX &&
        Memory::AllocArray(uint32_t(size), entry.pPixels))
        std::memcpy(entry.pPixels, pixels, size_t(size));
    entry.pTexture = LightmapNewTexture();
    // The entry counts as added even without a texture, since its pixels can still be saved and
    // exported.
    if (entry.pTexture == nullptr)
        return true;
    UploadImage(object, entry, pixels);
    return true;
}

// Works on the caller's pixels in the entry's format and never changes the entry's own image or
// sides. Any step that fails returns early and leaves the mesh instance as it was. Only a size
// limit of 0 detaches the texture it holds.
void SceneLightmapManager::UploadImage(Object *object, Lightmap &entry, void const *pixels)
{
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    bool const has16 = device != nullptr && device->GetCaps().rgb565Textures != 0;
    bool const hasLuminance = device != nullptr && device->GetCaps().luminanceTextures != 0;
    uint32_t const width = entry.iWidth;
    uint32_t const height = entry.iHeight;
    uint64_t const count = uint64_t(width) * height;
    auto const *source = static_cast<unsigned char const *>(pixels);
    // Declared out here because image may point into this buffer until the texture has been
    // created at the end.
    LightmapScratch converted;
    unsigned char const *image = nullptr;
    uint32_t channels = 0;
    if (source == nullptr || count == 0)
        return;
    switch (entry.iFormat) {
    case kLightmapFormatRGB24:
        image = source;
        channels = 3;
        break;
    case kLightmapFormatR5G6B5:
        // A device with 16-bit textures takes the words as they are. Otherwise each 2-byte pixel
        // grows to 3 bytes, and channels changes with it so that resampling and texture creation
        // read the right layout.
        if (has16) {
            image = source;
            channels = 2;
        } else if (converted.Alloc(count * 3)) {
            LightmapExpandR5G6B5(uint32_t(count), source, converted.pBytes);
            image = converted.pBytes;
            channels = 3;
        }
        break;
    case kLightmapFormatL8:
        if (hasLuminance) {
            image = source;
            channels = 1;
        } else {
            // Without luminance textures the grey image is widened to the smaller layout the
            // device has: 2 bytes per pixel with 16-bit support, otherwise 3. When allocation or
            // conversion fails, image stays null and the check after the switch ends the upload.
            channels = has16 ? 2 : 3;
            if (converted.Alloc(count * channels) &&
                ImageUtils::Convert(width, height, source, ImageUtils::kPixelFormatL8, converted.pBytes,
                                    has16 ? ImageUtils::kPixelFormatR5G6B5 : ImageUtils::kPixelFormatRGB8))
                image = converted.pBytes;
        }
        break;
    default:
        break;
    }
    if (image == nullptr)
        return;
    uint32_t const limit = LightmapSizeLimit();
    SceneGeometryAccess &access = SceneGeometryAccess::Get();
    // A limit of 0 means no lightmaps at all, so the held texture is released instead of a new one
    // being made. The entry keeps its pixels.
    if (limit == 0) {
        access.SetLightMapTexture(object, nullptr);
        return;
    }
    // Each side is cut on its own, so the proportions can change: a 2048 x 512 image under a limit
    // of 1024 becomes 1024 x 512. The texture coordinates still cover the whole image.
    uint32_t const newWidth = width < limit ? width : limit;
    uint32_t const newHeight = height < limit ? height : limit;
    LightmapScratch resampled;
    if (newWidth != width || newHeight != height) {
        if (!resampled.Alloc(uint64_t(newWidth) * newHeight * channels))
            return;
        ImageUtils::Resample(width, height, channels, image, newWidth, newHeight, resampled.pBytes, 0);
        image = resampled.pBytes;
    }
    // The texture is attached only once it holds an image, so a failed creation does not put an
    // empty texture on the object.
    if (LightmapCreateTexture(entry.pTexture, uint16_t(newWidth), uint16_t(newHeight), channels, image))
        access.SetLightMapTexture(object, entry.pTexture);
}

void SceneLightmapManager::RemoveLightmap(uint32_t objectID)
{
    Lightmap *entry = hLightmaps.Get(objectID);
    if (entry == nullptr)
        return;
    // The entry's memory is freed first, because the entry pointer must not be used after the
    // table has removed it.
    FreeEntry(*entry);
    hLightmaps.Remove(objectID);
}

void SceneLightmapManager::Clear()
{
    // The entries hold raw pointers, so each is freed by hand before the table is emptied. The
    // destructor relies on this too.
    for (uint32_t i = 0; i < hLightmaps.GetCount(); ++i)
        FreeEntry(*hLightmaps.GetAt(i));
    hLightmaps.RemoveAll(true);
}

uint32_t SceneLightmapManager::GetLightmapObjectAt(uint32_t i) const
{
    return i < hLightmaps.GetCount() ? *hLightmaps.GetKeyAt(i) : 0;
}

bool SceneLightmapManager::IsUsed(uint32_t objectID) const
{
    // A lightmap counts as used when at least one subset of the object's mesh has a lightmap
    // vertex buffer. A missing object or one without a mesh counts as unused.
    Object const *object = GetMeshedShape(objectID);
    if (object == nullptr)
        return false;
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    for (uint32_t i = 0; i < access.GetSubsetCount(object); ++i)
        if (access.GetLightMapVB(object, i) != nullptr)
            return true;
    return false;
}

void SceneLightmapManager::RemoveUnusedLightmaps()
{
    // The index moves on only when an entry is kept. After a removal the next entry has taken slot
    // i, and stepping on would skip it.
    for (uint32_t i = 0; i < hLightmaps.GetCount();) {
        uint32_t const id = *hLightmaps.GetKeyAt(i);
        if (IsUsed(id)) {
            ++i;
            continue;
        }
        FreeEntry(*hLightmaps.GetAt(i));
        hLightmaps.RemoveAt(i);
    }
}

bool SceneLightmapManager::ResizeLightmaps(uint32_t maxSize)
{
    // Nothing can be made 0 pixels wide.
    if (maxSize == 0)
        return true;
    // Shrinks the kept images themselves, unlike UploadImage, so the lost detail is also gone from
    // later saves and exports. Only RGB24 entries with both pixels and a texture are touched. An
    // entry whose new image cannot be allocated is passed over unchanged, and the result is still
    // true.
    for (uint32_t i = 0; i < hLightmaps.GetCount(); ++i) {
        Lightmap &entry = *hLightmaps.GetAt(i);
        if (entry.pPixels == nullptr || entry.pTexture == nullptr || entry.iFormat != kLightmapFormatRGB24 ||
            (entry.iWidth <= maxSize && entry.iHeight <= maxSize))
            continue;
        // Each side is limited on its own: with a maximum of 512, a 1024 x 256 image becomes 512 x
        // 256 and takes 393216 bytes.
        uint32_t const width = entry.iWidth < maxSize ? entry.iWidth : maxSize;
        uint32_t const height = entry.iHeight < maxSize ? entry.iHeight : maxSize;
        unsigned char *resized = nullptr;
        if (!Memory::AllocArray(width * height * 3, resized))
            continue;
        ImageUtils::Resample(entry.iWidth, entry.iHeight, 3, entry.pPixels, width, height, resized, 0);
        Log::MessageF(LogCategory::kNone, "Resized light map from %dx%d to %dx%d for object %s",
                      int(entry.iWidth), int(entry.iHeight), int(width), int(height), "Unknown");
        // The old pixels and sides are replaced only after Resample and the log line have read
        // them.
        Memory::FreeArray(entry.pPixels);
        entry.pPixels = resized;
        entry.iWidth = uint16_t(width);
        entry.iHeight = uint16_t(height);
        // A fresh texture is made instead of refilling the old one. The entry gives up its
        // reference to the old texture here, and the mesh instance gets the new one below.
        entry.pTexture->Release();
        entry.pTexture = LightmapNewTexture();
        if (entry.pTexture == nullptr)
            continue;
        Object *object = GetMeshedShape(*hLightmaps.GetKeyAt(i));
        if (LightmapCreateTexture(entry.pTexture, entry.iWidth, entry.iHeight, 3, entry.pPixels) &&
            object != nullptr)
            SceneGeometryAccess::Get().SetLightMapTexture(object, entry.pTexture);
    }
    return true;
}

bool SceneLightmapManager::ExportLightmapToFile(uint32_t objectID, String const &path) const
{
    Lightmap const *entry = hLightmaps.Get(objectID);
    if (entry == nullptr || entry->pPixels == nullptr)
        return false;
    switch (entry->iFormat) {
    case kLightmapFormatRGB24:
        return ImageUtils::WriteTGA(path.GetBuffer(), entry->iWidth, entry->iHeight, 3, entry->pPixels, true,
                                    false);
    case kLightmapFormatR5G6B5: {
        // Fits 32 bits even for the largest sides, as 65535 x 65535 is 4294836225. The byte count
        // for three channels may not fit, which is why it is widened before Alloc checks it.
        uint32_t const count = uint32_t(entry->iWidth) * entry->iHeight;
        LightmapScratch rgb;
        if (!rgb.Alloc(uint64_t(count) * 3))
            return false;
        LightmapExpandR5G6B5(count, entry->pPixels, rgb.pBytes);
        return ImageUtils::WriteTGA(path.GetBuffer(), entry->iWidth, entry->iHeight, 3, rgb.pBytes, true,
                                    false);
    }
    case kLightmapFormatL8:
        return ImageUtils::WriteTGA(path.GetBuffer(), entry->iWidth, entry->iHeight, 1, entry->pPixels, true,
                                    false);
    default:
        return false;
    }
}

bool SceneLightmapManager::ImportLightmapFromFile(uint32_t objectID, String const &path)
{
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return false;
    uint32_t const size = file.GetDataSize();
    unsigned char const *data = file.GetData();
    // The fixed header must be there in full before its fields are read by offset below.
    if (size < kLightmapTGAHeaderSize)
        return false;
    // The sides are stored low byte first: bytes 0x00 and 0x02 give 0x0200, or 512.
    uint16_t const width = uint16_t(data[kLightmapTGAWidthOffset] | (data[kLightmapTGAWidthOffset + 1] << 8));
    uint16_t const height =
        uint16_t(data[kLightmapTGAHeightOffset] | (data[kLightmapTGAHeightOffset + 1] << 8));
    unsigned char const depth = data[kLightmapTGADepthOffset];
    uint64_t const count = uint64_t(width) * height;
    LightmapScratch rgb;
    // An image with a zero side stops here, because Alloc refuses a size of 0.
    if (!rgb.Alloc(count * 3))
        return false;
    if (depth == 24) {
        if (!ImageUtils::DecompressTGA(data, size, width, height, rgb.pBytes))
            return false;
    } else if (depth == 32) {
        // A 32-bit image is unpacked to RGBA first and then reduced to RGB, so its alpha is
        // dropped. The larger buffer is freed as soon as this branch ends.
        LightmapScratch rgba;
        if (!rgba.Alloc(count * 4) || !ImageUtils::DecompressTGA(data, size, width, height, rgba.pBytes) ||
            !ImageUtils::Convert(width, height, rgba.pBytes, ImageUtils::kPixelFormatRGBA8, rgb.pBytes,
                                 ImageUtils::kPixelFormatRGB8))
            return false;
    } else {
        return false;
    }
    // Reached only once the whole image has been decoded, so an unreadable file leaves the
    // object's present lightmap in place.
    RemoveLightmap(objectID);
    return AddLightmap(objectID, kLightmapFormatRGB24, width, height, rgb.pBytes);
}

// ---------------------------------------------------------------------------
// Scene file section

bool SceneLightmapManager::Load(File &file)
{
    // Reads entries into the table without clearing it first, so an entry replaces the one with
    // the same ID and others stay. The objects and their meshes must exist by now, because
    // AddLightmap refuses an ID it cannot find, and that image is then dropped without failing the
    // load.
    unsigned char version = 0;
    uint32_t count = 0;
    file >> version >> count;
    auto const bytesLeft = [&file]() {
        return file.GetDataSize() > file.GetOffset() ? file.GetDataSize() - file.GetOffset() : 0u;
    };
    // Each entry takes at least 13 bytes, so a count of 1000 needs 13000 bytes left. A larger
    // claim is refused before the loop starts.
    if (file.HasError() || uint64_t(count) * kLightmapEntryFixedSize > bytesLeft()) {
        file.MarkReadError("a lightmap count larger than its section");
        return false;
    }
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        uint32_t id = 0, bytes = 0;
        unsigned char format = 0;
        uint16_t width = 0, height = 0;
        file >> id >> format >> width >> height >> bytes;
        // An entry without an image has nothing after its fixed fields, just as Save writes it. It
        // is skipped and does not come back as an entry.
        if (bytes == 0)
            continue;
        uint32_t stored = bytes;
        // From version 2 on, a length word precedes the packed bytes. Version 1 holds the raw
        // image, so its stored length is the image size. Both are cut to what the file still has.
        if (version > 1) {
            file >> stored;
            stored = stored < bytesLeft() ? stored : bytesLeft();
        } else {
            stored = bytes < bytesLeft() ? bytes : bytesLeft();
        }
        unsigned char const *data = file.GetData(file.GetOffset());
        // The cursor moves past the data before any check, so each rejected entry below can simply
        // continue and the next one is read from the right place.
        file.Forward(stored);
        // Only an image of exactly the size its format and sides give is
        // taken: anything else would be read past or left unset.
        if (uint64_t(bytes) != uint64_t(width) * height * GetBytesPerPixel(format)) {
            Log::WarningF(LogCategory::kLoadSave, "Lightmap of object %u does not hold a %ux%u image", id,
                          unsigned(width), unsigned(height));
            continue;
        }
        // What the stored bytes cannot hold is refused before the image is
        // allocated.
        bool const fits = version > 1 ? Compressor::CanZLIBUnpackTo(stored, bytes) : stored == bytes;
        LightmapScratch image;
        if (fits && !image.Alloc(bytes))
            continue;
        // Starts as the room in the buffer and must come back as exactly the same number, so a
        // packed stream that yields fewer bytes is rejected.
        uint32_t produced = bytes;
        bool const whole = fits && (version <= 1 || (stored > 0 && Compressor::DecompressZLIB(
                                                                       data, stored, image.pBytes, &produced) &&
                                                     produced == bytes));
        if (!whole) {
            Log::WarningF(LogCategory::kLoadSave,
                          version > 1 ? "Lightmap of object %u could not be unpacked"
                                      : "Lightmap of object %u is cut short",
                          id);
            continue;
        }
        if (version <= 1)
            std::memcpy(image.pBytes, data, bytes);
        // The format is one of the three known values here: an unknown one has 0 bytes per pixel
        // and failed the size check above, as bytes is not 0.
        AddLightmap(id, LightmapFormat(format), width, height, image.pBytes);
    }
    return !file.HasError();
}

bool SceneLightmapManager::Save(File &file)
{
    // Changes the manager, not just the file: entries no mesh uses are freed for good. It has to
    // run before the count is written, or the count would not match the entries that follow.
    RemoveUnusedLightmaps();
    file << kSectionVersion << hLightmaps.GetCount();
    for (uint32_t i = 0; i < hLightmaps.GetCount(); ++i) {
        Lightmap const &entry = *hLightmaps.GetAt(i);
        // An entry without pixels is written with a byte count of 0 and no data, which Load skips.
        // Otherwise the product fits 32 bits, since AddLightmap keeps no larger image; a 256 x 128
        // RGB24 image gives 98304.
        uint32_t const bytes = entry.pPixels != nullptr
                                   ? uint32_t(entry.iWidth) * entry.iHeight * GetBytesPerPixel(entry.iFormat)
                                   : 0;
        file << *hLightmaps.GetKeyAt(i) << uint8_t(entry.iFormat) << entry.iWidth << entry.iHeight << bytes;
        if (bytes > 0)
            file.WriteCompressedBuffer(entry.pPixels, 1, bytes);
    }
    return true;
}

} // namespace Tovarin::EngineCore
