/*
 * Turns the current user's environment variables into one settings blob and applies such a blob
 * back. The blob is a 16-bit record count, then per record the name, a type byte and a value whose
 * form depends on the type. EncodeData and DecodeData must agree on that layout, since no record
 * carries its own length. Storage is left to the derived services, which receive the encoded bytes
 * and call DecodeData after reading them back.
 */
#include "plugin/save/Save.h"

#include "plugin/core/ByteArrayStream.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"

#include <cstring>

Save *gSave = nullptr;

Save::Save() { LogMessage("Save: create"); }

namespace {

using KVRX::AIVariable;

// The name of the environment variable at the index ("%g" for a number).
std::string EnvironmentNameAt(int index)
{
    AIVariable const name = CallEngine(
        &KVRX::AIEngineAPI::application_getCurrentUserEnvironmentVariableNameAt, {AIVariable(index)});
    // A nil name or null text becomes an empty string, which IsTemporaryName does not treat as
    // temporary.
    char const *text = name.IsNil() ? nullptr : name.GetStringValue();
    return text != nullptr ? text : "";
}

bool IsTemporaryName(std::string const &name) { return !name.empty() && name[0] == '_'; }

// The bytes a variable's record takes.
uint32_t RecordSize(std::string const &name, AIVariable const &value)
{
    // The 2 covers the type byte and one byte that ends the name. A number called "speed" takes 5
    // + 2 + 4 = 11 bytes. This must be kept in step with the writes in EncodeData, as the fit
    // check relies on it.
    uint32_t size = uint32_t(name.size()) + 2;
    if (value.IsNumber())
        size += 4;
    else if (value.IsString())
        size += uint32_t(strlen(value.GetStringValue())) + 1;
    else if (value.IsBoolean())
        size += 1;
    return size;
}

} // namespace

bool Save::EncodeData(unsigned char const *&blob, uint32_t &size)
{
    int const count =
        int(CallEngine(&KVRX::AIEngineAPI::application_getCurrentUserEnvironmentVariableCount, {}));
    // The count stands ahead of the records, so a first pass finds how many names will be written.
    // Both passes must skip the same names, or the count would not match the records.
    uint16_t kept = 0;
    for (int i = 0; i < count; ++i)
        kept += IsTemporaryName(EnvironmentNameAt(i)) ? 0 : 1;

    ByteArrayStream stream(ByteArrayStream::GetPayloadBuffer(), ByteArrayStream::kPayloadBufferSize);
    stream.WriteUInt16(kept);
    for (int i = 0; i < count; ++i) {
        std::string const name = EnvironmentNameAt(i);
        if (IsTemporaryName(name))
            continue;
        AIVariable const value = CallEngine(&KVRX::AIEngineAPI::application_getCurrentUserEnvironmentVariable,
                                            {AIVariable(name.c_str())});
        // A blob cut short would no longer match its count: store nothing.
        if (RecordSize(name, value) > stream.GetSize() - stream.GetPosition()) {
            LogError("startSaving: save data does not fit in %u bytes", stream.GetSize());
            size = 0;
            blob = nullptr;
            return false;
        }
        stream.WriteString(name.c_str());
        stream.WriteUInt8(value.GetType());
        if (value.IsNumber())
            stream.WriteFloat(value.GetNumberValue());
        else if (value.IsString())
            stream.WriteString(value.GetStringValue());
        else if (value.IsBoolean())
            stream.WriteUInt8(value.GetBooleanValue() ? 1 : 0);
        else
            LogError("startSaving: not supported variable type (%d) of %s", int(value.GetType()),
                     name.c_str());
    }
    // The blob points into the shared payload buffer and is not a copy: use it before anything
    // else writes there. The size is the part written, not the whole buffer.
    blob = stream.GetData();
    size = stream.GetPosition();
    return true;
}

void Save::DecodeData(unsigned char const *blob, uint32_t size)
{
    ByteArrayStream stream(const_cast<unsigned char *>(blob), size);
    uint16_t const count = stream.ReadUInt16();
    for (uint16_t i = 0; i < count; ++i) {
        std::string const name = stream.ReadString();
        uint8_t const type = stream.ReadUInt8();
        // The value is read before the environment is consulted, so that a record which is not
        // applied is still consumed and the next one starts at the right byte.
        AIVariable loaded;
        if (type == AIVariable::eTypeNumber)
            loaded = AIVariable(stream.ReadFloat());
        else if (type == AIVariable::eTypeString)
            loaded = CopyStringToPool(stream.ReadString());
        else if (type == AIVariable::eTypeBoolean)
            loaded = AIVariable(stream.ReadUInt8() != 0);
        else {
            LogError("Load.DecodeData: not supported variable type (%d) of %s", int(type), name.c_str());
            // The length of a value of unknown type is not known, so the records after it cannot
            // be found. Those applied before it stay applied.
            return;
        }
        AIVariable const current = CallEngine(
            &KVRX::AIEngineAPI::application_getCurrentUserEnvironmentVariable, {AIVariable(name.c_str())});
        if (current.IsNil())
            LogError("Load.DecodeData: loaded var %s not found in environment", name.c_str());
        else if (current.GetType() != type)
            LogError("Load.DecodeData: loaded var %s has different type", name.c_str());
        else if (!IsTemporaryName(name))
            CallEngine(&KVRX::AIEngineAPI::application_setCurrentUserEnvironmentVariable,
                       {AIVariable(name.c_str()), loaded});
    }
}
