#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// A scene object. Its type is a set of bits, one per attribute kind it
// carries; a plain object (kTypeDummy) has none. Which controllers it has
// decides in which of its scene's controller tables it is listed.
class Object
{
public:
    enum Type : uint32_t
    {
        kTypeDummy = 0,
        kTypeCamera = 1,
        kTypeGroup = 2,
        kTypeLight = 4,
        kTypeSfx = 8,
        kTypeShape = 16,
        kTypeSensor = 32,
        kTypeOccluder = 64,
        kTypeCollider = 128,
        kTypeReflector = 256,
        kTypeProjector = 512
    };
    static constexpr uint32_t kTypeBitCount = 10;

    enum ControllerType : uint32_t
    {
        kControllerTypeAI = 0,
        kControllerTypeAnimation = 1,
        kControllerTypeDynamics = 2,
        kControllerTypeNavigation = 3,
        kControllerTypeSound = 4
    };
    static constexpr uint32_t kControllerTypeCount = 5;

    explicit Object(uint32_t type = kTypeDummy, uint32_t controllerMask = 0)
        : iType(type), iControllerMask(controllerMask)
    {
    }

    uint32_t GetType() const { return iType; }
    bool HasController(ControllerType controller) const
    {
        return (iControllerMask & (1u << controller)) != 0;
    }

private:
    uint32_t iType;
    uint32_t iControllerMask;
};

} // namespace Tovarin::EngineCore
