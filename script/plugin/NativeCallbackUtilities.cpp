/*
 * Maps plug-in argument types to the engine's own kind numbers and turns bare resource names into
 * folder paths.
 */
#include "script/plugin/NativeCallbackUtilities.h"

namespace Tovarin::EngineCore {

int GetNativeArgumentKind(KVRX::AIVariable const *arguments, int index)
{
    switch (arguments[index - 1].GetType()) {
    case KVRX::AIVariable::eTypeNil:
        return kNativeArgumentNil;
    case KVRX::AIVariable::eTypeNumber:
        return kNativeArgumentNumber;
    case KVRX::AIVariable::eTypeString:
        return kNativeArgumentString;
    case KVRX::AIVariable::eTypeBoolean:
        return kNativeArgumentBoolean;
    case KVRX::AIVariable::eTypeHandle:
        return kNativeArgumentHandle;
    // A type byte outside the five known ones gives -1, distinct from nil's 0.
    default:
        return kNativeArgumentOther;
    }
}

String &QualifyResourceName(String &result, String const &name, Array<String> const &namespaces)
{
    if (name.Contains('/')) {
        result = name;
        return result;
    }
    // Built apart from `result`: if that is the same string as `name`, appending there directly
    // would spoil the input.
    String qualified;
    // Namespaces "a", "b" and name "c" give "a/b/c"; without namespaces the name stays bare.
    for (uint32_t i = 0; i < namespaces.GetCount(); ++i) {
        qualified += namespaces[i];
        qualified += '/';
    }
    qualified += name;
    result = qualified;
    return result;
}

} // namespace Tovarin::EngineCore
