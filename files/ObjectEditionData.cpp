/*
 * Changes the selected and implicitly selected flags together, so deselecting an object also ends
 * its implicit selection.
 */
#include "files/ObjectEditionData.h"

namespace Tovarin::EngineCore {

void ObjectEditionData::SetSelected(bool selected, bool implicitly)
{
    if (!selected) {
        SetFlag(kSelected, false);
        SetFlag(kImplicitlySelected, false);
        return;
    }
    SetFlag(kSelected, true);
    if (implicitly)
        SetFlag(kImplicitlySelected, true);
}

} // namespace Tovarin::EngineCore
