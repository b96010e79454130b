#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/String.h"

namespace Tovarin::EngineCore {

class File;
class GFXTexture;
class ResourceRefList;

// The texture held by an effect description (particle systems and polygon
// trails): one counted reference, reported to reference searches, written
// as its save name and read back through the resource factory.
namespace GFXEffectTexture {

// Releases the held texture and takes a reference on the new one; nothing
// changes for the same pointer.
void Set(GFXTexture *&held, GFXTexture *texture);
// Adds (texture, name) to the list unless present, for the texture filter
// or all types; with `onlyModified`, only a modified texture counts.
bool Search(GFXTexture const *held, Resource::Type filter, ResourceRefList &refs, bool onlyModified);
// The name written for the texture in a file of `owner`: its save name
// without the owner's pack prefix, or empty without a texture.
String SaveName(GFXTexture const *held, Resource const &owner);
// Reads a texture name from the file: an empty name keeps the held
// texture; otherwise the name, after the pack being loaded, is asked from
// the resource factory and replaces the held texture, or clears it when it
// can't be found. Returns whether a named texture was missing.
bool Read(File &file, GFXTexture *&held);

// Helpers shared by the effect resources and their instances.
// Asks the resource factory for a resource of the type whose name, read
// from a record, is taken after the pack being loaded; the caller gets the
// factory's reference, or null when it can't be found.
Resource *FindInPack(Resource::Type type, String const &name);
// Reads the head of an effect instance's record, a version byte (not
// used) and a resource name, and finds that resource as FindInPack does:
// null when the name is empty, the file damaged or the resource missing.
Resource *ReadInstanceResource(File &file, Resource::Type type);
// Adds (type, the resource's name) to the list unless present, when the
// filter is that type or all types and, with `onlyModified`, the resource
// has been modified; true when it was added.
bool AddReference(Resource const *resource, Resource::Type type, Resource::Type filter, ResourceRefList &refs,
                  bool onlyModified);

} // namespace GFXEffectTexture

} // namespace Tovarin::EngineCore
