#pragma once

#include <cstddef>
#include <cstdint>

namespace Tovarin::EngineCore {

class Handle;

// The operations of the script log package, shared by its faces: lines
// built from any number of script values, written in the scripting category
// while the engine log is on.
class LogOps
{
public:
    static constexpr int kScriptingCategory = 5;
    // A line is built in a buffer of this size; longer lines are cut.
    static constexpr uint32_t kLineBufferSize = 2048;
    // A string among several values contributes at most this many
    // characters.
    static constexpr uint32_t kMaxStringPiece = 512;

    using Writer = void (*)(int category, char const *text);

    // A line under construction, values appended without separators; what
    // does not fit is cut at the end of the buffer.
    class Line
    {
    public:
        Line() { aText[0] = '\0'; }
        void Append(char const *text, size_t length);
        void AppendNil();
        void AppendBoolean(bool value);
        // "%g" of the 32-bit value.
        void AppendNumber(float value);
        // At most kMaxStringPiece characters; a null text appends nothing.
        void AppendString(char const *text, size_t length);
        // An object its identifier ("%#.8x"), a scene its name, any other
        // entry its target's address, no entry a null address ("%p").
        void AppendHandle(Handle const *handle);
        char const *GetText() const { return aText; }

    private:
        char aText[kLineBufferSize];
        size_t iLength = 0;
    };

    // Writes the text in the scripting category; nothing while the log is
    // off.
    static void Write(Writer write, char const *text);
};

} // namespace Tovarin::EngineCore
