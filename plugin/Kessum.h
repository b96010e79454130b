#pragma once

// The game's native plug-in object. One static instance exists per loaded
// library; it owns the eight script packages and the engine API object the
// engine fills with its callbacks, and runs the game services' lifecycle:
// they are created when a game starts and destroyed when it stops.

#include "script/plugin/KVRX.h"

class Kessum : public KVRX::Plugin
{
public:
    // The engine's callbacks as this library knows them; constructing it
    // makes it the object every call into the engine goes through.
    class __AIEngineAPI : public KVRX::AIEngineAPI
    {
    public:
        __AIEngineAPI();
        __AIEngineAPI(__AIEngineAPI const &) = default;
        __AIEngineAPI &operator=(__AIEngineAPI const &) = default;
        // Stores the callback under its id; an unknown id is ignored.
        void RegisterCallback(unsigned int id, KVRX::AICallback callback) override;
    };

    static constexpr unsigned int kSDKVersion = 0x01090200;
    static constexpr unsigned int kPackageCount = 8;
    static constexpr unsigned int kContentsDirectorySize = 1024;

    // The engine events that start and stop the services.
    static constexpr unsigned int kEventGameStarted = 0x7cbb0aef;
    static constexpr unsigned int kEventGameStopping = 0x1802643e;

    static Kessum &GetInstance();

    Kessum();
    // Deletes the packages, index 0 first.
    ~Kessum() override;
    Kessum(Kessum const &) = delete;
    Kessum &operator=(Kessum const &) = delete;

    unsigned int GetSDKVersion() override { return kSDKVersion; }
    // Keeps at most the first 1,023 bytes of the path.
    void SetContentsDirectory(char const *directory) override;
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return &oEngineAPI; }
    unsigned int GetAIPackageCount() override { return kPackageCount; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int index) override;
    void SetJavaVM(void *) override {}
    void SetDirect3DDevice(void *) override {}
    void SetXAudio2(void *) override {}
    void OnEngineEvent(unsigned int code, unsigned int count, KVRX::AIVariable const *arguments) override;
    void SetNaClModuleInstance(void *) override {}
    unsigned int GetAudioBackendCount() const override { return 0; }
    KVRX::AudioBackend *GetAudioBackendAt(unsigned int) override { return nullptr; }

    char const *GetContentsDirectory() const { return aContentsDirectory; }

private:
    static void CreateServices();
    static void DestroyServices();

    __AIEngineAPI oEngineAPI;
    KVRX::AIPackage *aPackages[kPackageCount] = {};
    char aContentsDirectory[kContentsDirectorySize] = {};
};
