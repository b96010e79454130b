// The test plug-in's own string pool.

#include "script/plugin/KVRX.h"

#include "script/plugin/KVRXPluginStringPool.inc"
