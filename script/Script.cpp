/*
 * Keeps one script in two forms, source text and compiled bytes, and loads, saves, examines and
 * rewrites it. Load derives the compiled path from the source path, puts it to the trust callback
 * shared by all scripts, then reads the source as well; install that callback before the first
 * Load. The analyses are static and take a text, while their member overloads pass in sSourceText.
 * They build on the helpers below: a declaration finder, a keyword scanner and a one-pass
 * stripper. The rewrites edit sSourceText in place and leave oByteCode as it is.
 */
#include "script/Script.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Identifiers are read into a fixed area; longer ones are cut.
constexpr uint32_t kMaxIdentifierLength = 63;
// Words gathered from compiled code are cut at this length.
constexpr uint32_t kMaxByteCodeWordLength = 511;

constexpr char const kFunctionKeyword[] = "function ";
// The size of the array counts the closing zero, so one is taken off and 9 remains. The trailing
// blank belongs to the keyword: "function(" of an unnamed function is not matched.
constexpr uint32_t kFunctionKeywordLength = sizeof(kFunctionKeyword) - 1;

bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsIdentifierChar(char c) { return IsLetterOrDigit(c) || c == '_'; }

// The stripper also keeps a blank between a word and a "--" comment opener.
bool IsStripWordChar(char c) { return IsIdentifierChar(c) || c == '-'; }

// strchr also finds the closing zero of the set, so without the first test the 0 that GetAt gives
// at the end of the text would count as a member of every set.
bool IsOneOf(char c, char const *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The characters that may stand before a keyword ("return", "local", "for").
bool IsKeywordBoundaryBefore(String const &text, uint32_t at)
{
    // The start of the text counts as a boundary, and testing it first keeps at - 1 from wrapping.
    // In "myreturn" the character before the keyword is 'y', so that hit is refused.
    return at == 0 || IsOneOf(text.GetAt(at - 1), "\n\r\t) ");
}

// Reads an identifier at `at` (at most kMaxIdentifierLength characters) and
// moves `at` past what it read.
String ReadIdentifier(String const &text, uint32_t &at)
{
    uint32_t const length = text.GetLength();
    uint32_t const start = at;
    // When no identifier starts here, `at` stays put and the result is empty; callers take that as
    // the sign that a list has ended.
    while (at < length && at - start < kMaxIdentifierLength && IsIdentifierChar(text.GetAt(at)))
        ++at;
    return text.Mid(start, at - start);
}

void SkipSpaces(String const &text, uint32_t &at)
{
    while (at < text.GetLength() && text.GetAt(at) == ' ')
        ++at;
}

void AddIfAbsent(Array<String> &list, String const &name)
{
    if (!name.IsEmpty() && !list.Contains(name))
        list.Add(name);
}

// The declaration "function Owner.Name (": where "function " starts, where
// its "." is, and where the name ends (the nearer of the first blank and the
// first "(" after the dot). False when a piece is missing.
struct Declaration
{
    uint32_t iKeyword = 0;
    uint32_t iDot = 0;
    // Filled by FindDeclaration alone. After FindDeclarationOwner it is still 0, so code that
    // needs just the owner must not read it.
    uint32_t iNameEnd = 0;
};

bool FindDeclarationOwner(String const &text, Declaration &declaration)
{
    if (text.IsEmpty())
        return false;
    int keyword = text.FindFirst(kFunctionKeyword);
    if (keyword < 0)
        return false;
    // The search starts at the keyword, so a dot earlier in the text is not taken for the one in
    // the declaration. Positions are cast to unsigned only after the negative "not found" has been
    // ruled out.
    int dot = text.FindFirst(".", uint32_t(keyword));
    if (dot < 0)
        return false;
    declaration.iKeyword = uint32_t(keyword);
    declaration.iDot = uint32_t(dot);
    return true;
}

bool FindDeclaration(String const &text, Declaration &declaration)
{
    if (!FindDeclarationOwner(text, declaration))
        return false;
    int open = text.FindFirst("(", declaration.iDot);
    if (open < 0)
        return false;
    int blank = text.FindFirst(" ", declaration.iDot);
    // In "function AI.onInit ( )" the dot is at 11, the blank at 18 and the "(" at 19, so the name
    // ends at 18. In "function AI.onInit(a, b)" the first blank comes after the "(", so the "(" at
    // 18 ends it.
    declaration.iNameEnd = uint32_t(blank >= 0 && blank < open ? blank : open);
    return true;
}

// The text copied without comments and unneeded blanks, one pass.
class Stripper
{
public:
    Stripper(String const &text, bool stripStrings, bool joinLines)
        : sText(text), iLength(text.GetLength()), bStripStrings(stripStrings), bJoinLines(joinLines)
    {
    }

    String Run()
    {
        // Each step appends at most one character for each one it consumes, so the output is never
        // longer than the input and this room is enough.
        oOut.Reserve(iLength);
        // The step methods may move iAt themselves to swallow the rest of a pair such as "]]"; the
        // increment here then moves past the last character they consumed.
        for (iAt = 0; iAt < iLength; ++iAt) {
            char const c = sText.GetAt(iAt);
            switch (eState) {
            case kLineComment:
                StepLineComment(c);
                break;
            case kBlockComment:
                StepBlockComment(c);
                break;
            case kSingleQuoted:
            case kDoubleQuoted:
                StepInString(c);
                break;
            case kCode:
                StepCode(c);
                break;
            }
        }
        String result;
        if (!oOut.IsEmpty())
            result.AddData(oOut.GetDataSize(), reinterpret_cast<char const *>(oOut.GetData()));
        return result;
    }

private:
    // Just one state holds at a time, so a "--" inside a string opens no comment and a quote
    // inside a comment opens no string.
    enum State
    {
        kCode,
        kLineComment,
        kBlockComment,
        kSingleQuoted,
        kDoubleQuoted
    };

    // The character after the current one; 0 at the end.
    char Next() const { return sText.GetAt(iAt + 1); }

    void Append(char c, bool remember)
    {
        oOut.AddData(1, &c);
        if (remember)
            cLast = c;
    }

    // A line break inside a comment: kept unless lines are joined; "\r\n"
    // counts once.
    void CommentLineBreak(char c)
    {
        // The break is written as "\n" whatever form it had. This also happens inside block
        // comments, so a comment over three lines still takes up three lines in the output.
        if (!bJoinLines)
            Append('\n', true);
        if (c == '\r' && Next() == '\n')
            ++iAt;
    }

    void StepLineComment(char c)
    {
        if (c == '\n' || c == '\r') {
            CommentLineBreak(c);
            eState = kCode;
        }
    }

    void StepBlockComment(char c)
    {
        if (c == '\n' || c == '\r')
            CommentLineBreak(c);
        else if (c == ']' && Next() == ']') {
            // Steps over the second bracket, which would otherwise be read as code and copied to
            // the output.
            ++iAt;
            eState = kCode;
        }
    }

    void StepInString(char c)
    {
        char const quote = eState == kSingleQuoted ? '\'' : '"';
        bool const escaped = iAt > 0 && sText.GetAt(iAt - 1) == '\\';
        if (c == quote && !escaped) {
            eState = kCode;
            // Both quote marks are copied even when the contents are dropped, so "abc" becomes ""
            // and still reads as a value to the analyses that follow.
            Append(c, true);
        } else if (!bStripStrings)
            Append(c, true);
    }

    bool IsBlank(char c) const
    {
        // A "\r" before "\n" counts as a blank in both modes, and since no word character follows
        // it, it is dropped. Thus "\r\n" in code comes out as "\n".
        if (c == ' ' || c == '\t' || (c == '\r' && Next() == '\n'))
            return true;
        return bJoinLines && (c == '\n' || c == '\r');
    }

    void StepCode(char c)
    {
        if (c == '\'' || c == '"') {
            eState = c == '\'' ? kSingleQuoted : kDoubleQuoted;
            Append(c, !bStripStrings);
        } else if (c == '-' && Next() == '-') {
            bool const block = sText.GetAt(iAt + 2) == '[' && sText.GetAt(iAt + 3) == '[';
            eState = block ? kBlockComment : kLineComment;
            // The loop adds one more step, so "--" is passed in two characters and "--[[" in four.
            // cLast is not touched, and the blank rule therefore looks at what was written before
            // the comment.
            iAt += block ? 3 : 1;
        } else if (IsBlank(c)) {
            // A blank stays only between two word characters. In "local  x" the first blank is
            // followed by another blank and goes, the second is followed by 'x' and stays; "a = b"
            // becomes "a=b". As '-' counts as a word character, "a - -b" keeps its blanks and does
            // not turn into a "--" comment.
            if (IsStripWordChar(cLast) && IsStripWordChar(Next()))
                Append(' ', true);
        } else
            Append(c, true);
    }

    // Held by reference, so the text must outlive the Stripper.
    String const &sText;
    uint32_t const iLength;
    bool const bStripStrings;
    bool const bJoinLines;
    State eState = kCode;
    uint32_t iAt = 0;
    // The last character remembered from the output. It starts as 0, which is no word character,
    // so blanks at the start of the text are dropped.
    char cLast = '\0';
    Buffer oOut;
};

// The number of values of the "return" whose value list starts at `at`, and
// where the statement ends.
uint32_t CountReturnedValues(String const &text, uint32_t &at)
{
    uint32_t const length = text.GetLength();
    int depth = 0;
    uint32_t commas = 0;
    // Tells a bare "return", which gives 0, from one with a single value, which has no comma
    // either but gives 1.
    bool marked = false;
    for (; at < length; ++at) {
        char const c = text.GetAt(at);
        if (c == '\r' || c == ';' || c == '\n')
            break;
        if (text.GetAt(at) == 'e' && text.GetAt(at + 1) == 'n' && text.GetAt(at + 2) == 'd') {
            char const after = text.GetAt(at + 3);
            // At the end of the text GetAt gives 0, which IsOneOf refuses, so that position needs
            // its own test. A bare "return end" stops here with nothing marked and gives 0.
            if (at + 3 == length || IsOneOf(after, " \t\n\r"))
                break;
        }
        if (c == '(') {
            ++depth;
            marked = true;
        } else if (c == ')') {
            --depth;
            marked = true;
        } else if (c == ',') {
            marked = true;
            // Commas inside parentheses separate arguments, not returned values: "f(a, b), c" has
            // one comma at depth 0 and gives 2.
            if (depth == 0)
                ++commas;
        } else if (c != ' ' && c != '\t')
            marked = true;
    }
    return marked ? commas + 1 : 0;
}

// Each occurrence of `keyword` that stands alone (a boundary before it and
// one of `after` or the end of the text after it), in order; `visit` gets
// the position after the keyword and gives where the next search starts.
template <class Visit>
void ForEachKeyword(String const &text, char const *keyword, char const *after, Visit visit)
{
    uint32_t const length = text.GetLength();
    uint32_t const keywordLength = uint32_t(std::strlen(keyword));
    uint32_t from = 0;
    for (;;) {
        int found = text.FindFirst(keyword, from);
        if (found < 0)
            return;
        uint32_t const end = uint32_t(found) + keywordLength;
        // Set before the tests, so a refused hit also moves the search forward.
        from = end;
        if (!IsKeywordBoundaryBefore(text, uint32_t(found)))
            continue;
        if (end != length && !IsOneOf(text.GetAt(end), after))
            continue;
        uint32_t const next = visit(end);
        // The visitor's answer is taken only when it lies further on. An answer that stands still
        // or goes back cannot make the loop find the same keyword again.
        if (next > from)
            from = next;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Resource

Script::Script() : Resource(kTypeScript) { SetFlag(kFlagCanBeSaved, true); }

Script::~Script() = default;

bool Script::Create(Script **out)
{
    // The constructor is protected and Memory is a friend, which is why the object is made through
    // it. `out` must not be null.
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate script");
        return false;
    }
    return true;
}

void Script::Release() { ReleaseObject(this); }

// The callback is static and so serves every script. `owner` is handed back unchanged at each call
// and must stay valid while the callback is installed. A null callback removes the question, and
// IsByteCodeTrusted then answers true.
void Script::SetByteCodeTrustCallback(ByteCodeTrustCallback callback, void *owner)
{
    pByteCodeTrustCallback = callback;
    pByteCodeTrustCallbackOwner = owner;
}

bool Script::IsByteCodeTrusted(String const &path) const
{
    if (pByteCodeTrustCallback == nullptr)
        return true;
    return pByteCodeTrustCallback(path, pByteCodeTrustCallbackOwner);
}

// The compiled chunk lies beside the source, with "lub" for "lua". Either
// one is enough: the AI stack compiles the source of a script that has no
// compiled code.
bool Script::Load()
{
    String path = GetFilePathForLoad(nullptr, false);
    if (path.IsEmpty())
        return false;
    // Only the last letter changes, "x.lua" to "x.lub". The empty path was turned away above, so
    // the length minus one cannot wrap.
    path.SetAt(path.GetLength() - 1, 'b');
    bool hasCode = false;
    if (IsByteCodeTrusted(path))
        hasCode = LoadByteCode(path);
    else {
        // Drops a chunk left from an earlier load, so that HasByteCode is false after a refusal.
        oByteCode.Empty(true);
        Log::WarningF(LogCategory::kLoadSave,
                      "Refused compiled script '%s' : it does not come from a trusted pack (the source "
                      "text is used when there is one)",
                      GetName().GetBuffer());
    }
    // Kept in a variable of its own: written as the right side of the "||" below, the call would
    // be skipped whenever the chunk had loaded, and the script would have no source text.
    bool const hasSource = LoadSourceText();
    return hasCode || hasSource;
}

bool Script::LoadByteCode(String const &path)
{
    // Emptied before the file is opened, so a failed open leaves no old chunk behind. A file with
    // no bytes still gives true, with HasByteCode false.
    oByteCode.Empty(true);
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true, "", false, nullptr, false))
        return false;
    if (file.GetDataSize() > 0)
        oByteCode.AddData(file.GetDataSize(), file.GetData());
    file.Close();
    return true;
}

bool Script::LoadSourceText()
{
    sSourceText.Empty();
    // The path is asked for again because Load has turned its own copy into the compiled path.
    String const path = GetFilePathForLoad(nullptr, false);
    File file;
    if (path.IsEmpty() || !file.OpenForLoad(path.GetBuffer(), true, "", false, nullptr, false))
        return false;
    if (file.GetDataSize() > 0)
        sSourceText.AddData(file.GetDataSize(), reinterpret_cast<char const *>(file.GetData()));
    file.Close();
    return true;
}

bool Script::Reload()
{
    // Load returns early on an empty path without clearing anything, so both forms are emptied
    // here first.
    sSourceText.Empty();
    oByteCode.Empty(true);
    bool const loaded = Load();
    // FinishReload stands first so that it runs even when loading failed.
    return FinishReload() && loaded;
}

bool Script::Save(String const &path)
{
    bool const pathGiven = !path.IsEmpty();
    // StartSave is matched by one FinishSave with the same pathGiven on each way out; a new early
    // return has to keep that pairing.
    StartSave(pathGiven);
    File file;
    if (!OpenForSave(file, false, path)) {
        Log::WarningF(LogCategory::kLoadSave, "Could not save script '%s'", GetName().GetBuffer());
        FinishSave(pathGiven, false);
        return false;
    }
    // Lone carriage returns become "\r\n" so that every line ends alike.
    for (uint32_t i = 0; i < sSourceText.GetLength(); ++i) {
        // "a\rb" becomes "a\r\nb", and a "\r" at the very end also gets its "\n", since GetAt
        // gives 0 there. The length is read anew on each pass because the text grows. The script's
        // own text is changed, so GetText shows the result after a save.
        if (sSourceText.GetAt(i) == '\r' && sSourceText.GetAt(i + 1) != '\n')
            sSourceText.InsertData(String("\n"), i + 1);
    }
    file << sSourceText;
    bool const written = file.Close();
    if (!written)
        Log::WarningF(LogCategory::kLoadSave, "Could not save script '%s'", GetName().GetBuffer());
    // FinishSave comes first so that it also runs, and is told of it, when the write failed.
    return FinishSave(pathGiven, written) && written;
}

// ---------------------------------------------------------------------------
// Text analyses

String Script::BuildStrippedText(String const &text, bool stripStrings, bool joinLines)
{
    return Stripper(text, stripStrings, joinLines).Run();
}

String Script::BuildStrippedText(bool stripStrings, bool joinLines) const
{
    return BuildStrippedText(sSourceText, stripStrings, joinLines);
}

bool Script::FindFunctionName(String const &text, String &name)
{
    name.Empty();
    Declaration declaration;
    if (!FindDeclaration(text, declaration))
        return false;
    // With the dot at 11 and the name end at 18, this takes 18 - 11 - 1 = 6 characters from 12 on,
    // "onInit". For "function AI.()" the name is empty and the result is false.
    name = text.Mid(declaration.iDot + 1, declaration.iNameEnd - declaration.iDot - 1);
    return !name.IsEmpty();
}

bool Script::FindFunctionName(String &name) const { return FindFunctionName(sSourceText, name); }

bool Script::FindFunctionMetatable(String const &text, String &owner)
{
    owner.Empty();
    Declaration declaration;
    if (!FindDeclarationOwner(text, declaration))
        return false;
    uint32_t const start = declaration.iKeyword + kFunctionKeywordLength;
    // The keyword holds no dot, so iDot is never below start. When they are equal there is no
    // owner, and the result is false.
    if (declaration.iDot > start)
        owner = text.Mid(start, declaration.iDot - start);
    return !owner.IsEmpty();
}

bool Script::FindFunctionMetatable(String &owner) const { return FindFunctionMetatable(sSourceText, owner); }

bool Script::FindFunctionParameters(String const &text, Array<String> &parameters)
{
    parameters.RemoveAll(false, true);
    if (text.IsEmpty())
        return false;
    // No dot is required here, so "function f(a)" works as well as a declaration with an owner.
    int keyword = text.FindFirst(kFunctionKeyword);
    if (keyword < 0)
        return false;
    int open = text.FindFirst("(", uint32_t(keyword));
    if (open < 0)
        return false;
    uint32_t const length = text.GetLength();
    for (uint32_t at = uint32_t(open); at < length;) {
        while (at < length && IsOneOf(text.GetAt(at), "\t\n\r( ,"))
            ++at;
        String const identifier = ReadIdentifier(text, at);
        if (!identifier.IsEmpty())
            parameters.Add(identifier);
        if (text.GetAt(at) == ')')
            break;
        // Steps over the character that stopped the identifier, so the loop always advances. In
        // "(...)" each dot is passed this way, nothing is added, and the result is false, as it is
        // for an empty list.
        ++at;
    }
    return !parameters.IsEmpty();
}

bool Script::FindFunctionParameters(Array<String> &parameters) const
{
    return FindFunctionParameters(sSourceText, parameters);
}

bool Script::FindFunctionReturns(String const &text, uint32_t &count)
{
    count = 0;
    // Strings and comments are stripped first, so a comma or a "return" inside them is not
    // counted. Line breaks must stay, because CountReturnedValues ends a statement at them.
    String const stripped = BuildStrippedText(text, true, false);
    if (stripped.IsEmpty())
        return false;
    // Stripping removes the blank before a quote or parenthesis, so 'return "a"' arrives as
    // 'return""' and "return (x)" as "return(x)"; hence those two characters may follow the
    // keyword directly.
    ForEachKeyword(stripped, "return", "\n\r\t \"(", [&](uint32_t at) {
        uint32_t values = 0;
        if (stripped.GetAt(at) != '\n')
            values = CountReturnedValues(stripped, at);
        if (values > count)
            count = values;
        return at;
    });
    return count > 0;
}

bool Script::FindFunctionReturns(uint32_t &count) const { return FindFunctionReturns(sSourceText, count); }

bool Script::FindLocalVariables(String const &text, Array<String> &locals)
{
    locals.RemoveAll(false, true);
    if (text.IsEmpty())
        return false;
    ForEachKeyword(text, "local", "\n\r\t ", [&](uint32_t at) {
        for (;;) {
            SkipSpaces(text, at);
            String const identifier = ReadIdentifier(text, at);
            if (identifier.IsEmpty())
                break;
            AddIfAbsent(locals, identifier);
            SkipSpaces(text, at);
            // "local a, b = 1" adds a, steps over the comma, adds b and stops at the "=".
            if (text.GetAt(at) != ',' || at >= text.GetLength())
                break;
            ++at;
        }
        return at;
    });
    // A second pass, so names from "for" come after all those from "local". "for i = 1, 10" adds
    // i, unless it is already in the list.
    ForEachKeyword(text, "for", "\n\r\t ", [&](uint32_t at) {
        SkipSpaces(text, at);
        AddIfAbsent(locals, ReadIdentifier(text, at));
        return at;
    });
    return !locals.IsEmpty();
}

bool Script::FindLocalVariables(Array<String> &locals) const
{
    return FindLocalVariables(sSourceText, locals);
}

bool Script::FindIfBodyIsEmpty(String const &text, bool &empty)
{
    empty = false;
    if (text.IsEmpty())
        return false;
    // With comments gone and lines joined, a body holding only a comment counts as empty:
    // "function A.f ( ) -- x", a line break and "end" become "function A.f()end", with nothing
    // between the ")" at 13 and the "end" at 14.
    String const stripped = BuildStrippedText(text, true, true);
    int close = stripped.FindFirst(")");
    int end = stripped.FindLast("end");
    if (close < 0 || end < 0 || end <= close)
        return false;
    empty = true;
    for (uint32_t i = uint32_t(close) + 1; i < uint32_t(end); ++i) {
        if (!IsOneOf(stripped.GetAt(i), " \n\r\t")) {
            empty = false;
            break;
        }
    }
    return true;
}

bool Script::FindIfBodyIsEmpty(bool &empty) const { return FindIfBodyIsEmpty(sSourceText, empty); }

// ---------------------------------------------------------------------------
// Rewrites

bool Script::ReplaceFunctionName(String const &name)
{
    Declaration declaration;
    if (!FindDeclaration(sSourceText, declaration))
        return false;
    uint32_t const start = declaration.iDot + 1;
    // The old name is removed from `start` onward, so `start` is still the right place for the
    // insertion after it.
    sSourceText.RemoveData(start, declaration.iNameEnd - start);
    sSourceText.InsertData(name, start);
    return true;
}

bool Script::ReplaceFunctionMetatable(String const &owner)
{
    Declaration declaration;
    if (!FindDeclarationOwner(sSourceText, declaration))
        return false;
    uint32_t const start = declaration.iKeyword + kFunctionKeywordLength;
    // With no owner before the dot there is nothing to remove, and the new one is just inserted.
    if (declaration.iDot > start)
        sSourceText.RemoveData(start, declaration.iDot - start);
    sSourceText.InsertData(owner, start);
    return true;
}

// ---------------------------------------------------------------------------
// Compiled code

int Script::FindTextInByteCode(String const &text, uint32_t start, int maxLength) const
{
    uint32_t const size = oByteCode.GetDataSize();
    // Also covers an empty buffer, and keeps the subtraction below from wrapping.
    if (start >= size)
        return -1;
    uint32_t window = size - start;
    if (maxLength >= 0 && uint32_t(maxLength) < window)
        window = uint32_t(maxLength);
    unsigned char const *bytes = oByteCode.GetData(start);
    uint32_t const length = text.GetLength();
    // An empty text asks for the next zero byte, so the result is the length of the
    // zero-terminated string that begins at `start`.
    if (length == 0) {
        void const *zero = std::memchr(bytes, 0, window);
        return zero != nullptr ? int(static_cast<unsigned char const *>(zero) - bytes) : -1;
    }
    if (length > window)
        return -1;
    // The whole match must fit in the window: with a window of 10 and a text of 3, the last offset
    // tried is 7.
    for (uint32_t at = 0; at + length <= window; ++at) {
        if (std::memcmp(bytes + at, text.GetBuffer(), length) == 0)
            return int(at);
    }
    return -1;
}

uint32_t Script::FindStringsInByteCode(uint32_t minLength, uint32_t maxLength,
                                       StringHashTable<uint32_t> &words) const
{
    // The smaller limit keeps `length` within the array, whose extra place holds the closing zero.
    // With maxLength 8, a word of 12 letters is cut to its first 8 and added.
    uint32_t const limit = maxLength < kMaxByteCodeWordLength ? maxLength : kMaxByteCodeWordLength;
    char word[kMaxByteCodeWordLength + 1];
    uint32_t length = 0;
    uint32_t const size = oByteCode.GetDataSize();
    unsigned char const *bytes = oByteCode.GetData();
    for (uint32_t i = 0; i < size; ++i) {
        char const c = char(bytes[i]);
        if (c == '\0') {
            // A word is added only when a zero byte closes it. Two zero bytes in a row give a
            // length of 0, so minLength must be at least 1 to keep empty words out.
            if (length >= minLength && length <= maxLength) {
                word[length] = '\0';
                words.Add(String(word), 0);
            }
            // Other bytes, such as '_', are passed over without ending the word; only a zero byte
            // starts a new one.
            length = 0;
        } else if (length < limit && IsLetterOrDigit(c))
            word[length++] = c;
    }
    // The table is not emptied first, so entries it held before the call are counted too.
    return words.GetCount();
}

} // namespace Tovarin::EngineCore
