/*
 * Logs all three components on one line through the shared log.
 */
#include "foundation/Vector3.h"

#include "foundation/Log.h"

namespace Tovarin::EngineCore {

void Vector3::DebugPrint() const { Log::MessageF(1, "%f %f %f", x, y, z); }

} // namespace Tovarin::EngineCore
