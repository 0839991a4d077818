#pragma once
// What the engine asks of the device it runs on: its language and the opening of web addresses.

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LanguageType { ENGLISH, FRENCH, ARABIC, GERMAN, SPANISH, ITALIAN, OTHER };

class Device {
  public:
    virtual ~Device() = default;
    virtual LanguageType getCurrentLanguage() const { return language_; }
    void setCurrentLanguage(LanguageType language) { language_ = language; }
    // Asks the system to open a web address; false when refused or impossible.
    virtual bool openURL(const std::string& url) {
        openedUrls.push_back(url);
        return false;
    }
    std::vector<std::string> openedUrls;

  private:
    LanguageType language_ = LanguageType::ENGLISH;
};

// The language named by a locale value: POSIX ("fr_FR.UTF-8", "ar", "de_DE@euro") or a BCP 47
// tag as Android gives it ("fr-FR").
LanguageType languageFromLocaleName(const std::string& locale);

// The first language of a priority list of locale names (a browser's navigator.languages) that is
// one of `offered`; the first of `offered` when none is.
LanguageType languageFromPreferredList(const std::vector<std::string>& preferred,
                                       const std::vector<LanguageType>& offered);

}  // namespace engine
