// The native shape callbacks of curves and of per-subset vertex colour
// buffers. Each callback reads its records and calls the ShapeSkeletonOps or
// ShapeOps operation the Lua face calls too. Curve and point indexes,
// subsets and vertices are unsigned integers; curve colours cross as 0..1,
// vertex colours as 0..255 by their low 8 bits. A missing object, curve,
// point, buffer or lock does nothing and gives the neutral results.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/GFXColor.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ShapeOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Turns native script calls about curves and vertex colour buffers into engine operations. Each
// callback gets a record count, an argument array and a result array, decodes the arguments
// through the small helpers, calls one operation and returns the number of result records it
// filled, 0 for a plain setter. Argument 0 names the object and argument 1 the curve or subset, so
// the payload starts at argument 2. No state is kept between calls here; what a lock or a new
// curve changes lives behind the operations.
Object *NativeCurveObject(int count, Record const *arguments) { return Args::ToObject(count, arguments, 0); }

uint32_t NativeCurveUnsigned(int count, Record const *arguments, int index)
{
    return Args::Unsigned(count, arguments, index);
}

// The curve of (hObject, nCurveIndex), or null.
GFXCurve *NativeCurveAt(int count, Record const *arguments)
{
    // Only the colour and opacity setters resolve the curve here, because their operations take a
    // curve pointer. The other curve callbacks pass object and index on and leave the lookup to
    // the operation.
    return ShapeSkeletonOps::GetCurve(NativeCurveObject(count, arguments),
                                      NativeCurveUnsigned(count, arguments, 1));
}

// Shared by both ends: false for `end` means the start of the curve, true its end. Red, green and
// blue are arguments 2, 3 and 4.
int NativeCurveSetColor(int count, Record const *arguments, bool end)
{
    // The numbers are read only after the curve is found, so a wrong index changes nothing.
    if (GFXCurve *curve = NativeCurveAt(count, arguments))
        ShapeSkeletonOps::SetCurveColor(curve, end, Args::Number(count, arguments, 2),
                                        Args::Number(count, arguments, 3), Args::Number(count, arguments, 4));
    return 0;
}

int NativeCurveSetOpacity(int count, Record const *arguments, bool end)
{
    // Opacity is a single number in argument 2, set apart from the colour, so changing one needs
    // no knowledge of the other.
    if (GFXCurve *curve = NativeCurveAt(count, arguments))
        ShapeSkeletonOps::SetCurveOpacity(curve, end, Args::Number(count, arguments, 2));
    return 0;
}

// Red, green and blue of one end's colour; zeros without a curve.
int NativeCurveGetColor(int count, Record const *arguments, Record *results, bool end)
{
    // There is no null test here as in the setters: the operation returns a colour in either case,
    // so three results are written whatever the index.
    GFXColor const color = ShapeSkeletonOps::GetCurveColor(NativeCurveObject(count, arguments),
                                                           NativeCurveUnsigned(count, arguments, 1), end);
    Results::Number(results[0], color.GetRF());
    Results::Number(results[1], color.GetGF());
    Results::Number(results[2], color.GetBF());
    return 3;
}

// Numbers cross as floats, which hold whole numbers exactly up to 16777216; 16777217 would come
// back as 16777216.
int NativeCurveCount(Record *results, uint32_t value)
{
    Results::Number(results[0], float(value));
    return 1;
}

int NativeCurveBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

} // namespace

// Declares the member `shape_` plus the given name, so `addCurve` becomes `shape_addCurve`. The
// bodies and the index macro below rely on the parameter names `count` and `arguments`, so
// renaming them here breaks both.
#define NATIVE_CURVE_CALLBACK(function)                                                                      \
    int AINativeAPI::shape_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

// The object of argument 0 and the unsigned index of argument 1.
#define NATIVE_CURVE_INDEXED NativeCurveObject(count, arguments), NativeCurveUnsigned(count, arguments, 1)

// ---- Curves ------------------------------------------------------------------

NATIVE_CURVE_CALLBACK(addCurve)
{
    return NativeCurveBoolean(results, ShapeSkeletonOps::AddCurve(NATIVE_CURVE_INDEXED));
}

NATIVE_CURVE_CALLBACK(removeCurve)
{
    (void)results;
    ShapeSkeletonOps::RemoveCurve(NATIVE_CURVE_INDEXED);
    return 0;
}

NATIVE_CURVE_CALLBACK(getCurveCount)
{
    return NativeCurveCount(results, ShapeSkeletonOps::GetCurveCount(NativeCurveObject(count, arguments)));
}

NATIVE_CURVE_CALLBACK(addCurvePoint)
{
    (void)results;
    // The vector starts at argument 2, straight after the curve index. In setCurvePoint the point
    // index takes that place and the vector moves to argument 3.
    ShapeSkeletonOps::AddCurvePoint(NATIVE_CURVE_INDEXED, Args::Vector(count, arguments, 2));
    return 0;
}

NATIVE_CURVE_CALLBACK(removeCurvePoint)
{
    (void)results;
    ShapeSkeletonOps::RemoveCurvePoint(NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2));
    return 0;
}

NATIVE_CURVE_CALLBACK(getCurvePointCount)
{
    return NativeCurveCount(results, ShapeSkeletonOps::GetCurvePointCount(NATIVE_CURVE_INDEXED));
}

NATIVE_CURVE_CALLBACK(getCurvePoint)
{
    // The count returned is the one Results::Vector reports, so it matches the records that were
    // written.
    return Results::Vector(results, ShapeSkeletonOps::GetCurvePoint(
                                        NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2)));
}

NATIVE_CURVE_CALLBACK(setCurvePoint)
{
    (void)results;
    ShapeSkeletonOps::SetCurvePoint(NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2),
                                    Args::Vector(count, arguments, 3));
    return 0;
}

NATIVE_CURVE_CALLBACK(setCurveStartColor)
{
    (void)results;
    return NativeCurveSetColor(count, arguments, false);
}

NATIVE_CURVE_CALLBACK(setCurveEndColor)
{
    (void)results;
    return NativeCurveSetColor(count, arguments, true);
}

NATIVE_CURVE_CALLBACK(setCurveStartOpacity)
{
    (void)results;
    return NativeCurveSetOpacity(count, arguments, false);
}

NATIVE_CURVE_CALLBACK(setCurveEndOpacity)
{
    (void)results;
    return NativeCurveSetOpacity(count, arguments, true);
}

NATIVE_CURVE_CALLBACK(getCurveStartColor) { return NativeCurveGetColor(count, arguments, results, false); }

NATIVE_CURVE_CALLBACK(getCurveEndColor) { return NativeCurveGetColor(count, arguments, results, true); }

NATIVE_CURVE_CALLBACK(evaluateCurve)
{
    // Point and colour start at zero because the operation fills them by reference and reports
    // nothing used here; if it writes nothing, seven zeros are returned.
    Vector3 point(0.0f, 0.0f, 0.0f);
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ShapeSkeletonOps::EvaluateCurve(NATIVE_CURVE_INDEXED, Args::Number(count, arguments, 2), point, rgba);
    Results::Vector(results, point);
    // The point fills results 0 to 2, so colour component c goes to 3 + c: red to 3, alpha to 6.
    // That makes the 7 returned below.
    for (int c = 0; c < 4; ++c)
        Results::Number(results[3 + c], rgba[c]);
    return 7;
}

NATIVE_CURVE_CALLBACK(getCurveLength)
{
    Results::Number(results[0], ShapeSkeletonOps::GetCurveLength(NATIVE_CURVE_INDEXED));
    return 1;
}

// ---- Vertex colour buffers ---------------------------------------------------

NATIVE_CURVE_CALLBACK(getMeshSubsetVertexColorCount)
{
    // From here on the index macro's argument 1 is a mesh subset, not a curve.
    return NativeCurveCount(results, ShapeOps::GetColorCount(NATIVE_CURVE_INDEXED));
}

NATIVE_CURVE_CALLBACK(createMeshSubsetVertexColorBuffer)
{
    return NativeCurveBoolean(results, ShapeOps::CreateColorBuffer(NATIVE_CURVE_INDEXED));
}

NATIVE_CURVE_CALLBACK(destroyMeshSubsetVertexColorBuffer)
{
    (void)results;
    ShapeOps::DestroyColorBuffer(NATIVE_CURVE_INDEXED);
    return 0;
}

NATIVE_CURVE_CALLBACK(lockMeshSubsetVertexColorBuffer)
{
    // The lock mode is argument 2, cut to a byte before it is passed on.
    return NativeCurveBoolean(
        results, ShapeOps::LockColorBuffer(NATIVE_CURVE_INDEXED, Args::Byte(count, arguments, 2)));
}

NATIVE_CURVE_CALLBACK(unlockMeshSubsetVertexColorBuffer)
{
    (void)results;
    ShapeOps::UnlockColorBuffer(NATIVE_CURVE_INDEXED);
    return 0;
}

NATIVE_CURVE_CALLBACK(setMeshSubsetVertexColor)
{
    (void)results;
    // Components count by the low 8 bits of their whole part: 256 is 0,
    // -1 is 255.
    uint8_t const rgba[4] = {Args::Byte(count, arguments, 3), Args::Byte(count, arguments, 4),
                             Args::Byte(count, arguments, 5), Args::Byte(count, arguments, 6)};
    // Argument 2 is the vertex, so the four components begin at argument 3.
    ShapeOps::SetColor(NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2), rgba);
    return 0;
}

NATIVE_CURVE_CALLBACK(getMeshSubsetVertexColor)
{
    uint8_t rgba[4] = {0, 0, 0, 0};
    if (!ShapeOps::GetColor(NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2), rgba)) {
        // Failure gives four nils, not zeros, so a script can tell an unreadable colour from a
        // black one with zero alpha. The count stays 4 in both cases.
        for (int c = 0; c < 4; ++c)
            Results::Nil(results[c]);
        return 4;
    }
    // Components are returned unscaled: a byte of 255 comes back as 255, not 1, and can be fed
    // straight to setMeshSubsetVertexColor.
    for (int c = 0; c < 4; ++c)
        Results::Number(results[c], float(rgba[c]));
    return 4;
}

// (hObject, nSubset, nFirstVertex, nVertexCount, nStride, pColors): pColors
// carries the address of the plug-in's first colour word in a handle-typed
// record; any other record, or a null address, writes nothing.
NATIVE_CURVE_CALLBACK(setMeshSubsetVertexColors)
{
    (void)results;
    Record const &colors = Args::At(count, arguments, 5);
    // The type is tested before the handle is read, so a number or string is never taken for an
    // address.
    void const *source = colors.IsHandle() ? colors.GetHandleValue() : nullptr;
    // Vertex count and stride go on as the plug-in gave them, so they must describe the memory
    // behind the address.
    ShapeOps::SetColors(NATIVE_CURVE_INDEXED, NativeCurveUnsigned(count, arguments, 2),
                        NativeCurveUnsigned(count, arguments, 3), NativeCurveUnsigned(count, arguments, 4),
                        source);
    return 0;
}

NATIVE_CURVE_CALLBACK(setMeshSubsetVertexColorBufferDynamic)
{
    (void)results;
    ShapeOps::SetColorBufferDynamic(NATIVE_CURVE_INDEXED, Args::Boolean(count, arguments, 2));
    return 0;
}

NATIVE_CURVE_CALLBACK(isMeshSubsetVertexColorBufferDynamic)
{
    return NativeCurveBoolean(results, ShapeOps::IsColorBufferDynamic(NATIVE_CURVE_INDEXED));
}

NATIVE_CURVE_CALLBACK(computeMeshSubsetVertexColors)
{
    return NativeCurveBoolean(results, ShapeOps::ComputeColors(NATIVE_CURVE_INDEXED));
}

#undef NATIVE_CURVE_INDEXED
#undef NATIVE_CURVE_CALLBACK

} // namespace Tovarin::EngineCore
