/*
 * Keeps an AI model's variables, functions, states and handlers in tables by name, and moves them
 * between memory, model files and the current game's AI stack. Scripts are resources of their own:
 * the model file holds element names, and each script is found by a name composed from the model's
 * and the element's. Load picks one of two file layouts by version, and a complete load ends with
 * registration in the AI stack. Editing calls obtain an element's scripts first and add the
 * element after. Loading, editing and duplication share one rule: whoever fetches a script
 * releases it after an element has taken it.
 */
#include "script/AIModel.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "script/Script.h"
#include "scriptapi/lua/ScriptAPI.h"

namespace Tovarin::EngineCore {

namespace {

// Words of compiled code that can name script API packages, functions and
// constants.
constexpr uint32_t kMinAPIWordLength = 3;
// Both word sources work with this limit: the byte code search receives it as an argument, and the
// source text search stops adding characters to a word at 64.
constexpr uint32_t kMaxAPIWordLength = 64;

// Every section starts with its u32 size, so a count of sections cannot
// exceed a quarter of the bytes left.
constexpr uint32_t kSectionSizeFieldLength = 4;

// Where two entries of a package bear one name, the later entry is the one
// scripts reach.
template <class Table, class Value> void AddOrReplace(Table &table, String const &key, Value const &value)
{
    // Add refuses a key that is already present, so the second entry of that name has to go
    // through Set.
    if (!table.Add(key, value))
        table.Set(key, value);
}

// Script names of the elements, formatted with the model's and the
// element's names.
constexpr char const kFunctionScript[] = "%s_Function_%s";
// With the model "Hud" and the state "Idle" this gives "Hud_State_Idle_onEnter". Saved files do
// not hold script names, so changing one of these formats would cut existing models off from their
// scripts.
constexpr char const kStateOnEnterScript[] = "%s_State_%s_onEnter";
constexpr char const kStateOnLoopScript[] = "%s_State_%s_onLoop";
constexpr char const kStateOnLeaveScript[] = "%s_State_%s_onLeave";
constexpr char const kHandlerScript[] = "%s_Handler_%s";
// From here on come the names of the old file layout, which kept base and meta elements apart.
// FetchScript takes them as its old format and pairs each with a current format above.
constexpr char const kBaseFunctionScript[] = "%s_BaseFunction_%s";
constexpr char const kMetaFunctionScript[] = "%s_MetaFunction_%s";
constexpr char const kBaseStateOnEnterScript[] = "%s_BaseState_%s_onEnter";
constexpr char const kBaseStateOnLoopScript[] = "%s_BaseState_%s_onLoop";
constexpr char const kBaseStateOnLeaveScript[] = "%s_BaseState_%s_onLeave";
constexpr char const kMetaHandlerScript[] = "%s_MetaHandler_%s";

// Besides refusing these as custom names, the list decides the custom flag of handlers read from
// files of versions 1 and 2, so a change here also changes how those files load.
constexpr char const *kBuiltInHandlerNames[] = {
    "onInit",
    "onEnterFrame",
    "onMouseMove",
    "onMouseWheel",
    "onMouseButtonDown",
    "onMouseButtonUp",
    "onKeyboardKeyDown",
    "onKeyboardKeyUp",
    "onJoypadStickMove",
    "onJoypadButtonDown",
    "onJoypadButtonPressureChange",
    "onJoypadButtonUp",
    "onJoypadMove",
    "onJoypadIRMove",
    "onJoypadIRPointerMove",
    "onSensorCollision",
    "onSensorCollisionBegin",
    "onSensorCollisionEnd",
    "onActivate",
    "onDeactivate",
    "onUserEnterSession",
    "onUserLeaveSession",
    "onUserEnterScene",
    "onUserLeaveScene",
    "onUserIDChange",
    "onTouchSequenceBegin",
    "onTouchSequenceChange",
    "onTouchSequenceEnd",
    "onApplicationWillQuit",
    "onApplicationWillPause",
    "onApplicationHasResumed",
};

// The ai package's own functions (all but setget).
constexpr char const *kReservedFunctionNames[] = {
    "setBaseVariable", "getLinkedObject", "getLinkedUser",
    "changeState",     "sendStateChange", "postStateChange",
    "sendEvent",       "postEvent",       "callNativePluginFunction",
};

// Lines of the source template of new element scripts.
constexpr char const kStateKindLine[] = "--  State............ : ";
constexpr char const kFunctionKindLine[] = "--  Function......... : ";
constexpr char const kHandlerKindLine[] = "--  Handler.......... : ";
constexpr char const kAuthorLine[] = "--  Author........... : ";
// Carries its own line end because nothing is written after it; the kind and author lines get
// theirs once the name or the author has been added.
constexpr char const kDescriptionLine[] = "--  Description...... : \n";
constexpr uint32_t kDashLineLength = 80;

// The two "%s" of a script name format replaced by the model's and the
// element's names (names may be longer than a formatted text allows).
String ComposeScriptName(char const *format, String const &model, String const &element)
{
    // The first "%s" takes the model's name and a later one the element's. Names are put in whole,
    // so a "%s" inside a name is not replaced in turn. Looking at at[1] stays inside the format,
    // since at[0] is not the terminator and at[1] is at worst that terminator.
    String name;
    bool modelDone = false;
    for (char const *at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            name += modelDone ? element : model;
            modelDone = true;
            ++at;
        } else
            name += *at;
    }
    return name;
}

String DashLine()
{
    String line;
    for (uint32_t i = 0; i < kDashLineLength; ++i)
        line += '-';
    line += '\n';
    return line;
}

// Decides in FetchScript whether old scripts are copied to their current names or used under the
// old ones.
bool IsEditor() { return Kernel::GetInstance()->GetMode() == Kernel::kModeAuthoring; }

ResourceFactory *Factory() { return Kernel::GetInstance()->GetResourceFactory(); }

bool IsNameIn(String const &name, char const *const *names, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (name == names[i])
            return true;
    }
    return false;
}

// The words of a source text as a compiled chunk would show them: runs of
// letters, digits and '_', with the '_' left out.
void FindWordsInSourceText(String const &text, StringHashTable<uint32_t> &words)
{
    // A '_' neither joins the word nor ends it: "set_base ( a )" gives "setbase", while "a" is
    // dropped for being shorter than three characters.
    String word;
    uint32_t const length = text.GetLength();
    // Runs one step past the last character. What GetAt gives there has to be neither letter,
    // digit nor '_', so that a word at the very end of the text is still added.
    for (uint32_t i = 0; i <= length; ++i) {
        char const c = text.GetAt(i);
        bool const letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit) {
            // A longer run is cut to its first 64 characters, not split: the rest is passed over
            // until a character ends the word.
            if (word.GetLength() < kMaxAPIWordLength)
                word += c;
        } else if (c != '_') {
            // The table serves as a set. The value 0 means nothing, and adding a word again does
            // no harm.
            if (word.GetLength() >= kMinAPIWordLength)
                words.Add(word, 0);
            word.Empty();
        }
    }
}

// The hooks of a state in their order (onEnter, onLoop, onLeave) with
// their empty bits.
constexpr uint32_t kStateHookCount = 3;
// The hook number that indexes this array also selects the script in GetHookScript and
// SetHookScript, the suffix in kStateHookSuffixes and the entry of the format arrays. A change of
// order in just one of them would pair a hook with another hook's script or bit.
constexpr unsigned char kStateHookEmptyFlags[kStateHookCount] = {
    AIState::kFlagOnEnterEmpty, AIState::kFlagOnLoopEmpty, AIState::kFlagOnLeaveEmpty};

// A hook number of 2 or more means onLeave. Callers here do not release the result, unlike a
// script from FetchScript or ObtainNewElementScript.
Script *GetHookScript(AIState const *state, uint32_t hook)
{
    switch (hook) {
    case 0:
        return state->GetOnEnterScript();
    case 1:
        return state->GetOnLoopScript();
    default:
        return state->GetOnLeaveScript();
    }
}

// Callers keep their own reference to the script and release it themselves afterwards.
void SetHookScript(AIState *state, uint32_t hook, Script *script)
{
    switch (hook) {
    case 0:
        state->SetOnEnterScript(script);
        break;
    case 1:
        state->SetOnLoopScript(script);
        break;
    default:
        state->SetOnLeaveScript(script);
        break;
    }
}

// AIInstance calls the hooks of a state by these same suffixes, so the two must stay in step. New
// script sources and the matching in GiveScriptToMatchingElement use them too.
char const *const kStateHookSuffixes[] = {"_onEnter", "_onLoop", "_onLeave"};

// Whether an element's empty bit should be set: a missing script is empty;
// a script whose body cannot be told apart counts as not empty.
bool IsScriptBodyEmpty(Script const *script)
{
    if (script == nullptr)
        return true;
    // Both the search's result and its answer have to be true. Wrongly calling a body empty would
    // be the costly mistake, because SearchReferencedScripts leaves out hooks and handlers marked
    // empty.
    bool empty = false;
    return Script::FindIfBodyIsEmpty(script->GetText(), empty) && empty;
}

} // namespace

// ---------------------------------------------------------------------------
// Element records

void AIScriptSlot::Set(Script *script)
{
    // Setting the same script again must not touch its count. Otherwise the new script gains its
    // reference before the old one loses its own, and the slot already points at the new script
    // when Release runs. A null script just clears the slot.
    if (script == pScript)
        return;
    if (script != nullptr)
        script->AddRef();
    Script *old = pScript;
    pScript = script;
    if (old != nullptr)
        old->Release();
}

// ---------------------------------------------------------------------------
// Life cycle and naming

AIModel::AIModel() : Resource(kTypeAIModel) { SetFlag(kFlagCanBeSaved, true); }

AIModel::~AIModel()
{
    EmptyElements();
    hAPIFunctionsDependencies.RemoveAll(true);
    hAPIConstantsDependencies.RemoveAll(true);
    aLuaNamespaces.RemoveAll(true, true);
}

// Gives false and logs an error when there is no memory; the caller may use *out only after true.
bool AIModel::Create(AIModel **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate AIModel");
        return false;
    }
    return true;
}

void AIModel::Release() { ReleaseObject(this); }

void AIModel::SetName(String const &name)
{
    // The base class has to store the name first, because the Lua name is computed from what
    // GetName returns.
    Resource::SetName(name);
    ComputeLuaNameAndNamespaces();
}

void AIModel::ComputeLuaNameAndNamespaces()
{
    // For a name with a slash, such as "menus/Main", the Lua name is "Main" and the folder part
    // becomes one single namespace entry, however many folders it has. Without a slash the whole
    // name is the Lua name and the list stays empty.
    aLuaNamespaces.RemoveAll(true, true);
    String folder, base;
    if (GetName().SplitAfterLastSlash(folder, base, true)) {
        aLuaNamespaces.Add(folder);
        sLuaName = base;
    } else
        sLuaName = GetName();
}

// Leaves the initial state's name, the model flags and the API dependencies alone. Reload depends
// on it, since LoadVariables and the loaders of the old layout add to the tables without clearing
// them.
void AIModel::EmptyElements()
{
    hVariables.RemoveAll(true);
    hFunctions.RemoveAll(true);
    hStates.RemoveAll(true);
    hHandlers.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Scripts and referenced resources

bool AIModel::SearchReferencedScripts(Array<Script *> &scripts) const
{
    // Lists the scripts that have something to run: hooks and handlers marked empty are left out,
    // while functions have no such mark. The pointers come without a reference of their own, so
    // they are good only as long as something else keeps the scripts. False means that none were
    // found.
    scripts.RemoveAll(false, true);
    for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
        AIState const *state = hStates.GetAt(i);
        for (uint32_t hook = 0; hook < kStateHookCount; ++hook) {
            Script *script = GetHookScript(state, hook);
            if (script != nullptr && (state->GetFlags() & kStateHookEmptyFlags[hook]) == 0)
                scripts.Add(script);
        }
    }
    for (uint32_t i = 0; i < hFunctions.GetCount(); ++i) {
        if (hFunctions.GetAt(i)->GetScript() != nullptr)
            scripts.Add(hFunctions.GetAt(i)->GetScript());
    }
    for (uint32_t i = 0; i < hHandlers.GetCount(); ++i) {
        AIHandler const *handler = hHandlers.GetAt(i);
        if (handler->GetScript() != nullptr && !handler->IsEmpty())
            scripts.Add(handler->GetScript());
    }
    return !scripts.IsEmpty();
}

bool AIModel::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified, bool) const
{
    // Set only when a reference was not yet in the list, so a call that finds nothing but known
    // names returns false. Unlike SearchReferencedScripts, scripts marked empty are included,
    // which Duplicate needs in order to copy them too.
    bool added = false;
    auto addReference = [&](Resource::Type type, String const &name) {
        ResourceRef const reference(static_cast<unsigned char>(type), name);
        if (refs.AddIfNotPresent(reference))
            added = true;
    };
    // The onlyModified filter applies to scripts alone; XML templates are listed whether they were
    // changed or not.
    auto addScript = [&](Script const *script) {
        if (script != nullptr && (!onlyModified || script->HasBeenModified()))
            addReference(kTypeScript, script->GetName());
    };
    if (filter == kTypeScript || filter == kTypeAny) {
        for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
            for (uint32_t hook = 0; hook < kStateHookCount; ++hook)
                addScript(GetHookScript(hStates.GetAt(i), hook));
        }
        for (uint32_t i = 0; i < hFunctions.GetCount(); ++i)
            addScript(hFunctions.GetAt(i)->GetScript());
        for (uint32_t i = 0; i < hHandlers.GetCount(); ++i)
            addScript(hHandlers.GetAt(i)->GetScript());
    }
    if (filter == kTypeXMLTemplate || filter == kTypeAny) {
        for (uint32_t i = 0; i < hVariables.GetCount(); ++i) {
            // The value is asked for its XML object whatever the variable's type, so the null test
            // is what passes over the variables that have none.
            XMLObject const *xml = hVariables.GetAt(i)->GetInitialValue().GetXMLObjectValue();
            if (xml != nullptr && xml->GetXMLTemplate() != nullptr)
                addReference(kTypeXMLTemplate, xml->GetXMLTemplate()->GetName());
        }
    }
    return added;
}

void AIModel::UnloadAllScripts()
{
    // While the flag stays set, further calls return at once. The elements keep their scripts;
    // only UnloadByteCode is called on them, and it is called for scripts marked empty as well.
    if ((iRuntimeFlags & kRuntimeFlagScriptsUnloaded) != 0)
        return;
    auto unload = [](Script *script) {
        if (script != nullptr)
            script->UnloadByteCode();
    };
    for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
        for (uint32_t hook = 0; hook < kStateHookCount; ++hook)
            unload(GetHookScript(hStates.GetAt(i), hook));
    }
    for (uint32_t i = 0; i < hFunctions.GetCount(); ++i)
        unload(hFunctions.GetAt(i)->GetScript());
    for (uint32_t i = 0; i < hHandlers.GetCount(); ++i)
        unload(hHandlers.GetAt(i)->GetScript());
    iRuntimeFlags |= kRuntimeFlagScriptsUnloaded;
}

// Finds by words, not by parsing, which API entries the model may use. An entry is recorded when
// its package's name and its own name both occur somewhere in the scripts, not necessarily
// together. If the scripts name two packages and call a function that exists in both, both are
// recorded, so the result can hold more than is really used.
bool AIModel::RebuildAPIDependencies(ScriptAPI const *api)
{
    // Cleared before the early return, so that a model without scripts, or a call without an API,
    // ends with empty tables and not with the results of an earlier call.
    hAPIFunctionsDependencies.RemoveAll(false);
    hAPIConstantsDependencies.RemoveAll(false);
    Array<Script *> scripts;
    if (api == nullptr || !SearchReferencedScripts(scripts))
        return true;

    // A script without compiled code is compiled from its source by the AI
    // stack: its words come from the source text.
    StringHashTable<uint32_t> words;
    for (uint32_t i = 0; i < scripts.GetCount(); ++i) {
        if (scripts[i]->HasByteCode())
            scripts[i]->FindStringsInByteCode(kMinAPIWordLength, kMaxAPIWordLength, words);
        else
            FindWordsInSourceText(scripts[i]->GetText(), words);
    }

    for (uint32_t p = 0; p < api->GetPackageCount(); ++p) {
        ScriptAPIPackage const *package = api->GetPackageAt(p);
        String const packageName(package->GetName());
        // A package whose name occurs in no script is skipped with its functions and constants.
        // For the others the keys are "package.entry", which keeps functions of the same name in
        // two packages apart.
        if (!words.Contains(packageName))
            continue;
        for (uint32_t f = 0; f < package->GetFunctionCount(); ++f) {
            ScriptAPIFunction const *function = package->GetFunctionAt(f);
            // Rows a package keeps open for later entries have no name.
            if (function != nullptr && function->pName != nullptr && words.Contains(String(function->pName)))
                AddOrReplace(hAPIFunctionsDependencies, packageName + "." + function->pName,
                             APIFunctionsDependency{package, function});
        }
        for (uint32_t c = 0; c < package->GetConstantCount(); ++c) {
            ScriptAPIConstant const *constant = package->GetConstantAt(c);
            if (constant != nullptr && words.Contains(String(constant->pName)))
                AddOrReplace(hAPIConstantsDependencies, packageName + "." + constant->pName,
                             APIConstantsDependency{package, constant});
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool AIModel::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kCurrentVersion))
        return false;
    // A file that passed the header check with a higher number is read by the rules of the current
    // version.
    if (version > kCurrentVersion)
        version = kCurrentVersion;

    bool read = true;
    // Files of versions 1 to 3 have no flags, and iModelFlags then keeps the value it had before.
    if (version > 3)
        file >> iModelFlags;
    // The calls stand in the order of the sections in the file, and && stops at the first failure,
    // because the read position can no longer be relied on after it. In the old layout the base
    // and meta parts go into the same tables, which is why those loaders do not clear them first.
    if (version >= 5)
        read = LoadVariables(file, version) && LoadFunctions(file, version) && LoadStates(file, version) &&
               LoadHandlers(file, version);
    else
        read = LoadBaseVariables(file, version) && LoadBaseFunctions(file, version) &&
               LoadBaseStates(file, version) && LoadMetaVariables(file, version) &&
               LoadMetaFunctions(file, version) && LoadMetaHandlers(file, version);
    // Damage shows either as a loader's false or as an error kept by the file. What was read up to
    // then stays in the model, but the model is not registered and the caller gets false.
    bool const damaged = !read || file.HasError();
    file.Close();
    if (damaged) {
        Log::WarningF(LogCategory::kLoadSave,
                      "AI model file '%s' is damaged: only its first elements were read",
                      GetName().GetBuffer());
        return false;
    }
    RegisterInCurrentGame();
    return true;
}

bool AIModel::Reload()
{
    // RegisterInCurrentGame passes over a model its stack already knows, so the model has to be
    // taken out before Load can register it with its new elements.
    UnregisterFromFirstGame();
    EmptyElements();
    bool const loaded = Load();
    // FinishReload stands first in the condition so that it also runs after a failed load.
    return FinishReload() && loaded;
}

bool AIModel::Save(String const &path)
{
    // An empty path means that the caller named no place of its own. StartSave and FinishSave are
    // both told which case it is, and FinishSave is reached whether the file could be opened or
    // not.
    bool const pathGiven = !path.IsEmpty();
    StartSave(pathGiven);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kCurrentVersion, path)) {
        FinishSave(pathGiven, false);
        return false;
    }
    // The order from here on is the one Load expects from version 5 up. A new or moved field needs
    // a higher kCurrentVersion and a version test in the matching loader, or existing files would
    // be read wrongly.
    file << iModelFlags;
    SaveVariables(file);
    SaveFunctions(file);
    SaveStates(file);
    SaveHandlers(file);
    // The section writers return true in every case, so the result of Close is what tells whether
    // the file was written.
    bool const written = file.Close();
    return FinishSave(pathGiven, written) && written;
}

bool AIModel::CheckCount(File &file, uint32_t count, char const *what, String const &name)
{
    // Checks a count from the file before it is used to reserve memory or to run a loop. With 100
    // bytes left a count of 25 passes and 26 does not. The product is taken in 64 bits: 0x40000001
    // entries times 4 would wrap to 4 in 32 bits and pass.
    uint64_t const least = uint64_t(count) * kSectionSizeFieldLength;
    // An offset at or past the end counts as nothing left; a plain subtraction would wrap to a
    // huge number.
    uint32_t const left = file.GetLength() > file.GetOffset() ? file.GetLength() - file.GetOffset() : 0;
    if (least <= left)
        return true;
    Log::WarningF(LogCategory::kLoadSave,
                  "AI model file '%s' is damaged: %u %s do not fit in its last %u bytes", name.GetBuffer(),
                  count, what, left);
    return false;
}

// Gives a script that the caller has to release, or null. Without an old format the script is
// looked up by its current name; with one, the mode decides whether the old script is used as it
// is or copied to the current name.
Script *AIModel::FetchScript(char const *format, String const &element, char const *oldFormat)
{
    String const name = ComposeScriptName(format, GetName(), element);
    if (oldFormat == nullptr)
        return static_cast<Script *>(Factory()->GetResource(kTypeScript, name, String(), false));
    String const oldName = ComposeScriptName(oldFormat, GetName(), element);
    // Outside the editor the old script is used under its old name and no copy is made.
    if (!IsEditor())
        return static_cast<Script *>(Factory()->GetResource(kTypeScript, oldName, String(), false));
    // The editor takes old scripts over under the current names, so that the
    // model saves in the current layout as it is.
    Resource *duplicate = Factory()->DuplicatePersistantResource(kTypeScript, oldName, name);
    if (duplicate == nullptr)
        Log::WarningF(LogCategory::kLoadSave, "Could not load resource '%s'", name.GetBuffer());
    return static_cast<Script *>(duplicate);
}

// The value must already have its type, since that alone tells what follows in the file. Each case
// has to take what WriteVariableValue puts out for the same type, allowing for what older versions
// left out.
void AIModel::ReadVariableValue(File &file, unsigned char version, AIVariable &value)
{
    switch (value.GetType()) {
    case AIVariable::eTypeNumber: {
        float number = 0.0f;
        file >> number;
        value.SetNumberValue(number);
        break;
    }
    case AIVariable::eTypeString: {
        String text;
        file >> text;
        value.SetStringValue(text);
        break;
    }
    case AIVariable::eTypeBoolean: {
        unsigned char byte = 0;
        file >> byte;
        value.SetBooleanValue(byte != 0);
        break;
    }
    case AIVariable::eTypeTable: {
        AIVariable::Table *table = value.GetTableValue();
        // Files up to version 5 store nothing for a table, not even a count, so nothing may be
        // read here.
        if (version <= 5 || table == nullptr)
            break;
        uint32_t count = 0;
        file >> count;
        if (!CheckCount(file, count, "table elements", GetName()))
            break;
        table->Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            file.BeginReadSection();
            uint32_t const at = table->AddEmpty(1, true);
            // An element that could not be added is passed over, but its section is still closed,
            // so that the next element starts at its own section.
            if (at != AIVariable::Table::kInvalidIndex)
                (*table)[at].Load(file);
            file.EndReadSection();
        }
        break;
    }
    case AIVariable::eTypeHashTable: {
        // The entries of a hash table are not stored. The writer puts a count of 0 here, which has
        // to be read so that the next field starts at the right place.
        uint32_t ignored = 0;
        file >> ignored;
        break;
    }
    case AIVariable::eTypeXMLObject:
        // Older files hold no text for an XML object; reading one would swallow the bytes of the
        // following field.
        if (version >= 8)
            ReadXMLValue(file, version, value);
        break;
    default:
        break;
    }
}

// From version 10 on, a text without "<" names an XML template resource.
void AIModel::ReadXMLValue(File &file, unsigned char version, AIVariable &value)
{
    String text;
    // Read before the tests, so that the file moves past the text even when there is no object to
    // take it.
    file >> text;
    XMLObject *xml = value.GetXMLObjectValue();
    if (text.IsEmpty() || xml == nullptr)
        return;
    // Before version 10 the text is XML in every case. From then on "<a/>" is parsed as XML, while
    // "menus/Main" is fetched as a template resource.
    if (version < 10 || text.Contains('<')) {
        xml->CreateFromString(text.GetBuffer());
        return;
    }
    Resource *resource = Factory()->GetResource(kTypeXMLTemplate, text, String(), false);
    if (resource != nullptr) {
        xml->CreateFromResource(resource);
        resource->Release();
    }
}

bool AIModel::LoadVariables(File &file, unsigned char version)
{
    // Does not clear the table, unlike the loaders of functions, states and handlers; Reload
    // empties it beforehand.
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "variables", GetName()))
        return false;
    hVariables.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name;
        file >> name;
        // When a name comes twice the first entry stays. The fields of the second are left unread,
        // and closing the section takes the file past them.
        if (hVariables.AddEmpty(name)) {
            AIVariableTemplate *variable = hVariables.Get(name);
            uint32_t type = 0;
            file >> type;
            // The type has to be set before ReadVariableValue, which chooses by it what to read.
            variable->GetInitialValue().SetType(AIVariable::Type(type));
            String description;
            file >> description;
            variable->SetDescription(description);
            ReadVariableValue(file, version, variable->GetInitialValue());
            // The designer fields came with version 7; variables from older files keep the
            // defaults of a new entry.
            if (version > 6) {
                unsigned char viewType = 0, flags = 0;
                String params;
                file >> viewType >> flags >> params;
                variable->SetDesignerViewType(viewType);
                variable->SetFlags(flags);
                variable->SetDesignerViewParams(params);
            }
        }
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::LoadFunctions(File &file, unsigned char)
{
    if (!hFunctions.IsEmpty())
        hFunctions.RemoveAll(true);
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "functions", GetName()))
        return false;
    hFunctions.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name;
        file >> name;
        // The file holds only the function's name. A script that cannot be found leaves a function
        // without a script, not a failed load.
        Script *script = FetchScript(kFunctionScript, name);
        if (hFunctions.AddEmpty(name))
            hFunctions.Get(name)->SetScript(script);
        // Gives up the reference from FetchScript. An element that took the script holds a
        // reference of its own, and without this release the script would never be freed.
        if (script != nullptr)
            script->Release();
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::AddLoadedState(String const &name, unsigned char flags, char const *const formats[3],
                             char const *const oldFormats[3])
{
    // Starts as nulls, so that a hook whose script is not found is simply left without one. The
    // scripts are fetched before the name is tried, so they are released below whether the state
    // was added or not.
    Script *scripts[kStateHookCount] = {};
    for (uint32_t hook = 0; hook < 3; ++hook)
        scripts[hook] = FetchScript(formats[hook], name, oldFormats != nullptr ? oldFormats[hook] : nullptr);
    bool const added = hStates.AddEmpty(name);
    if (added) {
        AIState *state = hStates.Get(name);
        for (uint32_t hook = 0; hook < 3; ++hook)
            SetHookScript(state, hook, scripts[hook]);
        state->SetFlags(flags);
    }
    for (Script *script : scripts) {
        if (script != nullptr)
            script->Release();
    }
    return added;
}

void AIModel::ReadInitialStateName(File &file)
{
    file >> sInitialStateName;
    // Works only after the states are in their table. A name that matches none of them is emptied,
    // which leaves the model without an initial state.
    if (!hStates.Contains(sInitialStateName))
        sInitialStateName.Empty();
}

bool AIModel::LoadStates(File &file, unsigned char version)
{
    static char const *const kFormats[3] = {kStateOnEnterScript, kStateOnLoopScript, kStateOnLeaveScript};
    if (!hStates.IsEmpty())
        hStates.RemoveAll(true);
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "states", GetName()))
        return false;
    hStates.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name;
        unsigned char flags = 0;
        file >> name;
        // State flags came with version 9. In older files they count as 0, so no hook is taken for
        // empty until Optimize has looked at the scripts.
        if (version > 8)
            file >> flags;
        AddLoadedState(name, flags, kFormats, nullptr);
        file.EndReadSection();
    }
    ReadInitialStateName(file);
    return !file.HasError();
}

bool AIModel::LoadHandlers(File &file, unsigned char)
{
    if (!hHandlers.IsEmpty())
        hHandlers.RemoveAll(true);
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "handlers", GetName()))
        return false;
    hHandlers.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name;
        unsigned char flags = 0;
        // Handlers have their flags in each version of this layout, so no version test is needed
        // here.
        file >> name >> flags;
        AddLoadedHandler(name, flags, kHandlerScript, nullptr);
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::AddLoadedHandler(String const &name, unsigned char flags, char const *format,
                               char const *oldFormat)
{
    Script *script = FetchScript(format, name, oldFormat);
    bool const added = hHandlers.AddEmpty(name);
    if (added) {
        AIHandler *handler = hHandlers.Get(name);
        handler->SetScript(script);
        handler->SetFlags(flags);
    }
    if (script != nullptr)
        script->Release();
    return added;
}

// Serves both function lists of the old layout. The base list is read first, so when a meta
// function has the same name the base function stays and the result is false.
bool AIModel::AddLoadedFunction(String const &name, char const *format, char const *oldFormat)
{
    Script *script = FetchScript(format, name, oldFormat);
    bool const added = hFunctions.AddEmpty(name);
    if (added)
        hFunctions.Get(name)->SetScript(script);
    if (script != nullptr)
        script->Release();
    return added;
}

bool AIModel::SaveVariables(File &file) const
{
    file << hVariables.GetCount();
    for (uint32_t i = 0; i < hVariables.GetCount(); ++i) {
        AIVariableTemplate const *variable = hVariables.GetAt(i);
        AIVariable const &value = variable->GetInitialValue();
        file.BeginWriteSection();
        // The order of the fields is name, type, description, value, then the designer fields. The
        // type has to come before the value, because the loader needs it to know how to read the
        // value.
        file << *hVariables.GetKeyAt(i) << uint32_t(value.GetType()) << variable->GetDescription();
        WriteVariableValue(file, value);
        file << variable->GetDesignerViewType() << variable->GetFlags() << variable->GetDesignerViewParams();
        file.EndWriteSection();
    }
    return true;
}

void AIModel::WriteVariableValue(File &file, AIVariable const &value) const
{
    switch (value.GetType()) {
    case AIVariable::eTypeNumber:
        file << value.GetNumberValue();
        break;
    case AIVariable::eTypeString:
        file << *value.GetStringValue();
        break;
    case AIVariable::eTypeBoolean:
        file << static_cast<unsigned char>(value.GetBooleanValue() ? 1 : 0);
        break;
    case AIVariable::eTypeTable: {
        AIVariable::Table const *table = value.GetTableValue();
        // A missing table is written as an empty one, so that the count the loader reads is there
        // in any case.
        uint32_t const count = table != nullptr ? table->GetCount() : 0;
        file << count;
        for (uint32_t i = 0; i < count; ++i) {
            file.BeginWriteSection();
            (*table)[i].Save(file);
            file.EndWriteSection();
        }
        break;
    }
    case AIVariable::eTypeHashTable:
        file << uint32_t(0);
        break;
    case AIVariable::eTypeXMLObject: {
        XMLObject const *xml = value.GetXMLObjectValue();
        // The name of a template is preferred over the XML itself, and the loader tells the two
        // apart by a "<" in the text. Without an XML object the text stays empty, which the loader
        // takes as nothing to create.
        String text;
        if (xml != nullptr && xml->GetXMLTemplate() != nullptr)
            text = xml->GetXMLTemplate()->GetName();
        else if (xml != nullptr)
            xml->DumpToString(text);
        file << text;
        break;
    }
    default:
        break;
    }
}

bool AIModel::SaveFunctions(File &file) const
{
    file << hFunctions.GetCount();
    for (uint32_t i = 0; i < hFunctions.GetCount(); ++i) {
        file.BeginWriteSection();
        // The name is enough: the script is a resource of its own and is found again through
        // kFunctionScript.
        file << *hFunctions.GetKeyAt(i);
        file.EndWriteSection();
    }
    return true;
}

bool AIModel::SaveStates(File &file) const
{
    file << hStates.GetCount();
    for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
        file.BeginWriteSection();
        file << *hStates.GetKeyAt(i) << hStates.GetAt(i)->GetFlags();
        file.EndWriteSection();
    }
    // Comes after the states, because the loader accepts the name only when it finds it among the
    // states already read.
    file << sInitialStateName;
    return true;
}

bool AIModel::SaveHandlers(File &file) const
{
    file << hHandlers.GetCount();
    for (uint32_t i = 0; i < hHandlers.GetCount(); ++i) {
        file.BeginWriteSection();
        file << *hHandlers.GetKeyAt(i) << hHandlers.GetAt(i)->GetFlags();
        file.EndWriteSection();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The old layout (versions 1 to 4)

bool AIModel::LoadOldVariables(File &file)
{
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "variables", GetName()))
        return false;
    hVariables.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name;
        file >> name;
        if (hVariables.AddEmpty(name)) {
            AIVariableTemplate *variable = hVariables.Get(name);
            uint32_t type = 0;
            String description;
            unsigned char ignored = 0;
            // The byte after the description has no use here but lies before the value, so it has
            // to be read.
            file >> type >> description >> ignored;
            AIVariable &value = variable->GetInitialValue();
            // The type is kept even for kinds whose value is not read, and the variable then has
            // whatever a fresh value of that type holds. The version 1 passed on below makes no
            // difference, because the number, string and boolean cases do not look at it.
            value.SetType(AIVariable::Type(type));
            variable->SetDescription(description);
            // Old files keep numbers, strings and booleans only.
            if (type == AIVariable::eTypeNumber || type == AIVariable::eTypeString ||
                type == AIVariable::eTypeBoolean)
                ReadVariableValue(file, 1, value);
        }
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::LoadBaseVariables(File &file, unsigned char) { return LoadOldVariables(file); }

// Runs after the base variables and adds to the same table, so a meta variable with the name of a
// base variable is dropped.
bool AIModel::LoadMetaVariables(File &file, unsigned char) { return LoadOldVariables(file); }

bool AIModel::LoadBaseFunctions(File &file, unsigned char version)
{
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "functions", GetName()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name, ignoredText;
        unsigned char ignored = 0;
        // Base functions have a byte after the name that meta functions lack. It has to be read
        // even though it is not used, as the text of version 1 files follows it.
        file >> name >> ignored;
        if (version < 2)
            file >> ignoredText;
        AddLoadedFunction(name, kFunctionScript, kBaseFunctionScript);
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::LoadMetaFunctions(File &file, unsigned char version)
{
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "functions", GetName()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name, ignoredText;
        file >> name;
        if (version < 2)
            file >> ignoredText;
        AddLoadedFunction(name, kFunctionScript, kMetaFunctionScript);
        file.EndReadSection();
    }
    return !file.HasError();
}

bool AIModel::LoadBaseStates(File &file, unsigned char version)
{
    static char const *const kFormats[3] = {kStateOnEnterScript, kStateOnLoopScript, kStateOnLeaveScript};
    static char const *const kOldFormats[3] = {kBaseStateOnEnterScript, kBaseStateOnLoopScript,
                                               kBaseStateOnLeaveScript};
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "states", GetName()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name, ignoredText;
        file >> name;
        // A version 1 file has four texts for each state; they are read and dropped, since the
        // hooks come from script resources.
        if (version < 2) {
            for (uint32_t k = 0; k < 4; ++k)
                file >> ignoredText;
        }
        // This layout has no state flags, so 0 marks no hook as empty.
        AddLoadedState(name, 0, kFormats, kOldFormats);
        file.EndReadSection();
    }
    ReadInitialStateName(file);
    return !file.HasError();
}

bool AIModel::LoadMetaHandlers(File &file, unsigned char version)
{
    uint32_t count = 0;
    file >> count;
    if (!CheckCount(file, count, "handlers", GetName()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        file.BeginReadSection();
        String name, ignoredText;
        file >> name;
        if (version < 2)
            file >> ignoredText;
        // Versions 1 and 2 do not store the flags, so the custom flag is worked out from the name:
        // "onInit" is built in and gets 0, while "onMyEvent" is not in the list and gets
        // kFlagCustom.
        unsigned char flags = 0;
        if (version > 2)
            file >> flags;
        else
            flags = IsValidCustomHandlerName(name) ? AIHandler::kFlagCustom : 0;
        AddLoadedHandler(name, flags, kHandlerScript, kMetaHandlerScript);
        file.EndReadSection();
    }
    return !file.HasError();
}

// ---------------------------------------------------------------------------
// Editing: variables

bool AIModel::AddVariable(String const &name) { return hVariables.AddEmpty(name); }

// As with the other setters that take an index, the index has to be below the number of variables,
// because the entry it names is used directly.
void AIModel::SetVariableType(uint32_t index, AIVariable::Type type)
{
    hVariables.GetAt(index)->GetInitialValue().SetType(type);
}

void AIModel::SetVariableDescription(uint32_t index, String const &description)
{
    hVariables.GetAt(index)->SetDescription(description);
}

void AIModel::SetVariableDesignerViewType(uint32_t index, unsigned char type)
{
    hVariables.GetAt(index)->SetDesignerViewType(type);
}

void AIModel::SetVariableDesignerViewParams(uint32_t index, String const &params)
{
    hVariables.GetAt(index)->SetDesignerViewParams(params);
}

void AIModel::SetVariableExposedToDesigners(uint32_t index, bool exposed)
{
    hVariables.GetAt(index)->SetExposedToDesigners(exposed);
}

void AIModel::SetVariableBooleanInitValue(uint32_t index, bool value)
{
    hVariables.GetAt(index)->GetInitialValue().SetBooleanValue(value);
}

void AIModel::SetVariableNumberInitValue(uint32_t index, float value)
{
    hVariables.GetAt(index)->GetInitialValue().SetNumberValue(value);
}

void AIModel::SetVariableStringInitValue(uint32_t index, String const &value)
{
    hVariables.GetAt(index)->GetInitialValue().SetStringValue(value);
}

void AIModel::SetVariableTableInitValue(uint32_t index, Array<AIVariable> const &value)
{
    hVariables.GetAt(index)->GetInitialValue().SetTableValue(&value);
}

void AIModel::SetVariableHashTableInitValue(uint32_t index, StringHashTable<AIVariable> const &value)
{
    // Script hash tables keep their entries in blocks of their own.
    AIVariable::HashTable table;
    for (uint32_t i = 0; i < value.GetCount(); ++i)
        table.Add(*value.GetKeyAt(i), *value.GetAt(i));
    hVariables.GetAt(index)->GetInitialValue().SetHashTableValue(&table);
}

void AIModel::SetVariableXMLObjectInitValue(uint32_t index, XMLObject const *value)
{
    AIVariable &initial = hVariables.GetAt(index)->GetInitialValue();
    // Null still turns the variable into one that holds an XML object; it only gives it no content
    // to take over.
    if (value != nullptr)
        initial.SetXMLObjectValue(value);
    else
        initial.SetType(AIVariable::eTypeXMLObject);
}

// ---------------------------------------------------------------------------
// Editing: functions, states and handlers

String AIModel::BuildScriptSource(char const *kindLine, String const &name, String const &author,
                                  String const &signature, String const &body) const
{
    // The signature has to end its own line, because a dash line follows it directly. For the
    // model "Hud" and the signature "show ( )\n" the declaration reads "function Hud.show ( )".
    // The body stands between two lines that hold just a tab.
    String const dashes = DashLine();
    String text = dashes;
    text += kindLine;
    text += name;
    text += '\n';
    text += kAuthorLine;
    text += author;
    text += '\n';
    text += kDescriptionLine;
    text += dashes;
    text += '\n';
    text += dashes;
    text += "function ";
    text += GetName();
    text += '.';
    text += signature;
    text += dashes;
    text += "\t\n";
    text += body;
    text += "\t\n";
    text += dashes;
    text += "end\n";
    text += dashes;
    return text;
}

Script *AIModel::ObtainNewElementScript(String const &scriptName, String const &source)
{
    ResourceFactory *factory = Factory();
    String const &profile = Kernel::GetInstance()->GetDataProfileName();
    // A script that already exists under this name is used with the text it has, and the new
    // source is ignored. An element that is removed and added again thus keeps its code if its
    // script is still there. The caller releases the result in both cases.
    Resource *existing = factory->GetResource(kTypeScript, scriptName, profile, true);
    if (existing != nullptr)
        return static_cast<Script *>(existing);
    Script *script =
        static_cast<Script *>(factory->CreatePersistantResource(kTypeScript, scriptName, profile));
    if (script == nullptr)
        return nullptr;
    script->SetText(source);
    script->Save(String());
    return script;
}

bool AIModel::AddState(String const &name, String const &author, String const &onEnterBody,
                       String const &onLoopBody, String const &onLeaveBody)
{
    static char const *const kFormats[3] = {kStateOnEnterScript, kStateOnLoopScript, kStateOnLeaveScript};
    if (name.IsEmpty())
        return false;
    String const *bodies[3] = {&onEnterBody, &onLoopBody, &onLeaveBody};
    Script *scripts[3] = {};
    bool obtained = true;
    // Stops at the first script that cannot be had, and the state is then not added. The array
    // entries not reached stay null, which the release loop below allows for.
    for (uint32_t hook = 0; hook < 3 && obtained; ++hook) {
        String signature = name;
        signature += kStateHookSuffixes[hook];
        signature += " ( )\n";
        String const source = BuildScriptSource(kStateKindLine, name, author, signature, *bodies[hook]);
        scripts[hook] = ObtainNewElementScript(ComposeScriptName(kFormats[hook], GetName(), name), source);
        obtained = scripts[hook] != nullptr;
    }
    // Fails for a name that is already a state. That state keeps its scripts, and the ones
    // obtained above are just released.
    bool const added = obtained && hStates.AddEmpty(name);
    if (added) {
        AIState *state = hStates.Get(name);
        for (uint32_t hook = 0; hook < 3; ++hook)
            SetHookScript(state, hook, scripts[hook]);
    }
    for (Script *script : scripts) {
        if (script != nullptr)
            script->Release();
    }
    return added;
}

bool AIModel::AddFunction(String const &name, String const &author, String const &body)
{
    if (name.IsEmpty())
        return false;
    // New functions start without parameters; the empty brackets are part of the template text.
    String signature = name;
    signature += " ( )\n";
    String const source = BuildScriptSource(kFunctionKindLine, name, author, signature, body);
    Script *script = ObtainNewElementScript(ComposeScriptName(kFunctionScript, GetName(), name), source);
    if (script == nullptr)
        return false;
    bool const added = hFunctions.AddEmpty(name);
    if (added)
        hFunctions.Get(name)->SetScript(script);
    script->Release();
    return added;
}

bool AIModel::AddHandler(String const &name, String const &parameters, bool custom, String const &author,
                         String const &body)
{
    if (name.IsEmpty())
        return false;
    // The parameters go in as given: "onMove" with "nX, nY" becomes "onMove ( nX, nY )".
    String signature = name;
    signature += " ( ";
    signature += parameters;
    signature += " )\n";
    String const source = BuildScriptSource(kHandlerKindLine, name, author, signature, body);
    Script *script = ObtainNewElementScript(ComposeScriptName(kHandlerScript, GetName(), name), source);
    if (script == nullptr)
        return false;
    bool const added = hHandlers.AddEmpty(name);
    if (added) {
        AIHandler *handler = hHandlers.Get(name);
        handler->SetScript(script);
        // The caller decides whether the handler is custom; the name is not compared with the
        // built-in list here.
        handler->SetAsCustom(custom);
    }
    script->Release();
    return added;
}

bool AIModel::IsValidCustomHandlerName(String const &name)
{
    // True for a name outside the built-in list. Nothing else is tested, so an empty name passes
    // here and is refused only by AddHandler.
    return !IsNameIn(name, kBuiltInHandlerNames,
                     sizeof(kBuiltInHandlerNames) / sizeof(kBuiltInHandlerNames[0]));
}

bool AIModel::IsValidCustomFunctionName(String const &name)
{
    return !IsNameIn(name, kReservedFunctionNames,
                     sizeof(kReservedFunctionNames) / sizeof(kReservedFunctionNames[0]));
}

void AIModel::Optimize()
{
    // Works out the empty bits afresh from the script texts, clearing them as well as setting
    // them. They go stale when a script changes, and a stale bit would keep a script with new code
    // out of SearchReferencedScripts. Functions have no such bit.
    for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
        AIState *state = hStates.GetAt(i);
        for (uint32_t hook = 0; hook < kStateHookCount; ++hook)
            state->SetFlag(kStateHookEmptyFlags[hook], IsScriptBodyEmpty(GetHookScript(state, hook)));
    }
    for (uint32_t i = 0; i < hHandlers.GetCount(); ++i) {
        AIHandler *handler = hHandlers.GetAt(i);
        handler->SetAsEmpty(IsScriptBodyEmpty(handler->GetScript()));
    }
    // Like the empty bits, this lasts beyond memory only once the model is saved.
    iModelFlags &= ~kModelFlagNotOptimized;
}

// ---------------------------------------------------------------------------
// Duplication

String AIModel::BuildModelFilePath(String const &name)
{
    // Joins the parts as they are: only the dot before the extension is added, so the work path
    // and the folder names have to bring their own separators.
    ResourceFactory *factory = Factory();
    String path = Kernel::GetInstance()->GetWorkPath();
    path += factory->GetRootDirectory();
    path += factory->GetDirectory(kTypeAIModel);
    path += name;
    path += '.';
    path += factory->GetExtension(kTypeAIModel, 0);
    return path;
}

bool AIModel::Duplicate(String const &newName) const
{
    // Checked first, so that a bad name copies nothing.
    if (newName.IsEmpty()) {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return false;
    }
    if (!ResourceFactory::IsSafeResourceName(newName)) {
        Log::WarningF(LogCategory::kLoadSave, "Refused resource name '%s' : it leaves the resource folders",
                      newName.GetBuffer());
        return false;
    }
    // Copies the model's file, not the model in memory, so the new model has the elements that
    // were last saved.
    String const from = BuildModelFilePath(GetName());
    String const to = BuildModelFilePath(newName);
    if (from.IsEmpty() || to.IsEmpty() || !FileUtils::CopyFileA(from, to, false))
        return false;

    ResourceFactory *factory = Factory();
    ResourceRefList scripts;
    SearchReferencedResources(kTypeScript, scripts, false, false);
    Array<String> newScriptNames;
    // Script names begin with the model's name, and the rest is kept behind the new name. When
    // "Hud" becomes "Menu", the cut is 3 and "Hud_State_Idle_onEnter" turns into
    // "Menu_State_Idle_onEnter".
    uint32_t const cut = GetName().GetLength();
    for (uint32_t i = 0; i < scripts.GetCount(); ++i) {
        String const &oldName = scripts[i].GetName();
        String newScriptName = newName;
        if (oldName.GetLength() > cut)
            newScriptName += oldName.Mid(cut, oldName.GetLength() - cut);
        newScriptNames.Add(newScriptName);
        Resource *duplicate = factory->DuplicatePersistantResource(kTypeScript, oldName, newScriptName);
        if (duplicate != nullptr)
            duplicate->Release();
    }

    // Fetched only now because loading the model looks its scripts up under the new names, so the
    // copies have to exist already.
    AIModel *model = static_cast<AIModel *>(factory->GetResource(kTypeAIModel, newName, String(), false));
    if (model == nullptr)
        return false;
    for (uint32_t i = 0; i < newScriptNames.GetCount(); ++i) {
        Script *script =
            static_cast<Script *>(factory->GetResource(kTypeScript, newScriptNames[i], String(), false));
        // A script whose copy could not be made is passed over, and the rest of the new model is
        // still completed.
        if (script == nullptr)
            continue;
        // The copied text still declares its function under the old model's name, so the
        // declaration is changed before the script is saved and handed to its element.
        script->ReplaceFunctionMetatable(newName);
        script->Save(String());
        GiveScriptToMatchingElement(*model, script);
        script->Release();
    }
    model->Release();
    return true;
}

// The element of the new model whose name the script's function declares
// takes the script, when this model has that element too.
void AIModel::GiveScriptToMatchingElement(AIModel &model, Script *script) const
{
    String function;
    if (!script->FindFunctionName(function))
        return;
    // Functions are tried before handlers and handlers before state hooks, so a plain function
    // named "Idle_onLoop" is matched as a function and not as the hook of a state "Idle".
    if (HasFunction(function) && model.HasFunction(function)) {
        model.GetFunction(function)->SetScript(script);
        return;
    }
    if (HasHandler(function) && model.HasHandler(function)) {
        model.GetHandler(function)->SetScript(script);
        return;
    }
    for (uint32_t hook = 0; hook < 3; ++hook) {
        String const suffix(kStateHookSuffixes[hook]);
        if (!function.EndsBy(suffix))
            continue;
        // From "Idle_onLoop" the 7 characters of "_onLoop" are taken off, which leaves the state
        // "Idle" and hook 1.
        String const state = function.Left(function.GetLength() - suffix.GetLength());
        if (HasState(state) && model.HasState(state))
            SetHookScript(model.GetState(state), hook, script);
        // None of the three suffixes is the end of another, so once one has matched the others
        // need not be tried.
        return;
    }
}

// ---------------------------------------------------------------------------
// The current game's AI stack

void AIModel::RegisterInCurrentGame()
{
    // Without a current game there is no stack and nothing happens. The second test keeps a model
    // that is loaded again from being registered twice.
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    if (stack != nullptr && !stack->IsAIModelRegistered(this))
        stack->RegisterAIModel(this);
}

void AIModel::UnregisterFromFirstGame()
{
    GameFactory *games = Kernel::GetInstance()->GetGameFactory();
    AIStack *stack = games != nullptr ? AIStack::GetGameAIStack(games->GetGameAt(0)) : nullptr;
    if (stack != nullptr)
        stack->UnregisterAIModel(this);
}

} // namespace Tovarin::EngineCore
