/*
 * Holds pointers to the caller's static tables, without copying them, and reports how many entries
 * each has.
 */
#include "plugin/core/ScriptPackage.h"

ScriptPackage::ScriptPackage(char const *name, KVRX::AIFunction const *functions, unsigned int functionCount,
                             KVRX::AIConstant const *constants, unsigned int constantCount)
    : pName(name), pFunctions(functions), iFunctionCount(functionCount), pConstants(constants),
      iConstantCount(constantCount)
{
}

unsigned int ScriptPackage::GetFunctionCount()
{
    // The count is tested first, so a table of size 0 is never read.
    return iFunctionCount == 0 || pFunctions[0].pName == nullptr ? 0 : iFunctionCount;
}

unsigned int ScriptPackage::GetConstantCount()
{
    return iConstantCount == 0 || pConstants[0].pName == nullptr ? 0 : iConstantCount;
}
