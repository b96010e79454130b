/*
 * Turns script numbers and names into calls on an object's projector attributes. GetProjector
 * yields the attributes, or null, and the other operations accept that null, so callers can chain
 * them without a check of their own. Choosing a map runs in steps: the type number selects a
 * resource kind, the name is qualified for the running AI model, the lookup returns a referenced
 * resource, and the matching typed setter receives it before that reference is given back.
 */
#include "scriptapi/ops/ProjectorOps.h"

#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/MaskBitOps.h"
#include "scriptapi/ops/ScriptResources.h"

namespace Tovarin::EngineCore {

namespace {

// Pi / 180 and its inverse: the attributes hold the angle in radians, scripts use degrees. 90
// degrees is stored as about 1.5708 and reads back as about 90, subject to float rounding.
constexpr float kProjectorOpsDegreesToRadians = 0.017453292f;
constexpr float kProjectorOpsRadiansToDegrees = 57.29578f;

// The resource kind of a map type; none for a type no map has.
Resource::Type ProjectorOpsResourceType(uint8_t type)
{
    switch (type) {
    case ProjectorOps::kMapTypeTexture:
        return Resource::kTypeTexture;
    case ProjectorOps::kMapTypeTextureClip:
        return Resource::kTypeTextureClip;
    case ProjectorOps::kMapTypeRenderMap:
        return Resource::kTypeRenderMap;
    case ProjectorOps::kMapTypeMovie:
        return Resource::kTypeMovie;
    case ProjectorOps::kMapTypePixelMap:
        return Resource::kTypePixelMap;
    default:
        return Resource::kTypeNone;
    }
}

// A resource name as the running AI model means it.
String ProjectorOpsQualifiedName(char const *name)
{
    // Without a running instance or its model there is no namespace list to qualify against, so
    // the name is used exactly as given.
    AIInstance const *instance = AIInstance::GetRunningInstance();
    if (instance == nullptr || instance->GetModel() == nullptr)
        return String(name);
    String qualified;
    return QualifyResourceName(qualified, String(name), instance->GetModel()->GetLuaNamespaceList());
}

// The casts are unchecked. They hold because the caller looked the map up by the kind that belongs
// to this same type number. The default branch stands for pixel maps, since SetMap has already
// turned away numbers without a kind.
void ProjectorOpsHold(ObjectProjectorAttributes *projector, Resource *map, uint8_t type)
{
    switch (type) {
    case ProjectorOps::kMapTypeTexture:
        projector->SetMapAsTexture(static_cast<GFXTexture *>(map));
        break;
    case ProjectorOps::kMapTypeTextureClip:
        projector->SetMapAsTextureClip(static_cast<GFXTextureClip *>(map));
        break;
    case ProjectorOps::kMapTypeRenderMap:
        projector->SetMapAsRenderMap(static_cast<GFXRenderMap *>(map));
        break;
    case ProjectorOps::kMapTypeMovie:
        projector->SetMapAsMovie(static_cast<MOVMovie *>(map));
        break;
    default:
        projector->SetMapAsPixelMap(static_cast<GFXPixelMap *>(map));
        break;
    }
}

} // namespace

ObjectProjectorAttributes *ProjectorOps::GetProjector(Object const *object)
{
    // The kind is tested before the attributes are asked for, so an object of another kind gives
    // null.
    return object != nullptr && object->IsKindOf(Object::kTypeProjector) ? object->GetProjectorAttributes()
                                                                         : nullptr;
}

void ProjectorOps::SetColor(ObjectProjectorAttributes *projector, float r, float g, float b)
{
    // The colour is replaced whole, so the current alpha is read back and passed along; otherwise
    // setting a colour would also change the opacity.
    if (projector != nullptr)
        projector->SetColor(GFXColor(r, g, b, projector->GetColor().GetAF()));
}

void ProjectorOps::SetOpacity(ObjectProjectorAttributes *projector, float opacity)
{
    if (projector == nullptr)
        return;
    // Works on a copy and stores it through SetColor, so the change goes through the projector's
    // own setter.
    GFXColor colour = projector->GetColor();
    projector->SetColor(colour.SetAF(opacity));
}

float ProjectorOps::GetOpacity(ObjectProjectorAttributes const *projector)
{
    return projector != nullptr ? projector->GetColor().GetAF() : 0.0f;
}

void ProjectorOps::SetFieldOfView(ObjectProjectorAttributes *projector, float degrees)
{
    if (projector != nullptr)
        projector->SetPerspFov(degrees * kProjectorOpsDegreesToRadians);
}

float ProjectorOps::GetFieldOfView(ObjectProjectorAttributes const *projector)
{
    return projector != nullptr ? projector->GetPerspFov() * kProjectorOpsRadiansToDegrees : 0.0f;
}

void ProjectorOps::SetMap(ObjectProjectorAttributes *projector, char const *name, uint8_t type)
{
    if (projector == nullptr)
        return;
    // Tested before the type, so clearing works even with a type number that has no kind, such as
    // 9.
    if (name == nullptr || name[0] == '\0') {
        projector->SetMapAsUnknown();
        return;
    }
    Resource::Type const kind = ProjectorOpsResourceType(type);
    if (kind == Resource::kTypeNone)
        return;
    // Only a map of the type asked for comes back.
    Resource *map = ScriptResources::Find(kind, ProjectorOpsQualifiedName(name));
    if (map == nullptr)
        return;
    ProjectorOpsHold(projector, map, type);
    // Gives back the lookup's reference only after the setter has run, so the map stays alive
    // while it is handed over.
    map->Release();
}

void ProjectorOps::ControlMovie(ObjectProjectorAttributes const *projector, MovieControl control)
{
    // The map type is checked first because GetMapAsMovie is meaningful only for a movie map; the
    // movie itself may still be null.
    if (projector == nullptr || projector->GetMapType() != kMapTypeMovie)
        return;
    MOVMovie *movie = projector->GetMapAsMovie();
    if (movie == nullptr)
        return;
    // Any control value other than play or pause stops the movie.
    if (control == eMoviePlay)
        movie->Play();
    else if (control == eMoviePause)
        movie->Pause();
    else
        movie->Stop();
}

void ProjectorOps::SetClipMaskBit(ObjectProjectorAttributes *projector, uint32_t bit, bool value)
{
    if (projector != nullptr)
        MaskBitOps::Set(projector->GetClipMask(), bit, value);
}

bool ProjectorOps::GetClipMaskBit(ObjectProjectorAttributes const *projector, uint32_t bit)
{
    return projector != nullptr && MaskBitOps::Get(projector->GetClipMask(), bit);
}

} // namespace Tovarin::EngineCore
