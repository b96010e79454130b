/*
 * Turns one ARB vertex or fragment program into an HLSL text and hands it back as a C string. The
 * header decides which kind it is, and the program is then walked again for each section of the
 * output: uniforms and samplers, the parameters of main, temporaries, instructions. The sections
 * are appended to one string, and the finished parameter list is sorted at the end. Bits of the
 * program id choose between two- and four-component texture coordinates, and that choice must
 * agree in the sections that declare or read them. A statement or parameter that cannot be
 * translated ends the work with an empty result and a logged warning.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A statement-by-statement rewriter of the ARB program texts the engine's
// own generators write into HLSL. It relies on their naming conventions:
// uniforms are recognised by name and declared at fixed registers, and
// the types and order of the parameters of `main` follow the names of the
// attributes and outputs.

namespace Tovarin::EngineCore {

namespace {

// Other places hold this limit as literals: WidenCoordinate accepts the digits 0 to 7, and the key
// lists in ReorderMainParameters name TEXCOORD0 to TEXCOORD7. A change here has to reach them too.
constexpr int kTranslatorTextureUnits = 8;
// Six lights of four registers fill c40 to c63, directly below the uVPCustom block at c64, so a
// seventh light would overlap it.
constexpr int kTranslatorVertexLights = 6;
// Thirty-two lights of four registers starting at c15 end at c142.
constexpr int kTranslatorFragmentLights = 32;
// The array starts at c72, so 180 rows occupy c72 to c251.
constexpr int kTranslatorSkinMatrixRows = 180;

// One uniform of a register table: name and register.
struct TranslatorRegister
{
    std::string sName;
    int iRegister;
};

// Assigns the fixed constant registers of vertex programs. They must match the registers that the
// values are uploaded to, since the HLSL text pins each uniform with an explicit register clause.
std::vector<TranslatorRegister> BuildVertexRegisters()
{
    std::vector<TranslatorRegister> table;
    char name[40];
    for (int r = 0; r < 4; ++r)
        table.push_back({"uVPModelViewRow" + std::to_string(r), r});
    for (int r = 0; r < 3; ++r)
        table.push_back({"uVPModelViewITRow" + std::to_string(r), 4 + r});
    for (int r = 0; r < 4; ++r)
        table.push_back({"uVPModelViewProjRow" + std::to_string(r), 7 + r});
    table.push_back({"uVPModelMatrixRow1", 11});
    // The rows are grouped by row number first and unit second, so the same row of the four units
    // is contiguous. Row 2 of unit 1 is at 12 + 4 * 2 + 1 = c21, and the block ends at c27.
    for (int u = 0; u < 4; ++u)
        for (int r = 0; r < 4; ++r) {
            std::snprintf(name, sizeof(name), "uVPTexGen%dRow%d", u, r);
            table.push_back({name, 12 + 4 * r + u});
        }
    // Same interleaving with two rows per unit: row 1 of unit 3 is at 28 + 4 + 3 = c35, the last
    // register before uVPHeightFogParams.
    for (int u = 0; u < 4; ++u)
        for (int r = 0; r < 2; ++r) {
            std::snprintf(name, sizeof(name), "uVPTexMod%dRow%d", u, r);
            table.push_back({name, 28 + 4 * r + u});
        }
    table.push_back({"uVPHeightFogParams", 36});
    table.push_back({"uVPEmissive", 37});
    table.push_back({"uVPShininess", 38});
    table.push_back({"uVPSpecular", 39});
    char const *const lightFields[] = {"Dir", "Half", "Color", "Pos"};
    // Each light takes four consecutive registers in the order of lightFields. The Color of light
    // 2 is therefore at 40 + 8 + 2 = c50.
    for (int l = 0; l < kTranslatorVertexLights; ++l)
        for (int f = 0; f < 4; ++f) {
            std::snprintf(name, sizeof(name), "uVPLight%d%s", l, lightFields[f]);
            table.push_back({name, 40 + 4 * l + f});
        }
    for (int k = 0; k < 8; ++k)
        table.push_back({"uVPCustom" + std::to_string(k), 64 + k});
    table.push_back({"uVPSkinMatrices", 72});
    return table;
}

// The fragment counterpart, with a numbering of its own that also starts at c0. The custom values
// fill c5 to c14 and the lights follow from c15.
std::vector<TranslatorRegister> BuildFragmentRegisters()
{
    std::vector<TranslatorRegister> table = {{"uFPEffectParams", 0},
                                             {"uFPFogParams", 1},
                                             {"uFPAlphaParams", 2},
                                             {"uFPSpecular", 3},
                                             {"uFPFresnel", 4}};
    for (int k = 0; k < 10; ++k)
        table.push_back({"uFPCustom" + std::to_string(k), 5 + k});
    char const *const lightFields[] = {"Dir", "Half", "Color", "Pos"};
    char name[40];
    for (int l = 0; l < kTranslatorFragmentLights; ++l)
        for (int f = 0; f < 4; ++f) {
            std::snprintf(name, sizeof(name), "uFPLight%d%s", l, lightFields[f]);
            table.push_back({name, 15 + 4 * l + f});
        }
    return table;
}

bool TranslatorHas(std::string const &text, char const *what) { return text.find(what) != std::string::npos; }

bool TranslatorStarts(std::string const &text, char const *what)
{
    // A text shorter than the prefix compares unequal, so it gives false without a separate length
    // check.
    return text.compare(0, std::strlen(what), what) == 0;
}

// The first unit n for which the text contains prefix + "[n]", or -1.
int TranslatorUnitIn(std::string const &text, char const *prefix)
{
    // The lowest unit number wins, not the leftmost mention, and one call reports a single unit. A
    // statement naming both texture[3] and texture[1] yields 1.
    for (int n = 0; n < kTranslatorTextureUnits; ++n)
        if (TranslatorHas(text, (std::string(prefix) + "[" + std::to_string(n) + "]").c_str()))
            return n;
    return -1;
}

// Reads the statement that starts at or after `at`: runs of newlines,
// blanks and semicolons are skipped, then characters are copied up to a
// newline, a semicolon or the end. False at the end of the text.
bool ReadProgramStatement(char const *text, size_t &at, std::string &statement)
{
    while (text[at] == '\n' || text[at] == ' ' || text[at] == ';')
        ++at;
    statement.clear();
    // The position is left on the terminator, which the next call skips. Empty statements between
    // separators are therefore never returned.
    while (text[at] != '\0' && text[at] != '\n' && text[at] != ';')
        statement.push_back(text[at++]);
    return !statement.empty();
}

// The declared name after a keyword such as "PARAM ": blanks skipped, then
// up to a blank, "=", "[", ";", newline or the end.
std::string DeclaredName(std::string const &statement, size_t keywordLength, size_t *end = nullptr)
{
    size_t at = keywordLength;
    while (at < statement.size() && statement[at] == ' ')
        ++at;
    size_t const from = at;
    while (at < statement.size() && std::strchr(" =[;\n", statement[at]) == nullptr)
        ++at;
    // The end position lets DeclareConstant carry on reading right behind the name.
    if (end != nullptr)
        *end = at;
    return statement.substr(from, at - from);
}

// A parameter bound to numbers in braces ("PARAM uFPLuma = { 0.299, ... }")
// is a constant whatever its name: as a uniform it would have no register
// and nothing would ever set it.
bool IsLiteralParameter(std::string const &statement)
{
    size_t const open = statement.find('{');
    if (open == std::string::npos)
        return false;
    // The first character inside the braces decides: "{ 0.299" is a literal, while "{
    // program.local[0] }" starts with a letter and stays a uniform.
    size_t const first = statement.find_first_not_of(' ', open + 1);
    return first != std::string::npos && std::strchr("0123456789.-+", statement[first]) != nullptr;
}

// One instruction template: operand count (destination included) and how
// its sources are completed.
enum class Completion
{
    // The sources are used as written. They may still be widened when they are two-component
    // coordinates.
    kNone,
    // A source without a swizzle is cut to as many components as the destination takes, so "MOV
    // rT0.xy, rT1" reads rT1.xy.
    kWidth,
    // A source without a swizzle gets .xyz, because dot and cross must see three components here.
    kXYZ,
    // Only the first source, the texture coordinate, gets .xy. The image unit and the target
    // behind it stay as they are.
    kCoordinate
};

struct TranslatorOpcode
{
    char const *sWord;
    // Everything between commas counts, including operands that are no values. TEX has four:
    // destination, coordinate, image unit and target.
    int iOperands;
    Completion eCompletion;
    // printf-like form: %D destination, %0 %1 %2 the sources, %T the
    // sampling function chosen by the target.
    char const *sForm;
};

// The number of operands must cover each placeholder a form uses, since ParseInstruction checks
// the count and then indexes without another test. Forms with %T need four operands because the
// target is read from the fourth. LRP reverses its sources: ARB weights the second operand by the
// first, while lerp takes the weight last. SGE swaps its two because step(a, b) is 1 when b >= a.
// The _SAT forms of SGE and SLT need no clamp, their results being 0 or 1 already.
constexpr TranslatorOpcode kTranslatorOpcodes[] = {
    {"MOV", 2, Completion::kWidth, "%D = %0"},
    {"ARL", 2, Completion::kWidth, "%D = %0"},
    {"MOV_SAT", 2, Completion::kNone, "%D = clamp(%0, 0.0, 1.0)"},
    {"ADD", 3, Completion::kNone, "%D = %0 + %1"},
    {"ADD_SAT", 3, Completion::kNone, "%D = min(%0 + %1, 1.0)"},
    {"SUB", 3, Completion::kNone, "%D = %0 - %1"},
    {"SUB_SAT", 3, Completion::kNone, "%D = clamp(%0 - %1, 0.0, 1.0)"},
    {"MUL", 3, Completion::kNone, "%D = %0 * %1"},
    {"MUL_SAT", 3, Completion::kNone, "%D = min(%0 * %1, 1.0)"},
    {"MAD", 4, Completion::kNone, "%D = %0 * %1 + %2"},
    {"MAD_SAT", 4, Completion::kNone, "%D = min(%0 * %1 + %2, 1.0)"},
    {"DP3", 3, Completion::kXYZ, "%D = dot(%0, %1)"},
    {"DP3_SAT", 3, Completion::kXYZ, "%D = max(dot(%0, %1), 0.0)"},
    {"DP4", 3, Completion::kNone, "%D = dot(%0, %1)"},
    {"DP4_SAT", 3, Completion::kNone, "%D = clamp(dot(%0, %1), 0.0, 1.0)"},
    {"ABS", 2, Completion::kNone, "%D = abs(%0)"},
    {"ABS_SAT", 2, Completion::kNone, "%D = clamp(abs(%0), 0.0, 1.0)"},
    {"MAX", 3, Completion::kNone, "%D = max(%0, %1)"},
    {"MAX_SAT", 3, Completion::kNone, "%D = clamp(max(%0, %1), 0.0, 1.0)"},
    {"MIN", 3, Completion::kNone, "%D = min(%0, %1)"},
    {"MIN_SAT", 3, Completion::kNone, "%D = clamp(min(%0, %1), 0.0, 1.0)"},
    {"FRC", 2, Completion::kNone, "%D = frac(%0)"},
    {"FRC_SAT", 2, Completion::kNone, "%D = clamp(frac(%0), 0, 1)"},
    {"POW", 3, Completion::kNone, "%D = pow(%0, %1)"},
    {"POW_SAT", 3, Completion::kNone, "%D = min(pow(%0, %1), 1.0)"},
    {"RSQ", 2, Completion::kNone, "%D = rsqrt(%0)"},
    {"RSQ_SAT", 2, Completion::kNone, "%D = min(rsqrt(%0), 1.0)"},
    {"RCP", 2, Completion::kNone, "%D = 1.0 / %0"},
    {"RCP_SAT", 2, Completion::kNone, "%D = clamp(1.0 / %0, 0.0, 1.0)"},
    {"XPD", 3, Completion::kXYZ, "%D = half4(cross(%0, %1), 0.0)"},
    {"XPD_SAT", 3, Completion::kXYZ, "%D = clamp(half4(cross(%0, %1), 0.0), 0.0, 1.0)"},
    {"TEX", 4, Completion::kCoordinate, "%D = %T(%1, %0)"},
    {"TEX_SAT", 4, Completion::kCoordinate, "%D = clamp(%T(%1, %0), 0.0, 1.0)"},
    {"TXP", 4, Completion::kNone, "%D = %Tproj(%1, %0)"},
    {"TXP_SAT", 4, Completion::kNone, "%D = clamp(%Tproj(%1, %0), 0.0, 1.0)"},
    {"LRP", 4, Completion::kNone, "%D = lerp(%2, %1, %0)"},
    {"LRP_SAT", 4, Completion::kNone, "%D = clamp(lerp(%2, %1, %0), 0.0, 1.0)"},
    {"SGE", 3, Completion::kNone, "%D = step(%1, %0)"},
    {"SGE_SAT", 3, Completion::kNone, "%D = step(%1, %0)"},
    {"SLT", 3, Completion::kNone, "%D = (%0<%1)?1.0:0.0"},
    {"SLT_SAT", 3, Completion::kNone, "%D = (%0<%1)?1.0:0.0"},
    {"EX2", 2, Completion::kNone, "%D = exp2(%0)"},
    {"EX2_SAT", 2, Completion::kNone, "%D = clamp(exp2(%0), 0.0, 1.0)"},
    {"KIL", 1, Completion::kNone, "clip(%D)"},
    // Engine-private: discard when the first operand is below the second.
    {"DSC", 2, Completion::kNone, "clip(%D - %0)"},
    {"NRM", 2, Completion::kNone, "%D = normalize(%0)"},
};

// Statements that declare or configure and produce no instruction.
bool IsNonInstruction(std::string const &statement)
{
    // The trailing blank in most of the words keeps them from matching a longer word with the same
    // beginning. END is compared whole below.
    char const *const words[] = {"!!ARB", "PARAM ",   "ATTRIB ", "OUTPUT ",
                                 "TEMP ", "ADDRESS ", "OPTION ", "#"};
    for (char const *word : words)
        if (TranslatorStarts(statement, word))
            return true;
    return statement == "END";
}

// Translates one program once. The output text and the first-parameter flag are never reset, so a
// second Translate call on the same object would append to the earlier text. The program text is
// held by pointer and must outlive the object.
class ProgramTranslator
{
public:
    ProgramTranslator(uint64_t id, char const *text) : iId(id), pText(text) {}

    // The HLSL text, or false with the statement that stopped it.
    bool Translate(std::string &out);
    // The statement or main parameter that stopped the translation. It is empty as long as nothing
    // was refused.
    std::string const &GetRefused() const { return sRefused; }

private:
    // Walks the whole program from the start on each call, so every section of the output can pick
    // its own statements wherever they stand. The visitor cannot stop the walk.
    template <typename Visit> void ForEachStatement(Visit visit) const
    {
        size_t at = 0;
        std::string statement;
        while (ReadProgramStatement(pText, at, statement))
            visit(statement);
    }

    void TranslateParameterDeclarations();
    void DeclareConstant(std::string const &statement);
    void DeclareUniform(std::string const &statement);
    void TranslateAttributeInputs();
    void TranslateOutputParameters();
    void AddParameter(std::string const &parameter);
    void TranslateTemporaries();
    bool TranslateInstructions();
    bool ParseInstruction(std::string const &statement);
    bool ReorderMainParameters();
    int DestinationWidth(std::string const &destination) const;
    void WidenCoordinate(std::string &operand) const;
    // Records the offending text and returns false, so that callers can refuse and fail in one
    // expression.
    bool Refuse(std::string const &statement)
    {
        sRefused = statement;
        return false;
    }

    // Read only to work out bWide.
    uint64_t iId;
    char const *pText;
    bool bFragment = false;
    // True when texture coordinates and rBaseUV are half4 rather than half2. Declarations,
    // DestinationWidth and WidenCoordinate all depend on it, so it has to be set before the first
    // section is written.
    bool bWide = false;
    bool bFirstParameter = true;
    std::string sOut;
    std::string sRefused;
};

// The sections are appended in the order HLSL needs them: globals, signature, local declarations,
// body. The caller's string is assigned only on success.
bool ProgramTranslator::Translate(std::string &out)
{
    size_t at = 0;
    std::string first;
    // The result can be ignored: an empty text leaves the statement empty, and the header test
    // below then refuses it. The header has to be in the first statement.
    ReadProgramStatement(pText, at, first);
    bFragment = TranslatorHas(first, "!!ARBfp1.0");
    // Without a program header the text is no ARB program at all.
    if (!bFragment && !TranslatorHas(first, "!!ARBvp1.0"))
        return Refuse(first);
    if (bFragment) {
        // Either of the two bits is enough to make a fragment program wide.
        bWide = ((iId >> 20) & 1) != 0 || ((iId >> 31) & 1) != 0;
    } else {
        // A vertex program is wide when at least one of the two-bit fields at these positions
        // holds 3. An id with bits 9 and 10 set qualifies, while a field holding 1 or 2 does not.
        for (int shift : {9, 12, 15, 18})
            bWide = bWide || ((iId >> shift) & 3) == 3;
    }
    TranslateParameterDeclarations();
    sOut += bFragment ? "[removeUnusedInputs]\n" : "[optimizeAutoZ(true)]\n";
    sOut += "void main(";
    TranslateAttributeInputs();
    TranslateOutputParameters();
    sOut += ")\n{\n";
    TranslateTemporaries();
    if (!TranslateInstructions())
        return false;
    sOut += "}\n";
    // Sorting has to wait until inputs and outputs have both been added, since it reorders them as
    // one list.
    if (!ReorderMainParameters())
        return false;
    out = sOut;
    return true;
}

void ProgramTranslator::TranslateParameterDeclarations()
{
    // Keeps a sampler from being declared again when several instructions read the same unit.
    std::vector<bool> declared(kTranslatorTextureUnits, false);
    ForEachStatement([&](std::string const &statement) {
        if (TranslatorStarts(statement, "PARAM ")) {
            if (TranslatorHas(statement, "uVPConstant") || TranslatorHas(statement, "uFPConstant") ||
                IsLiteralParameter(statement))
                DeclareConstant(statement);
            else
                DeclareUniform(statement);
            return;
        }
        if (!bFragment || !TranslatorHas(statement, "texture"))
            return;
        // Samplers have no declaration in the ARB text, so they are derived from the statements
        // that use them. The first statement naming a unit fixes its type: "TEX rT0, vTexCoord0,
        // texture[1], 2D" yields sampler2D uFPTexture1 at s1. A later use of that unit with
        // another target does not change it.
        int const unit = TranslatorUnitIn(statement, "texture");
        if (unit < 0 || declared[size_t(unit)])
            return;
        declared[size_t(unit)] = true;
        char line[80];
        std::snprintf(line, sizeof(line), "uniform %s uFPTexture%d :register(s%d);\n",
                      TranslatorHas(statement, "RECT") ? "samplerRECT" : "sampler2D", unit, unit);
        sOut += line;
    });
}

void ProgramTranslator::DeclareConstant(std::string const &statement)
{
    size_t at = 0;
    std::string const name = DeclaredName(statement, std::strlen("PARAM "), &at);
    // Skips the blanks, the equals sign and the opening brace. For "PARAM uFPLuma = { 0.299,
    // 0.587, 0.114, 0.0 }" the literal is then the list of numbers up to the closing brace, which
    // is placed unchanged inside half4( ).
    while (at < statement.size() && std::strchr(" ={", statement[at]) != nullptr)
        ++at;
    size_t const close = statement.find('}', at);
    std::string const literal =
        statement.substr(at, close == std::string::npos ? std::string::npos : close - at);
    sOut += "static const half4 " + name + " = half4( " + literal + ");\n";
}

void ProgramTranslator::DeclareUniform(std::string const &statement)
{
    // Built on the first call and shared by later translations, as the tables do not depend on the
    // program.
    static std::vector<TranslatorRegister> const vertex = BuildVertexRegisters();
    static std::vector<TranslatorRegister> const fragment = BuildFragmentRegisters();
    bool const skin = TranslatorHas(statement, "uVPSkinMatrices");
    // This flag is about float precision and has nothing to do with bWide. The prefix uVPModelView
    // also covers the inverse transpose and projection rows.
    bool const wide =
        skin || TranslatorHas(statement, "uVPModelView") || TranslatorHas(statement, "uVPModelMatrix");
    sOut += wide ? "uniform float4 " : "uniform half4 ";
    sOut += DeclaredName(statement, std::strlen("PARAM "));
    if (skin)
        sOut += "[" + std::to_string(kTranslatorSkinMatrixRows) + "]";
    // The first table name found anywhere in the statement gives the register, so a new name must
    // not be contained in another one with a different register. A uniform that matches none is
    // declared without a register clause.
    for (TranslatorRegister const &r : bFragment ? fragment : vertex)
        if (TranslatorHas(statement, r.sName.c_str())) {
            sOut += " :register(c" + std::to_string(r.iRegister) + ")";
            break;
        }
    sOut += ";\n";
}

void ProgramTranslator::AddParameter(std::string const &parameter)
{
    if (!bFirstParameter)
        sOut += ", ";
    bFirstParameter = false;
    sOut += parameter;
}

void ProgramTranslator::TranslateAttributeInputs()
{
    struct Binding
    {
        char const *sBinding;
        char const *sSemantic;
    };
    static Binding const bindings[] = {
        {"vertex.position", "POSITION"},     {"vertex.normal", "NORMAL"},
        {"vertex.texcoord[0]", "TEXCOORD0"}, {"vertex.texcoord[1]", "TEXCOORD1"},
        {"vertex.texcoord[2]", "TEXCOORD2"}, {"vertex.color", "COLOR0"},
        {"fragment.color", "COLOR0"},        {"vertex.attrib[6]", "TANGENT"},
        {"vertex.attrib[1]", "BLENDWEIGHT"}, {"vertex.attrib[5]", "BLENDINDICES"},
        {"fragment.fogcoord", "FOG"},
    };
    ForEachStatement([&](std::string const &statement) {
        if (!TranslatorStarts(statement, "ATTRIB "))
            return;
        // Four components are the default, which colours and normals keep. The tests below go by
        // the declared name, while the semantic is taken from the binding on the right of the
        // equals sign.
        char const *type = "half4";
        if (TranslatorHas(statement, "vFogCoord"))
            type = "float";
        else if (TranslatorHas(statement, "vTexCoord"))
            type = bWide ? "half4" : "half2";
        else if (TranslatorHas(statement, "aTexCoord") || TranslatorHas(statement, "aLmpCoord"))
            type = "half2";
        else if (TranslatorHas(statement, "aPosition"))
            type = "float4";
        else if (TranslatorHas(statement, "aMatrix"))
            type = "uint4";
        std::string parameter = std::string(type) + " " + DeclaredName(statement, std::strlen("ATTRIB "));
        std::string semantic;
        for (Binding const &b : bindings)
            if (TranslatorHas(statement, b.sBinding)) {
                semantic = b.sSemantic;
                break;
            }
        // Interpolated coordinates carry their unit over directly: fragment.texcoord[3] becomes
        // TEXCOORD3.
        int const unit = TranslatorUnitIn(statement, "fragment.texcoord");
        if (semantic.empty() && unit >= 0)
            semantic = "TEXCOORD" + std::to_string(unit);
        if (!semantic.empty())
            parameter += " : " + semantic;
        AddParameter(parameter);
    });
}

void ProgramTranslator::TranslateOutputParameters()
{
    char const *const coordinate = bWide ? "half4" : "half2";
    if (!bFragment) {
        bool position = false;
        ForEachStatement([&](std::string const &statement) {
            if (!TranslatorStarts(statement, "OUTPUT "))
                return;
            std::string parameter = "out half4 ";
            if (TranslatorHas(statement, "vFogCoord"))
                parameter = "out half ";
            else if (TranslatorHas(statement, "vTexCoord") && !TranslatorHas(statement, "vColor"))
                parameter = std::string("out ") + coordinate + " ";
            parameter += DeclaredName(statement, std::strlen("OUTPUT "));
            int const unit = TranslatorUnitIn(statement, "result.texcoord");
            if (TranslatorHas(statement, "result.position")) {
                parameter += " : POSITION";
                // Remembered so that exactly one kind of position output exists: the declared one,
                // or the one added after the walk.
                position = true;
            } else if (TranslatorHas(statement, "result.color[1]")) {
                // Must be tested before plain result.color, which is contained in result.color[1]
                // and would turn the second colour into COLOR0.
                parameter += " : COLOR1";
            } else if (TranslatorHas(statement, "result.color")) {
                parameter += " : COLOR0";
            } else if (TranslatorHas(statement, "result.fogcoord")) {
                parameter += " : FOG";
            } else if (unit >= 0) {
                parameter += " : TEXCOORD" + std::to_string(unit);
            }
            AddParameter(parameter);
        });
        // Instructions may write result.position without an OUTPUT line. ReplaceOperand renames
        // that to oPosition, so a parameter of this name has to exist.
        if (!position)
            AddParameter("out float4 oPosition : POSITION");
        return;
    }
    // A parameter added here is called vTexCoord plus the unit because ReplaceOperand writes the
    // same name for fragment.texcoord[n]. The flags allow one per unit.
    std::vector<bool> added(kTranslatorTextureUnits, false);
    ForEachStatement([&](std::string const &statement) {
        if (statement.compare(0, 6, "ATTRIB") <= 0)
            return;
        int const unit = TranslatorUnitIn(statement, "fragment.texcoord");
        if (unit < 0 || added[size_t(unit)])
            return;
        added[size_t(unit)] = true;
        AddParameter(std::string(coordinate) + " vTexCoord" + std::to_string(unit) + " : TEXCOORD" +
                     std::to_string(unit));
    });
    // OUTPUT lines of a fragment program are not turned into parameters. The first colour is
    // always declared, the second only when the text mentions result.color[1].
    AddParameter("out half4 oColor : COLOR0");
    if (std::strstr(pText, "result.color[1]") != nullptr)
        AddParameter("out half4 oColor1 : COLOR1");
}

void ProgramTranslator::TranslateTemporaries()
{
    // A statement may list several names ("TEMP rT0, rT1;"): each gets a
    // declaration of its own.
    auto declare = [&](std::string const &statement, size_t keywordLength, bool address) {
        // Splits at commas and lets DeclaredName trim each piece, so "TEMP rT0, rT1" gives "half4
        // rT0;" and "half4 rT1;". An empty piece, as after a trailing comma, is dropped.
        for (size_t at = keywordLength; at < statement.size();) {
            size_t comma = statement.find(',', at);
            if (comma == std::string::npos)
                comma = statement.size();
            std::string const name = DeclaredName(statement.substr(at, comma - at), 0);
            at = comma + 1;
            if (name.empty())
                continue;
            // An address register becomes a plain int, which is why ReplaceOperand strips the .x
            // from a0.x. rBaseUV follows the width of the texture coordinates.
            char const *type = address                                    ? "int "
                               : !bWide && TranslatorHas(name, "rBaseUV") ? "half2 "
                                                                          : "half4 ";
            sOut += type + name + ";\n";
        }
    };
    ForEachStatement([&](std::string const &statement) {
        if (TranslatorStarts(statement, "TEMP "))
            declare(statement, std::strlen("TEMP "), false);
        else if (TranslatorStarts(statement, "ADDRESS "))
            declare(statement, std::strlen("ADDRESS "), true);
    });
}

bool ProgramTranslator::TranslateInstructions()
{
    bool translated = true;
    ForEachStatement([&](std::string const &statement) {
        // After the first failure the remaining statements are still visited but ignored, which
        // keeps the reported statement the first one refused.
        if (translated && !IsNonInstruction(statement) && !ParseInstruction(statement))
            translated = Refuse(statement);
    });
    return translated;
}

// A swizzle or write mask: a dot and one to four components.
bool IsComponentSuffix(std::string const &suffix)
{
    return suffix.size() >= 2 && suffix.size() <= 5 && suffix[0] == '.' &&
           suffix.find_first_not_of("xyzwrgba", 1) == std::string::npos;
}

// The operand under the names the HLSL text uses. The result and
// coordinate registers keep whatever swizzle or mask follows them.
std::string ReplaceOperand(std::string const &operand)
{
    std::vector<std::pair<std::string, std::string>> renamed = {{"result.position", "oPosition"},
                                                                {"result.color[0]", "oColor"},
                                                                {"result.color[1]", "oColor1"},
                                                                {"result.color", "oColor"}};
    for (int n = 0; n < kTranslatorTextureUnits; ++n)
        renamed.push_back({"fragment.texcoord[" + std::to_string(n) + "]", "vTexCoord" + std::to_string(n)});
    // Names match as prefixes, and the rest must be empty or a swizzle. "result.color[1].xyz" also
    // begins with "result.color", but the rest "[1].xyz" is no swizzle, so the shorter name cannot
    // claim it. "result.color[0].xyz" becomes "oColor.xyz".
    for (auto const &[from, to] : renamed) {
        if (operand.compare(0, from.size(), from) != 0)
            continue;
        std::string const suffix = operand.substr(from.size());
        if (suffix.empty() || IsComponentSuffix(suffix))
            return to + suffix;
    }
    for (int n = 0; n < kTranslatorTextureUnits; ++n)
        if (operand == "texture[" + std::to_string(n) + "]")
            return "uFPTexture" + std::to_string(n);
    // Whole operands only. The uFPConstant1 components are replaced by these numbers without
    // looking at the PARAM line that defines them, so the two must agree. Taking .x out of the
    // matrix index also removes a dot that ParseInstruction would read as a swizzle, which would
    // keep the operand from being completed.
    static char const *const constants[][2] = {{"vFogCoord.x", "vFogCoord"},
                                               {"uFPConstant1.x", "2.0f"},
                                               {"uFPConstant1.y", "0.5f"},
                                               {"uFPConstant1.z", "0.01f"},
                                               {"uFPConstant1.w", "1.0f"},
                                               {"a0.x", "a0"},
                                               {"uVPSkinMatrices[a0.x+0]", "uVPSkinMatrices[a0+0]"},
                                               {"uVPSkinMatrices[a0.x+1]", "uVPSkinMatrices[a0+1]"},
                                               {"uVPSkinMatrices[a0.x+2]", "uVPSkinMatrices[a0+2]"}};
    for (auto const &c : constants)
        if (operand == c[0])
            return c[1];
    return operand;
}

// A two-component coordinate read where more components are used reads as
// the four components an ARB texture coordinate has: (s, t, 0, 1).
void ProgramTranslator::WidenCoordinate(std::string &operand) const
{
    // Needs a non-empty operand, which ParseInstruction checks beforehand. The sign stays in front
    // of the constructor, so "-vTexCoord0" becomes "-half4(vTexCoord0, 0.0, 1.0)" and negates all
    // four components.
    size_t const sign = operand[0] == '-' ? 1 : 0;
    std::string const name = operand.substr(sign);
    bool const coordinate =
        name.size() == 10 && TranslatorStarts(name, "vTexCoord") && name[9] >= '0' && name[9] <= '7';
    if (!bWide && (coordinate || name == "rBaseUV"))
        operand = operand.substr(0, sign) + "half4(" + name + ", 0.0, 1.0)";
}

int ProgramTranslator::DestinationWidth(std::string const &destination) const
{
    // The length of the write mask is the width: "rT0.xyz" gives 3. Without a mask the width
    // follows the declared type, hence the cases for the fog scalar and the two-component
    // coordinates.
    size_t const dot = destination.rfind('.');
    if (dot != std::string::npos)
        return int(destination.size() - dot - 1);
    if (TranslatorHas(destination, "vFogCoord"))
        return 1;
    if (!bWide && (TranslatorHas(destination, "vTexCoord") || TranslatorHas(destination, "rBaseUV")))
        return 2;
    return 4;
}

// Translates one instruction and appends it only after every check has passed. For example "TEX
// rT0, fragment.texcoord[0], texture[0], 2D" becomes "rT0 = tex2D(uFPTexture0, vTexCoord0.xy);".
bool ProgramTranslator::ParseInstruction(std::string const &statement)
{
    TranslatorOpcode const *opcode = nullptr;
    // The blank behind the word separates MOV from MOV_SAT, so at most one entry can match.
    for (TranslatorOpcode const &o : kTranslatorOpcodes)
        if (TranslatorStarts(statement, (std::string(o.sWord) + " ").c_str()))
            opcode = &o;
    if (opcode == nullptr)
        return false;
    std::vector<std::string> operands;
    size_t at = std::strlen(opcode->sWord) + 1;
    // The comparison includes the end so that a trailing comma still yields an empty operand,
    // which the test below then refuses.
    while (at <= statement.size()) {
        while (at < statement.size() && statement[at] == ' ')
            ++at;
        size_t const from = at;
        while (at < statement.size() && std::strchr(" ,;\n", statement[at]) == nullptr)
            ++at;
        operands.push_back(ReplaceOperand(statement.substr(from, at - from)));
        size_t const comma = statement.find(',', at);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // This check is what makes the later indexing by placeholder, and operands[3] for the sampling
    // forms, stay in range.
    if (int(operands.size()) != opcode->iOperands)
        return false;
    for (std::string const &operand : operands)
        if (operand.empty())
            return false;
    std::string sampler;
    if (TranslatorHas(opcode->sForm, "%T")) {
        if (operands[3] == "2D")
            sampler = "tex2D";
        else if (operands[3] == "RECT")
            sampler = "texRECT";
        else
            return false; // 1D, 3D and cube targets have no form here
    }
    // Indexed by destination width. Width 4 needs no selector because the whole register is meant.
    static char const *const selectors[] = {"", ".x", ".xy", ".xyz", ""};
    int const width = DestinationWidth(operands[0]);
    for (size_t s = 1; s < operands.size(); ++s) {
        // A dot marks an operand as complete. That covers explicit swizzles and also numbers such
        // as 2.0f, which must not get a component selector.
        if (TranslatorHas(operands[s], "."))
            continue;
        bool const coordinate = opcode->eCompletion == Completion::kCoordinate && s == 1;
        // Widening comes before the selector is added, since a half2 has no z to select. In narrow
        // mode "DP3 rT0.x, vTexCoord0, rT1" becomes "rT0.x = dot(half4(vTexCoord0, 0.0, 1.0).xyz,
        // rT1.xyz)". The coordinate of TEX is left out, as it needs no more than .xy.
        if (!coordinate && (width > 2 || opcode->eCompletion == Completion::kXYZ))
            WidenCoordinate(operands[s]);
        if (opcode->eCompletion == Completion::kWidth)
            operands[s] += selectors[width > 4 ? 4 : width];
        else if (opcode->eCompletion == Completion::kXYZ)
            operands[s] += ".xyz";
        else if (opcode->eCompletion == Completion::kCoordinate && s == 1)
            operands[s] += ".xy";
    }
    for (char const *f = opcode->sForm; *f != '\0'; ++f) {
        if (*f != '%') {
            sOut.push_back(*f);
            continue;
        }
        ++f;
        if (*f == 'D')
            sOut += operands[0];
        else if (*f == 'T')
            sOut += sampler;
        else
            sOut += operands[size_t(*f - '0') + 1];
    }
    sOut += ";\n";
    return true;
}

// Rebuilds the parameter list of main in a fixed order, independent of the order in which the
// program declares things. The interpolated values follow the same sequence in both key lists,
// from vColor over TEXCOORD4 to 7 and FOG to TEXCOORD0 to 3, and a change to one list alone would
// end that match.
bool ProgramTranslator::ReorderMainParameters()
{
    // oColor is also contained in oColor1. The right one is taken first because
    // TranslateOutputParameters adds oColor before oColor1.
    static char const *const fragmentKeys[] = {"vColor",    "TEXCOORD4", "TEXCOORD5", "TEXCOORD6",
                                               "TEXCOORD7", "FOG",       "TEXCOORD0", "TEXCOORD1",
                                               "TEXCOORD2", "TEXCOORD3", "oColor",    "oColor1"};
    // The attribute names must stay ahead of the semantics. The input "half2 aTexCoord0 :
    // TEXCOORD0" also contains the key TEXCOORD0 and would otherwise be taken for the output of
    // that unit.
    static char const *const vertexKeys[] = {
        "aPosition", "aNormal",   "aColor",    "aTexCoord0", "aTexCoord1", "aWeight",   "aMatrix",
        "aTangent",  "aLmpCoord", "vColor",    "TEXCOORD4",  "TEXCOORD5",  "TEXCOORD6", "TEXCOORD7",
        "FOG",       "TEXCOORD0", "TEXCOORD1", "TEXCOORD2",  "TEXCOORD3",  "oPosition"};
    size_t const open = sOut.find("void main(") + std::strlen("void main(");
    // The first closing parenthesis ends the list, which holds as long as no parameter contains
    // one itself.
    size_t const close = sOut.find(')', open);
    if (close == open)
        return true;
    std::vector<std::string> parameters;
    for (size_t at = open; at < close;) {
        size_t comma = sOut.find(',', at);
        // A comma found behind the list belongs to the body, so the last parameter ends at the
        // parenthesis instead.
        if (comma == std::string::npos || comma > close)
            comma = close;
        parameters.push_back(sOut.substr(at, comma - at));
        at = comma + 1;
        while (at < close && sOut[at] == ' ')
            ++at;
    }
    std::string ordered;
    // Moves the first parameter containing the key to the ordered list and erases it, so no
    // parameter is placed twice. A key without a match adds nothing, and a second parameter
    // matching the same key waits for a later key.
    auto place = [&](char const *key) {
        for (size_t p = 0; p < parameters.size(); ++p)
            if (TranslatorHas(parameters[p], key)) {
                ordered += (ordered.empty() ? "" : ", ") + parameters[p];
                parameters.erase(parameters.begin() + long(p));
                return;
            }
    };
    if (bFragment)
        for (char const *key : fragmentKeys)
            place(key);
    else
        for (char const *key : vertexKeys)
            place(key);
    // A parameter that matches no key would be lost, and the text with it.
    if (!parameters.empty())
        return Refuse(parameters.front());
    // The text has not been touched since open and close were found, so both positions still hold.
    sOut.replace(open, close - open, ordered);
    return true;
}

} // namespace

char const *GFXDevice::TranslateProgramString_ARB_to_HLSL(uint64_t id, char const *text)
{
    // The returned pointer refers to this string, one per thread. It stays valid until the next
    // call on the same thread, so a caller that needs the text longer has to copy it.
    thread_local std::string translated;
    translated.clear();
    ProgramTranslator translator(id, text == nullptr ? "" : text);
    // A null text is refused before Translate runs, so the quoted statement in the warning is
    // empty. Callers get an empty string on failure, never a null pointer.
    if (text == nullptr || !translator.Translate(translated)) {
        translated.clear();
        Log::WarningF(LogCategory::kRendering, "Program translation to HLSL failed : 0x%08x%08x (\"%s\")",
                      uint32_t(id >> 32), uint32_t(id), translator.GetRefused().c_str());
    }
    return translated.c_str();
}

} // namespace Tovarin::EngineCore
