/*
 * Drives the scripting package for projector objects from Lua snippets and checks the effect in
 * two ways: through the texts the snippets record and through the projector's attributes read
 * directly in C++. The tests share a fixture that creates three objects in a fixed order, so a
 * script's obj(0) and the C++ accessor mean the same projector. Many tests walk a table of cases
 * on that one projector without resetting it, so a row starts from what the rows before it left
 * and the order of rows matters. Maps chosen by name come from files or temporary resources that
 * the tests create first.
 */
#include "tests/scriptapi/lua/RenderPackageFixture.h"

#include "devices/MOVMovie.h"
#include "graphics/resources/GFXRenderMap.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <string>
#include <vector>

namespace AIScriptAPI_ProjectorTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// Object 0 is a projector, 1 a light, 2 a plain object.
class ProjectorPackageTest : public RenderPackageFixture
{
protected:
    // The order of creation fixes the indices: the scripts' obj(0), obj(1) and obj(2) follow it,
    // and Projector() relies on index 0. The base fixture has to be set up before objects are
    // added.
    void SetUp() override
    {
        RenderPackageFixture::SetUp();
        AddObject(Object::kTypeProjector);
        AddObject(Object::kTypeLight);
        AddObject(0);
    }
    // Reads the engine's own state, so that a setter can be checked without trusting the script
    // getter that goes with it.
    ObjectProjectorAttributes *Projector() const { return aObjects[0]->GetProjectorAttributes(); }
};

// Scripts depend on these names and values, so a renamed function, a changed constant or a package
// moved from its place fails here.
TEST_F(ProjectorPackageTest, PackageListsItsFunctionsAndConstantsInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_Projector::GetPackage();
    EXPECT_STREQ(package.GetName(), "projector");
    // Compares addresses: the engine has to register the very package object that GetPackage()
    // returns, at index 22.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(22), &package);
    char const *names[] = {"setColor",
                           "getColor",
                           "setOpacity",
                           "getOpacity",
                           "setFieldOfView",
                           "getFieldOfView",
                           "setMinClipDistance",
                           "getMinClipDistance",
                           "setMaxClipDistance",
                           "getMaxClipDistance",
                           "setMap",
                           "playMapMovie",
                           "pauseMapMovie",
                           "stopMapMovie",
                           "setClipMaskBit",
                           "getClipMaskBit"};
    // Asserted, not just expected, because the loop below indexes both lists up to this count.
    ASSERT_EQ(package.GetFunctionCount(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
    // Index 10, counted from zero, is setMap.
    EXPECT_STREQ(package.GetFunctionAt(10)->pParameters, "hObject, kMapName, sMapType");
    // The rows follow the package's listing order, not the numbers: the pixel map's 5 comes before
    // the movie's 4.
    struct
    {
        char const *sName;
        float fValue;
    } const constants[] = {{"kMapTypeTexture", 1},
                           {"kMapTypeTextureClip", 2},
                           {"kMapTypeRenderMap", 3},
                           {"kMapTypePixelMap", 5},
                           {"kMapTypeMovie", 4}};
    ASSERT_EQ(package.GetConstantCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, constants[i].sName);
        EXPECT_EQ(package.GetConstantAt(i)->fNumber, constants[i].fValue);
    }
}

// Colour and opacity share the colour's four bytes: each setter keeps what
// the other wrote.
TEST_F(ProjectorPackageTest, ColourAndOpacityKeepEachOther)
{
    // Channels are cut down to whole bytes, not rounded: opacity 0.25 * 255 = 63.75 is kept as 63
    // (0x3F) and reads back as 63 / 255 = 0.247, and 0.5 becomes 127 (0x7F), read back as 0.498.
    // Opacity is set first to show that setColor leaves the lowest byte alone.
    EXPECT_EQ(Run("local p = obj(0) projector.setOpacity(p, 0.25) projector.setColor(p, 1, 0.5, 0) "
                  "record(projector.getColor(p)) record(projector.getOpacity(p))"),
              (Texts{"1 0.49803925 0", "0.24705884"}));
    EXPECT_EQ(Projector()->GetColor().GetR8G8B8A8(), 0xFF7F003Fu);
    // Values outside 0 to 1 are clamped before conversion: 2 gives 0xFF and -1 gives 0x00, while
    // the opacity byte stays 0x3F from the call before.
    Run("projector.setColor(obj(0), 2, -1, 0.5)");
    EXPECT_EQ(Projector()->GetColor().GetR8G8B8A8(), 0xFF007F3Fu);
    // The other direction: opacity 7 is clamped to 0xFF and the three colour bytes stay as they
    // were.
    Run("projector.setOpacity(obj(0), 7)");
    EXPECT_EQ(Projector()->GetColor().GetR8G8B8A8(), 0xFF007FFFu);
}

// Degrees in, radians kept between 0.001 and 6.2831855; the near clip
// distance is at least 0.001, the far one anything. Each change rebuilds the
// projection.
TEST_F(ProjectorPackageTest, FieldOfViewAndClipDistancesAreLimited)
{
    // Worked limits: 0 degrees is raised to 0.001 radians, which reads back as 0.0573 degrees; 400
    // degrees is about 6.98 radians and is lowered to 6.2831855, a full turn of 360. A far
    // distance of -3 is kept although the near one is 2.5 by then.
    struct Case
    {
        char const *sCode;
        char const *sRead;
    } const cases[] = {
        {"projector.setFieldOfView(obj(0), 0) record(projector.getFieldOfView(obj(0)))", "0.057295784"},
        {"projector.setFieldOfView(obj(0), 400) record(projector.getFieldOfView(obj(0)))", "360"},
        {"projector.setFieldOfView(obj(0), 90) record(projector.getFieldOfView(obj(0)))", "90"},
        {"projector.setMinClipDistance(obj(0), -5) record(projector.getMinClipDistance(obj(0)))", "0.001"},
        {"projector.setMinClipDistance(obj(0), 2.5) record(projector.getMinClipDistance(obj(0)))", "2.5"},
        {"projector.setMaxClipDistance(obj(0), -3) record(projector.getMaxClipDistance(obj(0)))", "-3"},
    };
    for (Case const &c : cases) {
        // A copy taken before the call. Each row must set a value the projector does not already
        // hold, or the matrix would stay the same and the comparison below would fail.
        Matrix44 const before = Projector()->GetProjMatrix();
        EXPECT_EQ(Run(c.sCode), Texts{c.sRead}) << c.sCode;
        EXPECT_NE(std::memcmp(&before, &Projector()->GetProjMatrix(), sizeof(Matrix44)), 0) << c.sCode;
    }
    // The 90 degrees set in the third row are still there after the clip distances changed, stored
    // in radians.
    EXPECT_FLOAT_EQ(Projector()->GetPerspFov(), 90.0f * 0.017453292f);
}

// A bit number wraps at 32, and the mask holds 16 bits: numbers that wrap to 16 to 31 change
// nothing when set and read as false.
TEST_F(ProjectorPackageTest, ClipMaskBitsWrapAndStopAtSixteen)
{
    // Starts from an empty mask, since each row's expected mask builds on the rows before it.
    Projector()->GetClipMask().SetBits(0);
    // Traced: 33 wraps to 1 and gives 0x0002; 47 wraps to 15, the bit just set, so the mask is
    // 0x8002; -1 wraps to 31, outside the mask, so nothing changes. The 0 passed as the value for
    // bit 15 sets it, because in Lua only nil and false are false.
    struct Case
    {
        char const *sCode;
        char const *sRead;
        uint16_t iMask;
    } const cases[] = {
        {"projector.setClipMaskBit(obj(0), 20, true) record(projector.getClipMaskBit(obj(0), 20))", "false",
         0},
        {"projector.setClipMaskBit(obj(0), 33, true) record(projector.getClipMaskBit(obj(0), 1))", "true",
         0x0002},
        {"projector.setClipMaskBit(obj(0), 15, 0) record(projector.getClipMaskBit(obj(0), 47))", "true",
         0x8002},
        {"projector.setClipMaskBit(obj(0), -1, true) record(projector.getClipMaskBit(obj(0), 31))", "false",
         0x8002},
        {"projector.setClipMaskBit(obj(0), 1, false) record(projector.getClipMaskBit(obj(0), 1))", "false",
         0x8000},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Run(c.sCode), Texts{c.sRead}) << c.sCode;
        EXPECT_EQ(Projector()->GetClipMask().GetBits(), c.iMask) << c.sCode;
    }
}

// The map is found by name and type and held by the projector; no name
// clears it, an unknown type or a name no file bears leaves it.
TEST_F(ProjectorPackageTest, MapsAreChosenByNameAndType)
{
    PutPixelMapFile("Canvas", 16, 8);
    // The first row chooses the 16 pixel wide map, and the rows up to the movie calls expect it to
    // survive. The last row chooses it again before passing nil, so that there is a map to clear.
    struct Case
    {
        char const *sCode;
        uint8_t iType;
        uint16_t iWidth;
    } const cases[] = {
        {"projector.setMap(obj(0), 'Canvas', projector.kMapTypePixelMap)", 5, 16},
        {"projector.setMap(obj(0), 'Canvas', 6)", 5, 16},
        {"projector.setMap(obj(0), 'Canvas', 261)", 5, 16},
        {"projector.setMap(obj(0), 'Nowhere', projector.kMapTypePixelMap)", 5, 16},
        {"projector.setMap(obj(0), 'Nowhere', projector.kMapTypeTexture)", 5, 16},
        {"projector.pauseMapMovie(obj(0)) projector.playMapMovie(obj(0)) projector.stopMapMovie(obj(0))", 5,
         16},
        {"projector.setMap(obj(0), '', projector.kMapTypeTexture)", 0, 0},
        {"projector.setMap(obj(0), 'Canvas', 5) projector.setMap(obj(0), nil, 5)", 0, 0},
    };
    for (Case const &c : cases) {
        Run(c.sCode);
        // Asserted because the type decides which accessor may be used for the map below.
        ASSERT_EQ(Projector()->GetMapType(), c.iType) << c.sCode;
        if (c.iType == ObjectProjectorAttributes::kMapPixelMap)
            EXPECT_EQ(Projector()->GetMapAsPixelMap()->GetWidth(), c.iWidth) << c.sCode;
        else
            EXPECT_EQ(Projector()->GetMapAsUnknown(), nullptr) << c.sCode;
    }
    // A temporary texture is found by its name, "Temporary resource <n>",
    // but it is no pixel map.
    Resource *decoy = pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(decoy, nullptr);
    // The table's last row left no map, so kMapNone here means that the texture was refused.
    Run((std::string("projector.setMap(obj(0), '") + decoy->GetName().GetBuffer() + "', 5)").c_str());
    EXPECT_EQ(Projector()->GetMapType(), ObjectProjectorAttributes::kMapNone);
    decoy->Release();

    // A type no map has is passed over without looking for a resource:
    // only 'Nowhere' was looked for, as a pixel map (one line) and as a
    // texture whose file is missing (the texture's line and the lookup's).
    EXPECT_EQ(CountLines('W', "Could not load"), 3);
    // Two of the three lines have this wording, one for each lookup of 'Nowhere'; the texture's
    // own line is worded differently.
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 2);

    // A render map file is found as such.
    auto *renderMap = static_cast<GFXRenderMap *>(
        pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeRenderMap));
    ASSERT_NE(renderMap, nullptr);
    // The file name is built with the factory's first extension for render maps, so that the
    // lookup by the bare name 'Mirror' can find it.
    std::string const path =
        ResourceFolder(Resource::kTypeRenderMap) + "Mirror." +
        pKernel->GetResourceFactory()->GetExtension(Resource::kTypeRenderMap, 0).GetBuffer();
    ASSERT_TRUE(renderMap->Save(String(path.c_str())));
    renderMap->Release();
    Run("projector.setMap(obj(0), 'Mirror', projector.kMapTypeRenderMap)");
    EXPECT_EQ(Projector()->GetMapType(), ObjectProjectorAttributes::kMapRenderMap);

    // The projector holds the map: the factory keeps it loaded meanwhile.
    Run("projector.setMap(obj(0), 'Canvas', 5)");
    EXPECT_TRUE(pKernel->GetResourceFactory()->IsResourceLoaded(Resource::kTypePixelMap, String("Canvas")));
    EXPECT_EQ(Run("record(pixelmap.getWidth(pixelmap.getResourceHandle('Canvas')))"), Texts{"16"});
}

// A game's model script reaches the package through its AI stack, and a map
// name without "/" is looked for in the model's folder.
TEST_F(ProjectorPackageTest, AModelsScriptNamesMapsInItsOwnFolder)
{
    // With the global removed from this Lua state, the handler cannot succeed by finding the
    // package there.
    lua_pushnil(L);
    lua_setglobal(L, "projector");
    // Three files share one name and differ in width, so the width alone tells which folder was
    // searched: 8 at the top, 16 in the model's folder, 24 in another.
    PutPixelMapFile("Canvas", 8, 8);
    PutPixelMapFile("Canvas", 16, 8, "Gallery/");
    PutPixelMapFile("Canvas", 24, 8, "Other/");
    AIModel *model = NewModel("Gallery/Lamp");
    model->ComputeLuaNameAndNamespaces();
    AddHandler(model, "onShow", "sMap",
               "projector.setMap(this.getObject(), sMap, projector.kMapTypePixelMap)");
    AIInstance *instance = NewInstance(model);
    ObjectWorld::Get().hObjects[aObjects[0]] = {1, 5, true};
    // Makes the projector the object that the handler's this.getObject() returns.
    instance->SetObject(aObjects[0]);
    struct Case
    {
        char const *sName;
        uint16_t iWidth;
    } const cases[] = {{"Canvas", 16}, {"Other/Canvas", 24}};
    for (Case const &c : cases) {
        AIVariable name;
        name.SetStringValue(String(c.sName));
        ASSERT_TRUE(instance->CallHandler("onShow", 1, &name));
        ASSERT_EQ(Projector()->GetMapType(), ObjectProjectorAttributes::kMapPixelMap) << c.sName;
        EXPECT_EQ(Projector()->GetMapAsPixelMap()->GetWidth(), c.iWidth) << c.sName;
    }
}

// Playing, pausing and stopping reach the projected movie's state flags;
// with another map the movie is left alone.
TEST_F(ProjectorPackageTest, MovieControlActsOnAProjectedMovieOnly)
{
    auto *movie =
        static_cast<MOVMovie *>(pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMovie));
    ASSERT_NE(movie, nullptr);
    // Set directly, as a temporary movie has no file to be chosen by. The test keeps its own
    // reference until the end, so the flags can still be read once the projector has let go of the
    // movie.
    Projector()->SetMapAsMovie(movie);
    // The second play follows a pause to show that playing clears the paused flag; stopping sets
    // the paused flag along with the stop request.
    struct Case
    {
        char const *sCall;
        uint32_t iFlags;
    } const cases[] = {
        {"playMapMovie", 0},
        {"pauseMapMovie", MOVMovie::kFlagPaused},
        {"playMapMovie", 0},
        {"stopMapMovie", MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested},
    };
    for (Case const &c : cases) {
        Run((std::string("projector.") + c.sCall + "(obj(0))").c_str());
        EXPECT_EQ(movie->GetFlags(), c.iFlags) << c.sCall;
    }
    PutPixelMapFile("Canvas", 8, 8);
    // The movie is still paused and stopped from the last row. Had this play reached it, its flags
    // would have gone back to 0.
    Run("projector.setMap(obj(0), 'Canvas', 5) projector.playMapMovie(obj(0))");
    EXPECT_EQ(movie->GetFlags(), MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested);
    movie->Release();
}

// Covers a light, a plain object, a handle that is no object at all, and nil. Setters do nothing
// and getters return zeros or false.
TEST_F(ProjectorPackageTest, AnythingButAProjectorGivesNeutralResults)
{
    AddMap(8, 8);
    for (char const *handle : {"obj(1)", "obj(2)", "map(0)", "nil"}) {
        std::string code = "local h = ";
        code += handle;
        // The setters run first in the same script, so an error in one of them would keep the
        // records after it from being made and the comparison below would fail.
        code += "\nprojector.setColor(h, 1, 1, 1) projector.setOpacity(h, 1) projector.setFieldOfView(h, 10) "
                "projector.setMinClipDistance(h, 1) projector.setMaxClipDistance(h, 1) "
                "projector.setMap(h, '', 1) projector.playMapMovie(h) projector.setClipMaskBit(h, 1, true) "
                "record(projector.getColor(h)) record(projector.getOpacity(h), projector.getFieldOfView(h), "
                "projector.getMinClipDistance(h), projector.getMaxClipDistance(h), "
                "projector.getClipMaskBit(h, 0))";
        EXPECT_EQ(Run(code.c_str()), (Texts{"0 0 0", "0 0 0 0 false"})) << handle;
    }
    EXPECT_EQ(aObjects[1]->GetProjectorAttributes(), nullptr);
    EXPECT_EQ(aObjects[2]->GetProjectorAttributes(), nullptr);
}

} // namespace

}  // namespace AIScriptAPI_ProjectorTests
