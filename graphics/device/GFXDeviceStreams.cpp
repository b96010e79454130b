// Vertex streams: binding the components of the device's vertex sources to
// the nine stream slots of the current rendering context.
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXVertexBuffer.h"

namespace Tovarin::EngineCore {

namespace {

using StreamsCtx = GFXDeviceContext;

// Whether a slot reads the main vertex source: always, never (the light-map
// coordinates come from their own source), or as the caller tells (colours
// and tangents may come from the main source or from a buffer of their
// own).
enum class DeviceStreamsMainRule : uint8_t
{
    kAlways,
    kNever,
    kAsTold
};

constexpr DeviceStreamsMainRule kDeviceStreamsMainRules[StreamsCtx::kStreamSlotCount] = {
    DeviceStreamsMainRule::kAlways, // position
    DeviceStreamsMainRule::kAlways, // normal
    DeviceStreamsMainRule::kAsTold, // colour
    DeviceStreamsMainRule::kAlways, // texture coordinate set 0
    DeviceStreamsMainRule::kAlways, // texture coordinate set 1
    DeviceStreamsMainRule::kNever,  // light-map coordinates
    DeviceStreamsMainRule::kAlways, // skin weights
    DeviceStreamsMainRule::kAlways, // skin matrix indices
    DeviceStreamsMainRule::kAsTold, // tangent
};

// Binds one component of a buffer to a slot: its hardware buffer when it has
// a device object, else its system copy, with the buffer's stride and the
// component's offset. An absent component (negative offset) binds nothing.
void DeviceStreamsBind(StreamsCtx &context, uint32_t slot, GFXVertexBuffer const &buffer, int8_t offset,
                       bool alsoMainSource)
{
    if (offset < 0)
        return;
    DeviceStreamsMainRule const rule = kDeviceStreamsMainRules[slot];
    bool const main =
        rule == DeviceStreamsMainRule::kAlways || (rule == DeviceStreamsMainRule::kAsTold && alsoMainSource);
    GFXHandle const handle = buffer.GetDeviceObject();
    context.SetStream(slot, handle != 0 ? nullptr : buffer.GetSystemData(), handle, uint32_t(offset),
                      buffer.GetVertexSize(), main);
}

} // namespace

bool GFXDevice::SetupVPU_Streams()
{
    bVertexColorStream = false;
    StreamsCtx *context = StreamsCtx::GetCurrent();
    if (context == nullptr)
        return true;
    context->ClearStreams();
    if (pVertexSource == nullptr) {
        context->SetState(StreamsCtx::kStateColorMaterial, 0);
        return true;
    }
    if (oCaps.fixedPointVertices && !pVertexSource->UseFixedPointValues())
        pVertexSource->SetUseFixedPointValues(true);

    // Skinning on the processor draws the skinned copy written for this
    // draw; without the skinning buffer the source itself is drawn.
    bool const softwareSkinning = bSkinning && !bSkinningInVertexProgram;
    GFXVertexBuffer *main = pVertexSource;
    if (softwareSkinning && aDynamicBuffers[kDynamicBufferSkinning] != nullptr) {
        main = aDynamicBuffers[kDynamicBufferSkinning];
        context->SetStreamBaseOffset(uint32_t(main->GetVertexSize()) * iSkinningRangeFirst);
    }

    DeviceStreamsBind(*context, StreamsCtx::kStreamPosition, *main, main->GetPositionOffset(), true);
    DeviceStreamsBind(*context, StreamsCtx::kStreamNormal, *main, main->GetNormalOffset(), true);
    DeviceStreamsBind(*context, StreamsCtx::kStreamTexCoord0, *main, main->GetTexCoordOffset(0), true);
    // On Direct3D 9 a source whose light-map coordinates are its set 1 (and
    // which has no set 2) leaves set 1 to the light-map slot.
    bool const setOneIsLightMap =
        eDriver == kDriverDirect3D9 && !main->HasTexCoordInfos(2) && main->GetLightmapTexCoordIndex() == 1;
    if (!softwareSkinning && !setOneIsLightMap)
        DeviceStreamsBind(*context, StreamsCtx::kStreamTexCoord1, *main, main->GetTexCoordOffset(1), true);
    if (bSkinningInVertexProgram) {
        DeviceStreamsBind(*context, StreamsCtx::kStreamSkinWeights, *main, main->GetWeightOffset(), true);
        DeviceStreamsBind(*context, StreamsCtx::kStreamSkinIndices, *main, main->GetMatrixOffset(), true);
    }

    if (bUseFragmentPrograms && pTangentSource != nullptr && oVPUConfig[9] != 0)
        DeviceStreamsBind(*context, StreamsCtx::kStreamTangent, *pTangentSource,
                          pTangentSource->GetTangentOffset(), pTangentSource == main);

    if (pLightMapSource != nullptr && pLightMap != nullptr && pMaterial != nullptr &&
        (pMaterial->UseAmbientOcclusionMap() || (pMaterial->UseLightMap() && !bAdditivePass))) {
        if (oCaps.fixedPointVertices && !pLightMapSource->UseFixedPointValues())
            pLightMapSource->SetUseFixedPointValues(true);
        DeviceStreamsBind(*context, StreamsCtx::kStreamLightMap, *pLightMapSource,
                          pLightMapSource->GetTexCoordOffset(pLightMapSource->GetLightmapTexCoordIndex()),
                          false);
    }

    bool colors = pColorSource != nullptr && pColorSource->HasColorInfos();
    if (colors && !bUseVertexPrograms) {
        bool const vertexAlpha = pMaterial != nullptr && pMaterial->UseVertexAlpha();
        bool const receiver = pMaterial != nullptr && pMaterial->IsPreLightingReceiver();
        colors = !bAdditivePass && (!vertexAlpha || receiver);
    }
    bVertexColorStream = colors;
    if (colors)
        DeviceStreamsBind(*context, StreamsCtx::kStreamColor, *pColorSource, pColorSource->GetColorOffset(),
                          pColorSource == main);
    context->SetState(StreamsCtx::kStateColorMaterial, colors ? 1u : 0u);
    return true;
}

} // namespace Tovarin::EngineCore
