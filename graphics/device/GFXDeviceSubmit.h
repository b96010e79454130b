#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;
class GFXDeviceContext;

// How a back end's submission reads the index source.
struct GFXSubmitRules
{
    // A shadow pass draws only the indices meant for shadows.
    bool bShadowIndexLimit;
    // An index source whose range is unknown (maximum 0xFFFFFFFF) reaches
    // the last vertex of the vertex source.
    bool bUnknownRangeToLastVertex;
};

// Draws the device's current sources through the context, in the back end's
// primitive mode: the index source from its device object or from its
// indices in memory, else the vertex source's range (the 2D range, or the
// range a trail or particle pass wrote); counts the frame's statistics.
// A bad index size is logged and draws nothing.
void SubmitDeviceSources(GFXDevice &device, GFXDeviceContext &context, uint32_t mode, GFXSubmitRules rules);

} // namespace Tovarin::EngineCore
