/*
 * Lets plug-in tests run the registry on real library files and watch both ends of a registration.
 * PluginsFolder lays out a plug-in, and the path that Add returns goes to PluginHooks, to talk to
 * that copy, or to IsLoaded, to ask whether it is still in the process. StartLogCapture has to run
 * before the code under test and StopLogCapture after it; between them log lines gather in one
 * shared list that Logged searches.
 */
#pragma once

// A plug-ins folder in a temporary directory, filled with copies of the test
// plug-in library (tests/plugins/TestPlugin) and manifests written by the
// test, and a log capture.

#include "files/PakFile.h"
#include "foundation/Log.h"
#include "script/AIStack.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace PluginTestSupport {

struct LogLine
{
    char level;
    int category;
    std::string text;
};

// The static inside an inline function is one vector for the whole program, and the log callbacks
// can reach it without capturing anything.
inline std::vector<LogLine> &Lines()
{
    static std::vector<LogLine> lines;
    return lines;
}

inline void StartLogCapture()
{
    using Tovarin::EngineCore::Log;
    Lines().clear();
    Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
    Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
    Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
}

// The captured lines stay readable after this; the next StartLogCapture clears them.
inline void StopLogCapture()
{
    using Tovarin::EngineCore::Log;
    Log::SetMessageCallback(nullptr);
    Log::SetWarningCallback(nullptr);
    Log::SetErrorCallback(nullptr);
}

// The whole text must match, not just a part of it.
inline bool Logged(char level, std::string const &text)
{
    for (LogLine const &line : Lines())
        if (line.level == level && line.text == text)
            return true;
    return false;
}

// The Windows platform comes first, with a library named after the plug-in, so a reader has to
// pass it to reach the Linux one. The extra text, such as a certificate element, goes in before
// the files. Nothing is escaped for XML.
inline std::string Manifest(std::string const &name, std::string const &library,
                            std::string const &extra = "")
{
    return "<?xml version=\"1.0\"?>\n<manifest>\n  <plugin name=\"" + name + "\">\n" + extra +
           "    <files>\n      <platform type=\"Windows\"><arch type=\"x86_32\">" + name +
           ".dll</arch></platform>\n      <platform type=\"Linux\"><arch type=\"x86_64\">" + library +
           "</arch></platform>\n    </files>\n  </plugin>\n</manifest>\n";
}

// The test plug-in's hooks, reached through a handle of its own on one copy
// of the library (which also keeps that copy loaded).
struct PluginHooks
{
    void *pHandle = nullptr;

    // A failed dlopen leaves pHandle null, so check it before calling the methods, which look up
    // their functions through it.
    explicit PluginHooks(std::string const &path, int flags = RTLD_NOW | RTLD_LOCAL)
    {
        pHandle = dlopen(path.c_str(), flags);
    }
    ~PluginHooks()
    {
        if (pHandle != nullptr)
            dlclose(pHandle);
    }
    // A copy would close the same handle a second time.
    PluginHooks(PluginHooks const &) = delete;
    PluginHooks &operator=(PluginHooks const &) = delete;

    // The caller supplies the function type, and nothing checks it against the library. A missing
    // symbol gives a null pointer.
    template <class F> F Get(char const *name) const { return reinterpret_cast<F>(dlsym(pHandle, name)); }
    void SetSDKVersion(unsigned int v) const { Get<void (*)(unsigned int)>("TestPlugin_SetSDKVersion")(v); }
    std::string Record() const { return Get<char const *(*)()>("TestPlugin_GetRecord")(); }
    std::vector<unsigned int> Events() const
    {
        std::vector<unsigned int> events;
        unsigned int n = Get<unsigned int (*)()>("TestPlugin_GetEventCount")();
        for (unsigned int i = 0; i < n; ++i)
            events.push_back(Get<unsigned int (*)(unsigned int)>("TestPlugin_GetEventAt")(i));
        return events;
    }
    int RegisterCallCount() const { return Get<int (*)()>("TestPlugin_GetRegisterCallCount")(); }
};

// The game's side of a registration: its AI stack.
class StackHost : public Tovarin::EngineCore::NativePluginRegistry::Host
{
public:
    // The stack is borrowed and must outlive this host. The sound device methods are not
    // overridden, so the base class's versions apply.
    explicit StackHost(Tovarin::EngineCore::AIStack *stack) : pStack(stack) {}
    bool RegisterWithAIStack(KVRX::Plugin *plugin) override { return pStack->RegisterNativePlugin(plugin); }
    void UnregisterAllFromAIStack() override { pStack->UnregisterAllNativePlugins(); }
    Tovarin::EngineCore::AIStack *pStack;
};

inline bool IsLoaded(std::string const &path)
{
    // RTLD_NOLOAD finds a library that is already in the process without loading it. A hit still
    // adds a reference, which must be closed again or the check itself would keep the library
    // loaded.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

class PluginsFolder
{
public:
    PluginsFolder()
    {
        // The process number and the test name keep parallel runs apart. A test must be running,
        // since current_test_info() is null outside one.
        oRoot = std::filesystem::temp_directory_path() /
                ("plugins_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(oRoot);
        std::filesystem::create_directories(oRoot / "Plugins");
    }
    ~PluginsFolder() { std::filesystem::remove_all(oRoot); }

    // The game's plug-ins directory, with its trailing "/".
    std::string Directory() const { return (oRoot / "Plugins").string() + "/"; }
    std::filesystem::path const &Root() const { return oRoot; }

    // A plug-in folder holding the manifest and, unless `source` is empty, a
    // copy of that library under Contents/Linux/<library>. Returns the
    // library's path.
    std::string Add(std::string const &folder, std::string const &manifest, std::string const &library,
                    std::string const &source = VANTILE_TEST_PLUGIN) const
    {
        std::filesystem::path dir = oRoot / "Plugins" / folder;
        std::filesystem::create_directories(dir / "Contents" / "Linux");
        std::ofstream(dir / "Manifest.xml") << manifest;
        std::filesystem::path libraryPath = dir / "Contents" / "Linux" / library;
        if (!source.empty())
            std::filesystem::copy_file(source, libraryPath,
                                       std::filesystem::copy_options::overwrite_existing);
        // Returned even when no library was copied, so the path may name a file that does not
        // exist.
        return libraryPath.string();
    }

private:
    std::filesystem::path oRoot;
};

} // namespace PluginTestSupport
