#pragma once

#include "files/ResourceKind.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The resource kind of sounds, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the sounds subsystem.
class SNDSound : public ResourceKind<SNDSound, Resource::kTypeSound>
{
public:
    static constexpr char const *kClassName = "SNDSound";

    // The back end's sample number (0 until loaded) and the length in
    // seconds.
    uint32_t GetSampleID() const { return iSampleID; }
    float GetLength() const { return fLength; }
    // Set when the body is loaded into the back end.
    void SetSampleID(uint32_t id) { iSampleID = id; }
    void SetLength(float seconds) { fLength = seconds; }
    // Sounds decoded on a worker finish on demand; until the body is read
    // by the sounds subsystem there is nothing to wait for.
    bool FinishLoading() { return true; }

private:
    uint32_t iSampleID = 0;
    float fLength = 0.0f;
};

} // namespace Tovarin::EngineCore
