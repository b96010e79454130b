/*
 * Checks texture clips, which pick a frame from a list of textures by time, and the cube texture
 * resource. The fixture hands each test an empty clip and four empty textures and drops its own
 * references afterwards. Two tests drive the clip in memory; the others write small files by hand,
 * load them through the kernel's resource factory, save them again and compare. The folders must
 * exist before a file is written, which Dir sees to, and a resource got from the factory is
 * released by the test itself.
 */
#include "graphics/resources/GFXTextureClip.h"
#include "BufferTestSupport.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureCube.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// The fixture holds one reference on each texture from its creation, so a count of 1 in the tests
// means that no clip entry uses the texture.
class TextureClipTest : public BufferTest::BufferFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because oFolder and kernel are used right after it.
        BufferFixture::SetUp();
        sWork = oFolder / "work/";
        kernel->SetWorkPath(String(sWork.c_str()));
        ASSERT_TRUE(GFXTextureClip::Create(&pClip));
        for (GFXTexture *&t : aFrames)
            ASSERT_TRUE(GFXTexture::CreateEmpty(&t));
    }
    void TearDown() override
    {
        // The clip goes first, then the single reference taken on each texture in SetUp, and the
        // base fixture last.
        pClip->Release();
        for (GFXTexture *t : aFrames)
            t->Release();
        BufferFixture::TearDown();
    }

    std::string Dir(char const *folder)
    {
        // sWork ends in a slash and callers pass `folder` with one too, so a file name can be
        // appended directly to the result.
        std::string dir = sWork + "Resources/" + folder;
        std::filesystem::create_directories(dir);
        return dir;
    }
    // A clip file of any version, written by hand.
    void PutClip(char const *name, unsigned char version, std::vector<std::string> const &frames, float loop)
    {
        // The layout is the tag, one version byte, a 32-bit frame count, the names and, from
        // version 2 on, the loop time. For version 1 `loop` is not written at all.
        Write(Dir("TextureClips/") + name + ".txc", [&](File &file) {
            file << String("NcX") << version << uint32_t(frames.size());
            for (std::string const &frame : frames)
                file << String(frame.c_str());
            if (version >= 2)
                file << loop;
        });
    }
    void PutTexture(char const *name)
    {
        // Twelve equal bytes make a 2 x 2 picture of 24 bits; the tests look at which texture is
        // loaded, not at its pixels.
        std::vector<unsigned char> pixels(2 * 2 * 3, 9);
        ASSERT_TRUE(ImageUtils::WriteTGA((Dir("Textures/") + name + ".tga").c_str(), 2, 2, 3, pixels.data(),
                                         false, false));
    }

    // Writes a file at a full path through the engine's file object.
    static void Write(std::string const &path, std::function<void(File &)> const &write)
    {
        File file;
        // A failed ASSERT here leaves only Write, not the test that called it, so that test goes
        // on to its own checks.
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        write(file);
        // Closing is checked as well, since the tests read the file back straight afterwards.
        ASSERT_TRUE(file.Close());
    }

    std::string sWork;
    GFXTextureClip *pClip = nullptr;
    GFXTexture *aFrames[4] = {};
};

TEST_F(TextureClipTest, TheFrameFollowsTheTimeAndLoops)
{
    EXPECT_EQ(pClip->GetTextureAtTime(0.0f), nullptr);
    for (GFXTexture *t : aFrames)
        ASSERT_TRUE(pClip->AddTexture(t));
    pClip->SetLoopTime(2.0f);
    // Four frames over 2 seconds last 0.5 each. 1.99 / 0.5 = 3.98 gives frame 3, 2.0 wraps to
    // frame 0, -0.5 wraps to 1.5 and so frame 3, and 5.1 wraps to 1.1 and so frame 2.
    struct
    {
        float fTime;
        uint32_t iFrame;
    } const cases[] = {{0.0f, 0}, {0.5f, 1}, {1.99f, 3}, {2.0f, 0}, {-0.5f, 3}, {5.1f, 2}};
    for (auto const &c : cases)
        EXPECT_EQ(pClip->GetTextureAtTime(c.fTime), aFrames[c.iFrame]) << c.fTime;
    // A loop time of zero leaves nothing to divide by; the first frame is expected whatever the
    // time.
    pClip->SetLoopTime(0.0f);
    EXPECT_EQ(pClip->GetTextureAtTime(1.7f), aFrames[0]);
}

TEST_F(TextureClipTest, EditingKeepsOneReferencePerEntry)
{
    // Starts at a value no entry gets here, so that the 0 below proves AddTexture wrote the index.
    uint32_t index = 99;
    EXPECT_FALSE(pClip->AddTexture(nullptr));
    ASSERT_TRUE(pClip->AddTexture(aFrames[0], index));
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(pClip->AddTexture(aFrames[1]));
    ASSERT_TRUE(pClip->AddTexture(aFrames[0], index));
    EXPECT_EQ(index, 2u);
    // One reference from the fixture and one for each of the two entries, 0 and 2.
    EXPECT_EQ(aFrames[0]->GetRefCount(), 3u);

    // The same texture twice goes with both entries; the others keep order.
    pClip->RemoveTexture(aFrames[0]);
    EXPECT_EQ(pClip->GetTextureCount(), 1u);
    EXPECT_EQ(aFrames[0]->GetRefCount(), 1u);

    // Only slot 0 is left, so index 1 is out of range; a null texture is refused even for a slot
    // that exists.
    EXPECT_FALSE(pClip->SetTextureAt(1, aFrames[2]));
    EXPECT_FALSE(pClip->SetTextureAt(0, nullptr));
    EXPECT_TRUE(pClip->SetTextureAt(0, aFrames[2]));
    // Replacing an entry gives back the old texture's reference and takes one on the new texture.
    EXPECT_EQ(aFrames[1]->GetRefCount(), 1u);
    EXPECT_EQ(aFrames[2]->GetRefCount(), 2u);
    // An index past the end removes nothing and must not disturb the remaining entry.
    pClip->RemoveTextureAt(5);
    EXPECT_EQ(pClip->GetTextureCount(), 1u);
    pClip->RemoveAllTextures();
    EXPECT_EQ(aFrames[2]->GetRefCount(), 1u);
}

TEST_F(TextureClipTest, FilesOfBothVersionsLoadAndSaveWritesTheNewest)
{
    PutTexture("A");
    PutTexture("B");
    ResourceFactory *factory = kernel->GetResourceFactory();
    // iFrames and fLoopAfter are what the loaded clip must report. "Old" carries no loop time in
    // its file and ends up with 1.0; "Missing" names three frames but keeps two, as the empty name
    // adds no entry.
    struct
    {
        char const *sName;
        unsigned char iVersion;
        std::vector<std::string> aNames;
        float fLoop;
        uint32_t iFrames;
        float fLoopAfter;
    } const cases[] = {
        {"Old", 1, {"A", "B"}, 0.0f, 2, 1.0f},
        {"New", 2, {"B", "A", "B"}, 3.5f, 3, 3.5f},
        // A missing texture file still gives an (empty) texture; an empty name
        // gives none.
        {"Missing", 2, {"A", "Nothing", ""}, 0.25f, 2, 0.25f},
    };
    for (auto const &c : cases) {
        PutClip(c.sName, c.iVersion, c.aNames, c.fLoop);
        Lines().clear();
        auto *clip =
            static_cast<GFXTextureClip *>(factory->GetResource(Resource::kTypeTextureClip, String(c.sName)));
        ASSERT_NE(clip, nullptr) << c.sName;
        EXPECT_EQ(clip->GetTextureCount(), c.iFrames) << c.sName;
        EXPECT_EQ(clip->GetLoopTime(), c.fLoopAfter) << c.sName;
        // True only for "Missing", whose entry 1 is the texture without a file.
        if (c.iFrames != c.aNames.size()) {
            EXPECT_TRUE(Logged('W', "Bad resource file name")) << c.sName;
            EXPECT_TRUE(clip->GetTextureAt(1)->IsEmpty()) << c.sName;
        }
        // The same list passes through all three searches, so the expected answers belong to this
        // order of calls.
        ResourceRefList refs;
        EXPECT_TRUE(clip->SearchReferencedResources(Resource::kTypeAny, refs, false, false)) << c.sName;
        EXPECT_FALSE(clip->SearchReferencedResources(Resource::kTypeTexture, refs, false, false)) << c.sName;
        EXPECT_FALSE(clip->SearchReferencedResources(Resource::kTypeMesh, refs, false, false)) << c.sName;

        // Saved and read back: the newest version with the same frames.
        std::string const saved = sWork + "Resources/TextureClips/" + c.sName + "Copy.txc";
        ASSERT_TRUE(clip->Save(String(saved.c_str()))) << c.sName;
        auto *copy = static_cast<GFXTextureClip *>(factory->GetResource(
            Resource::kTypeTextureClip, String((std::string(c.sName) + "Copy").c_str())));
        ASSERT_NE(copy, nullptr) << c.sName;
        ASSERT_EQ(copy->GetTextureCount(), clip->GetTextureCount()) << c.sName;
        // The pointers themselves must match: while `clip` is still held, loading the copy has to
        // yield the very same textures, so `clip` is released only after the comparison.
        for (uint32_t i = 0; i < copy->GetTextureCount(); ++i)
            EXPECT_EQ(copy->GetTextureAt(i), clip->GetTextureAt(i)) << c.sName;
        EXPECT_EQ(copy->GetLoopTime(), clip->GetLoopTime()) << c.sName;
        copy->Release();
        clip->Release();
    }
}

TEST_F(TextureClipTest, ACubeFileIsItsHeader)
{
    GFXTextureCube *made = nullptr;
    ASSERT_TRUE(GFXTextureCube::Create(&made));
    EXPECT_FALSE(made->CreateNormalizationCubemap());
    made->Release();

    std::string const path = Dir("TextureCubes/") + "Sky.tcm";
    // The tag and a version byte are the whole file, with no faces or pixels after them.
    Write(path, [](File &file) { file << String("NcX") << (unsigned char)1; });
    Resource *cube = kernel->GetResourceFactory()->GetResource(Resource::kTypeTextureCube, String("Sky"));
    ASSERT_NE(cube, nullptr);
    std::string const copy = Dir("TextureCubes/") + "Copy.tcm";
    ASSERT_TRUE(cube->Save(String(copy.c_str())));
    // Comparing all bytes shows that Save adds nothing to the header and keeps its version.
    EXPECT_EQ(FileTestSupport::ReadAll(copy), FileTestSupport::ReadAll(path));
    cube->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
