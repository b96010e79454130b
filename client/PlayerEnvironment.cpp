#include "client/PlayerEnvironment.h"

#include "files/XMLDoc.h"
#include "files/XMLEntityTable.h"
#include "files/XMLNode.h"
#include "foundation/Array.h"
#include "foundation/Log.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovarin::ClientCore {

using EngineCore::Array;
using EngineCore::Log;
using EngineCore::XMLDoc;

namespace {

// zlib's best case is a little over 1000 to 1; a header announcing more than
// this per stored byte cannot be honest, and is refused before anything of
// that size is allocated.
constexpr uint64_t kMaxInflateRatio = 1100;
constexpr uint64_t kInflateSlack = 64;

constexpr uint32_t kXMLElementReserve = 100;

char const *const kEnvironmentElementNames[] = {"VE", "Environnement"};
char const *const kVariableElementNames[] = {"V", "Var"};

// Buffer::SetDataSize trusts the caller to have made the room.
bool Resize(Buffer &buffer, uint32_t size) { return buffer.Reserve(size) && buffer.SetDataSize(size); }

bool AppendText(Buffer &out, char const *text) { return out.AddData(uint32_t(strlen(text)), text); }

bool AppendUint32(Buffer &out, uint32_t value)
{
    unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return out.AddData(4, bytes);
}

bool AppendCountedText(Buffer &out, String const &text, bool nullWhenEmpty)
{
    if (text.IsEmpty() && nullWhenEmpty)
        return AppendUint32(out, 0);
    return AppendUint32(out, text.GetLength() + 1) && out.AddData(text.GetLength() + 1, text.GetBuffer());
}

// A bounded reader over payload bytes: every read checks what is left.
class PayloadReader
{
public:
    PayloadReader(unsigned char const *data, uint32_t size) : pData(data), iSize(size) {}

    uint32_t GetRemaining() const { return iSize - iPosition; }

    bool ReadUint32(uint32_t &value)
    {
        if (GetRemaining() < 4)
            return false;
        unsigned char const *p = pData + iPosition;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        iPosition += 4;
        return true;
    }

    bool ReadByte(uint8_t &value)
    {
        if (GetRemaining() < 1)
            return false;
        value = pData[iPosition++];
        return true;
    }

    bool ReadFloat(float &value)
    {
        uint32_t bits;
        if (!ReadUint32(bits))
            return false;
        memcpy(&value, &bits, sizeof(value));
        return true;
    }

    // A counted text: length 0 is no text; otherwise the bytes must fit and
    // end with their terminator.
    bool ReadCountedText(String &text)
    {
        uint32_t length;
        if (!ReadUint32(length))
            return false;
        text.Empty();
        if (length == 0)
            return true;
        if (length > GetRemaining() || pData[iPosition + length - 1] != 0)
            return false;
        char const *chars = reinterpret_cast<char const *>(pData + iPosition);
        auto const size = uint32_t(strnlen(chars, length - 1));
        text.AddData(size, chars);
        iPosition += length;
        if (text.GetLength() != size)
            bNoRoom = true;
        return true;
    }

    // A text or value was read whole but found no memory to be kept in.
    bool HadNoRoom() const { return bNoRoom; }
    void SetNoRoom() { bNoRoom = true; }

private:
    unsigned char const *pData;
    uint32_t iSize;
    uint32_t iPosition = 0;
    bool bNoRoom = false;
};

bool ReadBinaryValue(PayloadReader &reader, AIVariable &value)
{
    uint8_t type;
    if (!reader.ReadByte(type))
        return false;
    switch (type) {
    case AIVariable::eTypeNumber: {
        float number;
        if (!reader.ReadFloat(number))
            return false;
        value.SetNumberValue(number);
        return true;
    }
    case AIVariable::eTypeString: {
        String text;
        if (!reader.ReadCountedText(text))
            return false;
        value.SetStringValue(text);
        if (value.GetStringValue()->GetLength() != text.GetLength())
            reader.SetNoRoom();
        return true;
    }
    case AIVariable::eTypeBoolean: {
        uint8_t flag;
        if (!reader.ReadByte(flag))
            return false;
        value.SetBooleanValue(flag != 0);
        return true;
    }
    default:
        // Nil, tables, objects and the rest carry no value.
        return true;
    }
}

// False when the buffer could not take the whole entry.
bool AppendBinaryEntry(Buffer &out, String const &name, AIVariable const &value)
{
    uint8_t type = value.GetType();
    if (!AppendCountedText(out, name, true) || !out.AddData(1, &type))
        return false;
    switch (value.GetType()) {
    case AIVariable::eTypeNumber: {
        float number = value.GetNumberValue();
        uint32_t bits;
        memcpy(&bits, &number, sizeof(bits));
        return AppendUint32(out, bits);
    }
    case AIVariable::eTypeString:
        return AppendCountedText(out, *value.GetStringValue(), false);
    case AIVariable::eTypeBoolean: {
        uint8_t flag = value.GetBooleanValue() ? 1 : 0;
        return out.AddData(1, &flag);
    }
    default:
        return true;
    }
}

bool IsOneOf(String const &name, char const *const (&names)[2])
{
    return name == names[0] || name == names[1];
}

char const *AttributeEither(XMLNode const *element, char const *shortName, char const *longName)
{
    char const *value = element->Attribute(shortName);
    return value != nullptr ? value : element->Attribute(longName);
}

// Numbers are written with six decimals ("%f") as before, unless that text
// would read back (strtod) as another number: then with as many digits as
// the number needs.
String FormatNumber(float number)
{
    static char const *const formats[] = {"%f", "%.9g", "%.17g"};
    String text;
    for (char const *format : formats) {
        text.Format(format, double(number));
        float const read = float(strtod(text.GetBuffer(), nullptr));
        if (read == number || (std::isnan(read) && std::isnan(number)))
            break;
    }
    return text;
}

bool IsTableType(char const *type) { return strcmp(type, "4") == 0 || strcmp(type, "TABLE") == 0; }

// A number, string or boolean element's value; other types stay nil.
void ReadScalarValue(char const *type, XMLNode const *element, AIVariable &value)
{
    String const &text = element->GetValue();
    if (strcmp(type, "1") == 0 || strcmp(type, "NUMBER") == 0)
        value.SetNumberValue(float(strtod(text.GetBuffer(), nullptr)));
    else if (strcmp(type, "2") == 0 || strcmp(type, "STRING") == 0)
        value.SetStringValue(text);
    else if (strcmp(type, "3") == 0 || strcmp(type, "BOOLEAN") == 0)
        value.SetBooleanValue(text == "true" || text == "1");
}

bool IsVariableElement(XMLNode const *node)
{
    return node->GetType() == XMLNode::kElement && IsOneOf(node->GetName(), kVariableElementNames);
}

// Tables are written as nested unnamed V elements; they are read back the
// same way, so that a table survives the XML form. The elements being read
// are listed instead of recursing, so that no stack is used per level.
void ReadTableElements(XMLNode const *element, AIVariable &value)
{
    struct Cursor
    {
        XMLNode const *pElement;
        uint32_t iNext;
        AIVariable::Table *pTable;
    };
    value.SetType(AIVariable::eTypeTable);
    if (value.GetTableValue() == nullptr)
        return;
    Array<Cursor> open;
    Cursor current{element, 0, value.GetTableValue()};
    for (;;) {
        if (current.iNext == current.pElement->GetChildCount()) {
            if (open.IsEmpty())
                return;
            current = open.GetLast();
            open.RemoveLast();
            continue;
        }
        XMLNode const *child = current.pElement->GetChild(current.iNext++);
        if (!IsVariableElement(child))
            continue;
        uint32_t const index = current.pTable->AddEmpty(1, true);
        if (index == AIVariable::Table::kInvalidIndex) {
            // No room for more elements: the rest of this table is dropped.
            current.iNext = current.pElement->GetChildCount();
            continue;
        }
        AIVariable &item = (*current.pTable)[index];
        char const *type = AttributeEither(child, "t", "type");
        if (type == nullptr)
            continue;
        if (!IsTableType(type)) {
            ReadScalarValue(type, child, item);
            continue;
        }
        item.SetType(AIVariable::eTypeTable);
        if (item.GetTableValue() == nullptr)
            continue;
        if (open.AddDoubling(current) == Array<Cursor>::kInvalidIndex) {
            Log::Warning(PlayerEnvironment::kLogCategory,
                         "Out of memory while reading a player environment: a nested table is "
                         "read empty");
            continue;
        }
        current = {child, 0, item.GetTableValue()};
    }
}

void ReadTypedValue(char const *type, XMLNode const *element, AIVariable &value)
{
    if (type == nullptr)
        return;
    if (IsTableType(type))
        ReadTableElements(element, value);
    else
        ReadScalarValue(type, element, value);
}

} // namespace

bool PlayerEnvironment::IsSafeFileName(String const &name, char const *what)
{
    bool safe = !name.IsEmpty() && !(name == ".") && !(name == "..");
    for (uint32_t i = 0; safe && i < name.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(name.GetAt(i));
        safe = c >= 0x20 && c != 0x7f && c != '/' && c != '\\' && c != ':';
    }
    if (!safe)
        Log::WarningF(kLogCategory, "Refused %s name '%s': it must name a file inside the saves folder.",
                      what, name.GetBuffer());
    return safe;
}

bool PlayerEnvironment::MatchesPattern(String const &name, String const &pattern)
{
    if (pattern.Contains('*'))
        return name.Match(pattern.GetBuffer(), 0, true);
    return name == pattern;
}

// ---------------------------------------------------------------------------
// Binary payload

bool PlayerEnvironment::WriteBinaryPayload(VariableTable const &variables, String const *pattern, Buffer &out)
{
    uint32_t count = variables.GetCount();
    if (!out.Reserve(out.GetDataSize() + 4 + count * kBinaryBytesPerVariable))
        return false;
    uint32_t countOffset = out.GetDataSize();
    if (!AppendUint32(out, 0))
        return false;
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        String const &name = *variables.GetKeyAt(i);
        if (pattern != nullptr && !MatchesPattern(name, *pattern))
            continue;
        // An entry the buffer could not take whole would leave a payload
        // that reads as damaged: nothing is given rather than that.
        if (!AppendBinaryEntry(out, name, *variables.GetAt(i))) {
            out.SetDataSize(countOffset);
            return false;
        }
        ++written;
    }
    unsigned char bytes[4] = {uint8_t(written), uint8_t(written >> 8), uint8_t(written >> 16),
                              uint8_t(written >> 24)};
    return out.WriteDataAt(4, bytes, countOffset);
}

bool PlayerEnvironment::HoldsWholeText(AIVariable const &kept, AIVariable const &given)
{
    if (given.GetType() != AIVariable::eTypeString)
        return kept.GetType() == given.GetType();
    return kept.GetType() == AIVariable::eTypeString &&
           kept.GetStringValue()->GetLength() == given.GetStringValue()->GetLength();
}

bool PlayerEnvironment::ReadBinaryPayload(unsigned char const *data, uint32_t size, VariableTable &out,
                                          String const &source)
{
    PayloadReader reader(data, size);
    uint32_t count;
    bool intact = reader.ReadUint32(count);
    // The smallest entry is a zero name length and a type byte.
    constexpr uint32_t kSmallestEntry = 5;
    intact = intact && count <= reader.GetRemaining() / kSmallestEntry;
    for (uint32_t i = 0; intact && i < count; ++i) {
        String name;
        AIVariable value;
        intact = reader.ReadCountedText(name) && ReadBinaryValue(reader, value);
        if (!intact)
            break;
        // A name given twice keeps its first value. A text cut short for
        // want of memory, read or kept, must not pass for the saved one.
        bool const added = out.Add(name, value);
        AIVariable const *kept = added ? out.Get(name) : nullptr;
        bool const whole =
            added ? kept != nullptr && PlayerEnvironment::HoldsWholeText(*kept, value) : out.Contains(name);
        if (reader.HadNoRoom() || !whole) {
            Log::WarningF(kLogCategory, "No room for local player environment %s.", source.GetBuffer());
            return false;
        }
    }
    if (!intact)
        Log::WarningF(kLogCategory, "Corrupted local player environment %s.", source.GetBuffer());
    return intact;
}

// ---------------------------------------------------------------------------
// File image

bool PlayerEnvironment::CompressFileImage(Buffer const &payload, Buffer &image)
{
    uint32_t size = payload.GetDataSize();
    uLongf room = compressBound(size);
    image.Empty(false);
    if (!Resize(image, kFileHeaderSize + uint32_t(room)))
        return false;
    unsigned char *data = image.GetData();
    if (compress2(data + kFileHeaderSize, &room, payload.GetData(), size, Z_BEST_COMPRESSION) != Z_OK)
        return false;
    data[0] = kKindBinary;
    for (int i = 0; i < 4; ++i)
        data[1 + i] = uint8_t(size >> (8 * i));
    return image.SetDataSize(kFileHeaderSize + uint32_t(room));
}

bool PlayerEnvironment::DecompressFileImage(Buffer const &image, uint8_t &kind, Buffer &payload)
{
    uint32_t imageSize = image.GetDataSize();
    if (imageSize < kFileHeaderSize)
        return false;
    unsigned char const *data = image.GetData();
    kind = data[0];
    uint32_t size =
        uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    uint32_t streamSize = imageSize - kFileHeaderSize;
    if (uint64_t(size) > uint64_t(streamSize) * kMaxInflateRatio + kInflateSlack)
        return false;
    payload.Empty(false);
    if (!Resize(payload, size))
        return false;
    uLongf produced = size;
    // A zero-size payload still needs a valid stream; zlib wants a non-null
    // destination, so give it a byte of scratch.
    unsigned char scratch = 0;
    unsigned char *destination = size != 0 ? payload.GetData() : &scratch;
    int result = uncompress(destination, &produced, data + kFileHeaderSize, streamSize);
    return result == Z_OK && produced == size;
}

bool PlayerEnvironment::ReadPayload(uint8_t kind, Buffer const &payload, VariableTable &out,
                                    String const &source)
{
    if (kind == kKindXML)
        return ReadXMLPayload(reinterpret_cast<char const *>(payload.GetData()), payload.GetDataSize(), out,
                              source);
    return ReadBinaryPayload(payload.GetData(), payload.GetDataSize(), out, source);
}

// ---------------------------------------------------------------------------
// XML form

bool PlayerEnvironment::AppendEscaped(Buffer &out, String const &text)
{
    String encoded;
    EngineCore::XMLEntityTable::GetEngineTable()->Entity2Ref(text, &encoded);
    // Escaping never shortens a text: a shorter one found no memory.
    return encoded.GetLength() >= text.GetLength() && out.AddData(encoded.GetLength(), encoded.GetBuffer());
}

namespace {

// A V element's start tag and, for a number, string or boolean, its text:
// false when the buffer could not take it whole.
bool AppendVariableStart(AIVariable const &value, String const &name, Buffer &out)
{
    // Room doubles: a deep table writes many elements into one buffer, and
    // growing it by one element's room each time would copy it each time.
    uint32_t const size = out.GetDataSize();
    if (out.GetCapacity() - size < kXMLElementReserve) {
        uint64_t const wanted = uint64_t(size) * 2 + kXMLElementReserve;
        out.Reserve(wanted < UINT32_MAX ? uint32_t(wanted) : UINT32_MAX);
    }
    char typeText[16];
    snprintf(typeText, sizeof(typeText), "%i", int(value.GetType()));
    bool whole = AppendText(out, "<V t=\"") && AppendText(out, typeText) && AppendText(out, "\" ");
    if (!name.IsEmpty()) {
        whole = whole && AppendText(out, "n=\"") && PlayerEnvironment::AppendEscaped(out, name) &&
                AppendText(out, "\" ");
    }
    whole = whole && AppendText(out, ">");
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        return whole && AppendText(out, FormatNumber(value.GetNumberValue()).GetBuffer());
    case AIVariable::eTypeString:
        return whole && PlayerEnvironment::AppendEscaped(out, *value.GetStringValue());
    case AIVariable::eTypeBoolean:
        return whole && AppendText(out, value.GetBooleanValue() ? "true" : "false");
    default:
        return whole;
    }
}

AIVariable::Table const *GetNonEmptyTable(AIVariable const &value)
{
    AIVariable::Table const *table = value.GetTableValue();
    return table != nullptr && !table->IsEmpty() ? table : nullptr;
}

} // namespace

// A table's elements are written inside its element; the tables being
// written are listed instead of recursing, so that no stack is used per
// level.
bool PlayerEnvironment::WriteEnvironmentVariableXML(AIVariable const &value, String const &name, Buffer &out)
{
    struct Cursor
    {
        AIVariable::Table const *pTable;
        uint32_t iNext;
    };
    // Whether every byte went in: a text cut short makes a document that
    // says something else.
    bool whole = AppendVariableStart(value, name, out);
    Array<Cursor> open;
    Cursor current{GetNonEmptyTable(value), 0};
    while (whole && current.pTable != nullptr) {
        if (current.iNext == current.pTable->GetCount()) {
            whole = AppendText(out, "</V>");
            if (open.IsEmpty())
                return whole;
            current = open.GetLast();
            open.RemoveLast();
            continue;
        }
        AIVariable const &element = (*current.pTable)[current.iNext++];
        whole = AppendVariableStart(element, String(), out);
        AIVariable::Table const *inner = GetNonEmptyTable(element);
        if (inner == nullptr) {
            whole = whole && AppendText(out, "</V>");
            continue;
        }
        if (open.AddDoubling(current) == Array<Cursor>::kInvalidIndex) {
            Log::Warning(PlayerEnvironment::kLogCategory,
                         "Out of memory while writing a player environment: a nested table is "
                         "written empty");
            whole = whole && AppendText(out, "</V>");
            continue;
        }
        current = {inner, 0};
    }
    return whole && AppendText(out, "</V>");
}

bool PlayerEnvironment::WriteEnvironmentXML(String const &environment, uint32_t userID,
                                            VariableTable const &variables, String const *pattern,
                                            Buffer &out)
{
    uint32_t const start = out.GetDataSize();
    out.Reserve(start + variables.GetCount() * kTextBytesPerVariable);
    char idText[16];
    snprintf(idText, sizeof(idText), "%i", int(userID));
    bool whole = AppendText(out, "<VE i=\"") && AppendText(out, idText) && AppendText(out, "\" n=\"") &&
                 AppendEscaped(out, environment) && AppendText(out, "\">");
    for (uint32_t i = 0; whole && i < variables.GetCount(); ++i) {
        String const &name = *variables.GetKeyAt(i);
        if (pattern == nullptr || MatchesPattern(name, *pattern))
            whole = WriteEnvironmentVariableXML(*variables.GetAt(i), name, out);
    }
    // A document the buffer could not take whole is not given at all.
    if (whole && AppendText(out, "</VE>"))
        return true;
    out.SetDataSize(start);
    return false;
}

String PlayerEnvironment::ReadEnvironmentVariableXML(AIVariable &value, XMLNode const *element)
{
    value = AIVariable();
    if (element == nullptr || element->GetType() != XMLNode::kElement ||
        !IsOneOf(element->GetName(), kVariableElementNames))
        return String();
    ReadTypedValue(AttributeEither(element, "t", "type"), element, value);
    char const *name = AttributeEither(element, "n", "name");
    return String(name != nullptr ? name : "");
}

XMLNode const *PlayerEnvironment::FindEnvironmentElement(XMLNode const *root)
{
    if (root == nullptr)
        return nullptr;
    for (char const *name : kEnvironmentElementNames) {
        if (XMLNode const *child = root->FirstChildElement(name))
            return child;
    }
    return IsOneOf(root->GetName(), kEnvironmentElementNames) ? root : nullptr;
}

bool PlayerEnvironment::ReadXMLPayload(char const *text, uint32_t size, VariableTable &out,
                                       String const &source)
{
    // The parser wants a terminated text; the payload has no terminator.
    String copy;
    copy.AddData(size, text);
    XMLDoc document;
    if (document.Parse(copy.GetBuffer(), nullptr) == nullptr || document.Error()) {
        Log::WarningF(kLogCategory, "Corrupted local player environment %s (%s).", source.GetBuffer(),
                      document.ErrorDesc());
        return false;
    }
    XMLNode const *environment = FindEnvironmentElement(document.RootElement());
    if (environment == nullptr)
        return true;
    for (uint32_t i = 0; i < environment->GetChildCount(); ++i) {
        XMLNode const *child = environment->GetChild(i);
        if (child->GetType() != XMLNode::kElement)
            continue;
        AIVariable value;
        String name = ReadEnvironmentVariableXML(value, child);
        out.Add(name, value);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Server form

String PlayerEnvironment::GetFormValueText(AIVariable const &value)
{
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        return FormatNumber(value.GetNumberValue());
    case AIVariable::eTypeString:
        return *value.GetStringValue();
    case AIVariable::eTypeBoolean:
        return String(value.GetBooleanValue() ? "true" : "false");
    default:
        return String();
    }
}

} // namespace Tovarin::ClientCore
