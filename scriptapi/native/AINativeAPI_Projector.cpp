// The native projector package: colour, opacity, field of view, clip
// distances, map, map movie and clip mask of an object's projector, through
// ProjectorOps as the script face. Any object without the projector kind,
// or an invalid handle, is no projector: getters answer 0 (or false) and
// setters do nothing.
//
// Plug-ins built for this API rely on two movie callbacks that do not do
// what their names say: pauseMapMovie stops the movie and takes it back to
// its start, and stopMapMovie is playMapMovie under a second id. Both are
// kept as plug-ins expect them.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/GFXColor.h"
#include "object/attributes/ObjectProjectorAttributes.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ProjectorOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// Gives native callers access to an object's projector settings, resolving record 0 first to an
// object and then to its projector attributes. That pointer is null when there is no projector,
// and the callbacks treat it in two ways. Those that go through ProjectorOps pass it on untested,
// while those that call ObjectProjectorAttributes members directly, the clip distances and
// getColor, test it here. No state is kept between calls: the projector is looked up afresh each
// time. Setters and movie controls return 0 results, getters return the number of records they
// wrote.
ObjectProjectorAttributes *NativeProjectorAt(int count, Record const *arguments)
{
    return ProjectorOps::GetProjector(Args::ToObject(count, arguments, 0));
}

// Returns 1 as the result count, so number getters can return this call directly.
int NativeProjectorNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// Shared by the near and far clip setters, which differ only in the member passed as set. The test
// is needed because the member is called on the projector itself, and record 1 is read only when
// there is one. The number goes on as read; no range is applied at this level.
int NativeProjectorSetDistance(int count, Record const *arguments,
                               void (ObjectProjectorAttributes::*set)(float))
{
    if (ObjectProjectorAttributes *projector = NativeProjectorAt(count, arguments))
        (projector->*set)(Args::Number(count, arguments, 1));
    return 0;
}

// With no projector the answer is the number 0, not nil, so a caller cannot tell that case from a
// real distance of 0.
int NativeProjectorDistance(int count, Record const *arguments, Record *results,
                            float (ObjectProjectorAttributes::*get)() const)
{
    ObjectProjectorAttributes const *projector = NativeProjectorAt(count, arguments);
    return NativeProjectorNumber(results, projector != nullptr ? (projector->*get)() : 0.0f);
}

} // namespace

// Reads three colour components from records 1 to 3 and no fourth one; opacity has its own pair of
// callbacks.
int AINativeAPI::projector_setColor(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    ProjectorOps::SetColor(NativeProjectorAt(count, arguments), Args::Number(count, arguments, 1),
                           Args::Number(count, arguments, 2), Args::Number(count, arguments, 3));
    return 0;
}

int AINativeAPI::projector_getColor(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    ObjectProjectorAttributes const *projector = NativeProjectorAt(count, arguments);
    // The colour is read straight from the attributes, so null has to leave here. Going through
    // Results::Vector on this path too gives black in the same form, and with the same count, as a
    // real colour.
    if (projector == nullptr)
        return Results::Vector(results, Vector3(0.0f, 0.0f, 0.0f));
    GFXColor const colour = projector->GetColor();
    // The components are taken in their float form and packed into a Vector3, in the order red,
    // green, blue, because the result helper writes vectors. The count it returns is the
    // callback's own.
    return Results::Vector(results, Vector3(colour.GetRF(), colour.GetGF(), colour.GetBF()));
}

int AINativeAPI::projector_setOpacity(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    ProjectorOps::SetOpacity(NativeProjectorAt(count, arguments), Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::projector_getOpacity(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    return NativeProjectorNumber(results, ProjectorOps::GetOpacity(NativeProjectorAt(count, arguments)));
}

int AINativeAPI::projector_setFieldOfView(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    ProjectorOps::SetFieldOfView(NativeProjectorAt(count, arguments), Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::projector_getFieldOfView(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results)
{
    return NativeProjectorNumber(results, ProjectorOps::GetFieldOfView(NativeProjectorAt(count, arguments)));
}

int AINativeAPI::projector_setMinClipDistance(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *)
{
    return NativeProjectorSetDistance(count, arguments, &ObjectProjectorAttributes::SetClipMin);
}

int AINativeAPI::projector_getMinClipDistance(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    return NativeProjectorDistance(count, arguments, results, &ObjectProjectorAttributes::GetClipMin);
}

int AINativeAPI::projector_setMaxClipDistance(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *)
{
    return NativeProjectorSetDistance(count, arguments, &ObjectProjectorAttributes::SetClipMax);
}

int AINativeAPI::projector_getMaxClipDistance(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    return NativeProjectorDistance(count, arguments, results, &ObjectProjectorAttributes::GetClipMax);
}

int AINativeAPI::projector_setMap(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Record 1 is the map's name and record 2 is read as a byte before both go to ProjectorOps.
    ProjectorOps::SetMap(NativeProjectorAt(count, arguments), Args::String(count, arguments, 1),
                         Args::Byte(count, arguments, 2));
    return 0;
}

int AINativeAPI::projector_playMapMovie(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Movie callbacks share ControlMovie and differ only in the command they give it. Nothing is
    // reported back, so a caller does not learn whether there was a movie to control.
    ProjectorOps::ControlMovie(NativeProjectorAt(count, arguments), ProjectorOps::eMoviePlay);
    return 0;
}

// A stop: the movie goes back to its start.
int AINativeAPI::projector_pauseMapMovie(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    ProjectorOps::ControlMovie(NativeProjectorAt(count, arguments), ProjectorOps::eMovieStop);
    return 0;
}

// A play: the movie plays on.
int AINativeAPI::projector_stopMapMovie(int count, KVRX::AIVariable const *arguments,
                                        KVRX::AIVariable *results)
{
    // Forwarding keeps the two ids identical, so a change to projector_playMapMovie changes this
    // one as well. The results pointer is passed only to match the signature; the callee ignores
    // it and returns 0.
    return projector_playMapMovie(count, arguments, results);
}

int AINativeAPI::projector_setClipMaskBit(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Record 1 picks the bit and record 2 says whether it is set or cleared.
    // projector_getClipMaskBit reads the bit number the same way, so one number names the same bit
    // in both.
    ProjectorOps::SetClipMaskBit(NativeProjectorAt(count, arguments), Args::Unsigned(count, arguments, 1),
                                 Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::projector_getClipMaskBit(int count, KVRX::AIVariable const *arguments,
                                          KVRX::AIVariable *results)
{
    // Always writes one boolean. False means either that the bit is clear or that there is no
    // projector.
    Results::Boolean(results[0], ProjectorOps::GetClipMaskBit(NativeProjectorAt(count, arguments),
                                                              Args::Unsigned(count, arguments, 1)));
    return 1;
}

} // namespace Tovarin::EngineCore
