// The saved-settings blob as it comes back from cloud storage, applied to a
// small environment: only variables the environment has, with the same
// type and a name not beginning with "_", are ever set, and to a value of
// that type; decoding never reads outside the blob.
//
// Input: the blob itself.

#include "plugin/Kessum.h"
#include "plugin/core/Log.h"
#include "plugin/save/Save.h"
#include "script/plugin/KVRX.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SettingsBlobFuzzVariable
{
    char const *pName;
    unsigned char iType;
};

SettingsBlobFuzzVariable const kSettingsBlobFuzzEnvironment[] = {
    {"score", KVRX::AIVariable::eTypeNumber},
    {"name", KVRX::AIVariable::eTypeString},
    {"music", KVRX::AIVariable::eTypeBoolean},
    {"_temp", KVRX::AIVariable::eTypeNumber},
};

void SettingsBlobFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

SettingsBlobFuzzVariable const *SettingsBlobFuzzFind(char const *name)
{
    for (SettingsBlobFuzzVariable const &variable : kSettingsBlobFuzzEnvironment)
        if (name != nullptr && strcmp(variable.pName, name) == 0)
            return &variable;
    return nullptr;
}

int SettingsBlobFuzzGet(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    SettingsBlobFuzzCheck(count == 1);
    SettingsBlobFuzzVariable const *variable = SettingsBlobFuzzFind(arguments[0].GetStringValue());
    if (variable == nullptr)
        return 0;
    if (variable->iType == KVRX::AIVariable::eTypeNumber)
        results[0] = KVRX::AIVariable(1.0f);
    else if (variable->iType == KVRX::AIVariable::eTypeString)
        results[0] = KVRX::AIVariable("text");
    else
        results[0] = KVRX::AIVariable(true);
    return 1;
}

int SettingsBlobFuzzSet(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    SettingsBlobFuzzCheck(count == 2);
    SettingsBlobFuzzVariable const *variable = SettingsBlobFuzzFind(arguments[0].GetStringValue());
    SettingsBlobFuzzCheck(variable != nullptr && variable->pName[0] != '_');
    SettingsBlobFuzzCheck(arguments[1].GetType() == variable->iType);
    if (arguments[1].IsString())
        SettingsBlobFuzzCheck(strlen(arguments[1].GetStringValue()) < 4096);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetWindowThread();
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    KVRX::__pKVRXEAPIMI = api;
    api->application_getCurrentUserEnvironmentVariable = &SettingsBlobFuzzGet;
    api->application_setCurrentUserEnvironmentVariable = &SettingsBlobFuzzSet;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    // An exact copy, so that a read past the blob is a read past the heap
    // block.
    std::vector<unsigned char> blob(data, data + size);
    Save::DecodeData(blob.data(), uint32_t(blob.size()));
    return 0;
}
