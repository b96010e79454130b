#pragma once

// Helpers shared by the script and AI model tests: compiling Lua source
// with luac5.1 at test time, and the source template the model writes into
// new scripts.

#include "files/ResourceTestSupport.h"

#include <cstdlib>
#include <string>

namespace ScriptTestSupport {

// Compiles `source` with luac5.1 into `lubPath` (its folder must exist);
// false when the compiler fails.
inline bool CompileLua(FileTestSupport::TempFolder const &scratch, std::string const &source,
                       std::string const &lubPath)
{
    std::string const sourcePath = scratch.Put("luac_input.lua", source);
    std::string const command = "luac5.1 -o '" + lubPath + "' '" + sourcePath + "'";
    return std::system(command.c_str()) == 0;
}

inline std::string Dashes() { return std::string(80, '-') + "\n"; }

// The text the model writes into the script of a new element.
inline std::string TemplateText(std::string const &kindLine, std::string const &name,
                                std::string const &author, std::string const &model,
                                std::string const &signature, std::string const &body)
{
    return Dashes() + kindLine + name + "\n" + "--  Author........... : " + author + "\n" +
           "--  Description...... : \n" + Dashes() + "\n" + Dashes() + "function " + model + "." + signature +
           Dashes() + "\t\n" + body + "\t\n" + Dashes() + "end\n" + Dashes();
}

} // namespace ScriptTestSupport
