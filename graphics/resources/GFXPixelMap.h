/*
 * Declares a canvas that keeps its pixels in one byte array and its drawing settings beside them.
 * The setters for pen, fill, blend mode, colours and brush names only record state, so the Draw
 * calls need nothing but coordinates. Brushes live in a table under their names, and the pen and
 * fill refer to them by name rather than by pointer. Lock and Unlock bracket an editing session,
 * with the locked state kept as a bit in iFlags, and Unlock's argument says whether the texture is
 * to be refreshed.
 */
#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Buffer;
class GFXTexture;

// A canvas of RGBA pixels in system memory that scripts and the engine draw
// on with pens, fills and named brushes, shown through a dynamic texture
// the map owns and refreshes when it is unlocked. Each pixel is 4 bytes R,
// G, B, A, rows from row 0. Its file stores only its size.
class GFXPixelMap : public ResourceKind<GFXPixelMap, Resource::kTypePixelMap>
{
public:
    static constexpr char const *kClassName = "GFXPixelMap";
    static constexpr unsigned char kVersion = 1;
    // PixelAt scales by this to turn a pixel index into a byte offset, so it has to agree with the
    // four-byte layout of the array.
    static constexpr uint32_t kBytesPerPixel = 4;

    // State flags.
    static constexpr uint8_t kFlagBlueFirst = 1;
    static constexpr uint8_t kFlagAlphaFirst = 2;
    // Each flag is a separate bit so that they can be combined in iFlags; IsLocked tests this one
    // and ignores the others.
    static constexpr uint8_t kFlagLocked = 4;

    enum PenMode : uint8_t
    {
        kPenNone = 0,
        kPenSolid = 1,
        kPenBrush = 2
    };
    enum FillMode : uint8_t
    {
        kFillNone = 0,
        kFillSolid = 1,
        kFillBrush = 2
    };
    enum BlendMode : uint8_t
    {
        kBlendAlpha = 0,
        kBlendReplace = 1,
        kBlendMultiply = 2,
        kBlendAdd = 3,
        kBlendAlphaAdd = 4,
        kBlendAlphaSub = 5
    };

    // A block of pixels with its own size and origin. It holds its bytes in its own array, apart
    // from the map's.
    struct Brush
    {
        uint16_t iWidth = 0;
        uint16_t iHeight = 0;
        uint16_t iOriginX = 0;
        uint16_t iOriginY = 0;
        Array<uint8_t> aPixels;
    };

    // Min x, min y, end x, end y (ends exclusive).
    struct Area
    {
        // With exclusive ends the width is iEndX - iMinX: a minimum of 2 and an end of 5 cover the
        // three columns 2, 3 and 4.
        uint16_t iMinX = 0;
        uint16_t iMinY = 0;
        uint16_t iEndX = 0;
        uint16_t iEndY = 0;
        bool IsEmpty() const { return iEndX <= iMinX && iEndY <= iMinY; }
    };

    GFXPixelMap();
    ~GFXPixelMap() override;

    static bool Create(GFXPixelMap **out);

    bool Load() override;
    // FinishReload runs only after a successful Load, because && stops at the first false.
    bool Reload() override { return Load() && FinishReload(); }
    bool Save(String const &path) override;

    bool Resize(uint16_t width, uint16_t height);
    bool Lock();
    void Unlock(bool upload);

    // The pointer comes without a size, so the caller has to know how many bytes the map expects.
    // The overload below passes the dimensions along with the data.
    void SetPixels(void const *pixels);
    void SetPixels(void const *pixels, uint16_t width, uint16_t height);
    void SetPixel(uint16_t x, uint16_t y, GFXColor colour);
    // The pixel as 0xRRGGBBAA; 0 outside the map.
    GFXColor GetPixel(uint16_t x, uint16_t y) const;

    bool CreateBrushFromRectangle(String const &name, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
    bool CreateBrushFromTexture(String const &name, String const &textureName);
    void DestroyBrush(String const &name);
    void SetBrushOrigin(String const &name, uint16_t x, uint16_t y);
    uint32_t GetBrushCount() const { return hBrushes.GetCount(); }
    uint16_t const *GetBrushWidth(String const &name) const;
    uint16_t const *GetBrushHeight(String const &name) const;
    uint16_t const *GetBrushOriginX(String const &name) const;
    uint16_t const *GetBrushOriginY(String const &name) const;

    // The mode setters take a plain byte and store it unchecked, so a value outside the enum is
    // kept as it is.
    void SetBlendMode(uint8_t mode) { iBlendMode = mode; }
    void SetPenMode(uint8_t mode) { iPenMode = mode; }
    void SetFillMode(uint8_t mode) { iFillMode = mode; }
    void SetPenColor(GFXColor colour) { oPenColor = colour; }
    void SetFillColor(GFXColor colour) { oFillColor = colour; }
    // Only the name is stored and no brush is looked up here, so a name without a brush goes
    // unnoticed at this point.
    void SetPenBrush(String const &name) { sPenBrush = name; }
    void SetFillBrush(String const &name) { sFillBrush = name; }
    uint8_t GetBlendMode() const { return iBlendMode; }
    uint8_t GetPenMode() const { return iPenMode; }
    uint8_t GetFillMode() const { return iFillMode; }
    GFXColor GetPenColor() const { return oPenColor; }
    GFXColor GetFillColor() const { return oFillColor; }
    String const &GetPenBrush() const { return sPenBrush; }
    String const &GetFillBrush() const { return sFillBrush; }

    void DrawPoint(uint16_t x, uint16_t y);
    void DrawLine(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
    void DrawRectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);

    // Filters of a larger radius are refused: the work grows with the square
    // of the kernel's side, (2 x radius + 1), for every pixel.
    static constexpr uint16_t kMaxFilterRadius = 16;
    // The weights carry no count of their own; the radius implies it. At the largest radius, 16,
    // the side is 33, which makes 1089 weights.
    void ApplyCustomKernel(uint16_t radius, float const *weights);
    void ApplyFilterBox(uint16_t radius);
    void ApplyFilterLaplace();
    void ApplyFilterSharpen();
    void ApplyFilterGaussian() {}
    void ApplyFilterMedian() {}
    void ApplyFilterSobel() {}

    bool EncodeToTGA(Buffer &out);
    bool EncodeToJPG(Buffer &out);
    bool SaveToTexture(String const &name, uint16_t unused0 = 0, uint16_t unused1 = 0);

    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }
    // Taking the address of element 0 needs at least one element, so a map without pixels gives
    // null, which callers must be ready for.
    uint8_t *GetPixels() { return aPixels.GetCount() != 0 ? &aPixels[0] : nullptr; }
    uint8_t const *GetPixels() const { return aPixels.GetCount() != 0 ? &aPixels[0] : nullptr; }
    GFXTexture *GetTexture() const { return pTexture; }
    uint8_t GetFlags() const { return iFlags; }
    bool IsLocked() const { return (iFlags & kFlagLocked) != 0; }
    Area const &GetChangedArea() const { return oChangedArea; }

private:
    // The colour's bytes in the map's order (R, G, B, A).
    static uint32_t ToPixel(GFXColor colour);
    // The caller must keep x below iWidth and y below iHeight, as nothing is checked here. On a
    // map 10 pixels wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92, while x = 10 would land on
    // the first pixel of the next row.
    uint8_t *PixelAt(uint32_t x, uint32_t y) { return &aPixels[(y * iWidth + x) * kBytesPerPixel]; }
    void Widen(uint32_t minX, uint32_t minY, uint32_t endX, uint32_t endY);
    void Blend(uint32_t x, uint32_t y, uint32_t pixel);
    void Stamp(Brush const *brush, int32_t x, int32_t y);
    void Walk(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, bool brush);
    // Const covers the table but not what its pointers lead to, so the brush returned can still be
    // modified.
    Brush *FindBrush(String const &name) const;
    Brush *MakeBrush(String const &name, uint16_t width, uint16_t height);
    bool TextureMatches() const;

    uint32_t iFileWord = 0;
    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
    GFXTexture *pTexture = nullptr;
    Array<uint8_t> aPixels;
    Area oChangedArea;
    // With these defaults a new map outlines in a solid colour, fills nothing and blends by alpha.
    uint8_t iPenMode = kPenSolid;
    uint8_t iFillMode = kFillNone;
    uint8_t iBlendMode = kBlendAlpha;
    uint8_t iFlags = 0;
    GFXColor oPenColor;
    GFXColor oFillColor;
    String sPenBrush;
    String sFillBrush;
    StringHashTable<Brush *> hBrushes;
    Array<uint8_t> aUploadBuffer;
    Array<float> aKernel;
};

} // namespace Tovarin::EngineCore
