#pragma once

#include "files/File.h"
#include "files/ResourceKind.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// The resource kind of scripts, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the scripts subsystem.
//
// Until the scripts subsystem lands, this holds the least the AI stack
// reads: the source text and the compiled chunk.
class Script : public ResourceKind<Script, Resource::kTypeScript>
{
public:
    static constexpr char const *kClassName = "Script";

    String const &GetText() const { return sText; }
    void SetText(String const &text) { sText = text; }

    bool HasByteCode() const { return !oByteCode.IsEmpty(); }
    Buffer const &GetByteCode() const { return oByteCode; }
    void UnloadByteCode() { oByteCode.Empty(true); }

    // Reads a compiled chunk ("lub") whole; false without a message when the
    // file does not open.
    bool LoadByteCode(String const &path)
    {
        oByteCode.Empty(true);
        File file;
        if (!file.OpenForLoad(path.GetBuffer(), true))
            return false;
        oByteCode.AddData(file.GetLength(), file.GetData());
        file.Close();
        return true;
    }

    // The source text ready for the Lua compiler.
    String BuildStrippedText(bool /*stripStrings*/, bool /*joinLines*/) const { return sText; }

private:
    String sText;
    Buffer oByteCode;
};

} // namespace Tovarin::EngineCore
