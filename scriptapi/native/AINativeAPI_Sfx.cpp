// The native sfx package: an object's particle emitters, the particle
// fields acting on them, and its polygon trails. Every callback reaches the
// effects through SfxOps, as the script face does; indexes and spaces are
// unsigned integers (a negative index names nothing, a missing space is
// global space).

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Box.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "object/Object.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SfxOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using SfxPlay = SfxOps::Play;
using NativeSfxAttributes = ObjectSfxAttributes;

// The callbacks below take their object from argument 0 through this one reader. The pointer is
// passed on untested: the checks in this file are made on the emitter, trail or attributes that
// SfxOps finds through it.
Object *NativeSfxObject(int count, Record const *arguments) { return Args::ToObject(count, arguments, 0); }

// Resolves arguments 0 and 1, the object and the emitter index, to an emitter. Null is an ordinary
// result here, so the helpers that call a method on the emitter test it first.
GFXParticleSystemInstance *NativeSfxEmitter(int count, Record const *arguments)
{
    return SfxOps::GetEmitter(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1));
}

// The trail counterpart of NativeSfxEmitter. It reads the same two argument positions, but the
// index goes to the trail lookup, so index 0 names a trail here and an emitter there.
GFXPolygonTrailInstance *NativeSfxTrail(int count, Record const *arguments)
{
    return SfxOps::GetTrail(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1));
}

// Writes one number into slot 0 and returns 1, the count of results written. A callback's return
// value is that count, so a getter can end by returning this call directly.
int NativeSfxNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// Shared body of start, stop and pause for one emitter; the callbacks differ only in the SfxPlay
// value they pass. The emitter is handed on without a null test, so the missing case belongs to
// PlayEmitter.
int NativeSfxPlayEmitter(int count, Record const *arguments, SfxPlay action)
{
    SfxOps::PlayEmitter(NativeSfxEmitter(count, arguments), action);
    return 0;
}

// Works from the object alone: argument 1 is not read, and going through the emitters is left to
// SfxOps. It returns 0 because the playback callbacks write no results.
int NativeSfxPlayAllEmitters(int count, Record const *arguments, SfxPlay action)
{
    SfxOps::PlayAllEmitters(NativeSfxObject(count, arguments), action);
    return 0;
}

// The trail version of NativeSfxPlayEmitter, with the same SfxPlay values. Here too the lookup
// result goes on untested, and a missing trail is for PlayTrail to handle.
int NativeSfxPlayTrail(int count, Record const *arguments, SfxPlay action)
{
    SfxOps::PlayTrail(NativeSfxTrail(count, arguments), action);
    return 0;
}

// Applies one action to the object's trails as a group. Like the emitter version, it needs only
// argument 0, so a script gives no index.
int NativeSfxPlayAllTrails(int count, Record const *arguments, SfxPlay action)
{
    SfxOps::PlayAllTrails(NativeSfxObject(count, arguments), action);
    return 0;
}

// Takes the setter as a pointer to member, so one body serves the emitter's float properties. The
// value is argument 2, the first after object and index. Without an emitter the call does nothing
// and reports nothing to the script.
int NativeSfxSetEmitterNumber(int count, Record const *arguments,
                              void (GFXParticleSystemInstance::*set)(float))
{
    // The test must stay ahead of the call: calling through a pointer to member on a null object
    // is undefined behaviour, and the lookup gives null for an index that names no emitter.
    if (GFXParticleSystemInstance *emitter = NativeSfxEmitter(count, arguments))
        (emitter->*set)(Args::Number(count, arguments, 2));
    return 0;
}

// The emitter's value; 1 without an emitter.
int NativeSfxEmitterNumber(int count, Record const *arguments, Record *results,
                           float (GFXParticleSystemInstance::*get)() const)
{
    GFXParticleSystemInstance const *emitter = NativeSfxEmitter(count, arguments);
    // The fallback of 1 leaves a product unchanged when the value is used as a factor, but it also
    // stands in for the rate and the opacity. A script therefore cannot tell a missing emitter
    // from one whose value really is 1.
    return NativeSfxNumber(results, emitter != nullptr ? (emitter->*get)() : 1.0f);
}

// The boolean twin of NativeSfxSetEmitterNumber, with the same argument layout: object, index,
// then the flag in argument 2. It is a separate function because both the setter's type and the
// argument reader differ.
int NativeSfxSetEmitterFlag(int count, Record const *arguments, void (GFXParticleSystemInstance::*set)(bool))
{
    if (GFXParticleSystemInstance *emitter = NativeSfxEmitter(count, arguments))
        (emitter->*set)(Args::Boolean(count, arguments, 2));
    return 0;
}

// Reads a flag through a pointer to member. A missing emitter gives false and not nil, so a script
// sees the same answer as for an emitter with the feature switched off.
int NativeSfxEmitterFlag(int count, Record const *arguments, Record *results,
                         bool (GFXParticleSystemInstance::*get)() const)
{
    GFXParticleSystemInstance const *emitter = NativeSfxEmitter(count, arguments);
    // The order of the operands matters: && stops at a null emitter, so the member call is never
    // made without one.
    Results::Boolean(results[0], emitter != nullptr && (emitter->*get)());
    return 1;
}

// A live particle of the emitter (hObject, nIndex, nParticle); false when
// there is none.
bool NativeSfxParticle(int count, Record const *arguments, Vector3 &position, float &size)
{
    // Argument 2 is the particle's index within the emitter, not a value as in the setters. The
    // emitter may be null here, and both outputs are meant to be used only when the result is
    // true.
    return SfxOps::GetParticle(NativeSfxEmitter(count, arguments), Args::Unsigned(count, arguments, 2),
                               position, size);
}

// Shared setter for the float properties of the three field kinds. The fields argument is the
// count method of one kind, by which the index is checked, so it must match the kind that set
// works on. Pairing the vortex count with a turbulence setter would check the index against the
// wrong list.
int NativeSfxSetFieldNumber(int count, Record const *arguments, SfxOps::FieldCount fields,
                            void (NativeSfxAttributes::*set)(uint32_t, float))
{
    // Read once and used twice: the index checked by GetFieldOwner is then the same one handed to
    // the setter.
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    // GetFieldOwner answers both questions at once: whether the object has effect attributes and
    // whether they hold a field at this index. The value in argument 2 is read only when both
    // hold.
    if (NativeSfxAttributes *sfx = SfxOps::GetFieldOwner(NativeSfxObject(count, arguments), fields, index))
        (sfx->*set)(index, Args::Number(count, arguments, 2));
    return 0;
}

// The field's value; nil without the field.
int NativeSfxFieldNumber(int count, Record const *arguments, Record *results, SfxOps::FieldCount fields,
                         float (NativeSfxAttributes::*get)(uint32_t) const)
{
    // The getter repeats the setter's lookup, so a field that can be set at an index can be read
    // at that index too.
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    NativeSfxAttributes const *sfx = SfxOps::GetFieldOwner(NativeSfxObject(count, arguments), fields, index);
    // Nil keeps a missing field apart from a field whose value is 0. This differs from the emitter
    // getters, which fall back to a number. The nil still fills a slot, so the count returned is 1
    // in both cases.
    if (sfx == nullptr) {
        Results::Nil(results[0]);
        return 1;
    }
    return NativeSfxNumber(results, (sfx->*get)(index));
}

// An index out of range is the attributes' to ignore.
int NativeSfxRemoveField(int count, Record const *arguments, void (NativeSfxAttributes::*remove)(uint32_t))
{
    // Uses GetSfx and not GetFieldOwner, so no count method is needed; the only test made here is
    // that the object has effect attributes at all.
    if (NativeSfxAttributes *sfx = SfxOps::GetSfx(NativeSfxObject(count, arguments)))
        (sfx->*remove)(Args::Unsigned(count, arguments, 1));
    return 0;
}

// Clears one kind of field, chosen by the method passed in; the other kinds are not touched by
// this call. An object without effect attributes is left as it is.
int NativeSfxRemoveAllFields(int count, Record const *arguments, void (NativeSfxAttributes::*clear)())
{
    if (NativeSfxAttributes *sfx = SfxOps::GetSfx(NativeSfxObject(count, arguments)))
        (sfx->*clear)();
    return 0;
}

// Turns the index from an add operation into a success flag. The script gets true or false, never
// the index itself.
int NativeSfxAdded(Record *results, uint32_t index)
{
    // The comparison is with kInvalidIndex and not with zero, because 0 is the index of a first
    // field and has to count as success.
    Results::Boolean(results[0], index != SfxOps::kInvalidIndex);
    return 1;
}

} // namespace

// ---- Emitters ---------------------------------------------------------------

int AINativeAPI::sfx_getParticleEmitterCount(int count, KVRX::AIVariable const *arguments,
                                             KVRX::AIVariable *results)
{
    // Numbers travel as floats, which hold whole counts exactly up to 16777216, so the cast loses
    // nothing for any realistic number of emitters.
    return NativeSfxNumber(results, float(SfxOps::GetEmitterCount(NativeSfxObject(count, arguments))));
}

// Starts the one emitter named by argument 1. The callback writes nothing, so its results
// parameter is left unnamed, as in the other setters and actions here.
int AINativeAPI::sfx_startParticleEmitterAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayEmitter(count, arguments, SfxPlay::eStart);
}

// Starts the emitters as a group through SfxOps, with no loop here, so a script need not ask for
// the count first.
int AINativeAPI::sfx_startAllParticleEmitters(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *)
{
    return NativeSfxPlayAllEmitters(count, arguments, SfxPlay::eStart);
}

// Takes the same path as the start callback with eStop in place of eStart. What stopping means for
// particles already alive is decided in SfxOps, not here.
int AINativeAPI::sfx_stopParticleEmitterAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayEmitter(count, arguments, SfxPlay::eStop);
}

// Group form of stop. Only argument 0 counts; an index given by mistake would be ignored and the
// whole group stopped.
int AINativeAPI::sfx_stopAllParticleEmitters(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayAllEmitters(count, arguments, SfxPlay::eStop);
}

// Pause is an action of its own, ePause, and not a stop with a flag. There is no separate resume
// callback in this package.
int AINativeAPI::sfx_pauseParticleEmitterAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayEmitter(count, arguments, SfxPlay::ePause);
}

// Pauses the group in one operation. Emitters are not reported on one by one, so a script learns
// nothing about which of them were affected.
int AINativeAPI::sfx_pauseAllParticleEmitters(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *)
{
    return NativeSfxPlayAllEmitters(count, arguments, SfxPlay::ePause);
}

// Arguments are object, index, x, y, z, space. The vector fills positions 2 to 4, which is why the
// space is read from 5.
int AINativeAPI::sfx_setParticleEmitterTranslationAt(int count, KVRX::AIVariable const *arguments,
                                                     KVRX::AIVariable *)
{
    // A call with (hObject, 0, 1, 2, 3) gives index 0 and the vector (1, 2, 3); argument 5 is
    // missing, so the translation is taken in global space.
    SfxOps::SetEmitterTranslation(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1),
                                  Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

// Uses the argument layout of the translation setter, with the three rotation components in 2 to
// 4. Unlike that setter it resolves the emitter itself, because SetEmitterRotation takes both the
// object and the emitter.
int AINativeAPI::sfx_setParticleEmitterRotationAt(int count, KVRX::AIVariable const *arguments,
                                                  KVRX::AIVariable *)
{
    Object const *object = NativeSfxObject(count, arguments);
    // This is the only guard before object is dereferenced below. It is enough as long as
    // GetEmitter finds no emitter for a null object, so keep the lookup going through object.
    if (GFXParticleSystemInstance *emitter = SfxOps::GetEmitter(object, Args::Unsigned(count, arguments, 1)))
        SfxOps::SetEmitterRotation(*object, emitter, Args::Vector(count, arguments, 2),
                                   Args::Unsigned(count, arguments, 5));
    return 0;
}

// The rate is handed to the emitter as given; no range is enforced at this level, and the same
// holds for the other float setters that follow.
int AINativeAPI::sfx_setParticleEmitterGenerationRateAt(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments, &GFXParticleSystemInstance::SetEmitterGenerationRate);
}

// Falls back to 1, not 0, without an emitter, so a result of 1 does not prove that particles are
// being generated.
int AINativeAPI::sfx_getParticleEmitterGenerationRateAt(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results,
                                  &GFXParticleSystemInstance::GetEmitterGenerationRate);
}

// Sets the emitter's scale factor, a single number for all axes, so only argument 2 is read and no
// space is involved.
int AINativeAPI::sfx_setParticleEmitterUniformScaleAt(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments, &GFXParticleSystemInstance::SetEmitterScaleFactor);
}

// Reads the same scale factor that the setter writes. The fallback of 1 matches an unscaled
// emitter.
int AINativeAPI::sfx_getParticleEmitterUniformScaleAt(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results,
                                  &GFXParticleSystemInstance::GetEmitterScaleFactor);
}

// The value is a factor and not a duration: a script that wants lives twice as long passes 2, not
// a number of seconds.
int AINativeAPI::sfx_setParticleEmitterLifeTimeFactorAt(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments, &GFXParticleSystemInstance::SetEmitterLifeTimeFactor);
}

// Returns the factor, so it cannot be used to learn how long a particle lives; 1 also answers for
// a missing emitter.
int AINativeAPI::sfx_getParticleEmitterLifeTimeFactorAt(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results,
                                  &GFXParticleSystemInstance::GetEmitterLifeTimeFactor);
}

// Another plain factor, handed to SetEmitterInitialSpeedFactor. As a factor on the initial speed,
// it is not a speed in units.
int AINativeAPI::sfx_setParticleEmitterInitialSpeedFactorAt(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments,
                                     &GFXParticleSystemInstance::SetEmitterInitialSpeedFactor);
}

// Pairs with the setter above through the same index in argument 1; the result is the factor and
// not a measured speed.
int AINativeAPI::sfx_getParticleEmitterInitialSpeedFactorAt(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results,
                                  &GFXParticleSystemInstance::GetEmitterInitialSpeedFactor);
}

// A float like the other factors, although it concerns a count: 0.5 is a valid argument and
// reaches the emitter without rounding here.
int AINativeAPI::sfx_setParticleEmitterInitialCountFactorAt(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments,
                                     &GFXParticleSystemInstance::SetEmitterInitialCountFactor);
}

// Gives the factor back as a float. For the number of particles now alive a script needs
// sfx_getParticleEmitterAliveParticleCountAt.
int AINativeAPI::sfx_getParticleEmitterInitialCountFactorAt(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results,
                                  &GFXParticleSystemInstance::GetEmitterInitialCountFactor);
}

// Opacity shares the numeric path of the factors. The value is not clamped here, so whatever
// limits apply are those of SetOpacity.
int AINativeAPI::sfx_setParticleEmitterOpacityAt(int count, KVRX::AIVariable const *arguments,
                                                 KVRX::AIVariable *)
{
    return NativeSfxSetEmitterNumber(count, arguments, &GFXParticleSystemInstance::SetOpacity);
}

// A missing emitter reads as 1, as with the factors; scripts that need to know whether it exists
// should compare the index with the emitter count.
int AINativeAPI::sfx_getParticleEmitterOpacityAt(int count, KVRX::AIVariable const *arguments,
                                                 KVRX::AIVariable *results)
{
    return NativeSfxEmitterNumber(count, arguments, results, &GFXParticleSystemInstance::GetOpacity);
}

// The low 16 bits of the truncated limit: 70000 keeps 4464, -1 keeps 65535.
int AINativeAPI::sfx_setParticleEmitterMaxCountLimitAt(int count, KVRX::AIVariable const *arguments,
                                                       KVRX::AIVariable *)
{
    // Written out and not sent through NativeSfxSetEmitterNumber, because the limit is a 16-bit
    // integer and that helper passes only floats.
    if (GFXParticleSystemInstance *emitter = NativeSfxEmitter(count, arguments))
        emitter->SetEmitterMaxCountLimit(Args::Word(count, arguments, 2));
    return 0;
}

// 1, not a new emitter's limit, without an emitter.
int AINativeAPI::sfx_getParticleEmitterMaxCountLimitAt(int count, KVRX::AIVariable const *arguments,
                                                       KVRX::AIVariable *results)
{
    GFXParticleSystemInstance const *emitter = NativeSfxEmitter(count, arguments);
    // A 16-bit limit fits a float exactly, so 65535 comes back as 65535. The getter stands apart
    // from the float helper for the same reason as the setter.
    return NativeSfxNumber(results, emitter != nullptr ? float(emitter->GetEmitterMaxCountLimit()) : 1.0f);
}

// The emitter goes to GetEmitterName without a null test, so the text for a missing emitter is
// chosen there. The result is one string in either case.
int AINativeAPI::sfx_getParticleEmitterNameAt(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    Results::String(results[0], SfxOps::GetEmitterName(NativeSfxEmitter(count, arguments)));
    return 1;
}

// Gives the upper bound for the particle index of the two callbacks below. Particles may die
// between calls, so a count kept from earlier can name particles that are gone; those reads then
// give nil.
int AINativeAPI::sfx_getParticleEmitterAliveParticleCountAt(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *results)
{
    // This fallback is 0, unlike the 1 of the factor getters, so a script looping over the live
    // particles simply runs no iterations when the emitter is missing.
    GFXParticleSystemInstance const *emitter = NativeSfxEmitter(count, arguments);
    return NativeSfxNumber(results, emitter != nullptr ? float(emitter->GetParticleAliveCount()) : 0.0f);
}

// Nils for a particle index that names no live particle, as for no emitter.
int AINativeAPI::sfx_getParticleEmitterAliveParticlePositionAt(int count, KVRX::AIVariable const *arguments,
                                                               KVRX::AIVariable *results)
{
    // NativeSfxParticle fills position and size together. This callback needs only the position,
    // but it must still supply a variable for the size.
    Vector3 position(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
    if (NativeSfxParticle(count, arguments, position, size))
        return Results::Vector(results, position);
    // All three slots are set to nil so that the failing call returns as many results as the
    // successful one; a script unpacking x, y, z can test any of them.
    Results::Nil(results[0]);
    Results::Nil(results[1]);
    Results::Nil(results[2]);
    return 3;
}

// Makes the same particle lookup as the position callback and keeps the other output. Reading both
// for one particle takes two script calls.
int AINativeAPI::sfx_getParticleEmitterAliveParticleSizeAt(int count, KVRX::AIVariable const *arguments,
                                                           KVRX::AIVariable *results)
{
    Vector3 position(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
    if (NativeSfxParticle(count, arguments, position, size))
        return NativeSfxNumber(results, size);
    // Nil and not 0, since 0 could be mistaken for the size of a real particle.
    Results::Nil(results[0]);
    return 1;
}

// The corners as given: no space conversion and no reordering.
int AINativeAPI::sfx_setParticleEmitterKillBoxAt(int count, KVRX::AIVariable const *arguments,
                                                 KVRX::AIVariable *)
{
    // Two vectors in a row: the first corner in arguments 2 to 4, the second in 5 to 7. Position 5
    // is therefore a coordinate here and not a space as in the translation setter.
    if (GFXParticleSystemInstance *emitter = NativeSfxEmitter(count, arguments))
        emitter->SetEmitterKillBox(Box(Args::Vector(count, arguments, 2), Args::Vector(count, arguments, 5)));
    return 0;
}

// Gives six numbers, the minimum corner in slots 0 to 2 and the maximum in 3 to 5. The emitter may
// be null, and GetKillBox supplies the box in that case too, so there is no nil result.
int AINativeAPI::sfx_getParticleEmitterKillBoxAt(int count, KVRX::AIVariable const *arguments,
                                                 KVRX::AIVariable *results)
{
    Box const box = SfxOps::GetKillBox(NativeSfxEmitter(count, arguments));
    Results::Vector(results, box.GetMin());
    // Results::Vector returns the number of slots it wrote, 3, for the second corner; adding 3 for
    // the first makes 6. The offset results + 3 keeps the second corner from overwriting the
    // first.
    return Results::Vector(results + 3, box.GetMax()) + 3;
}

// Switches the box on or off separately from its corners: setting the corners does not call this,
// so a script that wants the box applied makes both calls.
int AINativeAPI::sfx_setParticleEmitterUseKillBoxAt(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *)
{
    return NativeSfxSetEmitterFlag(count, arguments, &GFXParticleSystemInstance::SetEmitterUseKillBox);
}

// False stands both for a box that is switched off and for an emitter that does not exist.
int AINativeAPI::sfx_getParticleEmitterUseKillBoxAt(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *results)
{
    return NativeSfxEmitterFlag(count, arguments, results, &GFXParticleSystemInstance::GetEmitterUseKillBox);
}

// Controls only the flag; the force itself comes from sfx_setParticleEmitterCustomForce. The name
// has no At, yet argument 1 is still the emitter index.
int AINativeAPI::sfx_setParticleEmitterUseCustomForce(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *)
{
    return NativeSfxSetEmitterFlag(count, arguments, &GFXParticleSystemInstance::SetEmitterUseCustomForce);
}

// Reports the flag and not the force: it can be true while the force vector is zero.
int AINativeAPI::sfx_getParticleEmitterUseCustomForce(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *results)
{
    return NativeSfxEmitterFlag(count, arguments, results,
                                &GFXParticleSystemInstance::GetEmitterUseCustomForce);
}

// Uses the layout object, index, x, y, z, space, with the force in 2 to 4. The object and the
// index are passed on unresolved, so the emitter lookup takes place inside SfxOps. The use flag is
// not set here.
int AINativeAPI::sfx_setParticleEmitterCustomForce(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *)
{
    SfxOps::SetEmitterCustomForce(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1),
                                  Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

int AINativeAPI::sfx_getParticleEmitterCustomForce(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *results)
{
    // No space argument is read: the force comes back as the emitter holds it. After a set in
    // another space than the one the emitter keeps, the numbers read may differ from those passed
    // in.
    GFXParticleSystemInstance const *emitter = NativeSfxEmitter(count, arguments);
    // A missing emitter gives three zeros and not three nils, so the result can be used in
    // arithmetic without a test but looks like an emitter with no force.
    return Results::Vector(results,
                           emitter != nullptr ? emitter->GetEmitterCustomForce() : Vector3(0.0f, 0.0f, 0.0f));
}

// ---- Attractor fields -------------------------------------------------------

int AINativeAPI::sfx_addParticleAttractorField(int count, KVRX::AIVariable const *arguments,
                                               KVRX::AIVariable *results)
{
    // Argument 1 is not a field index here but an unsigned value that AddAttractorField needs to
    // create the field. The vortex and turbulence versions take the object alone.
    return NativeSfxAdded(results, SfxOps::AddAttractorField(NativeSfxObject(count, arguments),
                                                             Args::Unsigned(count, arguments, 1)));
}

// Argument 1 is the field's index among the attractors only; each kind of field has its own count
// and its own remove method.
int AINativeAPI::sfx_removeParticleAttractorField(int count, KVRX::AIVariable const *arguments,
                                                  KVRX::AIVariable *)
{
    return NativeSfxRemoveField(count, arguments, &NativeSfxAttributes::RemoveParticleAttractorField);
}

// Removes the attractors in one call, which spares a script from choosing an order of removal by
// index.
int AINativeAPI::sfx_removeAllParticleAttractorFields(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *)
{
    return NativeSfxRemoveAllFields(count, arguments, &NativeSfxAttributes::RemoveAllParticleAttractorFields);
}

int AINativeAPI::sfx_getParticleAttractorFieldCount(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *results)
{
    // The null test separates an object without effect attributes from one with no attractors, but
    // both give 0. Valid attractor indexes run from 0 to this count less 1.
    NativeSfxAttributes const *sfx = SfxOps::GetSfx(NativeSfxObject(count, arguments));
    return NativeSfxNumber(results, sfx != nullptr ? float(sfx->GetParticleAttractorFieldCount()) : 0.0f);
}

// Written out because the shape type is not a float and so does not fit the getter type of
// NativeSfxFieldNumber. The steps are otherwise the same: check the index, give nil without the
// field, convert the value to a number.
int AINativeAPI::sfx_getParticleAttractorFieldShapeType(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *results)
{
    uint32_t const index = Args::Unsigned(count, arguments, 1);
    NativeSfxAttributes const *sfx = SfxOps::GetFieldOwner(
        NativeSfxObject(count, arguments), &NativeSfxAttributes::GetParticleAttractorFieldCount, index);
    if (sfx == nullptr) {
        Results::Nil(results[0]);
        return 1;
    }
    return NativeSfxNumber(results, float(sfx->GetParticleAttractorFieldShapeType(index)));
}

// The attractor count and the attractor setter go together here; the count is what makes the index
// check apply to attractors.
int AINativeAPI::sfx_setParticleAttractorFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                       KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleAttractorFieldCount,
                                   &NativeSfxAttributes::SetParticleAttractorFieldStrength);
}

// A result of nil means no such attractor, while 0 is a real strength.
int AINativeAPI::sfx_getParticleAttractorFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                       KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results,
                                &NativeSfxAttributes::GetParticleAttractorFieldCount,
                                &NativeSfxAttributes::GetParticleAttractorFieldStrength);
}

// The point is in arguments 2 to 4 and its space in 5. The index is passed on without a check
// here, so an index that names no attractor is left to SetAttractorPoint.
int AINativeAPI::sfx_setParticleAttractorFieldPointPosition(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *)
{
    SfxOps::SetAttractorPoint(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1),
                              Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

// The space is argument 2 here, directly after the index, because no vector comes before it; the
// setter has it in 5. Passing the same space to both reads the point in the terms in which it was
// set.
int AINativeAPI::sfx_getParticleAttractorFieldPointPosition(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *results)
{
    Vector3 point(0.0f, 0.0f, 0.0f);
    // GetAttractorPoint writes point only as an output and reports success through its result, so
    // the zeros above are never returned as if they were a position.
    if (SfxOps::GetAttractorPoint(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1),
                                  Args::Unsigned(count, arguments, 2), point))
        return Results::Vector(results, point);
    Results::Nil(results[0]);
    Results::Nil(results[1]);
    Results::Nil(results[2]);
    return 3;
}

// ---- Vortex fields ----------------------------------------------------------

int AINativeAPI::sfx_addParticleVortexField(int count, KVRX::AIVariable const *arguments,
                                            KVRX::AIVariable *results)
{
    // Needs only the object: a new vortex is given its position and other values through the
    // setters below. True means that a field was added.
    return NativeSfxAdded(results, SfxOps::AddVortexField(NativeSfxObject(count, arguments)));
}

// The index counts vortex fields only, so removing vortex 0 does not touch attractor 0 or
// turbulence 0.
int AINativeAPI::sfx_removeParticleVortexField(int count, KVRX::AIVariable const *arguments,
                                               KVRX::AIVariable *)
{
    return NativeSfxRemoveField(count, arguments, &NativeSfxAttributes::RemoveParticleVortexField);
}

// Clears the vortex list and leaves emitters alone; the fields belong to the object's effect
// attributes and not to an emitter.
int AINativeAPI::sfx_removeAllParticleVortexFields(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *)
{
    return NativeSfxRemoveAllFields(count, arguments, &NativeSfxAttributes::RemoveAllParticleVortexFields);
}

// Has the same argument layout as the attractor point setter. This package has no matching getter,
// so a script that needs the position later has to keep it.
int AINativeAPI::sfx_setParticleVortexFieldPosition(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *)
{
    SfxOps::SetVortexPosition(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1),
                              Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

// The vortex float setters all pass the vortex count with a vortex method. A new property needs
// that same pair, or the index would be checked against another kind of field.
int AINativeAPI::sfx_setParticleVortexFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldStrength);
}

// Reads back by the same index as the setter and gives nil when the object has no vortex there.
int AINativeAPI::sfx_getParticleVortexFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldStrength);
}

// Sets the speed alone; its damping is a separate property with its own callback and keeps its
// value.
int AINativeAPI::sfx_setParticleVortexFieldOrbitalSpeed(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldOrbitalSpeed);
}

// Gives the speed property of the field, not the speed of any particle moving in it.
int AINativeAPI::sfx_getParticleVortexFieldOrbitalSpeed(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldOrbitalSpeed);
}

// Changes only the damping, so a script that wants to alter speed and damping together makes two
// calls.
int AINativeAPI::sfx_setParticleVortexFieldOrbitalSpeedDamping(int count, KVRX::AIVariable const *arguments,
                                                               KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldOrbitalSpeedDamping);
}

// Nil marks a missing vortex, so a damping of 0 can be recognised as a real setting.
int AINativeAPI::sfx_getParticleVortexFieldOrbitalSpeedDamping(int count, KVRX::AIVariable const *arguments,
                                                               KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldOrbitalSpeedDamping);
}

// The sign of the value is kept as given, since neither this callback nor the helper clamps or
// takes an absolute value.
int AINativeAPI::sfx_setParticleVortexFieldRadialPull(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldRadialPull);
}

// Reads the pull without its damping; the two come from separate calls.
int AINativeAPI::sfx_getParticleVortexFieldRadialPull(int count, KVRX::AIVariable const *arguments,
                                                      KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldRadialPull);
}

// Follows the pattern of orbital speed and its damping: the base value and the damping are stored
// through different methods and can be set in either order as far as this layer is concerned.
int AINativeAPI::sfx_setParticleVortexFieldRadialPullDamping(int count, KVRX::AIVariable const *arguments,
                                                             KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldRadialPullDamping);
}

// Takes the vortex index in argument 1, like the getters before it, and no space, as the value is
// a plain number.
int AINativeAPI::sfx_getParticleVortexFieldRadialPullDamping(int count, KVRX::AIVariable const *arguments,
                                                             KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldRadialPullDamping);
}

// The third pair of value and damping on a vortex, after orbital speed and radial pull. It is set
// by number only; no axis is passed here.
int AINativeAPI::sfx_setParticleVortexFieldAxialDrop(int count, KVRX::AIVariable const *arguments,
                                                     KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldAxialDrop);
}

// Returns nil and not 0 for a bad index, which matters here because 0 is a natural value for a
// vortex with no drop.
int AINativeAPI::sfx_getParticleVortexFieldAxialDrop(int count, KVRX::AIVariable const *arguments,
                                                     KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldAxialDrop);
}

// Leaves the drop itself unchanged; an index that names no vortex makes the call do nothing.
int AINativeAPI::sfx_setParticleVortexFieldAxialDropDamping(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                   &NativeSfxAttributes::SetParticleVortexFieldAxialDropDamping);
}

// Completes the vortex getters; like them it writes one slot whether or not the field exists.
int AINativeAPI::sfx_getParticleVortexFieldAxialDropDamping(int count, KVRX::AIVariable const *arguments,
                                                            KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results, &NativeSfxAttributes::GetParticleVortexFieldCount,
                                &NativeSfxAttributes::GetParticleVortexFieldAxialDropDamping);
}

// ---- Turbulence fields ------------------------------------------------------

int AINativeAPI::sfx_addParticleTurbulenceField(int count, KVRX::AIVariable const *arguments,
                                                KVRX::AIVariable *results)
{
    // The script learns only whether the field was added. Turbulence has no count callback in this
    // package, so a script has to keep track of the indexes itself.
    return NativeSfxAdded(results, SfxOps::AddTurbulenceField(NativeSfxObject(count, arguments)));
}

// Uses the turbulence remove method, so the index is read against that list. An object without
// effect attributes makes the call do nothing.
int AINativeAPI::sfx_removeParticleTurbulenceField(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *)
{
    return NativeSfxRemoveField(count, arguments, &NativeSfxAttributes::RemoveParticleTurbulenceField);
}

// Clears the turbulence fields only; to drop every kind of field a script calls the three
// remove-all callbacks.
int AINativeAPI::sfx_removeAllParticleTurbulenceFields(int count, KVRX::AIVariable const *arguments,
                                                       KVRX::AIVariable *)
{
    return NativeSfxRemoveAllFields(count, arguments,
                                    &NativeSfxAttributes::RemoveAllParticleTurbulenceFields);
}

// Here the count method is the turbulence one, which is what keeps a valid vortex index from being
// accepted when there is no turbulence field at that position.
int AINativeAPI::sfx_setParticleTurbulenceFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleTurbulenceFieldCount,
                                   &NativeSfxAttributes::SetParticleTurbulenceFieldStrength);
}

// Nil for an index past the last turbulence field; a script can use that to find the end of the
// list, as no count is offered.
int AINativeAPI::sfx_getParticleTurbulenceFieldStrength(int count, KVRX::AIVariable const *arguments,
                                                        KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results,
                                &NativeSfxAttributes::GetParticleTurbulenceFieldCount,
                                &NativeSfxAttributes::GetParticleTurbulenceFieldStrength);
}

// The frequency is passed to the field unchecked and unconverted; only the index is tested before
// the call.
int AINativeAPI::sfx_setParticleTurbulenceFieldFrequency(int count, KVRX::AIVariable const *arguments,
                                                         KVRX::AIVariable *)
{
    return NativeSfxSetFieldNumber(count, arguments, &NativeSfxAttributes::GetParticleTurbulenceFieldCount,
                                   &NativeSfxAttributes::SetParticleTurbulenceFieldFrequency);
}

// Shares the nil rule of the strength getter, so either of the two can be used to test whether a
// field exists.
int AINativeAPI::sfx_getParticleTurbulenceFieldFrequency(int count, KVRX::AIVariable const *arguments,
                                                         KVRX::AIVariable *results)
{
    return NativeSfxFieldNumber(count, arguments, results,
                                &NativeSfxAttributes::GetParticleTurbulenceFieldCount,
                                &NativeSfxAttributes::GetParticleTurbulenceFieldFrequency);
}

// ---- Trails -----------------------------------------------------------------

int AINativeAPI::sfx_getTrailCount(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Counts trails apart from emitters; the result bounds the index in argument 1 of the trail
    // callbacks below.
    return NativeSfxNumber(results, float(SfxOps::GetTrailCount(NativeSfxObject(count, arguments))));
}

// A trail has two anchors, told apart by the constant 0 or 1 passed to SetTrailAnchor. The script
// cannot choose another number, because the anchor is fixed by which callback it calls.
int AINativeAPI::sfx_setTrailAnchor0At(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    SfxOps::SetTrailAnchor(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1), 0,
                           Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

int AINativeAPI::sfx_setTrailAnchor1At(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The same reads as for anchor 0: position in arguments 2 to 4 and space in 5. Only the
    // constant differs. The anchors are set one at a time, so moving both ends takes two calls.
    SfxOps::SetTrailAnchor(NativeSfxObject(count, arguments), Args::Unsigned(count, arguments, 1), 1,
                           Args::Vector(count, arguments, 2), Args::Unsigned(count, arguments, 5));
    return 0;
}

int AINativeAPI::sfx_setTrailOpacityAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // The null test is needed because the method is called on the trail directly and not through
    // SfxOps, as it is for the playback actions.
    if (GFXPolygonTrailInstance *trail = NativeSfxTrail(count, arguments))
        trail->SetOpacity(Args::Number(count, arguments, 2));
    return 0;
}

int AINativeAPI::sfx_getTrailOpacityAt(int count, KVRX::AIVariable const *arguments,
                                       KVRX::AIVariable *results)
{
    GFXPolygonTrailInstance const *trail = NativeSfxTrail(count, arguments);
    // A missing trail reads as 1, the same fallback as the emitter opacity, so the two getters
    // behave alike.
    return NativeSfxNumber(results, trail != nullptr ? trail->GetOpacity() : 1.0f);
}

// Argument 1 is a trail index; starting trail 0 does nothing to emitter 0, which has its own start
// callback.
int AINativeAPI::sfx_startTrailAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayTrail(count, arguments, SfxPlay::eStart);
}

// Starts the object's trails but not its emitters; an effect built from both needs both calls.
int AINativeAPI::sfx_startAllTrails(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayAllTrails(count, arguments, SfxPlay::eStart);
}

// Sends ePause, the same action value that the emitters use, to PlayTrail.
int AINativeAPI::sfx_pauseTrailAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayTrail(count, arguments, SfxPlay::ePause);
}

// Group pause for trails, from the object alone; it writes no result, so the script is not told
// whether there were any trails.
int AINativeAPI::sfx_pauseAllTrails(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayAllTrails(count, arguments, SfxPlay::ePause);
}

// Sends eStop, which SfxOps receives as a different action from ePause, so the two calls are not
// interchangeable.
int AINativeAPI::sfx_stopTrailAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayTrail(count, arguments, SfxPlay::eStop);
}

// Stops the trails as a group; the emitters keep their state until sfx_stopAllParticleEmitters is
// called.
int AINativeAPI::sfx_stopAllTrails(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    return NativeSfxPlayAllTrails(count, arguments, SfxPlay::eStop);
}

} // namespace Tovarin::EngineCore
