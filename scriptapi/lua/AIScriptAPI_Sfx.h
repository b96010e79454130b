/*
 * Declares the native side of a Lua package as one class made up of static functions. Apart from
 * GetPackage, each function has the shape Lua demands of a C function: it takes the calling state
 * and returns an int, which Lua reads as the number of results left on top of the stack. Arguments
 * and results therefore travel on the Lua stack and do not show in these signatures. The class
 * declares no data members, so nothing is kept here between two calls, and GetPackage hands out
 * the package object that scripts reach the functions through.
 */
#pragma once

// A forward declaration is enough because the state is used here by pointer alone, which keeps the
// Lua headers out of the files that include this one. It has to stay outside the namespace, since
// Lua declares lua_State globally.
struct lua_State;

namespace Tovarin::EngineCore {

// Declared without its definition because GetPackage returns a reference; code that calls members
// on the result needs the full header of the package class.
class ScriptAPIPackage;

// The `sfx` package: the effects an object carries in its sfx attributes:
// particle emitters (play state, placement, emission settings, alive
// particles, kill box and custom force), the particle force fields acting
// on all of them, and polygon trails.
class AIScriptAPI_Sfx
{
public:
    // Returns a reference, so the caller does not own the package and must not delete it.
    static ScriptAPIPackage &GetPackage();

    // These functions must stay static: a non-static member would carry a hidden object parameter,
    // and its address would no longer fit the plain function pointer that Lua calls.
    static int getParticleEmitterCount(lua_State *state);
    static int startParticleEmitterAt(lua_State *state);
    static int startAllParticleEmitters(lua_State *state);
    static int stopParticleEmitterAt(lua_State *state);
    static int stopAllParticleEmitters(lua_State *state);
    static int pauseParticleEmitterAt(lua_State *state);
    static int pauseAllParticleEmitters(lua_State *state);
    static int setParticleEmitterTranslationAt(lua_State *state);
    static int setParticleEmitterRotationAt(lua_State *state);
    static int setParticleEmitterUniformScaleAt(lua_State *state);
    static int setParticleEmitterGenerationRateAt(lua_State *state);
    static int setParticleEmitterLifeTimeFactorAt(lua_State *state);
    static int setParticleEmitterInitialSpeedFactorAt(lua_State *state);
    static int setParticleEmitterInitialCountFactorAt(lua_State *state);
    static int setParticleEmitterMaxCountLimitAt(lua_State *state);
    static int getParticleEmitterUniformScaleAt(lua_State *state);
    static int getParticleEmitterGenerationRateAt(lua_State *state);
    static int getParticleEmitterLifeTimeFactorAt(lua_State *state);
    static int getParticleEmitterInitialSpeedFactorAt(lua_State *state);
    static int getParticleEmitterInitialCountFactorAt(lua_State *state);
    static int getParticleEmitterMaxCountLimitAt(lua_State *state);
    static int getParticleEmitterAliveParticleCountAt(lua_State *state);
    static int getParticleEmitterAliveParticlePositionAt(lua_State *state);
    static int getParticleEmitterAliveParticleSizeAt(lua_State *state);
    static int setParticleEmitterOpacityAt(lua_State *state);
    static int getParticleEmitterOpacityAt(lua_State *state);
    static int getParticleEmitterNameAt(lua_State *state);
    static int setParticleEmitterKillBoxAt(lua_State *state);
    static int getParticleEmitterKillBoxAt(lua_State *state);
    static int setParticleEmitterUseKillBoxAt(lua_State *state);
    static int getParticleEmitterUseKillBoxAt(lua_State *state);
    static int setParticleEmitterUseCustomForce(lua_State *state);
    static int getParticleEmitterUseCustomForce(lua_State *state);
    static int setParticleEmitterCustomForce(lua_State *state);
    static int getParticleEmitterCustomForce(lua_State *state);
    // Attractor, vortex and turbulence fields each have their own add, remove and remove-all
    // functions, so a change to how one kind is managed has to be checked against the other two.
    static int addParticleAttractorField(lua_State *state);
    static int removeParticleAttractorField(lua_State *state);
    static int removeAllParticleAttractorFields(lua_State *state);
    static int getParticleAttractorFieldCount(lua_State *state);
    static int getParticleAttractorFieldShapeType(lua_State *state);
    static int setParticleAttractorFieldStrength(lua_State *state);
    static int getParticleAttractorFieldStrength(lua_State *state);
    static int setParticleAttractorFieldPointPosition(lua_State *state);
    static int getParticleAttractorFieldPointPosition(lua_State *state);
    static int addParticleVortexField(lua_State *state);
    static int removeParticleVortexField(lua_State *state);
    static int removeAllParticleVortexFields(lua_State *state);
    static int setParticleVortexFieldStrength(lua_State *state);
    static int getParticleVortexFieldStrength(lua_State *state);
    static int setParticleVortexFieldOrbitalSpeed(lua_State *state);
    static int getParticleVortexFieldOrbitalSpeed(lua_State *state);
    static int setParticleVortexFieldOrbitalSpeedDamping(lua_State *state);
    static int getParticleVortexFieldOrbitalSpeedDamping(lua_State *state);
    static int setParticleVortexFieldRadialPull(lua_State *state);
    static int getParticleVortexFieldRadialPull(lua_State *state);
    static int setParticleVortexFieldRadialPullDamping(lua_State *state);
    static int getParticleVortexFieldRadialPullDamping(lua_State *state);
    static int setParticleVortexFieldAxialDrop(lua_State *state);
    static int getParticleVortexFieldAxialDrop(lua_State *state);
    static int setParticleVortexFieldAxialDropDamping(lua_State *state);
    static int getParticleVortexFieldAxialDropDamping(lua_State *state);
    static int setParticleVortexFieldPosition(lua_State *state);
    static int addParticleTurbulenceField(lua_State *state);
    static int removeParticleTurbulenceField(lua_State *state);
    static int removeAllParticleTurbulenceFields(lua_State *state);
    static int setParticleTurbulenceFieldStrength(lua_State *state);
    static int getParticleTurbulenceFieldStrength(lua_State *state);
    static int setParticleTurbulenceFieldFrequency(lua_State *state);
    static int getParticleTurbulenceFieldFrequency(lua_State *state);
    static int getTrailCount(lua_State *state);
    static int setTrailAnchor0At(lua_State *state);
    static int setTrailAnchor1At(lua_State *state);
    static int setTrailOpacityAt(lua_State *state);
    static int getTrailOpacityAt(lua_State *state);
    static int startTrailAt(lua_State *state);
    static int pauseTrailAt(lua_State *state);
    static int stopTrailAt(lua_State *state);
    static int startAllTrails(lua_State *state);
    static int pauseAllTrails(lua_State *state);
    static int stopAllTrails(lua_State *state);
    // Position and orientation have entry points of their own beside
    // setParticleEmitterTranslationAt and setParticleEmitterRotationAt, so the two pairs are
    // separate names for scripts.
    static int setParticleEmitterPositionAt(lua_State *state);
    static int setParticleEmitterOrientationAt(lua_State *state);
};

} // namespace Tovarin::EngineCore
