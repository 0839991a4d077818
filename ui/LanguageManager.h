#pragma once
// The process-wide table of the texts shown to the player, by key, in one language: the one chosen
// on the options screen, else the device's language when the table is first asked for: French,
// Arabic written in Latin letters, or English for every other language. The texts are UTF-8 and
// kept byte for byte as the game shows them, spaces and line breaks included.

#include <string>
#include <unordered_map>

#include "engine/core/Device.h"

class LanguageManager {
  public:
    // The first call creates the table from the chosen or the device's language; later calls
    // return the same one, so a change of the device language is seen only by the next process.
    // Main thread only.
    static LanguageManager* getInstance();
    // Fills the process-wide table anew for `language` (a language chosen on the options screen).
    static void useLanguage(engine::LanguageType language);

    // A table filled for `language`, apart from the process-wide one (tests, tools).
    explicit LanguageManager(engine::LanguageType language);

    // A copy of the text for `key` (compared exactly). An unknown key is a programming error and
    // throws std::out_of_range: there is no fallback language and no default text.
    std::string getStringForKey(const std::string& key) const;

    // Each empties the table, then inserts the texts of its language.
    void fillENValues();
    void fillFRValues();
    void fillARValues();

    // Every key of the table (the same set in all three languages).
    const std::unordered_map<std::string, std::string>& getStrings() const { return strings_; }

  private:
    std::unordered_map<std::string, std::string> strings_;
};
