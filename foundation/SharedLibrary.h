#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// One dynamic library (a ".so"): loaded, asked for exported symbols, and
// unloaded. An empty path opens the program itself, which is never unloaded.
// Libraries that a plug-in ships beside itself are loaded from its folder
// before it, so they are found with or without a run path in the plug-in;
// the process environment is not edited, since the loader reads its search
// path only at start-up.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    SharedLibrary(SharedLibrary const &) = delete;
    SharedLibrary &operator=(SharedLibrary const &) = delete;
    ~SharedLibrary();

    // The path may be a "file://" URL with %XX escapes.
    bool Open(String const &path);
    void Close();
    bool IsOpen() const { return pHandle != nullptr; }
    // Null when closed or when the library exports no such symbol.
    void *GetSymbol(String const &name) const;

private:
    void LoadDependencies(String const &library, uint32_t depth);
    void CloseDependencies();

    String sFolder;
    void *pHandle = nullptr;
    Array<void *> aDependencies;
};

} // namespace Tovarin::EngineCore
