#pragma once

// Helpers shared by the AI model tests: a work folder with the resource
// folders of scripts, models and XML templates, and a small writer of model
// file bytes for the layouts the engine no longer writes.

#include "ScriptTestSupport.h"
#include "files/ResourceFactory.h"
#include "script/AIModel.h"
#include "script/Script.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AIModelTestSupport {

using namespace Tovarin::EngineCore;

// Little-endian bytes of a model file body, with nested sections whose
// sizes are patched when they end.
class ModelWriter
{
public:
    ModelWriter &U8(unsigned value)
    {
        sBytes += char(value);
        return *this;
    }
    ModelWriter &U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            sBytes += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    ModelWriter &F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    ModelWriter &Str(std::string const &text)
    {
        U32(uint32_t(text.size()));
        sBytes += text;
        return *this;
    }
    // Bytes as they are (a serialised value made by another writer).
    ModelWriter &Raw(std::string const &bytes)
    {
        sBytes += bytes;
        return *this;
    }
    ModelWriter &Begin()
    {
        aOpen.push_back(sBytes.size());
        return U32(0);
    }
    ModelWriter &End()
    {
        size_t const at = aOpen.back();
        aOpen.pop_back();
        uint32_t const size = uint32_t(sBytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            sBytes[at + i] = char((size >> (8 * i)) & 0xFF);
        return *this;
    }

    // The resource header with the given version, then the body.
    std::string File(unsigned char version) const
    {
        std::string bytes("\3\0\0\0NcX", 7);
        bytes += char(version);
        return bytes + sBytes;
    }
    std::string const &Body() const { return sBytes; }

private:
    std::string sBytes;
    std::vector<size_t> aOpen;
};

class AIModelTest : public ResourceTestSupport::ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        Put("Resources/Scripts/.keep", "");
        Put("Resources/AIModels/.keep", "");
    }

    std::string ModelPath(std::string const &name) const
    {
        return sWork + "Resources/AIModels/" + name + ".aim";
    }
    std::string ScriptPath(std::string const &name, char const *extension = "lua") const
    {
        return sWork + "Resources/Scripts/" + name + "." + extension;
    }
    void PutScript(std::string const &name, std::string const &source)
    {
        Put("Resources/Scripts/" + name + ".lua", source);
    }

    AIModel *GetModel(char const *name)
    {
        return static_cast<AIModel *>(Factory()->GetResource(Resource::kTypeAIModel, String(name)));
    }
    Script *GetScript(char const *name)
    {
        return static_cast<Script *>(Factory()->GetResource(Resource::kTypeScript, String(name)));
    }
    // A model that is not registered with the factory.
    static AIModel *NewModel(char const *name)
    {
        AIModel *model = static_cast<AIModel *>(
            ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeAIModel, name, false));
        return model;
    }

    static std::string NameOf(Script const *script)
    {
        return script != nullptr ? script->GetName().GetBuffer() : "(none)";
    }
};

} // namespace AIModelTestSupport
