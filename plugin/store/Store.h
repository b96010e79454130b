#pragma once

// The content-pack service (gStore); it loads no packs yet.
class Store
{
public:
    virtual ~Store() = default;
    // The frame step of kessnet.update.
    virtual void Update() {}

protected:
    Store();
};

extern Store *gStore;
