#pragma once

#include "foundation/RefCounter.h"

namespace Tovarin::EngineCore {

// A buffer of 16- or 32-bit vertex indices in system or device memory,
// shared by counted references.
class GFXIndexBuffer : public RefCounter
{
public:
    void Release() override { ReleaseObject(this); }
};

} // namespace Tovarin::EngineCore
