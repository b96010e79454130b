#pragma once

// Helpers shared by the resource tests: a work folder set as the kernel's
// work path, a recorder of log messages and warnings, and access to the
// factory's protected operations.

#include "FileTestSupport.h"
#include "files/ResourceFactory.h"
#include "files/ResourceKind.h"
#include "foundation/Log.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ResourceTestSupport {

using namespace Tovarin::EngineCore;

// Collects messages and warnings logged while it lives.
class LogRecorder
{
public:
    LogRecorder()
    {
        Messages().clear();
        Warnings().clear();
        Log::SetMessageCallback(RecordMessage);
        Log::SetWarningCallback(RecordWarning);
    }
    ~LogRecorder()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }

    static std::vector<std::string> &Messages()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::vector<std::string> &Warnings()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Warned(std::string const &text)
    {
        for (std::string const &line : Warnings())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void RecordMessage(int, char const *text) { Messages().push_back(text); }
    static void RecordWarning(int, char const *text) { Warnings().push_back(text); }
};

// The factory's protected operations, reached through member pointers.
struct FactoryAccess : ResourceFactory
{
    static Resource *Search(Resource::Type type, char const *name)
    {
        return (Factory()->*&FactoryAccess::SearchResource)(type, String(name), String());
    }
    static Resource *CreatePersistant(Resource::Type type, char const *name, bool registerIt = true)
    {
        return (Factory()->*&FactoryAccess::CreatePersistantResource)(type, String(name), String(),
                                                                      registerIt);
    }
    static ResourceFactory *Factory() { return Kernel::GetInstance()->GetResourceFactory(); }
};

// A resource kind whose loading and processing finish when a test says so,
// and which shows the base class's protected file operations.
class TestResource : public ResourceKind<TestResource, Resource::kTypeSound>
{
public:
    static constexpr char const *kClassName = "TestResource";

    using Resource::CheckHeader;
    using Resource::OpenForLoad;
    using Resource::OpenForLoadAndCheckHeader;
    using Resource::OpenForSave;
    using Resource::OpenForSaveAndSaveHeader;
    using Resource::SetFlag;
    using Resource::SetName;

    bool FinishLoading() override { return bLoaded; }
    bool FinishProcessing() override { return bProcessed; }

    bool bLoaded = false;
    bool bProcessed = false;
};

// A work folder under a temporary folder, set as the kernel's work path.
class ResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sWork = oFolder.Path() + "/work/";
        Kernel::GetInstance()->SetWorkPath(String(sWork.c_str()));
    }
    void TearDown() override
    {
        Kernel::GetInstance()->SetWorkPath(String());
        Kernel::GetInstance()->SetAlternativeWorkPath(String());
        EXPECT_EQ(FactoryAccess::Factory()->GetLoadedPersistantResourceCount(), 0u);
        EXPECT_EQ(FactoryAccess::Factory()->GetLoadedTemporaryResourceCount(), 0u);
    }

    // A resource file under the work folder.
    std::string Put(std::string const &name, std::string const &contents) const
    {
        return oFolder.Put("work/" + name, contents);
    }

    static std::string Header(char const *signature, unsigned char version)
    {
        std::string bytes("\3\0\0\0", 4);
        bytes += signature;
        bytes += char(version);
        return bytes;
    }

    // A mesh file of version 1 or 2 without subsets: flags and count.
    static std::string EmptyMesh(char const *signature, unsigned char version)
    {
        return Header(signature, version) + std::string(8, '\0');
    }

    ResourceFactory *Factory() const { return FactoryAccess::Factory(); }

    FileTestSupport::TempFolder oFolder;
    std::string sWork;
};

} // namespace ResourceTestSupport
