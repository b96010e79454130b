// The native object package's events, AI models and banks: events queued,
// posted or run at once for an object's AI models, the object's AI
// instances with their variables and states, and its sound and animation
// banks. Each callback reads its records, calls the ObjectOps operation the
// Lua face calls too, and writes its results with the package's failure
// values.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/String.h"
#include "object/Object.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ObjectOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Record = KVRX::AIVariable;

// Unpacks an array of argument records into an object, a model or bank name and sometimes further
// values, passes them to ObjectOps and turns the answer into result records. The object is read
// from record 0 and, except in the posted form, the name from record 1. The int a callback returns
// is the number of result records it wrote: 0 for those that only act, 1 for those that answer.
// The event senders and bank setters test the object first; the other callbacks hand it to
// ObjectOps as it comes, null included.
Object *NativeEventObject(int count, Record const *arguments) { return Args::ToObject(count, arguments, 0); }

// Returns the result count along with writing the flag, so a callback can end with a single return
// of this call.
int NativeEventBoolean(Record *results, bool value)
{
    AINativeResults::Boolean(results[0], value);
    return 1;
}

// sendEvent (hObject, sModel, sEvent, ...) and postEvent (hObject, nDelay,
// sModel, sEvent, ...): the event's name, then the records after it.
void NativeQueueEvent(int count, Record const *arguments, bool posted)
{
    Object const *object = NativeEventObject(count, arguments);
    if (object == nullptr)
        return;
    // A posted event carries its delay in record 1, which pushes everything after it along by one.
    // For sendEvent the model is record 1, the event record 2 and the event's own arguments start
    // at 3; for postEvent they are 2, 3 and 4.
    int const first = posted ? 2 : 1;
    char const *model = Args::String(count, arguments, first);
    char const *event = Args::String(count, arguments, first + 1);
    // Describes where the event arguments sit without converting them here; PushRecords receives
    // this source by address. It is a local, so that address is good only until this function
    // returns.
    ScriptAPIEventArguments::RecordSource records{arguments, count, first + 2, {"object.sendEvent: ", true}};
    if (posted) {
        // The initialiser set the sendEvent prefix, which would put the wrong callback's name on
        // reports about a posted event. Only the prefix is cleared; the flag beside it stays true.
        records.oReport.pPrefix = "";
        ObjectOps::PostEvent(object, model, event, Args::Number(count, arguments, 1),
                             ScriptAPIEventArguments::PushRecords, &records);
    } else {
        ObjectOps::SendEvent(object, model, event, ScriptAPIEventArguments::PushRecords, &records);
    }
}

// Fits the callbacks whose name follows the object directly. NativeQueueEvent cannot use it,
// because postEvent has the delay in record 1.
char const *NativeEventModel(int count, Record const *arguments) { return Args::String(count, arguments, 1); }

// One body for both banks, with the setter passed in. The && stops at a null object, so the setter
// is not called and the answer is false, the same answer as when the setter itself returns false.
int NativeEventSetBank(int count, Record const *arguments, Record *results,
                       bool (*set)(Object *, char const *))
{
    Object *object = NativeEventObject(count, arguments);
    return NativeEventBoolean(results, object != nullptr && set(object, Args::String(count, arguments, 1)));
}

} // namespace

int AINativeAPI::object_sendEvent(int count, Record const *arguments, Record *)
{
    NativeQueueEvent(count, arguments, false);
    return 0;
}

int AINativeAPI::object_postEvent(int count, Record const *arguments, Record *)
{
    NativeQueueEvent(count, arguments, true);
    return 0;
}

int AINativeAPI::object_sendEventImmediate(int count, Record const *arguments, Record *)
{
    // The same text goes to the permission check and to the argument conversion, so both work
    // under this callback's name.
    static char const prefix[] = "object.sendEventImmediate: ";
    Object const *object = NativeEventObject(count, arguments);
    // The object is tested first, so CanSendEventImmediate is not asked about a call that has no
    // target. Either refusal ends the call before any argument is converted.
    if (object == nullptr || !ObjectOps::CanSendEventImmediate(prefix))
        return 0;
    char const *model = NativeEventModel(count, arguments);
    char const *event = Args::String(count, arguments, 2);
    // Converted arguments are held on the stack, and the array's size is also the limit given to
    // ConvertRecords, so the two must stay equal. Conversion starts at record 3, after object,
    // model and event: with five records, 3 and 4 become event arguments. The count it returns is
    // what SendEventImmediate is told to read.
    AIVariable values[ObjectOps::kMaxImmediateEventArguments];
    uint32_t const valueCount = ScriptAPIEventArguments::ConvertRecords(
        arguments, count, 3, values, ObjectOps::kMaxImmediateEventArguments, {prefix, true});
    ObjectOps::SendEventImmediate(object, model, event, valueCount, values);
    return 0;
}

int AINativeAPI::object_addAIModel(int count, Record const *arguments, Record *results)
{
    return NativeEventBoolean(results, ObjectOps::AddAIModel(NativeEventObject(count, arguments),
                                                             NativeEventModel(count, arguments)));
}

int AINativeAPI::object_removeAIModel(int count, Record const *arguments, Record *)
{
    // The native face names the model by its whole resource name.
    ObjectOps::RemoveAIModel(NativeEventObject(count, arguments), NativeEventModel(count, arguments), true);
    return 0;
}

int AINativeAPI::object_enableAIModel(int count, Record const *arguments, Record *)
{
    ObjectOps::EnableAIModel(NativeEventObject(count, arguments), NativeEventModel(count, arguments),
                             Args::Boolean(count, arguments, 2), true);
    return 0;
}

int AINativeAPI::object_getAIModelCount(int count, Record const *arguments, Record *results)
{
    AINativeResults::Number(results[0],
                            float(ObjectOps::GetAIModelCount(NativeEventObject(count, arguments))));
    return 1;
}

int AINativeAPI::object_getAIModelNameAt(int count, Record const *arguments, Record *results)
{
    String const *name =
        ObjectOps::GetAIModelNameAt(NativeEventObject(count, arguments), Args::Unsigned(count, arguments, 1));
    // A null name becomes an empty string, so the caller gets a string record in either case and
    // never nil.
    AINativeResults::String(results[0], name != nullptr ? name->GetBuffer() : "");
    return 1;
}

int AINativeAPI::object_hasAIModel(int count, Record const *arguments, Record *results)
{
    // Only the presence of an instance matters here; the pointer is compared with null and
    // dropped.
    return NativeEventBoolean(results,
                              ObjectOps::FindAIInstance(NativeEventObject(count, arguments),
                                                        NativeEventModel(count, arguments)) != nullptr);
}

int AINativeAPI::object_hasAIEventHandler(int count, Record const *arguments, Record *results)
{
    return NativeEventBoolean(results, ObjectOps::HasAIEventHandler(NativeEventObject(count, arguments),
                                                                    NativeEventModel(count, arguments),
                                                                    Args::String(count, arguments, 2)));
}

int AINativeAPI::object_getAIVariable(int count, Record const *arguments, Record *results)
{
    AIVariable const *variable =
        ObjectOps::GetAIVariable(NativeEventObject(count, arguments), NativeEventModel(count, arguments),
                                 Args::String(count, arguments, 2));
    // A variable that was not found is answered with an explicit nil, so there is one result
    // record on both paths and the returned count holds.
    if (variable != nullptr)
        AINativeResults::Value(results[0], *variable);
    else
        results[0].SetNil();
    return 1;
}

int AINativeAPI::object_setAIVariable(int count, Record const *arguments, Record *results)
{
    // The lookup gives a pointer to the variable itself, and AssignVariable then writes record 3
    // through it. When the lookup gives null, record 3 is not read and the answer is false; a
    // failed assignment also answers false, so the caller cannot tell the two apart.
    AIVariable *variable =
        ObjectOps::GetAIVariable(NativeEventObject(count, arguments), NativeEventModel(count, arguments),
                                 Args::String(count, arguments, 2));
    return NativeEventBoolean(results,
                              variable != nullptr && AINativeArguments::AssignVariable(count, arguments, 3, *variable));
}

int AINativeAPI::object_getAIState(int count, Record const *arguments, Record *results)
{
    AINativeResults::String(results[0], ObjectOps::GetAIState(NativeEventObject(count, arguments),
                                                              NativeEventModel(count, arguments)));
    return 1;
}

int AINativeAPI::object_setSoundBank(int count, Record const *arguments, Record *results)
{
    return NativeEventSetBank(count, arguments, results, ObjectOps::SetSoundBank);
}

int AINativeAPI::object_setAnimBank(int count, Record const *arguments, Record *results)
{
    return NativeEventSetBank(count, arguments, results, ObjectOps::SetAnimBank);
}

} // namespace Tovarin::EngineCore
