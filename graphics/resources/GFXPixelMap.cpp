/*
 * Keeps an RGBA image in system memory, draws into it on the CPU and copies it to a dynamic
 * texture. Resize creates the texture and the pixels together, Lock opens the map for drawing, and
 * Unlock converts the bytes to the texture's channel order and uploads them if something has
 * changed. Lines, rectangles and brush stamps go through Blend, and Widen collects the touched
 * area that Unlock consults. Brushes are RGBA images found by name, cut from the map or decoded
 * from image files. Filtering and uploading share aUploadBuffer as scratch space.
 */
#include "graphics/resources/GFXPixelMap.h"

#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The component product of two bytes, as colours multiply.
uint8_t PixelMapProduct(uint8_t x, uint8_t y)
{
    // The cast drops the fraction: 128 times 128 comes to about 64.25 and is stored as 64.
    float const p = ((x / 255.0f) * (y / 255.0f)) * 255.0f;
    return uint8_t(std::clamp(int(p), 0, 255));
}

// The output may be the same array as an input, because a byte is read before it is written and
// does not affect the other three. Blend and Stamp rely on this.
void PixelMapMultiply(uint8_t *out, uint8_t const *a, uint8_t const *b)
{
    for (int i = 0; i < 4; ++i)
        out[i] = PixelMapProduct(a[i], b[i]);
}

// Makes the array exactly count bytes long. An array that already has that length keeps its
// contents; otherwise the old bytes are dropped, so callers fill the array themselves. After a
// failure the array is empty.
bool PixelMapResizeBytes(Array<uint8_t> &bytes, uint32_t count)
{
    if (bytes.GetCount() == count)
        return true;
    bytes.RemoveAll();
    if (count == 0)
        return true;
    if (!bytes.Reserve(count) || bytes.AddEmpty(count, false) == Array<uint8_t>::kInvalidIndex) {
        bytes.RemoveAll();
        return false;
    }
    return true;
}

} // namespace

// The pen and fill start white because brush texels are multiplied by them, and white leaves a
// texel's colour as it is. The texture gets its size and format later, in Resize.
GFXPixelMap::GFXPixelMap()
{
    SetFlag(kFlagCanBeSaved, true);
    oPenColor.SetR8G8B8A8(0xFFFFFFFF);
    oFillColor.SetR8G8B8A8(0xFFFFFFFF);
    Kernel *kernel = Kernel::GetInstance();
    if (ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr)
        pTexture = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kTypeTexture));
}

GFXPixelMap::~GFXPixelMap()
{
    if (pTexture != nullptr)
        pTexture->Release();
    // The table holds plain pointers, so the brushes are deleted one by one before the entries are
    // removed.
    for (uint32_t i = 0; i < hBrushes.GetCount(); ++i)
        Memory::Delete(*hBrushes.GetAt(i));
    hBrushes.RemoveAll();
}

bool GFXPixelMap::Create(GFXPixelMap **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate pixel map.");
        return false;
    }
    return true;
}

// Returns an integer whose bytes in memory are red, green, blue, alpha on a machine of either byte
// order, so it can be copied straight into aPixels. The colour 0x11223344 is stored as the bytes
// 11 22 33 44, although a little-endian machine reads that integer as 0x44332211.
uint32_t GFXPixelMap::ToPixel(GFXColor colour)
{
    uint32_t const rgba = colour.GetR8G8B8A8();
    uint8_t const bytes[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

// ---------------------------------------------------------------------------
// Size, lock and upload

bool GFXPixelMap::Resize(uint16_t width, uint16_t height)
{
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    if (device == nullptr || pTexture == nullptr)
        return false;
    uint32_t const limit = device->GetCaps().maxTextureSize;
    // Sides up to 8 become 8 and larger ones are cut to the device limit, where a limit of 0 means
    // none. With a limit of 4096, 5 gives 8, 100 stays 100 and 5000 gives 4096, so the map can end
    // up with another size than the one asked for.
    auto const bound = [&](uint32_t side) {
        side = side < 9 ? 8 : side;
        return limit != 0 && side >= limit ? limit : side;
    };
    uint16_t const w = uint16_t(bound(width));
    uint16_t const h = uint16_t(bound(height));
    // An unchanged size returns before anything is rebuilt, so the drawn pixels survive.
    if (pTexture->GetWidth() == w && pTexture->GetHeight() == h && w == iWidth && h == iHeight)
        return true;
    if (!pTexture->CreateFromMemory(GFXTexture::Format(device->GetCaps().colorFormat32),
                                    GFXTexture::kUsageDynamic, 0, w, h, 1, nullptr, 1, 0))
        return false;
    // The texture already has the new size here. If the matching pixels cannot be allocated it is
    // destroyed, so that it does not stay behind without an image to fill it.
    if (!PixelMapResizeBytes(aPixels, uint32_t(w) * h * kBytesPerPixel)) {
        pTexture->Destroy();
        return false;
    }
    // New pixels start cleared so that nothing left in memory is shown.
    std::memset(&aPixels[0], 0, aPixels.GetCount());
    iWidth = w;
    iHeight = h;
    // Marking the whole map makes the next uploading Unlock send the cleared pixels even if
    // nothing is drawn before it.
    oChangedArea = {0, 0, w, h};
    // The format is read back from the texture, and the two order flags taken from it tell Unlock
    // how to rearrange the bytes. aPixels itself stays in RGBA order whatever the texture uses.
    uint8_t const f = pTexture->GetFormat();
    bool const blueFirst = f == GFXTexture::kFormatBGR8 || f == GFXTexture::kFormatBGRA8 ||
                           f == GFXTexture::kFormatBGRX8 || f == GFXTexture::kFormatABGR8 ||
                           f == GFXTexture::kFormatXBGR8;
    bool const alphaFirst = f == GFXTexture::kFormatARGB8 || f == GFXTexture::kFormatXRGB8 ||
                            f == GFXTexture::kFormatABGR8 || f == GFXTexture::kFormatXBGR8;
    // A resize during a lock keeps the lock, while the order flags are set anew for the new
    // texture.
    iFlags = uint8_t((iFlags & kFlagLocked) | (blueFirst ? kFlagBlueFirst : 0) |
                     (alphaFirst ? kFlagAlphaFirst : 0));
    return true;
}

// Lock, Unlock and the encoders ask this before they use the pixels: the texture must exist, have
// a format and be exactly as large as the map, and neither side may be 0.
bool GFXPixelMap::TextureMatches() const
{
    return pTexture != nullptr && pTexture->GetFormat() != GFXTexture::kFormatNone && iWidth != 0 &&
           iHeight != 0 && pTexture->GetWidth() == iWidth && pTexture->GetHeight() == iHeight;
}

// Sets a flag and maps no device memory. The drawing methods and filters write to aPixels and
// return without effect while the flag is missing.
bool GFXPixelMap::Lock()
{
    if (!TextureMatches())
        return false;
    iFlags |= kFlagLocked;
    return true;
}

// Passing false ends the lock without an upload and leaves the changed area as it is, so a later
// lock and unlock can still send those changes.
void GFXPixelMap::Unlock(bool upload)
{
    if (upload && IsLocked() && TextureMatches() && !oChangedArea.IsEmpty()) {
        uint8_t const *data = &aPixels[0];
        // The bytes are rearranged in a second buffer because drawing, GetPixel and the encoders
        // expect aPixels to remain RGBA. An RGBA texture needs no copy and is fed from aPixels
        // directly.
        if ((iFlags & (kFlagBlueFirst | kFlagAlphaFirst)) != 0 &&
            PixelMapResizeBytes(aUploadBuffer, aPixels.GetCount())) {
            bool const blueFirst = (iFlags & kFlagBlueFirst) != 0;
            bool const alphaFirst = (iFlags & kFlagAlphaFirst) != 0;
            for (uint32_t i = 0; i < aPixels.GetCount(); i += 4) {
                uint8_t p[4] = {aPixels[i], aPixels[i + 1], aPixels[i + 2], aPixels[i + 3]};
                // For an ABGR texture both steps apply: r, g, b, a is swapped to b, g, r, a and
                // then rotated to a, b, g, r.
                if (blueFirst)
                    std::swap(p[0], p[2]);
                uint8_t *q = &aUploadBuffer[i];
                if (alphaFirst) {
                    q[0] = p[3];
                    q[1] = p[0];
                    q[2] = p[1];
                    q[3] = p[2];
                } else
                    std::memcpy(q, p, 4);
            }
            data = &aUploadBuffer[0];
        }
        // The full width and height are passed however small the changed area is; the area decides
        // whether there is an upload at all.
        pTexture->UpdateData(data, 0, 0, 0, iWidth, iHeight, 0, 1);
        // With the minimums at the far edge and the ends at 0, the next Widen takes over its
        // rectangle exactly. On a 64 by 64 map, setting pixel (10, 5) turns 64, 64, 0, 0 into 10,
        // 5, 11, 6.
        oChangedArea = {iWidth, iHeight, 0, 0};
    }
    iFlags &= uint8_t(~kFlagLocked);
}

// Grows the changed area to include a rectangle whose end is exclusive. The values are cut to 16
// bits, so callers pass coordinates already limited to the map.
void GFXPixelMap::Widen(uint32_t minX, uint32_t minY, uint32_t endX, uint32_t endY)
{
    Area &a = oChangedArea;
    // An empty area that starts at 0, 0 is replaced outright, since the minimum with 0 would
    // stretch the result to the top left corner.
    if (a.IsEmpty() && a.iMinX == 0 && a.iMinY == 0) {
        a = {uint16_t(minX), uint16_t(minY), uint16_t(endX), uint16_t(endY)};
        return;
    }
    a.iMinX = uint16_t(std::min<uint32_t>(a.iMinX, minX));
    a.iMinY = uint16_t(std::min<uint32_t>(a.iMinY, minY));
    a.iEndX = uint16_t(std::max<uint32_t>(a.iEndX, endX));
    a.iEndY = uint16_t(std::max<uint32_t>(a.iEndY, endY));
}

// ---------------------------------------------------------------------------
// Pixels

void GFXPixelMap::SetPixels(void const *pixels)
{
    if (!IsLocked() || pixels == nullptr || aPixels.GetCount() == 0)
        return;
    // The source must hold iWidth * iHeight pixels of 4 bytes in RGBA order; its length cannot be
    // checked here.
    std::memcpy(&aPixels[0], pixels, aPixels.GetCount());
    oChangedArea = {0, 0, iWidth, iHeight};
}

void GFXPixelMap::SetPixels(void const *pixels, uint16_t width, uint16_t height)
{
    if (!IsLocked() || pixels == nullptr || aPixels.GetCount() == 0)
        return;
    uint32_t const w = std::min(width, iWidth);
    uint32_t const h = std::min(height, iHeight);
    auto const *src = static_cast<uint8_t const *>(pixels);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(PixelAt(0, y), src + size_t(y) * w * kBytesPerPixel, size_t(w) * kBytesPerPixel);
    oChangedArea = {0, 0, uint16_t(w), uint16_t(h)};
}

// Stores the colour as it is, alpha included, whatever the blend mode. A point outside the map is
// ignored, whereas DrawPoint moves it to the nearest edge.
void GFXPixelMap::SetPixel(uint16_t x, uint16_t y, GFXColor colour)
{
    if (!IsLocked() || x >= iWidth || y >= iHeight)
        return;
    uint32_t const pixel = ToPixel(colour);
    std::memcpy(PixelAt(x, y), &pixel, 4);
    Widen(x, y, x + 1u, y + 1u);
}

// Works without a lock, and a point outside the map gives a default-constructed colour. The shifts
// put the bytes back in the order that ToPixel took apart.
GFXColor GFXPixelMap::GetPixel(uint16_t x, uint16_t y) const
{
    GFXColor colour;
    if (x >= iWidth || y >= iHeight)
        return colour;
    uint8_t const *p = &aPixels[(uint32_t(y) * iWidth + x) * kBytesPerPixel];
    colour.SetR8G8B8A8(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    return colour;
}

// Combines one RGBA pixel with the map's pixel at x, y. It checks no bounds and does not widen the
// changed area, so callers limit the coordinates and report the area themselves.
void GFXPixelMap::Blend(uint32_t x, uint32_t y, uint32_t pixel)
{
    uint8_t c[4];
    std::memcpy(c, &pixel, 4);
    uint8_t *d = PixelAt(x, y);
    int const a = c[3];
    switch (iBlendMode) {
    case kBlendReplace:
        std::memcpy(d, c, 4);
        return;
    case kBlendMultiply:
        PixelMapMultiply(d, c, d);
        return;
    case kBlendAdd:
        for (int i = 0; i < 4; ++i)
            d[i] = uint8_t(std::min(255, c[i] + d[i]));
        return;
    case kBlendAlpha:
    case kBlendAlphaAdd:
    case kBlendAlphaSub:
        if (a == 0)
            return;
        // Moves the colour towards the source by a/255 in whole numbers: from 100 towards 200 with
        // alpha 128 adds 12800 / 255 = 50 and gives 150. Full alpha copies the source byte
        // directly.
        for (int i = 0; i < 3; ++i)
            d[i] = a == 255 ? c[i] : uint8_t(d[i] + (int(c[i]) - int(d[i])) * a / 255);
        // Plain alpha blending leaves the map's own alpha alone; the other two modes raise or
        // lower it by the source alpha and stop at 255 or 0.
        if (iBlendMode == kBlendAlphaAdd)
            d[3] = uint8_t(std::min(255, d[3] + a));
        else if (iBlendMode == kBlendAlphaSub)
            d[3] = uint8_t(std::max(0, d[3] - a));
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Brushes

GFXPixelMap::Brush *GFXPixelMap::FindBrush(String const &name) const
{
    // The pen and fill brushes are held as names and looked up when drawing, so once a brush is
    // destroyed its name finds nothing and the drawing skips it.
    Brush *const *found = hBrushes.Get(name);
    return found != nullptr ? *found : nullptr;
}

// A brush of the same name is reused as an object, with its size replaced and its origin set back
// to 0, 0. The caller has to fill the pixels, which hold no meaningful image yet.
GFXPixelMap::Brush *GFXPixelMap::MakeBrush(String const &name, uint16_t width, uint16_t height)
{
    Brush *brush = FindBrush(name);
    if (brush == nullptr) {
        if (Memory::New(brush) == nullptr)
            return nullptr;
        if (!hBrushes.Add(name, brush)) {
            // The table is what later finds and deletes a brush, so one that could not be added is
            // freed here.
            Memory::Delete(brush);
            return nullptr;
        }
    }
    brush->iWidth = width;
    brush->iHeight = height;
    brush->iOriginX = 0;
    brush->iOriginY = 0;
    if (!PixelMapResizeBytes(brush->aPixels, uint32_t(width) * height * kBytesPerPixel))
        return nullptr;
    return brush;
}

bool GFXPixelMap::CreateBrushFromRectangle(String const &name, uint16_t x0, uint16_t y0, uint16_t x1,
                                           uint16_t y1)
{
    if (name.GetLength() < 1 || iWidth == 0 || iHeight == 0)
        return false;
    // The corners may come in either order, and both ends count as inside. On a map 100 wide, x
    // from 120 to 90 is limited to 90 to 99 and makes a brush 10 wide.
    uint32_t const minX = std::min<uint32_t>(std::min(x0, x1), iWidth - 1u);
    uint32_t const maxX = std::min<uint32_t>(std::max(x0, x1), iWidth - 1u);
    uint32_t const minY = std::min<uint32_t>(std::min(y0, y1), iHeight - 1u);
    uint32_t const maxY = std::min<uint32_t>(std::max(y0, y1), iHeight - 1u);
    Brush *brush = MakeBrush(name, uint16_t(maxX - minX + 1), uint16_t(maxY - minY + 1));
    if (brush == nullptr)
        return false;
    for (uint32_t y = minY; y <= maxY; ++y)
        std::memcpy(&brush->aPixels[(y - minY) * brush->iWidth * kBytesPerPixel], PixelAt(minX, y),
                    size_t(brush->iWidth) * kBytesPerPixel);
    return true;
}

bool GFXPixelMap::CreateBrushFromTexture(String const &name, String const &textureName)
{
    Kernel *kernel = Kernel::GetInstance();
    if (kernel->GetMode() != Kernel::kModeRuntime)
        return false;
    // The name comes from scripts: it must stay inside the texture folders.
    if (!ResourceFactory::IsSafeResourceName(textureName)) {
        Log::WarningF(LogCategory::kLoadSave, "Refused texture name '%s' : it leaves the resource folders",
                      textureName.GetBuffer());
        return false;
    }
    // The folder part of the name goes in front of the texture folder: "packs/foo/bar" becomes
    // "packs/foo/Resources/Textures/bar" below the work path, and the extension is added for each
    // attempt.
    String base = kernel->GetWorkPath();
    char const *text = textureName.GetBuffer();
    char const *slash = std::strrchr(text, '/');
    String const pack = slash != nullptr ? String(textureName).Left(uint32_t(slash - text + 1)) : String("");
    base += pack;
    base += "Resources/Textures/";
    base += slash != nullptr ? String(slash + 1) : textureName;

    File file;
    String path = base;
    path += ".ddz";
    // A .ddz file under this name ends the search, so the kinds below are not tried when one can
    // be opened.
    if (file.OpenForLoad(path.GetBuffer(), true, "", false)) {
        Log::WarningF(LogCategory::kNone, "Could not open file '%s' : unhandled compression type",
                      path.GetBuffer());
        return false;
    }
    static char const *const kKinds[] = {".dds", ".pvr", ".jpg", ".tga"};
    // The first file that opens decides the outcome. If its header or data cannot be read, the
    // call fails and does not go on to the next kind.
    for (char const *kind : kKinds) {
        path = base;
        path += kind;
        if (!file.OpenForLoad(path.GetBuffer(), true, "", false))
            continue;
        unsigned char const *data = file.GetData();
        uint32_t const size = file.GetLength();
        uint32_t w = 0, h = 0, bpp = 0;
        bool ok = false;
        if (kind[1] == 'd')
            ok = ImageUtils::ReadHeaderInfosDDS(data, size, w, h, bpp);
        else if (kind[1] == 'p')
            ok = ImageUtils::ReadHeaderInfosPVR(data, size, w, h, bpp);
        else if (kind[1] == 'j') {
            ok = ImageUtils::ReadHeaderInfosJPG(data, size, w, h);
            // The JPG header reader reports no pixel size, so it is set here to the three bytes
            // for which the decoding buffer is sized.
            bpp = 3;
        } else
            ok = ImageUtils::ReadHeaderInfosTGA(data, size, w, h, bpp) && (bpp == 3 || bpp == 4);
        if (!ok || w == 0 || h == 0)
            return false;
        // No map is larger than the device's largest texture, nor may a
        // brush be: a header asking for more is refused before room is made.
        GFXDevice const *device = kernel->GetGFXDevice();
        // Without a limit from the device the bound is 0xFFFF, the largest side that the 16-bit
        // brush fields can hold.
        uint32_t const limit =
            device != nullptr && device->GetCaps().maxTextureSize != 0 ? device->GetCaps().maxTextureSize : 0xFFFF;
        if (w > limit || h > limit) {
            Log::WarningF(LogCategory::kLoadSave, "Refused brush image '%s' : %ux%u is larger than the device takes",
                          path.GetBuffer(), w, h);
            return false;
        }
        Array<uint8_t> decoded;
        if (!PixelMapResizeBytes(decoded, w * h * bpp))
            return false;
        if (kind[1] == 'd')
            ok = ImageUtils::DecompressDDS(data, size, w, h, &decoded[0]);
        else if (kind[1] == 'p')
            ok = ImageUtils::DecompressPVR(data, size, w, h, &decoded[0]);
        else if (kind[1] == 'j')
            ok = ImageUtils::DecompressJPG(data, size, w, h, &decoded[0]);
        else
            ok = ImageUtils::DecompressTGA(data, size, w, h, &decoded[0]);
        if (!ok)
            return false;
        // The brush is made after decoding has succeeded, so a broken image leaves an existing
        // brush of that name untouched.
        Brush *brush = MakeBrush(name, uint16_t(w), uint16_t(h));
        if (brush == nullptr)
            return false;
        // A brush holds four bytes per pixel, so three-byte images are converted and not copied.
        if (bpp == 3)
            return ImageUtils::Convert(w, h, &decoded[0], ImageUtils::kPixelFormatRGB8, &brush->aPixels[0],
                                       ImageUtils::kPixelFormatRGBA8);
        std::memcpy(&brush->aPixels[0], &decoded[0], size_t(w) * h * 4);
        return true;
    }
    return false;
}

void GFXPixelMap::DestroyBrush(String const &name)
{
    Brush *brush = FindBrush(name);
    if (brush == nullptr)
        return;
    hBrushes.Remove(name);
    Memory::Delete(brush);
}

void GFXPixelMap::SetBrushOrigin(String const &name, uint16_t x, uint16_t y)
{
    if (Brush *brush = FindBrush(name)) {
        // The origin stays inside the brush: with a width of 16, an x of 20 becomes 15.
        brush->iOriginX = uint16_t(std::min<uint32_t>(x, brush->iWidth - 1u));
        brush->iOriginY = uint16_t(std::min<uint32_t>(y, brush->iHeight - 1u));
    }
}

// Returns a pointer so that an unknown name can be told from a value, by null. It points into the
// brush object, so it is valid until the brush is destroyed, and the value behind it changes when
// the brush is made again under the same name. The three getters below work alike.
uint16_t const *GFXPixelMap::GetBrushWidth(String const &name) const
{
    Brush const *b = FindBrush(name);
    return b != nullptr ? &b->iWidth : nullptr;
}
uint16_t const *GFXPixelMap::GetBrushHeight(String const &name) const
{
    Brush const *b = FindBrush(name);
    return b != nullptr ? &b->iHeight : nullptr;
}
uint16_t const *GFXPixelMap::GetBrushOriginX(String const &name) const
{
    Brush const *b = FindBrush(name);
    return b != nullptr ? &b->iOriginX : nullptr;
}
uint16_t const *GFXPixelMap::GetBrushOriginY(String const &name) const
{
    Brush const *b = FindBrush(name);
    return b != nullptr ? &b->iOriginY : nullptr;
}

// ---------------------------------------------------------------------------
// Drawing

void GFXPixelMap::Stamp(Brush const *brush, int32_t x, int32_t y)
{
    if (brush == nullptr || brush->iWidth == 0 || brush->iHeight == 0)
        return;
    // The origin is the brush pixel that lands on x, y. With a brush 4 wide, origin 2 and x 1,
    // left is -1: columns 0 to 2 of the map are drawn, taken from brush columns 1 to 3.
    int32_t const left = x - brush->iOriginX;
    int32_t const top = y - brush->iOriginY;
    int32_t const x0 = std::max(0, std::min(left, int32_t(iWidth) - 1));
    int32_t const x1 = std::min(left + brush->iWidth - 1, int32_t(iWidth) - 1);
    int32_t const y0 = std::max(0, std::min(top, int32_t(iHeight) - 1));
    int32_t const y1 = std::min(top + brush->iHeight - 1, int32_t(iHeight) - 1);
    if (x1 < x0 || y1 < y0)
        return;
    uint32_t const pen = ToPixel(oPenColor);
    // A white pen would multiply by one, so the product is skipped for it.
    bool const tint = oPenColor.GetR8G8B8A8() != 0xFFFFFFFFu;
    for (int32_t py = y0; py <= y1; ++py)
        for (int32_t px = x0; px <= x1; ++px) {
            int32_t const bx = px - left;
            int32_t const by = py - top;
            // A brush that begins beyond the right or bottom edge has its start limited to the
            // last column or row. That pixel lies before the brush, which gives a negative index
            // to skip.
            if (bx < 0 || by < 0)
                continue;
            uint32_t texel = 0;
            std::memcpy(&texel, &brush->aPixels[(uint32_t(by) * brush->iWidth + uint32_t(bx)) * 4], 4);
            if (tint)
                PixelMapMultiply(reinterpret_cast<uint8_t *>(&texel),
                                 reinterpret_cast<uint8_t const *>(&texel),
                                 reinterpret_cast<uint8_t const *>(&pen));
            Blend(uint32_t(px), uint32_t(py), texel);
        }
    Widen(uint32_t(x0), uint32_t(y0), uint32_t(x1) + 1, uint32_t(y1) + 1);
}

void GFXPixelMap::DrawPoint(uint16_t x, uint16_t y)
{
    if (!IsLocked() || iWidth == 0 || iHeight == 0)
        return;
    // Points outside are moved to the nearest edge pixel. A solid pen then overwrites that pixel
    // without blending, while a brush pen goes through Stamp and the blend mode.
    x = std::min<uint16_t>(x, iWidth - 1);
    y = std::min<uint16_t>(y, iHeight - 1);
    if (iPenMode == kPenSolid) {
        uint32_t const pen = ToPixel(oPenColor);
        std::memcpy(PixelAt(x, y), &pen, 4);
        Widen(x, y, x + 1u, y + 1u);
    } else if (iPenMode == kPenBrush)
        Stamp(FindBrush(sPenBrush), x, y);
}

// Steps from one end to the other along the longer axis, both ends included, and puts a pen pixel
// or a brush stamp at each step. The ends must lie inside the map, because the solid pen goes to
// Blend unchecked. The brush is looked up once for the whole line, and a missing one makes the
// stamps do nothing.
void GFXPixelMap::Walk(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, bool brush)
{
    int32_t x = x0, y = y0;
    int32_t const dx = int32_t(x1) - x0;
    int32_t const dy = int32_t(y1) - y0;
    int32_t const ax = std::abs(dx);
    int32_t const ay = std::abs(dy);
    int32_t const sx = dx < 0 ? -1 : 1;
    int32_t const sy = dy < 0 ? -1 : 1;
    Brush const *stamp = brush ? FindBrush(sPenBrush) : nullptr;
    uint32_t const pen = ToPixel(oPenColor);
    auto const put = [&] {
        if (brush)
            Stamp(stamp, x, y);
        else
            Blend(uint32_t(x), uint32_t(y), pen);
    };
    // Tracks the drift from the ideal line, doubled to stay in whole numbers. From (0, 0) to (4,
    // 2) it grows by 4 a step and y moves when it exceeds 4, so y runs 0, 0, 1, 1, 2.
    int32_t error = 0;
    put();
    if (ax < ay) {
        while (y != int32_t(y1)) {
            y += sy;
            error += 2 * ax;
            if (error > ay) {
                x += sx;
                error -= 2 * ay;
            }
            put();
        }
    } else {
        while (x != int32_t(x1)) {
            x += sx;
            error += 2 * ay;
            if (error > ax) {
                y += sy;
                error -= 2 * ax;
            }
            put();
        }
    }
}

void GFXPixelMap::DrawLine(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1)
{
    if (!IsLocked() || iWidth == 0 || iHeight == 0)
        return;
    x0 = std::min<uint16_t>(x0, iWidth - 1);
    x1 = std::min<uint16_t>(x1, iWidth - 1);
    y0 = std::min<uint16_t>(y0, iHeight - 1);
    y1 = std::min<uint16_t>(y1, iHeight - 1);
    if (iPenMode == kPenSolid) {
        // A solid line stays within the box of its two ends, so one call covers it. Stamps can
        // reach beyond that box, and Stamp reports their areas itself.
        Widen(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1u, std::max(y0, y1) + 1u);
        Walk(x0, y0, x1, y1, false);
    } else if (iPenMode == kPenBrush)
        Walk(x0, y0, x1, y1, true);
}

void GFXPixelMap::DrawRectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1)
{
    if (!IsLocked() || iWidth == 0 || iHeight == 0)
        return;
    uint16_t const minX = std::min<uint16_t>(std::min(x0, x1), iWidth - 1);
    uint16_t const maxX = std::min<uint16_t>(std::max(x0, x1), iWidth - 1);
    uint16_t const minY = std::min<uint16_t>(std::min(y0, y1), iHeight - 1);
    uint16_t const maxY = std::min<uint16_t>(std::max(y0, y1), iHeight - 1);
    // Covers the fill and a solid outline; a brush outline can reach further and is added by
    // Stamp.
    Widen(minX, minY, maxX + 1u, maxY + 1u);

    Brush const *fillBrush =
        iFillMode == kFillBrush && !sFillBrush.IsEmpty() ? FindBrush(sFillBrush) : nullptr;
    uint32_t const fill = ToPixel(oFillColor);
    if (iFillMode == kFillSolid ||
        (fillBrush != nullptr && fillBrush->iWidth != 0 && fillBrush->iHeight != 0))
        for (uint32_t y = minY; y <= maxY; ++y)
            for (uint32_t x = minX; x <= maxX; ++x) {
                if (iFillMode == kFillSolid) {
                    Blend(x, y, fill);
                    continue;
                }
                // The tiles are aligned to the map and not to the rectangle, so neighbouring
                // rectangles continue one pattern. With a brush 8 wide and origin 3, x 10 reads
                // column 13 % 8 = 5.
                uint32_t const bx = (x + fillBrush->iOriginX) % fillBrush->iWidth;
                uint32_t const by = (y + fillBrush->iOriginY) % fillBrush->iHeight;
                uint32_t texel = 0;
                // The fill colour tints the tile, alpha included; a white fill leaves it as it is.
                PixelMapMultiply(reinterpret_cast<uint8_t *>(&texel),
                                 &fillBrush->aPixels[(by * fillBrush->iWidth + bx) * 4],
                                 reinterpret_cast<uint8_t const *>(&fill));
                Blend(x, y, texel);
            }

    if (iPenMode == kPenSolid) {
        uint32_t const pen = ToPixel(oPenColor);
        for (uint32_t x = minX; x <= maxX; ++x)
            Blend(x, minY, pen);
        for (uint32_t x = minX; x <= maxX; ++x)
            Blend(x, maxY, pen);
        for (uint32_t y = minY; y <= maxY; ++y) {
            Blend(minX, y, pen);
            Blend(maxX, y, pen);
        }
    } else if (iPenMode == kPenBrush) {
        // The outline is drawn after the fill and so lies over it. The four walks go round the
        // rectangle, each starting at the corner where the last one ended.
        Walk(minX, minY, minX, maxY, true);
        Walk(minX, maxY, maxX, maxY, true);
        Walk(maxX, maxY, maxX, minY, true);
        Walk(maxX, minY, minX, minY, true);
    }
}

// ---------------------------------------------------------------------------
// Filters

namespace {

// The work grows with the square of the kernel side: radius 3 means 7 * 7 = 49 samples for each
// channel of each pixel, so the radius is bounded.
bool PixelMapFilterRadiusAllowed(uint16_t radius)
{
    if (radius <= GFXPixelMap::kMaxFilterRadius)
        return true;
    Log::WarningF(LogCategory::kNone, "Refused pixel map filter of radius %u (at most %u)", unsigned(radius),
                  unsigned(GFXPixelMap::kMaxFilterRadius));
    return false;
}

} // namespace

// Replaces each channel, alpha too, by a weighted sum of the pixels around it. The weights must
// hold (2 * radius + 1) squared values, row by row from the top left; their number cannot be
// checked here.
void GFXPixelMap::ApplyCustomKernel(uint16_t radius, float const *weights)
{
    if (!PixelMapFilterRadiusAllowed(radius) || !IsLocked() || weights == nullptr || aPixels.GetCount() == 0 ||
        !PixelMapResizeBytes(aUploadBuffer, aPixels.GetCount()))
        return;
    // The sums read from this copy, because aPixels is overwritten on the way and later pixels
    // would otherwise pick up filtered neighbours.
    std::memcpy(&aUploadBuffer[0], &aPixels[0], aPixels.GetCount());
    int32_t const r = radius;
    int32_t const side = 2 * r + 1;
    for (int32_t y = 0; y < iHeight; ++y)
        for (int32_t x = 0; x < iWidth; ++x)
            for (int32_t channel = 0; channel < 4; ++channel) {
                float sum = 0.0f;
                for (int32_t dy = -r; dy <= r; ++dy)
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        // Beyond the border the nearest edge pixel is repeated, so the weights
                        // keep their full sum there.
                        int32_t const sx = std::clamp(x + dx, 0, int32_t(iWidth) - 1);
                        int32_t const sy = std::clamp(y + dy, 0, int32_t(iHeight) - 1);
                        float const source =
                            aUploadBuffer[(uint32_t(sy) * iWidth + uint32_t(sx)) * 4 + channel] / 255.0f;
                        sum += weights[(dy + r) * side + (dx + r)] * source;
                    }
                // Kernels with negative or large weights can leave the range, and the sum has to
                // fit a byte again.
                sum = std::clamp(sum, 0.0f, 1.0f);
                PixelAt(uint32_t(x), uint32_t(y))[channel] = uint8_t(sum * 255.0f);
            }
    oChangedArea = {0, 0, iWidth, iHeight};
}

void GFXPixelMap::ApplyFilterBox(uint16_t radius)
{
    // The radius is tested before the weights are built, so a refused one fills no large array. A
    // radius of 0 would change nothing.
    if (radius == 0 || !PixelMapFilterRadiusAllowed(radius))
        return;
    // Equal weights that add up to one give the mean: radius 1 makes 9 weights of 1/9.
    uint32_t const count = uint32_t(2 * radius + 1) * (2 * radius + 1);
    aKernel.RemoveAll();
    for (uint32_t i = 0; i < count; ++i)
        aKernel.Add(1.0f / float(count));
    ApplyCustomKernel(radius, &aKernel[0]);
}

// The weights add up to 0, so an even area turns to 0 in all four channels and differences between
// neighbours remain.
void GFXPixelMap::ApplyFilterLaplace()
{
    aKernel.RemoveAll();
    for (uint32_t i = 0; i < 9; ++i)
        aKernel.Add(i == 4 ? 8.0f : -1.0f);
    ApplyCustomKernel(1, &aKernel[0]);
}

// The weights add up to 1, so even areas stay about as they are while contrast grows: a value of
// 100 among neighbours of 80 becomes about 200 - 80 = 120.
void GFXPixelMap::ApplyFilterSharpen()
{
    aKernel.RemoveAll();
    for (uint32_t i = 0; i < 9; ++i)
        aKernel.Add(i == 4 ? 2.0f : -0.125f);
    ApplyCustomKernel(1, &aKernel[0]);
}

// ---------------------------------------------------------------------------
// Encoding and files

bool GFXPixelMap::EncodeToTGA(Buffer &out)
{
    if (!TextureMatches())
        return false;
    // Unlock uploads only while this flag is set, so setting it lets the call at the end send
    // changes still waiting. The map is unlocked afterwards, also when encoding fails.
    iFlags |= kFlagLocked;
    Buffer encoded;
    uint32_t size = 0;
    bool const ok = ImageUtils::CompressTGA(iWidth, iHeight, 4, &aPixels[0], encoded, size, true, false) &&
                    out.AddData(size, encoded.GetData());
    Unlock(true);
    return ok;
}

bool GFXPixelMap::EncodeToJPG(Buffer &out)
{
    if (!TextureMatches())
        return false;
    iFlags |= kFlagLocked;
    uint32_t const texels = uint32_t(iWidth) * iHeight;
    Array<uint8_t> rgb;
    Array<uint8_t> encoded;
    // Room for the stream's headers too, so that small maps can be encoded.
    uint32_t size = texels * 3 + 4096;
    // The encoder is given three channels, so alpha is dropped first. The chain stops at the first
    // failure, which keeps the conversion from running on a buffer that could not be allocated.
    bool ok = PixelMapResizeBytes(rgb, texels * 3) && PixelMapResizeBytes(encoded, size) &&
              ImageUtils::Convert(iWidth, iHeight, &aPixels[0], ImageUtils::kPixelFormatRGBA8, &rgb[0],
                                  ImageUtils::kPixelFormatRGB8) &&
              ImageUtils::CompressJPG(iWidth, iHeight, 3, &rgb[0], &encoded[0], size, 90);
    ok = ok && out.AddData(size, &encoded[0]);
    Unlock(true);
    return ok;
}

bool GFXPixelMap::SaveToTexture(String const &name, uint16_t, uint16_t)
{
    // The name comes from scripts: a plain name inside the cache.
    if (name.IsEmpty() || !ResourceFactory::IsSafeResourceName(name) || name.Contains(':')) {
        Log::WarningF(LogCategory::kLoadSave, "Refused texture cache name '%s'", name.GetBuffer());
        return false;
    }
    uint32_t const length = name.GetLength();
    // An extension counts when a dot stands four characters from the end: "photo.jpg" is written
    // as JPG, while "photo" is written as TGA to "photo.tga". Another three-letter extension is
    // refused below.
    bool const hasExtension = length >= 4 && name.GetBuffer()[length - 4] == '.';
    String format = hasExtension ? String(name.GetBuffer() + length - 3) : String("tga");
    format.ToLower();
    Buffer encoded;
    bool encodedOk = false;
    if (format == "tga")
        encodedOk = EncodeToTGA(encoded);
    else if (format == "jpg")
        encodedOk = EncodeToJPG(encoded);
    else
        return false;
    if (!encodedOk)
        return false;
    String cacheName = name;
    if (!hasExtension)
        cacheName += ".tga";
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->CreateCacheFile(cacheName, encoded))
        return false;
    // Textures are looked up by pack name and without extension, so "photo.jpg" is sought as
    // "photo" behind the pack name.
    String textureName = hasExtension ? String(name).Left(length - 4) : name;
    ResourceFactory *factory = kernel->GetResourceFactory();
    String fullName = kernel->GetPackName();
    fullName += textureName;
    // A texture already loaded under this name is reloaded; otherwise nothing is loaded here.
    if (factory->IsResourceLoaded(kTypeTexture, fullName)) {
        if (Resource *texture = factory->GetResource(kTypeTexture, fullName)) {
            texture->Reload();
            texture->Release();
        }
    }
    return true;
}

bool GFXPixelMap::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kVersion))
        return false;
    uint16_t width = 0, height = 0;
    // The order must match Save. The file holds the size but no pixels, and Resize applies its
    // limits to the size it is given.
    file >> iFileWord >> width >> height;
    Resize(width, height);
    return true;
}

bool GFXPixelMap::Save(String const &path)
{
    // FinishSave has to follow on both ways out, so a failed header also passes through it, with
    // false as its result.
    StartSave(false);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        FinishSave(false, false);
        return false;
    }
    file << iFileWord << iWidth << iHeight;
    return FinishSave(file.Close(), false);
}

} // namespace Tovarin::EngineCore
