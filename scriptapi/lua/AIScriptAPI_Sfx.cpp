/*
 * Lets scripts drive an object's particle emitters, its polygon trails, and the attractor, vortex
 * and turbulence fields. Many entry points just hand a shared helper a member pointer or a play
 * action; the helper reads the arguments, finds the target and returns the number of results
 * pushed. Emitters and trails are looked up anew from object and index on each call, while fields
 * live in the object's ObjectSfxAttributes and are named by their index in the list of their kind.
 * When the target is missing, setters do nothing, emitter and trail numbers read as 1, and field
 * values read as nil.
 */
#include "scriptapi/lua/AIScriptAPI_Sfx.h"

#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SfxOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using SfxAPI = AIScriptAPI_Sfx;
using SfxPlay = SfxOps::Play;

// The rows in the package's fixed order; the index of each is part of the
// package's contract. The last three are kept for older scripts.
ScriptAPIFunction const aSfxFunctions[] = {
    {"getParticleEmitterCount", SfxAPI::getParticleEmitterCount, "nCount", "hObject", "", 0}, // 0
    {"startParticleEmitterAt", SfxAPI::startParticleEmitterAt, "", "hObject, nIndex", "", 0}, // 1
    {"startAllParticleEmitters", SfxAPI::startAllParticleEmitters, "", "hObject", "", 0},     // 2
    {"stopParticleEmitterAt", SfxAPI::stopParticleEmitterAt, "", "hObject, nIndex", "", 0},   // 3
    {"stopAllParticleEmitters", SfxAPI::stopAllParticleEmitters, "", "hObject", "", 0},       // 4
    {"pauseParticleEmitterAt", SfxAPI::pauseParticleEmitterAt, "", "hObject, nIndex", "", 0}, // 5
    {"pauseAllParticleEmitters", SfxAPI::pauseAllParticleEmitters, "", "hObject", "", 0},     // 6
    {"setParticleEmitterTranslationAt", SfxAPI::setParticleEmitterTranslationAt, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0}, // 7
    {"setParticleEmitterRotationAt", SfxAPI::setParticleEmitterRotationAt, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0}, // 8
    {"setParticleEmitterUniformScaleAt", SfxAPI::setParticleEmitterUniformScaleAt, "",
     "hObject, nIndex, nScale", "", 0}, // 9
    {"setParticleEmitterGenerationRateAt", SfxAPI::setParticleEmitterGenerationRateAt, "",
     "hObject, nIndex, nRate", "", 0}, // 10
    {"setParticleEmitterLifeTimeFactorAt", SfxAPI::setParticleEmitterLifeTimeFactorAt, "",
     "hObject, nIndex, nFactor", "", 0}, // 11
    {"setParticleEmitterInitialSpeedFactorAt", SfxAPI::setParticleEmitterInitialSpeedFactorAt, "",
     "hObject, nIndex, nFactor", "", 0}, // 12
    {"setParticleEmitterInitialCountFactorAt", SfxAPI::setParticleEmitterInitialCountFactorAt, "",
     "hObject, nIndex, nFactor", "", 0}, // 13
    {"setParticleEmitterMaxCountLimitAt", SfxAPI::setParticleEmitterMaxCountLimitAt, "",
     "hObject, nIndex, nLimit", "", 0}, // 14
    {"getParticleEmitterUniformScaleAt", SfxAPI::getParticleEmitterUniformScaleAt, "nScale",
     "hObject, nIndex", "", 0}, // 15
    {"getParticleEmitterGenerationRateAt", SfxAPI::getParticleEmitterGenerationRateAt, "nRate",
     "hObject, nIndex", "", 0}, // 16
    {"getParticleEmitterLifeTimeFactorAt", SfxAPI::getParticleEmitterLifeTimeFactorAt, "nFactor",
     "hObject, nIndex", "", 0}, // 17
    {"getParticleEmitterInitialSpeedFactorAt", SfxAPI::getParticleEmitterInitialSpeedFactorAt, "nFactor",
     "hObject, nIndex", "", 0}, // 18
    {"getParticleEmitterInitialCountFactorAt", SfxAPI::getParticleEmitterInitialCountFactorAt, "nFactor",
     "hObject, nIndex", "", 0}, // 19
    {"getParticleEmitterMaxCountLimitAt", SfxAPI::getParticleEmitterMaxCountLimitAt, "nLimit",
     "hObject, nIndex", "", 0}, // 20
    {"getParticleEmitterAliveParticleCountAt", SfxAPI::getParticleEmitterAliveParticleCountAt, "nCount",
     "hObject, nIndex", "", 0}, // 21
    {"getParticleEmitterAliveParticlePositionAt", SfxAPI::getParticleEmitterAliveParticlePositionAt,
     "x, y, z", "hObject, nIndex, nParticle", "", 0}, // 22
    {"getParticleEmitterAliveParticleSizeAt", SfxAPI::getParticleEmitterAliveParticleSizeAt, "nSize",
     "hObject, nIndex, nParticle", "", 0}, // 23
    {"setParticleEmitterOpacityAt", SfxAPI::setParticleEmitterOpacityAt, "", "hObject, nIndex, nOpacity", "",
     0}, // 24
    {"getParticleEmitterOpacityAt", SfxAPI::getParticleEmitterOpacityAt, "nOpacity", "hObject, nIndex", "",
     0},                                                                                               // 25
    {"getParticleEmitterNameAt", SfxAPI::getParticleEmitterNameAt, "sName", "hObject, nIndex", "", 0}, // 26
    {"setParticleEmitterKillBoxAt", SfxAPI::setParticleEmitterKillBoxAt, "",
     "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax", "", 0}, // 27
    {"getParticleEmitterKillBoxAt", SfxAPI::getParticleEmitterKillBoxAt, "xmin, ymin, zmin, xmax, ymax, zmax",
     "hObject, nIndex", "", 0}, // 28
    {"setParticleEmitterUseKillBoxAt", SfxAPI::setParticleEmitterUseKillBoxAt, "", "hObject, nIndex, bUse",
     "", 0}, // 29
    {"getParticleEmitterUseKillBoxAt", SfxAPI::getParticleEmitterUseKillBoxAt, "bUse", "hObject, nIndex", "",
     0}, // 30
    {"setParticleEmitterUseCustomForce", SfxAPI::setParticleEmitterUseCustomForce, "",
     "hObject, nIndex, bUse", "", 0}, // 31
    {"getParticleEmitterUseCustomForce", SfxAPI::getParticleEmitterUseCustomForce, "bUse", "hObject, nIndex",
     "", 0}, // 32
    {"setParticleEmitterCustomForce", SfxAPI::setParticleEmitterCustomForce, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0}, // 33
    {"getParticleEmitterCustomForce", SfxAPI::getParticleEmitterCustomForce, "x, y, z", "hObject, nIndex", "",
     0}, // 34
    {"addParticleAttractorField", SfxAPI::addParticleAttractorField, "bOK", "hObject, kShapeType", "",
     0}, // 35
    {"removeParticleAttractorField", SfxAPI::removeParticleAttractorField, "", "hObject, nIndex", "",
     0}, // 36
    {"removeAllParticleAttractorFields", SfxAPI::removeAllParticleAttractorFields, "", "hObject", "",
     0}, // 37
    {"getParticleAttractorFieldCount", SfxAPI::getParticleAttractorFieldCount, "nCount", "hObject", "",
     0}, // 38
    {"getParticleAttractorFieldShapeType", SfxAPI::getParticleAttractorFieldShapeType, "kShapeType",
     "hObject, nIndex", "", 0}, // 39
    {"setParticleAttractorFieldStrength", SfxAPI::setParticleAttractorFieldStrength, "",
     "hObject, nIndex, nStrength", "", 0}, // 40
    {"getParticleAttractorFieldStrength", SfxAPI::getParticleAttractorFieldStrength, "nStrength",
     "hObject, nIndex", "", 0}, // 41
    {"setParticleAttractorFieldPointPosition", SfxAPI::setParticleAttractorFieldPointPosition, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0}, // 42
    {"getParticleAttractorFieldPointPosition", SfxAPI::getParticleAttractorFieldPointPosition, "x, y, z",
     "hObject, nIndex, kSpace", "", 0},                                                             // 43
    {"addParticleVortexField", SfxAPI::addParticleVortexField, "bOK", "hObject", "", 0},            // 44
    {"removeParticleVortexField", SfxAPI::removeParticleVortexField, "", "hObject, nIndex", "", 0}, // 45
    {"removeAllParticleVortexFields", SfxAPI::removeAllParticleVortexFields, "", "hObject", "", 0}, // 46
    {"setParticleVortexFieldStrength", SfxAPI::setParticleVortexFieldStrength, "",
     "hObject, nIndex, nStrength", "", 0}, // 47
    {"getParticleVortexFieldStrength", SfxAPI::getParticleVortexFieldStrength, "nStrength", "hObject, nIndex",
     "", 0}, // 48
    {"setParticleVortexFieldOrbitalSpeed", SfxAPI::setParticleVortexFieldOrbitalSpeed, "",
     "hObject, nIndex, nSpeed", "", 0}, // 49
    {"getParticleVortexFieldOrbitalSpeed", SfxAPI::getParticleVortexFieldOrbitalSpeed, "nSpeed",
     "hObject, nIndex", "", 0}, // 50
    {"setParticleVortexFieldOrbitalSpeedDamping", SfxAPI::setParticleVortexFieldOrbitalSpeedDamping, "",
     "hObject, nIndex, nValue", "", 0}, // 51
    {"getParticleVortexFieldOrbitalSpeedDamping", SfxAPI::getParticleVortexFieldOrbitalSpeedDamping, "nValue",
     "hObject, nIndex", "", 0}, // 52
    {"setParticleVortexFieldRadialPull", SfxAPI::setParticleVortexFieldRadialPull, "",
     "hObject, nIndex, nValue", "", 0}, // 53
    {"getParticleVortexFieldRadialPull", SfxAPI::getParticleVortexFieldRadialPull, "nValue",
     "hObject, nIndex", "", 0}, // 54
    {"setParticleVortexFieldRadialPullDamping", SfxAPI::setParticleVortexFieldRadialPullDamping, "",
     "hObject, nIndex, nValue", "", 0}, // 55
    {"getParticleVortexFieldRadialPullDamping", SfxAPI::getParticleVortexFieldRadialPullDamping, "nValue",
     "hObject, nIndex", "", 0}, // 56
    {"setParticleVortexFieldAxialDrop", SfxAPI::setParticleVortexFieldAxialDrop, "",
     "hObject, nIndex, nValue", "", 0}, // 57
    {"getParticleVortexFieldAxialDrop", SfxAPI::getParticleVortexFieldAxialDrop, "nValue", "hObject, nIndex",
     "", 0}, // 58
    {"setParticleVortexFieldAxialDropDamping", SfxAPI::setParticleVortexFieldAxialDropDamping, "",
     "hObject, nIndex, nValue", "", 0}, // 59
    {"getParticleVortexFieldAxialDropDamping", SfxAPI::getParticleVortexFieldAxialDropDamping, "nValue",
     "hObject, nIndex", "", 0}, // 60
    {"setParticleVortexFieldPosition", SfxAPI::setParticleVortexFieldPosition, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},                                                 // 61
    {"addParticleTurbulenceField", SfxAPI::addParticleTurbulenceField, "bOK", "hObject", "", 0}, // 62
    {"removeParticleTurbulenceField", SfxAPI::removeParticleTurbulenceField, "", "hObject, nIndex", "",
     0}, // 63
    {"removeAllParticleTurbulenceFields", SfxAPI::removeAllParticleTurbulenceFields, "", "hObject", "",
     0}, // 64
    {"setParticleTurbulenceFieldStrength", SfxAPI::setParticleTurbulenceFieldStrength, "",
     "hObject, nIndex, nStrength", "", 0}, // 65
    {"getParticleTurbulenceFieldStrength", SfxAPI::getParticleTurbulenceFieldStrength, "nStrength",
     "hObject, nIndex", "", 0}, // 66
    {"setParticleTurbulenceFieldFrequency", SfxAPI::setParticleTurbulenceFieldFrequency, "",
     "hObject, nIndex, nFrequency", "", 0}, // 67
    {"getParticleTurbulenceFieldFrequency", SfxAPI::getParticleTurbulenceFieldFrequency, "nFrequency",
     "hObject, nIndex", "", 0},                                                                      // 68
    {"getTrailCount", SfxAPI::getTrailCount, "nCount", "hObject", "", 0},                            // 69
    {"setTrailAnchor0At", SfxAPI::setTrailAnchor0At, "", "hObject, nIndex, x, y, z, kSpace", "", 0}, // 70
    {"setTrailAnchor1At", SfxAPI::setTrailAnchor1At, "", "hObject, nIndex, x, y, z, kSpace", "", 0}, // 71
    {"setTrailOpacityAt", SfxAPI::setTrailOpacityAt, "", "hObject, nIndex, nOpacity", "", 0},        // 72
    {"getTrailOpacityAt", SfxAPI::getTrailOpacityAt, "nOpacity", "hObject, nIndex", "", 0},          // 73
    {"startTrailAt", SfxAPI::startTrailAt, "", "hObject, nIndex", "", 0},                            // 74
    {"pauseTrailAt", SfxAPI::pauseTrailAt, "", "hObject, nIndex", "", 0},                            // 75
    {"stopTrailAt", SfxAPI::stopTrailAt, "", "hObject, nIndex", "", 0},                              // 76
    {"startAllTrails", SfxAPI::startAllTrails, "", "hObject", "", 0},                                // 77
    {"pauseAllTrails", SfxAPI::pauseAllTrails, "", "hObject", "", 0},                                // 78
    {"stopAllTrails", SfxAPI::stopAllTrails, "", "hObject", "", 0},                                  // 79
    {"setParticleEmitterPositionAt", SfxAPI::setParticleEmitterPositionAt, "", "hObject, nIndex, x, y, z", "",
     1}, // 80
    {"setParticleEmitterOrientationAt", SfxAPI::setParticleEmitterOrientationAt, "",
     "hObject, nIndex, x, y, z", "", 1},                                                     // 81
    {"playParticleEmitterAt", SfxAPI::startParticleEmitterAt, "", "hObject, nIndex", "", 1}, // 82
};

// The value is taken from SfxOps, so the script constant and the one the ops use cannot drift
// apart; the cast is there because constant rows hold floats.
ScriptAPIConstant const aSfxConstants[] = {
    {"kShapeTypePoint", ScriptAPIConstant::eKindNumber, float(SfxOps::kShapeTypePoint), nullptr},
};

// ---- Arguments --------------------------------------------------------------

Object *SfxObjectAt(lua_State *state, int index)
{
    // Null when that position holds no object handle. The cast is valid because the kind asked for
    // is eHandleObject.
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// The emitter (hObject, nIndex) names, or null.
GFXParticleSystemInstance *SfxEmitterAt(lua_State *state)
{
    // The pointer is used within the call and not stored, so what a script keeps is a handle and
    // an index, never an emitter that might have gone away.
    return SfxOps::GetEmitter(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2));
}

// The trail that hObject and nIndex name, or null. Trails have a count of their own,
// getTrailCount, so a trail index and an emitter index are not interchangeable.
GFXPolygonTrailInstance *SfxTrailAt(lua_State *state)
{
    return SfxOps::GetTrail(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2));
}

// ---- Results ----------------------------------------------------------------

int SfxPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// Also used for other unsigned results, such as an emitter's particle limit and the shape type of
// an attractor field.
int SfxPushCount(lua_State *state, uint32_t count)
{
    ScriptAPILua::PushUnsigned(state, count);
    return 1;
}

// ---- Emitters ---------------------------------------------------------------

using SfxEmitterSetter = void (GFXParticleSystemInstance::*)(float);
using SfxEmitterGetter = float (GFXParticleSystemInstance::*)() const;

// Common body of the emitter setters that take one float. The member pointer selects the property
// and argument 3 is the value, passed on without clamping. Setters with another parameter type do
// not fit the pointer type and are written out in their own functions.
int SfxSetEmitterNumber(lua_State *state, SfxEmitterSetter setter)
{
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        (emitter->*setter)(ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// The emitter's value, or 1 when there is no emitter.
int SfxPushEmitterNumber(lua_State *state, SfxEmitterGetter getter)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // A script cannot tell this 1 from an emitter whose value really is 1, so it should check the
    // index against getParticleEmitterCount first.
    ScriptAPILua::PushNumber(state, emitter != nullptr ? (emitter->*getter)() : 1.0f);
    return 1;
}

// Common body for starting, stopping and pausing one emitter. The lookup result is passed on
// untested, so PlayEmitter has to accept null.
int SfxPlayEmitter(lua_State *state, SfxPlay action)
{
    SfxOps::PlayEmitter(SfxEmitterAt(state), action);
    return 0;
}

// Reads the object alone; going through its emitters is left to SfxOps.
int SfxPlayAllEmitters(lua_State *state, SfxPlay action)
{
    SfxOps::PlayAllEmitters(SfxObjectAt(state, 1), action);
    return 0;
}

// ---- Fields -----------------------------------------------------------------

using SfxFieldCount = SfxOps::FieldCount;
using SfxFieldSetter = void (ObjectSfxAttributes::*)(uint32_t, float);
using SfxFieldGetter = float (ObjectSfxAttributes::*)(uint32_t) const;
using SfxFieldRemover = void (ObjectSfxAttributes::*)(uint32_t);
using SfxFieldClearer = void (ObjectSfxAttributes::*)();

// The sfx attributes of hObject when nIndex is below the count of the
// field list; the index in `index`.
ObjectSfxAttributes *SfxFieldOwnerAt(lua_State *state, SfxFieldCount count, uint32_t &index)
{
    // Written before the lookup, so `index` holds argument 2 even when null is returned. Callers
    // use it only after testing the result.
    index = ScriptAPILua::ToInteger(state, 2);
    // `count` decides which list bounds the index. On an object with 3 attractors and 1 vortex,
    // index 2 is accepted with the attractor count and refused with the vortex count.
    return SfxOps::GetFieldOwner(SfxObjectAt(state, 1), count, index);
}

// Count and setter must belong to the same kind of field. With a vortex setter and the attractor
// count, an index could pass the test and still lie beyond the end of the vortex list.
int SfxSetFieldNumber(lua_State *state, SfxFieldCount count, SfxFieldSetter setter)
{
    uint32_t index = 0;
    // The setter gets the very index that was checked, and argument 3 is read only once the field
    // is known to exist.
    if (ObjectSfxAttributes *sfx = SfxFieldOwnerAt(state, count, index))
        (sfx->*setter)(index, ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Reading counterpart of SfxSetFieldNumber, with the same rule that count and getter go together.
int SfxPushFieldNumber(lua_State *state, SfxFieldCount count, SfxFieldGetter getter)
{
    uint32_t index = 0;
    ObjectSfxAttributes const *sfx = SfxFieldOwnerAt(state, count, index);
    // Nil marks a missing field, so a stored 0 or 1 stays unambiguous, unlike in the emitter
    // getters. PushNils returns how many it pushed, which becomes the result count.
    if (sfx == nullptr)
        return ScriptAPILua::PushNils(state, 1);
    ScriptAPILua::PushNumber(state, (sfx->*getter)(index));
    return 1;
}

// Removing an index out of range is the attributes' to ignore.
int SfxRemoveField(lua_State *state, SfxFieldRemover remover)
{
    // Just the presence of sfx attributes is tested here, which is why this helper takes no count.
    if (ObjectSfxAttributes *sfx = SfxOps::GetSfx(SfxObjectAt(state, 1)))
        (sfx->*remover)(ScriptAPILua::ToInteger(state, 2));
    return 0;
}

// An object without sfx attributes has no fields to clear, so the call ends without effect.
int SfxRemoveAllFields(lua_State *state, SfxFieldClearer clearer)
{
    if (ObjectSfxAttributes *sfx = SfxOps::GetSfx(SfxObjectAt(state, 1)))
        (sfx->*clearer)();
    return 0;
}

// Turns the index of a new field into the script's bOK. The comparison with kInvalidIndex matters
// because 0 is a valid index: testing the index for truth would report a field added at 0 as a
// failure.
int SfxPushAdded(lua_State *state, uint32_t index)
{
    return SfxPushBoolean(state, index != SfxOps::kInvalidIndex);
}

// ---- Trails -----------------------------------------------------------------

int SfxSetTrailAnchor(lua_State *state, uint32_t anchor)
{
    // The entry point fixes the anchor, 0 or 1. The script supplies the point in positions 3 to 5
    // and its space in 6, and the op finds the trail.
    SfxOps::SetTrailAnchor(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2), anchor,
                           ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToInteger(state, 6));
    return 0;
}

// Same pattern as SfxPlayEmitter: a null trail is passed on, so PlayTrail has to accept it.
int SfxPlayTrail(lua_State *state, SfxPlay action)
{
    SfxOps::PlayTrail(SfxTrailAt(state), action);
    return 0;
}

// Acts on the whole object, so a second argument from the script would be ignored.
int SfxPlayAllTrails(lua_State *state, SfxPlay action)
{
    SfxOps::PlayAllTrails(SfxObjectAt(state, 1), action);
    return 0;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Sfx::GetPackage()
{
    // One package for the whole program, made from the two tables on the first call.
    static ScriptAPIPackage package("sfx", "", aSfxFunctions, aSfxConstants);
    return package;
}

// ---- Emitters ---------------------------------------------------------------

int AIScriptAPI_Sfx::getParticleEmitterCount(lua_State *state)
{
    return SfxPushCount(state, SfxOps::GetEmitterCount(SfxObjectAt(state, 1)));
}

// Two rows of the table lead here, startParticleEmitterAt and the older playParticleEmitterAt, so
// a change affects both script names.
int AIScriptAPI_Sfx::startParticleEmitterAt(lua_State *state)
{
    return SfxPlayEmitter(state, SfxPlay::eStart);
}
int AIScriptAPI_Sfx::startAllParticleEmitters(lua_State *state)
{
    return SfxPlayAllEmitters(state, SfxPlay::eStart);
}
int AIScriptAPI_Sfx::stopParticleEmitterAt(lua_State *state) { return SfxPlayEmitter(state, SfxPlay::eStop); }
// Differs from stopParticleEmitterAt in reading no index: the stop is applied through the object.
int AIScriptAPI_Sfx::stopAllParticleEmitters(lua_State *state)
{
    return SfxPlayAllEmitters(state, SfxPlay::eStop);
}
// Pause is an action of its own, ePause, and not a stop followed by a later start.
int AIScriptAPI_Sfx::pauseParticleEmitterAt(lua_State *state)
{
    return SfxPlayEmitter(state, SfxPlay::ePause);
}
int AIScriptAPI_Sfx::pauseAllParticleEmitters(lua_State *state)
{
    return SfxPlayAllEmitters(state, SfxPlay::ePause);
}

int AIScriptAPI_Sfx::setParticleEmitterTranslationAt(lua_State *state)
{
    // Object and index go to the op separately, so both finding the emitter and interpreting the
    // space in argument 6 happen there.
    SfxOps::SetEmitterTranslation(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2),
                                  ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sfx::setParticleEmitterRotationAt(lua_State *state)
{
    Object const *object = SfxObjectAt(state, 1);
    // `object` is dereferenced only behind this test. That relies on GetEmitter giving null for a
    // null object, so the test must stay ahead of the call that uses *object.
    if (GFXParticleSystemInstance *emitter = SfxOps::GetEmitter(object, ScriptAPILua::ToInteger(state, 2)))
        SfxOps::SetEmitterRotation(*object, emitter, ScriptAPILua::ToVector(state, 3),
                                   ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sfx::setParticleEmitterUniformScaleAt(lua_State *state)
{
    // The script calls this a uniform scale; on the emitter it is the scale factor, the same value
    // getParticleEmitterUniformScaleAt reads back.
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetEmitterScaleFactor);
}

int AIScriptAPI_Sfx::setParticleEmitterGenerationRateAt(lua_State *state)
{
    // The rate is passed through as a float, so fractional rates reach the emitter unrounded.
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetEmitterGenerationRate);
}

int AIScriptAPI_Sfx::setParticleEmitterLifeTimeFactorAt(lua_State *state)
{
    // The life time, initial speed and initial count setters share this form and differ just in
    // the member they name; argument 3 is the factor in all three.
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetEmitterLifeTimeFactor);
}

int AIScriptAPI_Sfx::setParticleEmitterInitialSpeedFactorAt(lua_State *state)
{
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetEmitterInitialSpeedFactor);
}

int AIScriptAPI_Sfx::setParticleEmitterInitialCountFactorAt(lua_State *state)
{
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetEmitterInitialCountFactor);
}

int AIScriptAPI_Sfx::setParticleEmitterMaxCountLimitAt(lua_State *state)
{
    // Written out because the limit is a 16-bit integer, at most 65535, and its setter does not
    // match the float setters SfxSetEmitterNumber takes.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterMaxCountLimit(ScriptAPILua::ToUInt16(state, 3));
    return 0;
}

int AIScriptAPI_Sfx::getParticleEmitterUniformScaleAt(lua_State *state)
{
    // Getter and setter must name the same property, here the scale factor, or a script would read
    // back something other than what it set.
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetEmitterScaleFactor);
}

int AIScriptAPI_Sfx::getParticleEmitterGenerationRateAt(lua_State *state)
{
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetEmitterGenerationRate);
}

int AIScriptAPI_Sfx::getParticleEmitterLifeTimeFactorAt(lua_State *state)
{
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetEmitterLifeTimeFactor);
}

int AIScriptAPI_Sfx::getParticleEmitterInitialSpeedFactorAt(lua_State *state)
{
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetEmitterInitialSpeedFactor);
}

int AIScriptAPI_Sfx::getParticleEmitterInitialCountFactorAt(lua_State *state)
{
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetEmitterInitialCountFactor);
}

int AIScriptAPI_Sfx::getParticleEmitterMaxCountLimitAt(lua_State *state)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // The fallback is 1, as in SfxPushEmitterNumber, but the limit is an integer and goes out as
    // an unsigned count.
    return SfxPushCount(state, emitter != nullptr ? emitter->GetEmitterMaxCountLimit() : 1u);
}

int AIScriptAPI_Sfx::getParticleEmitterAliveParticleCountAt(lua_State *state)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // Here the fallback is 0, not 1: without an emitter there are no live particles, and a
    // script's loop over them does not run.
    return SfxPushCount(state, emitter != nullptr ? emitter->GetParticleAliveCount() : 0u);
}

int AIScriptAPI_Sfx::getParticleEmitterAliveParticlePositionAt(lua_State *state)
{
    Vector3 position(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
    // GetParticle yields position and size together; `size` is there just to receive the half this
    // function does not push. On failure three nals are not enough for nothing else: the script
    // gets exactly three nils in place of x, y and z.
    if (!SfxOps::GetParticle(SfxEmitterAt(state), ScriptAPILua::ToInteger(state, 3), position, size))
        return ScriptAPILua::PushNils(state, 3);
    return ScriptAPILua::PushVector(state, position);
}

int AIScriptAPI_Sfx::getParticleEmitterAliveParticleSizeAt(lua_State *state)
{
    Vector3 position(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
    // Same lookup as in the position getter, with the roles swapped: here `position` is the value
    // left unused, and failure gives a single nil.
    if (!SfxOps::GetParticle(SfxEmitterAt(state), ScriptAPILua::ToInteger(state, 3), position, size))
        return ScriptAPILua::PushNils(state, 1);
    ScriptAPILua::PushNumber(state, size);
    return 1;
}

int AIScriptAPI_Sfx::setParticleEmitterOpacityAt(lua_State *state)
{
    // Opacity belongs to the instance as a whole, so the member is SetOpacity, without the Emitter
    // prefix the other setters carry.
    return SfxSetEmitterNumber(state, &GFXParticleSystemInstance::SetOpacity);
}

int AIScriptAPI_Sfx::getParticleEmitterOpacityAt(lua_State *state)
{
    return SfxPushEmitterNumber(state, &GFXParticleSystemInstance::GetOpacity);
}

int AIScriptAPI_Sfx::getParticleEmitterNameAt(lua_State *state)
{
    // Lua copies the characters, so the name need not outlive this call. A null pointer would be
    // pushed as nil.
    lua_pushstring(state, SfxOps::GetEmitterName(SfxEmitterAt(state)));
    return 1;
}

// Positions 3 to 5 are the minimum corner and 6 to 8 the maximum, the order in which
// getParticleEmitterKillBoxAt returns them.
int AIScriptAPI_Sfx::setParticleEmitterKillBoxAt(lua_State *state)
{
    // The corners are taken as given, in the object's space.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterKillBox(Box(ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToVector(state, 6)));
    return 0;
}

int AIScriptAPI_Sfx::getParticleEmitterKillBoxAt(lua_State *state)
{
    // The box comes back by value, so six numbers are pushed whether or not the index names an
    // emitter; nil is not used here.
    Box const box = SfxOps::GetKillBox(SfxEmitterAt(state));
    ScriptAPILua::PushVector(state, box.GetMin());
    // The minimum was pushed first because Lua returns values in push order. PushVector reports 3
    // for the maximum, and the added 3 accounts for the minimum, giving 6.
    return ScriptAPILua::PushVector(state, box.GetMax()) + 3;
}

int AIScriptAPI_Sfx::setParticleEmitterUseKillBoxAt(lua_State *state)
{
    // Changes the flag alone; the corners are set by setParticleEmitterKillBoxAt, so a script
    // normally makes both calls.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterUseKillBox(ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Sfx::getParticleEmitterUseKillBoxAt(lua_State *state)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // The null test guards the member call, and a missing emitter reads as not using a kill box.
    return SfxPushBoolean(state, emitter != nullptr && emitter->GetEmitterUseKillBox());
}

int AIScriptAPI_Sfx::setParticleEmitterUseCustomForce(lua_State *state)
{
    // Switches the use of the force, not its value, which setParticleEmitterCustomForce supplies.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterUseCustomForce(ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Sfx::getParticleEmitterUseCustomForce(lua_State *state)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // False covers both a missing emitter and one with the custom force switched off.
    return SfxPushBoolean(state, emitter != nullptr && emitter->GetEmitterUseCustomForce());
}

int AIScriptAPI_Sfx::setParticleEmitterCustomForce(lua_State *state)
{
    // The force goes through SfxOps, not straight to the emitter, because it comes with a space in
    // argument 6.
    SfxOps::SetEmitterCustomForce(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2),
                                  ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sfx::getParticleEmitterCustomForce(lua_State *state)
{
    GFXParticleSystemInstance const *emitter = SfxEmitterAt(state);
    // There is no kSpace argument on this side: the force is pushed as the emitter holds it.
    // Without an emitter the result is three zeros, not nils.
    return ScriptAPILua::PushVector(state, emitter != nullptr ? emitter->GetEmitterCustomForce()
                                                              : Vector3(0.0f, 0.0f, 0.0f));
}

int AIScriptAPI_Sfx::setParticleEmitterPositionAt(lua_State *state)
{
    // Sets the position directly and takes no space, whereas setParticleEmitterTranslationAt hands
    // its space to SfxOps.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterPosition(ScriptAPILua::ToVector(state, 3));
    return 0;
}

int AIScriptAPI_Sfx::setParticleEmitterOrientationAt(lua_State *state)
{
    // The three numbers pass through StoredRotation first, since the emitter is given its
    // orientation in that form and not as the script's raw values.
    if (GFXParticleSystemInstance *emitter = SfxEmitterAt(state))
        emitter->SetEmitterOrientation(SfxOps::StoredRotation(ScriptAPILua::ToVector(state, 3)));
    return 0;
}

// ---- Attractor fields -------------------------------------------------------

int AIScriptAPI_Sfx::addParticleAttractorField(lua_State *state)
{
    Object const *object = SfxObjectAt(state, 1);
    // The script gets success or failure but not the new index; getParticleAttractorFieldCount
    // tells it how many fields there are now.
    return SfxPushAdded(state, SfxOps::AddAttractorField(object, ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Sfx::removeParticleAttractorField(lua_State *state)
{
    // The member named here decides which of the three field lists loses an entry; the index is
    // argument 2.
    return SfxRemoveField(state, &ObjectSfxAttributes::RemoveParticleAttractorField);
}

int AIScriptAPI_Sfx::removeAllParticleAttractorFields(lua_State *state)
{
    return SfxRemoveAllFields(state, &ObjectSfxAttributes::RemoveAllParticleAttractorFields);
}

int AIScriptAPI_Sfx::getParticleAttractorFieldCount(lua_State *state)
{
    ObjectSfxAttributes const *sfx = SfxOps::GetSfx(SfxObjectAt(state, 1));
    // An object without sfx attributes counts as having no attractors, so the result is a number
    // in both cases.
    return SfxPushCount(state, sfx != nullptr ? sfx->GetParticleAttractorFieldCount() : 0u);
}

int AIScriptAPI_Sfx::getParticleAttractorFieldShapeType(lua_State *state)
{
    uint32_t index = 0;
    // Does its own lookup because SfxPushFieldNumber handles float getters, while the shape type
    // goes out as an unsigned number for comparison with kShapeTypePoint.
    ObjectSfxAttributes const *sfx =
        SfxFieldOwnerAt(state, &ObjectSfxAttributes::GetParticleAttractorFieldCount, index);
    if (sfx == nullptr)
        return ScriptAPILua::PushNils(state, 1);
    return SfxPushCount(state, sfx->GetParticleAttractorFieldShapeType(index));
}

int AIScriptAPI_Sfx::setParticleAttractorFieldStrength(lua_State *state)
{
    // The count bounds the index, so the setter is reached only for an attractor that exists;
    // otherwise the strength is dropped.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleAttractorFieldCount,
                             &ObjectSfxAttributes::SetParticleAttractorFieldStrength);
}

int AIScriptAPI_Sfx::getParticleAttractorFieldStrength(lua_State *state)
{
    // Pushes nil for a bad index, which lets a script tell a missing attractor from one of
    // strength 0.
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleAttractorFieldCount,
                              &ObjectSfxAttributes::GetParticleAttractorFieldStrength);
}

int AIScriptAPI_Sfx::setParticleAttractorFieldPointPosition(lua_State *state)
{
    // No bounds test is made here: the op receives the index as read, with the point from
    // positions 3 to 5 and its space from 6.
    SfxOps::SetAttractorPoint(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2),
                              ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToInteger(state, 6));
    return 0;
}

int AIScriptAPI_Sfx::getParticleAttractorFieldPointPosition(lua_State *state)
{
    Vector3 point(0.0f, 0.0f, 0.0f);
    // The space is argument 3 here, because a getter has no coordinates ahead of it. The script
    // can ask for the point in a different space from the one it was set in.
    if (!SfxOps::GetAttractorPoint(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2),
                                   ScriptAPILua::ToInteger(state, 3), point))
        return ScriptAPILua::PushNils(state, 3);
    return ScriptAPILua::PushVector(state, point);
}

// ---- Vortex fields ----------------------------------------------------------

int AIScriptAPI_Sfx::addParticleVortexField(lua_State *state)
{
    // The table has no count function for vortex fields, so a script has to track its vortex
    // indices itself, using this bOK to know whether one was added.
    return SfxPushAdded(state, SfxOps::AddVortexField(SfxObjectAt(state, 1)));
}

int AIScriptAPI_Sfx::removeParticleVortexField(lua_State *state)
{
    // The range of the index is left to the attributes, so this can be called with an index the
    // vortex list does not have.
    return SfxRemoveField(state, &ObjectSfxAttributes::RemoveParticleVortexField);
}

int AIScriptAPI_Sfx::removeAllParticleVortexFields(lua_State *state)
{
    // Clears the vortex list alone; attractors and turbulence have their own functions for this.
    return SfxRemoveAllFields(state, &ObjectSfxAttributes::RemoveAllParticleVortexFields);
}

int AIScriptAPI_Sfx::setParticleVortexFieldStrength(lua_State *state)
{
    // All the vortex setters below that take one number pass this same count, since they index the
    // same list.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldStrength);
}

int AIScriptAPI_Sfx::getParticleVortexFieldStrength(lua_State *state)
{
    // A nil result also serves as a test for existence, as there is no vortex count to ask.
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldStrength);
}

int AIScriptAPI_Sfx::setParticleVortexFieldOrbitalSpeed(lua_State *state)
{
    // Argument 3 reaches the attributes as read; sign and size of the speed are not checked in
    // this layer.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeed);
}

int AIScriptAPI_Sfx::getParticleVortexFieldOrbitalSpeed(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldOrbitalSpeed);
}

int AIScriptAPI_Sfx::setParticleVortexFieldOrbitalSpeedDamping(lua_State *state)
{
    // Speed and damping have separate setters, so a script that wants both makes two calls with
    // the same index.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping);
}

int AIScriptAPI_Sfx::getParticleVortexFieldOrbitalSpeedDamping(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldOrbitalSpeedDamping);
}

int AIScriptAPI_Sfx::setParticleVortexFieldRadialPull(lua_State *state)
{
    // The pull is the radial part of the vortex's settings; its damping is a separate value with
    // its own pair of functions.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldRadialPull);
}

int AIScriptAPI_Sfx::getParticleVortexFieldRadialPull(lua_State *state)
{
    // Reads back the value setParticleVortexFieldRadialPull stores, and must not be confused with
    // the damping getter, which has the same signature and would compile just as well.
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldRadialPull);
}

int AIScriptAPI_Sfx::setParticleVortexFieldRadialPullDamping(lua_State *state)
{
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldRadialPullDamping);
}

int AIScriptAPI_Sfx::getParticleVortexFieldRadialPullDamping(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldRadialPullDamping);
}

int AIScriptAPI_Sfx::setParticleVortexFieldAxialDrop(lua_State *state)
{
    // Follows the same pattern as the radial pull, with the drop and its damping kept as two
    // values.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldAxialDrop);
}

int AIScriptAPI_Sfx::getParticleVortexFieldAxialDrop(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldAxialDrop);
}

int AIScriptAPI_Sfx::setParticleVortexFieldAxialDropDamping(lua_State *state)
{
    // The member names differ just in their ending, so when adding a property check that the
    // setter and getter name the same one; the compiler accepts any float member.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                             &ObjectSfxAttributes::SetParticleVortexFieldAxialDropDamping);
}

int AIScriptAPI_Sfx::getParticleVortexFieldAxialDropDamping(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleVortexFieldCount,
                              &ObjectSfxAttributes::GetParticleVortexFieldAxialDropDamping);
}

int AIScriptAPI_Sfx::setParticleVortexFieldPosition(lua_State *state)
{
    // The op gets object, index, position and space together. The table offers no getter for this
    // position, so a script that needs it later has to remember it.
    SfxOps::SetVortexPosition(SfxObjectAt(state, 1), ScriptAPILua::ToInteger(state, 2),
                              ScriptAPILua::ToVector(state, 3), ScriptAPILua::ToInteger(state, 6));
    return 0;
}

// ---- Turbulence fields ------------------------------------------------------

int AIScriptAPI_Sfx::addParticleTurbulenceField(lua_State *state)
{
    // As with vortex fields, no count is offered to scripts, so bOK is what they have to keep
    // their own tally by.
    return SfxPushAdded(state, SfxOps::AddTurbulenceField(SfxObjectAt(state, 1)));
}

int AIScriptAPI_Sfx::removeParticleTurbulenceField(lua_State *state)
{
    // Uses the turbulence list, whose indices are independent of the attractor and vortex ones:
    // index 0 can exist in all three at once.
    return SfxRemoveField(state, &ObjectSfxAttributes::RemoveParticleTurbulenceField);
}

int AIScriptAPI_Sfx::removeAllParticleTurbulenceFields(lua_State *state)
{
    // Does nothing when the object has no sfx attributes, and the script gets no result either
    // way.
    return SfxRemoveAllFields(state, &ObjectSfxAttributes::RemoveAllParticleTurbulenceFields);
}

int AIScriptAPI_Sfx::setParticleTurbulenceFieldStrength(lua_State *state)
{
    // The index is checked against the turbulence count, so a value meant for a missing field is
    // dropped without notice.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleTurbulenceFieldCount,
                             &ObjectSfxAttributes::SetParticleTurbulenceFieldStrength);
}

int AIScriptAPI_Sfx::getParticleTurbulenceFieldStrength(lua_State *state)
{
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleTurbulenceFieldCount,
                              &ObjectSfxAttributes::GetParticleTurbulenceFieldStrength);
}

int AIScriptAPI_Sfx::setParticleTurbulenceFieldFrequency(lua_State *state)
{
    // Strength and frequency are the two numbers a script can set on a turbulence field; both use
    // argument 3.
    return SfxSetFieldNumber(state, &ObjectSfxAttributes::GetParticleTurbulenceFieldCount,
                             &ObjectSfxAttributes::SetParticleTurbulenceFieldFrequency);
}

int AIScriptAPI_Sfx::getParticleTurbulenceFieldFrequency(lua_State *state)
{
    // Nil when the index is not below the turbulence count.
    return SfxPushFieldNumber(state, &ObjectSfxAttributes::GetParticleTurbulenceFieldCount,
                              &ObjectSfxAttributes::GetParticleTurbulenceFieldFrequency);
}

// ---- Trails -----------------------------------------------------------------

int AIScriptAPI_Sfx::getTrailCount(lua_State *state)
{
    return SfxPushCount(state, SfxOps::GetTrailCount(SfxObjectAt(state, 1)));
}

// Both anchor functions share one body and differ in this number, so a script places the two
// anchors of a trail with two separate calls.
int AIScriptAPI_Sfx::setTrailAnchor0At(lua_State *state) { return SfxSetTrailAnchor(state, 0); }

int AIScriptAPI_Sfx::setTrailAnchor1At(lua_State *state) { return SfxSetTrailAnchor(state, 1); }

int AIScriptAPI_Sfx::setTrailOpacityAt(lua_State *state)
{
    // Spelled out because SfxSetEmitterNumber works on emitters, and a trail is a different class.
    if (GFXPolygonTrailInstance *trail = SfxTrailAt(state))
        trail->SetOpacity(ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Sfx::getTrailOpacityAt(lua_State *state)
{
    GFXPolygonTrailInstance const *trail = SfxTrailAt(state);
    // The fallback of 1 matches the one used for emitter opacity.
    ScriptAPILua::PushNumber(state, trail != nullptr ? trail->GetOpacity() : 1.0f);
    return 1;
}

// The single-trail functions read an index; the three below that act on all trails read just the
// object.
int AIScriptAPI_Sfx::startTrailAt(lua_State *state) { return SfxPlayTrail(state, SfxPlay::eStart); }
int AIScriptAPI_Sfx::pauseTrailAt(lua_State *state) { return SfxPlayTrail(state, SfxPlay::ePause); }
int AIScriptAPI_Sfx::stopTrailAt(lua_State *state) { return SfxPlayTrail(state, SfxPlay::eStop); }
int AIScriptAPI_Sfx::startAllTrails(lua_State *state) { return SfxPlayAllTrails(state, SfxPlay::eStart); }
int AIScriptAPI_Sfx::pauseAllTrails(lua_State *state) { return SfxPlayAllTrails(state, SfxPlay::ePause); }
int AIScriptAPI_Sfx::stopAllTrails(lua_State *state) { return SfxPlayAllTrails(state, SfxPlay::eStop); }

} // namespace Tovarin::EngineCore
