// The HUD action interpreter over streams that scripts and templates could
// write, well formed or not: the input is a list of writer operations, each
// led by one byte: 0 opens a command (code byte), 1 a boolean, 2 a number
// (4 bytes), 3 a text (length byte, then its bytes), 4 a pointer (a byte
// choosing a component, action or timer of the tree, nothing, or one that
// was destroyed), 5 a runtime value (byte), 6 closes the command, 7 appends
// a raw byte. The action then runs frame steps and a Finish: every read
// stays inside the stream and the action always ends up rewound or waiting.
#include "FuzzSupport.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <cstring>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

namespace {

constexpr uint32_t kTargetCount = 10;

void WriteOperations(Input &input, HUDAction *action, void const *const (&targets)[kTargetCount])
{
    while (input.Size() > 0) {
        switch (input.TakeByte() % 8) {
        case 0:
            action->BeginCommand(HUDAction::CommandType(input.TakeByte()));
            break;
        case 1:
            action->PushCommandArgument(HUDAction::kArgumentTypeBoolean, input.TakeByte() & 1);
            break;
        case 2:
            action->PushCommandArgument(HUDAction::kArgumentTypeNumber, input.TakeU32());
            break;
        case 3: {
            char text[256];
            size_t const length = input.TakeByte();
            for (size_t i = 0; i < length; ++i)
                text[i] = char(input.TakeByte());
            text[length] = '\0';
            action->PushCommandArgument(HUDAction::kArgumentTypeString, uintptr_t(text));
            break;
        }
        case 4:
            action->PushCommandArgument(HUDAction::kArgumentTypePointer,
                                        uintptr_t(targets[input.TakeByte() % kTargetCount]));
            break;
        case 5:
            action->PushCommandRuntimeArgument(HUDAction::RuntimeValue(input.TakeByte()));
            break;
        case 6:
            action->EndCommand();
            break;
        default:
            action->Write_uint8(input.TakeByte());
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::QuietLogs();
    HUDTree *tree = nullptr;
    FUZZ_CHECK(Memory::New(tree) != nullptr);
    HUDElement *gone = tree->CreateElement(HUDElement::kTypeLabel);
    tree->DestroyElement(gone);
    HUDAction *action = tree->CreateAction();
    HUDAction *other = tree->CreateAction();
    other->BeginCommand(HUDAction::kCommandTypeSleep);
    float const milliseconds = 300.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &milliseconds, sizeof(bits));
    other->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits);
    other->EndCommand();
    HUDElement *list = tree->CreateElement(HUDElement::kTypeList);
    list->ListAddItem(String("row"), nullptr);
    void const *const targets[kTargetCount] = {tree->CreateElement(HUDElement::kTypeLabel),
                                               tree->CreateElement(HUDElement::kTypeEdit),
                                               tree->CreateElement(HUDElement::kTypeCheck),
                                               list,
                                               tree->CreateElement(HUDElement::kTypeSlider),
                                               action,
                                               other,
                                               tree->CreateTimer(),
                                               nullptr,
                                               gone};
    Input input(data, size);
    WriteOperations(input, action, targets);

    tree->CallAction(action);
    for (int step = 0; step < 8 && tree->HasActionRunning(); ++step) {
        tree->RunOneFrame(0.25f);
        FUZZ_CHECK(action->GetReadCursorPosition() <= action->GetSize());
    }
    tree->FinishAllActions(false);
    FUZZ_CHECK(!tree->HasActionRunning());
    tree->Release();
    return 0;
}
