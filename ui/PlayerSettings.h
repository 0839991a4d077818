#pragma once
// The player's table settings, read from the store when they are needed so that a change on the
// options screen holds from the next move on: who the computer seats are, whether the move log
// is shown, whether the moves are spoken, and the language of the game's texts.

#include <string>

#include "engine/core/Device.h"
#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"

namespace playersettings {

inline constexpr const char* kCpuStyleKey = "cpustyle";
inline constexpr const char* kMoveLogKey = "movelog";
inline constexpr const char* kSpeechKey = "speech";
inline constexpr const char* kLanguageKey = "language";

inline engine::KeyValueStore* store() {
    return engine::Director::getInstance()->getStore();
}

// The computer seats' player by name: "easy", "classic" (the default, also for any unknown
// text) or "expert".
// The expert without its memory is kept for measuring; the yardstick that sees every card is
// never a seat's player in the game.
inline std::string knownCpuStyle(const std::string& name) {
    return name == "easy" || name == "expert" || name == "expert-uniform" ? name : "classic";
}
// The key of a table's own choice ("cpustyle2" for two seats, ...).
inline std::string cpuStyleKey(int seats) {
    return kCpuStyleKey + std::to_string(seats);
}
// The choice for every table ("cpustyle"), read where a table has no choice of its own.
inline std::string cpuStyle() {
    auto* s = store();
    return knownCpuStyle(s ? s->getStringForKey(kCpuStyleKey, "classic") : "classic");
}
inline void setCpuStyle(const std::string& name) {
    if (auto* s = store()) s->setStringForKey(kCpuStyleKey, knownCpuStyle(name));
}
// The choice for a table of this many seats: its own if one was made, otherwise the one for
// every table.
inline std::string cpuStyle(int seats) {
    auto* s = store();
    const std::string own = s ? s->getStringForKey(cpuStyleKey(seats), "") : "";
    return own.empty() ? cpuStyle() : knownCpuStyle(own);
}
inline void setCpuStyle(int seats, const std::string& name) {
    if (auto* s = store()) s->setStringForKey(cpuStyleKey(seats), knownCpuStyle(name));
}

// The move-log panel on the table: hidden by default.
inline bool moveLogShown() {
    auto* s = store();
    return s ? s->getBoolForKey(kMoveLogKey, false) : false;
}
inline void setMoveLogShown(bool shown) {
    if (auto* s = store()) s->setBoolForKey(kMoveLogKey, shown);
}

// Spoken announcements: off by default.
inline bool speechOn() {
    auto* s = store();
    return s ? s->getBoolForKey(kSpeechKey, false) : false;
}
inline void setSpeechOn(bool on) {
    if (auto* s = store()) s->setBoolForKey(kSpeechKey, on);
}

// The language chosen on the options screen: "en", "fr" or "ar"; "" (the default, also for any
// other text) follows the device's language.
inline std::string chosenLanguage() {
    auto* s = store();
    const std::string c = s ? s->getStringForKey(kLanguageKey, "") : "";
    return c == "en" || c == "fr" || c == "ar" ? c : "";
}
inline void setChosenLanguage(const std::string& code) {
    if (auto* s = store()) s->setStringForKey(kLanguageKey, code);
}
// The choice after this one: the device's, English, French, Arabic, and round again.
inline std::string nextLanguage(const std::string& code) {
    if (code.empty()) return "en";
    if (code == "en") return "fr";
    if (code == "fr") return "ar";
    return "";
}
// The language the game's texts are in: the one chosen, else the device's.
inline engine::LanguageType language() {
    const std::string c = chosenLanguage();
    if (c == "en") return engine::LanguageType::ENGLISH;
    if (c == "fr") return engine::LanguageType::FRENCH;
    if (c == "ar") return engine::LanguageType::ARABIC;
    auto* device = engine::Director::getInstance()->getDevice();
    return device ? device->getCurrentLanguage() : engine::LanguageType::ENGLISH;
}

// The words an options screen shows for these settings, in the player's language.
struct Texts {
    const char* computer;
    const char* classic;
    const char* expert;
    const char* easy;
    const char* moveLog;
    const char* speech;
    // Said beside the speech option when no speech service answered.
    const char* noSpeech;
    // The language row, and its first choice: the device's language.
    const char* language;
    const char* deviceLanguage;
};

inline const Texts& texts(engine::LanguageType language) {
    static constexpr Texts kEnglish{"Computer",
                                    "Classic",
                                    "Expert",
                                    "Easy",
                                    "Move log",
                                    "Spoken announcements",
                                    "No speech service found",
                                    "Language",
                                    "Device's"};
    static constexpr Texts kFrench{"Ordinateur",
                                   "Classique",
                                   "Expert",
                                   "Facile",
                                   "Journal des coups",
                                   "Annonces vocales",
                                   "Aucun service vocal trouvé",
                                   "Langue",
                                   "De l'appareil"};
    // Moroccan Arabic in Latin letters, as the game's own texts write it.
    static constexpr Texts kArabic{"CPU",
                                   "3adi",
                                   "Khbir",
                                   "Sahl",
                                   "L7arakat",
                                   "I3lanat b sawt",
                                   "Makaynch service dyal sawt",
                                   "Logha",
                                   "Dyal l'appareil"};
    switch (language) {
        case engine::LanguageType::FRENCH:
            return kFrench;
        case engine::LanguageType::ARABIC:
            return kArabic;
        default:
            return kEnglish;
    }
}

// A chosen language by its own name ("English", "Français", "Darija"), or the device's.
inline const char* languageText(const Texts& t, const std::string& code) {
    if (code == "en") return "English";
    if (code == "fr") return "Français";
    if (code == "ar") return "Darija";
    return t.deviceLanguage;
}

// The word for a computer player's level ("easy", "classic" or "expert"; the expert for the
// expert's measuring variant too).
inline const char* levelText(const Texts& t, const std::string& style) {
    if (style == "easy") return t.easy;
    if (style == "classic") return t.classic;
    return t.expert;
}

// The level after this one on the options screen: easy, classic, expert, and round again.
inline std::string nextLevel(const std::string& style) {
    if (style == "easy") return "classic";
    if (style == "classic") return "expert";
    return "easy";
}

}  // namespace playersettings
