/*
 * Fetches a resource for a script through the kernel's resource factory and turns results of the
 * wrong type, or textures without a file, into null.
 */
#include "scriptapi/ops/ScriptResources.h"

#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

namespace {

bool ScriptResourceIsMissingTexture(Resource const *resource)
{
    // The type test must come first, since the cast is valid only for a texture.
    return resource->GetType() == Resource::kTypeTexture &&
           static_cast<GFXTexture const *>(resource)->IsFileMissing();
}

} // namespace

Resource *ScriptResources::Find(Resource::Type type, String const &name, bool silent)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return nullptr;
    Resource *found = factory->GetResource(type, name, String(), silent);
    if (found == nullptr)
        return nullptr;
    // The factory finds temporary resources by name whatever their type.
    if (found->GetType() != type) {
        // A refused resource still carries the reference the factory gave, which would leak if it
        // were not released here.
        found->Release();
        return nullptr;
    }
    if (ScriptResourceIsMissingTexture(found)) {
        if (!silent)
            Log::WarningF(LogCategory::kLoadSave, "Could not load resource '%s'", name.GetBuffer());
        found->Release();
        return nullptr;
    }
    return found;
}

} // namespace Tovarin::EngineCore
