#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of AI models, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the AI models subsystem.
class AIModel : public ResourceKind<AIModel, Resource::kTypeAIModel>
{
public:
    static constexpr char const *kClassName = "AIModel";
};

} // namespace Tovarin::EngineCore
