#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of sound banks, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the sound banks subsystem.
class SoundBank : public ResourceKind<SoundBank, Resource::kTypeSoundBank>
{
public:
    static constexpr char const *kClassName = "SoundBank";
};

} // namespace Tovarin::EngineCore
