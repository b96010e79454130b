#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Game;

// The editing state an authoring tool keeps beside a game: its test script
// (command lines in order) and the resources that the game's object models
// refer to implicitly.
//
// Record in the game file: a version byte (1), a count byte and that many
// strings. The count is one byte, so a script holds at most 255 commands.
class GameEditionData
{
public:
    static constexpr uint32_t kMaxTestScriptCommands = 255;

    GameEditionData() = default;

    void SetGame(Game *game) { pGame = game; }
    Game *GetGame() const { return pGame; }

    // Refused (false) once the script holds the most commands a record can.
    bool AddTestScriptCommand(String const &command);
    bool InsertTestScriptCommandAt(uint32_t index, String const &command);
    void RemoveTestScriptCommandAt(uint32_t index);
    void RemoveAllTestScriptCommands() { aTestScript.RemoveAll(true, true); }
    String const &GetTestScriptCommandAt(uint32_t index) const { return aTestScript[index]; }
    uint32_t GetTestScriptCommandCount() const { return aTestScript.GetCount(); }
    bool HasTestScript() const { return aTestScript.GetCount() > 0; }

    // Appends the commands read after those already held.
    bool Load(File &file);
    bool Save(File &file) const;

    bool HasImplicitResourceReference(Resource::Type type, String const &name) const;
    uint32_t GetImplicitResourceReferenceCount() const { return hImplicitReferences.GetCount(); }
    // Adds a reference under its key unless the key is there already.
    void AddImplicitResourceReference(ResourceRef const &reference);
    void RebuildImplicitResourcesReferences();

    // The table key of a reference: "0x00000002##Hero" for the mesh Hero.
    static String GetImplicitReferenceKey(Resource::Type type, String const &name);

private:
    Game *pGame = nullptr;
    Array<String> aTestScript;
    StringHashTable<ResourceRef> hImplicitReferences;
};

} // namespace Tovarin::EngineCore
