/*
 * Lets scripts start and unlock achievements by passing each script call on to the shared gTrophy
 * object. The two functions that start work give no result, so a script follows that work by
 * polling getOperationStatus.
 */
#include "plugin/trophy/trophyPackage.h"

#include "plugin/core/CallbackArguments.h"
#include "plugin/core/OperationStatus.h"
#include "plugin/trophy/Trophy.h"

namespace {

using KVRX::AIVariable;

int Callback_trophy_startInit(int, AIVariable const *, AIVariable *)
{
    KESSUM_API_CHECK(gTrophy, "gTrophy", "Callback_trophy_startInit", 22);
    // A second start on an object already initialized fails this check. The null check has to come
    // first, because this one dereferences gTrophy.
    KESSUM_API_CHECK(!gTrophy->IsInited(), "!gTrophy->IsInited()", "Callback_trophy_startInit", 23);
    gTrophy->StartInit();
    return 0;
}

int Callback_trophy_getOperationStatus(int, AIVariable const *, AIVariable *results)
{
    // Without a gTrophy object the poll still gives one result, kError, so a script can ask for
    // the status at any time.
    results[0] = AIVariable(gTrophy != nullptr ? gTrophy->GetStatus() : OperationStatus::kError);
    return 1;
}

int Callback_trophy_unlock(int count, AIVariable const *arguments, AIVariable *)
{
    KESSUM_API_CHECK(gTrophy, "gTrophy", "Callback_trophy_unlock", 37);
    gTrophy->Unlock(CallbackArguments::ReadInt(count, arguments, 0));
    return 0;
}

KVRX::AIFunction const kTrophyFunctions[] = {
    {"startInit", &Callback_trophy_startInit, "", "",
     "Starts the initialization. May take a while. Non-blocking.", nullptr},
    {"getOperationStatus", &Callback_trophy_getOperationStatus, "nStatus", "",
     "Status of the current operation.", nullptr},
    {"unlock", &Callback_trophy_unlock, "", "nID",
     "Starts unlocking a trophy. May take a while. Non-blocking.", nullptr},
};

} // namespace

trophyPackage::trophyPackage()
    : ScriptPackage("trophy", kTrophyFunctions, KESSUM_TABLE_SIZE(kTrophyFunctions),
                    OperationStatus::kConstants, KESSUM_TABLE_SIZE(OperationStatus::kConstants))
{
}
