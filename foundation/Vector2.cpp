/*
 * Logs both components on one line through the shared log.
 */
#include "foundation/Vector2.h"

#include "foundation/Log.h"

namespace Tovarin::EngineCore {

void Vector2::DebugPrint() const { Log::MessageF(1, "%f %f", x, y); }

} // namespace Tovarin::EngineCore
