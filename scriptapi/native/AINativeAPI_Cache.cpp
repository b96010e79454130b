// The native cache package: each callback reads its names as strings and
// calls the CacheOps operation the Lua face calls too. A name that is not a
// plain file name ("/", "\", ":" or "..") is refused there, with a warning,
// before the host hears of it.

#include "scriptapi/native/AINativeAPI.h"

#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/CacheOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The String is returned by value, so the temporary made for a call lives until that call ends,
// and the operations can take it by reference.
String NativeCacheText(int count, Record const *arguments, int index)
{
    return String(Args::String(count, arguments, index));
}

// Shared body of the pause, resume, cancel and remove callbacks, which differ only in the
// operation passed in. Only argument 0 is read, and further arguments are ignored.
int NativeCacheOnName(int count, Record const *arguments, void (*operation)(String const &))
{
    operation(NativeCacheText(count, arguments, 0));
    // The return value is the number of results written, so a callback that writes none must
    // return 0.
    return 0;
}

// The status is passed on as the operation gives it, with no failure value added here. The
// receiving and the sending status both come this way.
int NativeCacheStatus(int count, Record const *arguments, Record *results, float (*status)(String const &))
{
    Results::Number(results[0], status(NativeCacheText(count, arguments, 0)));
    return 1;
}

} // namespace

int AINativeAPI::cache_addFile(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The header is optional. With a count of 3 it is read from argument 2; with a count of 2 that
    // argument is not touched and the header stays an empty String.
    String const header = count >= 3 ? NativeCacheText(count, arguments, 2) : String();
    CacheOps::AddFile(NativeCacheText(count, arguments, 0), NativeCacheText(count, arguments, 1), header, false);
    return 0;
}

int AINativeAPI::cache_addStreamFile(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The last flag is what makes this a stream file. No header can be given here: a third
    // argument is ignored and an empty String goes in its place.
    CacheOps::AddFile(NativeCacheText(count, arguments, 0), NativeCacheText(count, arguments, 1), String(), true);
    return 0;
}

int AINativeAPI::cache_getFileStatus(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeCacheStatus(count, arguments, results, CacheOps::GetFileStatus);
}

int AINativeAPI::cache_pauseFileReceiving(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeCacheOnName(count, arguments, CacheOps::PauseFileReceiving);
}

int AINativeAPI::cache_resumeFileReceiving(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeCacheOnName(count, arguments, CacheOps::ResumeFileReceiving);
}

int AINativeAPI::cache_cancelFileReceiving(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeCacheOnName(count, arguments, CacheOps::CancelFileReceiving);
}

int AINativeAPI::cache_sendFile(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Argument 0 and argument 1 go on in the order the script gave them, and the operation's own
    // answer becomes the boolean result.
    Results::Boolean(results[0],
                     CacheOps::SendFile(NativeCacheText(count, arguments, 0), NativeCacheText(count, arguments, 1)));
    return 1;
}

int AINativeAPI::cache_getFileSendStatus(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeCacheStatus(count, arguments, results, CacheOps::GetFileSendStatus);
}

int AINativeAPI::cache_removeFile(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeCacheOnName(count, arguments, CacheOps::RemoveFile);
}

// One result either way: the value, or nil when the kernel has none.
int AINativeAPI::cache_getFileProperty(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // GetFileProperty fills this by reference. It is read only after a true answer, so the
    // starting 0 never reaches the script as if it were a property.
    float value = 0.0f;
    if (CacheOps::GetFileProperty(NativeCacheText(count, arguments, 0), Args::Unsigned(count, arguments, 1), value))
        Results::Number(results[0], value);
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::cache_getFileContentAsString(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    // The buffer belongs to the String the operation gives, so it is taken and handed over in one
    // expression.
    Results::String(results[0], CacheOps::GetFileStoredString(NativeCacheText(count, arguments, 0)).GetBuffer());
    return 1;
}

// No argument is read: this acts on the cache as a whole, not on a named file.
int AINativeAPI::cache_empty(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    CacheOps::Empty();
    return 0;
}

} // namespace Tovarin::EngineCore
