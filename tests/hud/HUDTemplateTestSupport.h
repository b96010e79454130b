/*
 * Puts together binary HUD template files as strings, lowest byte first, and loads them through
 * the kernel's resource factory. A test joins the builders' results, stores them with PutTemplate
 * and passes the same bare name to Load. SetUp must run first, since it sets the work path and
 * pFactory.
 */
#pragma once

// Byte builders for template files written by hand, and a fixture with a
// running kernel whose work path is a scratch folder.

#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/ResourceFactory.h"
#include "hud/HUDTemplate.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace Tovarin::EngineCore::HUDTemplateTest {

// The mask drops the higher bits, so U16 can pass its value whole: U16(0x1234) gives the bytes 34
// 12.
inline std::string U8(unsigned v) { return std::string(1, char(v & 0xFF)); }
inline std::string U16(unsigned v) { return U8(v) + U8(v >> 8); }
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string F32(float f)
{
    uint32_t bits;
    // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, stored as 00 00 80 3F.
    std::memcpy(&bits, &f, sizeof(bits));
    return U32(bits);
}
inline std::string Str(std::string const &s) { return U32(uint32_t(s.size())) + s; }
inline std::string Section(std::string const &body) { return U32(uint32_t(body.size())) + body; }
// The 3 is the length of "NcX", the same layout that Str gives.
inline std::string Header(unsigned version) { return U32(3) + "NcX" + U8(version); }

class TemplateFiles : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
        pFactory = kernel->GetResourceFactory();
    }

    void PutTemplate(std::string const &name, std::string const &bytes)
    {
        oFolder.Put("Resources/HUD/" + name + ".hud", bytes);
    }
    HUDTemplate *Load(char const *name)
    {
        return static_cast<HUDTemplate *>(pFactory->GetResource(Resource::kTypeHUDTemplate, String(name)));
    }
    // A resource of the type that the factory finds by its generated name.
    Resource *Temporary(Resource::Type type) { return pFactory->CreateTemporaryResource(type); }
    std::string ReadFile(std::string const &path)
    {
        // A file that can't be opened yields an empty string, not an error.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    int Warnings(std::string const &text) { return CountLines('W', 3, text); }

    TestSupport::TempFolder oFolder;
    ResourceFactory *pFactory = nullptr;
};

} // namespace Tovarin::EngineCore::HUDTemplateTest
