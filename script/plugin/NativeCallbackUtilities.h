#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "script/plugin/KVRX.h"

namespace Tovarin::EngineCore {

// Argument kinds shared by the native callbacks and the script side.
enum NativeArgumentKind : int
{
    kNativeArgumentOther = -1,
    kNativeArgumentNil = 0,
    kNativeArgumentBoolean = 1,
    kNativeArgumentNumber = 2,
    kNativeArgumentString = 3,
    kNativeArgumentHandle = 4,
};

// The kind of the argument at the 1-based position `index`; reads only its
// type. The caller makes sure `index` lies within the argument count.
int GetNativeArgumentKind(KVRX::AIVariable const *arguments, int index);

// A resource name as the running AI model means it: a name that holds a '/'
// is already a path and is copied; a bare name is put in the model's folder,
// each namespace string followed by '/'. Returns `result`.
String &QualifyResourceName(String &result, String const &name, Array<String> const &namespaces);

} // namespace Tovarin::EngineCore
