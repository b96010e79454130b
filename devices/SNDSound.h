#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of sounds, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the sounds subsystem.
class SNDSound : public ResourceKind<SNDSound, Resource::kTypeSound>
{
public:
    static constexpr char const *kClassName = "SNDSound";
};

} // namespace Tovarin::EngineCore
