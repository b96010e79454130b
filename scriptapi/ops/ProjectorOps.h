#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class ObjectProjectorAttributes;

// The operations of the script projector package on objects' projector
// attributes, shared by its faces: which attributes a call reaches, colour
// and opacity as numbers from 0 to 1, the field of view in degrees, the
// projected map chosen by name and type, the projected movie's playback,
// and clip mask bits. Clip distances go straight to the attributes.
class ProjectorOps
{
public:
    // The map types scripts pass.
    static constexpr uint8_t kMapTypeTexture = 1;
    static constexpr uint8_t kMapTypeTextureClip = 2;
    static constexpr uint8_t kMapTypeRenderMap = 3;
    static constexpr uint8_t kMapTypeMovie = 4;
    static constexpr uint8_t kMapTypePixelMap = 5;

    enum MovieControl : uint8_t
    {
        eMoviePlay,
        eMoviePause,
        eMovieStop,
    };

    // The projector attributes of an object of the projector kind; null for
    // no object and for any other object.
    static ObjectProjectorAttributes *GetProjector(Object const *object);

    // Red, green and blue from 0 to 1, keeping the opacity.
    static void SetColor(ObjectProjectorAttributes *projector, float r, float g, float b);
    // The colour's alpha, keeping red, green and blue.
    static void SetOpacity(ObjectProjectorAttributes *projector, float opacity);
    static float GetOpacity(ObjectProjectorAttributes const *projector);
    // The perspective field of view in degrees; 0 without a projector.
    static void SetFieldOfView(ObjectProjectorAttributes *projector, float degrees);
    static float GetFieldOfView(ObjectProjectorAttributes const *projector);

    // Chooses the projected map: no name (null or empty) clears it whatever
    // the type; otherwise the resource of the type's kind named by the
    // calling AI model (a name without "/" lies in the model's folders) is
    // got, loading it when needed. An unknown type, or a resource that
    // cannot be got, leaves the map as it was.
    static void SetMap(ObjectProjectorAttributes *projector, char const *name, uint8_t type);
    // Acts on the projected movie only; any other map is left alone.
    static void ControlMovie(ObjectProjectorAttributes const *projector, MovieControl control);

    static void SetClipMaskBit(ObjectProjectorAttributes *projector, uint32_t bit, bool value);
    static bool GetClipMaskBit(ObjectProjectorAttributes const *projector, uint32_t bit);
};

} // namespace Tovarin::EngineCore
