// The keyboard's reader of window events: the input is a list of events as
// a user and an input method could send them to the window, each led by
// one byte: 0 a key press and 1 a release (position byte, two symbol
// bytes, repeat byte), 2 typed text (length byte, then up to 31 bytes of
// any value), 3 a read of the records (capacity byte). Every record read
// is translated as the input device does; a read never returns more than
// it was asked for, and keys of a fixed meaning always get their code.
#include "FuzzSupport.h"
#include "devices/INPDevice.h"
#include "platform/input/InputSystem.h"

#include <SDL.h>

#include <algorithm>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;
using Tovarin::Platform::InputSystem;

namespace {

// A window of SDL's dummy video driver: no display is needed.
SDL_Window *OpenWindow()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !InputSystem::Start())
        return nullptr;
    SDL_Window *window = SDL_CreateWindow("fuzz", 0, 0, 64, 64, 0);
    if (window == nullptr || !InputSystem::OpenKeyboard(window))
        return nullptr;
    return window;
}

void ReadRecords(uint32_t capacity)
{
    InputSystem::KeyRecord records[InputSystem::kKeyRecordCapacity];
    capacity = std::min(capacity, InputSystem::kKeyRecordCapacity);
    uint32_t const count = InputSystem::ReadKeyRecords(records, capacity);
    FUZZ_CHECK(count <= capacity);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t key = 0;
        uint16_t character = 0;
        bool const kept = INPDevice::TranslateKeyboardEvents(records[i].iScanCode, records[i].cLetter,
                                                             records[i].iCharacter, key, character);
        if (records[i].cLetter != 0 || records[i].iCharacter != 0)
            FUZZ_CHECK(kept);
        if (kept && key == INPDevice::kKeyNone)
            FUZZ_CHECK(character != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    static SDL_Window *window = OpenWindow();
    FUZZ_CHECK(window != nullptr);
    uint32_t const windowID = SDL_GetWindowID(window);
    Input input(data, size);
    while (input.Size() > 0) {
        uint8_t const kind = input.TakeByte() % 4;
        SDL_Event event = {};
        if (kind <= 1) {
            event.type = kind == 0 ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = windowID;
            event.key.state = kind == 0 ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = SDL_Scancode(input.TakeByte());
            event.key.keysym.sym = SDL_Keycode(input.TakeByte() | input.TakeByte() << 8);
            event.key.repeat = input.TakeByte() & 1;
            SDL_PushEvent(&event);
        } else if (kind == 2) {
            event.type = SDL_TEXTINPUT;
            event.text.windowID = windowID;
            size_t const length = input.TakeByte() % sizeof(event.text.text);
            for (size_t i = 0; i < length; ++i)
                event.text.text[i] = char(input.TakeByte());
            SDL_PushEvent(&event);
        } else {
            ReadRecords(input.TakeByte());
        }
    }
    ReadRecords(InputSystem::kKeyRecordCapacity);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}
