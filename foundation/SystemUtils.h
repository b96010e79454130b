#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Questions about the machine and the user: folders, fonts, language, local
// time, system version, device identity and hardware, the screen saver, the
// clipboard and the engine's build date. Static members only; answers that
// cost a look-up are kept for the run (looked up again while they are empty).
// Called from the window thread; the caches take no lock.
class SystemUtils
{
public:
    enum Language : uint32_t
    {
        kLanguageUnknown = 0,
        kLanguageAlbanian = 1,
        kLanguageArabic = 2,
        kLanguageIndonesian = 3,
        kLanguageBulgarian = 4,
        kLanguageCatalan = 5,
        kLanguageSimplifiedChinese = 6,
        kLanguageCzech = 7,
        kLanguageDanish = 8,
        kLanguageDutch = 9,
        kLanguageEnglish = 10,
        kLanguageFinnish = 11,
        kLanguageFrench = 12,
        kLanguageGerman = 13,
        kLanguageGreek = 14,
        kLanguageHebrew = 15,
        kLanguageHungarian = 16,
        kLanguageIcelandic = 17,
        kLanguageItalian = 18,
        kLanguageJapanese = 19,
        kLanguageKorean = 20,
        kLanguageNorwegian = 21,
        kLanguagePolish = 22,
        kLanguagePortuguese = 23,
        kLanguageRomansh = 24,
        kLanguageRomanian = 25,
        kLanguageRussian = 26,
        kLanguageSerboCroatian = 27,
        kLanguageSlovak = 28,
        kLanguageSpanish = 29,
        kLanguageSwedish = 30,
        kLanguageThai = 31,
        kLanguageTurkish = 32,
        kLanguageUrdu = 33,
        kLanguageTraditionalChinese = 34,
        kLanguageBrazilianPortuguese = 35,
        kLanguageBritishEnglish = 36,
    };

    // Year counted from 1900, month 0 to 11, day of week 0 = Sunday,
    // milliseconds always 0.
    struct LocalTime
    {
        uint16_t iYear = 0;
        uint16_t iMonth = 0;
        uint16_t iDayOfWeek = 0;
        uint16_t iDay = 0;
        uint16_t iHour = 0;
        uint16_t iMinute = 0;
        uint16_t iSecond = 0;
        uint16_t iMillisecond = 0;
    };

    static constexpr uint32_t kFolderSize = 512;
    static constexpr uint32_t kTextSize = 256;
    static constexpr uint32_t kBuildStringLength = 15;

    static bool Init();
    static void Shutdown();

    // Folder getters: true when the output is non-empty afterwards.
    static bool GetCurrentUserHomeDirectory(String &out);
    static bool GetCurrentUserDocumentsDirectory(String &out);
    static bool GetCurrentUserPicturesDirectory(String &out);
    static bool GetCurrentUserTemporaryDirectory(String &out);
    static void SetCurrentUserCacheDirectory(String const &folder);
    static bool GetCurrentUserCacheDirectory(String &out);
    static bool GetSystemFontsDirectory(String &out);
    static bool GetSystemFontFilePath(String &out, String const &fontName);
    static char const *GetDefaultSystemFontName();

    static void SetLanguage(Language language);
    static void SetLanguage(char const *locale);
    static Language GetLanguage();

    static bool GetLocalTime(LocalTime &time);
    static uint64_t GetTimestamp();
    static bool GetVersion(unsigned &major, unsigned &minor, unsigned &third);
    static char const *GetVersionString();
    static void SetVersionString(char const *text);

    // 32 lower-case hexadecimal digits, or "" when the machine has no id.
    static char const *GetDeviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(char const *text);
    static char const *GetDeviceModel();
    static void SetDeviceModel(char const *text);
    static char const *GetDeviceName();
    static void SetDeviceName(char const *text);
    static uint32_t GetDeviceProcessorCount();
    // In MiB; 0 when the system does not tell.
    static uint32_t GetDeviceVideoMemorySize();
    static char const *GetDeviceVideoDriverVersionString();
    // Reads the kernel's system folders (/sys, /proc) under `root` instead
    // of "/" and forgets the model, video memory and driver version found
    // so far; "" or null goes back to "/". For tests.
    static void SetSystemFolderRoot(char const *root);

    // Keeps the screen saver off while the program runs.
    static void SetWakeLock(bool lock);
    static bool GetWakeLock();

    static void SetClipboardText(String const &text);
    static bool GetClipboardText(String &out);

    // YYYYMMDD.HHMMSS from the engine's build date and time.
    static char const *GetEngineBuildString();
    // The same text made from a date "Mmm dd yyyy" and a time "hh:mm:ss".
    static char const *GetBuildString(char const *date, char const *time);

    static void *GetJavaVM();
    static void SetJavaVM(void *vm);
    static void *GetNaClModuleInstance();
    static void SetNaClModuleInstance(void *instance);
    static void *GetSPURSInstance();
    static char const *GetBlackBerryWindowGroupID();

private:
    static bool bInitialized;
    static Language eLanguage;
    static char aUserHomeDirectory[kFolderSize];
    static char aUserTemporaryDirectory[kFolderSize];
    static char aUserCacheDirectory[kFolderSize];
    static char aDeviceUniqueIdentifier[kTextSize];
    static char aDeviceName[kTextSize];
    static char aDeviceModel[kTextSize];
    static char aSystemVersion[kTextSize];
    static uint32_t iVideoMemorySize;
    static char aVideoDriverVersion[kTextSize];
    static bool bWakeLock;
    static void *pJavaVM;
    static void *pNaClModuleInstance;
    static void *pSPURSInstance;
    static char aBlackBerryWindowGroupID[kTextSize];
};

} // namespace Tovarin::EngineCore
