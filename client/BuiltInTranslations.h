#pragma once

namespace Tovarin::EngineCore {
class Localization;
}

namespace Tovarin::ClientCore {

// The player's own user-visible texts (launcher and menu labels, console
// buttons, about lines, error and information messages) in French (1),
// English (2) and the language used when the system's is not recognised (3),
// with the six language descriptions that define those languages. Stored in
// this order: descriptions, French, English, language 3. Called once when
// the client starts.
void RegisterBuiltInTranslations(EngineCore::Localization &localization);

} // namespace Tovarin::ClientCore
