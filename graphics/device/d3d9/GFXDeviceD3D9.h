#pragma once

#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXDeviceContext.h"
#include "platform/d3d9/D3D9StandIn.h"

namespace Tovarin::EngineCore {

// What the Direct3D 9 side of a rendering context holds, in its back-end
// words: the Direct3D object, the device, the present parameters it owns,
// and the extra swap chain with its back buffer and depth surfaces (none
// here: one window, one device).
Platform::D3D9::Direct3D *GetContextDirect3D_DX9(GFXDeviceContext const *context);
Platform::D3D9::Device *GetContextDevice_DX9(GFXDeviceContext const *context);
Platform::D3D9::PresentParameters *GetContextPresentParameters_DX9(GFXDeviceContext const *context);

// The run-time libraries: the Direct3D entry point and the utility
// library's five program entry points (all five or none).
struct D3D9EntryPoints
{
    Platform::D3D9::CreateFunction Direct3DCreate9 = nullptr;
    Platform::D3D9::AssembleShaderFunction AssembleShader = nullptr;
    Platform::D3D9::CompileShaderFunction CompileShader = nullptr;
    Platform::D3D9::GetShaderProfileFunction GetVertexShaderProfile = nullptr;
    Platform::D3D9::GetShaderProfileFunction GetPixelShaderProfile = nullptr;
    Platform::D3D9::CreateBufferFunction CreateBuffer = nullptr;
    // The utility library's version, 0 when none was loaded.
    uint32_t iUtilityVersion = 0;
};
D3D9EntryPoints &GetEntryPoints_DX9();
bool LoadDirect3D9();
bool LoadD3DX9();

// Fills the capability record from the device and logs the report; false
// when the device cannot be asked.
bool ReportD3D9Device(GFXDeviceCaps &caps, Platform::D3D9::Device *device);
bool CheckDXT1Support_DX9(Platform::D3D9::Device *device);

// Makes a context current (Direct3D 9 and 11); no API call is made.
bool MakeCurrent_DX(GFXDeviceContext *context, bool reset);
// Enters the device's scene; true when it did.
bool BeginScene_DX9(GFXDeviceContext &context);

// State application and drawing (the context table's entries). `mode` is
// a primitive type of the interface; the FVF code drawn with is kept in the
// context's back-end word kContextWordFVF_DX9.
constexpr uint32_t kContextWordFVF_DX9 = 6;
bool Clear_DX9(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
               bool green, bool blue, bool alpha);
void FlushStates_DX9(GFXDeviceContext &context);
void DrawIndexedHardware_DX9(GFXDeviceContext &context, uint32_t mode, uint32_t start, uint32_t count,
                             uint8_t indexSize, GFXHandle indexBuffer, uint32_t min, uint32_t max);
void DrawIndexed_DX9(GFXDeviceContext &context, uint32_t mode, void const *indices, uint32_t count,
                     uint8_t indexSize, uint32_t min, uint32_t max);
void DrawArrays_DX9(GFXDeviceContext &context, uint32_t mode, uint32_t first, uint32_t count);
uint32_t PrimitiveCount_DX9(uint32_t mode, uint32_t count);
// The FVF code of a vertex format; 0 for formats without one.
uint32_t VertexFormatFVF_DX9(uint32_t format);
// Sets the transform registers of the bound vertex program and sends the
// context's program constants to the device's shader constant registers.
void SetShaderConstants_DX9(GFXDeviceContext &context);
// Forgets which states the device was last given: after a reset, which
// puts the device's states back to their defaults, and when a device is
// made or released.
void ForgetAppliedStates_DX9();

struct GFXHardwareBackEnd;
// The Direct3D 9 back end's hardware objects: buffers, textures, render
// buffers, render-to-texture objects and occlusion queries. Handles are the
// interface objects themselves.
GFXHardwareBackEnd const &GetHardwareBackEnd_DX9();

} // namespace Tovarin::EngineCore
