/*
 * Builds the engine's table of native API functions at compile time and uses it to fill API
 * objects by id. One list file is expanded first into table rows and later into a count of the
 * rows that have a callback, and static assertions hold both against the declared totals. A sorted
 * index over the table serves FindFunction, which RegisterCallback uses to turn an id into the
 * member to write. RegisterEngineCallbacks walks the same table and passes the callbacks to
 * whichever object it is given.
 */
#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

using Function = AINativeAPI::Function;

// Each line of the list becomes one row pairing a pointer to the member with the engine's
// callback. A null callback marks a function the engine does not implement, and both the
// constructor and RegisterEngineCallbacks test for it.
constexpr Function kFunctions[] = {
#define KVRX_API_FUNCTION(package, function, id)                                                             \
    {#package, #function, id, &KVRX::AIEngineAPI::package##_##function, &AINativeAPI::package##_##function},
#define KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK(package, function, id)                                     \
    {#package, #function, id, &KVRX::AIEngineAPI::package##_##function, nullptr},
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK
#undef KVRX_API_FUNCTION
};

// The index arrays and the loops over them are sized by kFunctionCount, so a list of another
// length must not compile.
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == KVRX::AIEngineAPI::kFunctionCount);

// Table positions sorted by id: registration runs at every AI stack set-up
// (1,605 calls each time), so ids are found by binary search.
struct IdIndex
{
    unsigned int aIDs[KVRX::AIEngineAPI::kFunctionCount];
    unsigned short aPositions[KVRX::AIEngineAPI::kFunctionCount];
};

// Sorts positions instead of rows, so kFunctions keeps its member order. Ids 30, 10, 20 at
// positions 0, 1, 2 give aIDs 10, 20, 30 and aPositions 1, 2, 0.
constexpr IdIndex BuildIdIndex()
{
    IdIndex index{};
    unsigned short order[KVRX::AIEngineAPI::kFunctionCount] = {};
    for (unsigned int i = 0; i < KVRX::AIEngineAPI::kFunctionCount; ++i)
        order[i] = static_cast<unsigned short>(i);
    std::sort(order, order + KVRX::AIEngineAPI::kFunctionCount,
              [](unsigned short a, unsigned short b) { return kFunctions[a].iID < kFunctions[b].iID; });
    for (unsigned int i = 0; i < KVRX::AIEngineAPI::kFunctionCount; ++i) {
        index.aIDs[i] = kFunctions[order[i]].iID;
        index.aPositions[i] = order[i];
    }
    return index;
}

constexpr IdIndex kIdIndex = BuildIdIndex();

// Equal ids are neighbours once sorted, so comparing each with the one before it finds every
// duplicate.
constexpr bool IdsAreDistinct()
{
    for (unsigned int i = 1; i < KVRX::AIEngineAPI::kFunctionCount; ++i)
        if (kIdIndex.aIDs[i - 1] == kIdIndex.aIDs[i])
            return false;
    return true;
}

static_assert(IdsAreDistinct(), "two engine API functions share an id");

// Expands to 0 +1 +1 and so on, with one +1 for each function that has an engine callback.
constexpr unsigned int kEngineCallbackLines = 0
#define KVRX_API_FUNCTION(package, function, id) +1
#define KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK(package, function, id)
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK
#undef KVRX_API_FUNCTION
    ;

static_assert(kEngineCallbackLines == AINativeAPI::kEngineCallbackCount);

} // namespace

AINativeAPI::AINativeAPI()
{
    // Only members without an engine callback are set here; the others get theirs through
    // RegisterCallback.
    for (Function const &function : kFunctions)
        if (function.pEngineCallback == nullptr)
            this->*function.pMember = &NoResults;
}

void AINativeAPI::RegisterCallback(unsigned int id, KVRX::AICallback callback)
{
    if (Function const *function = FindFunction(id))
        this->*function->pMember = callback;
}

bool AINativeAPI::RegisterEngineCallbacks(KVRX::AIEngineAPI *api)
{
    int calls = 0;
    for (Function const &function : kFunctions) {
        if (function.pEngineCallback == nullptr)
            continue;
        api->RegisterCallback(function.iID, function.pEngineCallback);
        ++calls;
    }
    Log::MessageF(LogCategory::kDebug, "Registered %d native API functions", calls);
    return true;
}

AINativeAPI::Function const &AINativeAPI::GetFunctionAt(unsigned int index)
{
    // An index past the end gives the first row, so the reference is always to a real entry.
    return kFunctions[index < kFunctionCount ? index : 0];
}

AINativeAPI::Function const *AINativeAPI::FindFunction(unsigned int id)
{
    unsigned int const *end = kIdIndex.aIDs + kFunctionCount;
    unsigned int const *found = std::lower_bound(kIdIndex.aIDs, end, id);
    // The search stops at the first id not below the one sought: among 10, 20, 30, looking for 25
    // stops at 30 and is rejected. The end test must come first, since end cannot be read.
    if (found == end || *found != id)
        return nullptr;
    return &kFunctions[kIdIndex.aPositions[found - kIdIndex.aIDs]];
}

int AINativeAPI::NoResults(int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; }

} // namespace Tovarin::EngineCore
