#pragma once

#include "graphics/device/GFXDeviceCaps.h"
#include "graphics/device/GFXDeviceContext.h"
#include "platform/d3d11/D3D11StandIn.h"

namespace Tovarin::EngineCore {

// What the Direct3D 11 side of a rendering context holds, in its back-end
// words: the device, its immediate context, the swap chain (window targets),
// the feature level and driver type obtained, the window's colour and depth
// views, and the views drawn into now (the window's, or a render-to-texture
// object's while one is enabled).
Platform::D3D11::Device *GetContextDevice_DX11(GFXDeviceContext const *context);
Platform::D3D11::DeviceContext *GetContextImmediate_DX11(GFXDeviceContext const *context);
Platform::D3D11::SwapChain *GetContextSwapChain_DX11(GFXDeviceContext const *context);
uint32_t GetContextFeatureLevel_DX11(GFXDeviceContext const *context);
uint32_t GetContextDriverType_DX11(GFXDeviceContext const *context);
Platform::D3D11::RenderTargetView *GetContextWindowColorView_DX11(GFXDeviceContext const *context);
Platform::D3D11::DepthStencilView *GetContextWindowDepthView_DX11(GFXDeviceContext const *context);
Platform::D3D11::RenderTargetView *GetContextColorView_DX11(GFXDeviceContext const *context);
Platform::D3D11::DepthStencilView *GetContextDepthView_DX11(GFXDeviceContext const *context);
// Binds a colour view (or none) and a depth view as the one render target
// of the context's device and makes them the views drawn into.
void SetContextViews_DX11(GFXDeviceContext &context, Platform::D3D11::RenderTargetView *color,
                          Platform::D3D11::DepthStencilView *depth);

// The run-time libraries' entry points.
struct D3D11EntryPoints
{
    Platform::D3D11::CreateDeviceAndSwapChainFunction CreateDeviceAndSwapChain = nullptr;
    Platform::D3D11::CreateFactoryFunction CreateDXGIFactory = nullptr;
    Platform::D3D11::CreateFactoryFunction CreateDXGIFactory1 = nullptr;
    // The compiler: the newer entry point, else the utility library's.
    Platform::D3D11::CompileFunction Compile = nullptr;
    Platform::D3D11::CompileFromMemoryFunction CompileFromMemory = nullptr;
};
D3D11EntryPoints &GetEntryPoints_DX11();
bool LoadDirect3D11();
bool LoadD3DCompiler11();

// Fills the capability record for a device and logs the report.
bool ReportD3D11Device(GFXDeviceCaps &caps, Platform::D3D11::Device *device);

// State objects and input layouts, one per distinct description, kept for
// the process. Null when the device refuses the description.
Platform::D3D11::DepthStencilState *GetDepthStencilState_DX11(Platform::D3D11::Device *device, uint32_t test,
                                                              uint32_t function, uint32_t write);
Platform::D3D11::RasterizerState *GetRasterizerState_DX11(Platform::D3D11::Device *device, uint32_t culling,
                                                          uint32_t face, uint32_t bias);
Platform::D3D11::SamplerState *GetSamplerState_DX11(Platform::D3D11::Device *device, uint32_t wrapU,
                                                    uint32_t wrapV, uint32_t minFilter, uint32_t magFilter,
                                                    uint32_t anisotropy, uint32_t borderColor);
Platform::D3D11::BlendState *GetBlendState_DX11(Platform::D3D11::Device *device, uint32_t blending,
                                                uint32_t separateAlpha, uint32_t writeMask, uint32_t source,
                                                uint32_t destination, uint32_t alphaSource,
                                                uint32_t alphaDestination);
// The layout for the context's vertex streams and bound vertex program.
Platform::D3D11::InputLayout *GetInputLayout_DX11(GFXDeviceContext const &context);
// Copies the context's 256 registers into the stage's constant buffer
// (made on first use); the buffer, or null.
Platform::D3D11::Buffer *UpdateVertexConstantBuffer_DX11(GFXDeviceContext const &context);
Platform::D3D11::Buffer *UpdateFragmentConstantBuffer_DX11(GFXDeviceContext const &context);

// Per-context routines of the back end.
bool Clear_DX11(GFXDeviceContext &context, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
                bool green, bool blue, bool alpha);
void FlushStates_DX11(GFXDeviceContext &context);

// The per-context table of the back end (clear, flush and the two draws),
// and the steps of a draw.
GFXDeviceContext::BackEnd const &GetContextBackEnd_DX11();
void PrepareDraw_DX11(GFXDeviceContext &context);
void BindVertexStreams_DX11(GFXDeviceContext &context);
void UnbindAfterDraw_DX11(GFXDeviceContext &context);
void DrawIndexedHardware_DX11(GFXDeviceContext &context, uint32_t topology, uint32_t start, uint32_t count,
                              uint8_t indexSize, GFXHandle indexBuffer, uint32_t min, uint32_t max);
void DrawArrays_DX11(GFXDeviceContext &context, uint32_t topology, uint32_t first, uint32_t count);

struct GFXHardwareBackEnd;
// The Direct3D 11 back end's buffers, textures, render buffers and
// render-to-texture objects.
GFXHardwareBackEnd const &GetHardwareBackEnd_DX11();
// A 2D texture's resource and shader-resource view (for the texture
// stages and copies), or null.
Platform::D3D11::Texture2D *GetTextureResource_DX11(GFXHandle handle);
Platform::D3D11::ShaderResourceView *GetTextureShaderView_DX11(GFXHandle handle);

} // namespace Tovarin::EngineCore
