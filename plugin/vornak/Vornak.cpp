#include "plugin/vornak/Vornak.h"

#include "plugin/core/Log.h"

Vornak *gVornak = nullptr;

Vornak::Vornak() { LogMessage("Vornak: create"); }
