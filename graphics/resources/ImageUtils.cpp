#include "graphics/resources/ImageUtils.h"

namespace Tovarin::EngineCore {

// The image codecs fill these in; until then no header is recognised.
bool ImageUtils::ReadHeaderInfosTGA(char const *, uint32_t &, uint32_t &) { return false; }
bool ImageUtils::ReadHeaderInfosJPG(char const *, uint32_t &, uint32_t &) { return false; }
bool ImageUtils::ReadHeaderInfosDDS(char const *, uint32_t &, uint32_t &) { return false; }
bool ImageUtils::ReadHeaderInfosDDZ(char const *, uint32_t &, uint32_t &) { return false; }

} // namespace Tovarin::EngineCore
