#pragma once

#include "foundation/RefCounter.h"

namespace Tovarin::EngineCore {

// A surface the renderer draws into; shared by counted references.
class GFXRenderTarget : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }
};

} // namespace Tovarin::EngineCore
