#pragma once

// Content packs found beside the game.

#include "plugin/store/Store.h"

class StoreWin32 : public Store
{
public:
    StoreWin32() = default;
};
