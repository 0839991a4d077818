#pragma once
// What the table needs from the widgets, the strings and the platform services. Until those
// libraries are part of the build, small stand-ins answer the documented defaults: no ad is shown,
// the ad network is "admob", the English texts.

#include <memory>
#include <string>

#include "engine/core/Button.h"
#include "engine/core/Sprite.h"

#ifdef VK_HAVE_UI
#include "ui/LanguageManager.h"
#include "ui/QVButton.h"
#include "ui/QVCardSprite.h"
#else
class QVCardSprite : public engine::Sprite {
  public:
    static std::shared_ptr<QVCardSprite> create() { return std::make_shared<QVCardSprite>(); }
};

class QVButton : public engine::Button {
  public:
    static std::shared_ptr<QVButton> create(const std::string& normal, const std::string& pressed,
                                            const std::string& disabled) {
        auto b = std::make_shared<QVButton>();
        if (!b->init(normal, pressed, disabled)) return nullptr;
        b->setTouchEnabled(true);
        return b;
    }
};

class LanguageManager {
  public:
    static LanguageManager* getInstance();
    std::string getStringForKey(const std::string& key) const;
};
#endif

#ifdef VK_HAVE_PLATFORM
#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"
#include "platform/QVJNIHelper.h"
#else
class AdmobHelper {
  public:
    static void showInterstitial(int) {}
    static void showHInterstitial() {}
    static std::string getPlayersNames() { return {}; }
};
class FirebaseHelper {
  public:
    static FirebaseHelper* getInstance() {
        static FirebaseHelper instance;
        return &instance;
    }
    std::string getAdsNetwork() const { return "admob"; }
};
class QVJNIHelper {
  public:
    static void rewardAdIsNotShowing() {}
};
#endif
