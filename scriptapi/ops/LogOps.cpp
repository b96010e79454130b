/*
 * Builds a log line piece by piece in a fixed buffer and passes text to a writer the caller
 * supplies. The typed appenders turn a value into characters and end in Append, which alone moves
 * the length and cuts what does not fit. Write asks whether the log is on before it calls the
 * writer.
 */
#include "scriptapi/ops/LogOps.h"

#include "foundation/Log.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIStack.h"

#include <cstdio>
#include <cstring>

namespace Tovarin::EngineCore {

void LogOps::Line::Append(char const *text, size_t length)
{
    // One byte is kept for the terminator, so iLength never passes 2047 and the subtraction cannot
    // wrap: with 2040 characters held, 7 more fit.
    size_t const room = sizeof(aText) - 1 - iLength;
    if (length > room)
        length = room;
    std::memcpy(aText + iLength, text, length);
    iLength += length;
    aText[iLength] = '\0';
}

void LogOps::Line::AppendNil() { Append("nil", 3); }

void LogOps::Line::AppendBoolean(bool value) { value ? Append("true", 4) : Append("false", 5); }

void LogOps::Line::AppendNumber(float value)
{
    char text[64];
    int const length = std::snprintf(text, sizeof(text), "%g", double(value));
    Append(text, size_t(length));
}

void LogOps::Line::AppendString(char const *text, size_t length)
{
    if (text != nullptr)
        Append(text, length < kMaxStringPiece ? length : kMaxStringPiece);
}

void LogOps::Line::AppendHandle(Handle const *handle)
{
    void const *target = handle != nullptr ? handle->GetObject() : nullptr;
    char text[32];
    // The target is tested before each cast, so an object or scene entry whose target is null
    // prints as a null address.
    if (target != nullptr && handle->GetKind() == AIStack::eHandleObject) {
        std::snprintf(text, sizeof(text), "%#.8x", static_cast<Object const *>(target)->GetID());
    } else if (target != nullptr && handle->GetKind() == AIStack::eHandleScene) {
        String const &name = static_cast<Scene const *>(target)->GetName();
        Append(name.GetBuffer(), name.GetLength());
        return;
    } else {
        std::snprintf(text, sizeof(text), "%p", target);
    }
    Append(text, std::strlen(text));
}

void LogOps::Write(Writer write, char const *text)
{
    if (Log::IsEnabled())
        write(kScriptingCategory, text);
}

} // namespace Tovarin::EngineCore
