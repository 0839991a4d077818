/*
 * Checks the host's two raw answers before SDL_main uses them: it appends file names straight to
 * the folder, hence the closing '/', and stops when the folder is empty.
 */
#include "app/android/AndroidStart.h"

namespace android_app {

StartSettings startSettings(const std::string& hostWritablePath, const std::string& hostLanguage) {
    StartSettings s;
    if (!hostWritablePath.empty() && hostWritablePath.front() == '/') {
        s.writablePath = hostWritablePath;
        if (s.writablePath.back() != '/') s.writablePath += '/';
    }
    s.language = hostLanguage.empty() ? engine::LanguageType::ENGLISH
                                      : engine::languageFromLocaleName(hostLanguage);
    return s;
}

}  // namespace android_app
