/*
 * Sets up a scene and a loaded plug-in on top of the script fixture, then carries calls from a
 * test to the engine and their results back. A test adds objects, wraps them in handle records
 * with H and passes these to Call, which fills aResults for the test to read. The argument and
 * result arrays are members shared by all calls of a test, so only the latest results are
 * available. Setup and teardown run in opposite order: the plug-in is loaded last and unloaded
 * first.
 */
#pragma once

// A running game whose AI stack registered the test plug-in through the
// engine's own plug-in loader (TestPluginCaller), and a scene of real
// objects. Tests call the engine's callbacks the way plug-in code does:
// through the plug-in's API object, by API id (TestPlugin_CallEngine).

#include "script/AIScriptTestSupport.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scene/Scene.h"
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Tovarin::EngineCore::NativeObjectFixtureSupport {

using NativeTestSupport::HandleOf;
using NativeTestSupport::HandleRecord;

// The members are protected because each TEST_F body is a class derived from the fixture.
// EngineCall takes the id, the argument count, the arguments and the result array, in that order.
class NativeObjectFixture : public ScriptTest::ScriptFixture
{
protected:
    using Record = KVRX::AIVariable;
    using EngineCall = int (*)(unsigned int, int, Record const *, Record *);

    void SetUp() override
    {
        // Runs first because pStack, which the plug-in is loaded into, comes from the base
        // fixture.
        ScriptFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Objects")), nullptr);
        // A failure returns from SetUp with pCall still null. A derived SetUp therefore has to
        // test HasFatalFailure() before it goes on.
        ASSERT_TRUE(oPlugin.Load(pStack));
        // Fetched only after the load has succeeded, as the entry point comes from the loaded
        // plug-in.
        pCall = oPlugin.GetEngineCall();
    }

    void TearDown() override
    {
        // The plug-in goes while the stack it was loaded into and the scene still exist; the base
        // teardown comes last for the same reason.
        oPlugin.Unload();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the scene may never
        // have been made.
        if (pScene != nullptr)
            pScene->Release();
        ScriptFixture::TearDown();
    }

    // An object of the scene with the kinds (Object::kType*), at a global
    // position.
    Object *AddObject(uint32_t kinds = 0, Vector3 const &at = Vector3(0.0f, 0.0f, 0.0f))
    {
        // The new object comes with a reference that belongs to this function and is given up
        // below.
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        // Placed before it joins the scene, so the scene never holds it at another position.
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        pScene->AddObject(object);
        // Must follow AddObject: from here on the scene's hold keeps the object alive. The
        // returned pointer is borrowed, so callers must not release it and may use it only while
        // the scene keeps the object.
        object->Release();
        return object;
    }

    // A new handle record on the object, as an earlier callback would have
    // given it.
    Record H(void *target, uint32_t kind = AIStack::eHandleObject)
    {
        // The target is untyped, so the caller must pass a kind that matches the pointer. Two
        // calls on the same target make two handles.
        return HandleRecord(pStack->CreateTemporaryHandle(kind, target, false));
    }

    // Calls the callback of the id through the plug-in; `results` gets
    // room for eight records, nil first.
    int Call(unsigned int id, std::initializer_list<Record> arguments)
    {
        // Copying the list into a member keeps the records in one array that stays readable after
        // the call. An empty list gives a count of 0.
        aArguments.assign(arguments.begin(), arguments.end());
        for (Record &result : aResults)
            result.SetNil();
        // Hands back the callback's own return value. NewMesh() in the mesh fixture, for example,
        // expects 1 and then reads aResults[0].
        return pCall(id, int(aArguments.size()), aArguments.data(), aResults);
    }

    // Reads from the latest call; i must be 0 to 7, and the record's type is not checked.
    float N(int i) const { return aResults[i].GetNumberValue(); }

    // Holds a reference that TearDown releases.
    Scene *pScene = nullptr;
    NativeTestSupport::TestPluginCaller oPlugin;
    // Usable from the end of SetUp until the plug-in is unloaded.
    EngineCall pCall = nullptr;
    std::vector<Record> aArguments;
    // The call passes no array size, so a callback that returns more than eight results needs a
    // larger array here.
    Record aResults[8];
};

// API ids of the object package.
namespace ObjectId {
// The enclosing namespace keeps these names apart from fixture members and other id lists, so
// tests write ObjectId::getParent. The values are matched by number, not by name, so renaming a
// constant changes no call but altering a digit does.
constexpr unsigned int getHashCode = 0x7AB8B1B2u;
constexpr unsigned int isEqualTo = 0xB1F1E88Cu;
constexpr unsigned int isKindOf = 0x685C51D5u;
constexpr unsigned int hasController = 0xF2216611u;
constexpr unsigned int getScene = 0x815B09FFu;
constexpr unsigned int getParent = 0x76D296EEu;
constexpr unsigned int setParent = 0x87FE8593u;
constexpr unsigned int getModelName = 0x1E38CEC5u;
constexpr unsigned int enableDistanceClipping = 0xD37C6EF9u;
constexpr unsigned int setDistanceClippingThresholds = 0x7EA13C1Fu;
constexpr unsigned int setDistanceClippingFadeTime = 0xF67FF304u;
constexpr unsigned int setCanBeReflected = 0xF187DC5Bu;
constexpr unsigned int setCanBeRefracted = 0x3DDB1970u;
constexpr unsigned int canBeReflected = 0xD9B92458u;
constexpr unsigned int canBeRefracted = 0x15E5E173u;
constexpr unsigned int setTransformOption = 0xFCD11F40u;
constexpr unsigned int getTransformOption = 0xD9DA945Eu;
constexpr unsigned int getTranslation = 0x2C08FB28u;
constexpr unsigned int getRotation = 0xCABE092Cu;
constexpr unsigned int getScale = 0xB464C3A1u;
constexpr unsigned int getDirection = 0xC6CBBD4Bu;
constexpr unsigned int getXAxis = 0x53DB4CEEu;
constexpr unsigned int getYAxis = 0x6EBB655Eu;
constexpr unsigned int getZAxis = 0x291B1F8Eu;
constexpr unsigned int resetTranslation = 0xBBBA3385u;
constexpr unsigned int matchTranslation = 0x9531DA22u;
constexpr unsigned int setTranslation = 0x5316485Fu;
constexpr unsigned int translate = 0xE9059367u;
constexpr unsigned int translateTo = 0x01B920FDu;
constexpr unsigned int resetRotation = 0xB0F3E88Du;
constexpr unsigned int matchRotation = 0x4E5374BCu;
constexpr unsigned int setRotation = 0xD491BE65u;
constexpr unsigned int setRotationYPR = 0x10A0885Au;
constexpr unsigned int setRotationAxisAngle = 0xD1374149u;
constexpr unsigned int rotate = 0x94A8E02Du;
constexpr unsigned int rotateYPR = 0x1514ACB0u;
constexpr unsigned int rotateAxisAngle = 0xC672EB4Fu;
constexpr unsigned int rotateTo = 0xC223DA59u;
constexpr unsigned int rotateToYPR = 0x192FE8BBu;
constexpr unsigned int rotateToAxisAngle = 0x2FF663C1u;
constexpr unsigned int rotateAround = 0x972995B2u;
constexpr unsigned int lookAt = 0xEF7A34CAu;
constexpr unsigned int lookAtWithUp = 0x43D50D5Fu;
constexpr unsigned int setUniformScale = 0xCCD8878Cu;
constexpr unsigned int setScale = 0x4C95FC70u;
constexpr unsigned int isActive = 0x238692BAu;
constexpr unsigned int setVisible = 0xF56F0643u;
constexpr unsigned int isVisible = 0xBF624B89u;
constexpr unsigned int getDistanceToObject = 0x11176C28u;
constexpr unsigned int getBoundingSphereRadius = 0x4E34C2DEu;
constexpr unsigned int getBoundingSphereCenter = 0x35B847A0u;
constexpr unsigned int getBoundingBoxMin = 0x2C542D6Au;
constexpr unsigned int getBoundingBoxMax = 0x10591233u;
constexpr unsigned int transformVector = 0x241838E9u;
constexpr unsigned int transformPoint = 0x74D39C82u;
constexpr unsigned int getChildCount = 0x1F9243CDu;
constexpr unsigned int groupGetSubObjectCount = 0xFC36F255u;
constexpr unsigned int enableDistanceActivation = 0x7B653C39u;
constexpr unsigned int setDistanceActivationThresholds = 0x49241BECu;
constexpr unsigned int enableFrustumActivation = 0x9ABC5C98u;
constexpr unsigned int bindTransformToParentSkeletonJoint = 0x8DAB6F09u;
constexpr unsigned int unbindTransformFromParentSkeletonJoint = 0x62EB1314u;
constexpr unsigned int forceInactive = 0xFBFEA304u;
constexpr unsigned int setCanBeOccluded = 0xF97FBB7Cu;
constexpr unsigned int canBeOccluded = 0xC53F2644u;
constexpr unsigned int setRotationQuaternion = 0x0F7B766Bu;
constexpr unsigned int getRotationQuaternion = 0x5666603Cu;
constexpr unsigned int rotateQuaternion = 0xE60F96F4u;
constexpr unsigned int rotateToQuaternion = 0xECE6BC5Bu;
constexpr unsigned int setReceivesCustomAIEventsWhenInactive = 0x0D7C3DA6u;
constexpr unsigned int getReceivesCustomAIEventsWhenInactive = 0x011337A4u;
constexpr unsigned int enableZoneActivation = 0x44FF14A9u;
} // namespace ObjectId

} // namespace Tovarin::EngineCore::NativeObjectFixtureSupport
