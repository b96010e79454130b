/*
 * Keeps two sets of data: a capped list of test script commands, which Save and Load pass through
 * a small record, and a table of resource references looked up by type and name. The record holds
 * only the commands. The table is filled by single adds or rebuilt from the model files that the
 * game lists as additional, and a rebuild also discards the single adds.
 */
#include "files/GameEditionData.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned char kRecordVersion = 1;

} // namespace

bool GameEditionData::AddTestScriptCommand(String const &command)
{
    if (aTestScript.GetCount() >= kMaxTestScriptCommands)
        return false;
    return aTestScript.Add(command) != Array<String>::kInvalidIndex;
}

bool GameEditionData::InsertTestScriptCommandAt(uint32_t index, String const &command)
{
    if (aTestScript.GetCount() >= kMaxTestScriptCommands)
        return false;
    return aTestScript.InsertAt(index, command);
}

// An index at or past the end leaves the list unchanged.
void GameEditionData::RemoveTestScriptCommandAt(uint32_t index)
{
    if (index < aTestScript.GetCount())
        aTestScript.RemoveAt(index, 1);
}

bool GameEditionData::Save(File &file) const
{
    // Commands past the count byte's reach would make the record misread.
    uint32_t count =
        aTestScript.GetCount() < kMaxTestScriptCommands ? aTestScript.GetCount() : kMaxTestScriptCommands;
    // Load reads in this same order: version, count, then the strings. Three commands give the
    // bytes 1 and 3, followed by three strings.
    file << kRecordVersion << (unsigned char)(count);
    for (uint32_t i = 0; i < count; ++i)
        file << aTestScript[i];
    return true;
}

bool GameEditionData::Load(File &file)
{
    unsigned char version = 0;
    unsigned char count = 0;
    file >> version >> count;
    for (uint32_t i = 0; i < count; ++i) {
        String command;
        file >> command;
        // Commands are appended, so those already in the list stay ahead of the loaded ones.
        aTestScript.Add(command);
    }
    return true;
}

String GameEditionData::GetImplicitReferenceKey(Resource::Type type, String const &name)
{
    String key;
    // Type 5 with name "abc" gives "0x00000005##abc". Adding and looking up must both build keys
    // here, or they would not match.
    key.Format("%#.8x##%s", unsigned(type), name.GetBuffer());
    return key;
}

bool GameEditionData::HasImplicitResourceReference(Resource::Type type, String const &name) const
{
    return hImplicitReferences.Contains(GetImplicitReferenceKey(type, name));
}

void GameEditionData::AddImplicitResourceReference(ResourceRef const &reference)
{
    hImplicitReferences.Add(GetImplicitReferenceKey(reference.GetType(), reference.GetName()), reference);
}

void GameEditionData::RebuildImplicitResourcesReferences()
{
    // Cleared before the game check, so without a game the table ends up empty.
    hImplicitReferences.RemoveAll(true);
    if (pGame == nullptr)
        return;
    Kernel *kernel = Kernel::GetInstance();
    ObjectModelFactory const *models = kernel->GetObjectModelFactory();
    Array<ResourceRef> references;
    for (uint32_t i = 0; i < pGame->GetAdditionalObjectModelReferenceCount(); ++i) {
        String path = kernel->GetWorkPath();
        if (models != nullptr)
            path += models->GetRootDirectory();
        path += pGame->GetAdditionalObjectModelReferenceNameAt(i);
        path += ".mdo";
        File file;
        // A model whose file is missing is skipped.
        if (!file.OpenForLoad(path.GetBuffer(), true, " ", true, nullptr, false))
            continue;
        // The array is shared by all passes, so it is emptied before each model is read.
        references.RemoveAll();
        if (ObjectModel::ReadReferencedResources(file, references)) {
            for (uint32_t j = 0; j < references.GetCount(); ++j) {
                String key = GetImplicitReferenceKey(references[j].GetType(), references[j].GetName());
                // When several models refer to the same resource, the first reference found is
                // kept.
                if (!hImplicitReferences.Contains(key))
                    hImplicitReferences.Add(key, references[j]);
            }
        }
        file.Close();
    }
    Log::MessageF(LogCategory::kGame, "Rebuilt implicit resources references (%d)",
                  int(hImplicitReferences.GetCount()));
}

} // namespace Tovarin::EngineCore
