#pragma once

// The room matching service (gMatching). Without a host it holds no rooms
// yet and does nothing.
class Matching
{
public:
    virtual ~Matching() = default;
    // Leaves any room before the service is deleted.
    virtual void Shutdown() {}
    // The frame step of kessnet.update.
    virtual void Update() {}
    // A block the platform queued for the service.
    virtual void OnPlatformData(void const *, int) {}

protected:
    Matching();
};

extern Matching *gMatching;
