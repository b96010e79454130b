// The pattern matchers of String: FindFirstMatching, a search with Lua's
// pattern language plus the engine's own "%f(subpattern)" item, and Match,
// a whole-text test with "*" wildcards.

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr char kEscape = '%';
constexpr int kMaxCaptures = 32;
// Every nested step of the matcher (a repetition trial, a capture, an
// optional item, a frontier subpattern) uses one level of the C stack; a
// hostile pattern could otherwise exhaust it.
constexpr uint32_t kMaxDepth = 200;
constexpr ptrdiff_t kCaptureOpen = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// The most (subpattern position, subject position) states the frontier
// subpatterns of one search may table: two bit tables of 4 MiB in all.
// Beyond that they are answered position by position instead.
constexpr uint32_t kPatternNoIndex = Array<uint32_t>::kInvalidIndex;
constexpr uint64_t kMaxFrontierStates = uint64_t(1) << 25;
// Frontier subpatterns that cannot be tabled (back-references, a table
// over its budget) are searched without one. Their steps are counted, and
// a search that spends more than this base plus so much per subject
// position fails with "pattern too complex": the time a script's pattern
// can take stays linear in the subject's length.
constexpr uint64_t kFrontierWorkBase = uint64_t(1) << 20;
constexpr uint64_t kFrontierWorkPerPosition = 64;

// The first try of a search and every frontier subpattern match with a
// fresh set of captures; a subpattern must end at its target position.
// A scope that collects (iCollect is the index of a frontier table) looks
// for every position where the subpattern can end instead of the first.
struct Scope
{
    struct Capture
    {
        char const *pInit;
        ptrdiff_t iLength;
    };

    char const *pTarget = nullptr;
    int iLevel = 0;
    int iCollect = -1;
    Capture aCaptures[kMaxCaptures];
};

// What one search knows about one "%f(subpattern)" item. Whether the item
// matches at a position depends on that position only, so one search
// works it out once for the whole subject: every start is tried once, and
// each (subpattern position, subject position) state is explored once,
// which bounds the work by the subject's length times the subpattern's.
// A subpattern with back-references depends on its captures rather than on
// its state, and one whose table would exceed the budget has none: both
// still collect every end from each start, but every path is walked and
// counted against the search's work limit. One that fails while collecting
// (a malformed part, too deep a nesting, the work limit) must fail exactly
// as a plain try would: it is answered by plain tries, one per position,
// remembered.
struct PatternFrontierMemo
{
    char const *pBegin = nullptr;
    bool bCollect = false;
    bool bTabled = false;   // aStates and aRuns exist
    char const *pNextStart = nullptr;
    uint32_t iWidth = 0;     // subject positions, end included
    Array<uint32_t> aEnds;   // a match of the subpattern ends there
    Array<uint32_t> aStates; // state explored while collecting
    Array<uint32_t> aRuns;   // repetition run explored from there
    Array<uint8_t> aAnswers; // plain tries: 0 unknown, 1 no, 2 yes
};

bool PatternFrontierTestAndSet(Array<uint32_t> &bits, uint64_t index)
{
    uint32_t &word = bits[uint32_t(index / 32)];
    uint32_t const mask = uint32_t(1) << (index % 32);
    bool const wasSet = (word & mask) != 0;
    word |= mask;
    return wasSet;
}

// Cleared words, reserved at once (growing word by word would copy the
// table again and again).
bool PatternFrontierAddBits(Array<uint32_t> &bits, uint32_t words)
{
    return bits.Reserve(words) && bits.AddEmpty(words, true) != kPatternNoIndex;
}

bool PatternFrontierHasBackReference(char const *p, char const *end)
{
    for (; p < end; ++p) {
        if (*p == kEscape && p + 1 < end) {
            ++p;
            if (*p >= '0' && *p <= '9')
                return true;
        }
    }
    return false;
}

bool IsAsciiLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }

// Whether byte c belongs to the class letter cl ("%a", "%D", ...). An
// upper-case class letter is the complement; any other letter stands for
// itself.
bool MatchClass(int c, int cl)
{
    bool result;
    switch (tolower(cl)) {
    case 'a':
        result = IsAsciiLower(c) || IsAsciiUpper(c);
        break;
    case 'c':
        result = iscntrl(c) != 0;
        break;
    case 'd':
        result = IsAsciiDigit(c);
        break;
    case 'l':
        result = IsAsciiLower(c);
        break;
    case 'p':
        result = ispunct(c) != 0;
        break;
    case 's':
        result = c == ' ' || (c >= '\t' && c <= '\r');
        break;
    case 'u':
        result = IsAsciiUpper(c);
        break;
    case 'w':
        result = IsAsciiLower(c) || IsAsciiUpper(c) || IsAsciiDigit(c);
        break;
    case 'x':
        result = isxdigit(c) != 0;
        break;
    case 'z':
        result = c == 0;
        break;
    default:
        return cl == c;
    }
    return IsAsciiUpper(cl) ? !result : result;
}

// Whether c is in the set from `p` (its "[") to `last` (its "]").
bool MatchSet(int c, char const *p, char const *last)
{
    bool in = true;
    if (*(p + 1) == '^') {
        in = false;
        ++p;
    }
    while (++p < last) {
        if (*p == kEscape) {
            ++p;
            if (MatchClass(c, static_cast<unsigned char>(*p)))
                return in;
        } else if (*(p + 1) == '-' && p + 2 < last) {
            if (static_cast<unsigned char>(*p) <= c && c <= static_cast<unsigned char>(*(p + 2)))
                return in;
            p += 2;
        } else if (static_cast<unsigned char>(*p) == c) {
            return in;
        }
    }
    return !in;
}

class PatternMatcher
{
public:
    PatternMatcher(char const *subject, char const *subjectEnd)
        : pSubject(subject), pSubjectEnd(subjectEnd),
          iWorkLimit(kFrontierWorkBase + kFrontierWorkPerPosition * uint64_t(subjectEnd - subject + 1))
    {
    }

    // Tries the pattern at `from`, then at each later position up to the
    // subject's end (only at `from` when anchored by "^").
    bool Find(char const *pattern, char const *from, int &matchStart, int &matchEnd)
    {
        bool anchored = *pattern == '^';
        if (anchored)
            ++pattern;
        char const *patternEnd = pattern + strlen(pattern);
        for (char const *s = from; s <= pSubjectEnd && !bFailed; ++s) {
            Scope scope;
            char const *end = DoMatch(s, pattern, patternEnd, scope);
            if (end != nullptr) {
                matchStart = int(s - pSubject);
                matchEnd = int(end - pSubject);
                return true;
            }
            if (anchored)
                break;
        }
        return false;
    }

private:
    // Logs the first problem of a search; the search then gives false.
    char const *Fail(char const *message)
    {
        if (!bFailed) {
            bFailed = true;
            if (iQuiet == 0)
                Log::Warning(0, message);
        }
        return nullptr;
    }

    // Counts steps of a frontier subpattern searched without a table;
    // false (after the warning) once the search has spent its limit.
    bool Spend(uint64_t steps)
    {
        if (iCounted == 0)
            return true;
        iWork += steps;
        if (iWork <= iWorkLimit)
            return true;
        Fail("pattern too complex");
        return false;
    }

    // The end of the single-character class that starts at p, or null
    // (after the warning) when it is malformed.
    char const *ClassEnd(char const *p, char const *patternEnd)
    {
        char c = *p++;
        if (c == kEscape) {
            if (p >= patternEnd)
                return Fail("malformed pattern (ends with `%')");
            return p + 1;
        }
        if (c == '[') {
            if (p < patternEnd && *p == '^')
                ++p;
            // The first character of a set belongs to it even if it is "]".
            do {
                if (p >= patternEnd)
                    return Fail("malformed pattern (missing `]')");
                if (*p++ == kEscape && p < patternEnd)
                    ++p;
            } while (p >= patternEnd || *p != ']');
            return p + 1;
        }
        return p;
    }

    bool SingleMatch(char const *s, char const *p, char const *ep)
    {
        if (s >= pSubjectEnd)
            return false;
        int c = static_cast<unsigned char>(*s);
        switch (*p) {
        case '.':
            return true;
        case kEscape:
            return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
        case '[':
            return MatchSet(c, p, ep - 1);
        default:
            return static_cast<unsigned char>(*p) == c;
        }
    }

    char const *DoMatch(char const *s, char const *p, char const *patternEnd, Scope &scope)
    {
        if (bFailed)
            return nullptr;
        if (iDepth >= kMaxDepth)
            return Fail("pattern too complex");
        if (!Spend(1))
            return nullptr;
        if (scope.iCollect >= 0 && !EnterCollectedState(s, p, scope))
            return nullptr;
        ++iDepth;
        char const *result = MatchItems(s, p, patternEnd, scope);
        --iDepth;
        return result;
    }

    // Matches the pattern items from p one after the other; items that
    // need to try alternatives call DoMatch for the rest of the pattern.
    char const *MatchItems(char const *s, char const *p, char const *patternEnd, Scope &scope)
    {
        while (true) {
            if (p == patternEnd) {
                if (scope.iCollect >= 0)
                    return CollectEnd(s, scope);
                return scope.pTarget == nullptr || s == scope.pTarget ? s : nullptr;
            }
            switch (*p) {
            case '(':
                if (p + 1 < patternEnd && *(p + 1) == ')')
                    return StartCapture(s, p + 2, patternEnd, scope, kCapturePosition);
                return StartCapture(s, p + 1, patternEnd, scope, kCaptureOpen);
            case ')':
                return EndCapture(s, p + 1, patternEnd, scope);
            case '$':
                if (p + 1 == patternEnd) {
                    if (s != pSubjectEnd)
                        return nullptr;
                    if (scope.iCollect >= 0)
                        return CollectEnd(s, scope);
                    return scope.pTarget == nullptr || s == scope.pTarget ? s : nullptr;
                }
                break;
            case kEscape:
                if (p + 1 < patternEnd) {
                    char next = *(p + 1);
                    if (next == 'b') {
                        s = MatchBalance(s, p + 2, patternEnd);
                        if (s == nullptr)
                            return nullptr;
                        p += 4;
                        continue;
                    }
                    if (next == 'f') {
                        p = MatchFrontier(s, p + 2, patternEnd);
                        if (p == nullptr)
                            return nullptr;
                        continue;
                    }
                    if (IsAsciiDigit(next)) {
                        s = MatchCapture(s, next, scope);
                        if (s == nullptr)
                            return nullptr;
                        p += 2;
                        continue;
                    }
                }
                break;
            default:
                break;
            }

            // A single-character class, maybe followed by a repetition.
            char const *ep = ClassEnd(p, patternEnd);
            if (ep == nullptr)
                return nullptr;
            bool m = SingleMatch(s, p, ep);
            char repeat = ep < patternEnd ? *ep : '\0';
            switch (repeat) {
            case '?': {
                if (m) {
                    char const *result = DoMatch(s + 1, ep + 1, patternEnd, scope);
                    if (result != nullptr || bFailed)
                        return result;
                }
                p = ep + 1;
                continue;
            }
            case '*':
                return MaxExpand(s, p, ep, patternEnd, scope);
            case '+':
                return m ? MaxExpand(s + 1, p, ep, patternEnd, scope) : nullptr;
            case '-':
                return MinExpand(s, p, ep, patternEnd, scope);
            default:
                if (!m)
                    return nullptr;
                ++s;
                p = ep;
                continue;
            }
        }
    }

    // The longest run first, giving back one character at a time.
    char const *MaxExpand(char const *s, char const *p, char const *ep, char const *patternEnd, Scope &scope)
    {
        if (scope.iCollect >= 0)
            return CollectRun(s, p, ep, patternEnd, scope);
        ptrdiff_t i = 0;
        while (SingleMatch(s + i, p, ep))
            ++i;
        if (!Spend(uint64_t(i)))
            return nullptr;
        for (; i >= 0; --i) {
            char const *result = DoMatch(s + i, ep + 1, patternEnd, scope);
            if (result != nullptr || bFailed)
                return result;
        }
        return nullptr;
    }

    // The shortest run first, taking one more character at a time.
    char const *MinExpand(char const *s, char const *p, char const *ep, char const *patternEnd, Scope &scope)
    {
        if (scope.iCollect >= 0)
            return CollectRun(s, p, ep, patternEnd, scope);
        while (true) {
            char const *result = DoMatch(s, ep + 1, patternEnd, scope);
            if (result != nullptr || bFailed)
                return result;
            if (!SingleMatch(s, p, ep))
                return nullptr;
            ++s;
        }
    }

    char const *StartCapture(char const *s, char const *p, char const *patternEnd, Scope &scope,
                             ptrdiff_t what)
    {
        if (scope.iLevel >= kMaxCaptures)
            return Fail("too many captures");
        scope.aCaptures[scope.iLevel] = {s, what};
        ++scope.iLevel;
        char const *result = DoMatch(s, p, patternEnd, scope);
        if (result == nullptr)
            --scope.iLevel;
        return result;
    }

    // Closes the innermost open capture; a ")" with none open is an error.
    char const *EndCapture(char const *s, char const *p, char const *patternEnd, Scope &scope)
    {
        int open = scope.iLevel - 1;
        while (open >= 0 && scope.aCaptures[open].iLength != kCaptureOpen)
            --open;
        if (open < 0)
            return Fail("invalid capture index");
        scope.aCaptures[open].iLength = s - scope.aCaptures[open].pInit;
        char const *result = DoMatch(s, p, patternEnd, scope);
        if (result == nullptr)
            scope.aCaptures[open].iLength = kCaptureOpen;
        return result;
    }

    // "%1" to "%9": the captured text again. A capture that does not exist
    // or is still open is an error; a position capture matches nothing.
    char const *MatchCapture(char const *s, char digit, Scope &scope)
    {
        int index = digit - '1';
        if (index < 0 || index >= scope.iLevel || scope.aCaptures[index].iLength == kCaptureOpen)
            return Fail("invalid capture index");
        ptrdiff_t length = scope.aCaptures[index].iLength;
        if (length > 0 && !Spend(uint64_t(length)))
            return nullptr;
        if (length < 0 || pSubjectEnd - s < length ||
            memcmp(scope.aCaptures[index].pInit, s, size_t(length)) != 0)
            return nullptr;
        return s + length;
    }

    // "%bxy" with p at x: from an x at s, the shortest text up to the y
    // that balances it.
    char const *MatchBalance(char const *s, char const *p, char const *patternEnd)
    {
        if (p + 1 >= patternEnd)
            return Fail("unbalanced pattern");
        if (s >= pSubjectEnd || *s != *p)
            return nullptr;
        char open = *p, close = *(p + 1);
        int depth = 1;
        char const *from = s;
        while (++s < pSubjectEnd) {
            if (*s == close) {
                if (--depth == 0)
                    break;
            } else if (*s == open) {
                ++depth;
            }
        }
        if (!Spend(uint64_t(s - from)))
            return nullptr;
        return depth == 0 ? s + 1 : nullptr;
    }

    // "%f[set]" or "%f(subpattern)" with p after the "f": an empty match at
    // s. Gives the pattern position after the item, or null.
    char const *MatchFrontier(char const *s, char const *p, char const *patternEnd)
    {
        if (p < patternEnd && *p == '(')
            return MatchSubpatternFrontier(s, p, patternEnd);
        if (p >= patternEnd || *p != '[')
            return Fail("missing `[' or `(' after `%f' in pattern");
        char const *ep = ClassEnd(p, patternEnd);
        if (ep == nullptr)
            return nullptr;
        // Outside the subject the previous character is the zero byte, and
        // so is the character at its end.
        int previous = s == pSubject ? 0 : static_cast<unsigned char>(*(s - 1));
        int current = s < pSubjectEnd ? static_cast<unsigned char>(*s) : 0;
        if (MatchSet(previous, p, ep - 1) || !MatchSet(current, p, ep - 1))
            return nullptr;
        return ep;
    }

    // "%f(subpattern)": matches at s when some match of the subpattern,
    // from any start between the subject's start and s, ends exactly at s.
    char const *MatchSubpatternFrontier(char const *s, char const *p, char const *patternEnd)
    {
        char const *begin = p + 1, *end = begin;
        for (int depth = 1;; ++end) {
            if (end >= patternEnd)
                return Fail("malformed pattern (missing `)')");
            if (*end == kEscape) {
                ++end;
                if (end >= patternEnd)
                    return Fail("malformed pattern (missing `)')");
            } else if (*end == '(') {
                ++depth;
            } else if (*end == ')' && --depth == 0) {
                break;
            }
        }
        bool anchored = begin < end && *begin == '^';
        char const *subBegin = anchored ? begin + 1 : begin;
        int index = GetFrontierMemo(begin, end);
        bool found = index >= 0 && aFrontiers[uint32_t(index)].bCollect
                         ? CollectFrontier(index, s, subBegin, end, anchored)
                         : TryFrontier(index, s, subBegin, end, anchored);
        return found ? end + 1 : nullptr;
    }

    // The table of the frontier item whose subpattern starts at begin,
    // made on first use; -1 when even its answers cannot be stored.
    int GetFrontierMemo(char const *begin, char const *end)
    {
        for (uint32_t i = 0; i < aFrontiers.GetCount(); ++i) {
            if (aFrontiers[i].pBegin == begin)
                return int(i);
        }
        uint32_t width = uint32_t(pSubjectEnd - pSubject) + 1;
        uint32_t index = aFrontiers.AddEmpty(1, true);
        if (index == kPatternNoIndex)
            return -1;
        PatternFrontierMemo &memo = aFrontiers[index];
        memo.pBegin = begin;
        memo.pNextStart = pSubject;
        memo.iWidth = width;
        if (!memo.aAnswers.Reserve(width) || memo.aAnswers.AddEmpty(width, true) == kPatternNoIndex) {
            aFrontiers.RemoveAt(index, 1);
            return -1;
        }
        memo.bCollect = PatternFrontierAddBits(memo.aEnds, (width + 31) / 32);
        uint64_t states = uint64_t(end - begin + 1) * width;
        if (memo.bCollect && states <= kMaxFrontierStates - iFrontierStates &&
            !PatternFrontierHasBackReference(begin, end)) {
            uint32_t words = uint32_t((states + 31) / 32);
            memo.bTabled = PatternFrontierAddBits(memo.aStates, words) && PatternFrontierAddBits(memo.aRuns, words);
            if (memo.bTabled)
                iFrontierStates += states;
        }
        return int(index);
    }

    // Collects the ends of every match from the starts not tried yet, up
    // to s, and answers from them. A failure while collecting switches the
    // item to plain tries, which then fail (and log) as they would have.
    bool CollectFrontier(int index, char const *s, char const *subBegin, char const *end, bool anchored)
    {
        char const *lastStart = anchored ? pSubject : s;
        while (aFrontiers[uint32_t(index)].pNextStart <= lastStart) {
            char const *start = aFrontiers[uint32_t(index)].pNextStart++;
            Scope inner;
            inner.iCollect = index;
            bool const counted = !aFrontiers[uint32_t(index)].bTabled;
            ++iQuiet;
            iCounted += counted;
            DoMatch(start, subBegin, end, inner);
            iCounted -= counted;
            --iQuiet;
            if (bFailed) {
                aFrontiers[uint32_t(index)].bCollect = false;
                if (iQuiet > 0)
                    return false;
                bFailed = false;
                return TryFrontier(index, s, subBegin, end, anchored);
            }
        }
        PatternFrontierMemo &memo = aFrontiers[uint32_t(index)];
        uint32_t position = uint32_t(s - pSubject);
        return ((memo.aEnds[position / 32] >> (position % 32)) & 1) != 0;
    }

    // Tries the subpattern from each start up to s with s as its target.
    bool TryFrontier(int index, char const *s, char const *subBegin, char const *end, bool anchored)
    {
        uint32_t position = uint32_t(s - pSubject);
        if (index >= 0 && aFrontiers[uint32_t(index)].aAnswers[position] != 0)
            return aFrontiers[uint32_t(index)].aAnswers[position] == 2;
        bool found = false;
        char const *lastStart = anchored ? pSubject : s;
        for (char const *start = pSubject; start <= lastStart && !found; ++start) {
            Scope inner;
            inner.pTarget = s;
            ++iCounted;
            found = DoMatch(start, subBegin, end, inner) != nullptr;
            --iCounted;
            if (bFailed)
                return false;
        }
        if (index >= 0)
            aFrontiers[uint32_t(index)].aAnswers[position] = found ? 2 : 1;
        return found;
    }

    // Marks the state (p, s) of the collecting subpattern as explored;
    // false when it was already, since its ends are then known.
    bool EnterCollectedState(char const *s, char const *p, Scope const &scope)
    {
        PatternFrontierMemo &memo = aFrontiers[uint32_t(scope.iCollect)];
        if (!memo.bTabled)
            return true;
        uint64_t state = uint64_t(p - memo.pBegin) * memo.iWidth + uint64_t(s - pSubject);
        return !PatternFrontierTestAndSet(memo.aStates, state);
    }

    char const *CollectEnd(char const *s, Scope const &scope)
    {
        PatternFrontierTestAndSet(aFrontiers[uint32_t(scope.iCollect)].aEnds, uint64_t(s - pSubject));
        return nullptr;
    }

    // A repetition while collecting: the rest of the pattern is tried after
    // every run length. In a table, a run already explored from a position
    // covers every longer run from there, so each (item, position) runs once.
    char const *CollectRun(char const *s, char const *p, char const *ep, char const *patternEnd, Scope &scope)
    {
        for (;; ++s) {
            PatternFrontierMemo &memo = aFrontiers[uint32_t(scope.iCollect)];
            uint64_t run = uint64_t(p - memo.pBegin) * memo.iWidth + uint64_t(s - pSubject);
            if (memo.bTabled && PatternFrontierTestAndSet(memo.aRuns, run))
                return nullptr;
            DoMatch(s, ep + 1, patternEnd, scope);
            if (bFailed || !SingleMatch(s, p, ep))
                return nullptr;
        }
    }

    char const *pSubject;
    char const *pSubjectEnd;
    uint32_t iDepth = 0;
    uint32_t iQuiet = 0;   // collecting: failures are not logged
    uint32_t iCounted = 0; // inside a frontier searched without a table
    uint64_t iWork = 0;
    uint64_t iWorkLimit;
    bool bFailed = false;
    Array<PatternFrontierMemo> aFrontiers;
    uint64_t iFrontierStates = 0;
};

bool SameCharacter(char a, char b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b));
}

} // namespace

bool String::FindFirstMatching(char const *pattern, int &matchStart, int &matchEnd, uint32_t from,
                               uint32_t to) const
{
    if (pattern == nullptr || pattern[0] == '\0' || IsEmpty())
        return false;
    uint32_t length = GetLength();
    if (to >= iLength)
        to = length;
    if (from >= iLength || to < from)
        return false;
    PatternMatcher matcher(pBuffer, pBuffer + to);
    return matcher.Find(pattern, pBuffer + from, matchStart, matchEnd);
}

// "*" stands for any run of characters. Walked without recursion: on a
// mismatch the text position after the last "*" moves on by one, which
// tries every run that star could stand for.
bool String::Match(char const *pattern, uint32_t start, bool caseSensitive) const
{
    if (pattern == nullptr || pattern[0] == '\0' || IsEmpty())
        return false;
    uint32_t length = GetLength();
    if (start > length)
        return false;
    char const *p = pattern;
    char const *afterStar = nullptr;
    uint32_t starText = 0;
    uint32_t t = start;
    while (t < length) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == '\0')
                return true;
            afterStar = p;
            starText = t;
            continue;
        }
        if (*p != '\0' && SameCharacter(*p, pBuffer[t], caseSensitive)) {
            ++p;
            ++t;
            continue;
        }
        if (afterStar == nullptr)
            return false;
        p = afterStar;
        t = ++starText;
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}

} // namespace Tovarin::EngineCore
