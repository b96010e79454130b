/*
 * Passes a script's cache requests to the kernel once the file name has passed one shared test.
 * Each call that takes a name runs IsFileName first, so a refused name is logged and answered
 * without reaching the kernel. Most calls are then a single forward, while the two content readers
 * turn the name into its cache name and open the file themselves. Emptying the cache takes no name
 * and so has no test.
 */
#include "scriptapi/ops/CacheOps.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

bool CacheOps::IsFileName(String const &name)
{
    // The test looks at characters alone: "a.png" passes, while "a/b.png", "c:a" and even "a..b"
    // are refused.
    if (!name.Contains('/') && !name.Contains('\\') && !name.Contains(':') && !name.Contains(String("..")))
        return true;
    Log::WarningF(LogCategory::kDebug, "Cache : invalid file name ( '%s' ) : it must stay in its folder",
                  name.GetBuffer());
    return false;
}

void CacheOps::AddFile(String const &name, String const &uri, String const &header, bool stream)
{
    if (IsFileName(name))
        Kernel::GetInstance()->AddCacheFile(name, uri, header, stream);
}

float CacheOps::GetFileStatus(String const &name)
{
    return IsFileName(name) ? Kernel::GetInstance()->GetCacheFileStatus(name) : -1.0f;
}

void CacheOps::PauseFileReceiving(String const &name)
{
    if (IsFileName(name))
        Kernel::GetInstance()->PauseCacheFileReceive(name);
}

void CacheOps::ResumeFileReceiving(String const &name)
{
    if (IsFileName(name))
        Kernel::GetInstance()->ResumeCacheFileReceive(name);
}

void CacheOps::CancelFileReceiving(String const &name)
{
    if (IsFileName(name))
        Kernel::GetInstance()->CancelCacheFileReceive(name);
}

bool CacheOps::SendFile(String const &name, String const &uri)
{
    return IsFileName(name) && Kernel::GetInstance()->SendCacheFile(name, uri);
}

float CacheOps::GetFileSendStatus(String const &name)
{
    return IsFileName(name) ? Kernel::GetInstance()->GetCacheFileSendStatus(name) : -1.0f;
}

void CacheOps::RemoveFile(String const &name)
{
    if (IsFileName(name))
        Kernel::GetInstance()->DeleteCacheFile(name);
}

void CacheOps::Empty() { Kernel::GetInstance()->ClearCache(); }

bool CacheOps::GetFileProperty(String const &name, uint32_t property, float &value)
{
    // A refused name ends the expression here, so value keeps what the caller put in it.
    return IsFileName(name) &&
           Kernel::GetInstance()->GetCacheFileProperty(name, Kernel::FileProperty(property), value);
}

bool CacheOps::GetFileContent(String const &name, Buffer &content)
{
    if (!IsFileName(name))
        return false;
    String const complete = Kernel::BuildCompleteFileNameForCaching(name);
    File file;
    if (complete.IsEmpty() || !file.OpenForLoadFromPacksAndCache(complete.GetBuffer(), true))
        return false;
    // content is touched only after a successful open, so a false result leaves it as the caller
    // passed it.
    content.AddData(file.GetLength(), file.GetData());
    file.Close();
    return true;
}

String CacheOps::GetFileStoredString(String const &name)
{
    String text;
    if (!IsFileName(name))
        return text;
    String const complete = Kernel::BuildCompleteFileNameForCaching(name);
    File file;
    // An empty cache name skips straight to the second try, with the bare name. GetFileContent has
    // no second try, so a file found only under its bare name gives a string here but no content
    // there.
    bool const opened = (!complete.IsEmpty() && file.OpenForLoadFromPacksAndCache(complete.GetBuffer(), true)) ||
                        file.OpenForLoadFromPacksAndCache(name.GetBuffer(), true);
    if (!opened)
        return text;
    file.GetSecureString(text, file.GetLength());
    file.Close();
    return text;
}

String CacheOps::GetFileHTTPHeader(String const &name)
{
    return IsFileName(name) ? Kernel::GetInstance()->GetCacheFileHeader(name) : String();
}

} // namespace Tovarin::EngineCore
