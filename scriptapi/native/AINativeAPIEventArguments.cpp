/*
 * Sorts the trailing records of a native call by kind and hands each usable one on as an event
 * argument, either pushed straight onto a message manager or written into an array of script
 * values. Both routes run the records they look at through one classifier, which also resolves
 * object handles, so they accept and refuse the same ones. A refused record is reported and leaves
 * no gap: the arguments after it move up one place.
 */
#include "scriptapi/native/AINativeAPIEventArguments.h"

#include "foundation/String.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/native/AINativeAPIConventions.h"

namespace Tovarin::EngineCore {

namespace {

// The kind of record `index`, with object handles told from the others:
// kNativeArgumentHandle only for a handle that names an object entry (its
// object in `object`), kNativeArgumentOther for any other handle, and -2
// for an unknown type byte.
constexpr int kNativeEventBadHandle = kNativeArgumentOther;
constexpr int kNativeEventUnsupported = -2;

int ClassifyNativeEventArgument(AINativeEventArguments::Source const &source, int index, Object const *&object)
{
    int const kind = AINativeArguments::Kind(source.iCount, source.pArguments, index);
    // An unknown type byte is moved to -2 first, because the value of kNativeArgumentOther stands
    // for a bad handle below; without this the two would be reported alike.
    if (kind == kNativeArgumentOther)
        return kNativeEventUnsupported;
    if (kind != kNativeArgumentHandle)
        return kind;
    Handle const *handle = AINativeArguments::HandleEntry(source.iCount, source.pArguments, index);
    if (handle == nullptr || handle->GetKind() != AIStack::eHandleObject)
        return kNativeEventBadHandle;
    // The entry's target may be null, and the argument then goes out like a nil one, as no object.
    object = static_cast<Object const *>(handle->GetObject());
    return kNativeArgumentHandle;
}

} // namespace

void AINativeEventArguments::Push(Source const &source, MessageManager &manager)
{
    int const count = source.iCount;
    KVRX::AIVariable const *arguments = source.pArguments;
    for (int i = source.iFirst; i < count; ++i) {
        Object const *object = nullptr;
        int const kind = ClassifyNativeEventArgument(source, i, object);
        switch (kind) {
        // Nil leaves object null, so both kinds share the push of an object pointer.
        case kNativeArgumentNil:
        case kNativeArgumentHandle:
            manager.PushMessageArgument(object);
            break;
        case kNativeArgumentBoolean:
            manager.PushMessageArgument(AINativeArguments::Boolean(count, arguments, i));
            break;
        case kNativeArgumentNumber:
            manager.PushMessageArgument(AINativeArguments::Number(count, arguments, i));
            break;
        case kNativeArgumentString:
            manager.PushMessageArgument(AINativeArguments::String(count, arguments, i));
            break;
        default:
            ScriptAPIEventArguments::ReportSkipped(kind == kNativeEventBadHandle, source.oReport);
            break;
        }
    }
}

// Form of Push for a caller that holds only an untyped pointer: source must point to a living
// Source, since the cast cannot check it.
void AINativeEventArguments::PushSource(MessageManager &manager, void *source)
{
    Push(*static_cast<Source const *>(source), manager);
}

uint32_t AINativeEventArguments::Convert(Source const &source, AIVariable *out, uint32_t capacity)
{
    int const count = source.iCount;
    KVRX::AIVariable const *arguments = source.pArguments;
    uint32_t filled = 0;
    for (int i = source.iFirst; i < count; ++i) {
        Object const *object = nullptr;
        int const kind = ClassifyNativeEventArgument(source, i, object);
        if (kind == kNativeEventBadHandle || kind == kNativeEventUnsupported) {
            ScriptAPIEventArguments::ReportSkipped(kind == kNativeEventBadHandle, source.oReport);
            continue;
        }
        // Tested after the refusals, so only a usable record can overflow. With capacity 2 and the
        // records number, bad handle, text, number, the first and third fill the slots and the
        // fourth brings the error line and ends the loop.
        if (filled == capacity) {
            ScriptAPIEventArguments::ReportTooMany(capacity, source.oReport);
            break;
        }
        AIVariable &value = out[filled++];
        switch (kind) {
        case kNativeArgumentBoolean:
            value.SetBooleanValue(AINativeArguments::Boolean(count, arguments, i));
            break;
        case kNativeArgumentNumber:
            value.SetNumberValue(AINativeArguments::Number(count, arguments, i));
            break;
        case kNativeArgumentString:
            value.SetStringValue(String(AINativeArguments::String(count, arguments, i)));
            break;
        // Only nil and object handles get here, the refused kinds having been skipped above.
        default:
            value.SetObjectValue(object);
            break;
        }
    }
    return filled;
}

} // namespace Tovarin::EngineCore
