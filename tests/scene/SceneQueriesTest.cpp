/*
 * Puts a handful of objects into a fresh scene and checks what the scene's queries report about
 * them: sensor ray hits, referenced resources and models, counts by kind, frustum and overlap
 * searches, bounding spheres and cleaned-up names. The fixture makes the scene, its helpers add
 * objects and sensors, and the objects and resources it lists are released after the scene has
 * been cleared. Most of the tests run a table of cases through one query and compare the return
 * value as well as the output. Several fill the outputs with wrong or earlier values first, so a
 * query that leaves them alone is noticed. Distances and sizes are chosen so that a wrong pick
 * gives a different number.
 */
#include "SceneTestSupport.h"

#include "files/ResourceFactory.h"

#include "foundation/Frustum.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "foundation/Ray3.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelList.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "script/AIModel.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

constexpr float kQueriesTestPi = 3.14159265f;

// Named resources of the scene's own, made by the factory without
// registering them.
struct QueriesResourceAccess : ResourceFactory
{
    static Resource *Make(Resource::Type type, char const *name)
    {
        // The address of a protected member may only be taken through the derived struct's name.
        // The resulting pointer still belongs to the class that declares the member, so it can be
        // called on the kernel's own factory, which is not a QueriesResourceAccess.
        return (
            Kernel::GetInstance()->GetResourceFactory()->*&QueriesResourceAccess::CreatePersistantResource)(
            type, String(name), String(), false);
    }
};

// Owns one scene per test along with the test's references to objects and resources. TearDown also
// runs after a failed ASSERT, so whatever was put into the two lists by then is still released.
class SceneQueries : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        pScene = NewScene("Queries");
    }

    void TearDown() override
    {
        // The order matters: the scene lets go of its content first, then the test drops its own
        // references, and the base fixture is taken down last, because the scene came from it.
        // Some tests clear the scene themselves, so this may be the second Clear.
        pScene->Clear();
        for (Object *object : aObjects)
            object->Release();
        for (Resource *resource : aResources)
            resource->Release();
        SceneFixture::TearDown();
    }

    // An object of the scene, by ID, at a place.
    Object *Add(uint32_t id, uint32_t kinds, Vector3 const &at)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(object, nullptr);
        // ID and place are set before the object joins the scene. The tests recognise objects by
        // these IDs later.
        object->SetID(id);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        EXPECT_TRUE(pScene->RestoreObject(object));
        aObjects.push_back(object);
        return object;
    }

    // A sensor on the object: a sphere of the radius (or a cube of that
    // half size) at a local point.
    static uint32_t AddSensor(Object *object, uint8_t id, uint8_t shape, float size,
                              Vector3 const &at = Vector3(0.0f, 0.0f, 0.0f))
    {
        // The object must have been created with kTypeSensor, since its sensor attributes are used
        // here without a check.
        ObjectSensorAttributes &sensors = *object->GetSensorAttributes();
        uint32_t index = 0;
        EXPECT_TRUE(sensors.CreateSensor(index));
        sensors.SetSensorIDAt(index, id);
        sensors.SetSensorShapeTypeAt(index, ObjectSensorShapeType(shape));
        // Every shape other than the box gets a sphere, including the raw shape value 3 that one
        // test passes in. The returned index lets the caller change the sensor further.
        if (shape == kObjectSensorShapeTypeBox)
            sensors.SetSensorLocalBoxAt(index,
                                        Box(at - Vector3(size, size, size), at + Vector3(size, size, size)));
        else
            sensors.SetSensorLocalSphereAt(index, Sphere(at, size));
        return index;
    }

    Scene *pScene = nullptr;
    // In the order of the Add calls, so aObjects[0] is the first object a test added.
    std::vector<Object *> aObjects;
    // Resources a test made itself. They are listed right after creation, so that a later failed
    // ASSERT does not leave them unreleased.
    std::vector<Resource *> aResources;
};

} // namespace

// Along a ray down the X axis stand, in order of distance: objects whose
// sensors must be passed over, a sphere sensor, a second sphere of the
// same object and a turned box.
TEST_F(SceneQueries, SensorRaysFindTheNearestSensorThatCounts)
{
    // The four objects at 5, 6, 7 and 8 stand nearer to the ray's origin than the first sensor
    // that counts, each with a different reason to be passed over. If one of them counted, the
    // nearest hit would be too close: the sphere at 5 would be met after 14 units instead of 19.
    Object *inactiveObject = Add(1, Object::kTypeSensor, Vector3(5.0f, 0.0f, 0.0f));
    AddSensor(inactiveObject, 1, kObjectSensorShapeTypeSphere, 1.0f);
    inactiveObject->SetActive(false);
    Object *inactiveSensor = Add(2, Object::kTypeSensor, Vector3(6.0f, 0.0f, 0.0f));
    inactiveSensor->GetSensorAttributes()->SetSensorActiveAt(
        AddSensor(inactiveSensor, 2, kObjectSensorShapeTypeSphere, 1.0f), false);
    Object *otherType = Add(3, Object::kTypeSensor, Vector3(7.0f, 0.0f, 0.0f));
    otherType->GetSensorAttributes()->SetSensorTypeAt(
        AddSensor(otherType, 3, kObjectSensorShapeTypeSphere, 1.0f), ObjectSensorType(1));
    // It shares sensor ID 3 with the object before it, so the ID range 1 to 3 covers all four
    // passed-over sensors and no other.
    Object *otherShape = Add(4, Object::kTypeSensor, Vector3(8.0f, 0.0f, 0.0f));
    AddSensor(otherShape, 3, 3, 1.0f);

    Object *spheres = Add(5, Object::kTypeSensor, Vector3(10.0f, 0.0f, 0.0f));
    AddSensor(spheres, 4, kObjectSensorShapeTypeSphere, 1.0f);
    AddSensor(spheres, 9, kObjectSensorShapeTypeSphere, 1.0f, Vector3(5.0f, 0.0f, 0.0f));
    Object *box = Add(6, Object::kTypeSensor, Vector3(20.0f, 0.0f, 0.0f));
    AddSensor(box, 7, kObjectSensorShapeTypeBox, 1.0f);
    // After the turn this box lies about 2.12 off the X axis and reaches only 0.3 * sqrt(2), about
    // 0.42, to each side. The ray along the axis therefore misses it, and an ID range that
    // includes 8 is not disturbed by it.
    AddSensor(box, 8, kObjectSensorShapeTypeBox, 0.3f, Vector3(3.0f, 0.0f, 0.0f));
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kQueriesTestPi / 4.0f);
    box->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    pScene->UpdateAllObjects();

    Ray3 const ray(Vector3(-10.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f));
    // Squared distances from the origin at -10: the first sphere is met at
    // 9, the second at 14, the turned box's corner at 20 - sqrt(2).
    float const boxEntry = 30.0f - 1.4142136f;
    struct Case
    {
        char const *what;
        int variant; // 0 nearest, 1 by ID, 2 by ID range
        uint8_t id;
        uint8_t maxID;
        Object *object;
        float distance;
        uint8_t sensorID;
    };
    // A miss has to give a null object, FLT_MAX and sensor ID 0. The range 8 to 9 shows that the
    // upper bound is included, since the sphere it finds has ID 9.
    Case const cases[] = {
        {"the nearest", 0, 0, 0, spheres, 19.0f * 19.0f, 4},
        {"by the box's ID", 1, 7, 0, box, boxEntry * boxEntry, 0},
        {"by the second sphere's ID", 1, 9, 0, spheres, 24.0f * 24.0f, 0},
        {"by an ID nobody has", 1, 6, 0, nullptr, FLT_MAX, 0},
        {"an ID range holding the box", 2, 5, 8, box, boxEntry * boxEntry, 7},
        {"an ID range holding the second sphere", 2, 8, 9, spheres, 24.0f * 24.0f, 9},
        {"an ID range holding the passed-over sensors only", 2, 1, 3, nullptr, FLT_MAX, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start with values that no case expects, so a query must write them on a miss
        // as well as on a hit.
        Object *found = inactiveObject;
        float distance = -1.0f;
        uint8_t sensorID = 99;
        bool hit = false;
        if (c.variant == 0)
            hit = pScene->GetFirstHitSensorObject(ray, found, distance, sensorID);
        else if (c.variant == 1) {
            // The query by ID has no sensor ID output, so the variable is set to the 0 that the
            // table expects for this variant.
            sensorID = 0;
            hit = pScene->GetFirstHitSensorObjectWithID(ray, found, distance, c.id);
        } else
            hit = pScene->GetFirstHitSensorObjectWithIDInRange(ray, found, distance, sensorID, c.id, c.maxID);
        EXPECT_EQ(hit, c.object != nullptr);
        EXPECT_EQ(found, c.object);
        // The tolerance grows with the expected value, as the squares run from 361 to 817 and a
        // miss is FLT_MAX.
        EXPECT_NEAR(distance, c.distance, c.distance * 1e-4f);
        EXPECT_EQ(sensorID, c.sensorID);
    }

    // A ray beside everything hits nothing.
    Object *found = nullptr;
    float distance = 0.0f;
    uint8_t sensorID = 5;
    EXPECT_FALSE(pScene->GetFirstHitSensorObject(
        Ray3(Vector3(-10.0f, 50.0f, 0.0f), Vector3(100.0f, 50.0f, 0.0f)), found, distance, sensorID));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(sensorID, 0);

    // The small box off the turned object's centre is where the object's
    // turn puts it, not where the opposite turn would.
    Vector3 offset(3.0f, 0.0f, 0.0f);
    box->GetTransform().LocalToGlobal(offset, true, true, true, true);
    // Turning (3, 0, 0) by 45 degrees about Y gives a z of about 2.12 in size. The check makes
    // sure that the two rays below, at z and -z, are far enough apart for only one of them to meet
    // the box.
    ASSERT_GT(std::fabs(offset.z), 1.5f);
    EXPECT_TRUE(pScene->GetFirstHitSensorObjectWithID(
        Ray3(Vector3(-10.0f, 0.0f, offset.z), Vector3(100.0f, 0.0f, offset.z)), found, distance, 8));
    EXPECT_EQ(found, box);
    EXPECT_FALSE(pScene->GetFirstHitSensorObjectWithID(
        Ray3(Vector3(-10.0f, 0.0f, -offset.z), Vector3(100.0f, 0.0f, -offset.z)), found, distance, 8));

    // A moved object is measured again before the ray meets it.
    spheres->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    spheres->InvalidateBoundingVolumes(false);
    ASSERT_TRUE(pScene->GetFirstHitSensorObject(ray, found, distance, sensorID));
    EXPECT_EQ(found, spheres);
    EXPECT_NEAR(distance, 81.0f, 0.01f);
}

// Referenced names filtered by prefix or by content; entries without a
// name stay, and what was in the list before is filtered too.
TEST_F(SceneQueries, NameFiltersKeepTheMatchingReferences)
{
    std::vector<AIModel *> brains;
    uint32_t id = 1;
    for (char const *name : {"Brains/Walker", "Props/Crate", "Props/Lamp", "Brains/Runner"}) {
        AIModel *brain = nullptr;
        ASSERT_TRUE(AIModel::Create(&brain));
        brain->SetName(String(name));
        aResources.push_back(brain);
        Object *object = Add(id++, Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
        // The controller has to exist before a brain can be added to it. Through these instances
        // the scene's objects come to reference the four named models.
        ASSERT_TRUE(object->CreateAIController());
        ASSERT_NE(object->GetAIController()->AddAIInstance(brain), nullptr);
    }
    using Names = std::vector<std::string>;
    struct Case
    {
        char const *what;
        bool prefix;
        char const *text;
        bool caseSensitive;
        uint32_t kinds;
        bool result;
        Names names;
    };
    // The result tells whether references were found, not whether one passed the filter: the
    // prefix in the wrong case returns true although only the nameless entry remains. When the
    // kinds match no object, the filter does not run either, and "Textures/Old" stays although it
    // holds no "a".
    Case const cases[] = {
        {"a prefix in any case",
         true,
         "brains/",
         false,
         Object::kTypeAny,
         true,
         {"", "Brains/Walker", "Brains/Runner"}},
        {"a prefix in the wrong case", true, "brains/", true, Object::kTypeAny, true, {""}},
        {"a prefix matching two in a row",
         true,
         "Props",
         true,
         Object::kTypeAny,
         true,
         {"", "Props/Crate", "Props/Lamp"}},
        {"a text inside", false, "RUN", false, Object::kTypeAny, true, {"", "Brains/Runner"}},
        {"a text inside, case kept", false, "La", true, Object::kTypeAny, true, {"", "Props/Lamp"}},
        {"an empty text",
         true,
         "",
         false,
         Object::kTypeAny,
         false,
         {"", "Textures/Old", "Brains/Walker", "Props/Crate", "Props/Lamp", "Brains/Runner"}},
        {"kinds nobody has", false, "a", false, Object::kTypeLight, false, {"", "Textures/Old"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        Array<ResourceRef> refs;
        // These two entries are in the list before the search. One has no name, the other has a
        // name that none of the filters that run should keep.
        refs.Add(ResourceRef(Resource::kTypeTexture, String()));
        refs.Add(ResourceRef(Resource::kTypeTexture, String("Textures/Old")));
        bool const result = c.prefix
                                ? pScene->SearchReferencedResourcesWitchNameBeginsWith(
                                      c.kinds, Resource::kTypeAny, String(c.text), refs, c.caseSensitive)
                                : pScene->SearchReferencedResourcesWitchNameContains(
                                      c.kinds, Resource::kTypeAny, String(c.text), refs, c.caseSensitive);
        EXPECT_EQ(result, c.result);
        Names names;
        for (uint32_t i = 0; i < refs.GetCount(); ++i)
            names.push_back(refs[i].GetName().GetBuffer());
        EXPECT_EQ(names, c.names);
    }
}

// The same filters for object models, which are collected as pointers. The test holds the models
// in a list of its own and has to release them itself.
TEST_F(SceneQueries, ModelNameFiltersKeepTheMatchingModels)
{
    std::vector<ObjectModel *> models;
    uint32_t id = 1;
    for (char const *name : {"Crates/Big", "Lamps/Desk", "Crates/Small"}) {
        ObjectModel *model = nullptr;
        ASSERT_NE(Memory::New(model, String(name), uint32_t(Object::kTypeDummy)), nullptr);
        models.push_back(model);
        Object *object = Add(id++, Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(object->SetModel(model));
    }
    // Turns the pointers into names, so that content and order are compared together and a failure
    // prints readable text.
    auto names = [](Array<ObjectModel *> const &list) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list[i]->GetName().GetBuffer());
        return out;
    };
    Array<ObjectModel *> found;
    EXPECT_TRUE(pScene->SearchReferencedObjectModelsWitchNameBeginsWith(Object::kTypeAny, String("crates/"),
                                                                        found, false));
    EXPECT_EQ(names(found), (std::vector<std::string>{"Crates/Big", "Crates/Small"}));
    found.RemoveAll();
    EXPECT_TRUE(
        pScene->SearchReferencedObjectModelsWitchNameContains(Object::kTypeAny, String("esk"), found, true));
    EXPECT_EQ(names(found), std::vector<std::string>{"Lamps/Desk"});
    ObjectModelList none;
    // With the last argument true nothing is reported, although three objects in the scene use a
    // model.
    EXPECT_FALSE(pScene->SearchReferencedObjectModels(Object::kTypeAny, none, true));
    pScene->Clear();
    for (ObjectModel *model : models)
        model->Release();
}

TEST_F(SceneQueries, TheScenesOwnTexturesAreReferencedByType)
{
    auto texture = [this](char const *name) {
        auto *made = static_cast<GFXTexture *>(QueriesResourceAccess::Make(Resource::kTypeTexture, name));
        EXPECT_NE(made, nullptr);
        aResources.push_back(made);
        return made;
    };
    pScene->SetBackgroundTexture(texture("Sky/Back"));
    pScene->SetSkyBoxTexturePositiveX(texture("Sky/PX"));
    pScene->SetSkyBoxTextureNegativeZ(texture("Sky/NZ"));
    pScene->SetCloudsShadowMap(texture("Sky/Clouds"));
    auto *pixels =
        static_cast<GFXPixelMap *>(QueriesResourceAccess::Make(Resource::kTypePixelMap, "Maps/Back"));
    ASSERT_NE(pixels, nullptr);
    aResources.push_back(pixels);
    pScene->SetBackgroundPixelMap(pixels);

    using Names = std::vector<std::string>;
    struct Case
    {
        Resource::Type type;
        bool onlyModified;
        Names names;
    };
    // The expected order is that of the search, not of the setters: the pixel map comes first
    // although it was set last. None of these resources counts as modified, so the last case finds
    // nothing.
    Case const cases[] = {
        {Resource::kTypeAny, false, {"Maps/Back", "Sky/Back", "Sky/PX", "Sky/NZ", "Sky/Clouds"}},
        {Resource::kTypeTexture, false, {"Sky/Back", "Sky/PX", "Sky/NZ", "Sky/Clouds"}},
        {Resource::kTypePixelMap, false, {"Maps/Back"}},
        {Resource::kTypeMesh, false, {}},
        {Resource::kTypeAny, true, {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.type));
        ResourceRefList refs;
        // One of them is there already: it is not added twice.
        refs.AddIfNotPresent(ResourceRef(Resource::kTypeTexture, String("Sky/PX")));
        EXPECT_EQ(
            pScene->SearchReferencedResources(Object::kTypeAny, c.type, refs, c.onlyModified, false, false),
            !c.names.empty());
        Names found;
        // Entry 0 is the "Sky/PX" put in beforehand, so reading starts at 1 and the expected list
        // leaves that name out. A second copy would show up between "Sky/Back" and "Sky/NZ" and
        // fail the comparison.
        for (uint32_t i = 1; i < refs.GetCount(); ++i)
            found.push_back(refs[i].GetName().GetBuffer());
        Names expected;
        for (std::string const &name : c.names)
            if (name != "Sky/PX")
                expected.push_back(name);
        EXPECT_EQ(found, expected);
    }
    pScene->Clear();
}

TEST_F(SceneQueries, CountsAndListsFollowTheKindMaskAndTheObjectsState)
{
    Add(1, Object::kTypeDummy, Vector3(0.0f, 0.0f, -10.0f));
    Add(2, Object::kTypeOccluder, Vector3(0.0f, 0.0f, 10.0f))->SetTemporary(true);
    // Nothing marks this object as temporary except its ID with the top bit set, yet the table
    // counts it as temporary.
    Add(0x80000003, Object::kTypeOccluder, Vector3(30.0f, 0.0f, -10.0f));
    Object *group = Add(4, Object::kTypeGroup, Vector3(1.0f, 0.0f, -20.0f));
    Object *child = Add(5, Object::kTypeShape, Vector3(0.0f, 0.0f, 0.0f));
    // The child keeps its local place (0, 0, 0) and so moves to the group's place at (1, 0, -20).
    // The frustum check below depends on it: at the world origin the child would lie in front of
    // the near plane and not be seen.
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
    pScene->UpdateAllObjects();

    struct Case
    {
        uint32_t kinds;
        uint32_t count;
        uint32_t temporary;
        uint32_t inGroup;
        uint32_t saveable;
    };
    // Each row holds the mask, then all matches, temporary ones, those in a group and saveable
    // ones. Saveable means neither temporary nor in a group: for any kind, 5 - 2 - 1 = 2, the
    // dummy and the group. A mask of 0 matches the plain dummy alone.
    Case const cases[] = {
        {Object::kTypeAny, 5, 2, 1, 2},      {0, 1, 0, 0, 1},
        {Object::kTypeOccluder, 2, 2, 0, 0}, {Object::kTypeShape | Object::kTypeGroup, 2, 0, 1, 1},
        {Object::kTypeCamera, 0, 0, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.kinds);
        EXPECT_EQ(pScene->ContainsObjectsOfType(c.kinds), c.count > 0);
        EXPECT_EQ(pScene->SearchObjectCount(c.kinds), c.count);
        EXPECT_EQ(pScene->SearchTemporaryObjectCount(c.kinds), c.temporary);
        EXPECT_EQ(pScene->SearchInGroupObjectCount(c.kinds), c.inGroup);
        EXPECT_EQ(pScene->SearchSaveableObjectCount(c.kinds), c.saveable);
        Array<Object *> all;
        EXPECT_EQ(pScene->SearchAllObjects(c.kinds, all), c.count > 0);
        EXPECT_EQ(all.GetCount(), c.count);
    }

    // Looking down -Z through a 10 x 10 window from 1 to 100 ahead.
    Matrix44 projection;
    projection.CreateOrtho(Vector2(-5.0f, -5.0f), Vector2(5.0f, 5.0f), 1.0f, 100.0f, false);
    Frustum const frustum(projection);
    Array<Object *> seen;
    EXPECT_TRUE(pScene->SearchAllObjectsInFrustum(Object::kTypeAny, frustum, seen));
    // Of the five, the occluder at z = 10 is behind the view and the one at x = 30 is outside the
    // window, which is 5 wide to each side.
    ASSERT_EQ(seen.GetCount(), 3u);
    EXPECT_EQ(seen[0]->GetID(), 1u);
    EXPECT_EQ(seen[1]->GetID(), 4u);
    EXPECT_EQ(seen[2]->GetID(), 5u) << "the group's child stands with it";

    // Bounding spheres (radius sqrt(3) / 2 for the plain unit box) must
    // overlap, not touch.
    Array<Object *> met;
    EXPECT_TRUE(pScene->SearchCollidingObjects(Object::kTypeAny, *aObjects[0], met));
    ASSERT_EQ(met.GetCount(), 1u) << "the object finds itself";
    met.RemoveAll();
    // The dummy's centre is 2 away. 1.2 + 0.866 = 2.066 overlaps it, while 1.1 + 0.866 = 1.966 in
    // the next search falls short.
    EXPECT_TRUE(pScene->SearchCollidingObjects(0, Sphere(Vector3(0.0f, 0.0f, -8.0f), 1.2f), met));
    met.RemoveAll();
    EXPECT_FALSE(pScene->SearchCollidingObjects(0, Sphere(Vector3(0.0f, 0.0f, -8.0f), 1.1f), met));
    // The ray runs straight down through (30, 0, -10) and meets only the second occluder, as the
    // first stands at z = 10.
    EXPECT_TRUE(pScene->SearchCollidingObjects(
        Object::kTypeOccluder, Ray3(Vector3(30.0f, 10.0f, -10.0f), Vector3(30.0f, -10.0f, -10.0f)), met));
    ASSERT_EQ(met.GetCount(), 1u);
    EXPECT_EQ(met[0]->GetID(), 0x80000003u);
    group->GetGroupAttributes()->RemoveSubObject(child, false);
}

TEST_F(SceneQueries, TheBoundingSphereCanLeaveTheActiveCameraOut)
{
    Object *camera = Add(1, Object::kTypeCamera, Vector3(100.0f, 0.0f, 0.0f));
    Add(2, Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
    Add(3, Object::kTypeDummy, Vector3(10.0f, 0.0f, 0.0f));
    pScene->SetActiveCamera(camera);
    // Half the diagonal of a unit cube, sqrt(3) / 2, which is the radius of the sphere around it.
    float const half = 0.8660254f; // each object's unit box
    // Without the camera: centred between the two objects, reaching both.
    Sphere const without = pScene->ComputeBoundingSphere(Object::kTypeAny, true);
    EXPECT_NEAR(without.GetCenter().x, 5.0f, 1e-4f);
    EXPECT_NEAR(without.GetRadius(), 5.0f + half, 1e-4f);
    // With the camera at 100 the row reaches from 0 to 100, so the centre moves to 50. The object
    // at 10 then lies inside and no longer matters.
    Sphere const with = pScene->ComputeBoundingSphere(Object::kTypeAny, false);
    EXPECT_NEAR(with.GetCenter().x, 50.0f, 1e-3f);
    EXPECT_NEAR(with.GetRadius(), 50.0f + half, 1e-3f);
    // No object matches, and the result is a sphere of radius 0 at the origin.
    Sphere const none = pScene->ComputeBoundingSphere(Object::kTypeLight, false);
    EXPECT_EQ(none.GetRadius(), 0.0f);
    EXPECT_TRUE(none.GetCenter().IsNull());
    pScene->SetActiveCamera(nullptr);
}

TEST_F(SceneQueries, NamesAreNeverFoundAndNewNamesLoseTheirNumber)
{
    Add(1, Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
    Array<Object *> found;
    EXPECT_EQ(pScene->SearchObjectWithName(Object::kTypeAny, String(""), false), nullptr);
    EXPECT_FALSE(pScene->SearchObjectsWitchNameContains(Object::kTypeAny, String(""), found, false));
    EXPECT_EQ(found.GetCount(), 0u);
    // True does not mean that something was removed: the object made by the factory is not an
    // imported one and stays.
    EXPECT_TRUE(pScene->RemoveAllImportedObjects());
    EXPECT_EQ(pScene->GetObjectCount(), 1u);
    struct Case
    {
        char const *name;
        char const *expected;
    };
    // The name is cut at its last " (", so only the final number goes. The space is needed, which
    // is why "Crate(2)" stays whole, but digits and a closing bracket are not, as "A (" shows. A
    // cut that would leave nothing, as with " (", is not made.
    Case const cases[] = {
        {"", "New Object"},
        {"Crate (2)", "Crate"},
        {"Crate (12) (3)", "Crate (12)"},
        {"Crate", "Crate"},
        {"Crate(2)", "Crate(2)"},
        {"A (", "A"},
        {" (", " ("},
        {"ab", "ab"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(std::string(Scene::GenerateValidObjectName(String(c.name)).GetBuffer()), c.expected)
            << c.name;
}

} // namespace Tovarin::EngineCore::KernelTest
