#pragma once

#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Game;
class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class MOVMovie;
class Resource;

// The engine work behind the hud package, shared by its Lua face and its
// native face: which user a call acts on, the components, actions and
// timers a script names (always checked against the live trees of the
// game's users, never trusted by pointer), the units scripts use, and the
// tree and component operations that do more than one engine call.
class HUDOps
{
public:
    // Degrees to radians and back, as the script units give them.
    static constexpr float kRadiansPerDegree = 0.017453292f;
    static constexpr float kDegreesPerRadian = 57.29578f;
    // A round rectangle's corner radius: hundredths, at most half.
    static constexpr float kMaxCornerRadius = 0.5f;

    // Users ---------------------------------------------------------------
    // The user a handle names while it still belongs to the game; with
    // `orCurrent`, the game's current user when the handle names none. A
    // remote user is no user unless `remoteToo`.
    static GamePlayer *FindUser(Game const *game, void const *target, bool orCurrent, bool remoteToo = false);
    // The HUD tree of that user; null when there is no user.
    static HUDTree *FindUserTree(Game const *game, void const *target, bool orCurrent,
                                 bool remoteToo = false);

    // Live objects ------------------------------------------------------------
    // The component, action or timer when one of the game's user trees still
    // holds it; a destroyed one (even earlier in the same call) or a
    // pointer to anything else gives null without being read.
    static HUDElement *FindComponent(Game const *game, void const *target);
    static HUDAction *FindAction(Game const *game, void const *target);
    static HUDTimer *FindTimer(Game const *game, void const *target);

    // Units ---------------------------------------------------------------------
    // Percent of the parent (0 left or bottom, 100 right or top) to the
    // parent's -1 to 1 space and back; no clamping.
    static float PositionFromPercent(float percent) { return percent * 0.02f - 1.0f; }
    static float PositionToPercent(float position) { return (position + 1.0f) * 50.0f; }
    static Vector2 PositionFromPercent(float x, float y)
    {
        return {PositionFromPercent(x), PositionFromPercent(y)};
    }
    // Percent of the parent's extent to the parent's space (2 is all of it).
    static float SizeFromPercent(float percent) { return percent * 0.02f; }
    static float SizeToPercent(float size) { return size * 50.0f; }
    // Hundredths of the low 8 bits of the script's integer, at most half.
    static float CornerRadiusFromPercent(uint8_t percent);
    static float CornerRadiusToPercent(float radius) { return radius * 100.0f; }
    static float DegreesToRadians(float degrees) { return degrees * kRadiansPerDegree; }
    static float RadiansToDegrees(float radians) { return radians * kDegreesPerRadian; }
    // The colour word of four bytes, red in the top byte, alpha in the low.
    static GFXColor ColorFromBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    // The four bytes of the colour word, red first.
    static void ColorToBytes(GFXColor const &color, uint8_t bytes[4]);

    // Resources -----------------------------------------------------------------
    // The resource of that type and name, the name qualified as the calling
    // AI model means it; the caller releases the reference it gets. Null
    // for an empty name or a resource that cannot be had (the factory logs).
    static Resource *GetResource(uint32_t type, char const *name);
    // Hands the named resource (as GetResource has it) to `set`, which takes
    // its own reference; the lookup's reference is then given back. False,
    // and `set` is not called, when the resource cannot be had.
    template <class R, class Set> static bool UseResource(uint32_t type, char const *name, Set set)
    {
        R *resource = static_cast<R *>(GetResource(type, name));
        if (resource == nullptr)
            return false;
        set(resource);
        resource->Release();
        return true;
    }
    // A resource's name; empty for none.
    static String GetResourceName(Resource const *resource);

    // Tree operations -----------------------------------------------------------
    // Builds the named template's instance under the prefix; false for no
    // tree, no or an empty template name, no prefix, or no such template.
    static bool NewTemplateInstance(HUDTree *tree, char const *templateName, char const *prefix);
    // The named font becomes the tree's default font (false when not
    // found: nothing changes); an empty or null name leaves none (true).
    static bool SetDefaultFont(HUDTree *tree, char const *fontName);
    // Clears the focus without running a focus handler; false for no tree.
    static bool KillFocus(HUDTree *tree);

    // Component operations ------------------------------------------------------
    // Puts the component into a container: the container must be another
    // component of type container. A null container takes the component out
    // of its parent. False, with nothing changed, otherwise.
    static bool SetComponentContainer(HUDElement *component, HUDElement *container);
    // Script event kinds 1 to 8 (key up, down, right, left, mouse enter,
    // leave, gain and lose focus) set their handler slot; null clears it.
    // Any other kind does nothing.
    static void SetComponentEventHandler(HUDElement *component, uint32_t eventKind, HUDAction *action);
    // The named texture becomes the background image (false when not
    // found: nothing changes); an empty or null name leaves none (true).
    static bool SetComponentBackgroundImage(HUDElement *component, char const *imageName);
    // Routes a top-level component to the named offscreen output, or with
    // an empty or null name out of the output that holds it.
    static bool SetComponentOffscreenOutput(HUDElement *component, char const *renderMapName);
    // A point of the component's own frame (-1 to 1, y up) in HUD percent:
    // the HUD's bottom-left is (0, 0), its top-right (100, 100). Rotations
    // are not taken into account.
    static Vector2 GetScreenSpacePoint(HUDElement const *component, Vector2 const &local);

    // Texts, media, HUD sounds and the cursor -----------------------------------
    // A script's sound volume (0 to 255) as a factor, clamped to 0 to 1.
    static float SoundVolumeFromScript(float volume);
    // A script's fade time or movie cursor in milliseconds, as seconds.
    static float SecondsFromMilliseconds(float milliseconds) { return milliseconds * 0.001f; }
    // The named font of a text component (false when not found: nothing
    // changes); an empty or null name leaves none (true).
    static bool SetComponentFont(HUDElement *component, char const *fontName);
    // The named texture into the component's image slot, the same way.
    static bool SetComponentIcon(HUDElement *component, char const *iconName);
    // A check's checked and unchecked icons, each like the image slot's;
    // true when at least one name was found (releasing alone is not).
    static bool SetCheckIcons(HUDElement *component, char const *checkedName, char const *uncheckedName);
    // The named sound bank becomes the tree's (false when not found: no
    // change); an empty or null name stops every HUD sound at once and
    // leaves none (true).
    static bool SetSoundBank(HUDTree *tree, char const *bankName);
    // The name of the sound the tree's bank holds under that number; empty
    // without a bank or such a sound.
    static String GetSoundName(HUDTree const *tree, uint32_t index);
    // Releases the component's clip, then opens the movie by its name as
    // given (`external`: a file path) and makes it the clip. An empty or
    // null name gives true (none is opened); a movie that cannot be opened
    // leaves the component without a clip and gives false.
    static bool SetMovieClip(HUDElement *component, char const *movieName, bool external);
    // The clip of a movie component; null for any other component.
    static MOVMovie *GetMovieClip(HUDElement const *component);
    // The clip's colour key: red, green and blue bytes and the tolerance's
    // low byte; a negative tolerance switches the key off.
    static void SetMovieTransparentColor(HUDElement *component, uint8_t red, uint8_t green, uint8_t blue,
                                         int16_t tolerance);
    // The named render map or pixel map of the component; not found changes
    // nothing, an empty or null name leaves none.
    static void SetComponentRenderMap(HUDElement *component, char const *renderMapName);
    static void SetComponentPixelMap(HUDElement *component, char const *pixelMapName);

    // Component types and ellipses ------------------------------------------------
    // True for the numbers of the component types (container 1 to check 15,
    // without the numbers 9, 10 and 13, which name none).
    static bool IsComponentType(uint32_t type);
    // One bound of an ellipse shape's arc, given in degrees; the other bound
    // stays. Nothing without a component.
    static void SetComponentEllipseAngle(HUDElement *component, bool maximum, float degrees);
};

} // namespace Tovarin::EngineCore
