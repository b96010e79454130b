/*
 * Keeps one counted texture reference for an effect and turns names stored in files back into
 * resources. Both read paths go through FindInPack, which puts the kernel's current pack name in
 * front of the stored name before asking the factory. Read then swaps the result in through Set,
 * while ReadInstanceResource hands the factory's reference to its caller. Searches go through
 * AddReference, which does the filtering.
 */
#include "graphics/resources/GFXEffectTexture.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore::GFXEffectTexture {

void Set(GFXTexture *&held, GFXTexture *texture)
{
    // Without this test, a texture whose only reference is the held one would be released before
    // AddRef could keep it.
    if (held == texture)
        return;
    if (held != nullptr)
        held->Release();
    held = texture;
    if (held != nullptr)
        held->AddRef();
}

bool Search(GFXTexture const *held, Resource::Type filter, ResourceRefList &refs, bool onlyModified)
{
    return AddReference(held, Resource::kTypeTexture, filter, refs, onlyModified);
}

bool AddReference(Resource const *resource, Resource::Type type, Resource::Type filter, ResourceRefList &refs,
                  bool onlyModified)
{
    if ((filter != type && filter != Resource::kTypeAny) || resource == nullptr)
        return false;
    if (onlyModified && !resource->HasBeenModified())
        return false;
    return refs.AddIfNotPresent(ResourceRef(type, resource->GetName()));
}

Resource *FindInPack(Resource::Type type, String const &name)
{
    Kernel *kernel = Kernel::GetInstance();
    String fullName = kernel->GetPackName();
    fullName += name;
    ResourceFactory *factory = kernel->GetResourceFactory();
    return factory != nullptr ? factory->GetResource(type, fullName) : nullptr;
}

Resource *ReadInstanceResource(File &file, Resource::Type type)
{
    uint8_t version = 0;
    String name;
    file >> version >> name;
    if (name.IsEmpty() || file.HasError())
        return nullptr;
    return FindInPack(type, name);
}

String SaveName(GFXTexture const *held, Resource const &owner)
{
    return held != nullptr ? held->GetNameForSaveIn(owner) : String();
}

// False means only that no named texture was missing: an empty name or a file error also gives
// false, and both leave the held texture as it was.
bool Read(File &file, GFXTexture *&held)
{
    String name;
    file >> name;
    if (name.IsEmpty() || file.HasError())
        return false;
    Resource *found = FindInPack(Resource::kTypeTexture, name);
    Set(held, static_cast<GFXTexture *>(found));
    if (found == nullptr)
        return true;
    // The factory's reference is replaced by the one Set took.
    found->Release();
    return false;
}

} // namespace Tovarin::EngineCore::GFXEffectTexture
