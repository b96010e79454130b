#include "plugin/trophy/TrophySTEAM.h"
