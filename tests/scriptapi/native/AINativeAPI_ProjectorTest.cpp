/*
 * Drives the projector callbacks through their ids and checks the results through the matching
 * getters and on the engine's own attributes and movie. The fixture supplies an object with
 * projector attributes and one without, and handle records made by H name them to the callbacks.
 * Resources the tests create are listed in aMade and released at teardown. The map, movie and clip
 * mask tables run their rows on one shared object, so a row starts from the state the row before
 * it left, and reordering rows changes what they must expect.
 */
#include "tests/scriptapi/native/NativeResultFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/attributes/ObjectProjectorAttributes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace AINativeAPI_ProjectorTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace Id {
constexpr unsigned int setColor = 0xB39D8A1Au;
constexpr unsigned int getColor = 0x4B6CB5CBu;
constexpr unsigned int setOpacity = 0x0906A94Fu;
constexpr unsigned int getOpacity = 0x274388DDu;
constexpr unsigned int setFieldOfView = 0xAD7774ECu;
constexpr unsigned int getFieldOfView = 0xD269C79Bu;
constexpr unsigned int setMinClipDistance = 0x4CA45376u;
constexpr unsigned int getMinClipDistance = 0x69AFD868u;
constexpr unsigned int setMaxClipDistance = 0x6B1F3447u;
constexpr unsigned int getMaxClipDistance = 0x4E14BF59u;
constexpr unsigned int setMap = 0xC187D194u;
constexpr unsigned int playMapMovie = 0xA3252139u;
constexpr unsigned int pauseMapMovie = 0xE4BCEA86u;
constexpr unsigned int stopMapMovie = 0x72E450AFu;
constexpr unsigned int setClipMaskBit = 0x3B4F53AAu;
constexpr unsigned int getClipMaskBit = 0x4451E0DDu;
} // namespace Id

// A projector object and a bare one; maps are temporary resources, which
// the resource factory finds by their names.
class NativeProjector : public NativeResultFixture
{
protected:
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        pObject = AddObject(Object::kTypeProjector);
        pBare = AddObject();
    }
    void TearDown() override
    {
        // These references belong to the test, so they are given back while the base fixture is
        // still up.
        for (Resource *r : aMade)
            r->Release();
        NativeResultFixture::TearDown();
    }

    // The caller must not release the result: the pointer goes into aMade, and TearDown releases
    // it.
    Resource *MakeResource(Resource::Type type)
    {
        Resource *made = pKernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(made, nullptr);
        aMade.push_back(made);
        return made;
    }
    ObjectProjectorAttributes *Projector() const { return pObject->GetProjectorAttributes(); }

    Object *pObject = nullptr;
    Object *pBare = nullptr;
    std::vector<Resource *> aMade;
};

TEST_F(NativeProjector, ColourOpacityFieldOfViewAndClipDistancesAreKeptWithinTheirRanges)
{
    Record const p = H(pObject);
    char expected[64];
    // The expected text is printed with %g because Answer is compared as text: 127/255 becomes
    // 0.498039.
    std::snprintf(expected, sizeof(expected), "%g %g %g", double(127.0f / 255.0f), double(127.0f / 255.0f),
                  double(127.0f / 255.0f));
    EXPECT_EQ(Answer(Id::getColor, {p}), expected);
    EXPECT_EQ(Answer(Id::getOpacity, {p}), "1");
    // 2 is limited to 1 and -1 to 0, while 0.5 x 255 = 127.5 is truncated to the byte 127.
    EXPECT_EQ(Call(Id::setColor, {p, 2, -1, 0.5f}), 0);
    std::snprintf(expected, sizeof(expected), "1 0 %g", double(127.0f / 255.0f));
    EXPECT_EQ(Answer(Id::getColor, {p}), expected);
    EXPECT_EQ(Answer(Id::getOpacity, {p}), "1") << "the colour keeps the opacity";
    EXPECT_EQ(Call(Id::setOpacity, {p, 0.5f}), 0);
    std::snprintf(expected, sizeof(expected), "%g", double(127.0f / 255.0f));
    EXPECT_EQ(Answer(Id::getOpacity, {p}), expected);
    // Sets a colour again now that the opacity is below 1. The earlier check would also pass if
    // the setter forced the opacity to 1.
    Call(Id::setColor, {p, 0, 1, 0});
    EXPECT_EQ(Answer(Id::getOpacity, {p}), expected);
    EXPECT_EQ(Answer(Id::getColor, {p}), "0 1 0");

    // fNew is what an untouched projector reads, fGiven goes to the setter, and fKept must come
    // back.
    struct Case
    {
        unsigned int iSet;
        unsigned int iGet;
        float fNew;
        float fGiven;
        float fKept;
    };
    // 0.001 radians is 0.0572958 degrees; 2 pi radians 360 degrees.
    Case const cases[] = {
        {Id::setFieldOfView, Id::getFieldOfView, 30.0f, 45.0f, 45.0f},
        {Id::setFieldOfView, Id::getFieldOfView, 30.0f, 0.0f, 0.0572958f},
        {Id::setFieldOfView, Id::getFieldOfView, 30.0f, 400.0f, 360.0f},
        {Id::setMinClipDistance, Id::getMinClipDistance, 0.1f, 0.0f, 0.001f},
        {Id::setMinClipDistance, Id::getMinClipDistance, 0.1f, 2.5f, 2.5f},
        {Id::setMaxClipDistance, Id::getMaxClipDistance, 50.0f, -5.0f, -5.0f},
        {Id::setMaxClipDistance, Id::getMaxClipDistance, 50.0f, 900.0f, 900.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iSet) + " " + std::to_string(c.fGiven));
        // Each row needs a new projector because the default is checked first: on a shared one the
        // second row would find 45 where it expects 30.
        Object *fresh = AddObject(Object::kTypeProjector);
        Record const f = H(fresh);
        EXPECT_NEAR(Number(c.iGet, {f}), c.fNew, 1e-4f);
        EXPECT_EQ(Call(c.iSet, {f, c.fGiven}), 0);
        // The tolerance is needed because expected values such as 0.0572958 are themselves
        // rounded.
        EXPECT_NEAR(Number(c.iGet, {f}), c.fKept, 1e-4f);
        // Without projector attributes the setter leaves nothing to read, and the getter gives 0
        // instead of a default such as 30.
        Call(c.iSet, {H(pBare), c.fGiven});
        EXPECT_EQ(Number(c.iGet, {H(pBare)}), 0.0f);
    }
    EXPECT_EQ(Answer(Id::getColor, {H(pBare)}), "0 0 0");
    EXPECT_EQ(Answer(Id::getOpacity, {Record()}), "0");
}

TEST_F(NativeProjector, MapKindsAreChosenByTypeAndAnEmptyNameClears)
{
    Record const p = H(pObject);
    Resource *texture = MakeResource(Resource::kTypeTexture);
    Resource *pixels = MakeResource(Resource::kTypePixelMap);
    Resource *movie = MakeResource(Resource::kTypeMovie);
    // The name of pMap is passed, or an empty name when it is null. iKind and pKept describe the
    // map after the call.
    struct Case
    {
        Resource const *pMap;
        Record kType;
        uint8_t iKind;
        Resource const *pKept;
    };
    // The kind is truncated and acts by its low 8 bits: 5.7 is 5, 260 is 4 and 257 is 1. Row two
    // keeps the texture because 6 selects no kind, and row four keeps the pixel map because a
    // texture's name gives no movie. The empty name clears the map even with kind 9.
    Case const cases[] = {
        {texture, Record(1), ObjectProjectorAttributes::kMapTexture, texture},
        {pixels, Record(6), ObjectProjectorAttributes::kMapTexture, texture},
        {pixels, Record(5.7f), ObjectProjectorAttributes::kMapPixelMap, pixels},
        {texture, Record(4), ObjectProjectorAttributes::kMapPixelMap, pixels},
        {movie, Record(260), ObjectProjectorAttributes::kMapMovie, movie},
        {nullptr, Record(9), ObjectProjectorAttributes::kMapNone, nullptr},
        {texture, Record(257), ObjectProjectorAttributes::kMapTexture, texture},
    };
    for (Case const &c : cases) {
        std::string const name = c.pMap != nullptr ? c.pMap->GetName().GetBuffer() : "";
        SCOPED_TRACE(name);
        EXPECT_EQ(Call(Id::setMap, {p, name.c_str(), c.kType}), 0);
        EXPECT_EQ(Projector()->GetMapType(), c.iKind);
        EXPECT_EQ(Projector()->GetMapAsUnknown(), c.pKept);
    }
    // Puts the pixel map back first, since the table ended on a texture and the next call must be
    // seen to change nothing.
    Call(Id::setMap, {p, pixels->GetName().GetBuffer(), 5});
    Call(Id::setMap, {p, "Nowhere", 5});
    EXPECT_EQ(Projector()->GetMapAsUnknown(), pixels) << "a map that cannot be had leaves the old one";
    // A nil name clears the map just as an empty one does.
    Call(Id::setMap, {p, Record(), 1});
    EXPECT_EQ(Projector()->GetMapType(), ObjectProjectorAttributes::kMapNone);
}

// Pausing stops the movie and takes it back to its start; stopping plays it.
TEST_F(NativeProjector, MovieCallbacksPlayAndRewindAsPlugInsExpect)
{
    Record const p = H(pObject);
    auto *movie = static_cast<MOVMovie *>(MakeResource(Resource::kTypeMovie));
    Call(Id::setMap, {p, movie->GetName().GetBuffer(), 4});
    ASSERT_EQ(Projector()->GetMapAsMovie(), movie);
    // iFlags is the movie's whole flag word after the call, so a stray extra flag fails too.
    struct Step
    {
        unsigned int iCall;
        uint32_t iFlags;
    };
    uint32_t const stopped = MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested;
    // Playing after a pause drops only the paused flag and leaves the stop request. Stopping a
    // paused movie does the same, and a second stop changes nothing.
    Step const steps[] = {
        {Id::playMapMovie, 0},
        {Id::pauseMapMovie, stopped},
        {Id::playMapMovie, MOVMovie::kFlagStopRequested},
        {Id::pauseMapMovie, stopped},
        {Id::stopMapMovie, MOVMovie::kFlagStopRequested},
        {Id::stopMapMovie, MOVMovie::kFlagStopRequested},
    };
    for (Step const &s : steps) {
        SCOPED_TRACE(std::to_string(s.iCall));
        EXPECT_EQ(Call(s.iCall, {p}), 0);
        EXPECT_EQ(movie->GetFlags(), s.iFlags);
    }
    // A movie that is not the map is left alone.
    uint32_t const before = movie->GetFlags();
    Call(Id::setMap, {p, MakeResource(Resource::kTypeTexture)->GetName().GetBuffer(), 1});
    Call(Id::pauseMapMovie, {p});
    Call(Id::stopMapMovie, {p});
    EXPECT_EQ(movie->GetFlags(), before);
}

TEST_F(NativeProjector, ClipMaskBitsWrapAtThirtyTwoAndStopAtSixteen)
{
    Record const p = H(pObject);
    // Collects the bits in one string, bit 0 leftmost, so that a failure shows the whole mask. A
    // new projector has only bit 0 set.
    std::string bits;
    for (int bit = 0; bit < 16; ++bit)
        bits += Flag(Id::getClipMaskBit, {p, bit}) ? "1" : "0";
    EXPECT_EQ(bits, "1000000000000000");
    struct Case
    {
        Record nBit;
        Record bValue;
        int iBit;
        bool bSet;
    };
    // 33 wraps to 1, 3.9 truncates to 3, and the text "no" counts as true because it is neither
    // nil nor false. Row three then clears the bit row two set. -1 wraps to 31, which like 16 lies
    // past the sixteen stored bits and stays unset.
    Case const cases[] = {
        {Record(33), Record(true), 1, true},   {Record(3.9f), Record("no"), 3, true},
        {Record(3), Record(), 3, false},       {Record(16), Record(true), 16, false},
        {Record(-1), Record(true), 31, false}, {Record(15), Record(1), 15, true},
    };
    for (Case const &c : cases) {
        Call(Id::setClipMaskBit, {p, c.nBit, c.bValue});
        EXPECT_EQ(Flag(Id::getClipMaskBit, {p, c.iBit}), c.bSet) << c.iBit;
    }
    // Bit 0 is the one a new projector has set, so false here comes from the object having no
    // projector.
    EXPECT_FALSE(Flag(Id::getClipMaskBit, {H(pBare), 0}));
}

} // namespace AINativeAPI_ProjectorTests
