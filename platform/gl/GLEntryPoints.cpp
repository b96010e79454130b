#include "platform/gl/GLEntryPoints.h"

#include <SDL2/SDL.h>

namespace Tovarin::Platform {

namespace {

template <class F> void GLEntryPointsFind(F &slot, char const *name)
{
    slot = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

} // namespace

bool GLEntryPoints::Load()
{
    GLEntryPointsFind(GetIntegerv, "glGetIntegerv");
    GLEntryPointsFind(GetString, "glGetString");
    GLEntryPointsFind(GenProgramsARB, "glGenProgramsARB");
    GLEntryPointsFind(BindProgramARB, "glBindProgramARB");
    GLEntryPointsFind(ProgramStringARB, "glProgramStringARB");
    GLEntryPointsFind(GetProgramivARB, "glGetProgramivARB");
    GLEntryPointsFind(DeleteProgramsARB, "glDeleteProgramsARB");
    return HasPrograms();
}

GLEntryPoints &GLEntryPoints::Get()
{
    static GLEntryPoints table;
    return table;
}

} // namespace Tovarin::Platform
