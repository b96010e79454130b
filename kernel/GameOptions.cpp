/*
 * Keeps the game's numbered options as raw 32-bit words and passes applied changes on to the part
 * of the engine concerned. SetOption stores the word, tells the installed callback and hands the
 * pair to ApplyOption, which sorts it by number into shadow, rendering or device handling. A value
 * is stored before it is checked, so the stored word can differ from what the engine uses. Some
 * handlers read or rewrite the words of related options, which makes the order of calls matter.
 */
#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AnimClip.h"
#include "renderer/Renderer.h"
#include "script/AIStack.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Option numbers (the script constants kOption...).
enum Option : uint32_t
{
    kFullscreen = 0,
    kTexturesQuality = 1,
    kDynamicShadowsQuality = 2,
    kSwapInterval = 4,
    kBloomFilterQuality = 5,
    kTerrainsQuality = 9,
    kNetworkStreams = 10,
    kShadersQuality = 11,
    kViewportRotation = 12,
    kAutomaticVirtualKeyboard = 13,
    kFullscreenWidth = 14,
    kFullscreenHeight = 15,
    kDynamicShadowsBufferCount = 16,
    kDynamicShadowsBufferSize = 17,
    kDynamicShadowsScreenSpaceBlur = 18,
    kDynamicShadowsPCFSampleCount = 19,
    kDynamicShadowsConstantSampling = 20,
    kHardwareOcclusion = 21,
    kAudioMasterVolume = 22,
    kTexturesAnisotropyLevel = 23,
    kTexturesMipmapBias = 24,
    kRenderingEnabled = 25,
    kMaxEventBouncesPerFrame = 27,
    kPrioritizeEventBounces = 28,
    kDumpShaders = 29,
    kStereoscopic3DSeparation = 31,
    kStereoscopic3DConvergence = 32,
    kMaxLightmapSize = 33,
    kUseSoftParticles = 34,
    kDynamicShadowsDepthBias = 36,
    kDynamicShadowsScreenSpaceBlurPassCount = 37,
    kDynamicShadowsScreenSpaceBlurBufferDownScaleU = 38,
    kDynamicShadowsScreenSpaceBlurBufferDownScaleV = 39,
    kUseAutomaticRuntimeBatching = 40,
    kUseSlopeScaleDepthBias = 41,
    kDynamicLightingMaxVertexLightsPerPass = 43,
    kDynamicLightingMaxPixelLightsPerPass = 44,
    kUseLowResolutionParticles = 45,
    kUseOffscreenRendering = 46,
    kOffscreenRenderingBufferWidth = 47,
    kOffscreenRenderingBufferHeight = 48,
    kOffscreenRenderingBlitToScreen = 49,
    kMaxDynamicFontSize = 50,
    kParticlesRotationEnabled = 51,
    kHomeButtonMenuAllowed = 52,
    kMaxJoypadsAllowed = 53,
    kNativeStringPoolSize = 54,
    kAudioSpatializationEnabled = 55,
    kNetworkSocketTimeout = 56,
    kDistantEnvironmentSendMethod = 57,
    kMeshSkinningMaxJointsPerVertex = 59,
    kParticlesEnabled = 60,
    kBakeAnimations = 61,
    kMaxParticlesPerEmitter = 62,
    kStereoscopic3DDistortionCoefficient0 = 63,
    kStereoscopic3DDistortionCoefficient1 = 64,
    kStereoscopic3DDistortionCoefficient2 = 65,
    kStereoscopic3DDistortionCoefficient3 = 66,
    kStereoscopic3DDistortionScaleX = 67,
    kStereoscopic3DDistortionScaleY = 68,
    kStereoscopic3DDistortionCenterOffsetX = 69,
    kStereoscopic3DDistortionCenterOffsetY = 70,
    kMaxLightsPerMaterial = 71,
    kBlendingEnabled = 72,
    kNetworkHTTPRedirectionEnabled = 73
};

constexpr uint32_t kShadowMapSize = 1024;
// Ceiling for the particles per emitter: a request for 10000 is applied as 8192, though the stored
// option still reads 10000.
constexpr uint32_t kMaxParticlesLimit = 8192;

// Copies the bits instead of converting the number, so 1.0f becomes 0x3F800000 and not 1. Reading
// the float through an integer pointer would be undefined in C++.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Undoes FloatBits for the depth and mipmap biases. Callers must pass a bit pattern: the plain
// integer 1 would come out as a tiny number near 1.4e-45.
float BitsToFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

struct DefaultOption
{
    uint32_t iOption;
    uint32_t iValue;
};

// The order in which a new game applies its defaults.
DefaultOption const kDefaultOptions[] = {
    {kTexturesQuality, 1},
    {kBloomFilterQuality, 1},
    {kSwapInterval, 0},
    {kTerrainsQuality, 0},
    {kNetworkStreams, 1},
    {kShadersQuality, 2},
    {kViewportRotation, 0},
    {kAutomaticVirtualKeyboard, 0},
    {kDynamicShadowsBufferCount, 4},
    {kDynamicShadowsBufferSize, 1024},
    {kDynamicShadowsScreenSpaceBlur, 1},
    {kDynamicShadowsPCFSampleCount, 0},
    {kDynamicShadowsConstantSampling, 0},
    {kDynamicShadowsScreenSpaceBlurPassCount, 1},
    {kDynamicShadowsScreenSpaceBlurBufferDownScaleU, 1},
    {kDynamicShadowsScreenSpaceBlurBufferDownScaleV, 1},
    {kHardwareOcclusion, 1},
    {kRenderingEnabled, 1},
    {kMaxEventBouncesPerFrame, 512},
    {kMaxLightmapSize, 4096},
    {kMaxDynamicFontSize, 4096},
    {kUseSoftParticles, 0},
    {kUseLowResolutionParticles, 0},
    {kTexturesAnisotropyLevel, 1},
    {kUseAutomaticRuntimeBatching, 1},
    {kUseSlopeScaleDepthBias, 1},
    {kDynamicLightingMaxVertexLightsPerPass, 6},
    {kDynamicLightingMaxPixelLightsPerPass, 12},
    {kMaxLightsPerMaterial, 128},
    {kParticlesEnabled, 1},
    {kParticlesRotationEnabled, 1},
    {kHomeButtonMenuAllowed, 1},
    {kMaxJoypadsAllowed, 8},
    {kNativeStringPoolSize, 0x100000},
    {kAudioSpatializationEnabled, 1},
    {kNetworkSocketTimeout, 5},
    {kDistantEnvironmentSendMethod, 1},
    {kMeshSkinningMaxJointsPerVertex, 4},
    {kBakeAnimations, 1},
    {kMaxParticlesPerEmitter, 8192},
    {kBlendingEnabled, 1},
    {kNetworkHTTPRedirectionEnabled, 1},
    {kStereoscopic3DSeparation, FloatBits(0.064f)},
    {kStereoscopic3DConvergence, FloatBits(0.0f)},
    {kStereoscopic3DDistortionCoefficient0, 0},
    {kStereoscopic3DDistortionCoefficient1, 0},
    {kStereoscopic3DDistortionCoefficient2, 0},
    {kStereoscopic3DDistortionCoefficient3, 0},
    {kStereoscopic3DDistortionScaleX, 1},
    {kStereoscopic3DDistortionScaleY, 1},
    {kStereoscopic3DDistortionCenterOffsetX, 0},
    {kStereoscopic3DDistortionCenterOffsetY, 0},
};

// Shadow settings of the dynamic shadows quality levels 1 to 5.
struct ShadowQuality
{
    uint32_t iCascades;
    bool bBlur;
    uint32_t iPCFSamples;
};

// Level n sits at index n - 1, because level 0 means off and has no row. Level 4 reads index 3:
// four cascades, blur on, 4 PCF samples. A new level also needs the upper bound in
// ApplyShadowOption raised.
ShadowQuality const kShadowQualities[] = {
    {3, false, 0}, {3, true, 0}, {4, true, 0}, {4, true, 4}, {4, true, 8}};

} // namespace

// Each row goes through SetOption with apply set, so it reaches the engine and any callback
// installed by then. A subsystem that doesn't exist yet misses its defaults, as nothing here
// applies them a second time.
void Game::ApplyDefaultOptions()
{
    // Options without a row, such as kFullscreen, read as 0 afterwards; the clearing itself
    // notifies nobody and applies nothing.
    std::memset(aOptions, 0, sizeof(aOptions));
    // Later rows can override what earlier ones caused. kTexturesQuality 1 first sets the
    // anisotropy to 2, then the kTexturesAnisotropyLevel row puts it back to 1, so swapping these
    // two rows would start the game at 2.
    for (DefaultOption const &option : kDefaultOptions)
        SetOption(option.iOption, option.iValue, true);
}

// Null removes the callback. Values set before this call are not replayed to a new one. The owner
// is kept as a bare pointer and handed back on each call.
void Game::SetOptionCallback(OptionCallback callback, void *owner)
{
    pOptionCallback = callback;
    pOptionOwner = owner;
}

// Answers from the stored words without asking a device, so it can return a value that the engine
// clamped or ignored. An invalid number gives 0, which a caller can't tell from an option that is
// really 0.
uint32_t Game::GetOption(uint32_t option) const
{
    if (option >= kOptionCount) {
        Log::WarningF(LogCategory::kNone, "Invalid game option number : %u", option);
        return 0;
    }
    return aOptions[option];
}

// With apply false the word is only stored: neither the callback nor the engine hears of it until
// the option is set again with apply true.
void Game::SetOption(uint32_t option, uint32_t value, bool apply)
{
    // Scripts hand their option number over unchecked.
    if (option >= kOptionCount) {
        Log::WarningF(LogCategory::kNone, "Invalid game option number : %u", option);
        return;
    }
    // Stored first because the later steps look at the array: the callback can already read the
    // new value through GetOption, and handlers may use or rewrite related entries.
    aOptions[option] = value;
    if (!apply)
        return;
    // Runs before the engine applies the value and doesn't replace that step, except for
    // kFullscreen, which is then left to the callback.
    if (pOptionCallback != nullptr)
        pOptionCallback(this, option, value, pOptionOwner);
    ApplyOption(option, value);
}

void Game::ApplyOption(uint32_t option, uint32_t value)
{
    switch (option) {
    case kDynamicShadowsQuality:
    case kDynamicShadowsBufferCount:
    case kDynamicShadowsBufferSize:
    case kDynamicShadowsScreenSpaceBlur:
    case kDynamicShadowsPCFSampleCount:
    case kDynamicShadowsConstantSampling:
    case kDynamicShadowsDepthBias:
    case kDynamicShadowsScreenSpaceBlurPassCount:
    case kDynamicShadowsScreenSpaceBlurBufferDownScaleU:
    case kDynamicShadowsScreenSpaceBlurBufferDownScaleV:
        ApplyShadowOption(option, value);
        break;
    case kBloomFilterQuality:
    case kHardwareOcclusion:
    case kUseSoftParticles:
    case kUseAutomaticRuntimeBatching:
    case kUseLowResolutionParticles:
    case kUseOffscreenRendering:
    case kOffscreenRenderingBufferWidth:
    case kOffscreenRenderingBufferHeight:
    case kOffscreenRenderingBlitToScreen:
    case kMaxLightsPerMaterial:
    case kBlendingEnabled:
        ApplyRenderingOption(option, value);
        break;
    case kParticlesRotationEnabled:
        // A static member, so the setting holds for all particle systems of the process and not
        // just for this game's.
        GFXParticleSystemInstance::bRotationsEnabled = value != 0;
        break;
    case kParticlesEnabled:
        GFXParticleSystemInstance::bParticlesEnabled = value != 0;
        break;
    case kMaxParticlesPerEmitter:
        GFXParticleSystemInstance::iParticlesMaxCountLimit = std::min(value, kMaxParticlesLimit);
        break;
    case kMeshSkinningMaxJointsPerVertex:
        // Forces the value into 1 to 4: 0 becomes 1 and 9 becomes 4. The stored option keeps the
        // number as given.
        GFXVertexBuffer::iMaxWeightsLimit = std::clamp(value, 1u, 4u);
        break;
    case kBakeAnimations:
        AnimClip::bBakeAnimations = value != 0;
        break;
    case kMaxEventBouncesPerFrame:
        if (pMessageManager != nullptr)
            pMessageManager->SetMaxMessageBouncePerFrame(value);
        break;
    case kPrioritizeEventBounces:
        if (pMessageManager != nullptr)
            pMessageManager->SetPrioritizeEventBounces(value != 0);
        break;
    case kNativeStringPoolSize:
        if (pAIStack != nullptr)
            pAIStack->SetNativeStringPoolSize(value);
        break;
    default:
        ApplyDeviceOption(option, value);
        break;
    }
}

// Does nothing without a renderer or when the shadows are off already, so repeated calls have no
// further effect. The stored shadow options keep their values.
void Game::SwitchShadowsOff()
{
    Renderer *renderer = Kernel::GetInstance()->GetMainRenderer();
    if (renderer == nullptr)
        return;
    RendererShadowManager *shadows = renderer->GetShadowManager();
    if (!shadows->IsEnabled())
        return;
    // Switching off also frees the shadow buffers.
    shadows->Enable(false);
}

// Works in two passes. The first switch takes the options that have work to do even without a
// renderer, such as warning about a bad value or updating stored words; the second takes those
// that only talk to the shadow manager.
void Game::ApplyShadowOption(uint32_t option, uint32_t value)
{
    Renderer *renderer = Kernel::GetInstance()->GetMainRenderer();
    RendererShadowManager *shadows = renderer != nullptr ? renderer->GetShadowManager() : nullptr;
    switch (option) {
    case kDynamicShadowsQuality:
        if (value == 0)
            SwitchShadowsOff();
        else if (value <= 5) {
            ShadowQuality const &quality = kShadowQualities[value - 1];
            if (shadows != nullptr) {
                shadows->Enable(true);
                shadows->SetShadowCascadeCount(quality.iCascades);
                shadows->EnableSoftShadows(quality.bBlur);
                shadows->SetShadowPCFSampleCount(quality.iPCFSamples);
                shadows->SetShadowMapSize(kShadowMapSize);
            }
            // Written straight into the array, with or without a renderer, so that GetOption
            // reports what the level implies. SetOption would call the callback and apply each
            // setting twice. After level 2 the four words read 3, 1024, 1 and 0.
            aOptions[kDynamicShadowsBufferCount] = quality.iCascades;
            aOptions[kDynamicShadowsBufferSize] = kShadowMapSize;
            aOptions[kDynamicShadowsScreenSpaceBlur] = quality.bBlur ? 1 : 0;
            aOptions[kDynamicShadowsPCFSampleCount] = quality.iPCFSamples;
        }
        return;
    case kDynamicShadowsBufferCount:
        if (value == 0)
            SwitchShadowsOff();
        else if (value <= 4) {
            // A count from 1 to 4 also switches the shadows on, so this option can turn them on
            // and off without the quality level.
            if (shadows != nullptr) {
                shadows->Enable(true);
                shadows->SetShadowCascadeCount(value);
            }
        } else
            Log::Warning(LogCategory::kNone,
                         "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        return;
    case kDynamicShadowsBufferSize:
        // Only these powers of two reach the manager. For 1000 the warning is logged and the
        // manager keeps its former size, while the stored option reads 1000.
        if (value == 128 || value == 256 || value == 512 || value == 1024 || value == 2048 || value == 4096) {
            if (shadows != nullptr)
                shadows->SetShadowMapSize(value);
        } else
            Log::Warning(LogCategory::kNone,
                         "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, "
                         "512, 1024, 2048 or 4096)");
        return;
    default:
        break;
    }
    if (shadows == nullptr)
        return;
    switch (option) {
    case kDynamicShadowsScreenSpaceBlur:
        shadows->EnableSoftShadows(value != 0);
        break;
    case kDynamicShadowsPCFSampleCount:
        // Other counts are dropped without a warning, and the manager keeps the count it had.
        if (value == 0 || value == 4 || value == 8)
            shadows->SetShadowPCFSampleCount(value);
        break;
    case kDynamicShadowsConstantSampling:
        shadows->EnableFixedResolution(value != 0);
        break;
    case kDynamicShadowsDepthBias:
        shadows->SetShadowDepthBias(BitsToFloat(value));
        break;
    case kDynamicShadowsScreenSpaceBlurPassCount:
        if (value <= 4)
            shadows->SetShadowScreenSpaceBlurPassCount(value);
        break;
    case kDynamicShadowsScreenSpaceBlurBufferDownScaleU:
        if (value <= 3)
            shadows->SetShadowScreenSpaceBlurBufferDownScaleU(value);
        break;
    case kDynamicShadowsScreenSpaceBlurBufferDownScaleV:
        if (value <= 3)
            shadows->SetShadowScreenSpaceBlurBufferDownScaleV(value);
        break;
    default:
        break;
    }
}

// Serves two targets: bloom and the offscreen options go to the main render target, the rest to
// the main renderer. Each group returns early when its target is missing, so one can work without
// the other.
void Game::ApplyRenderingOption(uint32_t option, uint32_t value)
{
    Kernel *kernel = Kernel::GetInstance();
    bool on = value != 0;
    // The range test relies on the four offscreen options being numbered 46 to 49 without a gap.
    // Another option routed here with a number in that range would reach the last else below and
    // be taken for the blit switch.
    if (option == kBloomFilterQuality ||
        (option >= kUseOffscreenRendering && option <= kOffscreenRenderingBlitToScreen)) {
        GFXRenderTarget *target = kernel->GetMainRenderTarget();
        if (target == nullptr)
            return;
        // Width and height keep just their low 16 bits: 70000 arrives as 4464. Callers have to
        // stay at or below 65535.
        if (option == kBloomFilterQuality)
            target->SetFSFXBloomUseHighQualityDownsampling(on);
        else if (option == kUseOffscreenRendering)
            target->EnableOffscreenRendering(on);
        else if (option == kOffscreenRenderingBufferWidth)
            target->SetOffscreenRenderingDesiredWidth(uint16_t(value));
        else if (option == kOffscreenRenderingBufferHeight)
            target->SetOffscreenRenderingDesiredHeight(uint16_t(value));
        else
            target->SetOffscreenRenderingBlitToScreen(on);
        return;
    }
    Renderer *renderer = kernel->GetMainRenderer();
    if (renderer == nullptr)
        return;
    switch (option) {
    case kHardwareOcclusion:
        renderer->GetOcclusionManager()->Enable(on);
        break;
    case kUseSoftParticles:
        renderer->SetUseSoftParticles(on);
        break;
    case kUseAutomaticRuntimeBatching:
        renderer->SetUseBatching(on);
        break;
    case kUseLowResolutionParticles:
        renderer->SetUseLowResolutionParticles(on);
        break;
    case kMaxLightsPerMaterial:
        renderer->SetMaxLightsPerMaterial(value);
        break;
    case kBlendingEnabled:
        if (renderer->GetDevice() != nullptr)
            renderer->GetDevice()->EnableBlending(on);
        break;
    default:
        break;
    }
}

void Game::ApplyDeviceOption(uint32_t option, uint32_t value)
{
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = kernel->GetGFXDevice();
    bool on = value != 0;
    switch (option) {
    case kFullscreen:
        // An installed option callback handles the display itself.
        if (pOptionCallback != nullptr || device == nullptr)
            break;
        // The size comes from the stored width and height, so both have to be set before this
        // option. Changing them later is only stored and does not resize a display that is
        // fullscreen already.
        if (on)
            device->SwitchToFullScreen(uint16_t(aOptions[kFullscreenWidth]),
                                       uint16_t(aOptions[kFullscreenHeight]));
        else
            device->SwitchToWindowed();
        break;
    case kTexturesQuality:
        // Levels 0 to 4 map to an anisotropy of 1, 2, 4, 8 and 16; higher levels are skipped.
        if (value <= 4) {
            uint32_t level = 1u << value;
            if (device != nullptr)
                device->SetTextureAnisotropy(level);
            // Keeps the related option in step even without a device; the callback isn't told of
            // this change.
            aOptions[kTexturesAnisotropyLevel] = level;
        }
        break;
    case kSwapInterval:
        if (value <= 4 && device != nullptr)
            device->SetSwapInterval(value);
        break;
    case kShadersQuality:
        if (device == nullptr || value > 2)
            break;
        {
            // A device without a fixed pipeline needs its programs to draw, so low levels don't
            // turn them off there. Elsewhere level 0 uses none, level 1 vertex programs only and
            // level 2 both, as far as the device supports them.
            bool programmableOnly = !device->GetCaps().fixedFunction;
            device->SetUseVertexPrograms(value == 0 ? programmableOnly
                                                    : device->GetCaps().vertexPrograms != 0);
            device->SetUseFragmentPrograms(value == 2 ? device->GetCaps().fragmentPrograms != 0
                                                      : programmableOnly);
        }
        break;
    case kViewportRotation:
        if (value <= 3) {
            // Indexed by the option value: 1 gives -90 and 3 gives 90. Graphics and input get the
            // same angle, so that a rotated picture and its input agree.
            static int16_t const kAngles[] = {0, -90, 180, 90};
            if (device != nullptr)
                device->SetViewportRotation(kAngles[value]);
            if (kernel->GetINPDevice() != nullptr)
                kernel->GetINPDevice()->SetViewportRotation(kAngles[value]);
        }
        break;
    case kAudioMasterVolume:
        // The option is a percentage: 50 becomes 0.5. There is no upper bound here, so 150 is
        // passed on as 1.5.
        if (kernel->GetSNDDevice() != nullptr)
            kernel->GetSNDDevice()->SetMasterVolume(float(value) * 0.01f);
        break;
    case kTexturesAnisotropyLevel:
        if ((value == 1 || value == 2 || value == 4 || value == 8 || value == 16) && device != nullptr)
            device->SetTextureAnisotropy(value);
        break;
    case kTexturesMipmapBias:
        if (device != nullptr)
            device->SetTextureMipmapBias(BitsToFloat(value));
        break;
    case kRenderingEnabled:
        // The sense is reversed: option value 1 means Suspend(false).
        if (device != nullptr)
            device->Suspend(value == 0);
        break;
    case kDumpShaders:
        if (device != nullptr)
            device->EnableShadersDumping(on);
        break;
    case kUseSlopeScaleDepthBias:
        if (device != nullptr)
            device->EnableSlopeScaleDepthBias(on);
        break;
    case kDynamicLightingMaxVertexLightsPerPass:
        if (device != nullptr)
            device->SetMaxVertexLightPerPass(value);
        break;
    case kDynamicLightingMaxPixelLightsPerPass:
        if (device != nullptr)
            device->SetMaxPixelLightPerPass(value);
        break;
    case kHomeButtonMenuAllowed:
        if (kernel->GetINPDevice() != nullptr)
            kernel->GetINPDevice()->SetHomeButtonMenuAllowed(on);
        break;
    case kMaxJoypadsAllowed:
        if (kernel->GetINPDevice() != nullptr)
            kernel->GetINPDevice()->SetMaxAllowedJoypads(value);
        break;
    case kAudioSpatializationEnabled:
        if (kernel->GetSNDDevice() != nullptr)
            kernel->GetSNDDevice()->EnableAudioSpatialization(on);
        break;
    default:
        // The other numbers are only stored.
        break;
    }
}

} // namespace Tovarin::EngineCore
