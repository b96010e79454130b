/*
 * Resolves what scripts hand to the HUD (handles, names, percents, colour bytes) into engine
 * objects and values, and applies them. Component, action and timer handles are looked up in the
 * trees of the game's users, and an address that no tree holds gives null. Setters built on
 * SetNamedHUDResource read an empty name as a request to clear, and leave the current value alone
 * when the resource cannot be had. Code that gets a resource or movie directly holds one reference
 * and releases it once the engine object has been given it.
 */
#include "scriptapi/ops/HUDOps.h"

#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/SoundBank.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/ScriptResources.h"

namespace Tovarin::EngineCore {

namespace {

// The tree of one of the game's users that holds the object, by the tree's
// own set; the pointer is only compared, never read.
template <class T, bool (HUDTree::*Holds)(T const *) const>
T *FindLiveHUDObject(Game const *game, void const *target)
{
    if (game == nullptr || target == nullptr)
        return nullptr;
    T const *object = static_cast<T const *>(target);
    for (uint32_t i = 0; i < game->GetPlayerCount(); ++i) {
        HUDTree const *tree = game->GetPlayerAt(i)->GetHUDTree();
        // The membership test is a template argument, so one loop serves components, actions and
        // timers. The cast back to a mutable pointer happens only after a tree has confirmed the
        // address.
        if (tree != nullptr && (tree->*Holds)(object))
            return const_cast<T *>(object);
    }
    return nullptr;
}

bool IsEmptyHUDName(char const *name) { return name == nullptr || name[0] == '\0'; }

// A resource name as the calling AI model means it.
String HUDQualifiedName(char const *name)
{
    // The plain name is the fallback: without a current stack, an instance or a model it is
    // returned unchanged.
    String qualified(name);
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    AIInstance *instance = stack != nullptr ? stack->GetAIInstance() : nullptr;
    if (instance != nullptr && instance->GetModel() != nullptr)
        QualifyResourceName(qualified, String(name), instance->GetModel()->GetLuaNamespaceList());
    return qualified;
}

// Hands the named resource to `set`, which takes its own reference; an empty
// or null name hands null. False, and `set` is not called, when the resource
// cannot be had.
template <class R, class Set> bool SetNamedHUDResource(uint32_t type, char const *name, Set set)
{
    // The empty name is dealt with before the lookup, because GetResource answers null for it and
    // clearing would then look like a failure. The setter must therefore accept null.
    if (IsEmptyHUDName(name)) {
        set(nullptr);
        return true;
    }
    return HUDOps::UseResource<R>(type, name, set);
}

} // namespace

GamePlayer *HUDOps::FindUser(Game const *game, void const *target, bool orCurrent, bool remoteToo)
{
    GamePlayer *user = ApplicationOps::FindUser(game, target);
    // The current player stands in only when the target names no user and the caller asked for it.
    // The locality test below applies to it too, so a remote current player is refused unless
    // remoteToo is set.
    if (user == nullptr && orCurrent && game != nullptr)
        user = game->GetCurrentPlayer();
    if (user == nullptr || (!remoteToo && !user->IsLocal()))
        return nullptr;
    return user;
}

HUDTree *HUDOps::FindUserTree(Game const *game, void const *target, bool orCurrent, bool remoteToo)
{
    GamePlayer *user = FindUser(game, target, orCurrent, remoteToo);
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

HUDElement *HUDOps::FindComponent(Game const *game, void const *target)
{
    return FindLiveHUDObject<HUDElement, &HUDTree::IsElementValid>(game, target);
}

HUDAction *HUDOps::FindAction(Game const *game, void const *target)
{
    return FindLiveHUDObject<HUDAction, &HUDTree::IsActionValid>(game, target);
}

HUDTimer *HUDOps::FindTimer(Game const *game, void const *target)
{
    return FindLiveHUDObject<HUDTimer, &HUDTree::IsTimerValid>(game, target);
}

float HUDOps::CornerRadiusFromPercent(uint8_t percent)
{
    // A byte can reach 255, which is 2.55 as a fraction, so the result is capped at
    // kMaxCornerRadius. No lower test is needed, as the type is unsigned.
    float const radius = float(percent) * 0.01f;
    return radius < kMaxCornerRadius ? radius : kMaxCornerRadius;
}

GFXColor HUDOps::ColorFromBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Red goes to the top byte and alpha to the bottom: 255, 128, 0, 255 packs to 0xFF8000FF. Each
    // byte is widened first, since shifting a red of 128 or more by 24 as an int would run into
    // the sign bit.
    return GFXColor().SetR8G8B8A8(uint32_t(red) << 24 | uint32_t(green) << 16 | uint32_t(blue) << 8 | alpha);
}

void HUDOps::ColorToBytes(GFXColor const &color, uint8_t bytes[4])
{
    uint32_t const rgba = color.GetR8G8B8A8();
    // The shifts are 24, 16, 8 and 0, the order in which ColorFromBytes packs, so 0xFF8000FF comes
    // apart as 255, 128, 0, 255.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(rgba >> (24 - 8 * i));
}

Resource *HUDOps::GetResource(uint32_t type, char const *name)
{
    if (IsEmptyHUDName(name))
        return nullptr;
    // The caller receives a reference with the resource and must release it, as
    // NewTemplateInstance does.
    return ScriptResources::Find(Resource::Type(type), HUDQualifiedName(name));
}

String HUDOps::GetResourceName(Resource const *resource)
{
    return resource != nullptr ? resource->GetName() : String();
}

bool HUDOps::NewTemplateInstance(HUDTree *tree, char const *templateName, char const *prefix)
{
    // An empty prefix is accepted, unlike an empty template name; only a null prefix is refused.
    if (tree == nullptr || prefix == nullptr || IsEmptyHUDName(templateName))
        return false;
    Resource *resource = GetResource(Resource::kTypeHUDTemplate, templateName);
    if (resource == nullptr)
        return false;
    // The result is kept in a variable so that the reference is released whether or not the
    // instance could be made.
    bool const ok = tree->InstanciateTemplate(static_cast<HUDTemplate *>(resource), prefix);
    resource->Release();
    return ok;
}

bool HUDOps::SetDefaultFont(HUDTree *tree, char const *fontName)
{
    return tree != nullptr &&
           SetNamedHUDResource<GFXFont>(Resource::kTypeFont, fontName,
                                        [tree](GFXFont *font) { tree->SetDefaultFont(font); });
}

bool HUDOps::KillFocus(HUDTree *tree)
{
    if (tree == nullptr)
        return false;
    // The focused element is passed on without a test. True means that there was a tree, not that
    // something had the focus.
    tree->DropFocus(tree->GetFocusedElement());
    return true;
}

bool HUDOps::SetComponentContainer(HUDElement *component, HUDElement *container)
{
    if (component == nullptr)
        return false;
    if (container != nullptr) {
        if (container == component || container->GetType() != HUDElement::kTypeContainer)
            return false;
        // The container refuses a child that would hold it, and one routed
        // to an offscreen output.
        container->ContainerAddChild(component);
        // The outcome is read from the component's parent, so putting a component into the
        // container it is already in also counts as success.
        return component->GetParent() == container;
    }
    // No container means detaching the component; false then tells that it had no parent to leave.
    HUDElement *parent = component->GetParent();
    if (parent == nullptr)
        return false;
    parent->ContainerRemoveChild(component);
    return true;
}

void HUDOps::SetComponentEventHandler(HUDElement *component, uint32_t eventKind, HUDAction *action)
{
    // The script's event kinds in order, as handler slots.
    static uint8_t const kSlots[] = {
        HUDElement::kEventHandlerOnKeyUp,      HUDElement::kEventHandlerOnKeyDown,
        HUDElement::kEventHandlerOnKeyRight,   HUDElement::kEventHandlerOnKeyLeft,
        HUDElement::kEventHandlerOnMouseEnter, HUDElement::kEventHandlerOnMouseLeave,
        HUDElement::kEventHandlerOnGainFocus,  HUDElement::kEventHandlerOnLooseFocus,
    };
    // Event kinds count from 1 and slots from 0: kind 1 reads kSlots[0] and kind 8 reads
    // kSlots[7], the last. Here sizeof equals the number of entries only because each entry is one
    // byte; with a wider element type the test would let indexes past the end through.
    if (component == nullptr || eventKind < 1 || eventKind > sizeof(kSlots))
        return;
    component->SetEventHandler(kSlots[eventKind - 1], action);
}

bool HUDOps::SetComponentBackgroundImage(HUDElement *component, char const *imageName)
{
    return component != nullptr && SetNamedHUDResource<GFXTexture>(Resource::kTypeTexture, imageName,
                                                                   [component](GFXTexture *texture) {
                                                                       component->SetBackgroundImage(texture);
                                                                   });
}

bool HUDOps::SetComponentOffscreenOutput(HUDElement *component, char const *renderMapName)
{
    if (component == nullptr || component->GetTree() == nullptr)
        return false;
    // An empty name is not sent through qualification, so the tree gets a plain empty string for
    // it.
    String const name = IsEmptyHUDName(renderMapName) ? String() : HUDQualifiedName(renderMapName);
    return component->GetTree()->SetElementOffscreenOutput(component, name);
}

Vector2 HUDOps::GetScreenSpacePoint(HUDElement const *component, Vector2 const &local)
{
    // The point is taken from the component's space to the HUD's first, then each axis is turned
    // to percent. The component is read without a test, so it must not be null.
    Vector2 const global = component->LocalToGlobal(local);
    return Vector2(PositionToPercent(global.x), PositionToPercent(global.y));
}

// Texts, media, HUD sounds and the cursor -------------------------------------------

float HUDOps::SoundVolumeFromScript(float volume)
{
    // The factor is 1/255, so a script volume of 0 to 255 becomes 0 to 1: 128 gives about 0.502,
    // and 300 gives about 1.18, which is cut to 1 below.
    float const factor = volume * 0.003921569f;
    // The test is negated so that NaN, which is not above 0, also ends as silence.
    if (!(factor > 0.0f))
        return 0.0f;
    return factor < 1.0f ? factor : 1.0f;
}

bool HUDOps::SetComponentFont(HUDElement *component, char const *fontName)
{
    return component != nullptr &&
           SetNamedHUDResource<GFXFont>(Resource::kTypeFont, fontName,
                                        [component](GFXFont *font) { component->LabelSetFont(font); });
}

bool HUDOps::SetComponentIcon(HUDElement *component, char const *iconName)
{
    return component != nullptr &&
           SetNamedHUDResource<GFXTexture>(Resource::kTypeTexture, iconName,
                                           [component](GFXTexture *icon) { component->LabelSetIcon(icon); });
}

bool HUDOps::SetCheckIcons(HUDElement *component, char const *checkedName, char const *uncheckedName)
{
    if (component == nullptr)
        return false;
    // The setter stands before the name test so that an empty name still clears the icon, while
    // the clear itself does not count as success. Two empty names clear both icons and give false;
    // one texture that is set and one empty name give true.
    bool const checked = SetNamedHUDResource<GFXTexture>(
                             Resource::kTypeTexture, checkedName,
                             [component](GFXTexture *icon) { component->CheckSetCheckedIcon(icon); }) &&
                         !IsEmptyHUDName(checkedName);
    bool const unchecked = SetNamedHUDResource<GFXTexture>(
                               Resource::kTypeTexture, uncheckedName,
                               [component](GFXTexture *icon) { component->CheckSetUncheckedIcon(icon); }) &&
                           !IsEmptyHUDName(uncheckedName);
    // Both icons have been handled by now, so a failure with the checked one does not keep the
    // unchecked one from being set.
    return checked || unchecked;
}

bool HUDOps::SetSoundBank(HUDTree *tree, char const *bankName)
{
    return tree != nullptr &&
           SetNamedHUDResource<SoundBank>(Resource::kTypeSoundBank, bankName,
                                          [tree](SoundBank *bank) { tree->SetSoundBank(bank); });
}

String HUDOps::GetSoundName(HUDTree const *tree, uint32_t index)
{
    // A null tree and a tree without a bank both end in a null sound, which GetResourceName turns
    // into an empty string.
    SoundBank const *bank = tree != nullptr ? tree->GetSoundBank() : nullptr;
    return GetResourceName(bank != nullptr ? bank->GetSound(index) : nullptr);
}

bool HUDOps::SetMovieClip(HUDElement *component, char const *movieName, bool external)
{
    if (component == nullptr)
        return false;
    // The old clip goes before anything can fail, so after any false below the component is left
    // without a clip.
    component->MovieSetClip(nullptr);
    // For a movie of the game an empty name is a valid way to clear; for an external movie it
    // counts as a failure, although the clip is gone there too.
    if (IsEmptyHUDName(movieName))
        return !external;
    MOVPlayer *player = Kernel::GetInstance()->GetMoviePlayer();
    if (player == nullptr)
        return false;
    // Movie names go to the player as given, without the namespace step that GetResource applies
    // to resource names.
    MOVMovie *movie =
        external ? player->OpenExternalMovie(String(movieName)) : player->OpenMovie(String(movieName));
    if (movie == nullptr)
        return false;
    // A movie of the game opens pending while its file may still arrive; a
    // name whose file is found nowhere is no clip.
    if (!external && movie->IsFileMissing()) {
        movie->Release();
        return false;
    }
    // The component is given the movie before the reference from opening it is released, so the
    // movie stays alive through the handover.
    component->MovieSetClip(movie);
    movie->Release();
    return true;
}

MOVMovie *HUDOps::GetMovieClip(HUDElement const *component)
{
    // The type is tested before the clip is asked for, so components of other types read as having
    // no clip.
    if (component == nullptr || component->GetType() != HUDElement::kTypeMovie)
        return nullptr;
    return component->MovieGetClip();
}

void HUDOps::SetMovieTransparentColor(HUDElement *component, uint8_t red, uint8_t green, uint8_t blue,
                                      int16_t tolerance)
{
    MOVMovie *movie = GetMovieClip(component);
    if (movie == nullptr)
        return;
    // The tolerance is signed so that a negative one can switch the key off. Otherwise its low 8
    // bits travel as the alpha of the key colour: 16 stays 16, and 256 becomes 0.
    if (tolerance < 0)
        movie->DisableTransparentColorKey();
    else
        movie->EnableTransparentColorKey(ColorFromBytes(red, green, blue, uint8_t(tolerance)));
}

void HUDOps::SetComponentRenderMap(HUDElement *component, char const *renderMapName)
{
    // The result is dropped: an empty name clears the map, and a name that finds nothing leaves
    // the current one in place without telling the caller.
    if (component != nullptr)
        SetNamedHUDResource<GFXRenderMap>(
            Resource::kTypeRenderMap, renderMapName,
            [component](GFXRenderMap *map) { component->RenderMapSetRenderMap(map); });
}

void HUDOps::SetComponentPixelMap(HUDElement *component, char const *pixelMapName)
{
    if (component != nullptr)
        SetNamedHUDResource<GFXPixelMap>(
            Resource::kTypePixelMap, pixelMapName,
            [component](GFXPixelMap *map) { component->PixelMapSetPixelMap(map); });
}

bool HUDOps::IsComponentType(uint32_t type)
{
    // The number is checked against named types and not a range, so a component type added to
    // HUDElement is refused until it is listed here.
    switch (type) {
    case HUDElement::kTypeContainer:
    case HUDElement::kTypeButton:
    case HUDElement::kTypeList:
    case HUDElement::kTypeLabel:
    case HUDElement::kTypePicture:
    case HUDElement::kTypeEdit:
    case HUDElement::kTypeMovie:
    case HUDElement::kTypeProgress:
    case HUDElement::kTypeSlider:
    case HUDElement::kTypeRenderMap:
    case HUDElement::kTypePixelMap:
    case HUDElement::kTypeCheck:
        return true;
    default:
        return false;
    }
}

void HUDOps::SetComponentEllipseAngle(HUDElement *component, bool maximum, float degrees)
{
    if (component == nullptr)
        return;
    // The shape's setter takes both angles at once, so the one that is not changing is read back
    // and passed again. Only the new angle is converted, as the stored one is already in radians:
    // 90 degrees becomes about 1.571.
    float const radians = DegreesToRadians(degrees);
    if (maximum)
        component->SetShapeEllipsoidAngles(component->GetShapeEllipsoidMinAngle(), radians);
    else
        component->SetShapeEllipsoidAngles(radians, component->GetShapeEllipsoidMaxAngle());
}

} // namespace Tovarin::EngineCore
