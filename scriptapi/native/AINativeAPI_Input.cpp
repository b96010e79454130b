// The native input package. Every callback but scanDevices takes a user
// handle and acts only for a valid handle of a local user (no fallback to
// the current user): a remote user or an invalid handle answers 0 or false
// and changes nothing. The work is InputOps', which the Lua face calls too.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/INPDevice.h"
#include "foundation/Vector2.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "scriptapi/ops/InputOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The input device when argument 0 names a local user of the current game.
INPDevice *NativeInputDevice(int count, Record const *arguments)
{
    // Without a kernel the game is null, and that null is passed on to FindUser, so the user test
    // below decides the outcome for this case too.
    Kernel *kernel = Kernel::GetInstance();
    Game const *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    GamePlayer const *user =
        ApplicationOps::FindUser(game, Args::HandleTarget(count, arguments, 0, AIStack::eHandleUser));
    // The user only opens the gate: the device comes from InputOps::GetDevice without reference to
    // the user, so two local users reach the same device. Callers get null for a remote or unknown
    // user.
    return user != nullptr && user->IsLocal() ? InputOps::GetDevice() : nullptr;
}

// Shared ending of the callbacks that answer true or false; the 1 it returns is the number of
// results written.
int NativeInputBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

} // namespace

int AINativeAPI::input_setJoypadVibrationsMagnitude(int count, KVRX::AIVariable const *arguments,
                                                    KVRX::AIVariable *)
{
    // The device may be null here and is handed on untested, so InputOps has to accept a null
    // device. The same holds for the other InputOps calls in this package that take the device.
    // Argument 1 selects the joypad and argument 2 is the magnitude.
    InputOps::SetJoypadVibrationsMagnitude(NativeInputDevice(count, arguments), Args::Byte(count, arguments, 1),
                                           Args::Number(count, arguments, 2));
    return 0;
}

int AINativeAPI::input_getJoypadType(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The type is converted to float because script numbers are floats.
    Results::Number(results[0],
                    float(InputOps::GetJoypadType(NativeInputDevice(count, arguments), Args::Byte(count, arguments, 1))));
    return 1;
}

// Motion sensors are not driven from plug-ins: no effect.
int AINativeAPI::input_enableJoypadMotionSensors(int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; }

int AINativeAPI::input_enableJoypadIRMotionSensors(int count, KVRX::AIVariable const *arguments,
                                                   KVRX::AIVariable *results)
{
    // Forwarding keeps both sensor calls alike: results is left unwritten and the count returned
    // is 0.
    return input_enableJoypadMotionSensors(count, arguments, results);
}

int AINativeAPI::input_enableMultiTouch(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The answer is what the operation reports, not an echo of the requested flag in argument 1.
    return NativeInputBoolean(
        results, InputOps::EnableMultiTouch(NativeInputDevice(count, arguments), Args::Boolean(count, arguments, 1)));
}

int AINativeAPI::input_enableVirtualMouse(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // As with multi-touch, the script receives the operation's own outcome, so a request to
    // disable does not by itself mean false.
    return NativeInputBoolean(results, InputOps::EnableVirtualMouse(NativeInputDevice(count, arguments),
                                                                    Args::Boolean(count, arguments, 1)));
}

int AINativeAPI::input_setVirtualMousePosition(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // This calls the device directly and not through InputOps, so the null test must be made here.
    // The x and y numbers are passed on as given, with no clamping at this level.
    if (INPDevice *device = NativeInputDevice(count, arguments))
        device->SetVirtualMousePos(Vector2(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2)));
    return 0;
}

int AINativeAPI::input_setVirtualMouseButtonDown(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    // Argument 1 selects the button and argument 2 gives its state, true for down. Nothing is
    // returned, so a script cannot see whether the press was taken.
    InputOps::SetVirtualMouseButtonDown(NativeInputDevice(count, arguments), Args::Byte(count, arguments, 1),
                                        Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::input_scanDevices(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    // The user gate is skipped, so a scan can run even with no current game or user. Only the
    // device itself has to exist, hence the null test before the direct call.
    if (INPDevice *device = InputOps::GetDevice())
        device->ScanDevices();
    return 0;
}

int AINativeAPI::input_getJoypadBatteryLevel(int count, KVRX::AIVariable const *arguments,
                                             KVRX::AIVariable *results)
{
    // The level is passed on without the float conversion that the joypad type needs.
    Results::Number(results[0], InputOps::GetJoypadBatteryLevel(NativeInputDevice(count, arguments),
                                                                Args::Byte(count, arguments, 1)));
    return 1;
}

int AINativeAPI::input_isJoypadExtensionAttached(int count, KVRX::AIVariable const *arguments,
                                                 KVRX::AIVariable *results)
{
    // A false answer can also mean that the user handle was refused, not only that no extension is
    // attached.
    return NativeInputBoolean(results, InputOps::IsJoypadExtensionAttached(NativeInputDevice(count, arguments),
                                                                           Args::Byte(count, arguments, 1)));
}

} // namespace Tovarin::EngineCore
