#pragma once

// The binary interface between the player and its native plug-ins. Both
// sides compile this same header, so it includes nothing of the engine:
// layouts, sizes and virtual slot orders below are shared by separately
// built libraries and must not change.
//
// Each side supplies its own string pool: the static members of AIVariable
// declared under "String pool" are defined once per side (the player's pool
// is in KVRXStringPool.cpp). Everything else is defined here.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KVRX {

class AIVariable;
class AIEngineAPI;
class AIPackage;
class AudioBackend;

// An engine function as a plug-in calls it, or a plug-in function as the
// engine calls it: argument count, arguments, results; returns the number
// of results written.
using AICallback = int (*)(int argumentCount, AIVariable const *arguments, AIVariable *results);

// The script value that crosses the boundary: a type byte and a
// pointer-sized value word. Strings point to text the variable does not own
// (it lives in a string pool or in the caller's storage); a handle from the
// engine is a temporary handle number, not an address.
class AIVariable
{
public:
    enum Type : unsigned char
    {
        eTypeNil = 0,
        eTypeNumber = 1,
        eTypeString = 2,
        eTypeBoolean = 3,
        eTypeHandle = 0x80,
    };

    // Bytes taken from the pool by a number's text.
    static constexpr unsigned int kNumberTextSize = 32;

    AIVariable() { SetType(eTypeNil); }
    AIVariable(signed char v) { SetNumberValue(float(v)); }
    AIVariable(unsigned char v) { SetNumberValue(float(v)); }
    AIVariable(short v) { SetNumberValue(float(v)); }
    AIVariable(unsigned short v) { SetNumberValue(float(v)); }
    AIVariable(int v) { SetNumberValue(float(v)); }
    AIVariable(unsigned int v) { SetNumberValue(float(v)); }
    AIVariable(float v) { SetNumberValue(v); }
    AIVariable(bool v) { SetBooleanValue(v); }
    AIVariable(char const *v) { SetStringValue(v); }
    AIVariable(void *v) { SetHandleValue(v); }
    AIVariable(AIVariable const &other) : iType(other.iType), uValue(other.uValue) {}

    AIVariable &operator=(AIVariable const &other)
    {
        iType = other.iType;
        uValue = other.uValue;
        return *this;
    }
    AIVariable &operator=(signed char v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(unsigned char v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(short v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(unsigned short v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(int v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(unsigned int v) { return SetNumberValue(float(v)), *this; }
    AIVariable &operator=(float v) { return SetNumberValue(v), *this; }
    AIVariable &operator=(bool v) { return SetBooleanValue(v), *this; }
    AIVariable &operator=(char const *v) { return SetStringValue(v), *this; }
    AIVariable &operator=(void *v) { return SetHandleValue(v), *this; }

    // Type.
    unsigned char GetType() const { return iType; }
    bool CheckType(unsigned char type) const { return iType == type; }
    bool IsNil() const { return iType == eTypeNil; }
    bool IsNumber() const { return iType == eTypeNumber; }
    bool IsString() const { return iType == eTypeString; }
    bool IsBoolean() const { return iType == eTypeBoolean; }
    bool IsHandle() const { return iType == eTypeHandle; }

    // Setters: the whole value word is cleared first, so that variables of
    // one type and value have identical bytes.
    void SetNil() { SetType(eTypeNil); }
    void SetNumberValue(float v)
    {
        SetType(eTypeNumber);
        uValue.fNumber = v;
    }
    void SetStringValue(char const *v)
    {
        SetType(eTypeString);
        uValue.pString = v;
    }
    void SetBooleanValue(bool v)
    {
        SetType(eTypeBoolean);
        uValue.bBoolean = v ? 1 : 0;
    }
    void SetHandleValue(void *v)
    {
        SetType(eTypeHandle);
        uValue.pHandle = v;
    }

    // Values. A number's text and a concatenation take room in the pool.
    float GetNumberValue() const;
    char const *GetStringValue() const;
    bool GetBooleanValue() const { return iType == eTypeBoolean ? uValue.bBoolean != 0 : iType != eTypeNil; }
    void *GetHandleValue() const { return iType == eTypeHandle ? uValue.pHandle : nullptr; }
    bool CanConvertToNumber() const;
    bool CanConvertToString() const { return iType == eTypeString || iType == eTypeNumber; }

    // Conversions never fail: text that does not read as a number and the
    // non-numeric types count as 0.
    operator float() const { return GetNumberValue(); }
    operator int() const { return TruncateToInt(GetNumberValue()); }
    operator short() const { return static_cast<short>(TruncateToInt(GetNumberValue())); }
    operator signed char() const { return static_cast<signed char>(TruncateToInt(GetNumberValue())); }
    operator unsigned char() const { return static_cast<unsigned char>(TruncateToInt(GetNumberValue())); }
    operator unsigned short() const { return static_cast<unsigned short>(TruncateToInt(GetNumberValue())); }
    operator unsigned int() const { return static_cast<unsigned int>(TruncateToInt64(GetNumberValue())); }
    operator bool() const { return GetBooleanValue(); }
    bool operator!() const { return iType == eTypeBoolean ? uValue.bBoolean == 0 : iType == eTypeNil; }

    // Arithmetic works on the number values in single precision and always
    // gives a number; "+" never concatenates.
    AIVariable operator+(AIVariable const &v) const
    {
        return AIVariable(GetNumberValue() + v.GetNumberValue());
    }
    AIVariable operator-(AIVariable const &v) const
    {
        return AIVariable(GetNumberValue() - v.GetNumberValue());
    }
    AIVariable operator*(AIVariable const &v) const
    {
        return AIVariable(GetNumberValue() * v.GetNumberValue());
    }
    AIVariable operator/(AIVariable const &v) const
    {
        return AIVariable(GetNumberValue() / v.GetNumberValue());
    }
    AIVariable operator+() const { return *this; }
    AIVariable operator-() const { return AIVariable(-GetNumberValue()); }
    AIVariable &operator+=(AIVariable const &v) { return *this = *this + v; }
    AIVariable &operator-=(AIVariable const &v) { return *this = *this - v; }
    AIVariable &operator*=(AIVariable const &v) { return *this = *this * v; }
    AIVariable &operator/=(AIVariable const &v) { return *this = *this / v; }

    // Equality: different types differ; strings compare their text; the
    // other types compare their value bits (0.0 and -0.0 differ).
    bool operator==(AIVariable const &v) const;
    bool operator!=(AIVariable const &v) const { return !(*this == v); }
    bool operator==(bool v) const { return iType == eTypeBoolean && uValue.bBoolean == (v ? 1 : 0); }
    bool operator!=(bool v) const { return !(*this == v); }
    // A number compares its "%g" text; a null text counts as empty.
    bool operator==(char const *v) const;
    bool operator!=(char const *v) const { return !(*this == v); }
    bool operator<(AIVariable const &v) const { return GetNumberValue() < v.GetNumberValue(); }
    bool operator<=(AIVariable const &v) const { return GetNumberValue() <= v.GetNumberValue(); }
    bool operator>(AIVariable const &v) const { return GetNumberValue() > v.GetNumberValue(); }
    bool operator>=(AIVariable const &v) const { return GetNumberValue() >= v.GetNumberValue(); }

    // Concatenation of the string values; a number first becomes its text.
    AIVariable operator<<(AIVariable const &v) const { return Concat(*this, v); }
    static AIVariable Concat(AIVariable const &a, AIVariable const &b);

    // The same operators with each of the seven number types.
#define KVRX_AIVARIABLE_NUMBER_OPERATORS(T)                                                                  \
    AIVariable operator+(T v) const { return AIVariable(GetNumberValue() + float(v)); }                      \
    AIVariable operator-(T v) const { return AIVariable(GetNumberValue() - float(v)); }                      \
    AIVariable operator*(T v) const { return AIVariable(GetNumberValue() * float(v)); }                      \
    AIVariable operator/(T v) const { return AIVariable(GetNumberValue() / float(v)); }                      \
    AIVariable &operator+=(T v) { return *this = *this + v; }                                                \
    AIVariable &operator-=(T v) { return *this = *this - v; }                                                \
    AIVariable &operator*=(T v) { return *this = *this * v; }                                                \
    AIVariable &operator/=(T v) { return *this = *this / v; }                                                \
    bool operator==(T v) const { return iType == eTypeNumber && uValue.fNumber == float(v); }                \
    bool operator!=(T v) const { return !(*this == v); }                                                     \
    bool operator<(T v) const { return GetNumberValue() < float(v); }                                        \
    bool operator<=(T v) const { return GetNumberValue() <= float(v); }                                      \
    bool operator>(T v) const { return GetNumberValue() > float(v); }                                        \
    bool operator>=(T v) const { return GetNumberValue() >= float(v); }                                      \
    AIVariable operator<<(T v) const { return Concat(*this, AIVariable(float(v))); }

    KVRX_AIVARIABLE_NUMBER_OPERATORS(signed char)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(unsigned char)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(short)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(unsigned short)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(int)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(unsigned int)
    KVRX_AIVARIABLE_NUMBER_OPERATORS(float)
#undef KVRX_AIVARIABLE_NUMBER_OPERATORS

    // String pool: text handed across the boundary lives here until the
    // pool is reset (the player resets its pool when an outermost script
    // call begins). Only the thread that runs scripts uses it.
    static bool ResetStringPool(unsigned int size);
    static char *GetStringPoolBuffer(unsigned int size);
    static char *GetStringPoolBufferAndCopy(char const *text);
    static char *GetStringPoolBufferAndCopy(unsigned int size, char const *text);

    static char *pStringPool;
    static unsigned int iStringPoolSize;
    static unsigned int iStringPoolCursor;

private:
    void SetType(unsigned char type)
    {
        iType = type;
        uValue.pHandle = nullptr;
    }

    static bool StringToFloat(char const *text, float &out);
    static float StringToFloat(char const *text);
    static char const *FloatToString(float f);

    // Truncation toward zero; a value out of range (or NaN) gives the
    // lowest value, as the processor's own conversion does.
    static int TruncateToInt(float f)
    {
        return f > -2147483904.0f && f < 2147483648.0f ? static_cast<int>(f) : INT32_MIN;
    }
    static int64_t TruncateToInt64(float f)
    {
        return f > -9223373136366403584.0f && f < 9223372036854775808.0f ? static_cast<int64_t>(f)
                                                                         : INT64_MIN;
    }

    static void CheckLayout();

    unsigned char iType;
    unsigned char aReserved[7]; // never read or written
    union {
        float fNumber;
        char const *pString;
        unsigned char bBoolean;
        void *pHandle;
    } uValue;
};

// The engine's function table as a plug-in sees it: one callback member per
// engine API function, named package_function (hud_callAction, ...), in the
// order of script/plugin/KVRXAPIFunctions.inc. The engine fills an object
// through RegisterCallback with (id, callback) pairs; an object ignores ids
// it does not know, so a plug-in built against fewer functions keeps
// working. Members the engine never fills stay null.
class AIEngineAPI
{
public:
    // Every engine API function, those without an engine callback included.
    static constexpr unsigned int kFunctionCount = 1608;

    AIEngineAPI() = default;
    AIEngineAPI(AIEngineAPI const &) = default;
    AIEngineAPI &operator=(AIEngineAPI const &) = default;
    virtual ~AIEngineAPI() = default;

    virtual void RegisterCallback(unsigned int id, AICallback callback) = 0;

    // The constants of each script package (KVRX::animation, ...).
#include "script/plugin/KVRXPackageTypes.inc"

#define KVRX_API_FUNCTION(package, function, id) AICallback package##_##function = nullptr;
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION
};

#include "script/plugin/KVRXPackageObjects.inc"

// The process's current engine API object: the one last filled with the
// engine's callbacks on the player's side. Each side defines it once (the
// player's is in KVRXStringPool.cpp).
extern AIEngineAPI *__pKVRXEAPIMI;

// A function a plug-in package adds to scripts. Packages keep these in
// static tables.
struct AIFunction
{
    char const *pName;
    AICallback pCallback;
    char const *pResultsDescription;
    char const *pArgumentsDescription;
    char const *pDescription;
    void *pReserved;
};

// A constant a plug-in package adds to scripts (a number or a string).
struct AIConstant
{
    char const *pName;
    AIVariable vValue;
    char const *pDescription;
    void *pReserved;
};

// A script package of a plug-in.
class AIPackage
{
public:
    AIPackage() = default;
    AIPackage(AIPackage const &) = default;
    AIPackage &operator=(AIPackage const &) = default;
    virtual ~AIPackage() = default;

    virtual char const *GetName() = 0;
    virtual unsigned int GetFunctionCount() = 0;
    virtual unsigned int GetConstantCount() = 0;
    virtual AIFunction const *GetFunctionAt(unsigned int index) = 0;
    virtual AIConstant const *GetConstantAt(unsigned int index) = 0;
};

// The root object of a plug-in library. The library owns it; the engine
// never deletes it.
class Plugin
{
public:
    Plugin() = default;
    Plugin(Plugin const &) = default;
    Plugin &operator=(Plugin const &) = default;
    virtual ~Plugin() = default;

    virtual unsigned int GetSDKVersion() = 0;
    virtual void SetContentsDirectory(char const *directory) = 0;
    virtual AIEngineAPI *GetAIEngineAPI() = 0;
    virtual unsigned int GetAIPackageCount() = 0;
    virtual AIPackage *GetAIPackageAt(unsigned int index) = 0;
    virtual void SetJavaVM(void *) {}
    virtual void SetDirect3DDevice(void *) {}
    virtual void SetXAudio2(void *) {}
    virtual void OnEngineEvent(unsigned int, unsigned int, AIVariable const *) {}
    virtual void SetNaClModuleInstance(void *) {}
    virtual unsigned int GetAudioBackendCount() const { return 0; }
    virtual AudioBackend *GetAudioBackendAt(unsigned int) { return nullptr; }
};

// An audio back end a plug-in offers to the sound device. The device names
// it, initialises it when it becomes the active one and shuts it down when
// another takes its place; the fourth slot is the back end's own.
class AudioBackend
{
public:
    virtual ~AudioBackend() = default;
    virtual char const *GetName() = 0;
    virtual bool Initialize() = 0;
    virtual void Reserved() {}
    virtual void Shutdown() = 0;
};

// Base of the native companions of AI models.
class AIModel
{
public:
    AIModel() = default;
    AIModel(AIModel const &) = default;
    AIModel &operator=(AIModel const &) = default;
    virtual ~AIModel() = default;
};

// A native procedure of an AI model companion: two integers, the arguments
// and the results; returns a byte.
using AINativeProcedure = unsigned char (AIModel::*)(int, int, AIVariable const *, AIVariable *);

// Layout shared by both sides on a 64-bit build.
inline void AIVariable::CheckLayout()
{
    static_assert(sizeof(AIVariable) == 16, "AIVariable is a type byte and a pointer-sized value");
    static_assert(offsetof(AIVariable, iType) == 0);
    static_assert(offsetof(AIVariable, uValue) == 8);
    static_assert(sizeof(uValue) == sizeof(void *));
}
static_assert(sizeof(AIEngineAPI) == (1 + AIEngineAPI::kFunctionCount) * sizeof(void *),
              "AIEngineAPI is a virtual table and one callback per engine API function");
static_assert(sizeof(AIFunction) == 6 * sizeof(void *));
static_assert(offsetof(AIFunction, pCallback) == 8 && offsetof(AIFunction, pDescription) == 32);
static_assert(sizeof(AIConstant) == 40);
static_assert(offsetof(AIConstant, vValue) == 8 && offsetof(AIConstant, pDescription) == 24 &&
              offsetof(AIConstant, pReserved) == 32);

// Shared definitions.

inline bool AIVariable::StringToFloat(char const *text, float &out)
{
    if (text == nullptr)
        return false;
    // Only decimal numbers: hexadecimal ("0x1A"), "inf" and "nan" read as
    // no number, so a text gives the same value on every platform.
    char const *start = text;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    if (*start == '+' || *start == '-')
        ++start;
    if (!((*start >= '0' && *start <= '9') || *start == '.') ||
        (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')))
        return false;
    char *end = nullptr;
    double value = strtod(text, &end);
    if (end == text)
        return false;
    for (; *end != '\0'; ++end) {
        char c = *end;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return false;
    }
    out = static_cast<float>(value);
    return true;
}

inline float AIVariable::StringToFloat(char const *text)
{
    float value = 0.0f;
    return StringToFloat(text, value) ? value : 0.0f;
}

inline char const *AIVariable::FloatToString(float f)
{
    char *text = GetStringPoolBuffer(kNumberTextSize);
    if (text == nullptr)
        return "";
    snprintf(text, kNumberTextSize, "%g", double(f));
    return text;
}

inline float AIVariable::GetNumberValue() const
{
    if (iType == eTypeNumber)
        return uValue.fNumber;
    if (iType == eTypeString)
        return StringToFloat(uValue.pString);
    return 0.0f;
}

inline bool AIVariable::CanConvertToNumber() const
{
    if (iType == eTypeNumber)
        return true;
    float unused;
    return iType == eTypeString && StringToFloat(uValue.pString, unused);
}

inline char const *AIVariable::GetStringValue() const
{
    if (iType == eTypeString)
        return uValue.pString != nullptr ? uValue.pString : "";
    if (iType == eTypeNumber)
        return FloatToString(uValue.fNumber);
    return nullptr;
}

inline bool AIVariable::operator==(AIVariable const &v) const
{
    if (iType != v.iType)
        return false;
    switch (iType) {
    case eTypeNil:
        return true;
    case eTypeString:
        return strcmp(GetStringValue(), v.GetStringValue()) == 0;
    case eTypeNumber:
        return memcmp(&uValue.fNumber, &v.uValue.fNumber, sizeof(float)) == 0;
    case eTypeBoolean:
        return uValue.bBoolean == v.uValue.bBoolean;
    default:
        return uValue.pHandle == v.uValue.pHandle;
    }
}

inline bool AIVariable::operator==(char const *v) const
{
    if (iType != eTypeString && iType != eTypeNumber)
        return false;
    return strcmp(GetStringValue(), v != nullptr ? v : "") == 0;
}

inline AIVariable AIVariable::Concat(AIVariable const &a, AIVariable const &b)
{
    char const *first = a.GetStringValue();
    char const *second = b.GetStringValue();
    if (first == nullptr)
        return AIVariable(second != nullptr ? second : "");
    if (second == nullptr)
        return AIVariable(first);
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    size_t total = firstLength + secondLength + 1;
    char *joined = total <= UINT32_MAX ? GetStringPoolBuffer(static_cast<unsigned int>(total)) : nullptr;
    if (joined == nullptr)
        return AIVariable("");
    memcpy(joined, first, firstLength);
    memcpy(joined + firstLength, second, secondLength + 1);
    return AIVariable(joined);
}

inline char *AIVariable::GetStringPoolBufferAndCopy(char const *text)
{
    if (text == nullptr)
        return nullptr;
    size_t size = strlen(text) + 1;
    char *copy = size <= UINT32_MAX ? GetStringPoolBuffer(static_cast<unsigned int>(size)) : nullptr;
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

inline char *AIVariable::GetStringPoolBufferAndCopy(unsigned int size, char const *text)
{
    if (text == nullptr || size == 0)
        return nullptr;
    char *copy = GetStringPoolBuffer(size);
    if (copy != nullptr) {
        // Stops at the text's own terminator, so a size larger than the text
        // never reads past it.
        size_t length = strnlen(text, size - 1);
        memcpy(copy, text, length);
        copy[length] = '\0';
        copy[size - 1] = '\0';
    }
    return copy;
}

} // namespace KVRX
