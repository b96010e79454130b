#pragma once

#include <cstdint>

namespace Tovarin::Platform {

// The OpenGL entry points the engine calls, looked up by name on the
// context current on this thread (SDL's GL loader, which answers for GLX and
// EGL contexts alike). Only the program-related calls are listed so far; the
// rest of the OpenGL back end adds its own below them. The numeric values
// are the ones the OpenGL registry fixes.
struct GLEntryPoints
{
    using Enum = uint32_t;
    using Int = int32_t;
    using UInt = uint32_t;
    using SizeI = int32_t;

    // ARB_vertex_program / ARB_fragment_program.
    static constexpr Enum kVertexProgram = 0x8620;
    static constexpr Enum kFragmentProgram = 0x8804;
    static constexpr Enum kProgramFormatAscii = 0x8875;
    static constexpr Enum kProgramErrorPosition = 0x864B;
    static constexpr Enum kProgramErrorString = 0x8874;
    static constexpr Enum kProgramLength = 0x8627;
    static constexpr Enum kProgramInstructions = 0x88A0;
    static constexpr Enum kProgramTemporaries = 0x88A4;
    static constexpr Enum kProgramParameters = 0x88A8;
    static constexpr Enum kProgramAttribs = 0x88AC;
    static constexpr Enum kProgramAddressRegisters = 0x88B0;
    static constexpr Enum kProgramAluInstructions = 0x8805;
    static constexpr Enum kProgramTexInstructions = 0x8806;
    static constexpr Enum kProgramTexIndirections = 0x8807;
    static constexpr Enum kProgramUnderNativeLimits = 0x88B6;
    static constexpr Enum kMaxProgramLocalParameters = 0x88B4;
    static constexpr Enum kExtensions = 0x1F03;
    static constexpr Enum kRenderer = 0x1F01;

    // Core OpenGL 1.1.
    void (*GetIntegerv)(Enum name, Int *values) = nullptr;
    unsigned char const *(*GetString)(Enum name) = nullptr;
    // Program objects.
    void (*GenProgramsARB)(SizeI n, UInt *programs) = nullptr;
    void (*BindProgramARB)(Enum target, UInt program) = nullptr;
    void (*ProgramStringARB)(Enum target, Enum format, SizeI length, void const *text) = nullptr;
    void (*GetProgramivARB)(Enum target, Enum name, Int *value) = nullptr;
    void (*DeleteProgramsARB)(SizeI n, UInt const *programs) = nullptr;

    // True when every program entry point above was found.
    bool HasPrograms() const
    {
        return GetIntegerv != nullptr && GetString != nullptr && GenProgramsARB != nullptr &&
               BindProgramARB != nullptr && ProgramStringARB != nullptr && GetProgramivARB != nullptr &&
               DeleteProgramsARB != nullptr;
    }

    // Looks every entry point up on the current context; a missing one stays
    // null. False when the program entry points are not all there.
    bool Load();
    // Forgets every entry point (the context they came from is gone).
    void Clear() { *this = GLEntryPoints(); }

    // The table of the engine's OpenGL contexts.
    static GLEntryPoints &Get();
};

} // namespace Tovarin::Platform
