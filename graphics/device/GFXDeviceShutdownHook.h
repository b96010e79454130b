#pragma once

namespace Tovarin::EngineCore {

class GFXDevice;

// A function every device calls as its shutdown begins, while the objects
// made on it can still be destroyed: whoever keeps such objects beyond the
// device's session (the kernel's renderer) lets them go there. One hook for
// the program; null removes it.
using GFXDeviceShutdownHook = void (*)(GFXDevice &device, void *user);
void SetGFXDeviceShutdownHook(GFXDeviceShutdownHook hook, void *user);

} // namespace Tovarin::EngineCore
