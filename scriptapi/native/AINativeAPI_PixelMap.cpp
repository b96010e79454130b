// The native pixelmap package: each callback reads its records, turns
// coordinates, colour components and modes into the map's units through
// PixelMapOps (as the Lua face does) and calls the pixel map. A handle that
// names no map gives the neutral results. Two callbacks exist for plug-ins
// only: setPixels and getPixels move the whole pixel array through a raw
// address carried in a handle-typed record.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "graphics/resources/GFXPixelMap.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/PixelMapOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Lets native callers inspect, draw on and save pixel maps. Apart from getResourceHandle, which
// turns a name into a handle, each callback finds its map from record 0, converts the records
// after it and calls the map or PixelMapOps. Callbacks with the same record layout share one
// helper that takes a pointer to the GFXPixelMap member to call, so pen and fill setters, for
// example, differ only in that pointer. The returned int is the number of result records written,
// from 0 to 4.
constexpr uint32_t kNativePixelMapBytesPerPixel = 4;

// The static_cast relies on HandleTarget being asked for the pixel map kind, so the kind and the
// cast type must change together. The result may be null, and callers that use a map member
// directly test it first.
GFXPixelMap *NativePixelMapAt(int count, Record const *arguments)
{
    return static_cast<GFXPixelMap *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandlePixelMap));
}

// Positions and sizes both pass through here, so they share one conversion and end up as whole
// numbers from 0 to 65535.
uint16_t NativePixelMapCoordinate(int count, Record const *arguments, int index)
{
    return PixelMapOps::ToCoordinate(Args::Number(count, arguments, index));
}

// Takes four records in a row starting at first. The pen and fill setters pass 1 and so use
// records 1 to 4; setPixel passes 3, after its two coordinates, and uses 3 to 6.
GFXColor NativePixelMapColor(int count, Record const *arguments, int first)
{
    return PixelMapOps::ToColor(
        Args::Number(count, arguments, first), Args::Number(count, arguments, first + 1),
        Args::Number(count, arguments, first + 2), Args::Number(count, arguments, first + 3));
}

// A name argument: a string, a number's text, else "".
String NativePixelMapName(int count, Record const *arguments, int index)
{
    // The map's brush methods take a String by reference, so the text is wrapped in one. Used
    // directly as an argument, the temporary lives until the call it is passed to has returned.
    return String(Args::String(count, arguments, index));
}

// Callers pass the same n that their success path returns, 4 for getPixel and 2 for
// getBrushOrigin, so the number of results does not depend on the outcome.
int NativePixelMapNils(Record *results, int n)
{
    for (int i = 0; i < n; ++i)
        Results::Nil(results[i]);
    return n;
}

int NativePixelMapBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// A size the map or one of its brushes holds; nil when there is none.
int NativePixelMapSize(Record *results, uint16_t const *value)
{
    // Null means there is no such size, which differs from a size of 0: that is written as the
    // number 0.
    if (value == nullptr)
        return NativePixelMapNils(results, 1);
    // A float holds whole numbers exactly up to 16777216, so no uint16_t value is rounded here.
    Results::Number(results[0], float(*value));
    return 1;
}

int NativePixelMapSide(int count, Record const *arguments, Record *results,
                       uint16_t (GFXPixelMap::*get)() const)
{
    GFXPixelMap const *map = NativePixelMapAt(count, arguments);
    if (map == nullptr)
        return NativePixelMapNils(results, 1);
    // The getter returns by value while NativePixelMapSize wants a pointer, so the value is kept
    // in a local that outlives the call.
    uint16_t const value = (map->*get)();
    return NativePixelMapSize(results, &value);
}

// Brush getters return a pointer that may be null, unlike the width and height of the map itself.
// A missing map is folded into the same null, so both cases end as one nil, and the name is only
// built when there is a map to ask.
int NativePixelMapBrushSize(int count, Record const *arguments, Record *results,
                            uint16_t const *(GFXPixelMap::*get)(String const &) const)
{
    GFXPixelMap const *map = NativePixelMapAt(count, arguments);
    return NativePixelMapSize(results, map != nullptr ? (map->*get)(NativePixelMapName(count, arguments, 1))
                                                      : nullptr);
}

int NativePixelMapSetColor(int count, Record const *arguments, void (GFXPixelMap::*set)(GFXColor))
{
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        (map->*set)(NativePixelMapColor(count, arguments, 1));
    return 0;
}

// Serves the pen, fill and blend modes alike: record 1 is read as a byte and handed to the setter
// with no further check at this level.
int NativePixelMapSetMode(int count, Record const *arguments, void (GFXPixelMap::*set)(uint8_t))
{
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        (map->*set)(Args::Byte(count, arguments, 1));
    return 0;
}

int NativePixelMapSetBrushName(int count, Record const *arguments, void (GFXPixelMap::*set)(String const &))
{
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        (map->*set)(NativePixelMapName(count, arguments, 1));
    return 0;
}

// Records 1 to 4 become the four parameters of draw in that order. C++ does not fix the order in
// which the arguments are evaluated, which does not matter here because each one reads its record
// by its own index.
int NativePixelMapDraw(int count, Record const *arguments,
                       void (GFXPixelMap::*draw)(uint16_t, uint16_t, uint16_t, uint16_t))
{
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        (map->*draw)(
            NativePixelMapCoordinate(count, arguments, 1), NativePixelMapCoordinate(count, arguments, 2),
            NativePixelMapCoordinate(count, arguments, 3), NativePixelMapCoordinate(count, arguments, 4));
    return 0;
}

} // namespace

// Expands to the head of a member definition, so NATIVE_PIXELMAP_CALLBACK(lock) begins int
// AINativeAPI::pixelmap_lock(...), and each name must match a declaration in the class. The bodies
// depend on the parameter names count, arguments and results given here. Since results is always
// named, callbacks that write nothing cast it to void to avoid an unused parameter warning.
#define NATIVE_PIXELMAP_CALLBACK(function)                                                                   \
    int AINativeAPI::pixelmap_##function(int count, KVRX::AIVariable const *arguments,                       \
                                         KVRX::AIVariable *results)

// Record 0 is a name here, not a handle. The handle this returns is what the other callbacks
// expect in their record 0.
NATIVE_PIXELMAP_CALLBACK(getResourceHandle)
{
    Results::Handle(results[0], AIStack::eHandlePixelMap,
                    PixelMapOps::FindLoaded(Args::String(count, arguments, 0)));
    return 1;
}

NATIVE_PIXELMAP_CALLBACK(getWidth)
{
    return NativePixelMapSide(count, arguments, results, &GFXPixelMap::GetWidth);
}

NATIVE_PIXELMAP_CALLBACK(getHeight)
{
    return NativePixelMapSide(count, arguments, results, &GFXPixelMap::GetHeight);
}

NATIVE_PIXELMAP_CALLBACK(lock)
{
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    // False covers both a handle without a map and a lock that the map refused.
    return NativePixelMapBoolean(results, map != nullptr && map->Lock());
}

NATIVE_PIXELMAP_CALLBACK(unlock)
{
    (void)results;
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        map->Unlock(true);
    return 0;
}

// A pixel outside the map is not written.
NATIVE_PIXELMAP_CALLBACK(setPixel)
{
    (void)results;
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        map->SetPixel(NativePixelMapCoordinate(count, arguments, 1),
                      NativePixelMapCoordinate(count, arguments, 2),
                      NativePixelMapColor(count, arguments, 3));
    return 0;
}

// Four nils for no map and for a pixel outside it.
NATIVE_PIXELMAP_CALLBACK(getPixel)
{
    // Left uninitialised on purpose of order: it is read only after GetPixel has returned true.
    // The map goes in untested, because PixelMapOps::GetPixel answers for a missing map too.
    uint8_t rgba[4];
    if (!PixelMapOps::GetPixel(NativePixelMapAt(count, arguments),
                               NativePixelMapCoordinate(count, arguments, 1),
                               NativePixelMapCoordinate(count, arguments, 2), rgba))
        return NativePixelMapNils(results, 4);
    // Components go out as numbers from 0 to 255, not scaled to the range 0 to 1.
    for (int c = 0; c < 4; ++c)
        Results::Number(results[c], float(rgba[c]));
    return 4;
}

// (hPixelMap, pPixels[, nByteCount]): pPixels is the address of the
// caller's width x height pixels in a handle-typed record. The byte count,
// when given, must be the map's own; a buffer of another size is refused
// rather than read past its end.
NATIVE_PIXELMAP_CALLBACK(setPixels)
{
    (void)results;
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    // The record must be of the handle type before its value is used as an address; a number or a
    // string in that place ends the call with nothing written.
    Record const &pixels = Args::At(count, arguments, 1);
    if (map == nullptr || !pixels.IsHandle())
        return 0;
    // For a map of 64 x 32 pixels the count must be 64 * 32 * 4 = 8192. A nil record skips the
    // comparison, and the caller then answers for the buffer's size, since SetPixels receives only
    // the address.
    if (!Args::At(count, arguments, 2).IsNil() &&
        Args::Unsigned(count, arguments, 2) !=
            uint32_t(map->GetWidth()) * map->GetHeight() * kNativePixelMapBytesPerPixel)
        return 0;
    map->SetPixels(pixels.GetHandleValue());
    return 0;
}

// The address of the pixel array in a handle-typed record, locked or not.
NATIVE_PIXELMAP_CALLBACK(getPixels)
{
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    // No map gives no result record at all, not a nil as in getWidth, so a caller must look at the
    // returned count before reading results[0].
    if (map == nullptr)
        return 0;
    results[0].SetHandleValue(map->GetPixels());
    return 1;
}

NATIVE_PIXELMAP_CALLBACK(createBrushFromTexture)
{
    // The map is passed on untested because PixelMapOps takes it as an argument.
    // createBrushFromRectangle calls a member of the map and so has to test for null itself.
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    return NativePixelMapBoolean(results,
                                 PixelMapOps::CreateBrushFromTexture(map, Args::String(count, arguments, 1),
                                                                     Args::String(count, arguments, 2)));
}

NATIVE_PIXELMAP_CALLBACK(createBrushFromRectangle)
{
    // Record 1 is the brush name and records 2 to 5 are the rectangle's four values. With no map
    // the && stops before any of them is read.
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    return NativePixelMapBoolean(
        results,
        map != nullptr && map->CreateBrushFromRectangle(NativePixelMapName(count, arguments, 1),
                                                        NativePixelMapCoordinate(count, arguments, 2),
                                                        NativePixelMapCoordinate(count, arguments, 3),
                                                        NativePixelMapCoordinate(count, arguments, 4),
                                                        NativePixelMapCoordinate(count, arguments, 5)));
}

NATIVE_PIXELMAP_CALLBACK(destroyBrush)
{
    (void)results;
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        map->DestroyBrush(NativePixelMapName(count, arguments, 1));
    return 0;
}

NATIVE_PIXELMAP_CALLBACK(getBrushCount)
{
    GFXPixelMap const *map = NativePixelMapAt(count, arguments);
    // A missing map answers 0 rather than nil, the same as a map that has no brushes.
    Results::Number(results[0], map != nullptr ? float(map->GetBrushCount()) : 0.0f);
    return 1;
}

NATIVE_PIXELMAP_CALLBACK(getBrushOrigin)
{
    GFXPixelMap const *map = NativePixelMapAt(count, arguments);
    String const name = NativePixelMapName(count, arguments, 1);
    uint16_t const *x = map != nullptr ? map->GetBrushOriginX(name) : nullptr;
    uint16_t const *y = map != nullptr ? map->GetBrushOriginY(name) : nullptr;
    // Both parts are looked up before anything is written, so the caller gets two numbers or two
    // nils and never a mixture.
    if (x == nullptr || y == nullptr)
        return NativePixelMapNils(results, 2);
    Results::Number(results[0], float(*x));
    Results::Number(results[1], float(*y));
    return 2;
}

NATIVE_PIXELMAP_CALLBACK(setBrushOrigin)
{
    (void)results;
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        map->SetBrushOrigin(NativePixelMapName(count, arguments, 1),
                            NativePixelMapCoordinate(count, arguments, 2),
                            NativePixelMapCoordinate(count, arguments, 3));
    return 0;
}

NATIVE_PIXELMAP_CALLBACK(getBrushWidth)
{
    return NativePixelMapBrushSize(count, arguments, results, &GFXPixelMap::GetBrushWidth);
}

NATIVE_PIXELMAP_CALLBACK(getBrushHeight)
{
    return NativePixelMapBrushSize(count, arguments, results, &GFXPixelMap::GetBrushHeight);
}

NATIVE_PIXELMAP_CALLBACK(setPenColor)
{
    (void)results;
    return NativePixelMapSetColor(count, arguments, &GFXPixelMap::SetPenColor);
}

NATIVE_PIXELMAP_CALLBACK(setPenBrush)
{
    (void)results;
    return NativePixelMapSetBrushName(count, arguments, &GFXPixelMap::SetPenBrush);
}

NATIVE_PIXELMAP_CALLBACK(setPenMode)
{
    (void)results;
    return NativePixelMapSetMode(count, arguments, &GFXPixelMap::SetPenMode);
}

NATIVE_PIXELMAP_CALLBACK(setFillColor)
{
    (void)results;
    return NativePixelMapSetColor(count, arguments, &GFXPixelMap::SetFillColor);
}

NATIVE_PIXELMAP_CALLBACK(setFillBrush)
{
    (void)results;
    return NativePixelMapSetBrushName(count, arguments, &GFXPixelMap::SetFillBrush);
}

NATIVE_PIXELMAP_CALLBACK(setFillMode)
{
    (void)results;
    return NativePixelMapSetMode(count, arguments, &GFXPixelMap::SetFillMode);
}

NATIVE_PIXELMAP_CALLBACK(setBlendMode)
{
    (void)results;
    return NativePixelMapSetMode(count, arguments, &GFXPixelMap::SetBlendMode);
}

NATIVE_PIXELMAP_CALLBACK(drawPoint)
{
    (void)results;
    // A point has only two coordinates and does not fit the four-parameter member that
    // NativePixelMapDraw takes, so the call is written out here.
    if (GFXPixelMap *map = NativePixelMapAt(count, arguments))
        map->DrawPoint(NativePixelMapCoordinate(count, arguments, 1),
                       NativePixelMapCoordinate(count, arguments, 2));
    return 0;
}

NATIVE_PIXELMAP_CALLBACK(drawLine)
{
    (void)results;
    return NativePixelMapDraw(count, arguments, &GFXPixelMap::DrawLine);
}

NATIVE_PIXELMAP_CALLBACK(drawRectangle)
{
    (void)results;
    return NativePixelMapDraw(count, arguments, &GFXPixelMap::DrawRectangle);
}

NATIVE_PIXELMAP_CALLBACK(saveToTexture)
{
    GFXPixelMap *map = NativePixelMapAt(count, arguments);
    // Record 1 gives the texture's name. False stands for a missing map as well as for a save that
    // did not succeed.
    return NativePixelMapBoolean(
        results, map != nullptr && PixelMapOps::SaveToTexture(map, Args::String(count, arguments, 1)));
}

#undef NATIVE_PIXELMAP_CALLBACK

} // namespace Tovarin::EngineCore
