/*
 * Lets scripts start loading the content packs, poll the status and list what was loaded. Scripts
 * call loadDLC, poll getOperationStatus, then read the pack numbers with enumDLCs and turn them
 * into names with getDLCName. The work itself is done by gStore, whose frame step has to run for
 * the status to move on.
 */
#include "plugin/store/storePackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/OperationStatus.h"
#include "plugin/store/Store.h"

namespace {

using KVRX::AIVariable;

int Callback_store_enumDLCs(int count, AIVariable const *arguments, AIVariable *results)
{
    AIVariable const table = CallbackArguments::At(count, arguments, 0);
    int loaded = 0;
    if (gStore != nullptr) {
        // Without a table handle nothing is added, but the count is still returned, so a script
        // can ask for the number alone.
        for (int number : gStore->GetLoaded())
            if (table.IsHandle())
                CallEngine(&KVRX::AIEngineAPI::table_add, {table, AIVariable(number)});
        loaded = int(gStore->GetLoaded().size());
    }
    results[0] = AIVariable(loaded);
    return 1;
}

int Callback_store_getDLCName(int count, AIVariable const *arguments, AIVariable *results)
{
    // The name is made from the number alone, so this needs no service and does not tell whether
    // the pack is loaded. The temporary string ends with this statement, hence the copy.
    results[0] = CopyStringToPool(Store::GetDLCName(CallbackArguments::ReadInt(count, arguments, 0)).c_str());
    return 1;
}

int Callback_store_getOperationStatus(int, AIVariable const *, AIVariable *results)
{
    results[0] = AIVariable(gStore != nullptr ? gStore->GetStatus() : OperationStatus::kError);
    return 1;
}

int Callback_store_loadDLC(int, AIVariable const *, AIVariable *)
{
    KESSUM_API_CHECK(gStore, "gStore", "Callback_store_loadDLC", 45);
    gStore->LoadDLCs();
    return 0;
}

// The result and argument names in each row describe what its callback writes and reads, so change
// them together.
KVRX::AIFunction const kStoreFunctions[] = {
    {"enumDLCs", &Callback_store_enumDLCs, "nCount", "tIDs",
     "Fills the table with IDs of successfully loaded DLCs. Returns number of loaded DLCs. The DLC is loaded "
     "as an "
     "KPX pack.",
     nullptr},
    {"getDLCName", &Callback_store_getDLCName, "sName", "nID",
     "Returns name of the KPX DLC file loaded for the given DLC ID.", nullptr},
    {"getOperationStatus", &Callback_store_getOperationStatus, "nStatus", "",
     "Status of the current operation.", nullptr},
    {"loadDLC", &Callback_store_loadDLC, "", "", "Starts loading DLCs. This may take a while. Non-blocking.",
     nullptr},
};

} // namespace

storePackage::storePackage()
    : ScriptPackage("store", kStoreFunctions, KESSUM_TABLE_SIZE(kStoreFunctions), OperationStatus::kConstants,
                    KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
