/*
 * Defines the global service pointer and logs each service's creation.
 */
#include "plugin/kessnet/Kessnet.h"

#include "plugin/core/Log.h"

Kessnet *gKessnet = nullptr;

Kessnet::Kessnet() { LogMessage("Kessnet: create"); }

Kessnet::~Kessnet() = default;
