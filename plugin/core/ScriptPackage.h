#pragma once

// A script package of the plug-in: a name and two static tables, one entry
// per script function and one per constant. A table whose first entry has
// no name counts as empty.

#include "script/plugin/KVRX.h"

class ScriptPackage : public KVRX::AIPackage
{
public:
    ScriptPackage(char const *name, KVRX::AIFunction const *functions, unsigned int functionCount,
                  KVRX::AIConstant const *constants, unsigned int constantCount);

    char const *GetName() override { return pName; }
    unsigned int GetFunctionCount() override;
    unsigned int GetConstantCount() override;
    // The index is not checked: the engine asks only below the count.
    KVRX::AIFunction const *GetFunctionAt(unsigned int index) override { return &pFunctions[index]; }
    KVRX::AIConstant const *GetConstantAt(unsigned int index) override { return &pConstants[index]; }

private:
    char const *pName;
    KVRX::AIFunction const *pFunctions;
    unsigned int iFunctionCount;
    KVRX::AIConstant const *pConstants;
    unsigned int iConstantCount;
};

// The sizes of a package's static tables.
#define KESSUM_TABLE_SIZE(table) static_cast<unsigned int>(sizeof(table) / sizeof((table)[0]))

// The entry of a package without functions or without constants.
#define KESSUM_EMPTY_FUNCTIONS                                                                               \
    {                                                                                                        \
        nullptr, nullptr, "", "", "", nullptr                                                                \
    }
#define KESSUM_EMPTY_CONSTANTS                                                                               \
    {                                                                                                        \
        nullptr, KVRX::AIVariable(), "", nullptr                                                             \
    }
