#pragma once

// The kernel's sound device on OpenAL Soft's wave driver, and objects for
// the sound package's script and native tests: one with a sound controller
// whose bank holds a 440 Hz sound "Low" under 0 and a 660 Hz one "High"
// under 2, a bare object and a listener. Each test suite that uses it runs
// in a program of its own, as OpenAL Soft reads its configuration once.

#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/SoundController.h"
#include "tests/devices/OggVorbisTestWriter.h"
#include "tests/devices/OpenALTestOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Tovarin::EngineCore::SoundTestSupport {

using vantile::test::OpenALWaveOutput;

class SoundTestBank
{
public:
    static constexpr int kSoundRate = OpenALWaveOutput::kRate;

    // Call from SetUpTestSuite, before any sound device opens.
    static void ChooseWaveOutput() { OpenALWaveOutput::Get(); }

    void StartSounds(Kernel *kernel)
    {
        OpenALWaveOutput::Get().RestoreFolder();
        pDevice = kernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->Init());
        ASSERT_EQ(pDevice->GetDriver(), SNDDevice::kDriverOpenAL);
        ASSERT_TRUE(SoundBank::Create(&pBank));
        pBank->SetSound(0, Sound(440.0, "Low"));
        pBank->SetSound(2, Sound(660.0, "High"));
        pObject = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        ASSERT_TRUE(pObject->CreateSoundController());
        pObject->GetSoundController()->SetSoundBank(pBank);
        pBare = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        pListener = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
    }

    void StopSounds(Game *game)
    {
        game->SetGlobalAudioListenerObject(nullptr);
        for (Object *object : {pObject, pBare, pListener})
            if (object != nullptr)
                object->Release();
        if (pBank != nullptr)
            pBank->Release();
        pDevice->Shutdown();
        for (SNDSound *sound : aSounds)
            sound->Release();
        aSounds.clear();
    }

    // Shuts the device down, which closes its mix, and reads the mix.
    std::vector<double> CloseMix()
    {
        pDevice->Shutdown();
        vantile::test::WaveSamples const mix = vantile::test::ReadWave(OpenALWaveOutput::Get().MixPath());
        EXPECT_EQ(mix.rate, kSoundRate);
        EXPECT_GT(mix.samples.size(), size_t(kSoundRate) / 2);
        return mix.samples;
    }

    // The largest strength of a tone in the mix, over windows of 50 ms.
    static double Strength(std::vector<double> const &mix, double hz)
    {
        size_t const window = kSoundRate / 20;
        double strongest = 0.0;
        for (size_t at = 0; at + window <= mix.size(); at += window)
            strongest = std::max(strongest, vantile::test::Magnitude(mix, at, window, hz, kSoundRate));
        return strongest;
    }

    SNDDevice *pDevice = nullptr;
    SoundBank *pBank = nullptr;
    Object *pObject = nullptr;
    Object *pBare = nullptr;
    Object *pListener = nullptr;
    std::vector<SNDSound *> aSounds;

private:
    // Names a sound as the resource factory would when it loads one.
    struct Namer : SNDSound
    {
        static void Name(SNDSound *sound, char const *name) { (sound->*(&Namer::SetName))(String(name)); }
    };

    SNDSound *Sound(double hz, char const *name)
    {
        std::vector<int16_t> const pcm = vantile::test::SineWave(hz, 2.0, kSoundRate, 1);
        unsigned id = 0;
        EXPECT_TRUE(pDevice->SampleLoad(id, name, reinterpret_cast<char const *>(pcm.data()),
                                        unsigned(pcm.size() * 2), true, 1, kSoundRate));
        SNDSound *sound = nullptr;
        EXPECT_TRUE(SNDSound::Create(&sound));
        sound->SetSampleID(id);
        sound->SetLength(float(pcm.size()) / kSoundRate);
        Namer::Name(sound, name);
        aSounds.push_back(sound);
        return sound;
    }
};

} // namespace Tovarin::EngineCore::SoundTestSupport
