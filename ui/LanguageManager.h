#pragma once
// The table of the texts shown to the player, by key, in one language: the process-wide one is
// made by the application's ProcessObjects in the language chosen on the options screen, else the
// device's, when the device is installed: French, Arabic written in Latin letters, or English for
// every other language. The texts are UTF-8 and kept byte for byte as the game shows them, spaces
// and line breaks included.

#include <string>
#include <unordered_map>

#include "engine/core/Device.h"
#include "engine/core/ProcessWide.h"

// Process-wide through ProcessObjects (getInstance() is the one it made); main thread only.
class LanguageManager : public engine::ProcessWide<LanguageManager> {
  public:
    // Fills the process-wide table anew for `language` (a language chosen on the options screen).
    static void useLanguage(engine::LanguageType language);

    // A table filled for `language`.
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
