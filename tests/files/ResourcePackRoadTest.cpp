/*
 * Checks a full resource load from an in-memory pack, with no resource file on disk. The test
 * writes a pack holding one XML template and one mesh, registers it with the file manager, then
 * asks the resource factory for both by type and name. Loaded objects are shared by reference
 * count, so the test must release once for each request before it can expect the factory to be
 * empty.
 */
#include "FileManagerTestSupport.h"
#include "PackTestSupport.h"
#include "ResourceTestSupport.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace ResourcePackRoadTests {

using namespace Tovarin::EngineCore;
using ResourceTestSupport::FactoryAccess;
using Tovarin::Kpx::Bytes;
using Tovarin::Kpx::PakWriter;

namespace {

Bytes ToBytes(std::string const &text) { return Bytes(text.begin(), text.end()); }

// The whole road of a resource load: the factory asks File, File asks the
// file manager, the file manager asks the pack written by the pack writer.
class ResourcePackRoad : public FileManagerTestSupport::FileManagerFixture
{
protected:
    void AddPack(PakWriter const &writer)
    {
        PackTestSupport::AddPackToFileManager(Manager(), writer, oFolder.Path() + "/game.kpx");
    }

    static ResourceFactory *Factory() { return FactoryAccess::Factory(); }
};

TEST_F(ResourcePackRoad, APackedTemplateLoadsThroughTheFileManagerAndIsShared)
{
    PakWriter writer;
    writer.AddEntry("MyPack/Resources/XML/Hero.xml", ToBytes("<Hero life=\"3\"><Item>Sword</Item></Hero>"));
    // The explicit length of 16 keeps the embedded zero bytes, where a plain C string would stop
    // after the first byte. The layout is a four-byte length of 3, the signature NcP, then nine
    // more bytes.
    writer.AddEntry("MyPack/Resources/Meshes/Body.msh",
                    ToBytes(std::string("\3\0\0\0NcP\2\0\0\0\0\0\0\0\0", 16)));
    AddPack(writer);
    // Nothing of it is on disk: every byte comes from the pack.
    EXPECT_FALSE(std::filesystem::exists(oFolder.Path() + "/MyPack"));

    // The name MyPack/Hero reaches the entry MyPack/Resources/XML/Hero.xml: the pack comes first,
    // then the folder and extension of the type.
    Resource *hero = Factory()->GetResource(Resource::kTypeXMLTemplate, String("MyPack/Hero"));
    ASSERT_NE(hero, nullptr);
    {
        // The inner block destroys xml before the reference count is checked below.
        XMLObject xml;
        ASSERT_TRUE(xml.CreateFromResource(hero));
        XMLNode *root = xml.GetDocument().RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Attribute("life"), "3");
        EXPECT_STREQ(root->GetChildValue("Item"), "Sword");
    }
    // A second request returns the same pointer and raises the count to 2, so it needs its own
    // Release.
    Resource *again = Factory()->GetResource(Resource::kTypeXMLTemplate, String("MyPack/Hero"));
    EXPECT_EQ(again, hero);
    EXPECT_EQ(hero->GetRefCount(), 2u);

    Resource *mesh = Factory()->GetResource(Resource::kTypeMesh, String("MyPack/Body"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHeaderKind(), Resource::kHeaderNcP);

    // Both again and hero point to one object; the template leaves the factory only after the
    // second of these releases.
    again->Release();
    hero->Release();
    mesh->Release();
    EXPECT_FALSE(Factory()->IsResourceLoaded(Resource::kTypeXMLTemplate, String("MyPack/Hero")));
    EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(), 0u);
    EXPECT_TRUE(Kernel::GetInstance()->GetPackName().IsEmpty());
}

} // namespace

}  // namespace ResourcePackRoadTests
