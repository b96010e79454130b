#pragma once

#include "foundation/StringManager.h"

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

// Text searches shared by String and StaticString. A length field counts the
// terminating zero (0 for no text at all); positions are character indexes
// and -1 means not found.
class StringAlgorithms
{
public:
    static constexpr uint32_t kDefaultEnd = 0xFFFFFFFF;

    static int FindFirst(char const *chars, uint32_t lengthField, char const *text, uint32_t start,
                         uint32_t end, bool caseSensitive, bool wholeWord);
    static int FindLast(char const *chars, uint32_t lengthField, char const *text, uint32_t start,
                        uint32_t end, bool caseSensitive, bool wholeWord);
    static bool BeginsBy(char const *chars, uint32_t lengthField, char const *prefix, uint32_t prefixLength);
};

// The engine's owning text: 8-bit characters (no encoding enforced) in
// storage from the string manager's pools. The length field counts the
// terminating zero: 0 is the empty string without storage, and 1 is also
// empty (what an edit that removes every character leaves). Storage made on
// the main thread is given back on the main thread.
class String
{
public:
    static constexpr uint32_t kDefaultEnd = StringAlgorithms::kDefaultEnd;
    // Formatted texts are limited to this size, terminator included.
    static constexpr uint32_t kFormatAreaSize = 2048;

    String();
    String(char const *text);
    String(String const &other);
    explicit String(int value);
    // Digits in base 2 to 16, lower-case; other bases give the empty string.
    explicit String(unsigned int value, unsigned char base = 10);
    explicit String(float value);
    ~String();

    String &operator=(String const &other);
    String &operator=(char const *text);
    String &operator=(char c);
    void Empty();

    String &operator+=(String const &other);
    String &operator+=(char const *text);
    // Text is often built a character at a time: when the storage has room
    // left, the character goes in place here.
    // The fields are read once into locals: the character stores could
    // otherwise alias them and force reloads on every append.
    String &operator+=(char c)
    {
        uint32_t const length = iLength;
        char *const buffer = pBuffer;
        // 1 <= length < capacity as one comparison: a length of 0 wraps to
        // 2^32 - 1, and 2^32 is more than any capacity.
        if (uint64_t(length - 1) + 1 < iCapacity) {
            buffer[length - 1] = c;
            buffer[length] = '\0';
            iLength = length + 1;
            return *this;
        }
        AppendChar(c);
        return *this;
    }
    String &AddData(char const *text);
    String &AddData(uint32_t n, char const *src);
    String &Format(char const *format, ...) __attribute__((format(printf, 2, 3)));
    String &InsertData(String const &text, uint32_t pos);
    String &RemoveData(uint32_t pos, uint32_t count);
    String &Replace(char from, char to);
    String &Replace(String const &what, String const &with, bool wholeWord = false,
                    String const &wordChars = String());
    String &Reverse();
    String &ToUpper();
    String &ToLower();
    String &TrimRight(char const *set);
    String &TrimLeft(char const *set);
    String &SetAt(uint32_t i, char c);

    String Left(uint32_t n) const;
    String Right(uint32_t n) const;
    String Mid(uint32_t pos, uint32_t n) const;
    // Character i, or 0 past the terminator.
    char GetAt(uint32_t i) const { return i < iLength ? pBuffer[i] : '\0'; }

    bool operator==(String const &other) const;
    bool operator!=(String const &other) const { return !(*this == other); }
    bool operator==(char const *text) const;
    int Compare(String const &other, bool caseSensitive = true) const;
    int CompareFast(String const &other) const;
    bool BeginsBy(String const &prefix) const;
    bool EndsBy(String const &suffix) const;
    bool Contains(char c) const;
    bool Contains(String const &text) const;
    bool ContainsOnly(char const *set) const;
    int FindFirst(char c) const;
    int FindLast(char c) const;
    int FindFirst(char const *text, uint32_t start = 0, uint32_t end = kDefaultEnd, bool caseSensitive = true,
                  bool wholeWord = false) const;
    int FindLast(char const *text, uint32_t start = 0, uint32_t end = kDefaultEnd, bool caseSensitive = true,
                 bool wholeWord = false) const;
    int FindFirstOf(char const *set, uint32_t start = 0, uint32_t end = kDefaultEnd,
                    bool caseSensitive = true) const;
    int FindLastOf(char const *set, uint32_t start = 0, uint32_t end = kDefaultEnd,
                   bool caseSensitive = true) const;

    // Web and Unicode encodings (StringEncoding.cpp). All but UTF8Encode
    // change the string in place.
    String &HTMLEncode();
    String &HTMLDecode();
    String &URLEncode();
    String &URLDecode();
    String UTF8Encode(char const *escapeFormat) const;

    // Lua-style pattern search and "*" wildcard test (PatternMatcher.cpp).
    bool FindFirstMatching(char const *pattern, int &matchStart, int &matchEnd, uint32_t from,
                           uint32_t to) const;
    bool Match(char const *pattern, uint32_t start, bool caseSensitive) const;

    bool IsEmpty() const { return iLength < 2; }
    uint32_t GetLength() const { return iLength == 0 ? 0 : iLength - 1; }
    // Never null: "" when there is no storage.
    char const *GetBuffer() const { return iLength != 0 && pBuffer != nullptr ? pBuffer : ""; }

    bool SplitAfterLastSlash(String &folder, String &name, bool withoutSlash) const;
    String TrimAfterLastSlash(bool withoutSlash, bool emptyIfNone) const;
    String TrimBeforeLastSlash(bool unused, bool emptyIfNone) const;

    bool IsInt(unsigned int *value = nullptr) const;
    bool IsUint(unsigned int *value = nullptr) const;
    bool IsFloat(float *value = nullptr) const;
    static bool ParseFloat(char const *text, uint32_t length, bool strict, float *value);
    bool IsBoolean(bool *value = nullptr) const;

private:
    static char *GetStorage(uint32_t length);
    void Release();
    void Adopt(char *storage, uint32_t length, uint32_t requested);
    void Assign(char const *text, uint32_t n);
    void Append(char const *text, uint32_t n);
    // Out of line, so that the character's address is taken only here and
    // appends that fit keep it in a register.
    void AppendChar(char c);

    uint32_t iLength = 0;
    // Bytes usable at pBuffer (0 without storage), as the string manager
    // reported when the storage was taken: appends look here instead of
    // asking the manager each time. It sits in what would be padding.
    uint32_t iCapacity = 0;
    char *pBuffer = nullptr;
};

// Concatenation into a new string.
inline String operator+(String text, String const &more)
{
    text += more;
    return text;
}

inline String operator+(String text, char const *more)
{
    text += more;
    return text;
}

// A view of text that lives elsewhere (literals, buffers); owns nothing.
class ConstString
{
public:
    ConstString(char const *text, uint32_t length) : iLength(length), pBuffer(text) {}
    ConstString(char const *text) : iLength(text != nullptr ? uint32_t(strlen(text)) + 1 : 0), pBuffer(text)
    {
    }

    char const *GetBuffer() const { return pBuffer; }
    uint32_t GetLength() const { return iLength == 0 ? 0 : iLength - 1; }
    bool IsEmpty() const { return iLength < 2; }
    char GetAt(uint32_t i) const { return i < iLength && pBuffer != nullptr ? pBuffer[i] : '\0'; }

private:
    ConstString() = default;

    uint32_t iLength = 0;
    char const *pBuffer = nullptr;
};

// Fixed-capacity text held inside the object; nothing is allocated. Text
// that does not fit is refused, never cut or written past the capacity.
template <uint32_t Capacity, unsigned char Category = 0> class StaticString
{
    static_assert(Capacity >= 1, "a static string needs room for its terminator");

public:
    static constexpr uint32_t kDefaultEnd = StringAlgorithms::kDefaultEnd;

    StaticString() { Empty(); }
    // Text of Capacity characters or more gives the empty value.
    StaticString(char const *text)
    {
        Empty();
        *this = text;
    }
    StaticString(StaticString const &other) { *this = other; }

    void Empty()
    {
        iLength = 1;
        aBuffer[0] = '\0';
    }

    // Text that does not fit leaves the value unchanged.
    StaticString &operator=(char const *text)
    {
        size_t n = text != nullptr ? strlen(text) : 0;
        if (n == 0)
            Empty();
        else if (n < Capacity)
            CopyIn(text, uint32_t(n));
        return *this;
    }

    StaticString &operator=(StaticString const &other)
    {
        if (&other != this)
            CopyIn(other.aBuffer, other.iLength - 1);
        return *this;
    }

    StaticString &operator+=(char const *text)
    {
        return AddData(text != nullptr ? uint32_t(strlen(text)) : 0, text);
    }
    StaticString &operator+=(StaticString const &other) { return AddData(other.iLength - 1, other.aBuffer); }

    // Appends while the new length, terminator included, stays below the
    // capacity (one less than the other appends allow).
    StaticString &operator+=(char c)
    {
        if (iLength + 1 < Capacity) {
            aBuffer[iLength - 1] = c;
            aBuffer[iLength++] = '\0';
        }
        return *this;
    }

    // Nothing happens when the part is empty or would not fit.
    StaticString &AddData(uint32_t n, char const *src)
    {
        if (n == 0 || src == nullptr || src[0] == '\0' || n > Capacity - iLength)
            return *this;
        memmove(&aBuffer[iLength - 1], src, n);
        iLength += n;
        aBuffer[iLength - 1] = '\0';
        return *this;
    }

    bool BeginsBy(char const *prefix) const
    {
        return StringAlgorithms::BeginsBy(aBuffer, iLength, prefix,
                                          prefix != nullptr ? uint32_t(strlen(prefix)) : 0);
    }

    int FindFirst(char const *text, uint32_t start = 0, uint32_t end = kDefaultEnd, bool caseSensitive = true,
                  bool wholeWord = false) const
    {
        return StringAlgorithms::FindFirst(aBuffer, iLength, text, start, end, caseSensitive, wholeWord);
    }

    // The last n characters (all of them when n is larger).
    StaticString Right(uint32_t n) const
    {
        StaticString result;
        uint32_t length = GetLength();
        n = n < length ? n : length;
        if (n > 0)
            result.CopyIn(&aBuffer[length - n], n);
        return result;
    }

    char GetAt(uint32_t i) const { return i < iLength && i < Capacity ? aBuffer[i] : '\0'; }
    char const *GetBuffer() const { return aBuffer; }
    uint32_t GetLength() const { return iLength - 1; }
    bool IsEmpty() const { return iLength < 2; }

private:
    void CopyIn(char const *text, uint32_t n)
    {
        memmove(aBuffer, text, n);
        aBuffer[n] = '\0';
        iLength = n + 1;
    }

    uint32_t iLength;
    char aBuffer[Capacity];
};

} // namespace Tovarin::EngineCore

// Number-to-text in bases 2 to 16 (any other base gives ""). The buffer has
// room for 33 bytes (32 binary digits and the terminator).
extern "C" char *_ITOA(int value, char *buffer, int base);
extern "C" char *_UITOA(unsigned int value, char *buffer, int base);
