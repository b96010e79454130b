/*
 * Calls a plug-in's shape functions by numeric id and checks what they do to curves, to a mesh
 * subset's vertex colours and to the drawn frame. Arguments go in as records: an object handle
 * first, then indexes and values as floats. Call returns how many results were written and leaves
 * them in aResults, while Number, Numbers and Flag give the results as values. Curve calls need
 * only an object, whereas vertex colours follow a fixed order: create the buffer, lock it, write
 * or read, unlock. The last test carries written colours through to the pixels of two shapes.
 */
#include "tests/scriptapi/native/NativeMeshFixture.h"

#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace AINativeAPI_ShapeCurveTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;

namespace Id {
// The fixture receives only these numbers, so a changed digit selects something else whatever the
// constant is called.
constexpr unsigned int addCurve = 0x28966410u;
constexpr unsigned int removeCurve = 0x241D5560u;
constexpr unsigned int getCurveCount = 0xA1C9A121u;
constexpr unsigned int addCurvePoint = 0x0603411Eu;
constexpr unsigned int removeCurvePoint = 0xF6938578u;
constexpr unsigned int getCurvePointCount = 0x83812D5Au;
constexpr unsigned int getCurvePoint = 0x93B51667u;
constexpr unsigned int setCurvePoint = 0xE70BDA2Bu;
constexpr unsigned int setCurveStartColor = 0xF33C206Fu;
constexpr unsigned int setCurveEndColor = 0xAA04CDDBu;
constexpr unsigned int setCurveStartOpacity = 0x6D4D2EABu;
constexpr unsigned int setCurveEndOpacity = 0x335F82EAu;
constexpr unsigned int getCurveStartColor = 0xD637AB71u;
constexpr unsigned int getCurveEndColor = 0x9812BFC2u;
constexpr unsigned int evaluateCurve = 0x6C0F2586u;
constexpr unsigned int getCurveLength = 0xEE8C9E7Du;
constexpr unsigned int getMeshSubsetVertexColorCount = 0xDF4DF717u;
constexpr unsigned int createMeshSubsetVertexColorBuffer = 0xBB1E6826u;
constexpr unsigned int destroyMeshSubsetVertexColorBuffer = 0xE5BA6306u;
constexpr unsigned int lockMeshSubsetVertexColorBuffer = 0xE48CC89Au;
constexpr unsigned int unlockMeshSubsetVertexColorBuffer = 0xEF6CD15Fu;
constexpr unsigned int setMeshSubsetVertexColor = 0x0C0E3CCEu;
constexpr unsigned int getMeshSubsetVertexColor = 0x1A63DDACu;
constexpr unsigned int setMeshSubsetVertexColors = 0x67DE2E80u;
constexpr unsigned int setMeshSubsetVertexColorBufferDynamic = 0x55470A9Bu;
constexpr unsigned int isMeshSubsetVertexColorBufferDynamic = 0x52C863A7u;
constexpr unsigned int computeMeshSubsetVertexColors = 0x3620EA7Fu;
} // namespace Id

// 3 is 1 | 2. Below, mode 1 locks for reading only and mode 2 is used where the test only writes.
constexpr float kReadWrite = 3.0f;

// ---- Curves ------------------------------------------------------------------

using NativeShapeCurveTest = NativeResultFixture;

// A polyline (0,0,0), (1,0,0), (1,1,0) is 2 long; three quarters along is
// (1, 0.5, 0). The factor is kept within [0, 1]; the colour goes from the
// start's to the end's by the factor.
TEST_F(NativeShapeCurveTest, CurvesAreMeasuredAndEvaluated)
{
    Object *object = AddObject();
    Record const o = H(object);
    // Not a shape yet: the first curve makes it one.
    EXPECT_EQ(Number(Id::getCurveCount, {o}), 0.0f);
    // The second argument is the curve type, here 0, the polyline. The checks after it show that
    // the object gained the shape type bit and exactly one curve.
    ASSERT_TRUE(Flag(Id::addCurve, {o, 0.0f}));
    EXPECT_NE(object->GetType() & Object::kTypeShape, 0u);
    EXPECT_EQ(Number(Id::getCurveCount, {o}), 1.0f);
    // A new curve is white before a colour is set, and with no points its length is 0.
    EXPECT_EQ(Numbers(Id::getCurveStartColor, {o, 0.0f}, 3), (Values{1, 1, 1}));
    EXPECT_EQ(Number(Id::getCurveLength, {o, 0.0f}), 0.0f);

    // Brings the volumes up to date first. Otherwise the check after the first point could pass on
    // volumes that were stale already, and would not show that adding a point marks them out of
    // date.
    object->UpdateBoundingVolumes();
    Call(Id::addCurvePoint, {o, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(object->AreBoundingVolumesUpToDate());
    Call(Id::addCurvePoint, {o, 0.0f, 1.0f, 0.0f, 0.0f});
    Call(Id::addCurvePoint, {o, 0.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(Number(Id::getCurvePointCount, {o, 0.0f}), 3.0f);
    // Points count from 0 in the order added, so index 2 is the third point.
    EXPECT_EQ(Numbers(Id::getCurvePoint, {o, 0.0f, 2.0f}, 3), (Values{1, 1, 0}));
    EXPECT_NEAR(Number(Id::getCurveLength, {o, 0.0f}), 2.0f, 1e-5f);

    Call(Id::setCurveStartColor, {o, 0.0f, 1.0f, 0.0f, 0.0f});
    Call(Id::setCurveEndColor, {o, 0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(Numbers(Id::getCurveEndColor, {o, 0.0f}, 3), (Values{0, 0, 1}));
    // The seven results are position (0 to 2), colour (3 to 5) and alpha (6). Factor 0.5 of length
    // 2 is 1 along, which is the corner (1, 0, 0), and halfway from red to blue is (0.5, 0, 0.5).
    std::vector<float> const half = Numbers(Id::evaluateCurve, {o, 0.0f, 0.5f}, 7);
    ASSERT_EQ(half.size(), 7u);
    EXPECT_NEAR(half[0], 1.0f, 1e-4f);
    EXPECT_NEAR(half[1], 0.0f, 1e-4f);
    EXPECT_NEAR(half[3], 0.5f, 1e-4f);
    EXPECT_NEAR(half[4], 0.0f, 1e-4f);
    EXPECT_NEAR(half[5], 0.5f, 1e-4f);
    EXPECT_NEAR(half[6], 1.0f, 1e-4f);
    // 0.75 of length 2 is 1.5: the first segment uses up 1, and the other 0.5 climbs the second
    // segment to y = 0.5. The factor therefore follows distance along the line.
    std::vector<float> const threeQuarters = Numbers(Id::evaluateCurve, {o, 0.0f, 0.75f}, 7);
    ASSERT_EQ(threeQuarters.size(), 7u);
    EXPECT_NEAR(threeQuarters[0], 1.0f, 1e-4f);
    EXPECT_NEAR(threeQuarters[1], 0.5f, 1e-4f);
    EXPECT_NEAR(threeQuarters[2], 0.0f, 1e-4f);
    // Factor 2 must give just what 1 gives, and -1 just what 0 gives, so the seven floats are
    // compared exactly.
    EXPECT_EQ(Numbers(Id::evaluateCurve, {o, 0.0f, 2.0f}, 7), Numbers(Id::evaluateCurve, {o, 0.0f, 1.0f}, 7));
    EXPECT_EQ(Numbers(Id::evaluateCurve, {o, 0.0f, -1.0f}, 7),
              Numbers(Id::evaluateCurve, {o, 0.0f, 0.0f}, 7));
    // At factor 0 the results are the first point, the red start colour and alpha 1, the opacity a
    // curve has until one is set.
    EXPECT_EQ(Numbers(Id::evaluateCurve, {o, 0.0f, 0.0f}, 7), (Values{0, 0, 0, 1, 0, 0, 1}));

    // Opacity: 0.5 is byte 127; the colour stays; only opacity moves the
    // alpha.
    Call(Id::setCurveStartOpacity, {o, 0.0f, 0.5f});
    Call(Id::setCurveEndOpacity, {o, 0.0f, 0.0f});
    // The colour getter returns three components without the opacity, so red must still read as
    // (1, 0, 0) after the opacity call.
    EXPECT_EQ(Numbers(Id::getCurveStartColor, {o, 0.0f}, 3), (Values{1, 0, 0}));
    // 0.5 * 255 is 127.5, cut to 127, so alpha comes back as about 0.498. The tolerance of 1e-6 is
    // tight enough to reject both 0.5 and 128 / 255.
    EXPECT_NEAR(Numbers(Id::evaluateCurve, {o, 0.0f, 0.0f}, 7)[6], 127.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(Numbers(Id::evaluateCurve, {o, 0.0f, 1.0f}, 7)[6], 0.0f, 1e-6f);

    // A Catmull-Rom curve through evenly spaced points on a line is that
    // line: 2 long, its middle at (1, 0, 0).
    ASSERT_TRUE(Flag(Id::addCurve, {o, 3.0f}));
    // Curves are numbered in the order added, so this second one is curve 1 and the polyline stays
    // curve 0.
    for (float x : {0.0f, 1.0f, 2.0f})
        Call(Id::addCurvePoint, {o, 1.0f, x, 0.0f, 0.0f});
    EXPECT_NEAR(Number(Id::getCurveLength, {o, 1.0f}), 2.0f, 1e-3f);
    // Half of length 2 is x = 1, which is also the middle one of the three points.
    std::vector<float> const middle = Numbers(Id::evaluateCurve, {o, 1.0f, 0.5f}, 7);
    ASSERT_EQ(middle.size(), 7u);
    EXPECT_NEAR(middle[0], 1.0f, 1e-3f);
    EXPECT_NEAR(middle[1], 0.0f, 1e-4f);

    // A type past the constants is kept (its low 8 bits) and evaluates as
    // a polyline.
    ASSERT_TRUE(Flag(Id::addCurve, {o, 263.0f}));
    // 263 is 256 + 7, so type 7 is what remains. The points are those of curve 0, so the length
    // and the point at 0.75 must match the polyline's.
    for (auto const &p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0)})
        Call(Id::addCurvePoint, {o, 2.0f, p.x, p.y, p.z});
    EXPECT_NEAR(Number(Id::getCurveLength, {o, 2.0f}), 2.0f, 1e-5f);
    std::vector<float> const odd = Numbers(Id::evaluateCurve, {o, 2.0f, 0.75f}, 7);
    ASSERT_EQ(odd.size(), 7u);
    EXPECT_NEAR(odd[0], 1.0f, 1e-4f);
    EXPECT_NEAR(odd[1], 0.5f, 1e-4f);
}

// Bad curve or point indexes, and handles naming no shape, change nothing
// and answer zeros.
TEST_F(NativeShapeCurveTest, BadIndexesChangeNothing)
{
    // Made a shape from the start and given one curve with two points, so that the refusals below
    // come from the index or the handle and not from an empty shape.
    Object *object = AddObject(Object::kTypeShape);
    Record const o = H(object);
    ASSERT_TRUE(Flag(Id::addCurve, {o, 0.0f}));
    Call(Id::addCurvePoint, {o, 0.0f, 1.0f, 2.0f, 3.0f});
    Call(Id::addCurvePoint, {o, 0.0f, 4.0f, 5.0f, 6.0f});

    // A point index at the count, or past it, sets nothing.
    Call(Id::setCurvePoint, {o, 0.0f, 2.0f, 9.0f, 9.0f, 9.0f});
    // With two points the valid indexes are 0 and 1, so removing point 2 must leave the count at
    // 2.
    Call(Id::removeCurvePoint, {o, 0.0f, 2.0f});
    EXPECT_EQ(Number(Id::getCurvePointCount, {o, 0.0f}), 2.0f);
    // A missing point still yields three numbers, the same as a real point at the origin. A caller
    // can tell them apart only by the point count.
    EXPECT_EQ(Numbers(Id::getCurvePoint, {o, 0.0f, 2.0f}, 3), (Values{0, 0, 0}));
    // The last valid index does write, which shows that the setter works and that the index alone
    // stopped the call above.
    Call(Id::setCurvePoint, {o, 0.0f, 1.0f, 7.0f, 8.0f, 9.0f});
    EXPECT_EQ(Numbers(Id::getCurvePoint, {o, 0.0f, 1.0f}, 3), (Values{7, 8, 9}));

    // Must stay without the shape type. addCurve is therefore not called on it, since that would
    // turn it into a shape, as the first test shows.
    Object *plain = AddObject();
    struct Case
    {
        char const *sWhat;
        Record oObject;
        // The shape in o has one curve, so 1 is the first index past the end. The last three cases
        // use 0, a valid index, so only the object record is at fault there.
        float fCurve;
    } const cases[] = {
        {"curve at the count", o, 1},
        {"negative curve", o, -1},
        {"no object", HandleRecord(0), 0},
        {"not a shape", H(plain), 0},
        {"number, not a handle", Record(1.0f), 0},
    };
    // The zero returned by a setter is a count of results, not a failure code, so a refused call
    // looks like a successful one. That nothing was changed is proved by the checks on o after the
    // loop.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        // Setters write no results.
        EXPECT_EQ(Call(Id::addCurvePoint, {c.oObject, c.fCurve, 5.0f, 5.0f, 5.0f}), 0);
        // Point 0 exists in curve 0 and holds other values than 5, so a write that landed on the
        // wrong curve would show up afterwards.
        EXPECT_EQ(Call(Id::setCurvePoint, {c.oObject, c.fCurve, 0.0f, 5.0f, 5.0f, 5.0f}), 0);
        EXPECT_EQ(Call(Id::removeCurvePoint, {c.oObject, c.fCurve, 0.0f}), 0);
        EXPECT_EQ(Call(Id::setCurveStartColor, {c.oObject, c.fCurve, 0.0f, 0.0f, 0.0f}), 0);
        EXPECT_EQ(Call(Id::setCurveEndColor, {c.oObject, c.fCurve, 0.0f, 0.0f, 0.0f}), 0);
        EXPECT_EQ(Call(Id::setCurveStartOpacity, {c.oObject, c.fCurve, 0.0f}), 0);
        EXPECT_EQ(Call(Id::setCurveEndOpacity, {c.oObject, c.fCurve, 0.0f}), 0);
        EXPECT_EQ(Call(Id::removeCurve, {c.oObject, c.fCurve}), 0);
        EXPECT_EQ(Number(Id::getCurvePointCount, {c.oObject, c.fCurve}), 0.0f);
        EXPECT_EQ(Numbers(Id::getCurvePoint, {c.oObject, c.fCurve, 0.0f}, 3), (Values{0, 0, 0}));
        // Black here differs from the white that a real new curve gives, so these zeros do not
        // come from a default curve.
        EXPECT_EQ(Numbers(Id::getCurveStartColor, {c.oObject, c.fCurve}, 3), (Values{0, 0, 0}));
        EXPECT_EQ(Numbers(Id::evaluateCurve, {c.oObject, c.fCurve, 0.5f}, 7), (Values{0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Number(Id::getCurveLength, {c.oObject, c.fCurve}), 0.0f);
    }
    // The shape that the loop aimed at must be as before: one curve, two points, the first point
    // still (1, 2, 3) and the start colour still white although the loop tried to set black.
    EXPECT_EQ(Number(Id::getCurveCount, {o}), 1.0f);
    EXPECT_EQ(Number(Id::getCurvePointCount, {o, 0.0f}), 2.0f);
    EXPECT_EQ(Numbers(Id::getCurvePoint, {o, 0.0f, 0.0f}, 3), (Values{1, 2, 3}));
    EXPECT_EQ(Numbers(Id::getCurveStartColor, {o, 0.0f}, 3), (Values{1, 1, 1}));
    EXPECT_FALSE(Flag(Id::addCurve, {HandleRecord(0), 0.0f}));

    // Removing a point moves the later ones down: (7, 8, 9) was at index 1 and is now at 0.
    Call(Id::removeCurvePoint, {o, 0.0f, 0.0f});
    EXPECT_EQ(Numbers(Id::getCurvePoint, {o, 0.0f, 0.0f}, 3), (Values{7, 8, 9}));
    // With its only curve gone, index 0 is itself at the count and evaluates to zeros like the
    // other bad indexes.
    Call(Id::removeCurve, {o, 0.0f});
    EXPECT_EQ(Number(Id::getCurveCount, {o}), 0.0f);
    EXPECT_EQ(Numbers(Id::evaluateCurve, {o, 0.0f, 0.5f}, 7), (Values{0, 0, 0, 0, 0, 0, 0}));
}

// ---- Vertex colours ------------------------------------------------------------

// The colour bytes of a shape's subset 0 buffer.
class NativeVertexColourTest : public NativeMeshFixture
{
protected:
    // Reads the buffer's system memory directly, without a plug-in lock, so tests can compare it
    // while it is locked or unlocked. The shape must already have a mesh instance, and its subset
    // 0 must have four vertices: 4 * 4 bytes are 16.
    static std::vector<uint8_t> Bytes(Object *shape)
    {
        GFXVertexBuffer *colours = shape->GetShapeAttributes()->GetMeshInstance()->GetColorVB(0);
        // An empty vector differs from the 16 bytes a test expects, so a missing buffer fails the
        // comparison instead of being dereferenced.
        if (colours == nullptr)
            return {};
        return std::vector<uint8_t>(colours->GetSystemData(), colours->GetSystemData() + 16);
    }
};

// Colours one by one through the lock, components by their low 8 bits;
// reads outside the lock give nils.
TEST_F(NativeVertexColourTest, ColoursAreWrittenAndReadThroughTheLock)
{
    Object *shape = SquareShape(Vector3(0, 0, 0));
    Record const o = H(shape);
    // Before the buffer is created the count is 0, although the subset has vertices, and a lock is
    // refused. Creating it gives one colour per vertex, four for the square.
    EXPECT_EQ(Number(Id::getMeshSubsetVertexColorCount, {o, 0.0f}), 0.0f);
    EXPECT_FALSE(Flag(Id::lockMeshSubsetVertexColorBuffer, {o, 0.0f, kReadWrite}));
    ASSERT_TRUE(Flag(Id::createMeshSubsetVertexColorBuffer, {o, 0.0f}));
    EXPECT_FALSE(Flag(Id::createMeshSubsetVertexColorBuffer, {o, 1.0f}));
    EXPECT_EQ(Number(Id::getMeshSubsetVertexColorCount, {o, 0.0f}), 4.0f);

    // Unlocked: four nils, written over whatever the caller's four records
    // held.
    Record const read[] = {o, Record(0.0f), Record(0.0f)};
    // Filled with 7 beforehand, so that nils afterwards prove the function wrote all four records.
    // pCall is used directly because it takes the caller's own result array; its 3 is the number
    // of arguments.
    Record filled[4] = {Record(7.0f), Record(7.0f), Record(7.0f), Record(7.0f)};
    EXPECT_EQ(pCall(Id::getMeshSubsetVertexColor, 3, read, filled), 4);
    for (Record const &r : filled)
        EXPECT_TRUE(r.IsNil());
    // The lock mode is the low 8 bits of the argument: 257 reads only.
    GFXVertexBuffer const *colours = shape->GetShapeAttributes()->GetMeshInstance()->GetColorVB(0);
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {o, 0.0f, 257.0f}));
    EXPECT_TRUE(colours->IsLockedForReading());
    EXPECT_FALSE(colours->IsLockedForWriting());
    EXPECT_EQ(Call(Id::unlockMeshSubsetVertexColorBuffer, {o, 0.0f}), 0);
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {o, 0.0f, kReadWrite}));
    // After the shape and subset come the vertex index, then red, green, blue and alpha as numbers
    // from 0 to 255.
    Call(Id::setMeshSubsetVertexColor, {o, 0.0f, 3.0f, 255.0f, 128.0f, 0.0f, 255.0f});
    // Components are cut to whole numbers and wrap at 256: 256 gives 0, -1 gives 255, 12.9 gives
    // 12 and 300 gives 300 - 256 = 44.
    Call(Id::setMeshSubsetVertexColor, {o, 0.0f, 1.0f, 256.0f, -1.0f, 12.9f, 300.0f});
    Call(Id::setMeshSubsetVertexColor, {o, 0.0f, 4.0f, 9.0f, 9.0f, 9.0f, 9.0f});
    EXPECT_EQ(Numbers(Id::getMeshSubsetVertexColor, {o, 0.0f, 3.0f}, 4), (Values{255, 128, 0, 255}));
    EXPECT_EQ(Numbers(Id::getMeshSubsetVertexColor, {o, 0.0f, 1.0f}, 4), (Values{0, 255, 12, 44}));
    // Vertex 4 is one past the last. The read still writes four results, but as nils, so it cannot
    // be mistaken for a black colour.
    EXPECT_EQ(Call(Id::getMeshSubsetVertexColor, {o, 0.0f, 4.0f}), 4);
    EXPECT_TRUE(aResults[0].IsNil() && aResults[3].IsNil());
    Call(Id::unlockMeshSubsetVertexColorBuffer, {o, 0.0f});

    EXPECT_FALSE(Flag(Id::isMeshSubsetVertexColorBufferDynamic, {o, 0.0f}));
    Call(Id::setMeshSubsetVertexColorBufferDynamic, {o, 0.0f, true});
    EXPECT_TRUE(Flag(Id::isMeshSubsetVertexColorBufferDynamic, {o, 0.0f}));
    // A subset index that does not exist must leave subset 0's buffer in place, hence the count of
    // 4 afterwards.
    Call(Id::destroyMeshSubsetVertexColorBuffer, {o, 7.0f});
    EXPECT_EQ(Number(Id::getMeshSubsetVertexColorCount, {o, 0.0f}), 4.0f);
    Call(Id::destroyMeshSubsetVertexColorBuffer, {o, 0.0f});
    EXPECT_EQ(Number(Id::getMeshSubsetVertexColorCount, {o, 0.0f}), 0.0f);
    // The dynamic setting was true until the buffer was destroyed; with no buffer the answer is
    // false.
    EXPECT_FALSE(Flag(Id::isMeshSubsetVertexColorBufferDynamic, {o, 0.0f}));
}

// Runs of colours from the plug-in's memory: words 0xRRGGBBAA in host
// order, a stride taken as a multiple of 4 (6 reads words 4 apart, 0 the
// same word every time), stopping at the lock's end; no address, another
// record type or an unlocked buffer write nothing.
TEST_F(NativeVertexColourTest, RunsOfColoursComeFromPluginMemory)
{
    Object *shape = SquareShape(Vector3(0, 0, 0));
    Record const o = H(shape);
    ASSERT_TRUE(Flag(Id::createMeshSubsetVertexColorBuffer, {o, 0.0f}));
    uint32_t const words[6] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x01020304u, 0x05060708u};
    // The record carries the bare address, so words has to outlive the calls. The cast only meets
    // the record's void pointer type.
    Record const source(static_cast<void *>(const_cast<uint32_t *>(words)));

    // After the subset come the first vertex, the count, the stride in bytes and the source
    // address. The 16 zero bytes also show that a new buffer starts cleared.
    Call(Id::setMeshSubsetVertexColors, {o, 0.0f, 0.0f, 4.0f, 4.0f, source});
    EXPECT_EQ(Bytes(shape), std::vector<uint8_t>(16, 0)) << "unlocked";
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {o, 0.0f, 2.0f}));
    // A number instead of an address, a null address and a wrong subset are tried in turn. One
    // comparison covers them, as a write by one of them would leave nonzero bytes or crash.
    Call(Id::setMeshSubsetVertexColors, {o, 0.0f, 0.0f, 4.0f, 4.0f, Record(1.0f)});
    Call(Id::setMeshSubsetVertexColors, {o, 0.0f, 0.0f, 4.0f, 4.0f, Record(static_cast<void *>(nullptr))});
    Call(Id::setMeshSubsetVertexColors, {o, 1.0f, 0.0f, 4.0f, 4.0f, source});
    EXPECT_EQ(Bytes(shape), std::vector<uint8_t>(16, 0)) << "refused";

    struct Case
    {
        char const *sWhat;
        float fFirst, fCount, fStride;
        // The whole buffer after the call, so vertices the run must not touch are checked as zeros
        // too. In the stride 8 case, vertices 1, 2 and 3 take words 0, 2 and 4.
        std::vector<uint8_t> aExpected;
    } const cases[] = {
        {"stride 6 reads words 4 apart",
         0,
         4,
         6,
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}},
        {"stride 8 skips every other word",
         1,
         3,
         8,
         {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x99, 0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03, 0x04}},
        {"a count of 2 writes two",
         0,
         2,
         4,
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stride 0 repeats the first word",
         0,
         4,
         0,
         {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44}},
        {"a run past the lock stops at its end",
         2,
         6,
         4,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"a first vertex past the lock writes nothing", 4, 2, 4, std::vector<uint8_t>(16, 0)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        uint32_t clear = 0;
        // Clears all four vertices by repeating one zero word with stride 0. Without this, colours
        // from the previous case would remain in vertices the next one skips; the assertion after
        // it makes sure the clearing worked.
        Call(Id::setMeshSubsetVertexColors, {o, 0.0f, 0.0f, 4.0f, 0.0f, Record(static_cast<void *>(&clear))});
        ASSERT_EQ(Bytes(shape), std::vector<uint8_t>(16, 0));
        // A run cut short reports nothing. With first vertex 2 and count 6, only vertices 2 and 3
        // are written and the call still returns 0 results.
        EXPECT_EQ(Call(Id::setMeshSubsetVertexColors, {o, 0.0f, c.fFirst, c.fCount, c.fStride, source}), 0);
        EXPECT_EQ(Bytes(shape), c.aExpected);
    }
    Call(Id::unlockMeshSubsetVertexColorBuffer, {o, 0.0f});
}

// For a pre-lit receiver, colours computed from the scene are the
// material's emissive colour (its ambient being black, no lights): not
// black. Without a buffer, or for another subset, the result is false.
TEST_F(NativeVertexColourTest, ComputedColoursOfAPreLitReceiverAreNotBlack)
{
    Object *shape = SquareShape(Vector3(0, 0, 0));
    Record const o = H(shape);
    auto *material = static_cast<GFXMaterial *>(
        pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
    ASSERT_NE(material, nullptr);
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x336699FFu));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetPreLightingReceiver(true);
    shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
    // Gives up the test's own reference only after the mesh instance has been given the material,
    // which is still needed by the computation below.
    material->Release();

    // Has to run before the buffer is created, as it tests the refusal for a missing one. The two
    // calls after the creation fail for a wrong subset and for an object that is no shape.
    EXPECT_FALSE(Flag(Id::computeMeshSubsetVertexColors, {o, 0.0f}));
    ASSERT_TRUE(Flag(Id::createMeshSubsetVertexColorBuffer, {o, 0.0f}));
    EXPECT_FALSE(Flag(Id::computeMeshSubsetVertexColors, {o, 1.0f}));
    EXPECT_FALSE(Flag(Id::computeMeshSubsetVertexColors, {H(AddObject()), 0.0f}));
    EXPECT_TRUE(Flag(Id::computeMeshSubsetVertexColors, {o, 0.0f}));
    // The computation ran without a lock held by the test; the lock is taken now, for reading,
    // because the getter answers nils without one.
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {o, 0.0f, 1.0f}));
    for (float v = 0; v < 4; ++v) {
        std::vector<float> const rgba = Numbers(Id::getMeshSubsetVertexColor, {o, 0.0f, v}, 4);
        ASSERT_EQ(rgba.size(), 4u);
        // Red, green and blue must equal the bytes of the emissive 0x336699FF. Alpha is left out
        // of the comparison.
        EXPECT_EQ((Values{rgba[0], rgba[1], rgba[2]}), (Values{0x33, 0x66, 0x99})) << v;
    }
    Call(Id::unlockMeshSubsetVertexColorBuffer, {o, 0.0f});
}

// ---- Drawn colours on Mesa -------------------------------------------------------

class NativeVertexColourDrawTest : public NativeMeshDrawFixture
{
protected:
    // A square shape wearing the red material.
    Object *RedSquare(Vector3 const &at)
    {
        // Both squares get the same material object, so a difference between their drawn colours
        // can come only from their own colour buffers.
        Object *shape = SquareShape(at);
        shape->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        return shape;
    }
    void ExpectSquare(Vector3 const &centre, uint32_t inside)
    {
        // Samples the centre and two opposite corners, so a vertex left in its old colour near one
        // of them would show. With centres at x = -1.5 and 1.5 the samples come no closer than x =
        // -0.7 and 0.7, so neither square is read for the other.
        for (Vector3 const &d : {Vector3(0, 0, 0), Vector3(-0.8f, -0.8f, 0), Vector3(0.8f, 0.8f, 0)})
            EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(centre + d), inside)) << d.x << ", " << d.y;
    }
};

// Two shapes show one mesh with a red pre-lit material; colours written
// one by one into one shape's buffer, and as a strided run into the
// other's, change each one's drawn colour.
TEST_F(NativeVertexColourDrawTest, ColoursWrittenWithAndWithoutAStrideChangeTheDrawnColours)
{
    // Set before both frames. The first frame has no colour buffers and must show the material's
    // red, which ties the later change to the buffers alone.
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
    Vector3 const left(-1.5f, 0, 0);
    Vector3 const right(1.5f, 0, 0);
    Record const a = H(RedSquare(left));
    Record const b = H(RedSquare(right));
    Draw();
    ExpectSquare(left, kNativeMeshRed);
    ExpectSquare(right, kNativeMeshRed);

    ASSERT_TRUE(Flag(Id::createMeshSubsetVertexColorBuffer, {a, 0.0f}));
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {a, 0.0f, 2.0f}));
    // Writes opaque green to the four vertices, one call for each.
    for (float v = 0; v < 4; ++v)
        Call(Id::setMeshSubsetVertexColor, {a, 0.0f, v, 0.0f, 255.0f, 0.0f, 255.0f});
    Call(Id::unlockMeshSubsetVertexColorBuffer, {a, 0.0f});

    // Blue words 12 bytes apart, among others the stride skips.
    uint32_t const words[12] = {0x0000FFFFu, 1, 2, 0x0000FFFFu, 3, 4, 0x0000FFFFu, 5, 6, 0x0000FFFFu, 7, 8};
    // Stride 12 is three words, so vertices 0 to 3 take words 0, 3, 6 and 9, the blue ones.
    // Reading a word in between, such as 1 or 2, would give nearly black with almost no alpha.
    ASSERT_TRUE(Flag(Id::createMeshSubsetVertexColorBuffer, {b, 0.0f}));
    ASSERT_TRUE(Flag(Id::lockMeshSubsetVertexColorBuffer, {b, 0.0f, 2.0f}));
    Call(Id::setMeshSubsetVertexColors,
         {b, 0.0f, 0.0f, 4.0f, 12.0f, Record(static_cast<void *>(const_cast<uint32_t *>(words)))});
    Call(Id::unlockMeshSubsetVertexColorBuffer, {b, 0.0f});
    // Both buffers are unlocked before this second frame. Left must be green and right blue, so
    // the colours belong to each shape and not to the mesh they share.
    Draw();
    ExpectSquare(left, 0x00FF00FFu);
    ExpectSquare(right, 0x0000FFFFu);
}

} // namespace AINativeAPI_ShapeCurveTests
