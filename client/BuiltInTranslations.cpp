/*
 * Fills a Localization with the texts compiled into the client. Each table lists rows of category,
 * key and text, and one template walks a table and stores its rows under a language number.
 * RegisterBuiltInTranslations is the entry point and decides which tables go to which language,
 * with one table of errors and messages serving two of them. The version line is put together at
 * run time instead of standing in a table. No state is kept here between calls; the results go
 * into the Localization passed in.
 */
#include "client/BuiltInTranslations.h"

#include "files/Localization.h"
#include "foundation/String.h"

namespace Tovarin::ClientCore {

using EngineCore::Localization;
using EngineCore::String;

namespace {

// Language numbers given to SetTranslationFor. Number 0 takes the rows that describe the languages
// themselves. Numbers 1 to 3 match the digit that ends each description key, so kFrench, 1, goes
// with Short_Language_Description_1, "FR". Renumbering a language means changing those keys as
// well.
constexpr unsigned kCommon = 0;
constexpr unsigned kFrench = 1;
constexpr unsigned kEnglish = 2;
constexpr unsigned kUnknown = 3;

// Reaches the translations only through RegisterVersion, so a change here updates the version line
// of both languages that have one.
constexpr char const kEngineVersion[] = "2.2.0.3";

// One translation row. The pointers refer to string literals, which live as long as the program,
// so a row owns nothing and the tables can be constexpr.
struct Entry
{
    // A key is told apart by its category: for language 3, "Options" has one text under
    // TavekLauncher and another under Menu_Options.
    char const *sCategory;
    // Where sText is null this is also the text shown, so rewording such a key changes both the
    // name it is stored under and what the user reads.
    char const *sKey;
    char const *sText; // null: the text is the key itself
};

// Stored under kCommon, not under the language each row describes. The short and long forms are
// separate keys, so another language needs a row of each kind.
constexpr Entry kLanguageDescriptions[] = {
    {"_Localization", "Short_Language_Description_1", "FR"},
    {"_Localization", "Short_Language_Description_2", "US"},
    {"_Localization", "Short_Language_Description_3", "Unknown"},
    {"_Localization", "Long_Language_Description_1", "Français"},
    {"_Localization", "Long_Language_Description_2", "English"},
    {"_Localization", "Long_Language_Description_3", "Unknown"},
};

// Every row spells out its text, even where it equals the key as in "Options", because a null text
// would fall back to the key. Long texts are split into adjacent literals that the compiler joins,
// so the space before the split has to stay. Accented letters sit in narrow literals, so their
// bytes depend on the encoding the compiler works with.
constexpr Entry kFrenchEntries[] = {
    {"Console", "Copy to Clipbloard", "Copier vers le presse-papier"},
    {"Console", "Hide", "Cacher"},
    {"TavekLauncher", "Demo", "Applications"},
    {"TavekLauncher", "Options", "Options"},
    {"TavekLauncher", "Quitter", "Quitter"},
    {"TavekLauncher", "Back", "Retour"},
    {"Menu_Options", "FullScreen", "Plein écran"},
    {"Menu_Options", "Music", "Musique"},
    {"Menu_Options", "Options...", "Options..."},
    {"Menu_Options", "About Quillmere...", "A propos de Ulvarn Player..."},
    {"Menu_Options", "Mute", "Muet"},
    {"ClientCore_Error", "Quillmere Engine Error", "Erreur Quillmere"},
    {"ClientCore_Error", "An application is already running", "Ce plugin est dejà en cours d'utilisation."},
    {"ClientCore_Error", "Unexpected Error occured",
     "Une erreur inattendue s'est produite. Si le problème persiste, contactez un responsable informatique."},
    {"ClientCore_Error", "Cannot authenticate to server", "Impossible de s'authentifier auprès du serveur"},
    {"ClientCore_Error", "Cannot create Graphics Device",
     "Votre matériel ne permet pas d'afficher des graphismes 3D en temps réel. Tentez de mettre à jour vos "
     "pilotes d'affichage."},
    {"ClientCore_Error", "Cannot load Application", "Impossible de charger l'application"},
    {"ClientCore_Error", "Cannot connect to proxy server", "Impossible de se connecter au serveur proxy"},
    {"ClientCore_Error", "Need Authentification for Proxy Connection",
     "Authentification nécessaire pour la connexion au proxy"},
    {"ClientCore_Error", "Proxy Connection Denied", "Connexion au proxy refusée"},
    {"ClientCore_Error", "Unable to connect to", "Impossible de se connecter à"},
    {"ClientCore_Error", "No Application File specified", "Aucun fichier d'application indiqué"},
    {"ClientCore_Error", "Local File doesn't exist", "Le fichier local n'existe pas"},
    {"ClientCore_Error", "Cannot create connection", "Impossible de créer la connexion"},
    {"ClientCore_Error", "Distant File doesn't exist", "Le fichier distant n'existe pas"},
    {"ClientCore_Error", "Malformed network configuration", "Configuration réseau mal formée"},
    {"ClientCore_Error", "server declaration missing", "Déclaration du serveur manquante"},
    {"ClientCore_Error", "server type missing", "Type de serveur manquant"},
    {"ClientCore_Error", "Server owner missing", "Propriétaire du serveur manquant"},
    {"ClientCore_Error", "Server address missing", "Adresse du serveur manquante"},
    {"ClientCore_Error", "User declaration missing", "Déclaration de l'utilisateur manquante"},
    {"ClientCore_Error", "User id missing", "Identifiant de l'utilisateur manquant"},
    {"ClientCore_Error", "User connection missing", "Connexion de l'utilisateur manquante"},
    {"ClientCore_Error", "No Information Server set", "Aucun serveur d'information défini"},
    {"ClientCore_Error", "No connection set for user", "Aucune connexion définie pour l'utilisateur"},
    {"ClientCore_Error", "Application CRC Failed", "Échec du contrôle CRC de l'application"},
    {"ClientCore_Error", "Unable to load data file", "Impossible de charger le fichier de données"},
    {"ClientCore_Error", "Disconnect by server", "Déconnecté par le serveur"},
    {"ClientCore_Error", "Disconnect from server", "Déconnecté du serveur"},
    {"ClientCore_Error", "Cannot connect to server", "Impossible de se connecter au serveur"},
    {"ClientCore_Message", "Some changes will be effective at next use of this plugin",
     "Certains changements ne seront effectifs qu'au prochain démarrage du plugin."},
};

// The address lines of the about box.
constexpr char const kWebAddressKey[] = "Web Site";
// Used by the tables of both language 2 and language 3, so one edit changes the line in both.
constexpr char const kWebAddress[] = "www.quillmere.example";
constexpr char const kContactKey[] = "Contact";
constexpr char const kContactAddress[] = "support@quillmere.example";

// Errors and messages shared by languages 2 and 3; most texts are their key.
constexpr Entry kEnglishErrorsAndMessages[] = {
    {"ClientCore_Error", "Quillmere Engine Error", nullptr},
    {"ClientCore_Error", "An application is already running", nullptr},
    {"ClientCore_Error", "Unexpected Error occured",
     "An unexpected error occured. if the problem persists, contact your system administrator."},
    {"ClientCore_Error", "Cannot authenticate to server", nullptr},
    {"ClientCore_Error", "Cannot create Graphics Device",
     "Sorry, but your hardware is too old, or your drivers not up-to-date to handle realtime 3D graphics."},
    {"ClientCore_Error", "Cannot load Application", nullptr},
    {"ClientCore_Error", "Cannot connect to proxy server", nullptr},
    {"ClientCore_Error", "Need Authentification for Proxy Connection", nullptr},
    {"ClientCore_Error", "Proxy Connection Denied", nullptr},
    {"ClientCore_Error", "Unable to connect to", nullptr},
    {"ClientCore_Error", "No Application File specified", nullptr},
    {"ClientCore_Error", "Local File doesn't exist", nullptr},
    {"ClientCore_Error", "Cannot create connection", nullptr},
    {"ClientCore_Error", "Distant File doesn't exist", nullptr},
    {"ClientCore_Error", "Malformed network configuration", nullptr},
    {"ClientCore_Error", "server declaration missing", "Server declaration missing"},
    {"ClientCore_Error", "server type missing", "Server type missing"},
    {"ClientCore_Error", "Server owner missing", nullptr},
    {"ClientCore_Error", "Server address missing", nullptr},
    {"ClientCore_Error", "User declaration missing", nullptr},
    {"ClientCore_Error", "User id missing", nullptr},
    {"ClientCore_Error", "User connection missing", nullptr},
    {"ClientCore_Error", "No Information Server set", nullptr},
    {"ClientCore_Error", "No connection set for user", nullptr},
    {"ClientCore_Error", "Application CRC Failed", nullptr},
    {"ClientCore_Error", "Unable to load data file", nullptr},
    {"ClientCore_Error", "Disconnect by server", nullptr},
    {"ClientCore_Error", "Disconnect from server", nullptr},
    {"ClientCore_Error", "Cannot connect to server", nullptr},
    {"ClientCore_Message", "Some changes will be effective at next use of this plugin", nullptr},
};

// Console, about box, launcher and menu texts for language 2; its errors and messages come from
// the shared table above. A text is given only where it differs from the key: "Hide" is stored as
// "Hide", while the key "Quitter" needs "Quit".
constexpr Entry kEnglishEntries[] = {
    {"Console", "Copy to Clipboard", nullptr},
    {"Console", "Hide", nullptr},
    {"About", kWebAddressKey, kWebAddress},
    {"About", kContactKey, kContactAddress},
    {"TavekLauncher", "Demo", "Applications"},
    {"TavekLauncher", "Options", nullptr},
    {"TavekLauncher", "Quitter", "Quit"},
    {"TavekLauncher", "Back", nullptr},
    {"Menu_Options", "FullScreen", nullptr},
    {"Menu_Options", "Music", nullptr},
    {"Menu_Options", "Options...", nullptr},
    {"Menu_Options", "About Quillmere...", "About Ulvarn Player..."},
    {"Menu_Options", "Mute", nullptr},
};

// The counterpart of kEnglishEntries for language 3, also in English. It has every key of that
// table and ten more under Menu_Options, from "Sound Effect" to "Cancel". The two tables are
// independent, so a text changed in one has to be changed in the other too if both languages
// should show it. "Options" and "Options..." are different keys.
constexpr Entry kUnknownLanguageEntries[] = {
    {"Console", "Copy to Clipboard", nullptr},
    {"Console", "Hide", nullptr},
    {"About", kWebAddressKey, kWebAddress},
    {"About", kContactKey, kContactAddress},
    {"TavekLauncher", "Demo", "Applications"},
    {"TavekLauncher", "Options", nullptr},
    {"TavekLauncher", "Quitter", "Quit"},
    {"TavekLauncher", "Back", nullptr},
    {"Menu_Options", "FullScreen", nullptr},
    {"Menu_Options", "Music", nullptr},
    {"Menu_Options", "Options...", nullptr},
    {"Menu_Options", "About Quillmere...", "About  Ulvarn Player..."},
    {"Menu_Options", "Sound Effect", nullptr},
    {"Menu_Options", "Send Log", nullptr},
    {"Menu_Options", "Show Log", nullptr},
    {"Menu_Options", "Video", nullptr},
    {"Menu_Options", "Sound", nullptr},
    {"Menu_Options", "Tools", nullptr},
    {"Menu_Options", "Options", "Ulvarn Web Player Options"},
    {"Menu_Options", "Online support", nullptr},
    {"Menu_Options", "Ok", nullptr},
    {"Menu_Options", "Cancel", nullptr},
};

// Stores each row of a table under the given language, in table order. N is deduced from the
// array, so rows can be added without keeping a count; a plain pointer to Entry would not compile
// here.
template <size_t N> void Register(Localization &localization, unsigned language, Entry const (&entries)[N])
{
    for (Entry const &entry : entries) {
        // The fallback that lets a table leave out repeated texts: {"Console", "Hide", nullptr}
        // stores "Hide" under the key "Hide", while a row with its own text stores that. The text
        // passed on is therefore not null as long as the key is set.
        char const *text = entry.sText != nullptr ? entry.sText : entry.sKey;
        localization.SetTranslationFor(language, entry.sCategory, entry.sKey, text);
    }
}

// Stores the about box's version line. It is kept out of the tables because its text is joined
// from a prefix and kEngineVersion, while a row can hold only a finished literal.
void RegisterVersion(Localization &localization, unsigned language)
{
    // The trailing space separates the prefix from the number appended next.
    String text("ver. ");
    text += kEngineVersion;
    localization.SetTranslationFor(language, "About", "Version", text);
}

} // namespace

// Within one language no pair of category and key is set twice by these calls, so their order does
// not decide which text is kept. A row added to two tables of the same language would end that.
void RegisterBuiltInTranslations(Localization &localization)
{
    Register(localization, kCommon, kLanguageDescriptions);
    // French has all its rows in one table, errors included, so a new key in the shared errors
    // table needs its own row in kFrenchEntries to have a French text.
    Register(localization, kFrench, kFrenchEntries);
    RegisterVersion(localization, kEnglish);
    Register(localization, kEnglish, kEnglishEntries);
    // Registered again below for kUnknown, so a row added to this table reaches languages 2 and 3
    // alike.
    Register(localization, kEnglish, kEnglishErrorsAndMessages);
    // Language 3 gets the same three steps as language 2, with its own table for the menus.
    RegisterVersion(localization, kUnknown);
    Register(localization, kUnknown, kUnknownLanguageEntries);
    Register(localization, kUnknown, kEnglishErrorsAndMessages);
}

} // namespace Tovarin::ClientCore
