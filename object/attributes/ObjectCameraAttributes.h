#pragma once

#include "foundation/Frustum.h"
#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The camera kind of an object: a camera: its view and projection. Until
// they are kept it occupies no space, and its view frustum is the one it
// was last given.
class ObjectCameraAttributes : public ObjectPlainAttributes<true>
{
public:
    Frustum const &GetFrustum() const { return oFrustum; }
    void SetFrustum(Frustum const &frustum) { oFrustum = frustum; }

private:
    Frustum oFrustum;
};

} // namespace Tovarin::EngineCore
