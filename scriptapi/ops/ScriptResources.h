#pragma once

#include "files/Resource.h"

namespace Tovarin::EngineCore {

class String;

// How the script packages of both faces take a resource a script names.
class ScriptResources
{
public:
    // The resource of that type and (already qualified) name from the
    // resource factory, loaded when needed; the caller owns one reference
    // of a non-null result. Null when it cannot be had: the factory could
    // not load it, the factory found a temporary resource of another type
    // under the name, or it is a texture that no file backs (a texture's
    // load succeeds without its file, leaving it empty, but a script asking
    // for it by name is told it was not found). The factory's warning
    // "Could not load resource '%s'" is logged for a missing texture too,
    // unless `silent`.
    static Resource *Find(Resource::Type type, String const &name, bool silent = false);
};

} // namespace Tovarin::EngineCore
