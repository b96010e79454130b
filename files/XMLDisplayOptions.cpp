/*
 * Points new options at the engine's shared entity table and keeps one mutable default object,
 * built on first use.
 */
#include "files/XMLDisplayOptions.h"

#include "files/XMLEntityTable.h"

namespace Tovarin::EngineCore {

XMLDisplayOptions::XMLDisplayOptions() : pEntityTable(XMLEntityTable::GetEngineTable()) {}

XMLDisplayOptions *XMLDisplayOptions::GetDefault()
{
    static XMLDisplayOptions oDefault;
    return &oDefault;
}

} // namespace Tovarin::EngineCore
