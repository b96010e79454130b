#include "plugin/save/SaveSTEAM.h"

SaveSTEAM *SaveSTEAM::Create()
{
    SaveSTEAM *service = new SaveSTEAM();
    gSave = service;
    return service;
}
