/*
 * Turns locale names into the engine's language values and picks one from a user's priority list.
 */
#include "engine/core/Device.h"

#include <algorithm>
#include <cctype>

namespace engine {

LanguageType languageFromLocaleName(const std::string& locale) {
    std::string lang;
    // Only the part before the first separator counts, in lower case: "FR-ca" gives "fr". The
    // unsigned char cast matters because tolower is undefined for negative values.
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@' || c == '-' || c == ':') break;
        lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (lang == "en") return LanguageType::ENGLISH;
    if (lang == "fr") return LanguageType::FRENCH;
    if (lang == "ar") return LanguageType::ARABIC;
    if (lang == "de") return LanguageType::GERMAN;
    if (lang == "es") return LanguageType::SPANISH;
    if (lang == "it") return LanguageType::ITALIAN;
    return LanguageType::OTHER;
}

LanguageType languageFromPreferredList(const std::vector<std::string>& preferred,
                                       const std::vector<LanguageType>& offered) {
    for (const std::string& locale : preferred) {
        const LanguageType language = languageFromLocaleName(locale);
        // An unrecognised name becomes OTHER, so it matches only when OTHER itself is offered.
        if (std::find(offered.begin(), offered.end(), language) != offered.end()) return language;
    }
    return offered.empty() ? LanguageType::ENGLISH : offered.front();
}

}  // namespace engine
