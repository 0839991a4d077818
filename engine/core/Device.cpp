#include "engine/core/Device.h"

#include <algorithm>
#include <cctype>

namespace engine {

LanguageType languageFromLocaleName(const std::string& locale) {
    std::string lang;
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

LanguageType languageFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    // LANGUAGE is a colon-separated priority list and is ignored by the C library when the locale
    // is "C"; for picking one of our three tables its first entry is what the user asked for.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string v(value);
        if (std::string(name) == "LANGUAGE") {
            // The first entry that names something; empty entries (":fr", "fr::en") are skipped.
            size_t start = v.find_first_not_of(':');
            v = start == std::string::npos ? std::string()
                                           : v.substr(start, v.find(':', start) - start);
        }
        if (v.empty()) continue;
        if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) return LanguageType::ENGLISH;
        return languageFromLocaleName(v);
    }
    return LanguageType::ENGLISH;
}

}  // namespace engine
