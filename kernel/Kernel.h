#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class FileManager;
class ResourceFactory;

// The engine's one process-wide object, alive from program start to exit.
// It holds the paths under which game data is looked for and the services
// the file layer reaches through it. All of its state belongs to the main
// thread.
class Kernel
{
public:
    // 0: authoring (editor) mode; 1: runtime player mode.
    enum Mode : uint32_t
    {
        kModeAuthoring = 0,
        kModeRuntime = 1
    };

    static Kernel *GetInstance();

    Mode GetMode() const { return eMode; }

    // A work path that is not empty always ends with "/" (or "\\" when the
    // caller gave one).
    void SetWorkPath(String const &path);
    String const &GetWorkPath() const { return sWorkPath; }
    void SetAlternativeWorkPath(String const &path) { sAlternativeWorkPath = path; }
    String const &GetAlternativeWorkPath() const { return sAlternativeWorkPath; }
    bool HasAlternativeWorkPath() const { return !sAlternativeWorkPath.IsEmpty(); }

    // Null until the file manager exists.
    FileManager *GetFileManager() const { return pFileManager; }
    // Until the kernel has its start-up and shutdown, these make and destroy
    // the one file manager. Creating it again keeps the one that exists.
    bool CreateFileManager();
    void DestroyFileManager();

    // Resources: the one resource factory (made on first use and destroyed
    // with the kernel), the stack of pack prefixes against which the
    // resources loaded by a loading resource resolve, the data profile names
    // and the shutdown flag that stops new loads.
    ResourceFactory *GetResourceFactory();
    void PushPackName(String const &packName);
    void PopPackName();
    // The prefix on top of the stack, or "" when it is empty.
    String const &GetPackName() const;
    String const &GetStartupDataProfileName() const { return sStartupDataProfileName; }
    void SetStartupDataProfileName(String const &name) { sStartupDataProfileName = name; }
    // The current profile when one is set, else the start-up one.
    String const &GetDataProfileName() const;
    void SetDataProfileName(String const &name) { sDataProfileName = name; }
    bool IsShuttingDown() const { return bShuttingDown; }
    void SetShuttingDown(bool shuttingDown) { bShuttingDown = shuttingDown; }

private:
    Kernel();
    ~Kernel();
    Kernel(Kernel const &) = delete;
    Kernel &operator=(Kernel const &) = delete;

    Mode eMode = kModeRuntime;
    String sWorkPath;
    String sAlternativeWorkPath;
    FileManager *pFileManager = nullptr;

    ResourceFactory *pResourceFactory = nullptr;
    Array<String> aPackNames;
    String sStartupDataProfileName;
    String sDataProfileName;
    bool bShuttingDown = false;
};

} // namespace Tovarin::EngineCore
