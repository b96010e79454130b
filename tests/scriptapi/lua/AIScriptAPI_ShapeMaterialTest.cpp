/*
 * Runs Lua snippets through the shape package and checks what they leave in the mesh instances,
 * the log and, in a second group, in drawn pixels. A script reaches test objects as obj(i); each
 * record(...) call adds one text to the result of Run, its arguments joined by spaces, so the
 * expected lists follow the order of the record calls. The table tests keep several calls on one
 * subset in sequence, so many rows start from the state the previous row left. The first fixture
 * holds references to the temporary resources it makes and releases them at teardown. The second
 * sets up a device, scene, light and material, renders through Draw and, for movies, takes over
 * the player thread to advance time by hand.
 */
#include "tests/scriptapi/lua/ShapePackageFixture.h"

#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/OggTheoraTestWriter.h"
#include "foundation/Matrix44.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ShapeMaterialOps.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace AIScriptAPI_ShapeMaterialTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using MI = GFXMeshInstance;

// The shape package on shape objects whose instances show meshes of a
// given number of (empty) subsets; temporary resources made by the test
// are found by their names, "Temporary resource <n>".
class ShapeMaterialPackage : public ShapePackageFixture
{
protected:
    // The references go before the base teardown, while the kernel whose factory made the
    // resources is still the fixture's to use.
    void TearDown() override
    {
        for (Resource *resource : aResources)
            resource->Release();
        aResources.clear();
        ShapePackageFixture::TearDown();
    }

    // A shape object; with `subsets` at or above 0, its instance shows a
    // new mesh of that many subsets. Its index for obj(i).
    size_t NewShape(int subsets)
    {
        // The shape type matters: CreateMeshInstance below and Instance are reached through the
        // shape attributes, which are dereferenced without a check.
        size_t const object = NewObject(Object::kTypeShape);
        // A negative count ends here, so the object has shape attributes but no mesh instance; a
        // count of 0 would still give it an instance with an empty mesh.
        if (subsets < 0)
            return object;
        size_t const mesh = NewMesh();
        for (int s = 0; s < subsets; ++s)
            aMeshes[mesh]->CreateSubset();
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void
        // and this one returns the index.
        EXPECT_TRUE(aObjects[object]->GetShapeAttributes()->CreateMeshInstance(aMeshes[mesh]));
        return object;
    }
    // Takes the index from NewShape or NewObject and must be given a shape object, as the
    // attributes are not checked. The pointer is borrowed from the object; for an object made by
    // NewShape(-1) there is no instance to use.
    MI *Instance(size_t object) { return aObjects[object]->GetShapeAttributes()->GetMeshInstance(); }

    // Makes a nameless-by-choice resource of the given type and keeps its reference in aResources,
    // so a test must not release the result itself. T has to be the class that belongs to the
    // type: the cast is static and a mismatch goes unnoticed.
    template <class T> T *Temporary(Resource::Type type)
    {
        Resource *resource = pKernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(resource, nullptr);
        aResources.push_back(resource);
        return static_cast<T *>(resource);
    }
    // Gives a Lua string literal that can be pasted into a script. Recorded strings come back in
    // the same single quotes, so the result also serves as expected text. The name is not escaped,
    // so it must not contain a quote or backslash.
    static std::string Quoted(Resource const *resource)
    {
        return std::string("'") + resource->GetName().GetBuffer() + "'";
    }
    // Runs code with `$T` replaced by the quoted name of `resource`.
    Texts RunWith(std::string code, Resource const *resource)
    {
        // The search starts from the beginning after each replacement, which ends because
        // temporary names do not contain the marker. Code without a marker leaves the resource
        // untouched, so a row may name one it does not use.
        for (size_t at = code.find("$T"); at != std::string::npos; at = code.find("$T"))
            code.replace(at, 2, Quoted(resource));
        return Run(code.c_str());
    }

    // One reference per entry, taken by Temporary and given back in TearDown.
    std::vector<Resource *> aResources;
};

} // namespace

// The entries sit at their table places; the package's seventeen constants
// come in their order.
TEST_F(ShapeMaterialPackage, ShapeMaterialTablePlacesAndConstants)
{
    // Scripts bind by name, but the place of an entry in the table is checked too, so inserting or
    // reordering entries fails here. The rows are samples; places between them are covered only by
    // the total count.
    ScriptAPIPackage &package = AIScriptAPI_Shape::GetPackage();
    struct Row
    {
        uint32_t iIndex;
        char const *sName;
        uint32_t iFlags;
    } const rows[] = {
        {2, "getMeshSubsetCount", 0},
        {6, "compareMeshSubsetMaterial", 0},
        {7, "enableMeshFrustumCulling", 0},
        {8, "overrideMeshSubsetMaterialEmissive", 0},
        {30, "overrideMeshMaterialFresnel", 0},
        {31, "overrideMeshSubsetMaterialEffectMap0", 0},
        {46, "getMeshSubsetMaterialSpecularMap", 0},
        {47, "setMeshSubsetMaterialEffectMap0AdditionalUVOffset", 0},
        {65, "setMeshSubsetMaterialEffectMap0MovieTransparentColor", 0},
        {66, "setMeshLightMaskBit", 0},
        {71, "getMeshOption", 0},
        {123, "setMeshSubsetAdditionalEmissive", 1},
        {128, "setMeshAdditionalDiffuse", 1},
    };
    // Stops the test on a wrong count, since the rows below read up to index 128, the last of 129
    // entries.
    ASSERT_EQ(package.GetFunctionCount(), 129u);
    for (Row const &row : rows) {
        // A place may exist without a name, so the name is tested for null before it is compared,
        // with the index in the message to find the row.
        ASSERT_NE(package.GetFunctionAt(row.iIndex)->pName, nullptr) << row.iIndex;
        EXPECT_STREQ(package.GetFunctionAt(row.iIndex)->pName, row.sName);
        EXPECT_EQ(package.GetFunctionAt(row.iIndex)->iFlags, row.iFlags) << row.sName;
    }

    char const *const names[] = {"kCurveTypePolyLine",
                                 "kCurveTypeBSpline",
                                 "kCurveTypeBezier",
                                 "kCurveTypeCatmullRom",
                                 "kMapTypeUnknown",
                                 "kMapTypeTexture",
                                 "kMapTypeTextureClip",
                                 "kMapTypeRenderMap",
                                 "kMapTypePixelMap",
                                 "kMapTypeMovie",
                                 "kMeshOptionDynamicOccluder",
                                 "kMeshOptionStaticOccluder",
                                 "kMeshOptionIgnoreShadowsWhenOccluded",
                                 "kMeshOptionIgnoreShadowsWhenOutOfFrustum",
                                 "kLockModeRead",
                                 "kLockModeWrite",
                                 "kLockModeReadWrite"};
    // The list pairs with the names by position, and the order is not numeric: the pixel map is 5
    // and stands before the movie, which is 4. The mesh options are bits meant to be added, for
    // example 4 + 32 = 36 in the options test, and the lock mode 3 is read 1 plus write 2.
    float const values[] = {0, 1, 2, 3, 0, 1, 2, 3, 5, 4, 1, 4, 32, 64, 1, 2, 3};
    // The loop below indexes both arrays and the package up to 16, so a shorter table has to end
    // the test here.
    ASSERT_EQ(package.GetConstantCount(), 17u);
    for (uint32_t i = 0; i < 17; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, names[i]);
        EXPECT_EQ(package.GetConstantAt(i)->fNumber, values[i]) << names[i];
    }
}

// Every override setter makes the records of subsets 0 to its index and
// sets its flag bit as its factor, alpha or values say; the map override
// flags follow the resource.
TEST_F(ShapeMaterialPackage, ShapeMaterialSettersMakeRecordsAndFlagBits)
{
    // One texture serves all the map rows; the others ignore it because their call has no marker.
    auto *texture = Temporary<GFXTexture>(Resource::kTypeTexture);
    // How the rows choose a flag: factors of colours are judged as bytes, so 0.01 x 255 = 2.55
    // becomes 2 and sets the bit, while 0.003 x 255 = 0.765 becomes 0. Opacity, threshold and
    // offset factors near 0.000002 set theirs and 0.0000005 does not; scales are judged by their
    // distance from 1, so a scale of 0 counts. Rotation is judged in radians: 0.0001 degrees is
    // about 0.0000017 and counts, 0.00001 degrees does not.
    struct Case
    {
        char const *sCall;
        // The complete flag word of subset 3, not just the bit of interest, so a setter that
        // touched another bit would fail. Fresnel, shininess, effect intensity and the rotation of
        // effect map 1 expect 0 even with full values: they have no bit in this word.
        uint16_t iFlags;
        char const *sOpacity3; // the opacity override of subset 3 after the call
    } const cases[] = {
        {"overrideMeshSubsetMaterialEmissive(o, 3, 1, 1, 1, 0.5)", 2, "0 0"},
        {"overrideMeshSubsetMaterialAmbient(o, 3, 1, 1, 1, 0.5)", 4, "0 0"},
        {"overrideMeshSubsetMaterialDiffuse(o, 3, 1, 1, 1, 1)", 8, "0 0"},
        {"overrideMeshSubsetMaterialSpecular(o, 3, 0, 0, 0, 0.01)", 16, "0 0"},
        // Factor 0.003 is byte 0: the colour stays, its bit is clear.
        {"overrideMeshSubsetMaterialDiffuse(o, 3, 1, 1, 1, 0.003)", 0, "0 0"},
        {"overrideMeshSubsetMaterialFresnel(o, 3, 1, 1, 1, 1, 1)", 0, "0 0"},
        {"overrideMeshSubsetMaterialShininess(o, 3, 1, 1)", 0, "0 0"},
        {"overrideMeshSubsetMaterialOpacity(o, 3, 0.5, 0.000002)", 512, "0.5 2e-06"},
        {"overrideMeshSubsetMaterialOpacity(o, 3, 0.5, 0.0000005)", 0, "0.5 5e-07"},
        {"overrideMeshSubsetMaterialOpacityThreshold(o, 3, 0.5, 0.000002)", 1024, "0 0"},
        {"overrideMeshSubsetMaterialOpacityThreshold(o, 3, 0.5, 0)", 0, "0 0"},
        {"overrideMeshSubsetMaterialEffectIntensity(o, 3, 0.5, 1)", 0, "0 0"},
        {"overrideMeshSubsetMaterialEffectMap0(o, 3, $T)", 32, "0 0"},
        {"overrideMeshSubsetMaterialEffectMap1(o, 3, $T, 1)", 64, "0 0"},
        {"overrideMeshSubsetMaterialNormalMap(o, 3, $T)", 128, "0 0"},
        {"overrideMeshSubsetMaterialSpecularMap(o, 3, $T)", 256, "0 0"},
        {"overrideMeshSubsetMaterialSpecularMap(o, 3, '')", 0, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset(o, 3, 0, 0.000002)", 2048, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset(o, 3, 0.0000005, -0.0000005)", 0, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVScale(o, 3, 1, 1.00001)", 4096, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVScale(o, 3, 1, 1.0000005)", 0, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVScale(o, 3, 0, 1)", 4096, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation(o, 3, 0.5, 0.5, 0.0001)", 8192, "0 0"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation(o, 3, 0.5, 0.5, 0.00001)", 0, "0 0"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset(o, 3, -0.25, 0)", 16384, "0 0"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVScale(o, 3, 2, 1)", 32768, "0 0"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation(o, 3, 0.5, 0.5, 90)", 0, "0 0"},
        {"setMeshSubsetAdditionalAmbient(o, 3, 0, 0, 0)", 4, "0 0"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sCall);
        // A new object per row keeps flags and records of earlier rows out of the comparison. Its
        // mesh has 2 subsets while the calls use index 3, which shows that records are not limited
        // by the subset count of the mesh.
        size_t const object = NewShape(2);
        // Opacity serves as a probe for records: a subset without one reads the default "1 0", a
        // freshly made one reads "0 0". Reading 0 to 4 therefore shows exactly where the records
        // end.
        Texts const read =
            RunWith(std::string("local o = obj(") + std::to_string(object) + ") shape." + c.sCall +
                        " for s = 0, 4 do record(shape.getMeshSubsetMaterialOpacityOverride(o, "
                        "s)) end",
                    texture);
        EXPECT_EQ(Instance(object)->GetOverriddenMaterialParameterFlags(3), c.iFlags);
        // The records of 0 to 2 are new ones (opacity 0); 4 has none.
        EXPECT_EQ(read, Texts({"0 0", "0 0", "0 0", c.sOpacity3, "1 0"}));
    }
}

// Getters give their defaults without an instance, on an instance without
// records, and on a record that another override made.
TEST_F(ShapeMaterialPackage, ShapeMaterialGettersGiveDefaults)
{
    // Type 0 gives an object with no mesh instance, the first of the three situations in the
    // table.
    size_t const none = NewObject(0);
    // Has an instance and a mesh, but no override call is made on it, so no records exist.
    size_t const bare = NewShape(2);
    // The override goes to subset 1, which also makes the record of subset 0. The getters read
    // subset 0, a record that exists but was never written to, which is why even the diffuse
    // getter gives zeros for it.
    size_t const other = NewShape(2);
    Run((std::string("shape.overrideMeshSubsetMaterialDiffuse(obj(") + std::to_string(other) +
         "), 1, 1, 1, 1, 1)")
            .c_str());
    struct Case
    {
        char const *sGetter;
        // In the order of the objects in the loop below. The defaults differ by situation:
        // shininess is "1 0" without an instance but "0 0" without a record, while opacity keeps
        // "1 0" until a record exists. UV scale stays "1 1" throughout, since a new record starts
        // with the neutral scale.
        char const *sNoInstance, *sNoRecord, *sOtherRecord;
    } const cases[] = {
        {"EmissiveOverride", "0 0 0 0", "0 0 0 0", "0 0 0 0"},
        {"DiffuseOverride", "0 0 0 0", "0 0 0 0", "0 0 0 0"},
        {"FresnelOverride", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"},
        {"ShininessOverride", "1 0", "0 0", "0 0"},
        {"OpacityOverride", "1 0", "1 0", "0 0"},
        {"OpacityThresholdOverride", "0 0", "0 0", "0 0"},
        {"EffectIntensityOverride", "1 0", "1 0", "0 0"},
        {"EffectMap0AdditionalUVOffset", "0 0", "0 0", "0 0"},
        {"EffectMap0AdditionalUVScale", "1 1", "1 1", "1 1"},
        {"EffectMap0AdditionalUVRotation", "0 0 0", "0 0 0", "0 0 0"},
        {"EffectMap1AdditionalUVScale", "1 1", "1 1", "1 1"},
        {"EffectMap1AdditionalUVRotation", "0 0 0", "0 0 0", "0 0 0"},
        {"EffectMap0Override", "'' 0", "'' 0", "'' 0"},
        {"EffectMap1Override", "''", "''", "''"},
        {"EffectMap0", "'' 0", "'' 0", "'' 0"},
        {"SpecularMap", "'' 0", "'' 0", "'' 0"},
        {"EffectMap0MoviePlaybackCursor", "-1", "-1", "-1"},
        {"EffectMap0MovieBufferingProgress", "-1", "-1", "-1"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sGetter);
        std::string code;
        // One script records the three objects in turn, so the result has one text per column of
        // the row. A getter with several results still makes one text.
        for (size_t object : {none, bare, other})
            code += std::string("record(shape.getMeshSubsetMaterial") + c.sGetter + "(obj(" +
                    std::to_string(object) + "), 0)) ";
        EXPECT_EQ(Run(code.c_str()), Texts({c.sNoInstance, c.sNoRecord, c.sOtherRecord}));
    }
    // An object argument of nil is treated like an object without an instance, instead of raising
    // a Lua error.
    EXPECT_EQ(Run("record(shape.getMeshSubsetMaterialEffectMap0Override(nil, 0))"), Texts({"'' 0"}));
}

// Colours are kept as bytes (times 255, truncated) after limiting to 0..1;
// a factor of 0 switches the override off and keeps the colour; values
// read back as bytes over 255.
TEST_F(ShapeMaterialPackage, ShapeMaterialColourAndValueOverridesRoundTrip)
{
    // A single object serves all the rows; that works because each row reads back just the value
    // it has written.
    NewShape(2);
    // Worked values: 0.5 x 255 = 127.5 is cut to 127, and 127 / 255 reads back as 0.4980392.
    // Inputs are limited first, so 2 gives 1, -1 gives 0, and 0/0, which is not a number, gives 0.
    // Opacity, threshold and effect intensity are kept as floats, so 0.25 returns exactly. Fresnel
    // mixes both: its fourth value is a byte, its last a float limited to 1.
    struct Case
    {
        char const *sCode;
        char const *sRead;
    } const cases[] = {
        {"shape.overrideMeshSubsetMaterialDiffuse(o, 1, 1, 0.5, 0, 1) "
         "record(shape.getMeshSubsetMaterialDiffuseOverride(o, 1))",
         "1 0.4980392 0 1"},
        {"shape.overrideMeshSubsetMaterialEmissive(o, 1, 2, -1, 0/0, 0) "
         "record(shape.getMeshSubsetMaterialEmissiveOverride(o, 1))",
         "1 0 0 0"},
        {"shape.overrideMeshSubsetMaterialAmbient(o, 1, 0.2, 0.4, 0.6, 0.2) "
         "record(shape.getMeshSubsetMaterialAmbientOverride(o, 1))",
         "0.2 0.4 0.6 0.2"},
        {"shape.overrideMeshSubsetMaterialSpecular(o, 0, 0, 1, 0, 1) "
         "record(shape.getMeshSubsetMaterialSpecularOverride(o, 0))",
         "0 1 0 1"},
        {"shape.overrideMeshSubsetMaterialFresnel(o, 1, 1, 0, 1, 0.5, 3) "
         "record(shape.getMeshSubsetMaterialFresnelOverride(o, 1))",
         "1 0 1 0.4980392 1"},
        {"shape.overrideMeshSubsetMaterialShininess(o, 1, 0.5, 2) "
         "record(shape.getMeshSubsetMaterialShininessOverride(o, 1))",
         "0.4980392 1"},
        {"shape.overrideMeshSubsetMaterialOpacity(o, 1, 1.5, -2) "
         "record(shape.getMeshSubsetMaterialOpacityOverride(o, 1))",
         "1 0"},
        {"shape.overrideMeshSubsetMaterialOpacityThreshold(o, 1, 0.25, 0.75) "
         "record(shape.getMeshSubsetMaterialOpacityThresholdOverride(o, 1))",
         "0.25 0.75"},
        {"shape.overrideMeshSubsetMaterialEffectIntensity(o, 1, 0.5, 7) "
         "record(shape.getMeshSubsetMaterialEffectIntensityOverride(o, 1))",
         "0.5 1"},
    };
    // The rows use o, so the local is put in front here; every row works on object 0.
    for (Case const &c : cases)
        EXPECT_EQ(Run((std::string("local o = obj(0) ") + c.sCode).c_str()), Texts({c.sRead})) << c.sCode;
    // 0.2 x 255 = 51, 0.4 x 255 = 102, 0.6 x 255 = 153.
    EXPECT_EQ(Instance(0)->GetOverriddenAmbient(1).GetR8G8B8A8(), 0x33669933u);
    // Read as red, green, blue, factor: 1 is FF, 0.5 is 7F, 0 is 00 and the factor 1 is FF. It has
    // to come before the whole-mesh calls below, which overwrite this colour.
    EXPECT_EQ(Instance(0)->GetOverriddenDiffuse(1).GetR8G8B8A8(), 0xFF7F00FFu);
    // The emissive row used factor 0, so the bit is clear although its colour "1 0 0" can still be
    // read.
    EXPECT_EQ(Instance(0)->GetOverriddenMaterialParameterFlags(1) & MI::kOverrideEmissive, 0);

    // The whole-mesh variants write every subset of the mesh, no further.
    EXPECT_EQ(Run("local o = obj(0) shape.overrideMeshMaterialDiffuse(o, 0, 0, 1, 1) "
                  "shape.overrideMeshMaterialFresnel(o, 0, 1, 0, 1, 0.5) "
                  "for s = 0, 2 do record(shape.getMeshSubsetMaterialDiffuseOverride(o, s)) "
                  "record(shape.getMeshSubsetMaterialFresnelOverride(o, s)) end"),
              Texts({"0 0 1 1", "0 1 0 1 0.5", "0 0 1 1", "0 1 0 1 0.5", "0 0 0 0", "0 0 0 0 0"}));
    // The other colours have the same whole-mesh form. Subset 1 is read because it is the last of
    // the mesh, so a loop that stopped early would show.
    for (char const *colour : {"Emissive", "Ambient", "Specular"})
        EXPECT_EQ(
            Run((std::string("shape.overrideMeshMaterial") + colour +
                 "(obj(0), 1, 1, 1, 1) record(shape.getMeshSubsetMaterial" + colour + "Override(obj(0), 1))")
                    .c_str()),
            Texts({"1 1 1 1"}))
            << colour;
}

// The additional colours add to the material's colour of the time of the
// call, channels saturating, with a full factor; no material counts as
// opaque black, and calling again replaces the sum.
TEST_F(ShapeMaterialPackage, ShapeMaterialAdditionalColoursAddToTheMaterial)
{
    // Subsets 0 and 2 get the material and subset 1 stays without one, so the same call can be
    // compared with and without a colour to add to.
    NewShape(3);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    // The low byte is deliberately not FF: the results below end in FF, which shows that the
    // material's alpha is not carried over and a full factor is written instead.
    material->SetEmissive(GFXColor().SetR8G8B8A8(0xC8640010u));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x10203040u));
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0xF0F0F080u));
    Instance(0)->SetMaterial(0, material);
    Instance(0)->SetMaterial(2, material);
    // The diffuse call is made twice with the same values. If it added to its own earlier result,
    // subset 1 would hold 51 + 51 = 102, that is 0x66, instead of 0x33.
    Run("local o = obj(0) shape.setMeshSubsetAdditionalEmissive(o, 0, 0.2, 0.2, 0.2) "
        "shape.setMeshSubsetAdditionalEmissive(o, 1, 0.2, 0.2, 0.2) "
        "shape.setMeshSubsetAdditionalAmbient(o, 0, 0.2, 5, -1) "
        "shape.setMeshAdditionalDiffuse(o, 0.2, 0.2, 0.2) shape.setMeshAdditionalDiffuse(o, 0.2, 0.2, 0.2)");
    // 200 + 51, 100 + 51, 0 + 51.
    EXPECT_EQ(Instance(0)->GetOverriddenEmissive(0).GetR8G8B8A8(), 0xFB9733FFu);
    // Without a material the base is black, so what remains is the added colour alone: 0.2 x 255 =
    // 51 = 0x33.
    EXPECT_EQ(Instance(0)->GetOverriddenEmissive(1).GetR8G8B8A8(), 0x333333FFu);
    // The added colour is limited before adding: 0x10 + 0x33 = 0x43; 5 counts as 1, so 0x20 + 0xFF
    // saturates at FF; -1 counts as 0 and leaves 0x30.
    EXPECT_EQ(Instance(0)->GetOverriddenAmbient(0).GetR8G8B8A8(), 0x43FF30FFu);
    // 0xF0 + 0x33 is 240 + 51 = 291 and saturates. Being saturated after one call already, subsets
    // 0 and 2 cannot tell whether the second call added again; subset 1 can.
    EXPECT_EQ(Instance(0)->GetOverriddenDiffuse(0).GetR8G8B8A8(), 0xFFFFFFFFu);
    EXPECT_EQ(Instance(0)->GetOverriddenDiffuse(1).GetR8G8B8A8(), 0x333333FFu);
    EXPECT_EQ(Instance(0)->GetOverriddenDiffuse(2).GetR8G8B8A8(), 0xFFFFFFFFu);
    // Emissive was added to subset 1 directly and diffuse through the whole-mesh call. The ambient
    // call named subset 0, so its bit must be missing here.
    EXPECT_EQ(Instance(0)->GetOverriddenMaterialParameterFlags(1),
              MI::kOverrideEmissive | MI::kOverrideDiffuse);
    // Later changes of the material do not reach the sum.
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
    // The override holds a computed sum and no link to the material. Code that changes a
    // material's colour has to repeat the additional colour call to see the new base.
    EXPECT_EQ(Instance(0)->GetOverriddenEmissive(0).GetR8G8B8A8(), 0xFB9733FFu);
    Run("shape.setMeshAdditionalEmissive(obj(0), 0, 0.2, 0) shape.setMeshAdditionalAmbient(obj(0), 0, 0, 0)");
    // The new call starts from the material as it is now, black, so 0.2 in green gives 0x33 and
    // nothing of the old sum 0xFB9733 is left.
    EXPECT_EQ(Instance(0)->GetOverriddenEmissive(0).GetR8G8B8A8(), 0x003300FFu);
    // Adding zero still writes an override: the material's ambient colour with the alpha replaced
    // by a full factor.
    EXPECT_EQ(Instance(0)->GetOverriddenAmbient(2).GetR8G8B8A8(), 0x102030FFu);
    EXPECT_EQ(Instance(0)->GetOverriddenAmbient(1).GetR8G8B8A8(), 0x000000FFu);
}

// Materials are set by name per subset or for the whole mesh, read and
// compared by their exact names; no name empties; a name no resource bears
// changes nothing.
TEST_F(ShapeMaterialPackage, ShapeMaterialSubsetMaterialsByName)
{
    NewShape(2);
    // Object 1 has no mesh instance; it checks that counting, comparing and setting on such an
    // object end quietly.
    NewShape(-1);
    auto *first = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    auto *second = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    // Quoted already, so they are pasted into the scripts as literals and compared with recorded
    // names as they are.
    std::string const a = Quoted(first), b = Quoted(second);
    EXPECT_EQ(Run(("local o = obj(0) shape.setMeshSubsetMaterial(o, 1, " + a +
                   ") record(shape.getMeshSubsetMaterialName(o, 1), shape.getMeshSubsetMaterialName(o, 0)) "
                   "record(shape.getMeshSubsetCount(o), shape.getMeshSubsetCount(obj(1)), "
                   "shape.getMeshSubsetCount(nil))")
                      .c_str()),
              Texts({a + " ''", "2 0 0"}));
    // The name read back could be right for a different resource, so the pointer is compared as
    // well.
    EXPECT_EQ(Instance(0)->GetMaterial(1), first);

    // Subset 5 of a mesh of 2: the list grows to 6 and the count stays.
    EXPECT_EQ(Run(("local o = obj(0) shape.setMeshSubsetMaterial(o, 5, " + b +
                   ") record(shape.getMeshSubsetMaterialName(o, 5), shape.getMeshSubsetMaterialName(o, 4), "
                   "shape.getMeshSubsetCount(o))")
                      .c_str()),
              Texts({b + " '' 2"}));
    // Entries 2 to 4 were filled with no material to reach index 5. The list of materials can thus
    // be longer than the mesh has subsets, and the two counts must not be used for each other.
    EXPECT_EQ(Instance(0)->GetMaterialCount(), 6u);

    // Indices no list may hold are refused, the lists unchanged: -1 is
    // subset 4294967295.
    Run(("local o = obj(0) for _, i in ipairs({-1, -2, 256, 100000}) do "
         "shape.setMeshSubsetMaterial(o, i, " +
         a +
         ") shape.overrideMeshSubsetMaterialDiffuse(o, i, 1, 1, 1, 1) "
         "shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset(o, i, 1, 1) "
         "shape.overrideMeshSubsetMaterialEffectMap0(o, i, " +
         a + ") end")
            .c_str());
    // Lua numbers reach the functions as unsigned indices, so -2 is 4294967294. A setter that grew
    // its list without a limit would try to allocate that many entries.
    EXPECT_EQ(Instance(0)->GetMaterialCount(), 6u);
    // None of the three refused kinds of override left a record or flag, not even for the indices
    // below the refused one.
    EXPECT_FALSE(Instance(0)->HasOverriddenMaterialParameters());
    Run(("shape.setMeshSubsetMaterial(obj(0), 255, " + a + ")").c_str());
    // 255 is the highest index taken, right beside the refused 256. The entry stays in place for
    // the last check of this test.
    EXPECT_EQ(Instance(0)->GetMaterialCount(), 256u);

    std::string lowered = a;
    // Position 0 is the opening quote, so position 1 is the first letter of the name; lowering it
    // tests that comparing heeds case.
    lowered[1] = 't';
    // The compare is exact in both directions: a prefix fails, and so does the name with a space
    // appended by Lua. A subset without a material does not equal the empty name, although its
    // name reads as ''. Subset 7 is inside the grown list but empty.
    struct Case
    {
        std::string sCode;
        char const *sRead;
    } const cases[] = {
        {"shape.compareMeshSubsetMaterial(o, 1, " + a + ")", "true"},
        {"shape.compareMeshSubsetMaterial(o, 1, " + b + ")", "false"},
        {"shape.compareMeshSubsetMaterial(o, 1, " + lowered + ")", "false"},
        {"shape.compareMeshSubsetMaterial(o, 1, " + a + " .. ' ')", "false"},
        {"shape.compareMeshSubsetMaterial(o, 1, 'Temporary')", "false"},
        {"shape.compareMeshSubsetMaterial(o, 0, '')", "false"},
        {"shape.compareMeshSubsetMaterial(o, 7, " + a + ")", "false"},
        {"shape.compareMeshSubsetMaterial(obj(1), 1, " + a + ")", "false"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(("local o = obj(0) record(" + c.sCode + ")").c_str()), Texts({c.sRead})) << c.sCode;

    // A name no resource bears is looked for, logged, and changes nothing.
    Run("shape.setMeshSubsetMaterial(obj(0), 1, 'Nowhere') shape.setMeshMaterial(obj(0), 'Nowhere')");
    EXPECT_EQ(Instance(0)->GetMaterial(1), first);
    // One warning per call, so a failed lookup is not remembered: the second call searched again.
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 2);

    // The whole mesh: its subsets only; no name empties them.
    Run(("shape.setMeshMaterial(obj(0), " + b + ") shape.setMeshMaterial(obj(1), " + b + ")").c_str());
    EXPECT_EQ(Instance(0)->GetMaterial(0), second);
    EXPECT_EQ(Instance(0)->GetMaterial(1), second);
    // The whole-mesh call goes by the 2 subsets of the mesh and not by the 256 entries of the
    // material list, so entry 2 stays as it was.
    EXPECT_EQ(Instance(0)->GetMaterial(2), nullptr);
    // nil and '' both mean no material. Subset 5 lies beyond the mesh and must be emptied by its
    // own call, since the whole-mesh call does not reach it.
    EXPECT_EQ(Run("local o = obj(0) shape.setMeshSubsetMaterial(o, 1, nil) "
                  "record(shape.getMeshSubsetMaterialName(o, 1)) shape.setMeshSubsetMaterial(o, 5, '') "
                  "shape.setMeshMaterial(o, '') record(shape.getMeshSubsetMaterialName(o, 0))"),
              Texts({"''", "''"}));
    EXPECT_EQ(Instance(0)->GetMaterial(0), nullptr);
    EXPECT_EQ(Instance(0)->GetMaterial(5), nullptr);
    // Still the material from the limit check: emptying the whole mesh left the entries beyond its
    // subsets alone.
    EXPECT_EQ(Instance(0)->GetMaterial(255), first);
}

// Map overrides: the type is read only from a call of exactly four
// arguments (three for the whole mesh), a texture otherwise; no name
// clears and makes the records; an unknown type looks for nothing.
TEST_F(ShapeMaterialPackage, ShapeMaterialMapOverridesByNameAndType)
{
    NewShape(2);
    auto *texture = Temporary<GFXTexture>(Resource::kTypeTexture);
    // Resources of three types are needed because a name is looked up together with a type.
    auto *clip = Temporary<GFXTextureClip>(Resource::kTypeTextureClip);
    auto *movie = Temporary<MOVMovie>(Resource::kTypeMovie);
    // The rows build on each other: a refused call must leave what the row before it set. So nil
    // and 6 still show the clip. The type is cut to a byte, 260 - 256 = 4, and finds the movie.
    // With a fifth argument the 2 is not read at all and a texture is looked for.
    struct Case
    {
        char const *sCall;
        Resource const *pNamed; // $T
        // Null stands for no override and is turned into '' when the expected text is built.
        Resource const *pHeld;  // the override after the call
        uint8_t iType;
    } const cases[] = {
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T)", texture, texture, 1},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, '', 3)", texture, nullptr, 0},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, 2)", clip, clip, 2},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, nil)", texture, clip, 2},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, 6)", texture, clip, 2},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, 260)", movie, movie, 4},
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, 2, 'extra')", texture, texture, 1},
        // A name of another type's resource is not taken.
        {"overrideMeshSubsetMaterialEffectMap0(o, 1, $T, 1)", movie, texture, 1},
    };
    for (Case const &c : cases) {
        // The getter gives the name and the type together, as in "'' 0" for an empty override,
        // which is one recorded text.
        std::string const expected =
            (c.pHeld != nullptr ? Quoted(c.pHeld) : std::string("''")) + " " + std::to_string(c.iType);
        EXPECT_EQ(RunWith(std::string("local o = obj(0) shape.") + c.sCall +
                              " record(shape.getMeshSubsetMaterialEffectMap0Override(o, 1))",
                          c.pNamed),
                  Texts({expected}))
            << c.sCall;
    }
    EXPECT_EQ(Instance(0)->GetOverriddenBaseMap(1), texture);
    // The native face learns whether a map was there.
    String name;
    // Starts at a value no call below returns, so the checks show that the function really wrote
    // the type.
    uint8_t type = 9;
    EXPECT_TRUE(ShapeMaterialOps::GetMapOverride(aObjects[0], 1, ShapeMaterialOps::eMapEffect0, name, type));
    EXPECT_EQ(type, 1);
    // Subset 0 has a record, made on the way to subset 1, but no map in it. The answer is false,
    // and both outputs are reset instead of keeping the values of the previous call.
    EXPECT_FALSE(ShapeMaterialOps::GetMapOverride(aObjects[0], 0, ShapeMaterialOps::eMapEffect0, name, type));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(type, 0);
    // No material was set on this instance, so there is no map of the material to report, whatever
    // the overrides hold.
    EXPECT_FALSE(ShapeMaterialOps::GetMaterialMap(aObjects[0], 1, ShapeMaterialOps::eMapNormal, name, type));

    // The other maps give their names only; the whole-mesh variants reach
    // both subsets; an empty name clears them.
    EXPECT_EQ(RunWith("local o = obj(0) shape.overrideMeshMaterialEffectMap1(o, $T) "
                      "shape.overrideMeshMaterialNormalMap(o, $T, 1) "
                      "shape.overrideMeshMaterialSpecularMap(o, $T, 1, 1) "
                      "for s = 0, 1 do record(shape.getMeshSubsetMaterialEffectMap1Override(o, s)) "
                      "record(shape.getMeshSubsetMaterialNormalMapOverride(o, s)) "
                      "record(shape.getMeshSubsetMaterialSpecularMapOverride(o, s)) end "
                      "shape.overrideMeshMaterialNormalMap(o, '', 3) "
                      "record(shape.getMeshSubsetMaterialNormalMapOverride(o, 0))",
                      texture),
              Texts({Quoted(texture), Quoted(texture), Quoted(texture), Quoted(texture), Quoted(texture),
                     Quoted(texture), "''"}));
    // The normal map was cleared again, so its bit must be gone. Effect map 0 is absent too, as it
    // was overridden on subset 1 only.
    EXPECT_EQ(Instance(0)->GetOverriddenMaterialParameterFlags(0),
              MI::kOverrideEffectMap | MI::kOverrideSpecularMap);
    // Subset 1 is checked because the script read only subset 0 after the whole-mesh call cleared
    // the maps.
    EXPECT_EQ(Instance(0)->GetOverriddenNormalMap(1), nullptr);

    // A name no resource bears keeps the override and is logged, a texture
    // name with no file too; an unknown type is never looked for.
    Run("local o = obj(0) shape.overrideMeshSubsetMaterialEffectMap0(o, 1, 'Nowhere', 5) "
        "shape.overrideMeshSubsetMaterialEffectMap0(o, 1, 'Nowhere', 1) "
        "shape.overrideMeshSubsetMaterialEffectMap0(o, 1, 'Elsewhere', 0)");
    // Three failed calls later the old texture is still held, together with its type, checked on
    // the next line; a lookup has to succeed before anything is replaced.
    EXPECT_EQ(Instance(0)->GetOverriddenBaseMap(1), texture);
    EXPECT_EQ(int(Instance(0)->GetOverriddenBaseMapType(1)), 1);
    // Types 5 and 1 each searched and logged once.
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 2);
    // Type 0 is the unknown type, so the call ends before any lookup and the name does not appear
    // in the log.
    EXPECT_EQ(CountLines('W', "Elsewhere"), 0);

    // An empty name on an instance without records makes them up to the
    // subset; without a mesh the whole-mesh variant does nothing.
    size_t const bare = NewShape(-1);
    // An instance showing no mesh differs from having no instance: it can hold records, but a
    // whole-mesh call finds no subsets to loop over.
    ASSERT_TRUE(aObjects[bare]->GetShapeAttributes()->CreateMeshInstance(nullptr));
    Run(("local o = obj(" + std::to_string(bare) +
         ") shape.overrideMeshSubsetMaterialNormalMap(o, 3, '') shape.overrideMeshMaterialNormalMap(o, '')")
            .c_str());
    // Uses the opacity probe again: "0 0" for 2 and 3 means that clearing made their records, "1
    // 0" for 4 that it stopped at the index it was given.
    EXPECT_EQ(Run(("for s = 2, 4 do record(shape.getMeshSubsetMaterialOpacityOverride(obj(" +
                   std::to_string(bare) + "), s)) end")
                      .c_str()),
              Texts({"0 0", "0 0", "1 0"}));
}

// The material's own maps are read by type, whatever the overrides.
TEST_F(ShapeMaterialPackage, ShapeMaterialMapsOfTheMaterialItself)
{
    NewShape(2);
    auto *texture = Temporary<GFXTexture>(Resource::kTypeTexture);
    auto *clip = Temporary<GFXTextureClip>(Resource::kTypeTextureClip);
    auto *movie = Temporary<MOVMovie>(Resource::kTypeMovie);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    auto *framed = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    // The four maps use different setters and types on purpose, so a getter that reads the wrong
    // map or reports a fixed type fails.
    material->SetEffectMap0Texture(texture);
    material->SetEffectMap1Movie(movie);
    material->SetNormalMapTextureClip(clip);
    material->SetSpecularMapTexture(texture);
    // An effect map taken from the framebuffer has no resource behind it and reads back like no
    // map, "'' 0".
    framed->SetEffectMap0UseFramebuffer(true);
    Instance(0)->SetMaterial(0, material);
    Instance(0)->SetMaterial(1, framed);
    // Subset 0 now has a clip as override and a texture in its material. The getters below must
    // still name the texture.
    Run((std::string("shape.overrideMeshSubsetMaterialEffectMap0(obj(0), 0, ") + Quoted(clip) + ", 2)")
            .c_str());
    // Subset 0 gives the four maps, subset 1 the framebuffer material without a named map, and
    // subset 2, which has no material, the same empty answers.
    EXPECT_EQ(
        Run("local o = obj(0) for s = 0, 2 do record(shape.getMeshSubsetMaterialEffectMap0(o, s)) "
            "record(shape.getMeshSubsetMaterialEffectMap1(o, s)) "
            "record(shape.getMeshSubsetMaterialNormalMap(o, s)) "
            "record(shape.getMeshSubsetMaterialSpecularMap(o, s)) end"),
        Texts({Quoted(texture) + " 1", Quoted(movie) + " 4", Quoted(clip) + " 2", Quoted(texture) + " 1",
               "'' 0", "'' 0", "'' 0", "'' 0", "'' 0", "'' 0", "'' 0", "'' 0"}));
    String name;
    uint8_t type = 0;
    // Counterpart to the call that returned false on an instance without a material: here the clip
    // is found and its type 2 comes back.
    EXPECT_TRUE(ShapeMaterialOps::GetMaterialMap(aObjects[0], 0, ShapeMaterialOps::eMapNormal, name, type));
    EXPECT_EQ(type, 2);
}

// Additional UV transforms are kept as given, angles in radians, and read
// back in degrees.
TEST_F(ShapeMaterialPackage, ShapeMaterialAdditionalUVTransforms)
{
    NewShape(3);
    // Arguments are converted the Lua way: the text '-0.5' becomes a number, and a table, which is
    // none, becomes 0. The offset goes to subset 2 first, so records 0 and 1 are read as freshly
    // made, with scale 1 and offset 0. Scales of 0 and -2 come back unchanged, as they are not
    // limited.
    EXPECT_EQ(
        Run("local o = obj(0) shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset(o, 2, 0.25, '-0.5') "
            "for s = 0, 2 do record(shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale(o, s)) "
            "record(shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset(o, s)) end "
            "shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation(o, 1, 0.5, 0.5, 90) "
            "record(shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation(o, 1)) "
            "shape.setMeshSubsetMaterialEffectMap1AdditionalUVRotation(o, 1, 0.25, {}, -45) "
            "record(shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation(o, 1)) "
            "shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset(o, 0, 3, 4) "
            "shape.setMeshSubsetMaterialEffectMap1AdditionalUVScale(o, 0, 0, -2) "
            "record(shape.getMeshSubsetMaterialEffectMap1AdditionalUVOffset(o, 0)) "
            "record(shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale(o, 0)) "
            "shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale(o, 1, 2, 0.5) "
            "record(shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale(o, 1))"),
        Texts({"1 1", "0 0", "1 1", "0 0", "1 1", "0.25 -0.5", "0.5 0.5 90", "0.25 0 -45", "3 4", "0 -2",
               "2 0.5"}));
    // 90 x 0.017453292 as a float.
    EXPECT_FLOAT_EQ(Instance(0)->GetAdditionalBaseMapUVRotation(1).z, 1.5707964f);
    // z holds the angle, x and y the centre: -45 x 0.017453292 = -0.7853982. Comparing with float
    // tolerance avoids depending on the last bit of the conversion.
    EXPECT_FLOAT_EQ(Instance(0)->GetAdditionalEffectMapUVRotation(1).z, -0.7853982f);
    // Subset 1 also has a rotation of 45 degrees backwards on effect map 1, yet no bit for it
    // appears. Its value has to be read to know about it.
    EXPECT_EQ(Instance(0)->GetOverriddenMaterialParameterFlags(1),
              MI::kOverrideBaseMapUVRotation | MI::kOverrideBaseMapUVScale);
    EXPECT_EQ(Instance(0)->GetOverriddenMaterialParameterFlags(0),
              MI::kOverrideEffectMapUVOffset | MI::kOverrideEffectMapUVScale);
}

// The movie functions reach the override's movie when effect map 0 is
// overridden by a movie, else the material's; a texture override hides
// nothing; without a material, nothing is reached.
TEST_F(ShapeMaterialPackage, ShapeMaterialEffectMap0MovieIsTheOverridesOrTheMaterials)
{
    // Three cases for the choice of movie: subset 0 has a material's movie and a movie override,
    // subset 1 the same material under a texture override, and subset 2 a movie override without a
    // material.
    NewShape(3);
    auto *own = Temporary<MOVMovie>(Resource::kTypeMovie);
    auto *overriding = Temporary<MOVMovie>(Resource::kTypeMovie);
    auto *texture = Temporary<GFXTexture>(Resource::kTypeTexture);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    material->SetEffectMap0Movie(own);
    Instance(0)->SetMaterial(0, material);
    Instance(0)->SetMaterial(1, material);
    Run(("local o = obj(0) shape.overrideMeshSubsetMaterialEffectMap0(o, 0, " + Quoted(overriding) +
         ", 4) shape.overrideMeshSubsetMaterialEffectMap0(o, 1, " + Quoted(texture) +
         ") shape.overrideMeshSubsetMaterialEffectMap0(o, 2, " + Quoted(overriding) + ", 4)")
            .c_str());
    uint32_t const initial = own->GetFlags();
    // Both movies must start alike, so that a difference seen later comes from a call and not from
    // how they were made.
    ASSERT_EQ(overriding->GetFlags(), initial);

    // Order matters, since two movies are shared by the rows: play clears the flags to 0 and the
    // next row starts from there. Stopping is expected to leave the movie paused as well as marked
    // for stopping.
    struct Case
    {
        char const *sCall;
        MOVMovie const *pMovie;
        uint32_t iFlags;
    } const cases[] = {
        {"playMeshSubsetMaterialEffectMap0Movie(o, 0)", overriding, 0},
        {"pauseMeshSubsetMaterialEffectMap0Movie(o, 0)", overriding, MOVMovie::kFlagPaused},
        {"playMeshSubsetMaterialEffectMap0Movie(o, 1)", own, 0},
        {"stopMeshSubsetMaterialEffectMap0Movie(o, 1)", own,
         MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested},
    };
    for (Case const &c : cases) {
        Run((std::string("local o = obj(0) shape.") + c.sCall).c_str());
        EXPECT_EQ(c.pMovie->GetFlags(), c.iFlags) << c.sCall;
    }
    // Subset 2 has no material, subset 3 no entry: nothing is reached.
    uint32_t const before = overriding->GetFlags();
    // The movie was left paused by the table, so a play call that wrongly reached it would clear
    // that flag and be seen in the comparison.
    Run("local o = obj(0) shape.playMeshSubsetMaterialEffectMap0Movie(o, 2) "
        "shape.playMeshSubsetMaterialEffectMap0Movie(o, 3)");
    EXPECT_EQ(overriding->GetFlags(), before);
    // A movie that is no Ogg stream reports 0; no movie, -1.
    EXPECT_EQ(Run("local o = obj(0) for s = 0, 2 do "
                  "record(shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress(o, s), "
                  "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress(o, s), "
                  "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(o, s)) end"),
              Texts({"0 0 0", "0 0 0", "-1 -1 -1"}));
}

// The colour key: a negative tolerance turns it off, 0 and above on with
// the colour's bytes.
TEST_F(ShapeMaterialPackage, ShapeMaterialMovieTransparentColour)
{
    NewShape(1);
    auto *movie = Temporary<MOVMovie>(Resource::kTypeMovie);
    auto *material = Temporary<GFXMaterial>(Resource::kTypeMaterial);
    material->SetEffectMap0Movie(movie);
    Instance(0)->SetMaterial(0, material);
    // The rows alternate on and off for one movie, so the off rows also prove that an earlier key
    // is switched off. A tolerance of 0/0 fails the test for 0 and above and therefore counts as
    // off.
    struct Case
    {
        char const *sArguments;
        bool bOn;
        // Red, green and blue in the upper bytes and the tolerance in the lowest. For the third
        // row 2 is limited to FF, -1 to 00, 0.2 is 51 = 33 and 0.5 is 127 = 7F.
        uint32_t iKey;
    } const cases[] = {
        {"1, 0.5, 0, 0", true, 0xFF7F0000u},
        {"1, 0.5, 0, -1", false, 0},
        {"2, -1, 0.2, 0.5", true, 0xFF00337Fu},
        {"0, 0, 0, 0/0", false, 0},
    };
    for (Case const &c : cases) {
        Run((std::string("shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor(obj(0), 0, ") +
             c.sArguments + ")")
                .c_str());
        EXPECT_EQ((movie->GetFlags() & MOVMovie::kFlagColorKey) != 0, c.bOn) << c.sArguments;
        // With the key off the stored value has no meaning for the movie, so it is not compared.
        if (c.bOn) {
            EXPECT_EQ(movie->GetTransparentColorKey(), c.iKey) << c.sArguments;
        }
    }
}

// Mask bits: a run-time instance has bit 0 of both masks; bit numbers are
// taken modulo 32 and 16 to 31 name no bit.
TEST_F(ShapeMaterialPackage, ShapeMaterialMaskBitsAndOptions)
{
    NewShape(1);
    // An object without an instance, for the calls that must change nothing and read as false.
    NewObject(0);
    // Both masks follow the same rules through functions that differ in one word, so one set of
    // scripts covers both.
    for (char const *mask : {"Light", "Projector"}) {
        SCOPED_TRACE(mask);
        // Open call texts; the scripts add the bit number and the closing bracket.
        std::string const set = std::string("shape.setMesh") + mask + "MaskBit(o, ";
        std::string const get = std::string("shape.getMesh") + mask + "MaskBit(o, ";
        // Reads 17 bits, one more than a mask has. Bit 0 is on, 1 to 15 are off, and 16 names no
        // bit and reads false.
        EXPECT_EQ(Run(("local o = obj(0) local t = {} for b = 0, 16 do t[#t + 1] = " + get +
                       "b) end "
                       "record(unpack(t))")
                          .c_str()),
                  Texts({"true false false false false false false false false false false false false false "
                         "false false false"}));
        // Modulo 32: 33 is bit 1, -31 is bit 1 as well, and -1 is bit 31, which like 20 names no
        // bit and sets nothing. With bit 0 taken away, bit 1 is what remains, hence true for 1 and
        // -31.
        EXPECT_EQ(Run(("local o = obj(0) " + set + "20, true) " + set + "33, true) " + set + "-1, true) " +
                       set + "0, false) record(" + get + "20), " + get + "1), " + get + "31), " + get +
                       "0), " + get + "-31)) " + set + "3, true) " + set + "3, false) record(" + get + "3))")
                          .c_str()),
                  Texts({"false true false false true", "false"}));
        EXPECT_EQ(Run(("local o = obj(1) " + set + "0, true) record(" + get + "0))").c_str()),
                  Texts({"false"}));
    }
    // Both masks end with bit 1 alone, set through number 33; the writes to 20 and -1 have not
    // wrapped round into the 16 bits.
    EXPECT_EQ(Instance(0)->GetLightMask().GetBits(), 0x0002);
    EXPECT_EQ(Instance(0)->GetProjectorMask().GetBits(), 0x0002);

    // 36 is 4 + 32. After 4 is cleared, asking for 36 still gives true because 32 is left: the
    // getter answers whether any of the given bits is set, not whether all are.
    EXPECT_EQ(Run("local o = obj(0) record(shape.getMeshOption(o, 36)) "
                  "shape.setMeshOption(o, shape.kMeshOptionStaticOccluder + "
                  "shape.kMeshOptionIgnoreShadowsWhenOccluded, true) "
                  "record(shape.getMeshOption(o, 36), shape.getMeshOption(o, 4), shape.getMeshOption(o, 1)) "
                  "shape.setMeshOption(o, 4, false) record(shape.getMeshOption(o, 36), "
                  "shape.getMeshOption(o, 4)) shape.setMeshOption(o, 2, true) "
                  "shape.setMeshOption(obj(1), 2, true) record(shape.getMeshOption(obj(1), 2))"),
              Texts({"false", "true true false", "true false", "false"}));
    // Compares the complete word, so it also shows that clearing 4 kept its neighbour. The value 2
    // has no script constant but is taken as it is and makes the instance a point billboard.
    EXPECT_EQ(Instance(0)->GetRenderOptions(),
              uint32_t(MI::kRenderOptionIgnoreShadowsWhenOccluded) | MI::kRenderOptionPointBillboard);
    EXPECT_TRUE(Instance(0)->IsPointBillboard());
}

// Frustum culling gives each subset that can be culled a culled index
// buffer; a subset of too many vertices is logged and drawn as before;
// disabling drops them all.
TEST_F(ShapeMaterialPackage, ShapeMaterialFrustumCullingPerSubset)
{
    // Created without an instance, because the script's createRuntimeMesh supplies it. Subset 1
    // gets 70000 vertices, too many for a culling tree, and sits between two small ones, so the
    // test shows that one failure does not end the loop.
    NewObject(Object::kTypeShape);
    Run((std::string(kQuadScript) + R"(
        local h = shape.createRuntimeMesh(obj(0), false)
        mesh.addSubset(h) mesh.addSubset(h) mesh.addSubset(h)
        quad(h, 0) quad(h, 2)
        mesh.createSubsetVertexBuffer(h, 1, 70000)
        shape.enableMeshFrustumCulling(obj(0), true)
    )")
            .c_str());
    // Fetched after the script has run, since there is no instance before it.
    MI *instance = Instance(0);
    EXPECT_TRUE(instance->HasRuntimeDynamicIB(0));
    EXPECT_FALSE(instance->HasRuntimeDynamicIB(1));
    EXPECT_TRUE(instance->HasRuntimeDynamicIB(2));
    EXPECT_EQ(CountLines('W', "Could not create culling tree (too much vertices)"), 1);
    // Enabling again, here with a number as the truth value, builds anew and logs the large subset
    // once more; the count covers the whole log so far, so it goes from 1 to 2.
    Run("shape.enableMeshFrustumCulling(obj(0), 1)");
    EXPECT_EQ(CountLines('W', "Could not create culling tree (too much vertices)"), 2);
    Run("shape.enableMeshFrustumCulling(obj(0), false)");
    EXPECT_FALSE(instance->HasRuntimeDynamicIBs());
    EXPECT_FALSE(instance->HasRuntimeDynamicIB(0));

    // Without a mesh, or without an instance, nothing happens.
    size_t const bare = NewObject(Object::kTypeShape);
    // Gives an instance with no mesh, so there are no subsets to cull; nil in the call below
    // covers the missing object.
    ASSERT_TRUE(aObjects[bare]->GetShapeAttributes()->CreateMeshInstance(nullptr));
    Run(("shape.enableMeshFrustumCulling(obj(" + std::to_string(bare) +
         "), true) shape.enableMeshFrustumCulling(nil, true)")
            .c_str());
    EXPECT_FALSE(Instance(bare)->HasRuntimeDynamicIBs());
}

namespace {

// Small target for quick frames. Draw maps clip coordinates onto the width and reads the row at
// half the height, so the probes follow if the size changes.
constexpr uint16_t kShapeMaterialWidth = 96;
constexpr uint16_t kShapeMaterialHeight = 64;
// Opaque black, the same colour that an unlit square has, and the neutral background for the
// blending check: half of a colour over black is half its value.
constexpr uint32_t kShapeMaterialBackground = 0x000000FFu;

// A scene on Mesa seen from (0, 0, 9): one shape whose runtime mesh has two
// squares of side 2, subset 0 centred at x = -1.5 and subset 1 at x = 1.5,
// both wearing a white material lit by a white directional light whose
// clip mask is bit 0 only.
class ShapeMaterialGL : public ShapePackageFixture
{
protected:
    // The fatal assertions leave SetUp at once, but gtest still calls TearDown, which is why the
    // members start as null.
    void SetUp() override
    {
        ShapePackageFixture::SetUp();
        device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kShapeMaterialWidth, kShapeMaterialHeight, false, false, 0, false,
                                 nullptr, false, false, false, false));
        // The pixel expectations below are meant for this driver, so any other one ends the setup.
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        // Draw renders to and reads from the main render target, which therefore has to be set
        // before the first frame.
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        ASSERT_NE(Memory::New(scene, String("Materials")), nullptr);
        scene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kShapeMaterialBackground));
        // No ambient light in the scene: together with the black ambient and emissive colours of
        // the material, whatever is bright in a frame comes from the one light.
        scene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = scene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0, 0, 9), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        Object *light = scene->CreateObject(Object::kTypeLight);
        ObjectLightAttributes *attributes = light->GetLightAttributes();
        attributes->SetType(ObjectLightAttributes::kLightTypeDirectional);
        attributes->SetDynamic(true);
        attributes->SetActive(true);
        attributes->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        // Bits value 1 means bit 0 alone. The light reaches an instance that shares a bit with it,
        // the rule the mask test relies on.
        attributes->GetClipMask().SetBits(1);
        // Tilts the light by 0.6 radians, about 34 degrees, about the x axis. Both squares face
        // the same way and a directional light has no position, so they get equal brightness.
        light->GetTransform().Rotate(Vector3(1, 0, 0), -0.6f, Transform::kSpaceGlobal);
        light->SetVisible(true);

        Object *shape = scene->CreateObject(Object::kTypeShape);
        shape->SetVisible(true);
        // Makes the shape obj(0) for the scripts. Below, x is moved by 3 * s - 1.5, which is -1.5
        // for subset 0 and 1.5 for subset 1. The buffer is locked for reading and writing because
        // each position is read before it is changed, and the bounding volumes are updated
        // afterwards, as they would otherwise describe the unmoved squares.
        AddObject(shape);
        // The reference belongs to the fixture and is released in its TearDown.
        material = static_cast<GFXMaterial *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(material, nullptr);
        // Everything but diffuse is black, so a pixel shows the diffuse colour times the light and
        // an override of it can be judged directly.
        material->SetEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        material->SetDynLightingReceiver(true);
        // Two squares through the packages, worn by name.
        EXPECT_EQ(Run((std::string(kQuadScript) + R"(
            local h = shape.createRuntimeMesh(obj(0), false)
            for s = 0, 1 do
                mesh.addSubset(h)
                quad(h, s)
                mesh.lockSubsetVertexBuffer(h, s, mesh.kLockModeReadWrite)
                for v = 0, 3 do
                    local x, y, z = mesh.getSubsetVertexPosition(h, s, v)
                    mesh.setSubsetVertexPosition(h, s, v, x + 3 * s - 1.5, y, z)
                end
                mesh.unlockSubsetVertexBuffer(h, s)
            end
            mesh.updateBoundingVolumes(h)
            shape.setMeshMaterial(obj(0), ')" +
                       material->GetName().GetBuffer() +
                       R"(')
            record(shape.getMeshSubsetCount(obj(0)))
        )")
                          .c_str()),
                  Texts({"2"}));
    }
    void TearDown() override
    {
        // Null when SetUp stopped before this point, so the check is needed.
        if (material != nullptr)
            material->Release();
        if (scene != nullptr)
            scene->Release();
        // Takes back the pause request of the movie test, so the player thread is not left waiting
        // when the base teardown begins. For the other tests it changes nothing they rely on.
        pKernel->GetMoviePlayer()->GetPlayerThread().Resume();
        ShapePackageFixture::TearDown();
    }

    // The centre pixels of subsets 0 and 1 in a frame drawn now.
    std::vector<uint32_t> Draw()
    {
        Renderer *renderer = pKernel->GetMainRenderer();
        // A step of zero seconds updates the scene without moving time on, so repeated draws can
        // be compared.
        scene->RunOneFrame(0.0f, Scene::kAnyFrame);
        EXPECT_TRUE(renderer->Draw(scene, true));
        // Read after drawing, so they are the matrices of the frame just made, and the probes need
        // no camera constants of their own.
        Matrix44 view, projection;
        device->GetViewMatrix(view);
        device->GetProjMatrix(projection);
        Matrix44 const m = projection * view;
        std::vector<uint32_t> centres;
        for (float x : {-1.5f, 1.5f}) {
            // The centre of a square is (x, 0, 0), so of each matrix row only the x column and the
            // translation column contribute.
            float const cx = m.GetAt(0, 0) * x + m.GetAt(0, 3);
            float const cw = m.GetAt(3, 0) * x + m.GetAt(3, 3);
            // Maps -1..1 onto the 96 columns: cx / cw = -0.25, for instance, gives 0.75 x 0.5 x 96
            // = 36.
            auto const column = uint16_t((cx / cw + 1.0f) * 0.5f * kShapeMaterialWidth);
            // The squares are centred at y = 0 and so is the camera, which puts them on the middle
            // row. The alpha byte is forced to FF to keep the target's alpha out of the
            // comparisons.
            centres.push_back(DeviceTest::ReadTargetPixel(pKernel->GetMainRenderTarget(), column,
                                                          kShapeMaterialHeight / 2) |
                              0xFFu);
        }
        return centres;
    }
    // Shift 24 is red, 16 green and 8 blue, following the R8G8B8A8 order of the colours.
    static uint32_t Channel(uint32_t rgba, int shift) { return (rgba >> shift) & 0xFFu; }

    // Borrowed from the kernel and not released here, unlike the scene and the material below.
    GFXDevice *device = nullptr;
    Scene *scene = nullptr;
    GFXMaterial *material = nullptr;
};

} // namespace

// Both subsets are lit grey; a diffuse override with factor 1 turns the
// lit colour of one subset green, the other unchanged; factor 0 gives the
// material back; an opacity below 1 draws the subset with the transparent
// objects, blended with the background.
TEST_F(ShapeMaterialGL, DiffuseOverrideAndOpacityChangeOneSubset)
{
    // The reference frame: later checks compare with these pixels, not with fixed colours, so they
    // do not depend on the exact shading.
    std::vector<uint32_t> const lit = Draw();
    for (uint32_t pixel : lit) {
        // Well above the black background, so a frame in which nothing was drawn or lit fails
        // before any comparison.
        EXPECT_GT(Channel(pixel, 24), 60u) << std::hex << pixel;
        EXPECT_TRUE(DeviceTest::ColorNear(pixel, lit[0], 3)) << std::hex << pixel;
    }
    Run("shape.overrideMeshSubsetMaterialDiffuse(obj(0), 1, 0, 1, 0, 1)");
    std::vector<uint32_t> const green = Draw();
    EXPECT_TRUE(DeviceTest::ColorNear(green[0], lit[0], 3)) << std::hex << green[0];
    // The override replaces the white diffuse colour by green, so red is nearly gone on subset 1
    // even though the light is white.
    EXPECT_LT(Channel(green[1], 24), 10u) << std::hex << green[1];
    // The mask keeps green and alpha: green has to stay as bright as it was in white light.
    EXPECT_TRUE(DeviceTest::ColorNear(green[1] & 0x00FF00FFu, lit[1] & 0x00FF00FFu, 3))
        << std::hex << green[1];
    Run("shape.overrideMeshSubsetMaterialDiffuse(obj(0), 1, 0, 1, 0, 0)");
    EXPECT_TRUE(DeviceTest::ColorNear(Draw()[1], lit[1], 3));

    Renderer *renderer = pKernel->GetMainRenderer();
    // No override of opacity is in force yet, so the list is empty and the entry found below must
    // come from the next call.
    EXPECT_EQ(renderer->GetTransparentShapes().GetCount(), 0u);
    Run("shape.overrideMeshSubsetMaterialOpacity(obj(0), 0, 0.5, 1)");
    std::vector<uint32_t> const half = Draw();
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(renderer->GetTransparentShapes().GetCount(), 1u);
    EXPECT_EQ(renderer->GetTransparentShapes()[0].iSubset, 0u);
    // 0.5 x lit + 0.5 x 0 for the black background; the tolerance allows for rounding in shading
    // and blending.
    EXPECT_NEAR(double(Channel(half[0], 24)), Channel(lit[0], 24) / 2.0, 4.0) << std::hex << half[0];
    EXPECT_TRUE(DeviceTest::ColorNear(half[1], lit[1], 3));
}

// With bit 0 of the instance's light mask cleared, the light that uses
// only bit 0 no longer lights the subsets; a shared bit brings it back.
TEST_F(ShapeMaterialGL, ClearedLightMaskBitLeavesTheSubsetsUnlit)
{
    std::vector<uint32_t> const lit = Draw();
    EXPECT_GT(Channel(lit[0], 24), 60u);
    // Setting bit 3 keeps the mask from being empty: 8 and 1 still share no bit, so it is the
    // missing overlap that darkens the squares, not a mask of zero.
    Run("shape.setMeshLightMaskBit(obj(0), 0, false) shape.setMeshLightMaskBit(obj(0), 3, true)");
    for (uint32_t pixel : Draw())
        EXPECT_EQ(pixel, kShapeMaterialBackground) << std::hex << pixel;
    Run("shape.setMeshLightMaskBit(obj(0), 0, true)");
    // The mask now has bits 0 and 3, and 9 shares bit 0 with the light: one common bit is enough,
    // further bits do no harm.
    EXPECT_TRUE(DeviceTest::ColorNear(Draw()[0], lit[0], 3));
}

// A movie set on effect map 0 by name plays through the package: its
// cursor moves while the player runs, and holds while paused.
TEST_F(ShapeMaterialGL, AMovieInEffectMap0Plays)
{
    vantile::test::TheoraMovieSpec spec;
    spec.colour = [](int frame) {
        return frame < 10 ? vantile::test::Rgb{200, 60, 40} : vantile::test::Rgb{40, 90, 190};
    };
    std::vector<uint8_t> const bytes = vantile::test::EncodeMovie(spec);
    ResourceFactory *factory = pKernel->GetResourceFactory();
    // Built from the factory's own root and movie directories, so that the name 'Clip' leads to
    // the file written below.
    std::string const folder = sWorkPath + factory->GetRootDirectory().GetBuffer() +
                               factory->GetDirectory(Resource::kTypeMovie).GetBuffer();
    // An output file stream does not create missing folders, so this has to come first.
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the script asks for it.
    std::ofstream(folder + "Clip.ogg", std::ios::binary)
        .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));

    // Here the name belongs to a file and not to a resource in memory, so the override has to load
    // it. Pausing in the same script keeps the movie at its start until the test controls time.
    EXPECT_EQ(Run("local o = obj(0) "
                  "shape.overrideMeshSubsetMaterialEffectMap0(o, 0, 'Clip', shape.kMapTypeMovie) "
                  "record(shape.getMeshSubsetMaterialEffectMap0Override(o, 0)) "
                  "shape.pauseMeshSubsetMaterialEffectMap0Movie(o, 0)"),
              Texts({"'Clip' 4"}));
    // The cast relies on the type 4 confirmed just above. The pointer is borrowed; the instance
    // holds the movie.
    auto *movie = static_cast<MOVMovie *>(
        aObjects[0]->GetShapeAttributes()->GetMeshInstance()->GetOverriddenBaseMap(0));
    ASSERT_NE(movie, nullptr);
    MOVPlayerThread &thread = pKernel->GetMoviePlayer()->GetPlayerThread();
    // The test drives the player itself from here on. With the thread still running, the movie
    // would also advance by real time and the cursor values would vary.
    thread.SetWantPause();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The pause is a request that the thread takes up later, so the test waits for it. A thread
    // that is not running needs no wait, and the deadline keeps a stuck one from hanging the test
    // for more than 10 seconds.
    while (thread.IsRunning() && !thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each step gives the player 0.02 seconds and then draws a frame, so playing and rendering
    // take turns on this thread.
    auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            thread.RunOneFrame(0.02f);
            Draw();
        }
    };
    char const *const cursor = "record(shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(obj(0), 0))";
    // 10 x 0.02 = 0.2 seconds pass while paused, and the cursor must still be 0.
    step(10);
    EXPECT_EQ(Run(cursor), Texts({"0"}));
    Run("shape.playMeshSubsetMaterialEffectMap0Movie(obj(0), 0)");
    // 30 x 0.02 = 0.6 seconds are offered; the check asks for more than 0.3, which leaves room for
    // buffering before the movie starts to move.
    step(30);
    Texts const playing = Run(cursor);
    // Fatal, because the text is indexed and converted to a number next.
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_GT(std::stod(playing[0]), 0.3);
    // Shows that the file was recognised as a stream, unlike the empty temporary movies of the
    // other tests.
    EXPECT_TRUE(movie->IsOggStream());
    Run("shape.pauseMeshSubsetMaterialEffectMap0Movie(obj(0), 0)");
    Texts const paused = Run(cursor);
    // Another 0.2 seconds after pausing; the recorded texts must be identical, so even a small
    // advance of the cursor would fail.
    step(10);
    EXPECT_EQ(Run(cursor), paused);
}

} // namespace AIScriptAPI_ShapeMaterialTests
