#include "plugin/net/Net.h"

#include "plugin/core/Log.h"

Net *gNet = nullptr;

Net::Net() { LogMessage("Net: create"); }

Net *Net::Create()
{
    gNet = new Net();
    return gNet;
}

void Net::Destroy()
{
    if (gNet == nullptr)
        return;
    gNet->Shutdown();
    LogMessage("Net: destroy");
    delete gNet;
    gNet = nullptr;
}

void Net::Shutdown() {}

void Net::Update() {}
