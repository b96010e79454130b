#pragma once

#include "files/Resource.h"
#include "foundation/IndexedArray.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

// Names a resource by kind and name without holding it: what games, object
// models, scenes and edition data store to refer to a resource.
class ResourceRef
{
public:
    ResourceRef() = default;
    ResourceRef(unsigned char type, String const &name) : iType(type), sName(name) {}

    Resource::Type GetType() const { return Resource::Type(iType); }
    String const &GetName() const { return sName; }

    bool operator==(ResourceRef const &other) const { return iType == other.iType && sName == other.sName; }
    bool operator!=(ResourceRef const &other) const { return !(*this == other); }

private:
    unsigned char iType = 0;
    String sName;
};

struct ResourceRefHash
{
    // FNV-1a over the kind and the name's bytes.
    static uint32_t Of(ResourceRef const &reference)
    {
        uint32_t hash = (2166136261u ^ uint32_t(reference.GetType())) * 16777619u;
        String const &name = reference.GetName();
        char const *text = name.GetBuffer();
        for (uint32_t i = 0; i < name.GetLength(); ++i)
            hash = (hash ^ uint32_t(static_cast<unsigned char>(text[i]))) * 16777619u;
        return hash;
    }
};

// What a search of referenced resources gathers: each reference once, in the
// order first found.
class ResourceRefList : public IndexedArray<ResourceRef, ResourceRefHash>
{
};

} // namespace Tovarin::EngineCore
