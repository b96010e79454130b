// The native shape package, second part: how an object draws its mesh.
// Subset materials, map overrides and the materials' own maps, additional UV
// transforms, the movie of effect map 0, light and projector mask bits,
// render options, colour and value overrides, material comparison and
// frustum culling. Each callback reads its records, calls the
// ShapeMaterialOps operation the Lua face calls too, and writes its results
// with the package's neutral values.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/MOVMovie.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMaterial.h"
#include "object/Object.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ShapeMaterialOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using SMO = ShapeMaterialOps;

// Maps native calls about a mesh's appearance onto ShapeMaterialOps. Most callbacks are one-line
// macro instances that differ only in the enum value they pass to a shared helper; the enum picks
// the map, colour, value, mask or UV transform, and the helper decodes the records, calls the
// operation and fills the results. The int a helper returns is the callback's own return value:
// the number of results written, 0 for setters. Per-subset calls carry the subset in argument 1
// and their payload from argument 2, while mesh-wide calls have no subset and start their payload
// at argument 1. Nothing is remembered between calls here.
Object *NativeMaterialObject(int count, Record const *arguments) { return Args::ToObject(count, arguments, 0); }

// Only for callbacks that address one subset. In the mesh-wide ones argument 1 is already payload,
// such as a name or the red component.
uint32_t NativeMaterialSubset(int count, Record const *arguments) { return Args::Unsigned(count, arguments, 1); }

// A number kept within 0..1.
float NativeMaterialUnit(int count, Record const *arguments, int index)
{
    // Out-of-range input is pulled to the nearest limit and not rejected: 1.5 becomes 1 and -0.2
    // becomes 0.
    return Math::Clamp(Args::Number(count, arguments, index), 0.0f, 1.0f);
}

// Four numbers from `index` on, each kept within 0..1, as a colour.
GFXColor NativeMaterialColour(int count, Record const *arguments, int index)
{
    // Uses four records in a row, in the order red, green, blue, alpha. With index 2 these are
    // arguments 2 to 5, so whatever follows a subset colour starts at argument 6.
    return GFXColor(NativeMaterialUnit(count, arguments, index), NativeMaterialUnit(count, arguments, index + 1),
                    NativeMaterialUnit(count, arguments, index + 2), NativeMaterialUnit(count, arguments, index + 3));
}

// Red, green, blue and alpha bytes as numbers from 0 to 1; returns 4.
int NativeMaterialWriteColour(Record *results, GFXColor const &colour)
{
    // Fills results 0 to 3, so the caller needs room for four records and can put further values
    // from result 4 on, as the Fresnel getter does.
    Results::Number(results[0], colour.GetRF());
    Results::Number(results[1], colour.GetGF());
    Results::Number(results[2], colour.GetBF());
    Results::Number(results[3], colour.GetAF());
    return 4;
}

int NativeMaterialBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// The map type of a map override: the last argument, read only when the
// call passes exactly `expected` records; a texture otherwise.
uint8_t NativeMaterialMapType(int count, Record const *arguments, int expected)
{
    // The test is for equality, not for a minimum. With `expected` 4 the type is argument 3; a
    // call with 3 records, or with 5, gets the texture type even though the fifth record's call
    // also has an argument 3.
    return count == expected ? Args::Byte(count, arguments, expected - 1) : uint8_t(GFXMaterial::kMapTypeTexture);
}

// Records are object, subset, map name and an optional map type, hence the 4 given to
// NativeMaterialMapType. All four map kinds share this body.
int NativeMaterialOverrideSubsetMap(int count, Record const *arguments, SMO::Map map)
{
    SMO::OverrideSubsetMap(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), map,
                           Args::String(count, arguments, 2), NativeMaterialMapType(count, arguments, 4));
    return 0;
}

// Without a subset each record moves down by one: the name is argument 1 and the optional type
// argument 2, so the full call has 3 records.
int NativeMaterialOverrideMeshMap(int count, Record const *arguments, SMO::Map map)
{
    SMO::OverrideMeshMap(NativeMaterialObject(count, arguments), map, Args::String(count, arguments, 1),
                         NativeMaterialMapType(count, arguments, 3));
    return 0;
}

// Reads back an override set for the subset, as opposed to the map the material itself carries,
// which NativeMaterialOwnMap reads. `withType` decides the number of results, and of the getters
// below only the one for effect map 0 asks for the type.
int NativeMaterialMapOverride(int count, Record const *arguments, Record *results, SMO::Map map, bool withType)
{
    String name;
    // Starts at 0 so that a defined number is returned even if the operation leaves it alone.
    uint8_t type = 0;
    SMO::GetMapOverride(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), map, name,
                        type);
    Results::String(results[0], name.GetBuffer());
    // Without the type the call must return 1, since result 1 has not been written.
    if (!withType)
        return 1;
    Results::Number(results[1], float(type));
    return 2;
}

// Asks the material for its own map instead of the object's override. Name and type are returned
// for each map kind, so these getters give two results where most override getters give one.
int NativeMaterialOwnMap(int count, Record const *arguments, Record *results, SMO::Map map)
{
    String name;
    uint8_t type = 0;
    SMO::GetMaterialMap(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), map, name,
                        type);
    Results::String(results[0], name.GetBuffer());
    Results::Number(results[1], float(type));
    return 2;
}

// The payload is read as a vector from argument 2 for offset, scale and rotation alike;
// `transform` tells the operation which of them it sets.
int NativeMaterialSetUV(int count, Record const *arguments, SMO::Map map, SMO::UVTransform transform)
{
    SMO::SetAdditionalUV(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), map,
                         transform, Args::Vector(count, arguments, 2));
    return 0;
}

int NativeMaterialGetUV(int count, Record const *arguments, Record *results, SMO::Map map,
                        SMO::UVTransform transform)
{
    Vector3 const value =
        SMO::GetAdditionalUV(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), map,
                             transform);
    // Rotation returns a whole vector, while offset and scale return only x and y. An offset of
    // (0.5, 0.25, 0) therefore comes back as the two results 0.5 and 0.25, and a caller must not
    // expect a third.
    if (transform == SMO::eUVRotation)
        return Results::Vector(results, value);
    Results::Number(results[0], value.x);
    Results::Number(results[1], value.y);
    return 2;
}

// Looks the movie up anew on each call, so no pointer is held between calls. The result can be
// null, and callers that use the movie directly have to test it first.
MOVMovie *NativeMaterialMovie(int count, Record const *arguments)
{
    return SMO::GetEffectMap0Movie(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments));
}

// A figure of the subset's movie; 0 when the subset shows none.
int NativeMaterialMovieFigure(int count, Record const *arguments, Record *results, float (*figure)(MOVMovie *))
{
    // `figure` is a plain function pointer, so the lambdas passed below must not capture anything.
    // It runs only with a movie that is not null, which lets those lambdas call the movie without
    // a test of their own.
    MOVMovie *movie = NativeMaterialMovie(count, arguments);
    Results::Number(results[0], movie != nullptr ? figure(movie) : 0.0f);
    return 1;
}

// The colour takes arguments 2 to 5, each component clamped before the operation sees it.
int NativeMaterialOverrideSubsetColour(int count, Record const *arguments, SMO::Colour colour)
{
    SMO::OverrideSubsetColour(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), colour,
                              NativeMaterialColour(count, arguments, 2));
    return 0;
}

// With no subset record the colour takes arguments 1 to 4.
int NativeMaterialOverrideMeshColour(int count, Record const *arguments, SMO::Colour colour)
{
    SMO::OverrideMeshColour(NativeMaterialObject(count, arguments), colour, NativeMaterialColour(count, arguments, 1));
    return 0;
}

// Gives the four components as 0 to 1, the same scale the setters accept, so a value read here can
// be written back as it is.
int NativeMaterialColourOverride(int count, Record const *arguments, Record *results, SMO::Colour colour)
{
    return NativeMaterialWriteColour(results, SMO::GetColourOverride(NativeMaterialObject(count, arguments),
                                                                     NativeMaterialSubset(count, arguments), colour));
}

// An override is a pair, the amount in argument 2 and its factor in argument 3. Unlike colour
// components, neither is clamped here; both reach the operation as read.
int NativeMaterialOverrideValue(int count, Record const *arguments, SMO::Value value)
{
    SMO::OverrideSubsetValue(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), value,
                             Args::Number(count, arguments, 2), Args::Number(count, arguments, 3));
    return 0;
}

int NativeMaterialValueOverride(int count, Record const *arguments, Record *results, SMO::Value value)
{
    // Both start at 0 because the operation returns them by reference, and both are written to the
    // results whether or not it set them.
    float amount = 0.0f;
    float factor = 0.0f;
    SMO::GetValueOverride(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments), value,
                          amount, factor);
    Results::Number(results[0], amount);
    Results::Number(results[1], factor);
    return 2;
}

// A mask's bit number from a record; bit numbers 0 to 15 name the mask's
// bits and every other number none (not the bit of its low 5 bits).
bool NativeMaterialMaskBit(int count, Record const *arguments, uint32_t &bit)
{
    // `bit` is filled even when the function returns false, so callers must check the return value
    // before they use it.
    bit = Args::Unsigned(count, arguments, 1);
    // Bit 15 is accepted and 16 is not. A number such as 33 is refused and does not act as bit 1,
    // which is what its low 5 bits would give.
    return bit < 16;
}

// Shared by the light and the projector mask; `mask` picks which. The bit number is argument 1,
// where other calls have the subset, and the new state is argument 2.
int NativeMaterialSetMaskBit(int count, Record const *arguments, SMO::Mask mask)
{
    uint32_t bit = 0;
    // A bit number outside the mask ends the call here, before the object is looked up, and leaves
    // the mask as it was.
    if (NativeMaterialMaskBit(count, arguments, bit))
        SMO::SetMaskBit(NativeMaterialObject(count, arguments), mask, bit, Args::Boolean(count, arguments, 2));
    return 0;
}

int NativeMaterialGetMaskBit(int count, Record const *arguments, Record *results, SMO::Mask mask)
{
    uint32_t bit = 0;
    // The order of the two operands matters: `&&` guarantees that the first has filled `bit`
    // before the second reads it. It also skips the operation for a bit number above 15, so such a
    // query answers false.
    return NativeMaterialBoolean(results, NativeMaterialMaskBit(count, arguments, bit) &&
                                              SMO::GetMaskBit(NativeMaterialObject(count, arguments), mask, bit));
}

} // namespace

// Defines the member `shape_` plus the given name. The parameter names are part of the contract,
// as the bodies given to the two macros below refer to `count`, `arguments` and `results`.
#define NATIVE_MATERIAL_CALLBACK(function)                                                                   \
    int AINativeAPI::shape_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
// `body` is one expression whose int value becomes the callback's return value, so a setter helper
// has to return 0. The cast keeps the unused `results` from raising a warning.
#define NATIVE_MATERIAL_SETTER(function, body)                                                               \
    NATIVE_MATERIAL_CALLBACK(function)                                                                       \
    {                                                                                                        \
        (void)results;                                                                                       \
        return body;                                                                                         \
    }
// Here `body` may use `results` and returns the number it wrote. Commas inside it are fine as long
// as they stand within the parentheses of a call; a bare comma would be taken as a further macro
// argument.
#define NATIVE_MATERIAL_GETTER(function, body)                                                               \
    NATIVE_MATERIAL_CALLBACK(function) { return body; }

// ---------------------------------------------------------------------------
// Subset materials

NATIVE_MATERIAL_CALLBACK(getMeshSubsetCount)
{
    // The subset count bounds the indexes usable as argument 1 elsewhere: with 3 subsets these are
    // 0 to 2.
    Results::Number(results[0], float(SMO::GetSubsetCount(NativeMaterialObject(count, arguments))));
    return 1;
}

NATIVE_MATERIAL_CALLBACK(setMeshSubsetMaterial)
{
    (void)results;
    // The material is given by name in argument 2, after the subset.
    SMO::SetSubsetMaterial(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments),
                           Args::String(count, arguments, 2));
    return 0;
}

NATIVE_MATERIAL_CALLBACK(getMeshSubsetMaterialName)
{
    // The name is kept in a local so that its buffer is still alive while the result record is set
    // from it.
    String const name =
        SMO::GetSubsetMaterialName(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments));
    Results::String(results[0], name.GetBuffer());
    return 1;
}

NATIVE_MATERIAL_CALLBACK(setMeshMaterial)
{
    (void)results;
    // Mesh-wide form: the name sits in argument 1, as there is no subset to give.
    SMO::SetMeshMaterial(NativeMaterialObject(count, arguments), Args::String(count, arguments, 1));
    return 0;
}

NATIVE_MATERIAL_CALLBACK(compareMeshSubsetMaterial)
{
    // The text is held in a variable because it is used twice, as pointer and for its length.
    // strlen needs a zero-terminated string that is not null, so this relies on Args::String to
    // supply one. The length leaves out the terminator: "wood" passes 4.
    char const *text = Args::String(count, arguments, 2);
    return NativeMaterialBoolean(results, SMO::CompareSubsetMaterial(NativeMaterialObject(count, arguments),
                                                                     NativeMaterialSubset(count, arguments), text,
                                                                     uint32_t(std::strlen(text))));
}

NATIVE_MATERIAL_CALLBACK(enableMeshFrustumCulling)
{
    (void)results;
    // Culling is switched for the whole object, so the flag is argument 1.
    SMO::EnableFrustumCulling(NativeMaterialObject(count, arguments), Args::Boolean(count, arguments, 1));
    return 0;
}

// ---------------------------------------------------------------------------
// Map overrides and the materials' own maps

NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialEffectMap0,
                       NativeMaterialOverrideSubsetMap(count, arguments, SMO::eMapEffect0))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialEffectMap0, NativeMaterialOverrideMeshMap(count, arguments, SMO::eMapEffect0))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialEffectMap1,
                       NativeMaterialOverrideSubsetMap(count, arguments, SMO::eMapEffect1))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialEffectMap1, NativeMaterialOverrideMeshMap(count, arguments, SMO::eMapEffect1))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialNormalMap,
                       NativeMaterialOverrideSubsetMap(count, arguments, SMO::eMapNormal))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialNormalMap, NativeMaterialOverrideMeshMap(count, arguments, SMO::eMapNormal))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialSpecularMap,
                       NativeMaterialOverrideSubsetMap(count, arguments, SMO::eMapSpecular))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialSpecularMap,
                       NativeMaterialOverrideMeshMap(count, arguments, SMO::eMapSpecular))

NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0Override,
                       NativeMaterialMapOverride(count, arguments, results, SMO::eMapEffect0, true))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap1Override,
                       NativeMaterialMapOverride(count, arguments, results, SMO::eMapEffect1, false))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialNormalMapOverride,
                       NativeMaterialMapOverride(count, arguments, results, SMO::eMapNormal, false))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialSpecularMapOverride,
                       NativeMaterialMapOverride(count, arguments, results, SMO::eMapSpecular, false))

NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0, NativeMaterialOwnMap(count, arguments, results, SMO::eMapEffect0))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap1, NativeMaterialOwnMap(count, arguments, results, SMO::eMapEffect1))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialNormalMap, NativeMaterialOwnMap(count, arguments, results, SMO::eMapNormal))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialSpecularMap,
                       NativeMaterialOwnMap(count, arguments, results, SMO::eMapSpecular))

// ---------------------------------------------------------------------------
// Additional UV transforms

NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap0AdditionalUVOffset,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect0, SMO::eUVOffset))
NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap0AdditionalUVScale,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect0, SMO::eUVScale))
NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap0AdditionalUVRotation,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect0, SMO::eUVRotation))
NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap1AdditionalUVOffset,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect1, SMO::eUVOffset))
NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap1AdditionalUVScale,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect1, SMO::eUVScale))
NATIVE_MATERIAL_SETTER(setMeshSubsetMaterialEffectMap1AdditionalUVRotation,
                       NativeMaterialSetUV(count, arguments, SMO::eMapEffect1, SMO::eUVRotation))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0AdditionalUVOffset,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect0, SMO::eUVOffset))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0AdditionalUVScale,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect0, SMO::eUVScale))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0AdditionalUVRotation,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect0, SMO::eUVRotation))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap1AdditionalUVOffset,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect1, SMO::eUVOffset))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap1AdditionalUVScale,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect1, SMO::eUVScale))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap1AdditionalUVRotation,
                       NativeMaterialGetUV(count, arguments, results, SMO::eMapEffect1, SMO::eUVRotation))

// ---------------------------------------------------------------------------
// The movie of effect map 0

NATIVE_MATERIAL_CALLBACK(playMeshSubsetMaterialEffectMap0Movie)
{
    (void)results;
    // Play, pause and stop follow one pattern: find the movie of the subset, act on it if there is
    // one, and return no results. A script cannot tell from the call whether a movie was found.
    if (MOVMovie *movie = NativeMaterialMovie(count, arguments))
        movie->Play();
    return 0;
}

NATIVE_MATERIAL_CALLBACK(pauseMeshSubsetMaterialEffectMap0Movie)
{
    (void)results;
    if (MOVMovie *movie = NativeMaterialMovie(count, arguments))
        movie->Pause();
    return 0;
}

NATIVE_MATERIAL_CALLBACK(stopMeshSubsetMaterialEffectMap0Movie)
{
    (void)results;
    if (MOVMovie *movie = NativeMaterialMovie(count, arguments))
        movie->Stop();
    return 0;
}

// The three movie getters differ only in the lambda that picks the figure. Since a subset without
// a movie also yields 0, a result of 0 does not show that a movie exists; the cursor is in
// seconds.
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0MovieBufferingProgress,
                       NativeMaterialMovieFigure(count, arguments, results,
                                                 [](MOVMovie *movie) { return movie->GetBufferringProgress(); }))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0MoviePlaybackProgress,
                       NativeMaterialMovieFigure(count, arguments, results,
                                                 [](MOVMovie *movie) { return movie->GetPlaybackProgress(); }))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectMap0MoviePlaybackCursor,
                       NativeMaterialMovieFigure(count, arguments, results,
                                                 [](MOVMovie *movie) { return movie->GetPlaybackCursorInSeconds(); }))

NATIVE_MATERIAL_CALLBACK(setMeshSubsetMaterialEffectMap0MovieTransparentColor)
{
    (void)results;
    // All four numbers are read whether or not there is a movie.
    float const red = Args::Number(count, arguments, 2);
    float const green = Args::Number(count, arguments, 3);
    float const blue = Args::Number(count, arguments, 4);
    float const tolerance = Args::Number(count, arguments, 5);
    // The movie is looked up after the numbers are read and is passed on without a null test,
    // unlike in play, pause and stop, so the operation has to accept null. Colour and tolerance
    // are not clamped here.
    SMO::SetMovieTransparentColor(NativeMaterialMovie(count, arguments), red, green, blue, tolerance);
    return 0;
}

// ---------------------------------------------------------------------------
// Mask bits and render options

NATIVE_MATERIAL_SETTER(setMeshLightMaskBit, NativeMaterialSetMaskBit(count, arguments, SMO::eMaskLight))
NATIVE_MATERIAL_GETTER(getMeshLightMaskBit, NativeMaterialGetMaskBit(count, arguments, results, SMO::eMaskLight))
NATIVE_MATERIAL_SETTER(setMeshProjectorMaskBit, NativeMaterialSetMaskBit(count, arguments, SMO::eMaskProjector))
NATIVE_MATERIAL_GETTER(getMeshProjectorMaskBit,
                       NativeMaterialGetMaskBit(count, arguments, results, SMO::eMaskProjector))

NATIVE_MATERIAL_CALLBACK(setMeshOption)
{
    (void)results;
    // The option number is argument 1 and goes on as read; the limit of 16 that holds for mask
    // bits is not applied to it.
    SMO::SetRenderOption(NativeMaterialObject(count, arguments), Args::Unsigned(count, arguments, 1),
                         Args::Boolean(count, arguments, 2));
    return 0;
}

// Reads the option by the same number as setMeshOption, from argument 1, and returns one boolean.
NATIVE_MATERIAL_GETTER(getMeshOption,
                       NativeMaterialBoolean(results, SMO::GetRenderOption(NativeMaterialObject(count, arguments),
                                                                           Args::Unsigned(count, arguments, 1))))

// ---------------------------------------------------------------------------
// Colour and value overrides

NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialEmissive,
                       NativeMaterialOverrideSubsetColour(count, arguments, SMO::eColourEmissive))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEmissiveOverride,
                       NativeMaterialColourOverride(count, arguments, results, SMO::eColourEmissive))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialEmissive,
                       NativeMaterialOverrideMeshColour(count, arguments, SMO::eColourEmissive))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialAmbient,
                       NativeMaterialOverrideSubsetColour(count, arguments, SMO::eColourAmbient))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialAmbientOverride,
                       NativeMaterialColourOverride(count, arguments, results, SMO::eColourAmbient))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialAmbient,
                       NativeMaterialOverrideMeshColour(count, arguments, SMO::eColourAmbient))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialDiffuse,
                       NativeMaterialOverrideSubsetColour(count, arguments, SMO::eColourDiffuse))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialDiffuseOverride,
                       NativeMaterialColourOverride(count, arguments, results, SMO::eColourDiffuse))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialDiffuse,
                       NativeMaterialOverrideMeshColour(count, arguments, SMO::eColourDiffuse))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialSpecular,
                       NativeMaterialOverrideSubsetColour(count, arguments, SMO::eColourSpecular))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialSpecularOverride,
                       NativeMaterialColourOverride(count, arguments, results, SMO::eColourSpecular))
NATIVE_MATERIAL_SETTER(overrideMeshMaterialSpecular,
                       NativeMaterialOverrideMeshColour(count, arguments, SMO::eColourSpecular))

NATIVE_MATERIAL_CALLBACK(overrideMeshSubsetMaterialFresnel)
{
    (void)results;
    // The colour uses arguments 2 to 5, which puts the Fresnel factor at argument 6. The factor is
    // clamped to 0..1 like the components, unlike the factors of the value overrides.
    SMO::OverrideSubsetFresnel(NativeMaterialObject(count, arguments), NativeMaterialSubset(count, arguments),
                               NativeMaterialColour(count, arguments, 2), NativeMaterialUnit(count, arguments, 6));
    return 0;
}

NATIVE_MATERIAL_CALLBACK(getMeshSubsetMaterialFresnelOverride)
{
    // Filled by reference while the colour is being fetched, and 0 if the operation does not set
    // it.
    float factor = 0.0f;
    NativeMaterialWriteColour(results, SMO::GetFresnelOverride(NativeMaterialObject(count, arguments),
                                                               NativeMaterialSubset(count, arguments), factor));
    // Has to come after the colour call, which is what sets `factor`. The colour holds results 0
    // to 3, so the factor goes to result 4 and the total is 5; the 4 returned by the colour helper
    // is dropped.
    Results::Number(results[4], factor);
    return 5;
}

NATIVE_MATERIAL_CALLBACK(overrideMeshMaterialFresnel)
{
    (void)results;
    // One place lower than in the subset form: the colour is arguments 1 to 4 and the factor
    // argument 5.
    SMO::OverrideMeshFresnel(NativeMaterialObject(count, arguments), NativeMaterialColour(count, arguments, 1),
                             NativeMaterialUnit(count, arguments, 5));
    return 0;
}

// Shininess, opacity, opacity threshold and effect intensity share one setter and one getter
// helper and differ only in the enum value. Each setter takes object, subset, amount and factor,
// and each getter returns amount and factor in that order, so a pair read from one subset can be
// written to another. These four come per subset only; a script that wants the whole mesh changed
// has to loop over getMeshSubsetCount.
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialShininess,
                       NativeMaterialOverrideValue(count, arguments, SMO::eValueShininess))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialShininessOverride,
                       NativeMaterialValueOverride(count, arguments, results, SMO::eValueShininess))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialOpacity,
                       NativeMaterialOverrideValue(count, arguments, SMO::eValueOpacity))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialOpacityOverride,
                       NativeMaterialValueOverride(count, arguments, results, SMO::eValueOpacity))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialOpacityThreshold,
                       NativeMaterialOverrideValue(count, arguments, SMO::eValueOpacityThreshold))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialOpacityThresholdOverride,
                       NativeMaterialValueOverride(count, arguments, results, SMO::eValueOpacityThreshold))
NATIVE_MATERIAL_SETTER(overrideMeshSubsetMaterialEffectIntensity,
                       NativeMaterialOverrideValue(count, arguments, SMO::eValueEffectIntensity))
NATIVE_MATERIAL_GETTER(getMeshSubsetMaterialEffectIntensityOverride,
                       NativeMaterialValueOverride(count, arguments, results, SMO::eValueEffectIntensity))

} // namespace Tovarin::EngineCore
