// Sound, music and sound-bank resources loaded through the resource factory
// onto a sound device whose back end records what it is handed.
#include "kernel/KernelTestSupport.h"

#include "OggVorbisTestWriter.h"
#include "TempFolder.h"
#include "devices/SNDDevice.h"
#include "devices/SNDMusic.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "devices/sound/OggMemoryReader.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Memory.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using vantile::test::EncodeOggVorbis;
using vantile::test::SineWave;

// A back end that keeps every sample, stream and play it is handed, in
// order, with the ids it gave out.
class ResourceRecordingBackend : public AudioBackend_NULL
{
public:
    struct Sample
    {
        std::string bytes;
        bool rawPCM;
        unsigned channels;
        unsigned frequency;
    };

    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().bBackendDecodesSounds = bDecodesSounds;
        device->GetDriverCaps().bMusicsFromMemory = bMusicsFromMemory;
        return true;
    }
    bool SampleLoad(unsigned &id, char const *data, unsigned size, bool rawPCM, unsigned channels,
                    unsigned frequency) override
    {
        aSamples.push_back({std::string(data, size), rawPCM, channels, frequency});
        aCalls.push_back("sample");
        id = unsigned(aSamples.size());
        return true;
    }
    void SampleFree(unsigned id) override { aCalls.push_back("free " + std::to_string(id)); }
    float SampleGetLength(unsigned) override { return fSampleLength; }
    int PlaySound(SNDSound *sound, float, bool, float, float, bool, float const *, float const *, float,
                  float) override
    {
        aCalls.push_back("play " + std::to_string(sound->GetSampleID()));
        return 0;
    }
    bool StreamOpen(unsigned &id, char const *data, unsigned size) override
    {
        aStreams.emplace_back(data, size);
        aCalls.push_back("open");
        id = 100 + unsigned(aStreams.size());
        return true;
    }
    void StreamClose(unsigned id) override { aCalls.push_back("close " + std::to_string(id)); }
    float StreamGetLength(unsigned) override { return 12.5f; }
    float StreamGetCursor(unsigned) override { return 3.25f; }

    bool bDecodesSounds = false;
    bool bMusicsFromMemory = true;
    float fSampleLength = 1.5f;
    std::vector<Sample> aSamples;
    std::vector<std::string> aStreams;
    std::vector<std::string> aCalls;
};

std::string Bytes(std::vector<uint8_t> const &bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string U32(uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    return std::string(bytes, 4);
}

std::string Name(std::string const &name) { return U32(uint32_t(name.size())) + name; }

// The common resource header with a version byte.
std::string Header(unsigned char version) { return U32(3) + "NcX" + std::string(1, char(version)); }

// A sound image the back end reads itself (not Ogg).
std::string WaveImage(size_t size)
{
    std::string image = "RIFF";
    image.resize(size, 'w');
    return image;
}

// Sets the granule position of the stream's last page and seals the page
// again with its checksum: the header then claims that many samples.
std::string WithLastGranule(std::string image, ogg_int64_t granule)
{
    size_t last = image.rfind("OggS");
    auto *header = reinterpret_cast<unsigned char *>(&image[last]);
    for (int i = 0; i < 8; ++i)
        header[6 + i] = static_cast<unsigned char>(uint64_t(granule) >> (8 * i));
    ogg_page page;
    page.header = header;
    page.header_len = 27 + header[26];
    page.body = header + page.header_len;
    page.body_len = long(image.size() - last) - page.header_len;
    ogg_page_checksum_set(&page);
    return image;
}

class SoundResourcesTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        pDevice = kernel->GetSNDDevice();
        pDevice->Shutdown();
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
        pFactory = kernel->GetResourceFactory();
    }
    void TearDown() override
    {
        pFactory->CancelLoadPendingResources();
        pDevice->Shutdown();
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        KernelFixture::TearDown();
    }
    void Open()
    {
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::kDriverOpenAL));
        ASSERT_TRUE(pDevice->Init());
    }
    void PutSound(std::string const &name, std::string const &bytes)
    {
        oFolder.Put("Resources/Sounds/" + name + ".snd", bytes);
    }
    void PutBank(std::string const &name, std::string const &bytes)
    {
        oFolder.Put("Resources/SoundBanks/" + name + ".snb", bytes);
    }
    template <class R> R *Get(Resource::Type type, char const *name)
    {
        return static_cast<R *>(pFactory->GetResource(type, String(name)));
    }
    int Warnings(int category, std::string const &text) { return CountLines('W', category, text); }

    TestSupport::TempFolder oFolder;
    ResourceRecordingBackend oBackend;
    SNDDevice *pDevice = nullptr;
    ResourceFactory *pFactory = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Sound banks

// Files written byte by byte: version 1 numbers its entries in order,
// version 2 stores an id before each name; an empty name leaves its id
// empty.
TEST_F(SoundResourcesTest, BankFilesOfBothVersionsGiveTheirSoundsTheirIDs)
{
    Open();
    PutSound("Click", WaveImage(16));
    oFolder.Put("Pack/Resources/Sounds/Beep.snd", WaveImage(16));
    struct Case
    {
        char const *bank;
        char const *file;
        std::string bytes;
        std::vector<uint32_t> ids;
        std::vector<char const *> names;
        uint32_t limit;
    };
    Case const cases[] = {
        {"Old",
         "Resources/SoundBanks/Old.snb",
         Header(1) + U32(3) + Name("Click") + Name("") + Name("Click"),
         {0, 2},
         {"Click", "Click"},
         3},
        {"New",
         "Resources/SoundBanks/New.snb",
         Header(2) + U32(2) + U32(10) + Name("Click") + U32(3) + Name("Click"),
         {3, 10},
         {"Click", "Click"},
         11},
        // Names resolve under the pack the bank comes from.
        {"Pack/Packed",
         "Pack/Resources/SoundBanks/Packed.snb",
         Header(2) + U32(1) + U32(7) + Name("Beep"),
         {7},
         {"Pack/Beep"},
         8},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.bank);
        oFolder.Put(c.file, c.bytes);
        SoundBank *bank = Get<SoundBank>(Resource::kTypeSoundBank, c.bank);
        ASSERT_NE(bank, nullptr);
        ASSERT_EQ(bank->GetSoundCount(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(bank->GetSoundIDAt(uint32_t(i)), c.ids[i]);
            ASSERT_NE(bank->GetSound(c.ids[i]), nullptr);
            EXPECT_STREQ(bank->GetSound(c.ids[i])->GetName().GetBuffer(), c.names[i]);
        }
        EXPECT_EQ(bank->GetSound(1), nullptr);
        EXPECT_EQ(bank->GetSoundIDLimit(), c.limit);
        bank->Release();
    }
}

TEST_F(SoundResourcesTest, ABankSkipsASoundThatCannotLoadWithAWarning)
{
    Open();
    PutSound("Click", WaveImage(16));
    PutBank("Holes", Header(2) + U32(2) + U32(0) + Name("Missing") + U32(1) + Name("Click"));
    SoundBank *bank = Get<SoundBank>(Resource::kTypeSoundBank, "Holes");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Warnings(3, "Could not load resource 'Missing'"), 1);
    EXPECT_EQ(bank->GetSound(0), nullptr);
    ASSERT_NE(bank->GetSound(1), nullptr);
    EXPECT_EQ(bank->GetSoundIDLimit(), 2u);
    bank->Release();
}

// The bank's own save writes what a hand-built version 2 file holds, and
// reads back the same ids and sounds.
TEST_F(SoundResourcesTest, ASavedBankReadsBackTheSameIDsAndNames)
{
    Open();
    PutSound("Click", WaveImage(16));
    PutSound("Boom", WaveImage(16));
    SNDSound *click = Get<SNDSound>(Resource::kTypeSound, "Click");
    SNDSound *boom = Get<SNDSound>(Resource::kTypeSound, "Boom");
    ASSERT_NE(click, nullptr);
    ASSERT_NE(boom, nullptr);
    SoundBank *bank = static_cast<SoundBank *>(pFactory->CreateTemporaryResource(Resource::kTypeSoundBank));
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->SetSound(5, boom));
    EXPECT_TRUE(bank->SetSound(2, click));
    oFolder.Put("Resources/SoundBanks/Saved.snb");
    std::string const path = oFolder / "Resources/SoundBanks/Saved.snb";
    ASSERT_TRUE(bank->Save(String(path.c_str())));
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string saved(256, '\0');
    saved.resize(std::fread(saved.data(), 1, saved.size(), file));
    std::fclose(file);
    EXPECT_EQ(saved, Header(2) + U32(2) + U32(2) + Name("Click") + U32(5) + Name("Boom"));

    SoundBank *read = Get<SoundBank>(Resource::kTypeSoundBank, "Saved");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSound(2), click);
    EXPECT_EQ(read->GetSound(5), boom);
    EXPECT_EQ(read->GetSoundCount(), 2u);
    read->Release();
    bank->Release();
    click->Release();
    boom->Release();
}

// A count or a name length larger than the file is refused before
// anything of that size is allocated; a file that ends after its header is
// an empty bank.
TEST_F(SoundResourcesTest, CountsAndNamesLargerThanTheFileAreRefused)
{
    Open();
    PutSound("Click", WaveImage(16));
    struct Case
    {
        char const *bank;
        std::string bytes;
        bool loads;
    };
    Case const cases[] = {
        {"HugeCount", Header(2) + U32(0x7FFFFFFF) + U32(0) + Name("Click"), false},
        {"CountOneTooMany", Header(1) + U32(2) + Name("Click"), false},
        {"HugeName", Header(2) + U32(1) + U32(0) + U32(0xFFFFFFF0) + "Click", false},
        {"NameBeyondEnd", Header(1) + U32(1) + U32(6) + "Click", false},
        {"HeaderOnly", Header(2), true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.bank);
        PutBank(c.bank, c.bytes);
        uint32_t const before = Memory::GetAllocSize();
        SoundBank *bank = Get<SoundBank>(Resource::kTypeSoundBank, c.bank);
        EXPECT_LT(Memory::GetAllocSize(), before + (1u << 20));
        EXPECT_EQ(bank != nullptr, c.loads);
        if (bank != nullptr) {
            EXPECT_FALSE(bank->HasSounds());
            bank->Release();
        }
    }
    EXPECT_EQ(pFactory->IsResourceLoaded(Resource::kTypeSound, String("Click")), false);
}

TEST_F(SoundResourcesTest, SettingSoundsKeepsOneReferencePerIDAndTheIDLimit)
{
    SoundBank *bank = nullptr;
    SNDSound *a = nullptr;
    SNDSound *b = nullptr;
    ASSERT_TRUE(SoundBank::Create(&bank));
    ASSERT_TRUE(SNDSound::Create(&a));
    ASSERT_TRUE(SNDSound::Create(&b));
    EXPECT_TRUE(bank->SetSound(4, nullptr));
    EXPECT_FALSE(bank->HasSounds());
    EXPECT_EQ(bank->GetSoundIDLimit(), 0u);
    EXPECT_TRUE(bank->SetSound(3, a));
    EXPECT_TRUE(bank->SetSound(10, a));
    EXPECT_EQ(a->GetRefCount(), 3u);
    EXPECT_EQ(bank->GetSoundIDLimit(), 11u);
    EXPECT_TRUE(bank->SetSound(10, b));
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 2u);
    EXPECT_TRUE(bank->SetSound(10, nullptr));
    EXPECT_EQ(b->GetRefCount(), 1u);
    EXPECT_EQ(bank->GetSoundIDLimit(), 4u);
    EXPECT_EQ(bank->GetSoundCount(), 1u);
    // No limit lies one past the largest id: it stays at that id, which
    // keeps every other sound below it.
    EXPECT_TRUE(bank->SetSound(0xFFFFFFFFu, b));
    EXPECT_EQ(bank->GetSoundIDLimit(), 0xFFFFFFFFu);
    EXPECT_TRUE(bank->SetSound(0xFFFFFFFFu, nullptr));
    EXPECT_EQ(bank->GetSoundIDLimit(), 4u);

    // The bank names its sounds to whoever gathers references of sounds.
    ResourceRefList refs;
    EXPECT_FALSE(bank->SearchReferencedResources(Resource::kTypeTexture, refs, false, true));
    EXPECT_TRUE(bank->SearchReferencedResources(Resource::kTypeAny, refs, false, true));
    EXPECT_FALSE(bank->SearchReferencedResources(Resource::kTypeSound, refs, false, true));
    EXPECT_EQ(refs.GetCount(), 1u);

    bank->RemoveAllSounds();
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(bank->GetSoundIDLimit(), 0u);
    bank->SetSound(1, b);
    bank->Release();
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
}

// ---------------------------------------------------------------------------
// Sounds

// Two seconds of a stereo sine at 22050 Hz decode on the worker into
// 2 x 2 x 44100 bytes of PCM handed to the back end with its format.
TEST_F(SoundResourcesTest, AnOggSoundIsDecodedOnItsThreadAndHandedOverAsPCM)
{
    Open();
    std::vector<int16_t> const pcm = SineWave(441.0, 2.0, 22050, 2);
    PutSound("Sine", Bytes(EncodeOggVorbis(pcm, 2, 22050)));
    SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, "Sine");
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->GetLength(), 2.0f, 0.001f);
    sound->WaitForLoading();
    EXPECT_FALSE(sound->IsLoading());
    ASSERT_EQ(oBackend.aSamples.size(), 1u);
    ResourceRecordingBackend::Sample const &sample = oBackend.aSamples[0];
    EXPECT_TRUE(sample.rawPCM);
    EXPECT_EQ(sample.channels, 2u);
    EXPECT_EQ(sample.frequency, 22050u);
    ASSERT_EQ(sample.bytes.size(), 2u * 2u * 44100u);
    EXPECT_EQ(sound->GetSampleID(), 1u);
    // The sine's peak, 0.5 of full scale, comes through the codec.
    std::vector<int16_t> decoded(sample.bytes.size() / 2);
    std::memcpy(decoded.data(), sample.bytes.data(), sample.bytes.size());
    int16_t const peak = *std::max_element(decoded.begin(), decoded.end());
    EXPECT_NEAR(peak, 16384, 1500);
    // The frame's flush finds it done and drops it from the pending list.
    pFactory->FlushLoadPendingResources();
    EXPECT_EQ(pFactory->GetLoadPendingResourceCount(), 0u);
    sound->Release();
    EXPECT_EQ(oBackend.aCalls.back(), "free 1");
}

// A play right after the load sleeps until the decode has ended, then
// plays the sample it produced.
TEST_F(SoundResourcesTest, PlayingRightAfterLoadingWaitsForTheDecode)
{
    Open();
    PutSound("Long", Bytes(EncodeOggVorbis(SineWave(300.0, 8.0, 44100, 2), 2, 44100)));
    SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, "Long");
    ASSERT_NE(sound, nullptr);
    EXPECT_GE(pDevice->Play(sound, 1.0f, false, 0.5f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f), 0);
    EXPECT_EQ(oBackend.aCalls, (std::vector<std::string>{"sample", "play 1"}));
    EXPECT_FALSE(sound->IsLoading());
    sound->Release();
}

// A sound destroyed while its decode still runs waits for the thread.
TEST_F(SoundResourcesTest, DestroyingASoundStillDecodingWaitsForItsThread)
{
    Open();
    PutSound("Long", Bytes(EncodeOggVorbis(SineWave(300.0, 8.0, 44100, 2), 2, 44100)));
    SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, "Long");
    ASSERT_NE(sound, nullptr);
    sound->Release();
    // The pending list held the last reference.
    EXPECT_EQ(pFactory->CancelLoadPendingResources(), 1u);
    EXPECT_FALSE(pFactory->IsResourceLoaded(Resource::kTypeSound, String("Long")));
}

// A header that cannot give the decoded size (more samples than 32 bits of
// bytes hold), or that promises far more than the image can carry, is not
// trusted with an allocation: the decode grows and still hands over the
// whole sound, with the length it really has.
TEST_F(SoundResourcesTest, ASoundWhoseDecodedSizeIsUnknownStillDecodesWhole)
{
    Open();
    // Four seconds span several pages: the first audio page's granule stays
    // true, the last one's lies.
    std::vector<int16_t> const pcm = SineWave(441.0, 4.0, 22050, 1);
    std::string const image = Bytes(EncodeOggVorbis(pcm, 1, 22050));
    struct Case
    {
        char const *name;
        ogg_int64_t granule;
        unsigned decodedSize;
    };
    Case const cases[] = {
        {"Unknown", ogg_int64_t(1) << 40, SNDDevice::kUnknownDecodedSize},
        {"Implausible", 500000000, 1000000000u},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        std::string const lying = WithLastGranule(image, c.granule);
        unsigned channels = 0, frequency = 0, decodedSize = 0;
        float length = 0.0f;
        ASSERT_TRUE(SNDDevice::ReadHeaderInfosOGG(lying.data(), unsigned(lying.size()), channels, frequency,
                                                  length, decodedSize));
        EXPECT_EQ(decodedSize, c.decodedSize);
        PutSound(c.name, lying);
        oBackend.aSamples.clear();
        uint32_t const before = Memory::GetAllocSize();
        SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, c.name);
        ASSERT_NE(sound, nullptr);
        sound->WaitForLoading();
        EXPECT_LT(Memory::GetAllocSize(), before + (8u << 20));
        ASSERT_EQ(oBackend.aSamples.size(), 1u);
        // Every sample comes, and no more than the last block's padding,
        // which the lying granule no longer trims.
        size_t const bytes = oBackend.aSamples[0].bytes.size();
        EXPECT_GE(bytes, pcm.size() * 2);
        EXPECT_LE(bytes, (pcm.size() + 2048) * 2);
        EXPECT_NEAR(sound->GetLength(), 4.0f, 0.1f);
        sound->Release();
    }
}

// An Ogg stream of headers without audio decodes to nothing: the load
// fails and no decoder starts.
TEST_F(SoundResourcesTest, AnOggSoundWithoutAudioFailsToLoad)
{
    Open();
    std::string const image = Bytes(EncodeOggVorbis(SineWave(441.0, 1.0, 22050, 1), 1, 22050));
    size_t const audio = image.find("OggS", image.find("OggS", 4) + 4);
    PutSound("Silent", image.substr(0, audio));
    EXPECT_EQ(Get<SNDSound>(Resource::kTypeSound, "Silent"), nullptr);
    EXPECT_EQ(pFactory->GetLoadPendingResourceCount(), 0u);
    EXPECT_TRUE(oBackend.aSamples.empty());
}

// The null back end accepts every sample without numbering it: sounds of
// both kinds load with the sample id 0.
TEST_F(SoundResourcesTest, TheNullBackEndLoadsSoundsWithoutSamples)
{
    ASSERT_TRUE(pDevice->SetDriver(SNDDevice::kDriverNULL));
    ASSERT_TRUE(pDevice->Init());
    PutSound("Wave", WaveImage(64));
    PutSound("Ogg", Bytes(EncodeOggVorbis(SineWave(441.0, 0.5, 22050, 1), 1, 22050)));
    for (char const *name : {"Wave", "Ogg"}) {
        SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, name);
        ASSERT_NE(sound, nullptr) << name;
        sound->WaitForLoading();
        EXPECT_EQ(sound->GetDeviceObject(), 0u) << name;
        sound->Release();
    }
}

// A file of exactly 102400 bytes loads quietly; one byte more warns.
TEST_F(SoundResourcesTest, OnlyFilesAboveTheLimitWarnThatTheyAreBig)
{
    Open();
    PutSound("Edge", WaveImage(102400));
    PutSound("Big", WaveImage(102401));
    for (char const *name : {"Edge", "Big"}) {
        SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, name);
        ASSERT_NE(sound, nullptr);
        sound->Release();
    }
    EXPECT_EQ(Warnings(3, "Loading a big sound file : 'Edge' (102400 bytes)"), 0);
    EXPECT_EQ(Warnings(3, "Loading a big sound file : 'Big' (102401 bytes)"), 1);
}

// An image the back end decodes itself reaches it whole; when it cannot
// tell an Ogg sound's length the header's is used. A closed device loads
// nothing.
TEST_F(SoundResourcesTest, ABackEndThatDecodesGetsTheWholeImage)
{
    std::string const ogg = Bytes(EncodeOggVorbis(SineWave(441.0, 0.5, 22050, 1), 1, 22050));
    PutSound("Ogg", ogg);
    PutSound("Wave", WaveImage(64));
    EXPECT_EQ(Get<SNDSound>(Resource::kTypeSound, "Wave"), nullptr);
    EXPECT_TRUE(oBackend.aCalls.empty());

    oBackend.bDecodesSounds = true;
    oBackend.fSampleLength = 0.0f;
    Open();
    SNDSound *sound = Get<SNDSound>(Resource::kTypeSound, "Ogg");
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->IsLoading());
    ASSERT_EQ(oBackend.aSamples.size(), 1u);
    EXPECT_EQ(oBackend.aSamples[0].bytes, ogg);
    EXPECT_FALSE(oBackend.aSamples[0].rawPCM);
    EXPECT_EQ(oBackend.aSamples[0].channels, 0u);
    EXPECT_NEAR(sound->GetLength(), 0.5f, 0.001f);
    SNDSound *wave = Get<SNDSound>(Resource::kTypeSound, "Wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetLength(), 0.0f);
    // A reload frees the old sample and loads the file again.
    EXPECT_TRUE(wave->Reload());
    EXPECT_EQ(oBackend.aCalls[2], "free 2");
    EXPECT_EQ(wave->GetSampleID(), 3u);
    wave->Release();
    sound->Release();
}

// The decode into a fixed buffer: too small a buffer for the stream fails
// before decoding; room for it decodes it; anything not Ogg is refused.
TEST_F(SoundResourcesTest, DecompressingIntoAFixedBuffer)
{
    std::string const image = Bytes(EncodeOggVorbis(SineWave(441.0, 0.25, 8000, 1), 1, 8000));
    unsigned const decoded = 2000u * 2u;
    std::vector<char> out(decoded + 128);
    struct Case
    {
        std::string data;
        unsigned capacity;
        bool result;
        bool tooSmall;
        unsigned size;
    };
    Case const cases[] = {
        {image, decoded - 1, false, true, 0},
        {image, decoded, true, false, decoded},
        {image, decoded + 128, true, false, decoded},
        {"Ogg", decoded, false, false, 0},
        {"RIFFWAVE", decoded, false, false, 0},
        {"OggS" + std::string(60, 'x'), decoded, false, false, 0},
    };
    for (Case const &c : cases) {
        unsigned size = 99;
        bool tooSmall = true;
        EXPECT_EQ(SNDDevice::DecompressOGG(c.data.data(), unsigned(c.data.size()), c.capacity, out.data(),
                                           size, tooSmall),
                  c.result);
        EXPECT_EQ(tooSmall, c.tooSmall);
        EXPECT_EQ(size, c.size);
    }
}

// The reader's seeks stay inside the image.
TEST_F(SoundResourcesTest, TheMemoryReaderStaysInsideItsImage)
{
    std::string const image = Bytes(EncodeOggVorbis(SineWave(441.0, 0.25, 8000, 1), 1, 8000));
    OggMemoryReader reader;
    ASSERT_TRUE(reader.Open(image.data(), uint32_t(image.size())));
    long const size = long(image.size());
    struct Case
    {
        ogg_int64_t offset;
        int origin;
        long position;
    };
    Case const cases[] = {
        {10, SEEK_SET, 10},         {5, SEEK_CUR, 15},     {-100, SEEK_CUR, 0}, {-1, SEEK_SET, 0},
        {size + 9, SEEK_SET, size}, {-20, SEEK_END, size}, {8, SEEK_SET, 8},    {size, SEEK_CUR, size},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(OggMemoryReader::SeekCallback(&reader, c.offset, c.origin), 0);
        EXPECT_EQ(OggMemoryReader::TellCallback(&reader), c.position);
    }
    char bytes[8];
    EXPECT_EQ(OggMemoryReader::ReadCallback(bytes, 1, 8, &reader), 0u);
    OggMemoryReader::SeekCallback(&reader, size - 3, SEEK_SET);
    EXPECT_EQ(OggMemoryReader::ReadCallback(bytes, 2, 4, &reader), 3u);
    EXPECT_EQ(std::string(bytes, 3), image.substr(image.size() - 3));
}

// ---------------------------------------------------------------------------
// Musics

// From memory, the back end streams the file image the music keeps; by
// name, it is handed the name. A reload closes the stream first, the
// destructor closes it.
TEST_F(SoundResourcesTest, AMusicOpensItsStreamFromMemoryOrByName)
{
    std::string const image = "music image";
    oFolder.Put("Resources/Musics/Song.mus", image);
    EXPECT_EQ(Get<SNDMusic>(Resource::kTypeMusic, "Song"), nullptr);
    Open();
    SNDMusic *music = Get<SNDMusic>(Resource::kTypeMusic, "Song");
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(oBackend.aStreams.size(), 1u);
    EXPECT_EQ(oBackend.aStreams[0], image);
    EXPECT_EQ(music->GetDeviceObject(), 101u);
    EXPECT_EQ(music->GetLength(), 12.5f);
    EXPECT_EQ(music->GetCursor(), 3.25f);
    EXPECT_EQ(music->ComputeSystemMemoryUsed(), image.size() + 28u);
    EXPECT_TRUE(music->Reload());
    EXPECT_EQ(oBackend.aCalls, (std::vector<std::string>{"open", "close 101", "open"}));
    music->Release();
    EXPECT_EQ(oBackend.aCalls.back(), "close 102");

    pDevice->Shutdown();
    oBackend.bMusicsFromMemory = false;
    Open();
    music = Get<SNDMusic>(Resource::kTypeMusic, "Song");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(oBackend.aStreams.back(), "Song");
    EXPECT_EQ(music->ComputeSystemMemoryUsed(), 28u);
    music->Release();
}

} // namespace Tovarin::EngineCore::KernelTest
