/*
 * Checks the binary model file from both sides: what Save writes and what loading accepts.
 * ModelWriter builds files by hand, so expected bytes, older layouts and damaged input do not
 * depend on the code under test. The fields run in a fixed order: flags, variables, functions,
 * states, initial state name, handlers, with each element in a section that carries its own
 * length. A version number in the header decides which fields are present.
 */
#include "AIModelTestSupport.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Tovarin::EngineCore;
using AIModelTestSupport::AIModelTest;
using AIModelTestSupport::ModelWriter;
using ResourceTestSupport::LogRecorder;

// Gives three distinct answers: a marker when the value holds no XML object, an empty string when
// the object has no root element, and otherwise the root's name. The version table relies on the
// difference, because older files yield an object without a root.
std::string RootName(AIVariable const &value)
{
    XMLObject const *xml = value.GetXMLObjectValue();
    if (xml == nullptr)
        return "(no xml)";
    XMLNode const *root = xml->GetDocument().RootElement();
    return root != nullptr ? root->GetName().GetBuffer() : "";
}

TEST_F(AIModelTest, WritesTheCurrentLayoutByteForByteAndReadsItBack)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddVariable("nSpeed"));
    model->SetVariableNumberInitValue(0, 2.5f);
    ASSERT_TRUE(model->AddFunction("go", "me", ""));
    ASSERT_TRUE(model->Save(String()));

    ModelWriter expected;
    // Each variable holds its name, type, description, value, view type, a hidden byte and the
    // view parameters, in that order.
    expected.U32(0).U32(1).Begin().Str("nSpeed").U32(1).Str("").F32(2.5f).U8(0).U8(0).Str("").End();
    expected.U32(1).Begin().Str("go").End().U32(0).Str("").U32(0);
    // Strings take 4 bytes for the length plus their characters. Flags and count take 8, the
    // nSpeed section 32, the function count and section 14, and the state count, initial name and
    // handler count 12, together 66.
    ASSERT_EQ(expected.Body().size(), 66u);
    EXPECT_EQ(FileTestSupport::ReadAll(ModelPath("Ship")), expected.File(10));

    AIModel *loaded = GetModel("Ship");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetVariablesCount(), 1u);
    EXPECT_STREQ(loaded->GetVariableNameAt(0).GetBuffer(), "nSpeed");
    EXPECT_TRUE(loaded->GetVariableAt(0)->GetInitialValue().IsNumber());
    EXPECT_EQ(loaded->GetVariableAt(0)->GetInitialValue().GetNumberValue(), 2.5f);
    ASSERT_EQ(loaded->GetFunctionsCount(), 1u);
    // The same pointer is expected because both models share one loaded script, so the first model
    // has to stay alive until after this check.
    EXPECT_EQ(loaded->GetFunction("go")->GetScript(), model->GetFunction("go")->GetScript());
    EXPECT_FALSE(loaded->HasStates() || loaded->HasHandlers());
    EXPECT_TRUE(loaded->GetInitialStateName().IsEmpty());
    loaded->Release();
    model->Release();
}

TEST_F(AIModelTest, EveryValueKindAndElementFlagSurvivesARoundTrip)
{
    Put("Resources/XML/Doc.xml", "<doc/>");
    AIModel *model = NewModel("Ship");
    for (char const *name : {"aNil", "bOn", "nNum", "sText", "tList", "hMap", "xText", "xTemplate", "oThing"})
        ASSERT_TRUE(model->AddVariable(name));
    uint32_t index = 0;
    // Looks the position up by name, so the calls below do not depend on the order in which
    // variables are stored. A failed lookup is reported but leaves the previous index in place.
    auto at = [&](char const *name) {
        EXPECT_TRUE(model->GetVariableIndex(name, index));
        return index;
    };
    model->SetVariableType(at("aNil"), AIVariable::eTypeNil);
    model->SetVariableBooleanInitValue(at("bOn"), true);
    model->SetVariableNumberInitValue(at("nNum"), -4.25f);
    model->SetVariableStringInitValue(at("sText"), "hello");
    model->SetVariableDescription(at("sText"), "a greeting");
    model->SetVariableDesignerViewType(at("sText"), 7);
    model->SetVariableDesignerViewParams(at("sText"), "multiline");
    model->SetVariableExposedToDesigners(at("sText"), false);
    Array<AIVariable> list;
    list.AddEmpty(2, true);
    list[0].SetNumberValue(3.0f);
    list[1].SetStringValue("x");
    model->SetVariableTableInitValue(at("tList"), list);
    StringHashTable<AIVariable> map;
    // The entry is there to be lost: after loading, the table is still a hash table but its count
    // is 0.
    map.AddEmpty("k");
    model->SetVariableHashTableInitValue(at("hMap"), map);
    XMLObject text;
    ASSERT_TRUE(text.CreateFromString("<root a=\"1\"/>"));
    model->SetVariableXMLObjectInitValue(at("xText"), &text);
    Resource *docTemplate = Factory()->GetResource(Resource::kTypeXMLTemplate, "Doc");
    ASSERT_NE(docTemplate, nullptr);
    XMLObject fromTemplate;
    // Made from a resource, this object keeps a link to its template, which must come back as the
    // same template and not only as equal XML. The object above, made from a string, has no such
    // link.
    ASSERT_TRUE(fromTemplate.CreateFromResource(docTemplate));
    model->SetVariableXMLObjectInitValue(at("xTemplate"), &fromTemplate);
    model->SetVariableType(at("oThing"), AIVariable::eTypeObject);

    ASSERT_TRUE(model->AddState("Idle", "me", "", "", ""));
    ASSERT_TRUE(model->AddState("Run", "me", "", "", ""));
    // Sets a flag on one state only, so a flag that is lost or lands on the wrong state would
    // show.
    model->GetState("Run")->SetOnLoopScriptAsEmpty(true);
    uint32_t run = 0;
    ASSERT_TRUE(model->GetStateIndex("Run", run));
    model->SetStateAsInitial(run);
    ASSERT_TRUE(model->AddHandler("onInit", "", false, "me", ""));
    ASSERT_TRUE(model->AddHandler("onHit", "n", true, "me", ""));
    ASSERT_TRUE(model->Save(String()));

    AIModel *loaded = GetModel("Ship");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetVariablesCount(), model->GetVariablesCount());
    for (uint32_t i = 0; i < model->GetVariablesCount(); ++i) {
        SCOPED_TRACE(model->GetVariableNameAt(i).GetBuffer());
        EXPECT_EQ(loaded->GetVariableNameAt(i), model->GetVariableNameAt(i));
        AIVariable const &before = model->GetVariableAt(i)->GetInitialValue();
        AIVariable const &after = loaded->GetVariableAt(i)->GetInitialValue();
        EXPECT_EQ(after.GetType(), before.GetType());
        // Only these kinds are compared by value. For the others the type is checked here, and the
        // hash table and XML values get checks of their own below.
        if (before.IsNumber() || before.IsString() || before.IsBoolean() || before.IsTable()) {
            EXPECT_TRUE(after == before);
        }
    }
    AIVariableTemplate const *greeting = loaded->GetVariable("sText");
    EXPECT_STREQ(greeting->GetDescription().GetBuffer(), "a greeting");
    EXPECT_EQ(greeting->GetDesignerViewType(), 7);
    EXPECT_STREQ(greeting->GetDesignerViewParams().GetBuffer(), "multiline");
    EXPECT_FALSE(greeting->IsExposedToDesigners());
    EXPECT_EQ(loaded->GetVariable("hMap")->GetInitialValue().GetHashTableValue()->GetCount(), 0u);
    EXPECT_EQ(RootName(loaded->GetVariable("xText")->GetInitialValue()), "root");
    AIVariable const &templated = loaded->GetVariable("xTemplate")->GetInitialValue();
    EXPECT_EQ(RootName(templated), "doc");
    EXPECT_EQ(templated.GetXMLObjectValue()->GetXMLTemplate(), docTemplate);

    EXPECT_STREQ(loaded->GetInitialStateName().GetBuffer(), "Run");
    EXPECT_EQ(loaded->GetState("Run")->GetFlags(), AIState::kFlagOnLoopEmpty);
    EXPECT_EQ(loaded->GetHandler("onHit")->GetFlags(), AIHandler::kFlagCustom);
    EXPECT_EQ(loaded->GetHandler("onInit")->GetFlags(), 0);
    EXPECT_EQ(loaded->GetHandler("onHit")->GetScript(), model->GetHandler("onHit")->GetScript());
    loaded->Release();
    model->Release();
    docTemplate->Release();
}

// What a model file of one version holds, as the small writer below makes
// it, and what reading it must give.
struct VersionCase
{
    unsigned char iVersion;
    uint32_t iModelFlags;
    unsigned char iViewType;
    uint32_t iTableCount;
    char const *sXMLRoot;
    unsigned char iIdleFlags;
    unsigned char iOnInitFlags;
    unsigned char iOnHitFlags;
    char const *sFunctionScript;
    char const *sEnterScript;
    char const *sHandlerScript;
};

// The body every version stores, in that version's layout.
std::string WriteModel(unsigned char v)
{
    // Written fields follow the version: model flags from 4, table elements from 6, designer
    // fields from 7, XML text from 8, state flags from 9, an XML template name from 10. Handler
    // flags start at 3, and only version 1 stores script strings inside the elements.
    ModelWriter w;
    // Both the highest and the lowest bit are set, so losing either end of the 32-bit value would
    // show.
    if (v > 3)
        w.U32(0x80000001);
    if (v >= 5) {
        w.U32(4);
        w.Begin().Str("nNum").U32(1).Str("speed").F32(1.5f);
        // View type 3, then 1 for hidden from designers, then the parameters. The byte is the
        // reverse of IsExposedToDesigners, so 0 means exposed.
        if (v > 6)
            w.U8(3).U8(1).Str("p");
        w.End();
        w.Begin().Str("tTab").U32(4).Str("");
        if (v > 5) {
            w.U32(2);
            // Inside a table an element's type takes one byte, while a variable's own type takes
            // four.
            w.Begin().U8(1).F32(7.0f).End();
            w.Begin().U8(2).Str("x").End();
        }
        if (v > 6)
            w.U8(0).U8(0).Str("");
        w.End();
        w.Begin().Str("xDoc").U32(7).Str("");
        if (v >= 10)
            w.Str("Doc");
        else if (v >= 8)
            w.Str("<a/>");
        if (v > 6)
            w.U8(0).U8(0).Str("");
        w.End();
        w.Begin().Str("hHash").U32(6).Str("").U32(0);
        if (v > 6)
            w.U8(0).U8(0).Str("");
        w.End();
        w.U32(1).Begin().Str("fn").End();
        w.U32(1).Begin().Str("Idle");
        if (v > 8)
            w.U8(2);
        w.End().Str("Idle");
        w.U32(2).Begin().Str("onInit").U8(1).End().Begin().Str("onHit").U8(2).End();
        return w.File(v);
    }
    // Before version 5 a variable has an extra byte between its description and its value, and a
    // function has one after its name.
    w.U32(1).Begin().Str("nNum").U32(1).Str("speed").U8(0).F32(1.5f).End();
    w.U32(1).Begin().Str("fn").U8(0);
    if (v < 2)
        w.Str("old");
    w.End();
    w.U32(1).Begin().Str("Idle");
    if (v < 2)
        w.Str("a").Str("b").Str("c").Str("d");
    w.End().Str("Idle");
    // The older layouts carry a second list of variables and one of functions after the initial
    // state. Loading has to merge them into the same model, so sText and mf are found like any
    // other element.
    w.U32(1).Begin().Str("sText").U32(2).Str("").U8(0).Str("hello").End();
    w.U32(1).Begin().Str("mf");
    if (v < 2)
        w.Str("old");
    w.End();
    w.U32(2);
    // The first pair spells out its type so that the list's element type can be deduced; the
    // second is then converted to it.
    for (auto [name, flags] : {std::pair<char const *, unsigned>{"onInit", 1}, {"onHit", 2}}) {
        w.Begin().Str(name);
        if (v < 2)
            w.Str("old");
        if (v > 2)
            w.U8(flags);
        w.End();
    }
    return w.File(v);
}

TEST_F(AIModelTest, ReadsEveryOlderLayoutThroughItsVersionGates)
{
    Put("Resources/XML/Doc.xml", "<doc/>");
    // Versions 1 and 2 store no handler flags, yet onHit must come out as 2 and onInit as 0, so
    // the value depends on the handler's name. Up to version 4 the scripts have names with Base or
    // Meta in them, and from 5 on the plain ones. XML roots go from none, to the stored text's a,
    // to the template's doc.
    VersionCase const cases[] = {
        {1, 0, 0, 0, "", 0, 0, 2, "_BaseFunction_fn", "_BaseState_Idle_onEnter", "_MetaHandler_onHit"},
        {2, 0, 0, 0, "", 0, 0, 2, "_BaseFunction_fn", "_BaseState_Idle_onEnter", "_MetaHandler_onHit"},
        {3, 0, 0, 0, "", 0, 1, 2, "_BaseFunction_fn", "_BaseState_Idle_onEnter", "_MetaHandler_onHit"},
        {4, 0x80000001, 0, 0, "", 0, 1, 2, "_BaseFunction_fn", "_BaseState_Idle_onEnter",
         "_MetaHandler_onHit"},
        {5, 0x80000001, 0, 0, "", 0, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
        {6, 0x80000001, 0, 2, "", 0, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
        {7, 0x80000001, 3, 2, "", 0, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
        {8, 0x80000001, 3, 2, "a", 0, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
        {9, 0x80000001, 3, 2, "a", 2, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
        {10, 0x80000001, 3, 2, "doc", 2, 1, 2, "_Function_fn", "_State_Idle_onEnter", "_Handler_onHit"},
    };
    for (VersionCase const &c : cases) {
        // The version is promoted to int, so it becomes digits, as in M1. A name per version also
        // keeps the models' scripts apart.
        std::string const name = "M" + std::to_string(c.iVersion);
        SCOPED_TRACE(name);
        // Only these scripts are put on disk. The onLoop hook and onInit get none, and the checks
        // at the end expect null for them while the model still loads.
        for (char const *suffix : {c.sFunctionScript, c.sEnterScript, c.sHandlerScript, "_MetaFunction_mf"})
            PutScript(name + suffix, "function " + name + ".x ( ) end\n");
        Put("Resources/AIModels/" + name + ".aim", WriteModel(c.iVersion));

        AIModel *model = GetModel(name.c_str());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetModelFlags(), c.iModelFlags);
        AIVariableTemplate const *number = model->GetVariable("nNum");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->GetInitialValue().GetNumberValue(), 1.5f);
        EXPECT_STREQ(number->GetDescription().GetBuffer(), "speed");
        EXPECT_EQ(number->GetDesignerViewType(), c.iViewType);
        // In this table the files with view type 3 are also the ones that store the hidden byte as
        // 1. Older files have neither field and fall back to view type 0 and exposed.
        EXPECT_EQ(number->IsExposedToDesigners(), c.iViewType == 0);
        if (c.iVersion >= 5) {
            EXPECT_EQ(model->GetVariable("tTab")->GetInitialValue().GetTableValue()->GetCount(),
                      c.iTableCount);
            EXPECT_EQ(RootName(model->GetVariable("xDoc")->GetInitialValue()), c.sXMLRoot);
            EXPECT_TRUE(model->GetVariable("hHash")->GetInitialValue().IsHashTable());
        } else {
            EXPECT_STREQ(model->GetVariable("sText")->GetInitialValue().GetStringValue()->GetBuffer(),
                         "hello");
            EXPECT_EQ(NameOf(model->GetFunction("mf")->GetScript()), name + "_MetaFunction_mf");
        }
        EXPECT_STREQ(model->GetInitialStateName().GetBuffer(), "Idle");
        EXPECT_EQ(model->GetState("Idle")->GetFlags(), c.iIdleFlags);
        EXPECT_EQ(model->GetHandler("onInit")->GetFlags(), c.iOnInitFlags);
        EXPECT_EQ(model->GetHandler("onHit")->GetFlags(), c.iOnHitFlags);
        EXPECT_EQ(NameOf(model->GetFunction("fn")->GetScript()), name + c.sFunctionScript);
        EXPECT_EQ(NameOf(model->GetState("Idle")->GetOnEnterScript()), name + c.sEnterScript);
        EXPECT_EQ(model->GetState("Idle")->GetOnLoopScript(), nullptr);
        EXPECT_EQ(NameOf(model->GetHandler("onHit")->GetScript()), name + c.sHandlerScript);
        EXPECT_EQ(model->GetHandler("onInit")->GetScript(), nullptr);
        model->Release();
    }
}

TEST_F(AIModelTest, FirstElementOfANameWinsAndAnUnknownInitialStateIsDropped)
{
    ModelWriter w;
    w.U32(0).U32(2);
    w.Begin().Str("n").U32(1).Str("").F32(1.0f).U8(0).U8(0).Str("").End();
    // The repeated name comes with another type and value, so the number 1.0 read back proves that
    // the first entry was kept.
    w.Begin().Str("n").U32(2).Str("").Str("second").U8(0).U8(0).Str("").End();
    w.U32(2).Begin().Str("fn").End().Begin().Str("fn").End();
    w.U32(1).Begin().Str("Idle").U8(0).End().Str("Nowhere");
    w.U32(0);
    Put("Resources/AIModels/Dup.aim", w.File(10));
    PutScript("Dup_Function_fn", "function Dup.fn ( ) end\n");

    AIModel *model = GetModel("Dup");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetVariablesCount(), 1u);
    EXPECT_EQ(model->GetVariable("n")->GetInitialValue().GetNumberValue(), 1.0f);
    ASSERT_EQ(model->GetFunctionsCount(), 1u);
    Script *script = model->GetFunction("fn")->GetScript();
    ASSERT_NE(script, nullptr);
    // A count of 1 means that the dropped second fn left no extra reference to the script they
    // share.
    EXPECT_EQ(script->GetRefCount(), 1u);
    // On loading, an initial state name that matches no state is cleared. This differs from
    // removing a state in memory, which leaves the name set.
    EXPECT_TRUE(model->GetInitialStateName().IsEmpty());
    EXPECT_EQ(model->GetInitialState(), nullptr);
    uint32_t index = 99;
    EXPECT_FALSE(model->GetInitialStateIndex(index));
    model->Release();
}

struct DamageCase
{
    char const *sLabel;
    std::string sFile;
};

TEST_F(AIModelTest, RefusesCountsAndSectionsThatDoNotFitTheFile)
{
    ModelWriter whole;
    whole.U32(0).U32(1).Begin().Str("tList").U32(4).Str("").U32(1).Begin().U8(1).F32(1.0f).End();
    whole.U8(0).U8(0).Str("").End().U32(0).U32(0).Str("").U32(0);
    std::string const good = whole.File(10);

    std::string hugeVariables = good;
    hugeVariables.replace(12, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string hugeElements = good;
    // Counts the bytes before the element count: header 8, flags 4, variable count 4, section
    // length 4, name length 4, tList 5, type 4 and description length 4, so it begins at offset
    // 37. The offsets 12, 16 and 20 used around it are points in the same sum.
    size_t const elementCount = 8 + 4 + 4 + 4 + 4 + 5 + 4 + 4;
    hugeElements.replace(elementCount, 4, std::string("\xff\xff\xff\xff", 4));
    std::string longSection = good;
    // The explicit length 4 is needed because the bytes contain zeros, at which a plain C string
    // would end.
    longSection.replace(16, 4, std::string("\x00\x10\x00\x00", 4));
    std::string longName = good;
    longName.replace(20, 4, std::string("\x00\x00\x01\x00", 4));

    DamageCase const cases[] = {
        {"cut inside the flags", good.substr(0, 10)},
        {"cut after the variables", good.substr(0, good.size() - 8)},
        {"a variable count beyond the file", hugeVariables},
        {"a table element count beyond the file", hugeElements},
        {"a section longer than the file", longSection},
        {"a name longer than the file", longName},
    };
    // The undamaged bytes must load first; otherwise the refusals below could come from a mistake
    // in the base file and not from the damage.
    Put("Resources/AIModels/Good.aim", good);
    AIModel *model = GetModel("Good");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetVariable("tList")->GetInitialValue().GetTableValue()->GetCount(), 1u);
    model->Release();

    for (DamageCase const &c : cases) {
        SCOPED_TRACE(c.sLabel);
        Put("Resources/AIModels/Bad.aim", c.sFile);
        // Created before the load, so that the warning given while reading can be checked. A
        // refusal must both return null and report the damage.
        LogRecorder log;
        EXPECT_EQ(GetModel("Bad"), nullptr);
        EXPECT_TRUE(LogRecorder::Warned("is damaged"));
    }
}

} // namespace
