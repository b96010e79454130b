/*
 * Logs all four components on one line through the shared log.
 */
#include "foundation/Vector4.h"

#include "foundation/Log.h"

namespace Tovarin::EngineCore {

void Vector4::DebugPrint() const { Log::MessageF(1, "%f %f %f %f", x, y, z, w); }

} // namespace Tovarin::EngineCore
