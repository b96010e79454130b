/*
 * Builds the plug-in object the engine talks to and runs the game services behind it. The
 * constructor makes the packages the engine fetches by index, and they live as long as the object.
 * The services follow engine events instead: one event creates them, another destroys them, and
 * null global pointers mark them as not running. Teardown reverses the order of creation, except
 * that gThreadJobs, created first, also goes first.
 */
#include "plugin/Kessum.h"

#include "plugin/core/Log.h"
#include "plugin/jobs/ThreadJobs.h"
#include "plugin/kessnet/KessnetSTEAM.h"
#include "plugin/kessnet/kessnetPackage.h"
#include "plugin/matching/MatchingSTEAM.h"
#include "plugin/matching/matchingPackage.h"
#include "plugin/net/Net.h"
#include "plugin/net/netPackage.h"
#include "plugin/ranking/RankingSTEAM.h"
#include "plugin/ranking/rankingPackage.h"
#include "plugin/save/SaveSTEAM.h"
#include "plugin/save/savePackage.h"
#include "plugin/store/StoreWin32.h"
#include "plugin/store/storePackage.h"
#include "plugin/trophy/TrophySTEAM.h"
#include "plugin/trophy/trophyPackage.h"
#include "plugin/vornak/Vornak.h"
#include "plugin/vornak/vornakPackage.h"

#include <cstring>

// Initialised with a constant, so it is set before any constructor runs at load and cannot
// overwrite the pointer stored by the __AIEngineAPI constructor.
KVRX::AIEngineAPI *KVRX::__pKVRXEAPIMI = nullptr;

Kessum::__AIEngineAPI::__AIEngineAPI() { KVRX::__pKVRXEAPIMI = this; }

void Kessum::__AIEngineAPI::RegisterCallback(unsigned int id, KVRX::AICallback callback)
{
#include "script/plugin/KVRXRegisterCallback.inc"
}

Kessum &Kessum::GetInstance()
{
    static Kessum instance;
    return instance;
}

Kessum::Kessum()
{
    SetWindowThread();
    // The position in the array is the index the engine asks for, so reordering these lines
    // changes which package it gets.
    aPackages[0] = new vornakPackage();
    aPackages[1] = new rankingPackage();
    aPackages[2] = new trophyPackage();
    aPackages[3] = new storePackage();
    aPackages[4] = new savePackage();
    aPackages[5] = new matchingPackage();
    aPackages[6] = new kessnetPackage();
    aPackages[7] = new netPackage();
}

Kessum::~Kessum()
{
    for (KVRX::AIPackage *&package : aPackages) {
        delete package;
        package = nullptr;
    }
}

void Kessum::SetContentsDirectory(char const *directory)
{
    // A null directory is stored as an empty path.
    snprintf(aContentsDirectory, sizeof(aContentsDirectory), "%s", directory != nullptr ? directory : "");
}

KVRX::AIPackage *Kessum::GetAIPackageAt(unsigned int index)
{
    return index < kPackageCount ? aPackages[index] : nullptr;
}

// Other event codes are ignored, and the arguments are never read.
void Kessum::OnEngineEvent(unsigned int code, unsigned int, KVRX::AIVariable const *)
{
    if (code == kEventGameStarted)
        CreateServices();
    else if (code == kEventGameStopping)
        DestroyServices();
}

void Kessum::CreateServices()
{
    // The engine starts games on its window thread: the only thread that may
    // call it.
    SetWindowThread();
    // A second start while the services run keeps them rather than leaking
    // a second set.
    if (gThreadJobs != nullptr || gKessnet != nullptr)
        return;
    ThreadJobs::Create();
    gKessnet = new KessnetSTEAM();
    Net::Create();
    MatchingSTEAM::Create();
    SaveSTEAM::Create();
    gStore = new StoreWin32();
    gTrophy = new TrophySTEAM();
    gRanking = new RankingSTEAM();
    gVornak = new Vornak();
    // Runs last, once the other services have been created.
    gKessnet->Init();
}

namespace {

// Takes the pointer by reference so that the global itself becomes null, which is what lets
// CreateServices build a new set later. A null service is skipped without a log line.
template <class Service> void DeleteService(Service *&service, char const *line)
{
    if (service == nullptr)
        return;
    LogMessage("%s", line);
    delete service;
    service = nullptr;
}

} // namespace

void Kessum::DestroyServices()
{
    // Stopped, closed and deleted before any other service goes away; clearing the pointer also
    // lets the next start pass its check.
    if (gThreadJobs != nullptr) {
        gThreadJobs->Stop();
        LogMessage("ThreadJobs: destroy");
        gThreadJobs->Close();
        delete gThreadJobs;
        gThreadJobs = nullptr;
    }
    DeleteService(gVornak, "Vornak: destroy");
    DeleteService(gRanking, "Ranking: destroy");
    DeleteService(gTrophy, "Trophy: destroy");
    DeleteService(gStore, "Store: destroy");
    DeleteService(gSave, "Save: destroy");
    // Shutdown needs the live object, so it comes before the delete and has its own null check.
    if (gMatching != nullptr)
        gMatching->Shutdown();
    DeleteService(gMatching, "Matching: destroy");
    Net::Destroy();
    DeleteService(gKessnet, "Kessnet: destroy");
}
