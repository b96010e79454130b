#include "plugin/store/StoreWin32.h"
