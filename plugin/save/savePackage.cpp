/*
 * Exposes the saved-settings service to scripts as the functions and status constants of the
 * "save" package. A script starts an operation, then reads the result through getOperationStatus.
 * Saving and uploading first encode the environment, and the service is called only if that
 * worked. The callbacks share no state but gSave, and those that return a value also answer when
 * it is null. Each callback returns the number of results it has put in the results array.
 */
#include "plugin/save/savePackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/save/Save.h"

namespace {

using KVRX::AIVariable;

// Encodes the environment; false, with the status kErrorNotEnoughSpace, when
// it does not fit.
bool EncodeEnvironment(unsigned char const *&blob, uint32_t &size)
{
    // The callers check gSave first, as the failure path uses it without a test. The blob lies in
    // a shared buffer, so they pass it to the service straight away.
    if (Save::EncodeData(blob, size))
        return true;
    gSave->SetStatus(Save::kErrorNotEnoughSpace);
    return false;
}

int Callback_save_getSharedSave(int, AIVariable const *, AIVariable *results)
{
    // The table is made even without a service, so the script gets an empty table and not nil.
    AIVariable const table = CallEngine(&KVRX::AIEngineAPI::hashtable_newInstance, {});
    if (gSave != nullptr)
        for (Save::SharedEntry const &entry : gSave->GetSharedEntries())
            CallEngine(&KVRX::AIEngineAPI::hashtable_add,
                       {table, AIVariable(entry.sName.c_str()), entry.oValue});
    results[0] = table;
    return 1;
}

int Callback_save_downloadShared(int, AIVariable const *, AIVariable *)
{
    // The service is used on the next line, so the check has to come first. The other callbacks
    // that start an operation keep the same order.
    KESSUM_API_CHECK(gSave, "gSave", "Callback_save_downloadShared", 40);
    gSave->DownloadShared();
    return 0;
}

int Callback_save_uploadShared(int, AIVariable const *, AIVariable *)
{
    KESSUM_API_CHECK(gSave, "gSave", "Callback_save_uploadShared", 47);
    unsigned char const *blob = nullptr;
    uint32_t size = 0;
    // When the encoding fails, the service is not called and the status stays at
    // kErrorNotEnoughSpace for the script to read.
    if (EncodeEnvironment(blob, size))
        gSave->UploadShared(blob, size);
    return 0;
}

int Callback_save_getOperationStatus(int, AIVariable const *, AIVariable *results)
{
    // Without a service the answer is kError, the same value a new service starts with, so a
    // polling script needs no separate case.
    results[0] = AIVariable(gSave != nullptr ? gSave->GetStatus() : int(Save::kError));
    return 1;
}

int Callback_save_startSaving(int count, AIVariable const *arguments, AIVariable *)
{
    KESSUM_API_CHECK(gSave, "gSave", "Callback_save_startSaving", 62);
    AIVariable const argument = CallbackArguments::At(count, arguments, 0);
    // A nil argument becomes -1, which the service takes as "settings only". An argument of 3
    // saves the settings and the replay of level 3.
    int const replayIndex = argument.IsNil() ? -1 : int(argument);
    LogMessage("Saving (replay=%d)", replayIndex);
    unsigned char const *blob = nullptr;
    uint32_t size = 0;
    if (EncodeEnvironment(blob, size))
        gSave->StartSaving(blob, size, replayIndex);
    return 0;
}

int Callback_save_startLoading(int, AIVariable const *, AIVariable *)
{
    KESSUM_API_CHECK(gSave, "gSave", "Callback_save_startLoading", 74);
    LogMessage("Loading...");
    gSave->StartLoading();
    return 0;
}

int Callback_save_startDeleting(int, AIVariable const *, AIVariable *)
{
    KESSUM_API_CHECK(gSave, "gSave", "Callback_save_startDeleting", 82);
    LogMessage("Deleting...");
    gSave->StartDeleting();
    return 0;
}

// Each row gives the script name, the callback, the names of the results, the names of the
// arguments and the description. The result names have to match what the callback puts in its
// results array.
KVRX::AIFunction const kSaveFunctions[] = {
    {"getSharedSave", &Callback_save_getSharedSave, "tData", "",
     "Returns data previously downloaded from shared data storage.", nullptr},
    {"downloadShared", &Callback_save_downloadShared, "", "",
     "Starts downloading data from shared data storage. This may take a while. Non-blocking.", nullptr},
    {"uploadShared", &Callback_save_uploadShared, "", "",
     "Starts uploading the current save data to the shared data storage. This may take a while. "
     "Non-blocking.",
     nullptr},
    {"getOperationStatus", &Callback_save_getOperationStatus, "nStatus", "",
     "Status of the current non-blocking operation.", nullptr},
    {"startSaving", &Callback_save_startSaving, "", "nReplayIndex",
     "Starts the saving procedure of the current save data. The save data is everything present in the "
     "current "
     "user environment. This may take a while. Non-blocking.",
     nullptr},
    {"startLoading", &Callback_save_startLoading, "", "",
     "Starts the loading procedure into the current user environment. This may take a while. Non-blocking.",
     nullptr},
    {"startDeleting", &Callback_save_startDeleting, "", "",
     "Starts the deleting operation of the save data. This may take a while. Non-blocking.", nullptr},
};

// The values come from the Save::Status enumeration, so scripts can compare them directly with
// what getOperationStatus returns.
KVRX::AIConstant const kSaveConstants[] = {
    {"kNotFound", AIVariable(Save::kNotFound), "", nullptr},
    {"kProcessing", AIVariable(Save::kProcessing), "", nullptr},
    {"kErrorUser", AIVariable(Save::kErrorUser), "", nullptr},
    {"kError", AIVariable(Save::kError), "", nullptr},
    {"kErrorNotEnoughSpace", AIVariable(Save::kErrorNotEnoughSpace), "", nullptr},
    {"kSuccess", AIVariable(Save::kSuccess), "", nullptr},
};

} // namespace

// The tables have static storage, so the pointers handed to the base class stay valid while the
// package lives. Their sizes are taken from the arrays, and a new row needs no change here.
savePackage::savePackage()
    : ScriptPackage("save", kSaveFunctions, KESSUM_TABLE_SIZE(kSaveFunctions), kSaveConstants,
                    KESSUM_TABLE_SIZE(kSaveConstants))
{
}
