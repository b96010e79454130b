#pragma once

// The achievements service (gTrophy); it unlocks nothing yet.
class Trophy
{
public:
    virtual ~Trophy() = default;

protected:
    Trophy();
};

extern Trophy *gTrophy;
