#include "kernel/KernelTestSupport.h"

#include "foundation/Crc32.h"
#include "scene/Scene.h"
#include "scene/SceneFactory.h"

#include <string>

namespace Tovarin::EngineCore::KernelTest {

namespace {

class SceneFactoryTest : public KernelFixture
{
protected:
    SceneFactory *Factory() { return kernel->GetSceneFactory(); }
};

// Persistent scenes are found again by name and numbered by it; temporary
// scenes are found by name too; a destroyed scene leaves its list.
TEST_F(SceneFactoryTest, ScenesAreSharedByName)
{
    Scene *first = Factory()->GetScene("Track", "");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsPersistant());
    Crc32::Init();
    EXPECT_EQ(first->GetID(), Crc32::Compute("Track", 0));
    Scene *again = Factory()->GetScene("Track", "");
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetRefCount(), 2u);

    Scene *scratch = Factory()->CreateTemporaryScene(nullptr);
    Scene *scratch2 = Factory()->CreateTemporaryScene(nullptr);
    EXPECT_EQ(std::string(scratch->GetName().GetBuffer()), "Temporary scene 0");
    EXPECT_EQ(std::string(scratch2->GetName().GetBuffer()), "Temporary scene 1");
    EXPECT_FALSE(scratch->IsPersistant());
    EXPECT_EQ(scratch->GetID(), 0u);
    String const named("Workshop");
    Scene *workshop = Factory()->CreateTemporaryScene(&named);
    EXPECT_EQ(Factory()->GetScene("Workshop", ""), workshop);
    EXPECT_EQ(workshop->GetRefCount(), 2u);

    // A second persistent scene of a taken name is refused.
    EXPECT_EQ(Factory()->CreatePersistantScene("Track", ""), nullptr);
    EXPECT_EQ(Factory()->GetPersistantSceneCount(), 1u);

    Factory()->DumpContent();
    EXPECT_EQ(CountLines('M', 0, "Scenes (1) :"), 1);
    EXPECT_EQ(CountLines('M', 0, "    -> 'Track' (2)"), 1);
    EXPECT_EQ(CountLines('M', 0, "Temporary Scenes (3) :"), 1);

    for (Scene *scene : {first, again, scratch, scratch2, workshop, workshop})
        scene->Release();
    EXPECT_EQ(Factory()->GetPersistantSceneCount(), 0u);
    EXPECT_EQ(Factory()->GetTemporarySceneCount(), 0u);
    // Gone scenes are made again.
    Scene *fresh = Factory()->GetScene("Track", "");
    EXPECT_EQ(fresh->GetRefCount(), 1u);
    fresh->Release();
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
