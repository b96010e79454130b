// A native plug-in for the plug-in tests. It adds the script package
// "testplugin" and records what the engine hands it (its contents folder,
// the setters it received, engine events), which the tests read through the
// exported TestPlugin_* functions. Its SDK version can be set before it is
// registered.

#include "script/plugin/KVRX.h"

#include <cstring>
#include <string>
#include <vector>

#define TESTPLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The plug-in's engine API object: it knows every engine function.
class TestEngineAPI : public KVRX::AIEngineAPI
{
public:
    void RegisterCallback(unsigned int id, KVRX::AICallback callback) override
    {
        ++iRegisterCalls;
#include "script/plugin/KVRXRegisterCallback.inc"
    }
    // The callback stored under the id; null for an unknown id or one the
    // engine did not fill.
    KVRX::AICallback Find(unsigned int id) const
    {
        switch (id) {
#define KVRX_API_FUNCTION(package, function, functionId)                                                     \
    case functionId:                                                                                         \
        return package##_##function;
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION
        default:
            return nullptr;
        }
    }
    int iRegisterCalls = 0;
};

TestEngineAPI gEngineAPI;
unsigned int gSDKVersion = 0x01090200;
std::string gRecord;
std::vector<unsigned int> gEvents;

void Note(std::string const &line) { gRecord += line + "\n"; }

// add(a, b): the sum and its text.
int Add(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    if (count < 2)
        return 0;
    results[0] = arguments[0] + arguments[1];
    results[1] = KVRX::AIVariable(KVRX::AIVariable::GetStringPoolBufferAndCopy(results[0].GetStringValue()));
    return 2;
}

// describe(...): the type codes of the arguments as text, then the
// arguments themselves.
int Describe(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    std::string types;
    for (int i = 0; i < count; ++i)
        types += std::to_string(int(arguments[i].GetType())) + (i + 1 < count ? "," : "");
    results[0] = KVRX::AIVariable(KVRX::AIVariable::GetStringPoolBufferAndCopy(types.c_str()));
    for (int i = 0; i < count; ++i)
        results[1 + i] = arguments[i];
    return 1 + count;
}

// engineLog(text): calls the engine's log.message through the API object;
// true when the engine filled that member.
int EngineLog(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    if (gEngineAPI.log_message == nullptr) {
        results[0] = false;
        return 1;
    }
    KVRX::AIVariable ignored[4];
    gEngineAPI.log_message(count, arguments, ignored);
    results[0] = true;
    return 1;
}

KVRX::AIFunction const kFunctions[] = {
    {"add", &Add, "nSum, sSum", "nA, nB", "Adds two numbers", nullptr},
    {"describe", &Describe, "sTypes, ...", "...", "Types of the arguments", nullptr},
    {"engineLog", &EngineLog, "bFilled", "sText", "Logs through the engine", nullptr},
};

KVRX::AIConstant const kConstants[] = {
    {"kAnswer", KVRX::AIVariable(42), "A number", nullptr},
    {"kGreeting", KVRX::AIVariable("hello"), "A text", nullptr},
    {"kNothing", KVRX::AIVariable(true), "Neither number nor text", nullptr},
};

class TestPackage : public KVRX::AIPackage
{
public:
    char const *GetName() override { return "testplugin"; }
    unsigned int GetFunctionCount() override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    unsigned int GetConstantCount() override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    KVRX::AIFunction const *GetFunctionAt(unsigned int i) override
    {
        return i < GetFunctionCount() ? &kFunctions[i] : nullptr;
    }
    KVRX::AIConstant const *GetConstantAt(unsigned int i) override
    {
        return i < GetConstantCount() ? &kConstants[i] : nullptr;
    }
};

TestPackage gPackage;

class TestPlugin : public KVRX::Plugin
{
public:
    unsigned int GetSDKVersion() override { return gSDKVersion; }
    void SetContentsDirectory(char const *directory) override
    {
        Note(std::string("contents ") + (directory != nullptr ? directory : "(null)"));
    }
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return &gEngineAPI; }
    unsigned int GetAIPackageCount() override { return 1; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int i) override { return i == 0 ? &gPackage : nullptr; }
    void SetJavaVM(void *vm) override { Note(vm == nullptr ? "javavm null" : "javavm set"); }
    void SetDirect3DDevice(void *device) override { Note(device == nullptr ? "d3d null" : "d3d set"); }
    void SetXAudio2(void *xaudio) override { Note(xaudio == nullptr ? "xaudio null" : "xaudio set"); }
    void OnEngineEvent(unsigned int code, unsigned int count, KVRX::AIVariable const *arguments) override
    {
        if (count == 0 && arguments == nullptr)
            gEvents.push_back(code);
    }
    void SetNaClModuleInstance(void *instance) override
    {
        Note(instance == nullptr ? "nacl null" : "nacl set");
    }
};

TestPlugin gPlugin;

} // namespace

TESTPLUGIN_EXPORT KVRX::Plugin *GetPlugin() { return &gPlugin; }

TESTPLUGIN_EXPORT void TestPlugin_SetSDKVersion(unsigned int version) { gSDKVersion = version; }
TESTPLUGIN_EXPORT char const *TestPlugin_GetRecord() { return gRecord.c_str(); }
TESTPLUGIN_EXPORT unsigned int TestPlugin_GetEventCount()
{
    return static_cast<unsigned int>(gEvents.size());
}
TESTPLUGIN_EXPORT unsigned int TestPlugin_GetEventAt(unsigned int i)
{
    return i < gEvents.size() ? gEvents[i] : 0;
}
TESTPLUGIN_EXPORT int TestPlugin_GetRegisterCallCount() { return gEngineAPI.iRegisterCalls; }
TESTPLUGIN_EXPORT void TestPlugin_Reset()
{
    gRecord.clear();
    gEvents.clear();
    gEngineAPI = TestEngineAPI();
}

// Calls the engine callback stored under the id, as plug-in code does;
// -1 when the plug-in holds none under it.
TESTPLUGIN_EXPORT int TestPlugin_CallEngine(unsigned int id, int count, KVRX::AIVariable const *arguments,
                                            KVRX::AIVariable *results)
{
    KVRX::AICallback callback = gEngineAPI.Find(id);
    return callback != nullptr ? callback(count, arguments, results) : -1;
}
