#include "hud/HUDCursor.h"

#include "foundation/LogCategory.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kSaveBufferSize = 0x100000;

} // namespace

bool HUDCursor::Load()
{
    GetFilePathForLoad(nullptr, false);
    return false;
}

// The empty file is written when the file closes; a close that cannot write
// it is a failed save like an open that cannot.
bool HUDCursor::Save(String const &path)
{
    bool const named = !path.IsEmpty();
    StartSave(named);
    String const target = named ? path : GetFilePathForSave();
    File file;
    if (file.OpenForSave(target.GetBuffer(), true, kSaveBufferSize) && file.Close())
        return FinishSave(named, true);
    Log::WarningF(LogCategory::kLoadSave, "Could not save HUDCursor '%s'", target.GetBuffer());
    FinishSave(named, false);
    return false;
}

} // namespace Tovarin::EngineCore
