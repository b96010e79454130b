/*
 * Describes the graphics driver to the rest of the engine as one plain record of limits, feature
 * flags, surface format and names. It has no methods and no default member values, so a fresh
 * instance holds indeterminate data until something clears or fills it. Zeroing it gives limits of
 * 0, flags that read as off and an unknown vendor. GFXDeviceContext looks at it through its device
 * at the moment of use: two of the limits decide how many texture stages it resets, and one flag
 * decides where program constants are stored.
 */
#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// What the back end in force can do and which of the engine's alternative
// paths it wants. The device clears it at construction and the back end's
// report fills it once at start-up; readers test the fields directly.
struct GFXDeviceCaps
{
    // The underlying type is fixed to int32_t so that a value converts to the vendor field without
    // a cast. Unknown is 0, which is what a zeroed record reports.
    enum Vendor : int32_t
    {
        kVendorUnknown = 0,
        kVendorApple = 1,
        kVendorATI = 2,
        kVendorSoftwareRenderer = 3,
        kVendorIntel = 4,
        kVendorMatrox = 5,
        kVendorMicrosoft = 6,
        kVendorNVIDIA = 7,
        kVendorS3 = 8,
        kVendorSiS = 9,
        kVendorImagination = 10
    };

    // Size of each name array with the terminator counted, so a C string stored there can have at
    // most 63 characters.
    static constexpr uint32_t kNameSize = 64;

    // Limits, in declaration order.
    uint32_t revision;
    // Holds a Vendor value as a plain integer; a switch over it needs a default case, since the
    // type does not limit it to the listed codes.
    int32_t vendor;
    uint32_t apiVersion;
    // GFXDeviceContext takes the larger of this and maxFragmentProgramImageUnits, then caps it at
    // its 8 stages. With 4 here and 16 image units it resets 8 stages; with 4 and 2 it resets 4.
    uint32_t maxTextureUnits;
    uint32_t maxTextureSize;
    uint32_t maxRectangleTextureSize;
    uint32_t maxVolumeTextureSize;
    uint32_t maxCubeTextureSize;
    uint32_t maxPointSize;
    float minLineWidth;
    float maxLineWidth;
    uint32_t maxHardwareLights;
    uint32_t maxElementsVertices;
    uint32_t maxElementsIndices;
    uint32_t maxDrawBuffers;
    uint32_t maxVertexStreams;
    uint32_t maxVertexProgramInstructions;
    uint32_t maxVertexProgramTemporaries;
    uint32_t maxVertexProgramParameters;
    uint32_t maxVertexProgramLocalParameters;
    uint32_t maxVertexProgramEnvParameters;
    uint32_t maxVertexProgramAddressRegisters;
    uint32_t maxVertexProgramAttributes;
    uint32_t maxFragmentProgramInstructions;
    uint32_t maxFragmentProgramTexInstructions;
    uint32_t maxFragmentProgramTexIndirections;
    uint32_t maxFragmentProgramAluInstructions;
    uint32_t maxFragmentProgramTemporaries;
    uint32_t maxFragmentProgramParameters;
    uint32_t maxFragmentProgramLocalParameters;
    uint32_t maxFragmentProgramEnvParameters;
    uint32_t maxFragmentProgramAttributes;
    uint32_t maxFragmentProgramTextureCoords;
    // Can raise the context's stage count above maxTextureUnits, but has no effect there when it
    // is the smaller of the two.
    uint32_t maxFragmentProgramImageUnits;
    uint32_t maxAnisotropy;
    float maxMipmapBias;
    float shadowDepthBias;
    uint32_t colorFormat16;
    uint32_t colorFormat24;
    uint32_t colorFormat32;

    // Feature flags (0 or 1), in declaration order.
    uint8_t fixedFunction;
    uint8_t multitexture;
    uint8_t staticVertexBuffers;
    uint8_t staticIndexBuffers;
    uint8_t dynamicVertexBuffers;
    uint8_t dynamicIndexBuffers;
    uint8_t dxtTextures;
    uint8_t pvrtcTextures;
    uint8_t etc1Textures;
    uint8_t atcTextures;
    uint8_t rgb565Textures;
    uint8_t luminanceAlphaTextures;
    uint8_t luminanceTextures;
    uint8_t alphaTextures;
    uint8_t edgeClamp;
    uint8_t borderClamp;
    uint8_t mirroredRepeat;
    uint8_t mipmaps;
    uint8_t mipmapLodBias;
    uint8_t autoMipmapGeneration;
    uint8_t projectors;
    uint8_t textureEnvAdd;
    uint8_t textureEnvCombine;
    uint8_t textureEnvModulate2x;
    uint8_t textureEnvCrossbar;
    uint8_t envmapBumpmap;
    uint8_t anisotropicFiltering;
    uint8_t sphereMapTexgen;
    uint8_t fullShadowViewport;
    uint8_t volumeTextures;
    uint8_t cubeTextures;
    uint8_t rectangleTextures;
    uint8_t npotTextures;
    uint8_t depthTextures;
    uint8_t shadowCompare;
    uint8_t swapControl;
    uint8_t vertexPrograms;
    uint8_t fragmentPrograms;
    uint8_t framebufferObjects;
    uint8_t quads;
    uint8_t dynamic2DBufferAppend;
    uint8_t lines2D;
    uint8_t fixedPointVertices;
    uint8_t drawRangeElements;
    uint8_t pixelBufferObjects;
    uint8_t occlusionQueries;
    uint8_t drawBuffers;
    uint8_t blendFuncSeparate;
    uint8_t alphaTest;
    uint8_t depthOnlyRenderTargets;
    uint8_t depthEffects;
    uint8_t dynamicSkinningBufferAppend;
    uint8_t hardwareRendering;
    uint8_t fullScreenModeChange;
    uint8_t suspendable;
    uint8_t driverTextureCompression;
    uint8_t managedPool;
    uint8_t interleavedMeshBuffers;
    uint8_t reversedVertexFormats;
    uint8_t alternateShapeSort;
    uint8_t cpuSkinning;
    uint8_t bgraVertexColors;
    uint8_t clipDepthZeroToOne;
    uint8_t linkedPrograms;
    // When nonzero, the context's constant setters ignore the register they are given and use the
    // second index as the slot. That index is a byte, so slots then run from 0 to 255.
    uint8_t programConstantsBySecondIndex;
    uint8_t keepTextureSystemCopy;
    uint8_t windowRowsFromTop;
    uint8_t renderToTextureLosesFramebuffer;
    uint8_t colorOnlyRenderTargets;
    uint8_t separateShadowBuffers;
    uint8_t shuffleOcclusionQueries;
    uint8_t singleEffectRenderToCopy;
    // Particles may be drawn into a reduced-size offscreen buffer.
    uint8_t lowResolutionParticles;
    // Render maps: cameras drawing into textures, and whether their frames
    // are drawn upside down.
    uint8_t renderMaps;
    uint8_t renderMapVerticalFlip;

    // The window surface: red, green, blue, alpha, depth and stencil bits.
    uint8_t surfaceBits[6];
    char deviceName[kNameSize];
    char driverName[kNameSize];
};

} // namespace Tovarin::EngineCore
