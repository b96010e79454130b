#pragma once

// The car world (gVornak); it holds no level or cars yet.
class Vornak
{
public:
    Vornak();
    virtual ~Vornak() = default;
};

extern Vornak *gVornak;
