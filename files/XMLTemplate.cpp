/*
 * Moves a template's text between memory and its file, as raw bytes in both directions.
 */
#include "files/XMLTemplate.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

namespace Tovarin::EngineCore {

namespace {

} // namespace

bool XMLTemplate::Load()
{
    String path = GetFilePathForLoad(nullptr, false);
    File file;
    if (file.OpenForLoad(path.GetBuffer(), false)) {
        String text;
        if (file.GetLength() > 0)
            text.AddData(file.GetLength(), reinterpret_cast<char const *>(file.GetData()));
        sText = text;
        file.Close();
    }
    return true;
}

bool XMLTemplate::Reload()
{
    // Load keeps the old text when the file can't be opened, so without this a reload could pass
    // off stale text as fresh.
    sText.Empty();
    bool loaded = Load();
    return FinishReload() && loaded;
}

bool XMLTemplate::Save(String const &path)
{
    bool toOtherPath = !path.IsEmpty();
    StartSave(toOtherPath);
    File file;
    if (!OpenForSave(file, false, path)) {
        Log::WarningF(LogCategory::kLoadSave, "Could not save XMLTemplate '%s'", GetName().GetBuffer());
        // Each StartSave is matched by a FinishSave, on this failure path too.
        FinishSave(toOtherPath, false);
        return false;
    }
    file.WriteBuffer(sText.GetBuffer(), 1, sText.GetLength());
    bool written = file.Close();
    // FinishSave stands first so that a failed close can't skip it.
    return FinishSave(toOtherPath, true) && written;
}

} // namespace Tovarin::EngineCore
