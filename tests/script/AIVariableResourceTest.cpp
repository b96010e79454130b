/*
 * Takes an XML value through a save and a load, with its template in a temporary folder that must
 * stay the work path until the load has found it by name.
 */
#include "script/AIScriptTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using AIVariableResourceTest = ScriptFixture;

// An XML value built from an XML template resource stores the template's
// name, and loading builds it again from that resource.
TEST_F(AIVariableResourceTest, AnXMLValueFromATemplateSavesItsNameAndLoadsFromTheResource)
{
    TestSupport::TempFolder folder;
    std::filesystem::path const work = folder.GetPath();
    std::filesystem::create_directories(work / "MyPack/Resources/XML");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // factory looks for it.
    std::ofstream(work / "MyPack/Resources/XML/Hero.xml") << "<Hero life=\"3\"/>";
    pKernel->SetWorkPath(String((work.string() + "/").c_str()));

    // MyPack/Hero names MyPack/Resources/XML/Hero.xml.
    Resource *hero =
        pKernel->GetResourceFactory()->GetResource(Resource::kTypeXMLTemplate, String("MyPack/Hero"));
    ASSERT_NE(hero, nullptr);
    AIVariable value;
    {
        // source dies with this block, so later checks see only what value itself holds.
        XMLObject source;
        ASSERT_TRUE(source.CreateFromResource(hero));
        value.SetXMLObjectValue(&source);
    }
    hero->Release();
    ASSERT_EQ(static_cast<Resource const *>(value.GetXMLObjectValue()->GetXMLTemplate()), hero);

    std::string const path = (work / "value.bin").string();
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        value.Save(file);
        ASSERT_TRUE(file.Close());
    }
    // Type byte, four-byte length, then the 11 characters of "MyPack/Hero"; the 16-character XML
    // text would give 21 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 1u + 4u + 11u);

    AIVariable loaded;
    {
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        loaded.Load(file);
    }
    ASSERT_TRUE(loaded.IsXMLObject());
    XMLNode *root = loaded.GetXMLObjectValue()->GetDocument().RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("life"), "3");
    EXPECT_NE(loaded.GetXMLObjectValue()->GetXMLTemplate(), nullptr);

    // Both documents are dropped while their folder and work path still exist.
    value = AIVariable();
    loaded = AIVariable();
    pKernel->SetWorkPath(String());
}

} // namespace
