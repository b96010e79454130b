// The native debug and log packages. Debug callbacks read the graphics
// device's last-frame statistics and shader lists through DebugOps; log
// callbacks join their records into one line (LogOps::Line, a bounded
// buffer) and write it in the scripting category while the log is on.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/DebugOps.h"
#include "scriptapi/ops/LogOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Counts are unsigned: values of 2^31 and more stay positive.
int NativeDebugCount(Record *results, uint32_t (GFXDevice::*get)() const)
{
    // A float has 24 bits of precision, so counts are exact only up to 16777216; 16777217 is
    // already written as 16777216.
    Results::Number(results[0], float(DebugOps::GetCount(get)));
    return 1;
}

// The counterpart of NativeDebugCount for statistics that are floats already, so nothing is
// converted or rounded.
int NativeDebugTime(Record *results, float (GFXDevice::*get)() const)
{
    Results::Number(results[0], DebugOps::GetTime(get));
    return 1;
}

// The text may be a temporary made in the call: the reference keeps it usable until this function
// has returned.
int NativeDebugText(Record *results, String const &text)
{
    Results::String(results[0], text.GetBuffer());
    return 1;
}

// Adds one record to the line, in the form that fits its type. Nil, false and an empty handle each
// have their own append call, so they are handed to the line like other values and not skipped.
void NativeLogAppend(Record const &record, LogOps::Line &line)
{
    switch (record.GetType()) {
    case Record::eTypeNil:
        line.AppendNil();
        break;
    case Record::eTypeNumber:
        line.AppendNumber(record.GetNumberValue());
        break;
    case Record::eTypeString: {
        // A string record can hold a null pointer. The test keeps strlen from being called on it,
        // and the length 0 goes with the null pointer.
        char const *text = record.GetStringValue();
        line.AppendString(text, text != nullptr ? std::strlen(text) : 0);
        break;
    }
    case Record::eTypeBoolean:
        line.AppendBoolean(record.GetBooleanValue());
        break;
    case Record::eTypeHandle: {
        // HandleValue expects an argument list, so this one record is passed as a list of length 1
        // and read at index 0.
        uint32_t const value = Args::HandleValue(1, &record, 0);
        // The value 0 stands for no handle, so the stack is not looked up for it.
        AIStack *stack = value != 0 ? AIStack::GetCurrentGameAIStack() : nullptr;
        // A value of 0 and a missing current stack both end here as a null handle, so the record
        // still gets its place in the line.
        line.AppendHandle(stack != nullptr ? stack->GetTemporaryHandle(value) : nullptr);
        break;
    }
    // A record of any other type adds nothing to the line, and the records after it are still
    // written.
    default:
        break;
    }
}

int NativeLogWrite(int count, Record const *arguments, LogOps::Writer write)
{
    // Tested first, so that while the log is off no record is read and no line is built.
    if (!Log::IsEnabled())
        return 0;
    // A single string skips LogOps::Line, so the bounded buffer there does not limit its length.
    // Two strings, or one number, take the general path below.
    if (count == 1 && arguments[0].IsString()) {
        char const *text = arguments[0].GetStringValue();
        LogOps::Write(write, text != nullptr ? text : "");
        return 0;
    }
    // The records are joined in argument order. With a count of 0 the loop does not run, and the
    // line is written without anything appended to it.
    LogOps::Line line;
    for (int i = 0; i < count; ++i)
        NativeLogAppend(arguments[i], line);
    LogOps::Write(write, line.GetText());
    return 0;
}

} // namespace

// Lines are not drawn on request.
int AINativeAPI::debug_drawLine(int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; }

int AINativeAPI::debug_getTotalMemoryUsed(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    // The size becomes a float, so a large total is rounded: between 2^30 and 2^31 neighbouring
    // floats are 128 apart, and a smaller change may not show.
    Results::Number(results[0], float(Memory::GetAllocSize()));
    return 1;
}

int AINativeAPI::debug_getLastFrameTotalDrawCalls(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    // The statistic is picked by a GFXDevice member pointer. The other counts and times below work
    // the same way, so adding one takes a getter on the device and one such line.
    return NativeDebugCount(results, &GFXDevice::GetLastFrameTotalDrawCalls);
}

int AINativeAPI::debug_getLastFrameTotalTriangles(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugCount(results, &GFXDevice::GetLastFrameTotalTriangles);
}

int AINativeAPI::debug_getLastFrameTotalVertices(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugCount(results, &GFXDevice::GetLastFrameTotalVertices);
}

int AINativeAPI::debug_getFailedToCompileShaderList(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugText(results, DebugOps::GetFailedToCompileShaderList());
}

int AINativeAPI::debug_getLastFrameTotalCompiledShaders(int, KVRX::AIVariable const *,
                                                        KVRX::AIVariable *results)
{
    return NativeDebugCount(results, &GFXDevice::GetLastFrameTotalCompiledShaders);
}

int AINativeAPI::debug_getLastFrameTotalLinkedShaders(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugCount(results, &GFXDevice::GetLastFrameTotalLinkedShaders);
}

int AINativeAPI::debug_getLastFrameTotalShaderCompileTime(int, KVRX::AIVariable const *,
                                                          KVRX::AIVariable *results)
{
    return NativeDebugTime(results, &GFXDevice::GetLastFrameTotalShaderCompileTime);
}

int AINativeAPI::debug_getLastFrameTotalShaderLinkTime(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugTime(results, &GFXDevice::GetLastFrameTotalShaderLinkTime);
}

int AINativeAPI::debug_getCompiledShaderList(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeDebugText(results, DebugOps::GetCompiledShaderList());
}

int AINativeAPI::debug_getEstimatedShaderVariations(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *results)
{
    // The only text query here that takes an argument; its text goes to DebugOps, and the answer
    // comes back as one string.
    return NativeDebugText(results,
                           DebugOps::GetEstimatedShaderVariations(String(Args::String(count, arguments, 0))));
}

int AINativeAPI::debug_compileShaderList(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The list is passed on as text, and no result tells the script how the compilation went.
    DebugOps::CompileShaderList(String(Args::String(count, arguments, 0)));
    return 0;
}

int AINativeAPI::debug_dumpLoadedModels(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    DebugOps::DumpLoadedModels();
    return 0;
}

int AINativeAPI::debug_dumpLoadedResources(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    DebugOps::DumpLoadedResources();
    return 0;
}

int AINativeAPI::debug_setDisplayFilter(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The filter is read as a signed integer and then cast, so a negative number wraps around: -1
    // becomes 4294967295.
    DebugOps::SetDisplayFilter(uint32_t(Args::Integer(count, arguments, 0)), Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::log_message(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The three log callbacks differ only in the writer passed on; the joining of the records and
    // the test of the log switch are shared.
    return NativeLogWrite(count, arguments, &Log::Message);
}

int AINativeAPI::log_warning(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeLogWrite(count, arguments, &Log::Warning);
}

int AINativeAPI::log_error(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeLogWrite(count, arguments, &Log::Error);
}

int AINativeAPI::log_enable(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The switch is shared by all three log callbacks: while it is off, warnings and errors are
    // dropped as well as messages.
    Log::Enable(Args::Boolean(count, arguments, 0));
    return 0;
}

int AINativeAPI::log_isEnabled(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    Results::Boolean(results[0], Log::IsEnabled());
    return 1;
}

} // namespace Tovarin::EngineCore
