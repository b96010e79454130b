#pragma once

#include "devices/INPDevice.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Tovarin::EngineCore::HUDTest {

// A tree fed by the kernel's input device through the host's input entry
// points, one frame at a time: the mouse at a point of the viewport, the
// main button, queued keys. Each frame answers the tags of the actions the
// routing started.
class HUDInput : public KernelTest::KernelFixture
{
protected:
    using Tags = std::set<std::string>;

    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(tree), nullptr);
        input = kernel->GetINPDevice();
        ASSERT_NE(input, nullptr);
        input->EnableMouseHandling();
        input->EnableKeyboardHandling();
        input->EnableKeyboardEventQueueHandling();
    }

    void TearDown() override
    {
        tree->Release();
        KernelFixture::TearDown();
    }

    HUDAction *Action(char const *tag)
    {
        HUDAction *action = tree->CreateAction(tag);
        action->Write_uint8(1);
        action->Write_uint8(255);
        return action;
    }

    HUDElement *Make(uint8_t type, Vector2 const &position, Vector2 const &size, bool focusable = true)
    {
        HUDElement *e = tree->CreateElement(type);
        e->SetPosition(position);
        e->SetSize(size);
        e->SetActive(true);
        e->SetFocusable(focusable);
        return e;
    }

    // The routing of one frame; the started actions are stopped again.
    Tags Step(bool blocked = false)
    {
        input->Update();
        tree->UpdateFromInput(blocked);
        Tags started;
        for (uint32_t i = 0; i < tree->GetActionCount(); ++i) {
            HUDAction *action = tree->GetActionAt(i);
            if (tree->IsActionRunning(action))
                started.insert(tree->GetActionTag(action));
        }
        tree->StopAllActions(false);
        return started;
    }

    Tags MoveTo(float x, float y)
    {
        input->ExternalSetMousePos(Vector2(x, y));
        return Step();
    }

    Tags Button(float x, float y, bool down, uint8_t button = 0)
    {
        input->ExternalSetMousePos(Vector2(x, y));
        input->ExternalSetMouseButtonState(button, down);
        return Step();
    }

    Tags Press(float x, float y) { return Button(x, y, true); }
    Tags Release(float x, float y) { return Button(x, y, false); }

    void QueueKey(uint8_t key, uint16_t character, bool pressed)
    {
        INPDevice::KeyboardEvent event;
        event.iKey = key;
        event.iCharacter = character;
        event.iPressed = pressed ? INPDevice::KeyboardEvent::kPressed : 0;
        input->PushKeyboardEvent(&event);
    }

    HUDTree *tree = nullptr;
    INPDevice *input = nullptr;
};

} // namespace Tovarin::EngineCore::HUDTest
