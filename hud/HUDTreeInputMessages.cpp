/*
 * Turns the input state held in oInput into messages for AI models. If the tree has mappings, each
 * one is checked against that state and can yield one message to the target it names; if it has
 * none, the detected changes go to the user's own models instead. Both paths need a running game
 * with a message manager, and both end alike: the model's handler is checked, the message name and
 * its numbers are pushed, then the message is sent. The SendMessage_ methods only lay out the
 * numbers for one kind of change and leave the choice of receivers to SendToUserModels.
 */
#include "hud/HUDTree.h"

#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

namespace Tovarin::EngineCore {

namespace {

// Automatic messages cover mouse buttons 0 to 4.
constexpr uint32_t kAutoMappedButtonCount = 5;
// Each touch takes three numbers, so five touches fill 15 of the kMaxNumbers slots; a sixth would
// need 18 and overrun the array.
constexpr uint32_t kTouchesInMessage = 5;
// Smallest pressure difference, in either direction, that counts as a change; anything smaller is
// dropped.
constexpr float kPressureChange = 0.000001f;
// Highest event type, taken from the top byte of a mapping's key, that a mapping may use; larger
// values are ignored.
constexpr uint8_t kLastMappedEventType = 8;
// The most numbers a message carries: the infrared points' move.
constexpr uint32_t kMaxNumbers = 16;

// The running game whose messages this frame's input goes to.
Game *RunningGame()
{
    // A game that exists but is not running gives null as well, so callers have a single test for
    // dropping the input.
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr && game->IsRunning() ? game : nullptr;
}

// Handlers the engine raises itself: present, and not custom.
bool HandlesInput(AIInstance const *instance, char const *name)
{
    // Each step tolerates null, so a missing instance, model or handler simply reads as "not
    // handled".
    AIModel const *model = instance != nullptr ? instance->GetModel() : nullptr;
    AIHandler const *handler = model != nullptr ? model->GetHandler(name) : nullptr;
    return handler != nullptr && !handler->IsCustom();
}

// Stages one message on the manager: the name first, then the numbers in array order. Callers
// check HandlesInput beforehand and call SendAIMessage right after, so no arguments are left
// pushed without a send. With a count of 0 the numbers pointer is never read and may be null.
void PushMessage(MessageManager *manager, char const *name, float const *numbers, uint32_t count)
{
    manager->PushMessageArgument(name);
    for (uint32_t i = 0; i < count; ++i)
        manager->PushMessageArgument(numbers[i]);
}

// The name an AI controller knows a model by: after its last "/".
String LuaNameOf(String const &model)
{
    // "Pack/Models/Player" gives "Player". A name without a slash comes back whole, and one ending
    // in a slash gives an empty string.
    char const *text = model.GetBuffer();
    char const *name = text;
    for (char const *c = text; *c != '\0'; ++c)
        if (*c == '/')
            name = c + 1;
    return String(name);
}

// Position and its change, then the ray's origin and direction.
uint32_t WritePointer(float *out, Vector2 const &position, Vector2 const &previous, Ray3 const &ray,
                      bool withChange)
{
    // Returns how many numbers were written, 10 with the change and 8 without, so callers can add
    // it to whatever they placed in front. The caller must leave that much room in the array.
    uint32_t n = 0;
    out[n++] = position.x;
    out[n++] = position.y;
    if (withChange) {
        // The change is new minus old: moving from x 0.25 to 0.75 writes 0.5, and moving back
        // writes -0.5.
        out[n++] = position.x - previous.x;
        out[n++] = position.y - previous.y;
    }
    Vector3 const origin = ray.GetOrigin();
    Vector3 const direction = ray.GetDirection();
    for (float value : {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z})
        out[n++] = value;
    return n;
}

} // namespace

// Mappings ------------------------------------------------------------------------

void HUDTree::UpdateFromInput_Mapping()
{
    // A single mapping is enough to switch the automatic messages off; the two modes never run
    // together.
    if (aInputEventMappings.IsEmpty()) {
        UpdateFromInput_AutoMapping();
        return;
    }
    Game *game = RunningGame();
    MessageManager *manager = game != nullptr ? game->GetMessageManager() : nullptr;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < aInputEventMappings.GetCount(); ++i)
        SendMappedMessage(aInputEventMappings[i], manager);
}

// Handles one mapping and sends at most one message. It splits the key, finds the AI instance on
// the mapped target, then fills in a name and numbers only if the matching input changed. The
// handler check comes last because the name is not known until then.
void HUDTree::SendMappedMessage(InputEventMapping const &mapping, MessageManager *manager)
{
    // The key packs the event type in the top 8 bits and the code in the lower 24: 0x03000041
    // gives type 3 and code 65.
    uint8_t const type = uint8_t(mapping.iKey >> 24);
    uint32_t const code = mapping.iKey & 0xFFFFFFu;
    if (type > kLastMappedEventType || pPlayer == nullptr)
        return;
    // The target is untyped because it may be an object or the player, so kind has to be set to
    // match it. A mapping with another target leaves the controller null and stops at the instance
    // check below.
    void const *target = nullptr;
    AIController const *controller = nullptr;
    MessageManager::AIMessageType kind = MessageManager::eAIMessageTypeObjectHandler;
    if (mapping.iTarget == InputEventMapping::kTargetMainCamera ||
        mapping.iTarget == InputEventMapping::kTargetMainObject) {
        Object *object = mapping.iTarget == InputEventMapping::kTargetMainCamera ? pPlayer->GetMainCamera()
                                                                                 : pPlayer->GetMainObject();
        // The player may have no camera or object at the moment; the controller then stays null
        // and nothing is sent.
        target = object;
        controller = object != nullptr ? object->GetAIController() : nullptr;
    } else if (mapping.iTarget == InputEventMapping::kTargetCurrentUser) {
        target = pPlayer;
        controller = pPlayer->GetAIController();
        kind = MessageManager::eAIMessageTypeUserHandler;
    }
    // The controller is asked by the short name, while the send at the end uses the full model
    // name from the mapping.
    AIInstance const *instance =
        controller != nullptr ? controller->GetAIInstance(LuaNameOf(mapping.sAIModel)) : nullptr;
    if (instance == nullptr)
        return;

    float numbers[kMaxNumbers];
    uint32_t count = 0;
    char const *name = nullptr;
    // Mappings read joypad 0 only, which is why the joypad messages below carry a constant 0 as
    // their first number.
    HUDInputState::Joypad const &pad = oInput.aJoypads[0];
    switch (type) {
    case kInputEventTypeMouseMove:
        // The code is not used for moves; name stays null when the cursor stood still, and that
        // suppresses the message.
        if (oInput.bCursorMoved) {
            name = "onMouseMove";
            count = WritePointer(numbers, vCursorPosition, vPreviousCursorPosition, oInput.oMouseRay, true);
        }
        break;
    case kInputEventTypeMouseButtonDown:
    case kInputEventTypeMouseButtonUp:
        // Mappings react to the main button only, whatever their code.
        if (type == kInputEventTypeMouseButtonDown ? oInput.WasButtonPressed(0)
                                                   : oInput.WasButtonReleased(0)) {
            name = type == kInputEventTypeMouseButtonDown ? "onMouseButtonDown" : "onMouseButtonUp";
            // The button number leads, followed by position and ray without the change: nine
            // numbers in all.
            numbers[count++] = 0.0f;
            count += WritePointer(numbers + count, vCursorPosition, vPreviousCursorPosition, oInput.oMouseRay,
                                  false);
        }
        break;
    case kInputEventTypeKeyboardKeyDown:
    case kInputEventTypeKeyboardKeyUp:
        // The code can be as large as 24 bits allow, so it is limited to the 256 keys before the
        // key sets are read. The same kind of range test guards the stick and button arrays below.
        if (code < 256 && (type == kInputEventTypeKeyboardKeyDown ? oInput.oKeysPressed.Get(code)
                                                                  : oInput.oKeysReleased.Get(code))) {
            name = type == kInputEventTypeKeyboardKeyDown ? "onKeyboardKeyDown" : "onKeyboardKeyUp";
            numbers[count++] = float(code);
        }
        break;
    case kInputEventTypeJoypadStickMove:
        // Here the code is the stick index, 0 or 1, and it is also sent as the second number.
        if (code < 2 && pad.aStickMoved[code]) {
            name = "onJoypadStickMove";
            for (float value : {0.0f, float(code), pad.aSticks[code].x, pad.aSticks[code].y})
                numbers[count++] = value;
        }
        break;
    case kInputEventTypeJoypadButtonDown:
    case kInputEventTypeJoypadButtonUp:
        if (code < HUDInputState::kJoypadButtonCount &&
            (type == kInputEventTypeJoypadButtonDown ? pad.WentDown(code) : pad.WentUp(code))) {
            name = type == kInputEventTypeJoypadButtonDown ? "onJoypadButtonDown" : "onJoypadButtonUp";
            numbers[count++] = 0.0f;
            numbers[count++] = float(code);
        }
        break;
    default:
        break;
    }
    // The name is still null when the input did not change or the type has no case above. Leaving
    // before the push keeps unsent arguments off the manager.
    if (name == nullptr || !HandlesInput(instance, name))
        return;
    PushMessage(manager, name, numbers, count);
    manager->SendAIMessage(target, mapping.sAIModel.GetBuffer(), kind);
}

// Every input change, when the tree maps none ---------------------------------

void HUDTree::UpdateFromInput_AutoMapping()
{
    // Goes through the devices in a fixed order: mouse, joypads, keyboard, touches. That is also
    // the order in which messages are handed to the manager.
    Game *game = RunningGame();
    MessageManager *manager = game != nullptr ? game->GetMessageManager() : nullptr;
    GamePlayer *user = pPlayer;
    if (manager == nullptr || user == nullptr)
        return;
    if (oInput.bCursorMoved)
        SendMessage_onMouseMove(manager, user);
    for (uint32_t b = 0; b < kAutoMappedButtonCount; ++b) {
        // Two separate tests, so a button pressed and released within the same update yields both
        // messages, down before up.
        if (oInput.WasButtonPressed(b))
            SendMessage_onMouseButtonDown(manager, user, b);
        if (oInput.WasButtonReleased(b))
            SendMessage_onMouseButtonUp(manager, user, b);
    }
    if (oInput.iWheel != 0)
        SendMessage_onMouseWheel(manager, user, oInput.iWheel);
    for (uint32_t j = 0; j < HUDInputState::kJoypadCount; ++j) {
        HUDInputState::Joypad const &pad = oInput.aJoypads[j];
        // Each stick and each motion axis that moved gets its own message, so one joypad can cause
        // several per update.
        for (uint32_t k = 0; k < HUDInputState::kStickCount; ++k)
            if (pad.aStickMoved[k])
                SendMessage_onJoypadStickMove(manager, user, j, k);
        for (uint32_t k = 0; k < HUDInputState::kMotionAxisCount; ++k)
            if (pad.aAxisMoved[k])
                SendMessage_onJoypadMove(manager, user, j, k);
        // The source index passed for both infrared messages is always 0.
        if (pad.bIRPointsChanged)
            SendMessage_onJoypadIRMove(manager, user, j, 0);
        if (pad.bIRPointerMoved)
            SendMessage_onJoypadIRPointerMove(manager, user, j, 0);
        for (uint32_t b = 0; b < HUDInputState::kJoypadButtonCount; ++b) {
            // At most one of down and up is sent for a button, unlike the mouse buttons above.
            if (pad.WentDown(b))
                SendMessage_onJoypadButtonDown(manager, user, j, b);
            else if (pad.WentUp(b))
                SendMessage_onJoypadButtonUp(manager, user, j, b);
            // Checked apart from down and up, so a button can send both kinds. Going from 0.5 to
            // 0.75 is a change of 0.25, and the message carries the new value 0.75, not the
            // difference.
            float const change = pad.aPressures[b] - pad.aPreviousPressures[b];
            if (change >= kPressureChange || change <= -kPressureChange)
                SendMessage_onJoypadButtonPressureChange(manager, user, j, b, pad.aPressures[b]);
        }
    }
    INPDevice const *input = Kernel::GetInstance()->GetINPDevice();
    // With a handled event queue, keys are reported in the order of the queued events; otherwise
    // the key sets are scanned, which gives ascending key order whatever the order of typing.
    if (input != nullptr && input->IsKeyboardEventQueueHandled()) {
        for (uint32_t i = 0; i < oInput.aKeyboardEvents.GetCount(); ++i) {
            INPDevice::KeyboardEvent const &event = oInput.aKeyboardEvents[i];
            // A queued event is passed on only if the key set for its direction agrees, so an
            // event that did not end up as a press or release there is skipped.
            if (event.iPressed != 0 && oInput.oKeysPressed.Get(event.iKey))
                SendMessage_onKeyboardKeyDown(manager, user, event.iKey);
            else if (event.iPressed == 0 && oInput.oKeysReleased.Get(event.iKey))
                SendMessage_onKeyboardKeyUp(manager, user, event.iKey);
        }
    } else {
        // For each key the press goes out before the release.
        for (uint32_t key = 0; key < 256; ++key) {
            if (oInput.oKeysPressed.Get(key))
                SendMessage_onKeyboardKeyDown(manager, user, key);
            if (oInput.oKeysReleased.Get(key))
                SendMessage_onKeyboardKeyUp(manager, user, key);
        }
    }
    // One branch at most runs. An ending sequence sends its last touch data before the end
    // message, and a beginning one sends its first touch data right after the begin message, so
    // the begin and end messages need no numbers themselves.
    if (oInput.bTouchSequenceEnds) {
        SendMessage_onTouchSequenceChange(manager, user);
        SendMessage_onTouchSequenceEnd(manager, user);
    } else if (oInput.bTouchSequenceBegins) {
        SendMessage_onTouchSequenceBegin(manager, user);
        SendMessage_onTouchSequenceChange(manager, user);
    } else if (oInput.bTouchSequenceChanged) {
        SendMessage_onTouchSequenceChange(manager, user);
    }
}

// Senders ----------------------------------------------------------------------------

// One message to each of the user's AI instances whose model handles it.
void HUDTree::SendToUserModels(MessageManager *manager, GamePlayer *user, char const *name,
                               float const *numbers, uint32_t count)
{
    // Common last step of the senders below. A user without an AI controller gets nothing.
    AIController const *controller = user != nullptr ? user->GetAIController() : nullptr;
    if (manager == nullptr || controller == nullptr)
        return;
    // The loop does not stop at the first match: every instance with a suitable handler gets its
    // own message, and the arguments are pushed anew before each send.
    for (uint32_t i = 0; i < controller->GetAIInstanceCount(); ++i) {
        AIInstance const *instance = controller->GetAIInstanceAt(i);
        if (!HandlesInput(instance, name))
            continue;
        PushMessage(manager, name, numbers, count);
        // The model can be used without a null test because HandlesInput returned true only after
        // finding one.
        manager->SendAIMessage(user, instance->GetModel()->GetName().GetBuffer(),
                               MessageManager::eAIMessageTypeUserHandler);
    }
}

void HUDTree::SendMessage_onMouseMove(MessageManager *manager, GamePlayer *user)
{
    // Ten numbers: position, change of position, ray origin and ray direction.
    float numbers[kMaxNumbers];
    uint32_t const count =
        WritePointer(numbers, vCursorPosition, vPreviousCursorPosition, oInput.oMouseRay, true);
    SendToUserModels(manager, user, "onMouseMove", numbers, count);
}

void HUDTree::SendMessage_onMouseButtonDown(MessageManager *manager, GamePlayer *user, uint32_t button)
{
    // The button takes slot 0 and the pointer data starts at slot 1, so the count is 1 + 8 = 9.
    // Both the offset and the added 1 must change if another leading number is added.
    float numbers[kMaxNumbers] = {float(button)};
    uint32_t const count =
        1 + WritePointer(numbers + 1, vCursorPosition, vPreviousCursorPosition, oInput.oMouseRay, false);
    SendToUserModels(manager, user, "onMouseButtonDown", numbers, count);
}

void HUDTree::SendMessage_onMouseButtonUp(MessageManager *manager, GamePlayer *user, uint32_t button)
{
    // Same layout as the down message, so a handler can read both in the same way.
    float numbers[kMaxNumbers] = {float(button)};
    uint32_t const count =
        1 + WritePointer(numbers + 1, vCursorPosition, vPreviousCursorPosition, oInput.oMouseRay, false);
    SendToUserModels(manager, user, "onMouseButtonUp", numbers, count);
}

void HUDTree::SendMessage_onMouseWheel(MessageManager *manager, GamePlayer *user, int32_t delta)
{
    // The sign is kept, so the two wheel directions stay distinguishable.
    float const numbers[] = {float(delta)};
    SendToUserModels(manager, user, "onMouseWheel", numbers, 1);
}

void HUDTree::SendMessage_onKeyboardKeyDown(MessageManager *manager, GamePlayer *user, uint32_t key)
{
    // Key codes are small whole numbers, which a float holds exactly.
    float const numbers[] = {float(key)};
    SendToUserModels(manager, user, "onKeyboardKeyDown", numbers, 1);
}

void HUDTree::SendMessage_onKeyboardKeyUp(MessageManager *manager, GamePlayer *user, uint32_t key)
{
    float const numbers[] = {float(key)};
    SendToUserModels(manager, user, "onKeyboardKeyUp", numbers, 1);
}

void HUDTree::SendMessage_onJoypadStickMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                            uint32_t stick)
{
    // The indices are not checked here; the caller's loops keep them within the arrays.
    Vector2 const &value = oInput.aJoypads[joypad].aSticks[stick];
    float const numbers[] = {float(joypad), float(stick), value.x, value.y};
    SendToUserModels(manager, user, "onJoypadStickMove", numbers, 4);
}

void HUDTree::SendMessage_onJoypadMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                       uint32_t axis)
{
    Vector3 const &value = oInput.aJoypads[joypad].aAxes[axis];
    // Five numbers: joypad, axis index, then the three components of that axis.
    float const numbers[] = {float(joypad), float(axis), value.x, value.y, value.z};
    SendToUserModels(manager, user, "onJoypadMove", numbers, 5);
}

void HUDTree::SendMessage_onJoypadIRMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                         uint32_t source)
{
    // Two leading numbers, then three per point. The array of 16 therefore has room for four
    // points at most (2 + 4 * 3 = 14).
    float numbers[kMaxNumbers] = {float(joypad), float(source)};
    uint32_t count = 2;
    for (Vector3 const &point : oInput.aJoypads[joypad].aIRPoints) {
        numbers[count++] = point.x;
        numbers[count++] = point.y;
        numbers[count++] = point.z;
    }
    SendToUserModels(manager, user, "onJoypadIRMove", numbers, count);
}

void HUDTree::SendMessage_onJoypadIRPointerMove(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                                uint32_t source)
{
    HUDInputState::Joypad const &pad = oInput.aJoypads[joypad];
    // Laid out like a mouse move behind two leading numbers, but with the joypad's own pointer and
    // ray: 2 + 10 = 12 numbers.
    float numbers[kMaxNumbers] = {float(joypad), float(source)};
    uint32_t const count =
        2 + WritePointer(numbers + 2, pad.vIRPointer, pad.vPreviousIRPointer, pad.oIRRay, true);
    SendToUserModels(manager, user, "onJoypadIRPointerMove", numbers, count);
}

void HUDTree::SendMessage_onJoypadButtonDown(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                             uint32_t button)
{
    float const numbers[] = {float(joypad), float(button)};
    SendToUserModels(manager, user, "onJoypadButtonDown", numbers, 2);
}

void HUDTree::SendMessage_onJoypadButtonUp(MessageManager *manager, GamePlayer *user, uint32_t joypad,
                                           uint32_t button)
{
    float const numbers[] = {float(joypad), float(button)};
    SendToUserModels(manager, user, "onJoypadButtonUp", numbers, 2);
}

void HUDTree::SendMessage_onJoypadButtonPressureChange(MessageManager *manager, GamePlayer *user,
                                                       uint32_t joypad, uint32_t button, float pressure)
{
    // Sends the pressure handed in by the caller, which is the current level.
    float const numbers[] = {float(joypad), float(button), pressure};
    SendToUserModels(manager, user, "onJoypadButtonPressureChange", numbers, 3);
}

void HUDTree::SendMessage_onTouchSequenceBegin(MessageManager *manager, GamePlayer *user)
{
    // No numbers go along; a null array is fine because the count is 0.
    SendToUserModels(manager, user, "onTouchSequenceBegin", nullptr, 0);
}

void HUDTree::SendMessage_onTouchSequenceChange(MessageManager *manager, GamePlayer *user)
{
    // All five touch slots are written each time, so the message has 15 numbers however many
    // touches are in use, and a touch's place in the list is its slot index.
    float numbers[kMaxNumbers];
    uint32_t count = 0;
    for (uint32_t i = 0; i < kTouchesInMessage; ++i) {
        INPDevice::Touch const &touch = oInput.aTouches[i];
        numbers[count++] = float(touch.iFirst);
        numbers[count++] = touch.vPosition.x;
        numbers[count++] = touch.vPosition.y;
    }
    SendToUserModels(manager, user, "onTouchSequenceChange", numbers, count);
}

void HUDTree::SendMessage_onTouchSequenceEnd(MessageManager *manager, GamePlayer *user)
{
    // Carries no data; the caller sends the last touch state just before it.
    SendToUserModels(manager, user, "onTouchSequenceEnd", nullptr, 0);
}

} // namespace Tovarin::EngineCore
