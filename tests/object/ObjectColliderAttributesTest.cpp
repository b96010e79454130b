/*
 * Saves one collider with both of its flags set, loads that same file as records of different
 * versions, and copies the collider, checking the flags each time. The version is an argument of
 * Load, so one file serves for every case.
 */
#include "object/attributes/ObjectColliderAttributes.h"
#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Tovarin::EngineCore {
namespace {

TEST(ObjectColliderAttributes, RecordsKeepTheFlagsFromVersion43)
{
    // mkdtemp writes the folder's real name over the six X's, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/vantile_collider_XXXXXX";
    std::string const folder = mkdtemp(pattern);
    std::string const path = folder + "/collider.bin";
    Object *source = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCollider, 1);
    ObjectColliderAttributes *collider = source->GetColliderAttributes();
    // Outside a scene the flags change but nothing is switched.
    collider->SetAlwaysDisabled(true);
    collider->SetDisableWhenObjectInactive(true);
    // Both flags are set, one bit each: 1 + 2.
    EXPECT_EQ(collider->GetFlags(), 3u);
    EXPECT_TRUE(collider->IsEnabled());
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
        ASSERT_TRUE(collider->Save(file));
        // Closed before the loads below open the same path.
        ASSERT_TRUE(file.Close());
    }
    struct Case
    {
        unsigned char version;
        uint32_t flags;
    } const cases[] = {{43, 3u}, {52, 3u}, {42, 0u}};
    // Read as version 42, the record is taken to hold no flags, so the new collider ends with 0
    // although the file has them.
    for (Case const &c : cases) {
        Object *loaded = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCollider, 2);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(loaded->GetColliderAttributes()->Load(file, c.version));
        EXPECT_EQ(loaded->GetColliderAttributes()->GetFlags(), c.flags) << int(c.version);
        loaded->Release();
    }

    // A copy takes both flags.
    Object *copy = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCollider, 3);
    ASSERT_TRUE(copy->GetColliderAttributes()->Copy(source));
    EXPECT_TRUE(copy->GetColliderAttributes()->GetAlwaysDisabled());
    EXPECT_TRUE(copy->GetColliderAttributes()->GetDisableWhenObjectInactive());
    copy->Release();
    source->Release();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Tovarin::EngineCore
