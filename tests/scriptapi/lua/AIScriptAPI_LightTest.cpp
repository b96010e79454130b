/*
 * Checks the Lua light package from both sides: scripts run through Run call its functions on
 * handles, and the tests then read the engine's light attributes to confirm what was stored.
 * Values passed to record come back as texts, one for each record call with its values joined by
 * spaces. Scripts and C++ reach the same objects, obj(0) in Lua being aObjects[0] here. The
 * fixture builds those objects before each test, so state carries over between runs inside a test
 * but not between tests.
 */
#include "tests/scriptapi/lua/RenderPackageFixture.h"

#include "object/attributes/ObjectLightAttributes.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <string>
#include <vector>

namespace AIScriptAPI_LightTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// Object 0 is a light, 1 a plain object, 2 a projector.
class LightPackageTest : public RenderPackageFixture
{
protected:
    void SetUp() override
    {
        RenderPackageFixture::SetUp();
        // The order of these calls fixes the indices that obj(n) and aObjects[n] use, so a new
        // object belongs at the end.
        AddObject(Object::kTypeLight);
        AddObject(0);
        AddObject(Object::kTypeProjector);
    }
    ObjectLightAttributes *Light() const { return aObjects[0]->GetLightAttributes(); }
};

TEST_F(LightPackageTest, PackageListsItsFunctionsAndConstantsInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_Light::GetPackage();
    EXPECT_STREQ(package.GetName(), "light");
    // Addresses are compared, so the kernel must hold the very instance GetPackage returns, and
    // hold it at index 12.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(12), &package);
    char const *names[] = {"getType",
                           "isDynamic",
                           "setDynamic",
                           "isActive",
                           "setActive",
                           "setColor",
                           "getColor",
                           "setClipMaskBit",
                           "getClipMaskBit",
                           "setDynamicShadowsViewSpaceClipRectangle",
                           "getDynamicShadowsViewSpaceClipRectangle"};
    // Stops the test on a wrong count, before the loop reads entries by index.
    ASSERT_EQ(package.GetFunctionCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
    EXPECT_STREQ(package.GetFunctionAt(9)->pParameters, "hObject, nMinX, nMinY, nMaxX, nMaxY");
    EXPECT_STREQ(package.GetFunctionAt(6)->pResults, "r, g, b");
    ASSERT_EQ(package.GetConstantCount(), 2u);
    EXPECT_STREQ(package.GetConstantAt(0)->pName, "kTypePoint");
    EXPECT_EQ(package.GetConstantAt(0)->fNumber, 1.0f);
    EXPECT_STREQ(package.GetConstantAt(1)->pName, "kTypeDirectional");
    EXPECT_EQ(package.GetConstantAt(1)->fNumber, 2.0f);
}

// Components are truncated to bytes and kept within 0..255; reading gives
// byte x 0.003921569 as a 32-bit float.
TEST_F(LightPackageTest, ColourIsStoredAsBytesWithOpaqueAlpha)
{
    // The stored value has red in the highest byte and alpha in the lowest. In the first case 0.5
    // x 255 = 127.5 is cut to 127, which is 0x7F, and 2 is held at 0xFF. In the last, the string
    // '0.2' counts as a number and gives 51, which is 0x33, while nil gives 0.
    struct Case
    {
        char const *sColor;
        uint32_t iStored;
        char const *sRead;
    } const cases[] = {
        {"1, 0.5, 2", 0xFF7FFFFFu, "1 0.49803925 1"},
        {"-0.2, 0.999, 0.004", 0x00FE01FFu, "0 0.99607849 0.0039215689"},
        {"'0.2', nil, 0", 0x330000FFu, "0.20000002 0 0"},
    };
    for (Case const &c : cases) {
        std::string const code =
            std::string("light.setColor(obj(0), ") + c.sColor + ") record(light.getColor(obj(0)))";
        EXPECT_EQ(Run(code.c_str()), Texts{c.sRead}) << c.sColor;
        EXPECT_EQ(Light()->GetColor().GetR8G8B8A8(), c.iStored) << c.sColor;
    }
}

TEST_F(LightPackageTest, SwitchesTypeAndShadowRectangleReachTheAttributes)
{
    // The type is set from C++ because the package offers getType but no setter for it.
    Light()->SetType(ObjectLightAttributes::kLightTypePoint);
    EXPECT_EQ(Run("record(light.getType(obj(0)), light.isDynamic(obj(0)), light.isActive(obj(0)))"),
              Texts{"1 false false"});
    // Switches follow Lua truth: the number 1 turns one on here, and nil turns it off below.
    EXPECT_EQ(Run("light.setDynamic(obj(0), 1) light.setActive(obj(0), true) "
                  "record(light.isDynamic(obj(0)), light.isActive(obj(0)))"),
              Texts{"true true"});
    EXPECT_TRUE(Light()->IsDynamic());
    EXPECT_TRUE(Light()->IsActive());
    EXPECT_EQ(Run("light.setDynamic(obj(0), nil) light.setActive(obj(0), false) "
                  "record(light.isDynamic(obj(0)), light.isActive(obj(0)))"),
              Texts{"false false"});
    // The rectangle is kept as given, unordered and unclamped.
    EXPECT_EQ(Run("light.setDynamicShadowsViewSpaceClipRectangle(obj(0), 0.5, -3, -0.5, 7) "
                  "record(light.getDynamicShadowsViewSpaceClipRectangle(obj(0)))"),
              Texts{"0.5 -3 -0.5 7"});
    // z holds the third number, nMaxX. It is below the 0.5 given as nMinX, so sorting the corners
    // would show here.
    EXPECT_EQ(Light()->GetDynamicShadowsViewSpaceClipRect().z, -0.5f);
}

// Bit numbers keep their low 5 bits; 16 to 31 name no bit of the mask.
TEST_F(LightPackageTest, ClipMaskBitsWrapAndStopAtSixteen)
{
    // The cases share this one mask and build on each other, so their order matters: each iMask is
    // the state left by the cases so far.
    Light()->GetClipMask().SetBits(0x0001);
    struct Case
    {
        // Worked through: 35 keeps 3 and clears the bit set before it, 15.7 is cut to 15, 47 keeps
        // 15, and -1 keeps 31, which names no bit. The last case clears bit 0 through nil and
        // reads it back as 32, leaving 0x8000.
        char const *sCode;
        char const *sRead;
        uint16_t iMask;
    } const cases[] = {
        {"light.setClipMaskBit(obj(0), 3, true) record(light.getClipMaskBit(obj(0), 3))", "true", 0x0009},
        {"light.setClipMaskBit(obj(0), 35, false) record(light.getClipMaskBit(obj(0), 3))", "false", 0x0001},
        {"light.setClipMaskBit(obj(0), 20, true) record(light.getClipMaskBit(obj(0), 20))", "false", 0x0001},
        {"light.setClipMaskBit(obj(0), 15.7, true) record(light.getClipMaskBit(obj(0), 47))", "true", 0x8001},
        {"light.setClipMaskBit(obj(0), -1, true) record(light.getClipMaskBit(obj(0), -1))", "false", 0x8001},
        {"light.setClipMaskBit(obj(0), 0, nil) record(light.getClipMaskBit(obj(0), 32))", "false", 0x8000},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Run(c.sCode), Texts{c.sRead}) << c.sCode;
        EXPECT_EQ(Light()->GetClipMask().GetBits(), c.iMask) << c.sCode;
    }
}

// A plain object, a projector, a pixel map handle and no handle are no
// light: getters give their neutral results and setters change nothing.
TEST_F(LightPackageTest, AnythingButALightGivesNeutralResults)
{
    // Gives map(0) something to refer to, so that case tests a valid handle of another kind.
    AddMap(8, 8);
    for (char const *handle : {"obj(1)", "obj(2)", "map(0)", "nil", "12345"}) {
        std::string code = "local h = ";
        code += handle;
        // Setters run before getters in the same chunk, so a setter that took effect would show in
        // the recorded values. The five record calls give the five texts expected below.
        code +=
            "\nlight.setColor(h, 1, 1, 1) light.setDynamic(h, true) light.setActive(h, true) "
            "light.setClipMaskBit(h, 2, true) light.setDynamicShadowsViewSpaceClipRectangle(h, 1, 2, 3, 4) "
            "record(light.getType(h)) record(light.isDynamic(h), light.isActive(h)) "
            "record(light.getColor(h)) record(light.getClipMaskBit(h, 0)) "
            "record(light.getDynamicShadowsViewSpaceClipRectangle(h))";
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(Run(code.c_str()), (Texts{"nil", "false false", "0 0 0", "false", "-1 -1 1 1"})) << handle;
    }
    EXPECT_EQ(aObjects[1]->GetLightAttributes(), nullptr);
    EXPECT_EQ(aObjects[2]->GetLightAttributes(), nullptr);
    // The real light must be untouched too: bit 2 landing on it by mistake would give 0x0005.
    EXPECT_EQ(Light()->GetClipMask().GetBits(), 0x0001);
}

} // namespace

}  // namespace AIScriptAPI_LightTests
