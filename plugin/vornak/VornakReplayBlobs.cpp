/*
 * Forwards encoding and decoding to the replay store, and finds a level's slot count by probing
 * upward from 0 until GetSlot returns null.
 */
#include "plugin/vornak/VornakReplayBlobs.h"

int VornakReplayBlobs::GetSlotCount(int level)
{
    int slots = 0;
    while (m_store.GetSlot(level, slots) != nullptr)
        ++slots;
    return slots;
}

unsigned char const *VornakReplayBlobs::EncodeLevel(int level)
{
    size_t size = 0;
    return m_store.EncodeData(level, size);
}

void VornakReplayBlobs::DecodeIntoSlot(int level, int slot, unsigned char const *blob, uint32_t ownerID)
{
    m_store.DecodeData(level, slot, blob, kBlobSize, ownerID);
}
