#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Tovarin::EngineCore {

// Appends formatted statements, one per line, to a program text that grows
// as needed (no statement is ever cut).
class GFXProgramText
{
public:
    explicit GFXProgramText(std::string &text) : sText(text) { sText.clear(); }

    void Line(char const *format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        int const n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n > 0) {
            size_t const at = sText.size();
            sText.resize(at + size_t(n) + 1);
            std::vsnprintf(&sText[at], size_t(n) + 1, format, args);
            sText.resize(at + size_t(n));
        }
        va_end(args);
        sText.push_back('\n');
    }

    // Normalises the xyz of a register in place: NRM where the target has
    // it, else a dot product, reciprocal square root and scale through w.
    void Normalize(char const *reg, char const *source, bool nrm)
    {
        if (nrm) {
            Line("NRM %s.xyz, %s.xyz;", reg, source);
            return;
        }
        Line("DP3 %s.w, %s, %s;", reg, source, source);
        Line("RSQ %s.w, %s.w;", reg, reg);
        Line("MUL %s.xyz, %s, %s.w;", reg, source, reg);
    }

private:
    std::string &sText;
};

} // namespace Tovarin::EngineCore
