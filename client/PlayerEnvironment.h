#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {
class XMLNode;
}

namespace Tovarin::ClientCore {

using EngineCore::AIVariable;
using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::XMLNode;

// The stored forms of a user's environment (a named set of script
// variables):
//
// - the ".qms" file: a kind byte (2 binary table, 1 XML text), the u32
//   length of the payload and the payload as one zlib stream;
// - the binary payload: a u32 count, then per variable its counted name
//   (length with the terminator, 0 for none), its type byte and its value
//   (4-byte float, counted string or one boolean byte; other types carry
//   none and read back as nil);
// - the XML text "<VE i=.. n=..><V t=.. n=.. >value</V>...</VE>" used in
//   files, server posts and server replies. Texts and attribute values are
//   escaped and numbers written with the digits they need, so every name
//   and value comes back unchanged.
//
// Readers check every count and length against the bytes left and fail
// with a warning naming the source; nothing read from outside can make
// them read past their input.
class PlayerEnvironment
{
public:
    using VariableTable = AIVariable::HashTable;

    static constexpr uint8_t kKindXML = 1;
    static constexpr uint8_t kKindBinary = 2;
    static constexpr uint32_t kFileHeaderSize = 5;
    static constexpr char const *kFileExtension = ".qms";
    static constexpr int kLogCategory = 102;

    // Status words of single environment variables.
    static constexpr uint32_t kVariableReady = 0;
    static constexpr uint32_t kVariableNone = 1;
    static constexpr uint32_t kVariableLoading = 2;
    static constexpr uint32_t kVariableSaving = 3;

    // Set, with a nil value, in a user whose loaded environment held
    // nothing, so that an empty environment can be told from none.
    static constexpr char const *kDummyVariable = "__Dummy__";

    // Room reserved per variable by the writers.
    static constexpr uint32_t kBinaryBytesPerVariable = 40;
    static constexpr uint32_t kTextBytesPerVariable = 100;

    // A name given by a script or a server that becomes a file name in the
    // saves folder: refused (with a warning naming it and `what`) when it
    // is empty, is "." or "..", or holds a '/', a '\\', a ':' or a control
    // character, since any of these could reach outside the folder.
    static bool IsSafeFileName(String const &name, char const *what);

    // A pattern with '*' matches by wildcards; without, only the equal name.
    static bool MatchesPattern(String const &name, String const &pattern);

    // ---- Binary payload -------------------------------------------------

    // Appends the count and the entries of the variables (all of them, or
    // those matching `pattern` when it is not null).
    // Whether a value copied from `given` is of its type and holds all of
    // its text: a copy that found no memory for the text holds less.
    static bool HoldsWholeText(AIVariable const &kept, AIVariable const &given);
    static bool WriteBinaryPayload(VariableTable const &variables, String const *pattern, Buffer &out);
    // Adds every entry to `out` (a name already present keeps its first
    // value). `source` names the data in the warning of a damaged payload;
    // entries read before the damage stay in `out`.
    static bool ReadBinaryPayload(unsigned char const *data, uint32_t size, VariableTable &out,
                                  String const &source);

    // ---- File image -----------------------------------------------------

    // The whole ".qms" image of a binary payload (zlib level 9).
    static bool CompressFileImage(Buffer const &payload, Buffer &image);
    // Splits an image into its kind and inflated payload; false when the
    // header is short, the announced size is impossible for the stream or
    // the stream does not inflate to exactly that size.
    static bool DecompressFileImage(Buffer const &image, uint8_t &kind, Buffer &payload);
    // Reads an inflated payload of either kind into `out`.
    static bool ReadPayload(uint8_t kind, Buffer const &payload, VariableTable &out, String const &source);

    // ---- XML form -------------------------------------------------------

    // Appends one V element (a table as nested unnamed V elements).
    static bool WriteEnvironmentVariableXML(AIVariable const &value, String const &name, Buffer &out);
    // Appends the VE element of the variables (all, or those matching the
    // pattern when it is not null).
    static bool WriteEnvironmentXML(String const &environment, uint32_t userID,
                                    VariableTable const &variables, String const *pattern, Buffer &out);
    // Reads one variable element into `value` (nil unless its type is known)
    // and gives its name; empty when it has none or is no variable element.
    static String ReadEnvironmentVariableXML(AIVariable &value, XMLNode const *element);
    // The environment element of a parsed document: the root's child "VE"
    // or "Environnement", else the root itself when so named; null if none.
    static XMLNode const *FindEnvironmentElement(XMLNode const *root);
    // Parses an XML payload and adds its variables to `out`.
    static bool ReadXMLPayload(char const *text, uint32_t size, VariableTable &out, String const &source);

    // ---- Server form ----------------------------------------------------

    // The value text of a variable in a form post: "%f", the string, "true"
    // or "false", empty for the other types.
    static String GetFormValueText(AIVariable const &value);

    // Escapes text for XML text and attribute values as the engine's XML
    // writer does ('&', '<', '>', '"', '\'' and the characters that the
    // reader would drop or take as an escape), so that it reads back
    // unchanged. False when the text or the buffer found no memory.
    static bool AppendEscaped(Buffer &out, String const &text);
};

} // namespace Tovarin::ClientCore
