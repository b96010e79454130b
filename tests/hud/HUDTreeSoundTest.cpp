// HUD sounds on a sound device whose back end keeps each channel's state,
// and offscreen outputs over render maps loaded from a folder.
#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "devices/ChannelRecordingBackend.h"
#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXRenderMap.h"
#include "hud/HUDElement.h"
#include "hud/HUDOutput.h"
#include "hud/HUDTree.h"

#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// The devices tests' channel recorder, which also notes each play's
// priority and whether every play was a plain HUD one.
class ChannelRecordingBackend : public DevicesTest::ChannelRecordingBackend
{
public:
    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().bSuspendSupported = true;
        return true;
    }
    int PlaySound(SNDSound *sound, float volume, bool loop, float priority, float progress, bool reverb,
                  float const *position, float const *velocity, float rolloff,
                  float referenceDistance) override
    {
        aPriorities.push_back(priority);
        // HUD sounds start at the beginning, dry, everywhere at full level.
        bPlainPlays = bPlainPlays && progress == 0.0f && !reverb && position == nullptr &&
                      velocity == nullptr && rolloff == 0.0f && referenceDistance == 1.0f;
        return DevicesTest::ChannelRecordingBackend::PlaySound(
            sound, volume, loop, priority, progress, reverb, position, velocity, rolloff, referenceDistance);
    }
    float GetChannelPlaybackProgress(int) override { return 0.75f; }
    void SetChannelLooping(int slot, bool loop) override { aChannels[slot].loop = loop; }

    std::vector<float> aPriorities;
    bool bPlainPlays = true;
};

class HUDSoundTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        pDevice = kernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(pDevice->Init());
        ASSERT_TRUE(SoundBank::Create(&pBank));
        for (SNDSound *&sound : aSounds)
            ASSERT_TRUE(SNDSound::Create(&sound));
        pBank->SetSound(0, aSounds[0]);
        pBank->SetSound(1, aSounds[1]);
        ASSERT_NE(Memory::New(pTree), nullptr);
        pTree->SetSoundBank(pBank);
    }
    void TearDown() override
    {
        pTree->Release();
        EXPECT_EQ(pBank->GetRefCount(), 1u);
        pBank->Release();
        for (SNDSound *sound : aSounds)
            sound->Release();
        pDevice->Shutdown();
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        KernelFixture::TearDown();
    }
    ChannelRecordingBackend::Channel &Channel(int slot) { return oBackend.aChannels[slot]; }
    float Volume(int slot) { return Channel(slot).volumes.back(); }

    ChannelRecordingBackend oBackend;
    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    SNDSound *aSounds[2] = {};
    HUDTree *pTree = nullptr;
};

} // namespace

// A 1 s pause fade from 0.8 lowers the volume by 0.8 a second (0.2 each
// quarter second) and pauses the channel when it reaches 0; a fading
// resume then starts from 0 and climbs back to 0.8.
TEST_F(HUDSoundTest, PauseAndResumeFadesWorkedByHand)
{
    pTree->PlayASound(0, 0.8f, false, 0.0f);
    ASSERT_TRUE(pTree->IsSoundPlaying(0));
    EXPECT_EQ(oBackend.aPriorities, std::vector<float>{0.5f});
    EXPECT_TRUE(oBackend.bPlainPlays);
    EXPECT_FLOAT_EQ(Volume(0), 0.8f);
    pTree->PauseSound(0, 1.0f);
    float const fallen[] = {0.6f, 0.4f, 0.2f};
    for (float expected : fallen) {
        pTree->RunOneFrame(0.25f);
        EXPECT_NEAR(Volume(0), expected, 1e-6f);
        EXPECT_FALSE(Channel(0).paused);
    }
    pTree->RunOneFrame(0.25f);
    EXPECT_NEAR(Volume(0), 0.0f, 1e-6f);
    EXPECT_TRUE(Channel(0).paused);
    EXPECT_TRUE(pTree->IsSoundPaused(0));
    EXPECT_TRUE(pTree->IsSoundPlaying(0));

    pTree->ResumeSound(0, 2.0f);
    EXPECT_FALSE(Channel(0).paused);
    EXPECT_NEAR(Volume(0), 0.0f, 1e-6f);
    float const risen[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (float expected : risen) {
        pTree->RunOneFrame(0.5f);
        EXPECT_NEAR(Volume(0), expected, 1e-6f);
    }
    size_t const settled = Channel(0).volumes.size();
    pTree->RunOneFrame(0.5f);
    EXPECT_EQ(Channel(0).volumes.size(), settled);
}

// A play of a playing sound changes nothing; a play during a fade-out to a
// stop cancels the stop and fades back up to the new volume.
TEST_F(HUDSoundTest, PlayingDuringAFadeOutCancelsIt)
{
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    size_t const calls = Channel(0).volumes.size();
    pTree->PlayASound(0, 0.3f, true, 0.0f);
    EXPECT_EQ(Channel(0).volumes.size(), calls);
    EXPECT_FALSE(Channel(0).loop);

    pTree->StopSound(0, 1.0f);
    pTree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(0), 0.5f, 1e-6f);
    pTree->PlayASound(0, 0.9f, true, 1.0f);
    EXPECT_TRUE(Channel(0).loop);
    // From 0.5 to 0.9 over 1 s: 0.4 a second.
    pTree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(0), 0.7f, 1e-6f);
    pTree->RunOneFrame(0.5f);
    EXPECT_NEAR(Volume(0), 0.9f, 1e-6f);
    EXPECT_TRUE(Channel(0).playing);
    EXPECT_TRUE(pTree->IsSoundPlaying(0));

    // A fade-in play starts silent.
    pTree->PlayASound(1, 0.6f, false, 3.0f);
    EXPECT_EQ(Channel(1).volumes.front(), 0.0f);
    pTree->RunOneFrame(1.0f);
    EXPECT_NEAR(Volume(1), 0.2f, 1e-6f);
}

// A sound that ends by itself frees its slot at the next frame; a stop
// fade ends in a stop.
TEST_F(HUDSoundTest, SlotsOfEndedSoundsFreeTheNextFrame)
{
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    pTree->PlayASound(1, 1.0f, false, 0.0f);
    EXPECT_NEAR(pTree->GetSoundPlaybackProgress(1), 0.75f, 1e-6f);
    Channel(0).playing = false;
    EXPECT_TRUE(pTree->IsSoundPlaying(0));
    pTree->RunOneFrame(0.1f);
    EXPECT_FALSE(pTree->IsSoundPlaying(0));
    EXPECT_EQ(pTree->GetSoundPlaybackProgress(0), 0.0f);

    pTree->StopSound(1, 0.2f);
    pTree->RunOneFrame(0.1f);
    EXPECT_TRUE(Channel(1).playing);
    pTree->RunOneFrame(0.1f);
    EXPECT_FALSE(Channel(1).playing);
    EXPECT_FALSE(pTree->IsSoundPlaying(1));
}

// StopAllSounds(0) forgets every slot; with a fade the slots stay until
// their fades end in stops.
TEST_F(HUDSoundTest, StoppingAllSoundsAtOnceOrFading)
{
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    pTree->PlayASound(1, 1.0f, false, 0.0f);
    pTree->StopAllSounds(2.0f);
    EXPECT_EQ(pTree->GetSoundSlotCount(), 2u);
    pTree->RunOneFrame(1.0f);
    EXPECT_NEAR(Volume(0), 0.5f, 1e-6f);
    EXPECT_NEAR(Volume(1), 0.5f, 1e-6f);
    pTree->RunOneFrame(1.0f);
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_FALSE(Channel(1).playing);

    pTree->PlayASound(0, 1.0f, false, 0.0f);
    pTree->StopAllSounds(0.0f);
    EXPECT_EQ(pTree->GetSoundSlotCount(), 0u);
    EXPECT_FALSE(Channel(0).playing);
}

// Changing the bank resets every slot, even when the device is suspended
// and cannot stop the channels: the next play starts anew, and the old
// bank's looping channel stops as the device resumes instead of playing on
// out of reach.
TEST_F(HUDSoundTest, ChangingTheBankResetsEverySlot)
{
    SoundBank *other = nullptr;
    ASSERT_TRUE(SoundBank::Create(&other));
    other->SetSound(0, aSounds[1]);
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    pTree->SetSoundBank(other);
    EXPECT_EQ(pTree->GetSoundSlotCount(), 0u);
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_EQ(other->GetRefCount(), 2u);

    pTree->PlayASound(0, 1.0f, true, 0.0f);
    pDevice->Suspend(true);
    pTree->SetSoundBank(pBank);
    EXPECT_TRUE(Channel(0).playing);
    pDevice->Suspend(false);
    EXPECT_FALSE(Channel(0).playing);
    EXPECT_EQ(pTree->GetSoundSlotCount(), 0u);
    EXPECT_FALSE(pTree->IsSoundPlaying(0));
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    EXPECT_TRUE(pTree->IsSoundPlaying(0));
    EXPECT_EQ(oBackend.aPriorities.size(), 3u);
    EXPECT_EQ(other->GetRefCount(), 1u);
    other->Release();
}

// A bank that also holds the largest id still plays its other sounds; that
// id itself lies at the limit, so no slot table of 2^32 entries is made.
TEST_F(HUDSoundTest, ABankHoldingTheLargestIDPlaysItsOtherSounds)
{
    pBank->SetSound(0xFFFFFFFFu, aSounds[1]);
    pTree->PlayASound(0, 1.0f, false, 0.0f);
    EXPECT_TRUE(pTree->IsSoundPlaying(0));
    EXPECT_TRUE(Channel(0).playing);
    pTree->PlayASound(0xFFFFFFFFu, 1.0f, false, 0.0f);
    EXPECT_FALSE(pTree->IsSoundPlaying(0xFFFFFFFFu));
    EXPECT_EQ(pTree->GetSoundSlotCount(), 1u);
    pBank->SetSound(0xFFFFFFFFu, nullptr);
}

// Without a bank, beyond it, or on an empty slot nothing happens; volumes
// set at once or with a fade keep their nominal value for resuming.
TEST_F(HUDSoundTest, OperationsOutsideTheBankOrOnIdleSlotsDoNothing)
{
    pTree->PlayASound(2, 1.0f, false, 0.0f);
    pTree->PauseSound(0, 0.0f);
    pTree->SetSoundVolume(0, 0.5f, 0.0f);
    EXPECT_TRUE(oBackend.aPriorities.empty());
    EXPECT_FALSE(pTree->IsSoundPaused(5));

    pTree->PlayASound(1, 1.0f, false, 0.0f);
    pTree->SetSoundVolume(1, 0.4f, 0.0f);
    EXPECT_FLOAT_EQ(Volume(0), 0.4f);
    pTree->SetSoundVolume(1, 0.8f, 2.0f);
    pTree->RunOneFrame(1.0f);
    EXPECT_NEAR(Volume(0), 0.6f, 1e-6f);
    pTree->PauseSound(1, 0.0f);
    EXPECT_TRUE(Channel(0).paused);
    pTree->ResumeSound(1, 0.0f);
    EXPECT_FALSE(Channel(0).paused);
    EXPECT_FLOAT_EQ(Volume(0), 0.8f);
    // Playing a paused sound resumes it at the new volume at once.
    pTree->PauseSound(1, 0.0f);
    pTree->PlayASound(1, 0.3f, true, 0.0f);
    EXPECT_FALSE(Channel(0).paused);
    EXPECT_TRUE(Channel(0).loop);
    EXPECT_FLOAT_EQ(Volume(0), 0.3f);
    EXPECT_EQ(oBackend.aPriorities.size(), 1u);

    pTree->SetSoundBank(nullptr);
    EXPECT_FALSE(Channel(0).playing);
    pTree->PlayASound(1, 1.0f, false, 0.0f);
    EXPECT_EQ(oBackend.aPriorities.size(), 1u);
    pTree->SetSoundBank(pBank);
}

// ---------------------------------------------------------------------------
// Offscreen outputs

namespace {

class HUDOutputTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        std::string map(4, '\0');
        uint32_t const three = 3;
        std::memcpy(map.data(), &three, 4);
        map += "NcX";
        map += std::string(13, '\0');
        oFolder.Put("Resources/RenderMaps/Screen.rmp", map);
        oFolder.Put("Resources/RenderMaps/Mirror.rmp", map);
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
        ASSERT_NE(Memory::New(pTree), nullptr);
    }
    void TearDown() override
    {
        pTree->Release();
        KernelFixture::TearDown();
    }
    bool IsTopLevel(HUDElement *element)
    {
        for (uint32_t i = 0; i < pTree->GetTopLevelElementCount(); ++i)
            if (pTree->GetTopLevelElementAt(i) == element)
                return true;
        return false;
    }

    TestSupport::TempFolder oFolder;
    HUDTree *pTree = nullptr;
};

} // namespace

TEST_F(HUDOutputTest, RoutingAndUnroutingComponents)
{
    HUDElement *container = pTree->CreateElement(HUDElement::kTypeContainer);
    HUDElement *child = pTree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *label = pTree->CreateElement(HUDElement::kTypeLabel);
    container->ContainerAddChild(child);
    ASSERT_EQ(child->GetParent(), container);

    // A component inside a container cannot be routed.
    EXPECT_FALSE(pTree->SetElementOffscreenOutput(child, String("Screen")));
    EXPECT_EQ(pTree->GetOffscreenOutputCount(), 0u);

    EXPECT_TRUE(pTree->SetElementOffscreenOutput(label, String("Screen")));
    EXPECT_FALSE(IsTopLevel(label));
    HUDOutput *output = pTree->GetOffscreenOutput(String("Screen"));
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->IsEnabled());
    ASSERT_NE(output->pRenderMap, nullptr);
    EXPECT_STREQ(output->pRenderMap->GetName().GetBuffer(), "Screen");
    EXPECT_EQ(output->pRenderMap->GetRefCount(), 1u);
    // The same output twice fails.
    EXPECT_FALSE(pTree->SetElementOffscreenOutput(label, String("Screen")));
    // A routed component stays out of containers: it would be drawn twice
    // and could not be un-routed.
    container->ContainerAddChild(label);
    EXPECT_EQ(label->GetParent(), nullptr);
    EXPECT_EQ(container->ContainerGetChildCount(), 1u);
    EXPECT_EQ(CountLines('W', 0, "Trying to add an element routed to an offscreen output to a container"), 1);

    // A missing render map makes no output and the component stays.
    EXPECT_FALSE(pTree->SetElementOffscreenOutput(container, String("Nowhere")));
    EXPECT_EQ(CountLines('W', 3, "Could not load resource 'Nowhere'"), 1);
    EXPECT_TRUE(IsTopLevel(container));
    EXPECT_EQ(pTree->GetOffscreenOutputCount(), 1u);

    EXPECT_TRUE(pTree->EnableOffscreenOutput(String("Screen"), false));
    EXPECT_FALSE(pTree->IsOffscreenOutputEnabled(String("Screen")));
    EXPECT_FALSE(pTree->EnableOffscreenOutput(String("Nowhere"), true));

    // Un-routing the last component destroys the output; an output made
    // explicitly and never used stays.
    ASSERT_NE(pTree->CreateOffscreenOutput(String("Mirror")), nullptr);
    EXPECT_TRUE(pTree->SetElementOffscreenOutput(label, String()));
    EXPECT_TRUE(IsTopLevel(label));
    EXPECT_EQ(pTree->GetOffscreenOutput(String("Screen")), nullptr);
    EXPECT_FALSE(pTree->SetElementOffscreenOutput(label, String()));
    EXPECT_NE(pTree->GetOffscreenOutput(String("Mirror")), nullptr);
    EXPECT_EQ(pTree->GetOffscreenOutputCount(), 1u);
}

// Destroying a routed component un-routes it from every output it was
// routed to; destroying an output returns its components to the top level.
TEST_F(HUDOutputTest, DestroyingRoutedComponentsAndOutputs)
{
    HUDElement *a = pTree->CreateElement(HUDElement::kTypeLabel);
    HUDElement *b = pTree->CreateElement(HUDElement::kTypeLabel);
    EXPECT_TRUE(pTree->SetElementOffscreenOutput(a, String("Screen")));
    EXPECT_TRUE(pTree->SetElementOffscreenOutput(a, String("Mirror")));
    EXPECT_TRUE(pTree->SetElementOffscreenOutput(b, String("Mirror")));
    pTree->DestroyElement(a);
    EXPECT_EQ(pTree->GetOffscreenOutput(String("Screen")), nullptr);
    HUDOutput *mirror = pTree->GetOffscreenOutput(String("Mirror"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->aElements.GetCount(), 1u);
    EXPECT_EQ(mirror->aElements[0], b);

    GFXRenderMap *map = mirror->pRenderMap;
    map->AddRef();
    pTree->DestroyOffscreenOutput(String("Mirror"));
    EXPECT_TRUE(IsTopLevel(b));
    EXPECT_EQ(map->GetRefCount(), 1u);
    map->Release();

    EXPECT_TRUE(pTree->SetElementOffscreenOutput(b, String("Screen")));
    pTree->Reset();
    EXPECT_EQ(pTree->GetOffscreenOutputCount(), 0u);
    EXPECT_EQ(pTree->GetElementCount(), 0u);
}

// Components routed to one output, destroyed from the middle of its list
// outwards, and components no output holds destroyed beside them: each
// leaves the output without a walk of it. A list of the output's components
// in one array moved half of those left for each (n^2 / 4 in all: 4,000,000
// at n = 4,000). Now each destroyed component leaves four tables kept in
// blocks of 64 (the tree's components and routed ones, and the output's
// two), moving at most 63 entries in each and 32 more where two blocks join,
// and the top-level list it passes through: within 500 moves and steps a
// component at n = 4,000 and 16,000 alike.
TEST_F(HUDOutputTest, RoutedComponentsLeaveTheirOutputWithoutAWalk)
{
    for (uint32_t n : {4000u, 16000u}) {
        SCOPED_TRACE(n);
        std::vector<HUDElement *> routed(n);
        std::vector<HUDElement *> others(n);
        for (uint32_t i = 0; i < n; ++i) {
            routed[i] = pTree->CreateElement(HUDElement::kTypeLabel);
            ASSERT_TRUE(pTree->SetElementOffscreenOutput(routed[i], String("Screen")));
            others[i] = pTree->CreateElement(HUDElement::kTypeLabel);
        }
        HUDOutput *output = pTree->GetOffscreenOutput(String("Screen"));
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(output->aElements.GetCount(), n);
        // Middle first: n / 2, n / 2 - 1, n / 2 + 1, n / 2 - 2, ...
        std::vector<uint32_t> order;
        for (uint32_t k = 0; k < n / 2; ++k) {
            order.push_back(n / 2 + k);
            order.push_back(n / 2 - 1 - k);
        }
        auto work = [] { return ArrayWork::Get() + LiveSlotRanks::GetLookupSteps(); };
        uint64_t const before = work();
        for (uint32_t step = 0; step < n; ++step) {
            pTree->DestroyElement(others[step]);
            pTree->DestroyElement(routed[order[step]]);
            if (step % 997 == 0 && step + 1 < n) {
                // The output still lists the others in routing order.
                HUDOutput *left = pTree->GetOffscreenOutput(String("Screen"));
                ASSERT_EQ(left->aElements.GetCount(), n - 1 - step);
                uint32_t const low = n / 2 - 1 - step / 2;
                EXPECT_EQ(left->aElements[0], routed[0]);
                if (low > 0) {
                    EXPECT_EQ(left->aElements[low - 1], routed[low - 1]);
                }
                EXPECT_EQ(left->aElements[left->aElements.GetCount() - 1], routed[n - 1]);
            }
        }
        EXPECT_LE(work() - before, 500u * n);
        EXPECT_EQ(pTree->GetOffscreenOutput(String("Screen")), nullptr);
        EXPECT_EQ(pTree->GetElementCount(), 0u);
    }
}

// An output's list of components emptied at once takes new ones in the
// order they come, as a new list would.
TEST_F(HUDOutputTest, AnEmptiedListOfRoutedComponentsStartsAgain)
{
    HUDRoutedElements list;
    std::vector<HUDElement *> made(3);
    for (HUDElement *&element : made) {
        element = pTree->CreateElement(HUDElement::kTypeLabel);
        ASSERT_TRUE(list.Add(element));
    }
    EXPECT_FALSE(list.Add(made[1]));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.Contains(made[0]));
    EXPECT_FALSE(list.Remove(made[2]));
    ASSERT_TRUE(list.Add(made[2]));
    ASSERT_TRUE(list.Add(made[0]));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0], made[2]);
    EXPECT_EQ(list[1], made[0]);
    EXPECT_TRUE(list.Remove(made[2]));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], made[0]);
}

// Routing without memory, failing at each allocation in turn: a route that
// is refused leaves the component at the top level and in no output, and
// one that is made can be undone; the 64 routed before keep their places.
// Each try starts from a new output, so that the allocations of its list
// are made again and the one of the tree's count of routes (a new block
// once the 64 fill the first) is reached in its turn: a refusal there must
// take the component back out of the output's list.
TEST_F(HUDOutputTest, ARouteRefusedWithoutMemoryLeavesNoTrace)
{
    std::vector<HUDElement *> routed(64);
    for (HUDElement *&element : routed) {
        element = pTree->CreateElement(HUDElement::kTypeLabel);
        ASSERT_TRUE(pTree->SetElementOffscreenOutput(element, String("Screen")));
    }
    HUDElement *label = pTree->CreateElement(HUDElement::kTypeLabel);
    uint32_t refused = 0;
    for (uint32_t after = 0; after < 12; ++after) {
        SCOPED_TRACE(after);
        pTree->DestroyOffscreenOutput(String("Mirror"));
        ASSERT_NE(pTree->CreateOffscreenOutput(String("Mirror")), nullptr);
        Memory::FailAllocations(1, after);
        bool const made = pTree->SetElementOffscreenOutput(label, String("Mirror"));
        Memory::FailAllocations(0);
        HUDOutput *mirror = pTree->GetOffscreenOutput(String("Mirror"));
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(mirror->aElements.Contains(label), made);
        EXPECT_EQ(pTree->IsElementRouted(label), made);
        EXPECT_EQ(IsTopLevel(label), !made);
        if (made) {
            EXPECT_TRUE(pTree->SetElementOffscreenOutput(label, String()));
            EXPECT_TRUE(IsTopLevel(label));
        } else {
            ++refused;
        }
        HUDOutput *screen = pTree->GetOffscreenOutput(String("Screen"));
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->aElements.GetCount(), 64u);
        EXPECT_EQ(screen->aElements[0], routed[0]);
        EXPECT_EQ(screen->aElements[63], routed[63]);
    }
    EXPECT_GT(refused, 0u);
}

} // namespace Tovarin::EngineCore::KernelTest
