/*
 * Builds level and car files as bytes in memory, reads them back through LevelFile or CarFile, and
 * compares the parsed data, log lines and engine calls with fixed expectations. The fixture swaps
 * the engine's error log and mesh functions for recorders that append text to lists, so a test can
 * check both the order and the arguments of the calls. These lists are shared by the whole
 * process, so they have to be emptied before a new case is judged. The failure tests mostly start
 * from a readable file and spoil one thing in it, so that the expected result can be tied to that
 * one change.
 */
#include "CarkitWriter.h"
#include "KessumTestSupport.h"
#include "platform/physkit/Warning.h"
#include "plugin/carkit/CarFile.h"
#include "plugin/carkit/LevelFile.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace CarkitFileTests {

using CarkitWriter::Level;
using KessumTestSupport::Engine;
using KessumTestSupport::Text;

// The list lives in a function-local static because the recorders are lambdas without captures and
// have no fixture object to reach. It keeps its contents between tests until someone clears it.
std::vector<std::string> &MeshCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The arguments of a recorded call as text: handles as "h", numbers as %g.
std::string Arguments(int n, KVRX::AIVariable const *a)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char number[32];
        if (a[i].IsNumber())
            snprintf(number, sizeof(number), "%g", double(a[i].GetNumberValue()));
        // The comma goes in front of each argument but the first, so a handle, 0 and 2 become
        // "h,0,2". With %g a float 1.0 and an integer 1 give the same text, and a handle's value
        // is lost, so expectations can't tell one handle from another.
        s += (i > 0 ? "," : "") + std::string(a[i].IsHandle()    ? "h"
                                              : a[i].IsBoolean() ? (a[i].GetBooleanValue() ? "true" : "false")
                                                                 : number);
    }
    return s;
}

// A macro, since the function's name has to become both the member to assign and the text to
// record. The literal passed as result is pasted into the lambda, which therefore needs no
// capture. Where it is true, the recorder hands back a made-up non-null handle and returns 1, the
// number of results; otherwise it returns 0.
#define CARKIT_RECORD(member, result)                                                                        \
    api->member = [](int n, KVRX::AIVariable const *a, KVRX::AIVariable *r) {                                \
        MeshCalls().push_back(std::string(#member) + "(" + Arguments(n, a) + ")");                           \
        if (result)                                                                                          \
            r[0].SetHandleValue(reinterpret_cast<void *>(uintptr_t(7)));                                     \
        return result ? 1 : 0;                                                                               \
    }

// Holds the LevelFile under test and installs fresh recorders for each test. The car tests use the
// same fixture for its log, with their own CarFile.
class CarkitFile : public KessumTestSupport::KessumTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so whatever it puts into the same API slots is replaced by
        // the recorders below and not the other way round.
        KessumTest::SetUp();
        // Calls recorded by an earlier test in the same process would otherwise still be in the
        // list and break the exact comparisons.
        MeshCalls().clear();
        KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
        // Errors go into the engine log with the prefix "E ", while the warnings the tests expect
        // there start with "W ". One list thus keeps both kinds in the order they came.
        api->log_error = [](int, KVRX::AIVariable const *a, KVRX::AIVariable *) {
            Engine().aLog.push_back("E " + Text(a[0]));
            return 0;
        };
        CARKIT_RECORD(shape_createRuntimeMesh, false);
        // The one recorder that returns a value: the caller needs a mesh handle to pass to the
        // mesh functions that follow.
        CARKIT_RECORD(shape_getMesh, true);
        CARKIT_RECORD(mesh_addSubset, false);
        CARKIT_RECORD(mesh_createSubsetVertexBuffer, false);
        CARKIT_RECORD(mesh_createSubsetIndexBuffer, false);
        CARKIT_RECORD(mesh_lockSubsetVertexBuffer, false);
        CARKIT_RECORD(mesh_lockSubsetIndexBuffer, false);
        CARKIT_RECORD(mesh_setSubsetVertexPosition, false);
        CARKIT_RECORD(mesh_setSubsetVertexTexCoord, false);
        CARKIT_RECORD(mesh_setSubsetIndexValue, false);
        CARKIT_RECORD(mesh_unlockSubsetVertexBuffer, false);
        CARKIT_RECORD(mesh_unlockSubsetIndexBuffer, false);
        CARKIT_RECORD(mesh_computeSubsetVertexNormals, false);
        CARKIT_RECORD(mesh_updateBoundingVolumes, false);
    }

    // The bytes need a named variable because ReadBytes takes a non-const reference, which can't
    // bind to the temporary from Write(). Leaving out visual passes a default-constructed
    // variable, which stands for no visual object.
    LevelFile::Result Read(Level const &level, KVRX::AIVariable visual = KVRX::AIVariable())
    {
        std::vector<uint8_t> bytes = level.Write();
        return ReadBytes(bytes, visual);
    }
    LevelFile::Result ReadBytes(std::vector<uint8_t> &bytes, KVRX::AIVariable visual = KVRX::AIVariable())
    {
        // The file is closed before the result is returned, so everything the tests later ask of
        // oLevel has to work without it.
        FILE *file = CarkitWriter::Open(bytes);
        LevelFile::Result const result = oLevel.Read(file, visual);
        fclose(file);
        return result;
    }
    std::vector<std::string> const &Log() const { return Engine().aLog; }

    // Reused when a test reads more than once, so each load has to replace what the previous one
    // left behind.
    LevelFile oLevel;
};

TEST_F(CarkitFile, FlatLevelGivesCheckpointsAndCollisionPolygons)
{
    Level level;
    // Each checkpoint is the id, three angles in radians, then x, y and z.
    level.checkpoints = {{5, 3.14159f / 2, 3.14159f / 4, -3.14159f, 1, 2, 3}, {-2, 0, 0, 0, 7, 8, 9}};
    level.colVertices = {-10, 0, -10, -10, 0, 10, 10, 0, 10, 10, 0, -10, 0, 0, 0};
    level.polygons = {
        {0x8000003, {0, 1, 2, 3}}, // checkpoint polygon: kept with its 28 bits
        {0x2000001, {0, 1, 2}},    // skip bit: read and dropped
        {1, {0, 1}},               // two sides: dropped
        {0xf0000002, {0, 2, 1}},   // high bits cut
        {3, {0, 4, 2}},            // a line through the centre: no area
    };
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    EXPECT_TRUE(Log().empty()) << Log()[0];

    auto const &checkpoints = oLevel.GetCheckpoints();
    // Three for two written: a default checkpoint with id 0 at height 4 comes first, so the file's
    // own start at index 1.
    ASSERT_EQ(checkpoints.size(), 3u);
    EXPECT_EQ(checkpoints[0].id, 0);
    EXPECT_EQ(checkpoints[0].y, 4.0f);
    EXPECT_EQ(checkpoints[0].x + checkpoints[0].z + checkpoints[0].rx + checkpoints[0].ry + checkpoints[0].rz,
              0.0f);
    EXPECT_EQ(checkpoints[1].id, 5);
    EXPECT_NEAR(checkpoints[1].rx, 90.0f, 1e-4);
    // The second angle changes its sign on the way in: pi/4 becomes -45, while the first and third
    // keep theirs.
    EXPECT_NEAR(checkpoints[1].ry, -45.0f, 1e-4);
    // The tolerance is tight enough to fix the constant used for the conversion. Turned into
    // degrees with a full-precision pi, -3.14159 gives about -179.99985, which is off by 1.5e-4
    // and fails; dividing by the same shortened 3.14159 gives -180.
    EXPECT_NEAR(checkpoints[1].rz, -180.0f, 1e-4);
    EXPECT_EQ(checkpoints[1].x, 1.0f);
    EXPECT_EQ(checkpoints[1].y, 2.0f);
    EXPECT_EQ(checkpoints[1].z, 3.0f);
    EXPECT_EQ(checkpoints[2].id, -2);
    EXPECT_EQ(checkpoints[2].z, 9.0f);

    PK::CollisionObjectAABBMesh const *mesh = oLevel.GetCollisionMesh();
    ASSERT_NE(mesh, nullptr);
    // Vertex 4 is used only by the polygon without area, yet it stays in the mesh: dropping
    // polygons doesn't compact the vertices.
    EXPECT_EQ(mesh->GetVertices().size(), 5u);
    // The four-sided polygon splits into two triangles and the one with the cut bits gives one;
    // the other three polygons give none. Both halves of the first carry its attribute, and
    // 0xf0000002 reduced to its low 28 bits is 2.
    ASSERT_EQ(mesh->GetTriangleCount(), 3u);
    EXPECT_EQ(mesh->GetTriangleAttribute(0), 0x8000003u);
    EXPECT_EQ(mesh->GetTriangleAttribute(1), 0x8000003u);
    EXPECT_EQ(mesh->GetTriangleAttribute(2), 2u);
    EXPECT_TRUE(MeshCalls().empty());
}

TEST_F(CarkitFile, NoCheckpointsGiveTheDefaultOneAlone)
{
    Level level;
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    ASSERT_EQ(oLevel.GetCheckpoints().size(), 1u);
    EXPECT_EQ(oLevel.GetCheckpoints()[0].y, 4.0f);
}

// Polygons of no side are the smallest records (5 bytes): a file made of
// them only is still whole.
TEST_F(CarkitFile, PolygonsWithoutSidesAreConsumed)
{
    Level level;
    level.colVertices = {0, 0, 0};
    // Twenty of them: more than the 5-byte bound would allow with one more byte each.
    level.polygons.assign(20, {1, {}});
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    // The mesh is dereferenced here, so a level without usable polygons still has to produce a
    // mesh object, just an empty one.
    EXPECT_EQ(oLevel.GetCollisionMesh()->GetTriangleCount(), 0u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(CarkitFile, CountedStringsArePaddedToFourBytes)
{
    // The lengths cover every remainder of a division by four, plus the empty string, and the
    // second visual string is one longer each time. A wrong padding would shift all that follows,
    // which is why the checks look at the checkpoint and the ground stored in later chunks.
    for (std::string text : {"", "a", "ab", "abc", "abcd", "abcde", "abcdefgh"}) {
        Engine().aLog.clear();
        Level level;
        level.sky = text;
        level.visStrings = {text, text + "x"};
        level.checkpoints = {{9, 0, 0, 0, 0, 0, 0}};
        level.FlatGround(5);
        ASSERT_EQ(Read(level), LevelFile::Result::kOk) << text;
        EXPECT_TRUE(Log().empty()) << text;
        // The last checkpoint is the one from the file, as the default takes the first place.
        EXPECT_EQ(oLevel.GetCheckpoints().back().id, 9) << text;
        EXPECT_EQ(oLevel.GetCollisionMesh()->GetTriangleCount(), 2u) << text;
    }
}

TEST_F(CarkitFile, WrongChunkTagsWarnPerByteAndReadingGoesOn)
{
    Level level;
    // "SKX!" differs from "SKY " in two bytes and so gives two warnings, "CHCX" from "CHCK" in
    // one. A wrong tag doesn't fail the load: the chunk's contents are still read as if the tag
    // were right.
    level.tags[0] = "SKX!";
    level.tags[2] = "CHCX";
    level.FlatGround(5);
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    std::vector<std::string> const expected = {"W KM: Vornak: wrong chunk read; expecting SKY ",
                                               "W KM: Vornak: wrong chunk read; expecting SKY ",
                                               "W KM: Vornak: wrong chunk read; expecting CHCK"};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(oLevel.GetCollisionMesh()->GetTriangleCount(), 2u);
}

TEST_F(CarkitFile, VisualChunkFillsARuntimeMeshOfTheVisualObject)
{
    Level level;
    level.visFlags = 6; // both optional vertex fields present and dropped
    level.visStrings = {"texture"};
    level.visVertices = {{1, 2, 3, 0.5f, 0.25f}, {4, 5, 6, 1, 0}};
    // Only the first buffer reaches the mesh, as its three indices; the second is read and
    // dropped.
    level.visBuffers = {{1, 0, 1}, {0}};
    level.FlatGround(5);
    // The handle is an arbitrary non-null pointer. The recorders never follow it, they print it as
    // "h".
    ASSERT_EQ(Read(level, KVRX::AIVariable(reinterpret_cast<void *>(uintptr_t(3)))), LevelFile::Result::kOk);
    std::vector<std::string> const expected = {
        "shape_createRuntimeMesh(h,false)",
        "shape_getMesh(h)",
        "mesh_addSubset(h)",
        "mesh_createSubsetVertexBuffer(h,0,2)",
        "mesh_createSubsetIndexBuffer(h,0,0,3)",
        "mesh_lockSubsetVertexBuffer(h,0,2)",
        "mesh_lockSubsetIndexBuffer(h,0,0,2)",
        "mesh_setSubsetVertexPosition(h,0,0,1,2,3)",
        "mesh_setSubsetVertexTexCoord(h,0,0,0,0.5,0.25)",
        "mesh_setSubsetVertexPosition(h,0,1,4,5,6)",
        "mesh_setSubsetVertexTexCoord(h,0,1,0,1,0)",
        "mesh_setSubsetIndexValue(h,0,0,0,1)",
        "mesh_setSubsetIndexValue(h,0,0,1,0)",
        "mesh_setSubsetIndexValue(h,0,0,2,1)",
        "mesh_unlockSubsetVertexBuffer(h,0)",
        "mesh_unlockSubsetIndexBuffer(h,0,0)",
        "mesh_computeSubsetVertexNormals(h,0,0)",
        "mesh_updateBoundingVolumes(h)",
    };
    // Comparing whole lists fixes the order as well: the buffers are created before they are
    // locked, filled while locked, and unlocked before the normals and bounding volumes are
    // computed.
    EXPECT_EQ(MeshCalls(), expected);
    EXPECT_EQ(oLevel.GetCollisionMesh()->GetTriangleCount(), 2u);

    // Without a visual object the chunk is passed over.
    MeshCalls().clear();
    // The same bytes without a visual object: no mesh call is made, but the visual chunk must
    // still be consumed exactly, or the ground behind it would not come out as two triangles.
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    EXPECT_TRUE(MeshCalls().empty());
    EXPECT_EQ(oLevel.GetCollisionMesh()->GetTriangleCount(), 2u);
}

TEST_F(CarkitFile, OctreeNodesAndColourLookup)
{
    Level level;
    level.octreeDepth = 2;
    level.octreeBox[0] = level.octreeBox[1] = level.octreeBox[2] = 0;
    level.octreeBox[3] = level.octreeBox[4] = level.octreeBox[5] = 8;
    // Root: children 0 and 7; child 0 has no children (depth 1, mask 0);
    // child 7 has child 3 (upper x and y, lower z), a leaf with no byte.
    level.octreeMasks = {0x81, 0x00, 0x08};
    // Values: root, child 0, child 7, child 7's child 3.
    level.octreeValues = {0x00, 0x07, 0xC0, 0x3F};
    ASSERT_EQ(Read(level), LevelFile::Result::kOk);
    ASSERT_EQ(oLevel.GetOctree().GetNodes().size(), 4u);
    struct Case
    {
        PK::Vector3 point;
        float r, g, b;
    };
    // A lookup goes down as long as the octant holding the point exists, then takes the colour of
    // the last node reached. For (7, 7, 5) the root's centre 4 leads to child 7, which spans 4 to
    // 8; its centre 6 puts x and y above and z below, which is child 3. At (7, 7, 7) octant 7 is
    // missing there, so child 7's own colour is used.
    Case const cases[] = {
        {{1, 1, 1}, 224 / 255.0f, 0, 0},            // child 0: red 7 << 5
        {{7, 7, 7}, 0, 0, 192 / 255.0f},            // child 7 (its octant 7 is empty)
        {{7, 7, 5}, 224 / 255.0f, 224 / 255.0f, 0}, // child 7's child 3
        {{7, 1, 1}, 0, 0, 0},                       // root: octant 1 is empty
        {{4, 4, 4}, 224 / 255.0f, 0, 0},            // the centre is in the lower halves
    };
    for (Case const &c : cases) {
        PK::Vector3 const colour = oLevel.GetOctree().Lookup(c.point);
        EXPECT_FLOAT_EQ(colour.x, c.r) << &c - cases;
        EXPECT_FLOAT_EQ(colour.y, c.g) << &c - cases;
        EXPECT_FLOAT_EQ(colour.z, c.b) << &c - cases;
    }
}

TEST_F(CarkitFile, EveryTruncationFailsTheLoad)
{
    // The level puts something into the octree, checkpoint, visual and collision data, so the cuts
    // fall inside records of each kind and not just between empty chunks.
    Level level;
    level.octreeDepth = 1;
    level.octreeMasks = {0x01};
    level.octreeValues = {1, 2};
    level.checkpoints = {{1, 0, 0, 0, 1, 2, 3}};
    level.visStrings = {"ab"};
    level.visVertices = {{1, 2, 3, 0, 0}};
    level.visBuffers = {{0, 0, 0}};
    level.FlatGround(5);
    std::vector<uint8_t> const whole = level.Write();
    for (size_t size = 0; size < whole.size(); ++size) {
        Engine().aLog.clear();
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        // Read without a visual object, so a cut inside the visual chunk must be noticed even
        // though its contents aren't used.
        ASSERT_EQ(ReadBytes(cut), LevelFile::Result::kCorrupt) << size;
        EXPECT_EQ(oLevel.GetCollisionMesh(), nullptr);
        ASSERT_FALSE(Log().empty()) << size;
    }
    // The uncut bytes must load, which shows that the failures above come from the cut alone. A
    // copy is needed because whole is const and ReadBytes takes a non-const reference.
    std::vector<uint8_t> copy = whole;
    EXPECT_EQ(ReadBytes(copy), LevelFile::Result::kOk);
}

TEST_F(CarkitFile, BrokenLevelsFailWithALogLine)
{
    struct Case
    {
        char const *name;
        // A plain function pointer is enough, as these lambdas capture nothing. They change a
        // level that already has one visual vertex and the flat ground, so index 0 is the only
        // valid visual index.
        void (*bend)(Level &);
        char const *line;
    };
    Case const cases[] = {
        {"visual index past the vertices",
         [](Level &l) {
             l.visBuffers = {{0, 1, 2}};
         },
         "W KM: Vornak: vertex index 1 out of range (1 vertices)"},
        {"dropped buffer's index past the vertices",
         [](Level &l) {
             // Indices of a buffer that will be dropped are range-checked too, even with no visual
             // object given.
             l.visBuffers = {{0}, {5}};
         },
         "W KM: Vornak: vertex index 5 out of range (1 vertices)"},
        {"collision index past the vertices",
         [](Level &l) {
             // The ground has four vertices, so 4 is the first index out of range.
             l.polygons = {{1, {0, 1, 4}}};
         },
         "W KM: Vornak: collision polygon 0 has a vertex index out of range"},
        {"17 index buffers", [](Level &l) { l.visBuffers.assign(17, {}); },
         "E Assert in VornakImpl:*\n\nnumIndexBuffers <= 16"},
        {"32 polygon sides",
         [](Level &l) {
             l.polygons = {{1, std::vector<uint16_t>(32, 0)}};
         },
         "E Assert in VornakImpl:*\n\nnNumSides < 32"},
        {"octree too deep", [](Level &l) { l.octreeDepth = 17; }, "W KM: Vornak: light octree too deep: 17"},
        {"octree larger than the file",
         [](Level &l) {
             l.octreeDepth = 16;
             // Every mask claims eight children, so the tree asks for far more nodes than the file
             // has bytes.
             l.octreeMasks.assign(16, 0xff);
         },
         "W KM: Vornak: light octree larger than its file"},
        {"vertex count past the file", [](Level &l) { l.colVertexCountOverride = 0x40000000; },
         "W KM: Vornak: collision counts larger than the file: 1073741824 1 4"},
        // Vertices the physics kit cannot take.
        {"collision vertex NaN", [](Level &l) { l.colVertices[4] = std::numeric_limits<float>::quiet_NaN(); },
         "W KM: Vornak: collision vertex 1 (-5, nan, 5) is not finite or beyond 1.67772e+07"},
        {"collision vertex inf", [](Level &l) { l.colVertices[9] = -std::numeric_limits<float>::infinity(); },
         "W KM: Vornak: collision vertex 3 (-inf, 0, -5) is not finite or beyond 1.67772e+07"},
        {"collision vertex far away", [](Level &l) { l.colVertices[2] = 2.0e7f; },
         "W KM: Vornak: collision vertex 0 (-5, 0, 2e+07) is not finite or beyond 1.67772e+07"},
    };
    for (Case const &c : cases) {
        Engine().aLog.clear();
        Level level;
        level.visVertices = {{0, 0, 0, 0, 0}};
        level.FlatGround(5);
        // Applied last, so that a case can overwrite the ground and the visual vertex set just
        // above.
        c.bend(level);
        EXPECT_EQ(Read(level), LevelFile::Result::kCorrupt) << c.name;
        EXPECT_EQ(oLevel.GetCollisionMesh(), nullptr) << c.name;
        ASSERT_FALSE(Log().empty()) << c.name;
        std::string const line = c.line;
        // A star stands for text that is not compared, such as what follows the class name in an
        // assert line. The part before it must match at the start of the line and the part after
        // it may be anywhere in it. Only the last log line is looked at, so earlier ones are
        // allowed.
        size_t const star = line.find('*');
        if (star == std::string::npos)
            EXPECT_EQ(Log().back(), line) << c.name;
        else {
            EXPECT_EQ(Log().back().substr(0, star), line.substr(0, star)) << c.name;
            EXPECT_NE(Log().back().find(line.substr(star + 1)), std::string::npos) << c.name;
        }
    }
}

TEST_F(CarkitFile, WrongVersionIsReported)
{
    Level level;
    level.version = 2;
    EXPECT_EQ(Read(level), LevelFile::Result::kWrongVersion);
    // The version found stays readable after the refusal, so a caller can report it.
    EXPECT_EQ(oLevel.GetVersion(), 2u);
}

// Version 1 is the one CarFile accepts; the parameter lets a test write another.
std::vector<uint8_t> CarBytes(uint32_t version = 1)
{
    CarkitWriter::Car car;
    car.version = version;
    return car.Write();
}

TEST_F(CarkitFile, CarFileFillsTheTemplateAtHalfScale)
{
    std::vector<uint8_t> bytes = CarBytes();
    // Fixes the size of a car file, on which the cut sizes in BrokenCarFilesFail rely: 99 is one
    // byte short.
    ASSERT_EQ(bytes.size(), 100u);
    FILE *file = CarkitWriter::Open(bytes);
    PK::CarTemplate car;
    CarFile reader;
    ASSERT_EQ(reader.Read(file, car), CarFile::Result::kOk);
    fclose(file);
    EXPECT_EQ(reader.GetWheel(0).radius, 1.0f);
    EXPECT_EQ(car.GetMass(), 1500.0f);
    ASSERT_NE(car.GetBox(), nullptr);
    EXPECT_FLOAT_EQ(car.GetBox()->GetCentre().y, 0.5f);
    EXPECT_FLOAT_EQ(car.GetBox()->GetCentre().z, 0.1f);
    EXPECT_FLOAT_EQ(car.GetBox()->GetHalfSize().x, 1.5f);
    EXPECT_FLOAT_EQ(car.GetBox()->GetHalfSize().y, 0.7f);
    EXPECT_FLOAT_EQ(car.GetBox()->GetHalfSize().z, 4.0f);
    struct Wheel
    {
        float radius, x, startY, endY, z;
        uint32_t flags;
    };
    Wheel const expected[4] = {{1.0f, 0.8f, 1.2f, -0.5f, 1.4f, 1},
                               {0.4f, -0.8f, 1.2f, -0.5f, 1.4f, 1},
                               {0.45f, 0.8f, 1.3f, -0.4f, -1.2f, 6},
                               {0.45f, -0.8f, 1.3f, -0.4f, -1.2f, 6}};
    ASSERT_EQ(car.GetWheels().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        PK::CarTemplate::Wheel const &w = car.GetWheels()[size_t(i)];
        EXPECT_FLOAT_EQ(w.radius, expected[i].radius) << i;
        EXPECT_FLOAT_EQ(w.start.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(w.end.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(w.start.y, expected[i].startY) << i;
        EXPECT_FLOAT_EQ(w.end.y, expected[i].endY) << i;
        EXPECT_FLOAT_EQ(w.start.z, expected[i].z) << i;
        EXPECT_EQ(w.flags, expected[i].flags) << i;
        EXPECT_EQ(w.spring, 80000.0f);
        EXPECT_EQ(w.damping, 9000.0f);
    }
    auto const &lines =
        static_cast<PK::CollisionObjectLineList const &>(*car.GetCollisionObject().GetParts()[0]);
    ASSERT_EQ(lines.GetLines().size(), 4u);
    EXPECT_FLOAT_EQ(lines.GetLines()[2].start.y, 1.3f);
}

TEST_F(CarkitFile, BrokenCarFilesFail)
{
    std::vector<uint8_t> wrong = CarBytes(3);
    FILE *file = CarkitWriter::Open(wrong);
    PK::CarTemplate car;
    CarFile reader;
    EXPECT_EQ(reader.Read(file, car), CarFile::Result::kWrongVersion);
    fclose(file);
    for (size_t size : {0u, 7u, 8u, 50u, 99u}) {
        Engine().aLog.clear();
        std::vector<uint8_t> cut = CarBytes();
        cut.resize(size);
        file = CarkitWriter::Open(cut);
        // A new template for each size, so wheels found in it could only come from this failed
        // read.
        PK::CarTemplate other;
        EXPECT_EQ(reader.Read(file, other), CarFile::Result::kCorrupt) << size;
        fclose(file);
        // Exactly one line: the first short read ends the load, with no further reads failing
        // after it.
        ASSERT_EQ(Log().size(), 1u) << size;
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(Log()[0].rfind("E Assert in File:", 0), 0u) << size;
        EXPECT_NE(Log()[0].find("\n\nnNumRead == nNumBytes"), std::string::npos) << size;
        EXPECT_TRUE(other.GetWheels().empty()) << size;
    }
}

std::vector<std::string> &KitWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

// The hook is a plain function without a context argument, so it reaches its list through
// KitWarnings(). The text is copied into a string and need not outlive the call.
void RecordKitWarning(char const *line) { KitWarnings().push_back(line); }

TEST_F(CarkitFile, CarValuesThePhysicsKitCannotTakeFailTheFile)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        char const *name;
        // A std::function, since these lambdas capture nan and inf, which a plain function pointer
        // can't hold.
        std::function<void(CarkitWriter::Car &)> bend;
        char const *warning;
    };
    Case const cases[] = {
        {"wheel radius NaN", [&](CarkitWriter::Car &c) { c.wheels[1][0] = nan; }, "wheel 1"},
        {"wheel radius below 0", [&](CarkitWriter::Car &c) { c.wheels[0][0] = -1.0f; }, "wheel 0"},
        {"wheel x inf", [&](CarkitWriter::Car &c) { c.wheels[2][1] = inf; }, "wheel 2"},
        {"wheel y far away", [&](CarkitWriter::Car &c) { c.wheels[3][2] = 1.0e30f; }, "wheel 3"},
        {"box centre NaN", [&](CarkitWriter::Car &c) { c.centre[1] = nan; }, "box"},
        {"box size 0", [&](CarkitWriter::Car &c) { c.size[2] = 0.0f; }, "box"},
        {"box size below 0", [&](CarkitWriter::Car &c) { c.size[0] = -3.0f; }, "box"},
        {"box size past the range", [&](CarkitWriter::Car &c) { c.size[1] = 3.0e38f; }, "box"},
    };
    PK::SetWarningHook(&RecordKitWarning);
    for (Case const &c : cases) {
        KitWarnings().clear();
        CarkitWriter::Car car;
        c.bend(car);
        std::vector<uint8_t> bytes = car.Write();
        FILE *file = CarkitWriter::Open(bytes);
        PK::CarTemplate read;
        CarFile reader;
        EXPECT_EQ(reader.Read(file, read), CarFile::Result::kCorrupt) << c.name;
        fclose(file);
        // One bad value gives one warning, and its start names the wheel or the box at fault.
        ASSERT_EQ(KitWarnings().size(), 1u) << c.name;
        EXPECT_EQ(KitWarnings()[0].rfind(std::string("Physics kit: car template: ") + c.warning, 0), 0u)
            << KitWarnings()[0];
    }
    // The hook is global to the kit. Left in place, it would go on collecting warnings from later
    // tests.
    PK::SetWarningHook(nullptr);
}

} // namespace CarkitFileTests
