/*
 * Implements a string that owns one block of zero-terminated text, obtained from StringManager and
 * handed back to it. The length field counts the terminator, so "abc" has 4, and 0 means that no
 * block is held. Edits that need another block build the new text there first and then pass it to
 * Adopt, which gives up the old block, so the source may lie in the string being edited. Searches
 * run on a raw buffer and its length field, and numbers are turned into text through WriteDigits.
 */
#include "foundation/String.h"

#include "foundation/Log.h"
#include "foundation/StringManager.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kNumberTextSize = 33; // 32 binary digits and the terminator
constexpr uint32_t kFloatTextSize = 64;  // "%f" of the largest float is 46 characters
constexpr int kMaxExponent = 1000;       // beyond any float; keeps the exponent from overflowing

char const kDigits[] = "0123456789abcdef";

// The character functions of the C library accept values of unsigned char and EOF, so bytes from
// 0x80 up have to be cast where char is signed.
char Upper(char c) { return char(toupper(static_cast<unsigned char>(c))); }
bool IsAlphanumeric(char c) { return isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Does not stop at a terminator: the caller must make sure that n bytes can be read on both sides.
bool SameCharacters(char const *a, char const *b, uint32_t n, bool caseSensitive)
{
    if (caseSensitive)
        return memcmp(a, b, n) == 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    }
    return true;
}

// A zero byte never matches, since the loop ends at the terminator of the set.
bool IsInSet(char c, char const *set, bool caseSensitive)
{
    for (char const *s = set; *s != '\0'; ++s) {
        if (caseSensitive ? *s == c : Upper(*s) == Upper(c))
            return true;
    }
    return false;
}

// Whether c is one of the n characters of `chars` (the terminator never is).
bool IsAmong(char c, char const *chars, uint32_t n) { return n > 0 && memchr(chars, c, n) != nullptr; }

// Writes the digits of a magnitude, most significant first, and gives the
// position after the last one.
template <class Integer> char *WriteDigits(Integer value, int base, bool negative, char *out)
{
    char reversed[kNumberTextSize];
    int count = 0;
    // The body runs once even for 0, which therefore gives "0" and not an empty text.
    do {
        Integer remainder = value % Integer(base);
        // A negative value leaves remainders of zero or below. Negating each of them avoids
        // negating the value itself, which would overflow for the lowest int. For -123 the
        // remainders are -3, -2 and -1, stored as "321" and read backwards after the sign.
        reversed[count++] = kDigits[remainder < 0 ? -remainder : remainder];
        value /= Integer(base);
    } while (value != 0);
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = reversed[--count];
    *out = '\0';
    return out;
}

// The upper limit is the number of entries in kDigits. Base 0 would divide by zero, and base 1
// would never bring the value down to 0.
bool IsValidBase(int base) { return base >= 2 && base <= 16; }

int CompareBytes(char const *a, char const *b, uint32_t n)
{
    // A count of 0 skips memcmp, as strings without storage pass null pointers. Only the sign of
    // memcmp's result is specified, so it is reduced to -1, 0 or 1.
    int result = n > 0 ? memcmp(a, b, n) : 0;
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------- searches

int StringAlgorithms::FindFirst(char const *chars, uint32_t lengthField, char const *text, uint32_t start,
                                uint32_t end, bool caseSensitive, bool wholeWord)
{
    // A length field below 2 means no storage or a lone terminator, so there is nothing to search.
    if (text == nullptr || text[0] == '\0' || lengthField < 2)
        return -1;
    // The end is exclusive and can be at most the index of the terminator. A larger one finds
    // nothing, except kDefaultEnd, which stands for the whole text.
    if (end == kDefaultEnd)
        end = lengthField - 1;
    if (start >= lengthField || end >= lengthField || end < start)
        return -1;
    uint32_t n = uint32_t(strlen(text));
    // Once the range is known to hold n characters, end - n in the loop cannot wrap below zero.
    if (end - start < n)
        return -1;
    for (uint32_t pos = start; pos <= end - n; ++pos) {
        if (!SameCharacters(&chars[pos], text, n, caseSensitive))
            continue;
        // The start of the buffer and the end of the range count as borders, but the character
        // before start is still examined. "cat" in "concat cat" is refused at 3, because 'n'
        // precedes it, and found at 7.
        bool leftBorder = pos == 0 || !IsAlphanumeric(chars[pos - 1]);
        bool rightBorder = pos >= end - n || !IsAlphanumeric(chars[pos + n]);
        if (!wholeWord || (leftBorder && rightBorder))
            return int(pos);
    }
    return -1;
}

int StringAlgorithms::FindLast(char const *chars, uint32_t lengthField, char const *text, uint32_t start,
                               uint32_t end, bool caseSensitive, bool wholeWord)
{
    if (text == nullptr || text[0] == '\0' || lengthField < 2)
        return -1;
    // Any end past the text is cut back to the terminator's index here, whereas FindFirst accepts
    // just kDefaultEnd for that.
    if (end >= lengthField)
        end = lengthField - 1;
    if (start >= lengthField || end < start)
        return -1;
    uint32_t n = uint32_t(strlen(text));
    if (end - start < n)
        return -1;
    // The index is tested before it is decremented, so the body sees end - n down to start and the
    // loop still ends when start is 0. For "ab" in "abcab" the first position tried is 5 - 2 = 3,
    // which matches.
    for (uint32_t pos = end - n + 1; pos-- > start;) {
        if (!SameCharacters(&chars[pos], text, n, caseSensitive))
            continue;
        bool leftBorder = pos == 0 || !IsAlphanumeric(chars[pos - 1]);
        bool rightBorder = pos >= end - n || !IsAlphanumeric(chars[pos + n]);
        if (!wholeWord || (leftBorder && rightBorder))
            return int(pos);
    }
    return -1;
}

bool StringAlgorithms::BeginsBy(char const *chars, uint32_t lengthField, char const *prefix,
                                uint32_t prefixLength)
{
    // Every text begins with the empty prefix, even one without storage; returning here keeps null
    // pointers away from memcmp.
    if (prefixLength == 0)
        return true;
    uint32_t length = lengthField == 0 ? 0 : lengthField - 1;
    return prefixLength <= length && memcmp(chars, prefix, prefixLength) == 0;
}

// ---------------------------------------------------------------- storage

// Storage of `length` bytes; null when the heap is exhausted, which is
// logged once (the string then stays empty or unchanged).
char *String::GetStorage(uint32_t length)
{
    char *storage = StringManager::GetInstance()->GetBuffer(length);
    if (storage == nullptr) {
        static std::atomic<bool> bReported{false};
        // The exchange gives back the previous value, so when several threads fail at once, one of
        // them sees false and writes the warning.
        if (!bReported.exchange(true))
            Log::WarningF(0, "Not enough memory to allocate a string of %u bytes.", length);
    }
    return storage;
}

void String::Release()
{
    // The manager is told the length field along with the block, so iLength must still describe it
    // here. Clearing the fields afterwards turns a second Release into a no-op.
    if (iLength != 0)
        StringManager::GetInstance()->ReleaseBuffer(iLength, pBuffer);
    pBuffer = nullptr;
    iLength = 0;
    iCapacity = 0;
}

// Takes storage obtained for `requested` bytes, holding a text whose length
// field is `length` (of the same size class).
void String::Adopt(char *storage, uint32_t length, uint32_t requested)
{
    // The old block goes first, so callers must have finished copying out of it.
    Release();
    pBuffer = storage;
    iLength = length;
    // Capacity is asked for the requested size, not for the text's length, because Append may have
    // asked for more than the text fills.
    iCapacity = StringManager::GetInstance()->GetBufferCapacity(requested, storage);
}

// Replaces the text with n characters (which may lie in this string's own
// storage). Storage is reused when the length field stays the same.
void String::Assign(char const *text, uint32_t n)
{
    // An empty text holds no block at all. The pointer is not read in this case, so callers may
    // pass null along with 0.
    if (n == 0) {
        Release();
        return;
    }
    if (n + 1 == iLength) {
        // The source may overlap the block being written, which memmove allows and memcpy does
        // not.
        memmove(pBuffer, text, n);
        pBuffer[n] = '\0';
        return;
    }
    // The new block is filled before Adopt releases the old one, since text may point into it. If
    // no storage can be had, the string ends up empty instead of keeping its former text.
    char *storage = GetStorage(n + 1);
    if (storage == nullptr) {
        Release();
        return;
    }
    memcpy(storage, text, n);
    storage[n] = '\0';
    Adopt(storage, n + 1, n + 1);
}

// Appends fill the room the storage already has (the rest of a pooled block,
// or heap storage taken larger by an earlier append) before they take new
// storage; past the pooled sizes new storage is taken twice as large as the
// text was, so text built piece by piece costs amortised constant time per
// character. The release finds either kind from the length alone.
void String::AppendChar(char c) { Append(&c, 1); }

void String::Append(char const *text, uint32_t n)
{
    uint32_t length = GetLength();
    // Keeps length + n + 1 from wrapping around in 32 bits. A text that would not fit is dropped
    // as a whole and the string stays as it was.
    if (n == 0 || n > 0xFFFFFFFE - length - 1)
        return;
    uint32_t const field = length + n + 1;
    // After a Release the capacity is 0, so the first append takes new storage.
    if (field <= iCapacity) {
        if (n == 1)
            pBuffer[length] = *text;
        else
            memmove(pBuffer + length, text, n);
        pBuffer[length + n] = '\0';
        iLength = field;
        return;
    }
    uint32_t request = field;
    // Doubling applies just when it gives more than is needed. Above the pooled sizes, a length
    // field of 5000 that grows by 1 requests 10000 bytes, while one that grows by 7000 requests
    // exactly 12000. The test against 0x7FFFFFFF keeps the doubled value within 32 bits.
    if (field > StringManager::kMaxPooledSize && iLength <= 0x7FFFFFFF && iLength * 2 > field)
        request = iLength * 2;
    char *storage = GetStorage(request);
    // Unlike Assign, a failed append leaves the existing text in place.
    if (storage == nullptr)
        return;
    // Both copies are done while the old block is still held, so a string can be appended to
    // itself.
    if (length > 0)
        memcpy(storage, pBuffer, length);
    memcpy(storage + length, text, n);
    storage[length + n] = '\0';
    Adopt(storage, field, request);
}

// ---------------------------------------------------------------- construction

// Every constructor that may leave the string without storage still makes
// sure the string manager exists first, so that the manager outlives every
// string, static ones included.
String::String() { StringManager::GetInstance(); }

String::String(char const *text)
{
    StringManager::GetInstance();
    if (text != nullptr)
        Assign(text, uint32_t(strlen(text)));
}

// An empty source arrives as length 0, for which Assign does not touch the pointer.
String::String(String const &other) { Assign(other.pBuffer, other.GetLength()); }

String::String(int value)
{
    char text[kNumberTextSize];
    _ITOA(value, text, 10);
    Assign(text, uint32_t(strlen(text)));
}

// A base outside 2 to 16 gives an empty string, because _UITOA then writes nothing but the
// terminator.
String::String(unsigned int value, unsigned char base)
{
    char text[kNumberTextSize];
    _UITOA(value, text, base);
    Assign(text, uint32_t(strlen(text)));
}

String::String(float value)
{
    char text[kFloatTextSize];
    // The format gives six decimals, so 1.5 becomes "1.500000" in the C locale.
    int n = snprintf(text, sizeof(text), "%f", double(value));
    Assign(text, n > 0 ? uint32_t(n) : 0);
}

String::~String() { Release(); }

String &String::operator=(String const &other)
{
    if (&other != this)
        Assign(other.pBuffer, other.GetLength());
    return *this;
}

String &String::operator=(char const *text)
{
    // Null empties the string. The text may be a part of this string's own buffer, as its length
    // is measured before Assign changes anything.
    Assign(text, text != nullptr ? uint32_t(strlen(text)) : 0);
    return *this;
}

String &String::operator=(char c)
{
    Release();
    return *this += c;
}

void String::Empty() { Release(); }

// ---------------------------------------------------------------- editing

String &String::operator+=(String const &other)
{
    Append(other.pBuffer, other.GetLength());
    return *this;
}

String &String::operator+=(char const *text) { return AddData(text); }

String &String::AddData(char const *text)
{
    if (text != nullptr)
        Append(text, uint32_t(strlen(text)));
    return *this;
}

String &String::AddData(uint32_t n, char const *src)
{
    // A source that starts with a terminator adds nothing, whatever n says. Otherwise exactly n
    // bytes are copied with no stop at a terminator, so the caller must provide that many.
    if (src != nullptr && src[0] != '\0')
        Append(src, n);
    return *this;
}

// Each thread formats in its own area, and a longer text is cut at the
// area's size instead of running past it.
String &String::Format(char const *format, ...)
{
    thread_local char aFormatArea[kFormatAreaSize];
    if (format == nullptr) {
        Empty();
        return *this;
    }
    va_list args;
    va_start(args, format);
    // The arguments may point into this string, whose text stays untouched until Assign copies the
    // finished result.
    int n = vsnprintf(aFormatArea, sizeof(aFormatArea), format, args);
    va_end(args);
    // A formatting error is negative and empties the string. For a text that does not fit,
    // vsnprintf returns the length it would have had, so the count is cut to the area's size less
    // the terminator.
    if (n < 0)
        n = 0;
    Assign(aFormatArea, n < int(kFormatAreaSize) ? uint32_t(n) : kFormatAreaSize - 1);
    return *this;
}

// A position past the end inserts at the end.
String &String::InsertData(String const &text, uint32_t pos)
{
    uint32_t n = text.GetLength();
    if (n == 0)
        return *this;
    if (IsEmpty()) {
        if (&text != this)
            Assign(text.pBuffer, n);
        return *this;
    }
    uint32_t length = GetLength();
    if (pos > length)
        pos = length;
    // The new text is put together in a separate block from head, insertion and tail, so text may
    // be this very string. If storage fails, nothing is inserted.
    char *storage = GetStorage(length + n + 1);
    if (storage == nullptr)
        return *this;
    memcpy(storage, pBuffer, pos);
    memcpy(storage + pos, text.pBuffer, n);
    // The extra byte brings the terminator along. Inserting "cd" at 2 in "abef" copies 2, then 2,
    // then 3 bytes.
    memcpy(storage + pos + n, pBuffer + pos, length - pos + 1);
    Adopt(storage, length + n + 1, length + n + 1);
    return *this;
}

// The range is clamped to the text; removing everything leaves length 1.
String &String::RemoveData(uint32_t pos, uint32_t count)
{
    uint32_t length = GetLength();
    if (pos >= length || count == 0)
        return *this;
    // Comparing with length - pos avoids the sum pos + count, which could wrap for a very large
    // count.
    if (count > length - pos)
        count = length - pos;
    char *storage = GetStorage(iLength - count);
    if (storage == nullptr)
        return *this;
    memcpy(storage, pBuffer, pos);
    // With pos 2 and count 3, "abcdef" needs 7 - 3 = 4 bytes: "ab" first, then "f" and the
    // terminator.
    memcpy(storage + pos, pBuffer + pos + count, length - pos - count + 1);
    Adopt(storage, iLength - count, iLength - count);
    return *this;
}

String &String::Replace(char from, char to)
{
    // The length does not change, so the edit happens in place and the loop never reaches the
    // terminator.
    for (uint32_t i = 0; i < GetLength(); ++i) {
        if (pBuffer[i] == from)
            pBuffer[i] = to;
    }
    return *this;
}

// Matches are case-sensitive. A whole-word match whose neighbour is a word
// character is skipped as a whole; after a partial match the scan resumes at
// the next character, so overlapping beginnings ("aab" in "aaab") are found.
String &String::Replace(String const &what, String const &with, bool wholeWord, String const &wordChars)
{
    uint32_t whatLength = what.GetLength();
    uint32_t length = GetLength();
    if (whatLength == 0 || whatLength > length)
        return *this;

    // Gives the next accepted match at or after pos, or kDefaultEnd if there is none. The text
    // must not change between the two passes below, because both rely on finding the same
    // positions.
    auto nextMatch = [&](uint32_t pos) -> uint32_t {
        while (pos + whatLength <= length) {
            if (memcmp(pBuffer + pos, what.pBuffer, whatLength) != 0) {
                ++pos;
                continue;
            }
            bool wordBefore =
                pos > 0 && IsAmong(pBuffer[pos - 1], wordChars.GetBuffer(), wordChars.GetLength());
            // For a match at the very end this reads the terminator, so no bounds check is needed.
            bool wordAfter = IsAmong(pBuffer[pos + whatLength], wordChars.GetBuffer(), wordChars.GetLength());
            if (!wholeWord || (!wordBefore && !wordAfter))
                return pos;
            pos += whatLength;
        }
        return kDefaultEnd;
    };

    // The first pass only measures. Replacing "-" by "--" in "a-b-c" goes from 5 to 6 to 7, so 8
    // bytes are requested. The sum is kept in 64 bits so that a result too long for the 32-bit
    // length field is noticed and the text left unchanged.
    uint64_t resultLength = length;
    uint32_t matches = 0;
    for (uint32_t pos = nextMatch(0); pos != kDefaultEnd; pos = nextMatch(pos + whatLength)) {
        resultLength = resultLength - whatLength + with.GetLength();
        // The length alone cannot tell whether anything matched, since a replacement of equal size
        // leaves it the same.
        ++matches;
    }
    if (matches == 0 || resultLength >= 0xFFFFFFFF)
        return *this;
    if (resultLength == 0) {
        Release();
        return *this;
    }

    char *storage = GetStorage(uint32_t(resultLength) + 1);
    if (storage == nullptr)
        return *this;
    // The second pass fills the new block: for each match it copies the untouched stretch since
    // the last one, then the replacement. Here copied is the index in the old text up to which
    // everything has been dealt with. Since the old block is only read, what and with may be this
    // string.
    char *out = storage;
    uint32_t copied = 0;
    for (uint32_t pos = nextMatch(0); pos != kDefaultEnd; pos = nextMatch(pos + whatLength)) {
        memcpy(out, pBuffer + copied, pos - copied);
        out += pos - copied;
        memcpy(out, with.GetBuffer(), with.GetLength());
        out += with.GetLength();
        copied = pos + whatLength;
    }
    // Carries over the rest after the last match together with the terminator.
    memcpy(out, pBuffer + copied, length - copied + 1);
    Adopt(storage, uint32_t(resultLength) + 1, uint32_t(resultLength) + 1);
    return *this;
}

String &String::Reverse()
{
    uint32_t length = GetLength();
    // Swaps pairs from both ends inwards. With an odd length the middle character stays: "abcde"
    // swaps 0 with 4 and 1 with 3.
    for (uint32_t i = 0; i < length / 2; ++i) {
        char c = pBuffer[i];
        pBuffer[i] = pBuffer[length - 1 - i];
        pBuffer[length - 1 - i] = c;
    }
    return *this;
}

String &String::ToUpper()
{
    for (uint32_t i = 0; i < GetLength(); ++i)
        pBuffer[i] = Upper(pBuffer[i]);
    return *this;
}

String &String::ToLower()
{
    for (uint32_t i = 0; i < GetLength(); ++i)
        pBuffer[i] = char(tolower(static_cast<unsigned char>(pBuffer[i])));
    return *this;
}

String &String::TrimRight(char const *set)
{
    if (set == nullptr || set[0] == '\0' || IsEmpty())
        return *this;
    uint32_t n = GetLength();
    while (n > 0 && IsInSet(pBuffer[n - 1], set, true) && pBuffer[n - 1] != '\0')
        --n;
    // Assign receives this string's own block with a shorter length, which it allows. Trimming
    // away everything gives up the storage.
    if (n != GetLength())
        Assign(pBuffer, n);
    return *this;
}

String &String::TrimLeft(char const *set)
{
    if (set == nullptr || set[0] == '\0' || IsEmpty())
        return *this;
    uint32_t length = GetLength();
    uint32_t k = 0;
    while (k < length && IsInSet(pBuffer[k], set, true) && pBuffer[k] != '\0')
        ++k;
    // The source starts inside this string's own block, so this depends on Assign copying before
    // it releases. An unchanged text skips the copy.
    if (k > 0)
        Assign(pBuffer + k, length - k);
    return *this;
}

// Only visible characters can be set: the terminator and anything past it
// are refused.
String &String::SetAt(uint32_t i, char c)
{
    if (i < GetLength())
        pBuffer[i] = c;
    return *this;
}

// ---------------------------------------------------------------- extraction

// Counts past the end are clamped to the text.
String String::Left(uint32_t n) const
{
    String result;
    uint32_t length = GetLength();
    result.Assign(pBuffer, n < length ? n : length);
    return result;
}

String String::Right(uint32_t n) const
{
    String result;
    uint32_t length = GetLength();
    // Without this limit, length - n would wrap below zero for a count longer than the text.
    n = n < length ? n : length;
    result.Assign(pBuffer + length - n, n);
    return result;
}

String String::Mid(uint32_t pos, uint32_t n) const
{
    String result;
    uint32_t length = GetLength();
    // A position at or past the end gives an empty string. The count is compared with length - pos
    // so that pos + n is never formed; passing the full length thus takes the rest of the text.
    if (pos < length)
        result.Assign(pBuffer + pos, n < length - pos ? n : length - pos);
    return result;
}

// ---------------------------------------------------------------- comparison

bool String::operator==(String const &other) const
{
    // Differing length fields settle the answer without reading any text, and two strings without
    // storage are equal without a call to memcmp.
    return iLength == other.iLength && (iLength == 0 || memcmp(pBuffer, other.pBuffer, iLength) == 0);
}

bool String::operator==(char const *text) const
{
    // An empty string equals both null and "".
    if (IsEmpty())
        return text == nullptr || text[0] == '\0';
    return text != nullptr && strlen(text) == GetLength() && memcmp(pBuffer, text, GetLength()) == 0;
}

// Case-insensitive order compares upper-cased characters as signed bytes,
// so bytes from 0x80 up sort before ASCII there, and after it otherwise.
int String::Compare(String const &other, bool caseSensitive) const
{
    if (caseSensitive) {
        // strcmp compares unsigned bytes and stops at the first zero byte, whereas the
        // case-insensitive branch goes by the stored lengths.
        int result = strcmp(GetBuffer(), other.GetBuffer());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    uint32_t length = GetLength(), otherLength = other.GetLength();
    uint32_t shorter = length < otherLength ? length : otherLength;
    for (uint32_t i = 0; i < shorter; ++i) {
        auto a = static_cast<signed char>(Upper(pBuffer[i]));
        auto b = static_cast<signed char>(Upper(other.pBuffer[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter sorts first: "ab" before "ABC".
    if (length != otherLength)
        return length < otherLength ? -1 : 1;
    return 0;
}

// The order of sorted string tables: shorter first, then bytewise.
int String::CompareFast(String const &other) const
{
    // Length decides before content, so "b" sorts before "aa". A table searched with this order
    // must also be sorted with it, not with Compare.
    if (iLength != other.iLength)
        return iLength < other.iLength ? -1 : 1;
    return CompareBytes(pBuffer, other.pBuffer, iLength);
}

bool String::BeginsBy(String const &prefix) const
{
    return StringAlgorithms::BeginsBy(pBuffer, iLength, prefix.pBuffer, prefix.GetLength());
}

bool String::EndsBy(String const &suffix) const
{
    uint32_t n = suffix.GetLength();
    if (n == 0)
        return true;
    // The length test comes first, as the start of the comparison would otherwise lie before the
    // buffer.
    return n <= GetLength() && memcmp(pBuffer + GetLength() - n, suffix.pBuffer, n) == 0;
}

bool String::Contains(char c) const { return IsAmong(c, pBuffer, GetLength()); }

bool String::Contains(String const &text) const
{
    if (text.IsEmpty())
        return true;
    // Of two texts equally long, one can contain the other only by being equal, so strstr is left
    // for the case where this text is longer.
    if (iLength == text.iLength)
        return *this == text;
    return iLength > text.iLength && strstr(pBuffer, text.pBuffer) != nullptr;
}

bool String::ContainsOnly(char const *set) const
{
    // An empty text passes whatever the set is, even a null one.
    if (IsEmpty())
        return true;
    if (set == nullptr || set[0] == '\0')
        return false;
    for (uint32_t i = 0; i < GetLength(); ++i) {
        // strchr also finds the terminator of the set, so without the separate test a zero byte
        // inside the text would count as allowed.
        if (pBuffer[i] == '\0' || strchr(set, pBuffer[i]) == nullptr)
            return false;
    }
    return true;
}

// Both scans include the terminator, so searching for '\0' finds it.
int String::FindFirst(char c) const
{
    for (uint32_t i = 0; i < iLength; ++i) {
        if (pBuffer[i] == c)
            return int(i);
    }
    return -1;
}

int String::FindLast(char c) const
{
    for (uint32_t i = iLength; i-- > 0;) {
        if (pBuffer[i] == c)
            return int(i);
    }
    return -1;
}

int String::FindFirst(char const *text, uint32_t start, uint32_t end, bool caseSensitive,
                      bool wholeWord) const
{
    return StringAlgorithms::FindFirst(pBuffer, iLength, text, start, end, caseSensitive, wholeWord);
}

int String::FindLast(char const *text, uint32_t start, uint32_t end, bool caseSensitive, bool wholeWord) const
{
    return StringAlgorithms::FindLast(pBuffer, iLength, text, start, end, caseSensitive, wholeWord);
}

// The end is exclusive.
int String::FindFirstOf(char const *set, uint32_t start, uint32_t end, bool caseSensitive) const
{
    if (set == nullptr || set[0] == '\0' || IsEmpty() || start >= iLength)
        return -1;
    // This also turns the default end into the length, which leaves the terminator out of the
    // scan.
    if (end >= iLength)
        end = GetLength();
    for (uint32_t i = start; i < end; ++i) {
        if (IsInSet(pBuffer[i], set, caseSensitive))
            return int(i);
    }
    return -1;
}

// The end is inclusive: by default the last character.
int String::FindLastOf(char const *set, uint32_t start, uint32_t end, bool caseSensitive) const
{
    if (set == nullptr || set[0] == '\0' || IsEmpty() || start >= iLength)
        return -1;
    if (end >= iLength)
        end = GetLength() - 1;
    // Checked after the end has been cut back, since that may move it before start.
    if (end < start)
        return -1;
    // Starting one past the inclusive end and decrementing in the test visits end itself first and
    // start last. For "/" in "a/b/c" the scan goes from 4 to 3 and returns 3.
    for (uint32_t i = end + 1; i-- > start;) {
        if (IsInSet(pBuffer[i], set, caseSensitive))
            return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------- paths

bool String::SplitAfterLastSlash(String &folder, String &name, bool withoutSlash) const
{
    int slash = FindLast('/');
    if (slash < 0)
        return false;
    // Both parts are taken before either output is written, because folder or name may be this
    // string. "data/tex/a.png" has its last slash at 8, giving "data/tex/", or "data/tex" without
    // the slash, and "a.png". With no slash both outputs keep their former contents.
    String folderPart = Left(withoutSlash ? uint32_t(slash) : uint32_t(slash) + 1);
    String namePart = Mid(uint32_t(slash) + 1, GetLength());
    folder = folderPart;
    name = namePart;
    return true;
}

String String::TrimAfterLastSlash(bool withoutSlash, bool emptyIfNone) const
{
    int slash = FindLast('/');
    if (slash < 0)
        return emptyIfNone ? String() : *this;
    // When the only slash is the first character and is to be left off, the result is empty.
    return Left(withoutSlash ? uint32_t(slash) : uint32_t(slash) + 1);
}

// The first parameter has no effect: the slash is not part of the result in either case.
String String::TrimBeforeLastSlash(bool, bool emptyIfNone) const
{
    int slash = FindLast('/');
    if (slash < 0)
        return emptyIfNone ? String() : *this;
    return Mid(uint32_t(slash) + 1, GetLength());
}

// ---------------------------------------------------------------- numbers

// Decimal digits, or "0x" and upper-case hexadecimal digits; a leading "-"
// is allowed and arrives as the two's complement.
bool String::IsInt(unsigned int *value) const
{
    if (IsEmpty())
        return false;
    uint32_t length = GetLength();
    // The prefix needs at least one character after it. A bare "0x" is handled as decimal and
    // refused at the 'x'.
    bool hexadecimal = length > 2 && pBuffer[0] == '0' && pBuffer[1] == 'x';
    uint32_t start = hexadecimal ? 2 : 0;
    if (pBuffer[0] == '-')
        start = 1;
    for (uint32_t i = start; i < length; ++i) {
        char c = pBuffer[i];
        if (!IsDigit(c) && !(hexadecimal && c >= 'A' && c <= 'F'))
            return false;
    }
    // For "-5" strtoul gives the negated value, which arrives as 4294967291 in 32 bits.
    if (value != nullptr)
        *value = static_cast<unsigned int>(strtoul(pBuffer, nullptr, hexadecimal ? 16 : 10));
    return true;
}

bool String::IsUint(unsigned int *value) const
{
    if (IsEmpty())
        return false;
    uint32_t length = GetLength();
    bool hexadecimal = length > 2 && pBuffer[0] == '0' && pBuffer[1] == 'x';
    // No sign is accepted here, but hexadecimal digits may be of either case: "0x1f" gives 31,
    // while IsInt refuses it.
    for (uint32_t i = hexadecimal ? 2 : 0; i < length; ++i) {
        char c = pBuffer[i];
        if (!IsDigit(c) && !(hexadecimal && isxdigit(static_cast<unsigned char>(c))))
            return false;
    }
    if (value != nullptr)
        *value = static_cast<unsigned int>(strtoul(pBuffer, nullptr, hexadecimal ? 16 : 10));
    return true;
}

bool String::IsFloat(float *value) const
{
    if (IsEmpty())
        return false;
    if (value != nullptr)
        return ParseFloat(pBuffer, GetLength(), true, value);
    for (uint32_t i = 0; i < GetLength(); ++i) {
        if (pBuffer[i] == '\0' || strchr("+-.Ee0123456789", pBuffer[i]) == nullptr)
            return false;
    }
    return true;
}

// Accumulates in single precision. "+" is ignored anywhere; "-" marks the
// number (before any non-zero digit) or the exponent negative.
bool String::ParseFloat(char const *text, uint32_t length, bool strict, float *value)
{
    // The output is cleared before any check, so a failed parse leaves 0 in it unless value is
    // null.
    if (value != nullptr)
        *value = 0.0f;
    if (text == nullptr || length == 0)
        return false;
    uint32_t i = 0;
    // Outside strict mode leading blanks and control characters from tab to carriage return are
    // skipped, and the number ends at the first foreign character: "3.5px" gives 3.5.
    if (!strict) {
        while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
    }
    float v = 0.0f, scale = 10.0f;
    bool fraction = false, exponent = false, negative = false, negativeExponent = false;
    int e = 0;
    for (; i < length; ++i) {
        char c = text[i];
        if (c == '+')
            continue;
        if (c == '-') {
            if (exponent)
                negativeExponent = true;
            else if (v != 0.0f)
                return false;
            else
                negative = true;
        } else if (c == '.') {
            fraction = true;
            // Each fraction digit first multiplies scale by 0.1, so it has to start at 1. "12.5"
            // reaches 12, then adds 5 times 0.1.
            scale = 1.0f;
        } else if (c == 'E' || c == 'e') {
            exponent = true;
            e = e * 10 < kMaxExponent ? e * 10 : kMaxExponent;
            scale = 1.0f;
        } else if (IsDigit(c)) {
            int d = c - '0';
            if (exponent) {
                // Capping at kMaxExponent after each digit keeps a long row of exponent digits
                // from overflowing the int.
                e = e * 10 + d < kMaxExponent ? e * 10 + d : kMaxExponent;
            } else if (fraction) {
                scale *= 0.1f;
                v += float(d) * scale;
            } else {
                v = v * 10.0f + float(d);
            }
        } else if (strict) {
            return false;
        } else {
            break;
        }
    }
    // The exponent is applied once, after all digits are read: "1e-2" has v at 1 and e at 2, and
    // is multiplied by 10 to the power -2.
    if (exponent)
        v *= powf(10.0f, float(negativeExponent ? -e : e));
    if (negative)
        v = -v;
    if (value != nullptr)
        *value = v;
    return true;
}

bool String::IsBoolean(bool *value) const
{
    // Only the exact lower-case words are recognised; for anything else value is left untouched.
    bool isTrue = *this == "true";
    if (!isTrue && !(*this == "false"))
        return false;
    if (value != nullptr)
        *value = isTrue;
    return true;
}

} // namespace Tovarin::EngineCore

using Tovarin::EngineCore::WriteDigits;

// The caller's buffer must hold the longest result, up to 33 bytes in base 2. An unsupported base
// leaves an empty text, which the first store takes care of.
extern "C" char *_ITOA(int value, char *buffer, int base)
{
    buffer[0] = '\0';
    if (Tovarin::EngineCore::IsValidBase(base))
        WriteDigits(value, base, value < 0 && base == 10, buffer);
    return buffer;
}

extern "C" char *_UITOA(unsigned int value, char *buffer, int base)
{
    buffer[0] = '\0';
    // Takes the unsigned form of WriteDigits, so values above 2147483647 print as they are, and no
    // sign is written.
    if (Tovarin::EngineCore::IsValidBase(base))
        WriteDigits(value, base, false, buffer);
    return buffer;
}
