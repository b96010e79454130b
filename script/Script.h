#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The Lua code of one function, state hook or handler of an AI model. The
// player loads the compiled chunk (".lub") and hands its bytes to the AI
// stack; editing tools keep and save the source text (".lua"). Besides
// loading and saving, a script offers light analyses of its source (the
// declared function, its owner table, parameters, returned values, locals,
// whether the body is empty), two rewrites of the declaration, and searches
// in the compiled code from which the AI model learns the words its code
// uses.
//
// Compiled chunks are not checked by Lua before they run, so a chunk is
// taken only from a place the player trusts: the trust hook, when one is
// installed, is asked about every ".lub" path; a refused or missing chunk
// leaves the script to its source text, which Lua compiles itself.
class Script : public Resource
{
public:
    // Asked before a compiled chunk is taken; false refuses the chunk.
    using ByteCodeTrustCallback = bool (*)(String const &path, void *owner);

    static bool Create(Script **out);

    void Release() override;
    ~Script() override;

    bool Load() override;
    bool LoadByteCode(String const &path);
    bool Reload() override;
    bool Save(String const &path) override;

    String const &GetText() const { return sSourceText; }
    void SetText(String const &text) { sSourceText = text; }
    Buffer const &GetByteCode() const { return oByteCode; }
    bool HasByteCode() const { return !oByteCode.IsEmpty(); }
    // Frees the compiled code; the source text stays.
    void UnloadByteCode() { oByteCode.Empty(true); }

    static void SetByteCodeTrustCallback(ByteCodeTrustCallback callback, void *owner);

    // ---- Text analyses ------------------------------------------------

    // The text without comments and without the blanks Lua does not need;
    // line breaks stay unless `joinLines`, so line numbers still match.
    static String BuildStrippedText(String const &text, bool stripStrings, bool joinLines);
    String BuildStrippedText(bool stripStrings, bool joinLines) const;

    // The name after the owner table in "function Owner.Name ( ... )".
    static bool FindFunctionName(String const &text, String &name);
    bool FindFunctionName(String &name) const;
    // The owner table's name in the same declaration.
    static bool FindFunctionMetatable(String const &text, String &owner);
    bool FindFunctionMetatable(String &owner) const;
    static bool FindFunctionParameters(String const &text, Array<String> &parameters);
    bool FindFunctionParameters(Array<String> &parameters) const;
    // The largest number of values one "return" of the text gives.
    static bool FindFunctionReturns(String const &text, uint32_t &count);
    bool FindFunctionReturns(uint32_t &count) const;
    static bool FindLocalVariables(String const &text, Array<String> &locals);
    bool FindLocalVariables(Array<String> &locals) const;
    // True when it could tell; `empty` then says whether only blanks stand
    // between the declaration's ")" and the last "end".
    static bool FindIfBodyIsEmpty(String const &text, bool &empty);
    bool FindIfBodyIsEmpty(bool &empty) const;

    // ---- Rewrites of the declaration ----------------------------------

    bool ReplaceFunctionName(String const &name);
    bool ReplaceFunctionMetatable(String const &owner);

    // ---- Searches in the compiled code --------------------------------

    // The offset from `start` of the first match inside the window of at
    // most `maxLength` bytes (negative: to the end), or -1.
    int FindTextInByteCode(String const &text, uint32_t start, int maxLength) const;
    // Adds the runs of letters and digits between zero bytes whose length
    // lies in [minLength, maxLength]; gives the table's entry count.
    uint32_t FindStringsInByteCode(uint32_t minLength, uint32_t maxLength,
                                   StringHashTable<uint32_t> &words) const;

protected:
    friend class Memory;

    Script();

private:
    // The source text of the ".lua" file, for a script without a usable
    // compiled chunk.
    bool LoadSourceText();
    bool IsByteCodeTrusted(String const &path) const;

    String sSourceText;
    Buffer oByteCode;

    static inline ByteCodeTrustCallback pByteCodeTrustCallback = nullptr;
    static inline void *pByteCodeTrustCallbackOwner = nullptr;
};

} // namespace Tovarin::EngineCore
