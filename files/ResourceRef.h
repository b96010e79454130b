#pragma once

#include "files/Resource.h"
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

} // namespace Tovarin::EngineCore
