#pragma once

#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class MOVMovie;
class Object;

// The operations of the script shape package on how one object draws its
// mesh, shared by its faces: the materials of the mesh instance's subsets,
// the per-subset override records (maps, colours, values, additional UV
// transforms), the movie of a subset's effect map 0, the light and
// projector masks, render options and per-triangle frustum culling. An
// object without a mesh instance changes nothing and reads the neutral
// values each getter names. Subset indices past what the instance's lists
// may hold are refused by the instance, which keeps them from growing.
class ShapeMaterialOps
{
public:
    // The four maps of a material; the numbers are the mesh instance's map
    // slots.
    enum Map : uint8_t
    {
        eMapEffect0 = 0,
        eMapEffect1 = 1,
        eMapNormal = 2,
        eMapSpecular = 3,
    };
    enum Colour : uint8_t
    {
        eColourEmissive,
        eColourAmbient,
        eColourDiffuse,
        eColourSpecular,
    };
    enum Value : uint8_t
    {
        eValueShininess,
        eValueOpacity,
        eValueOpacityThreshold,
        eValueEffectIntensity,
    };
    enum UVTransform : uint8_t
    {
        eUVOffset,
        eUVScale,
        eUVRotation,
    };
    enum Mask : uint8_t
    {
        eMaskLight,
        eMaskProjector,
    };

    // The subset count of the instance's mesh; 0 without one.
    static uint32_t GetSubsetCount(Object const *object);

    // No name (null or empty) empties entry i; otherwise the material the
    // running AI model names (a name without "/" lies in its folders) is
    // got, loading it when needed, and put in entry i. A material that
    // cannot be got changes nothing.
    static void SetSubsetMaterial(Object const *object, uint32_t i, char const *name);
    // The same for every subset of the mesh, with one lookup.
    static void SetMeshMaterial(Object const *object, char const *name);
    // The resource name of entry i; empty when there is none.
    static String GetSubsetMaterialName(Object const *object, uint32_t i);
    // Whether entry i holds a material of exactly that name (no folder is
    // added to the text).
    static bool CompareSubsetMaterial(Object const *object, uint32_t i, char const *text, uint32_t length);

    // Sets (type 1 to 5, the resource named as for materials) or clears (no
    // name, whatever the type) the override of a map of subset i. Any other
    // type, or a resource that cannot be got, changes nothing.
    static void OverrideSubsetMap(Object const *object, uint32_t i, Map map, char const *name, uint8_t type);
    // The same for every subset of the mesh, with one lookup.
    static void OverrideMeshMap(Object const *object, Map map, char const *name, uint8_t type);
    // The name and type of a map's override resource; false (empty, 0)
    // when the subset has none.
    static bool GetMapOverride(Object const *object, uint32_t i, Map map, String &name, uint8_t &type);
    // The name and type of a map of the subset's material itself; false
    // (empty, 0) without a material or a resource in that map.
    static bool GetMaterialMap(Object const *object, uint32_t i, Map map, String &name, uint8_t &type);

    // The additional UV transform of effect map 0 or 1 (`map`) of subset i:
    // (u, v, unused) for offset and scale, (centre u, centre v, angle in
    // degrees) for the rotation.
    static void SetAdditionalUV(Object const *object, uint32_t i, Map map, UVTransform transform,
                                Vector3 const &value);
    // As stored (the angle back in degrees); the defaults (offset 0, scale
    // 1, rotation 0) without an instance or a record.
    static Vector3 GetAdditionalUV(Object const *object, uint32_t i, Map map, UVTransform transform);

    // The movie effect map 0 of subset i shows: its override's when that is
    // of the movie type, else the material's when that is a movie; null
    // without a material in entry i.
    static MOVMovie *GetEffectMap0Movie(Object const *object, uint32_t i);
    // A negative (or not a number) tolerance turns the key off; otherwise
    // the key is the colour with the tolerance in its alpha byte.
    static void SetMovieTransparentColor(MOVMovie *movie, float r, float g, float b, float tolerance);

    // Writes a colour override of subset i (the factor in the alpha byte).
    static void OverrideSubsetColour(Object const *object, uint32_t i, Colour colour, GFXColor const &value);
    static void OverrideMeshColour(Object const *object, Colour colour, GFXColor const &value);
    // The fresnel colour (the intensity in the alpha byte) and its factor.
    static void OverrideSubsetFresnel(Object const *object, uint32_t i, GFXColor const &value, float factor);
    static void OverrideMeshFresnel(Object const *object, GFXColor const &value, float factor);
    // 0 without an instance or a record.
    static GFXColor GetColourOverride(Object const *object, uint32_t i, Colour colour);
    static GFXColor GetFresnelOverride(Object const *object, uint32_t i, float &factor);
    // A value override and its factor, stored as the instance keeps them.
    static void OverrideSubsetValue(Object const *object, uint32_t i, Value value, float amount,
                                    float factor);
    // The stored value and factor; without an instance the shininess,
    // opacity and effect intensity read 1, the threshold 0, factors 0.
    static void GetValueOverride(Object const *object, uint32_t i, Value value, float &amount, float &factor);
    // The colour override of subset i becomes the material's colour (opaque
    // black without a material) plus `addend`, channels saturating, factor
    // 1. Only the emissive, ambient and diffuse colours have one.
    static void SetSubsetAdditionalColour(Object const *object, uint32_t i, Colour colour,
                                          GFXColor const &addend);
    static void SetMeshAdditionalColour(Object const *object, Colour colour, GFXColor const &addend);

    // One bit of the light or projector mask (bit numbers as MaskBitOps
    // reads them).
    static void SetMaskBit(Object const *object, Mask mask, uint32_t bit, bool value);
    static bool GetMaskBit(Object const *object, Mask mask, uint32_t bit);
    // Sets or clears every given render option bit; reading is true when
    // any given bit is set.
    static void SetRenderOption(Object const *object, uint32_t options, bool enable);
    static bool GetRenderOption(Object const *object, uint32_t options);
    // Gives every subset of the mesh a culled index buffer, or drops them.
    static void EnableFrustumCulling(Object const *object, bool enable);
};

} // namespace Tovarin::EngineCore
