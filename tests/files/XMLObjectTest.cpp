/*
 * Checks how an XML object builds its tree from strings, files and templates and writes it out
 * again, and how a template keeps its raw text. The object tests mostly parse a short document,
 * dump it to a string and use that string as the reference for the buffer and file forms. The
 * template tests fetch or create a resource, change its text in memory, then save or reload it and
 * compare with the files on disk. Each resource a test obtains is released by that test.
 */
#include "files/XMLObject.h"
#include "files/File.h"
#include "files/XMLTemplate.h"
#include "foundation/Buffer.h"

#include "ResourceTestSupport.h"

#include <filesystem>

using namespace Tovarin::EngineCore;
using namespace ResourceTestSupport;
using FileTestSupport::ReadAll;

namespace {

using XMLObjectTest = ResourceTest;
using XMLTemplateTest = ResourceTest;

constexpr char const *kDocument =
    "<?xml version=\"1.0\"?><Game name=\"Vornak\"><Level>1</Level><Car/></Game>";

TEST_F(XMLObjectTest, AFailedBuildKeepsOrEmptiesTheTreeAsItShould)
{
    // Empty and null input are refused before the old tree is touched, so the tree of the first
    // build is still there afterwards.
    XMLObject xml;
    ASSERT_TRUE(xml.CreateFromString("<A><B/></A>"));
    EXPECT_FALSE(xml.CreateFromString(""));
    EXPECT_FALSE(xml.CreateFromString(nullptr));
    EXPECT_FALSE(xml.IsEmpty());

    // Malformed text differs from empty text: the previous tree is already gone when the parse
    // fails, and the document's error state stays set.
    EXPECT_FALSE(xml.CreateFromString("<A><B></A>"));
    EXPECT_TRUE(xml.IsEmpty());
    ASSERT_TRUE(xml.GetDocument().Error());
    // While the error is set, both dumps refuse and leave their output as it was, which the preset
    // text makes visible.
    String out("unchanged");
    EXPECT_FALSE(xml.DumpToString(out));
    EXPECT_STREQ(out.GetBuffer(), "unchanged");
    {
        Buffer buffer;
        EXPECT_FALSE(xml.DumpToBuffer(buffer));
        EXPECT_EQ(buffer.GetDataSize(), 0u);
    }
    // Once the error is cleared, the same empty tree dumps successfully as nothing, so it was the
    // error that blocked the dump and not the emptiness.
    xml.GetDocument().ClearError();
    EXPECT_TRUE(xml.DumpToString(out));
    EXPECT_TRUE(out.IsEmpty());
    Buffer buffer;
    EXPECT_TRUE(xml.DumpToBuffer(buffer));
    EXPECT_EQ(buffer.GetDataSize(), 0u);
}

TEST_F(XMLObjectTest, DumpsStartAtTheDeclarationAndUseTheEngineLayout)
{
    XMLObject xml;
    ASSERT_TRUE(xml.CreateFromString(kDocument));
    String text;
    ASSERT_TRUE(xml.DumpToString(text));
    std::string dumped = text.GetBuffer();
    // The layout is CRLF line ends with one tab per level and no line end after the last tag.
    EXPECT_EQ(dumped.rfind("<?", 0), 0u);
    EXPECT_NE(dumped.find("\r\n\t<Level>1</Level>"), std::string::npos) << dumped;
    EXPECT_NE(dumped.back(), '\n');

    // Dumping to a buffer appends, so the three bytes already there must survive in front of the
    // document.
    Buffer buffer;
    buffer.AddData(3, "abc");
    ASSERT_TRUE(xml.DumpToBuffer(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(buffer.GetData()), buffer.GetDataSize()),
              "abc" + dumped);

    std::string path = oFolder / "dump.xml";
    ASSERT_TRUE(xml.DumpToFile(path.c_str()));
    EXPECT_EQ(ReadAll(path), dumped);
    XMLObject again;
    ASSERT_TRUE(again.CreateFromFile(path.c_str()));
    String againText;
    ASSERT_TRUE(again.DumpToString(againText));
    EXPECT_EQ(std::string(againText.GetBuffer()), dumped);
    // Loading from a file sets the progress maximum to the size of the text, here the length of
    // the dump.
    EXPECT_EQ(again.GetDocument().GetProgressMaxPosition(), uint32_t(dumped.size()));

    // A missing file empties the tree, unlike an empty string, which leaves it alone.
    EXPECT_FALSE(again.CreateFromFile((oFolder / "missing.xml").c_str()));
    EXPECT_TRUE(again.IsEmpty());
    EXPECT_FALSE(xml.DumpToFile((oFolder / "no/such/folder/x.xml").c_str()));
}

TEST_F(XMLObjectTest, SaveAndLoadKeepTheTextAloneInTheFile)
{
    XMLObject xml;
    ASSERT_TRUE(xml.CreateFromString(kDocument));
    std::string path = oFolder / "saved.xml";
    {
        // The inner scope ends the file's life before the path is read back, and Close is checked
        // as part of saving.
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(xml.Save(file));
        ASSERT_TRUE(file.Close());
    }
    String text;
    xml.DumpToString(text);
    EXPECT_EQ(ReadAll(path), std::string(text.GetBuffer()));

    XMLObject loaded;
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_STREQ(loaded.GetDocument().RootElement()->Attribute("name"), "Vornak");

    // An empty file is a valid load that yields an empty tree, although CreateFromString refuses
    // an empty string.
    oFolder.Put("empty.xml", "");
    File empty;
    empty.OpenForLoad((oFolder / "empty.xml").c_str(), true);
    EXPECT_TRUE(loaded.Load(empty));
    EXPECT_TRUE(loaded.IsEmpty());
}

TEST_F(XMLObjectTest, ResourcesBuildOnlyFromTemplatesAndTheObjectHoldsOne)
{
    XMLTemplate *xmlTemplate = nullptr;
    ASSERT_TRUE(XMLTemplate::Create(&xmlTemplate));
    TestResource *other = nullptr;
    ASSERT_TRUE(TestResource::Create(&other));
    {
        XMLObject xml;
        EXPECT_FALSE(xml.CreateFromResource(nullptr));
        EXPECT_FALSE(xml.CreateFromResource(other));
        EXPECT_EQ(xml.GetXMLTemplate(), nullptr);

        // A template without text fails to build but is still held: one reference for the creator
        // and one for the object make 2.
        EXPECT_FALSE(xml.CreateFromResource(xmlTemplate));
        EXPECT_EQ(xml.GetXMLTemplate(), xmlTemplate);
        EXPECT_EQ(xmlTemplate->GetRefCount(), 2u);

        xmlTemplate->SetText(String("<A/>"));
        // Building again from the template already held must not add a reference, so the count
        // stays at 2.
        EXPECT_TRUE(xml.CreateFromResource(xmlTemplate));
        EXPECT_EQ(xmlTemplate->GetRefCount(), 2u);
        EXPECT_FALSE(xml.CreateFromString("<B"));
        EXPECT_EQ(xml.GetXMLTemplate(), xmlTemplate);
        xml.SetStatus(-3);
        EXPECT_EQ(xml.GetStatus(), -3);
    }
    // Destroying the object gave back its reference, leaving the creator's.
    EXPECT_EQ(xmlTemplate->GetRefCount(), 1u);
    xmlTemplate->Release();
    other->Release();
}

TEST_F(XMLTemplateTest, TheFileIsTheTextByteForByte)
{
    // CRLF and the tab are in the text so that any newline translation on loading would show up.
    std::string text = "<A>\r\n\t<B x=\"1\"/>\r\n</A>";
    Put("Resources/XML/Menu.xml", text);
    Resource *resource = Factory()->GetResource(Resource::kTypeXMLTemplate, String("Menu"));
    ASSERT_NE(resource, nullptr);
    auto *xmlTemplate = static_cast<XMLTemplate *>(resource);
    EXPECT_EQ(std::string(xmlTemplate->GetText().GetBuffer()), text);
    EXPECT_TRUE(xmlTemplate->CanBeSaved());

    xmlTemplate->SetText(String("<C/>"));
    // An empty name saves to the file the template was loaded from; a given name writes there
    // instead.
    ASSERT_TRUE(xmlTemplate->Save(String()));
    EXPECT_EQ(ReadAll(sWork + "Resources/XML/Menu.xml"), "<C/>");
    std::string elsewhere = oFolder / "copy.xml";
    ASSERT_TRUE(xmlTemplate->Save(String(elsewhere.c_str())));
    EXPECT_EQ(ReadAll(elsewhere), "<C/>");

    // The file changes behind the template's back, so Reload has to replace the text "<C/>" still
    // in memory.
    Put("Resources/XML/Menu.xml", "<D/>");
    EXPECT_TRUE(xmlTemplate->Reload());
    EXPECT_STREQ(xmlTemplate->GetText().GetBuffer(), "<D/>");
    resource->Release();
}

TEST_F(XMLTemplateTest, AMissingFileLoadsEmptyAndAnUnnamedTemplateCannotSave)
{
    // The factory returns a resource even when its file is missing, so callers must test HasText
    // and not only the pointer.
    Resource *resource = Factory()->GetResource(Resource::kTypeXMLTemplate, String("Missing"));
    ASSERT_NE(resource, nullptr);
    EXPECT_FALSE(static_cast<XMLTemplate *>(resource)->HasText());
    resource->Release();

    XMLTemplate *unnamed = nullptr;
    ASSERT_TRUE(XMLTemplate::Create(&unnamed));
    LogRecorder log;
    EXPECT_FALSE(unnamed->Save(String()));
    // One failed save logs two warnings, the general one about the file name and the template's
    // own.
    ASSERT_EQ(LogRecorder::Warnings().size(), 2u);
    EXPECT_TRUE(LogRecorder::Warned("Trying to save a resource with no file name"));
    EXPECT_TRUE(LogRecorder::Warned("Could not save XMLTemplate ''"));
    unnamed->Release();
}

} // namespace
