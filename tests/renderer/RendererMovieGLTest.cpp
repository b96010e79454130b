/*
 * Encodes a two-colour movie, saves a material that names it, loads that material back and checks
 * that a box wearing it shows the right colour as time passes. The fixture's SetUp opens the
 * device and scene, then the test needs PutMovie before PutMaterial, since the material can only
 * load a movie already on disk. From there the test thread alternates a fixed time step of the
 * paused player thread with a draw, and compares the centre pixel with the colour due at that
 * time.
 */
#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/OggTheoraTestWriter.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "tests/TempFolder.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/renderer/RendererBoxSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr uint16_t kMovieGLSide = 48;
// Both values are red, green, blue, alpha from the high byte down and must match the colours
// PutMovie encodes.
constexpr uint32_t kMovieGLFirst = 0xC83C28FFu;  // 200, 60, 40
constexpr uint32_t kMovieGLSecond = 0x285ABEFFu; // 40, 90, 190

// A movie file in the work folder's resources, a material saved with the
// movie in its base map slot and loaded back, and a box wearing it in front
// of the camera, drawn by OpenGL on Mesa.
class RendererMovieGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kMovieGLSide, kMovieGLSide, false, false, 0, false, nullptr, false,
                                 false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        kernel->SetWorkPath(String((oFolder.Path() + "/").c_str()));
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("MovieGL")), nullptr);
        // Black matches neither movie colour, so a draw that misses the box can't pass the colour
        // checks.
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        Object *camera = pScene->CreateObject(Object::kTypeCamera);
        ASSERT_NE(camera, nullptr);
        camera->SetVisible(true);
        pScene->SetActiveCamera(camera);
    }
    void TearDown() override
    {
        // The renderer was built on the device and draws the scene, so it goes first, while both
        // still exist.
        pRenderer.reset();
        // TearDown also runs when an assertion in SetUp fails, so the material and scene may still
        // be null here.
        if (pMaterial != nullptr)
            pMaterial->Release();
        if (pScene != nullptr)
            pScene->Release();
        oBoxes.Release();
        // The test leaves the player thread paused; it is resumed before the device and kernel
        // shut down.
        kernel->GetMoviePlayer()->GetPlayerThread().Resume();
        device->Shutdown();
        KernelFixture::TearDown();
    }

    void PutMovie()
    {
        vantile::test::TheoraMovieSpec spec;
        spec.colour = [](int frame) {
            return frame < 10 ? vantile::test::Rgb{200, 60, 40} : vantile::test::Rgb{40, 90, 190};
        };
        std::vector<uint8_t> const bytes = vantile::test::EncodeMovie(spec);
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Movies");
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before PutMaterial asks for it. A stream doesn't create folders, hence the call above.
        std::ofstream(oFolder.Path() + "/Resources/Movies/Clip.ogg", std::ios::binary)
            .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The material names the movie in its file; loading it opens the movie.
    void PutMaterial()
    {
        ResourceFactory *factory = kernel->GetResourceFactory();
        auto *movie = static_cast<MOVMovie *>(factory->GetResource(Resource::kTypeMovie, String("Clip")));
        ASSERT_NE(movie, nullptr);
        auto *m = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial));
        ASSERT_NE(m, nullptr);
        // Unlit: the texture stage doubles the half-grey glow into the
        // texture's own colour.
        m->SetEmissive(GFXColor().SetR8G8B8A8(0x808080FFu));
        // With these three black, only the glow counts: 128/255 doubled is about 1, so a texture
        // red of 200 stays about 200.
        m->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        m->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
        m->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        m->SetDynLightingReceiver(false);
        m->SetDoubleSided(true);
        m->SetEffectMap0Movie(movie);
        movie->Release();
        std::string const folder = oFolder.Path() + "/Resources/Materials/";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(m->Save(String((folder + "MovieWall.mat").c_str())));
        m->Release();
        // The test goes on with the material read back from disk, so its movie must come from the
        // saved name. TearDown releases this reference.
        pMaterial =
            static_cast<GFXMaterial *>(factory->GetResource(Resource::kTypeMaterial, String("MovieWall")));
        ASSERT_NE(pMaterial, nullptr);
        ASSERT_NE(pMaterial->GetEffectMap0Movie(), nullptr);
    }

    uint32_t DrawAndReadCentre()
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return a pixel.
        EXPECT_TRUE(pRenderer->Draw(pScene, true));
        // Setting the low byte makes alpha always FF, so only red, green and blue can differ from
        // the expected colours.
        return DeviceTest::ReadTargetPixel(device->GetCurrentRenderTarget(), kMovieGLSide / 2,
                                           kMovieGLSide / 2) |
               0xFFu;
    }

    TestSupport::TempFolder oFolder;
    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    GFXMaterial *pMaterial = nullptr;
    RendererTest::SceneBoxes oBoxes;
};

} // namespace

// The box shows the movie's current picture: the first second's colour,
// then, once the player thread has stepped past one second, the second's.
TEST_F(RendererMovieGL, AMaterialWhoseMapNamesAMovieShowsItsCurrentFrame)
{
    PutMovie();
    PutMaterial();
    Object *box = oBoxes.Add(pScene, Vector3(0, 0, -4), Vector3(3, 3, 3));
    ASSERT_NE(box, nullptr);
    box->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, pMaterial);

    // Borrowed from pMaterial and not released here.
    MOVMovie *movie = pMaterial->GetEffectMap0Movie();
    MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
    EXPECT_TRUE(thread.IsRunning()) << "opening the movie starts the player thread";
    thread.SetWantPause();
    // SetWantPause is only a request, so the loop polls until the thread reports the pause, for
    // ten seconds at most.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!thread.IsPaused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The first draw starts the movie; its picture comes with the next.
    DrawAndReadCentre();
    // 25 steps of 0.02 s bring the movie to about 0.5 s, well inside the first colour.
    for (int i = 0; i < 25; ++i) {
        thread.RunOneFrame(0.02f);
        DrawAndReadCentre();
    }
    // The tolerance of 8 allows for Theora's lossy coding and the colour conversion.
    EXPECT_TRUE(DeviceTest::ColorNear(DrawAndReadCentre(), kMovieGLFirst, 8));
    // 50 more steps make 75, about 1.5 s in all, which leaves half a second of margin past the
    // colour change.
    for (int i = 0; i < 50; ++i) {
        thread.RunOneFrame(0.02f);
        DrawAndReadCentre();
    }
    EXPECT_GT(movie->GetPlaybackCursorInSeconds(), 1.0f);
    EXPECT_TRUE(DeviceTest::ColorNear(DrawAndReadCentre(), kMovieGLSecond, 8));
}

} // namespace Tovarin::EngineCore
