// The plug-in's own string pool, never reset (the player's is separate).

#include "script/plugin/KVRX.h"

#include "script/plugin/KVRXPluginStringPool.inc"
