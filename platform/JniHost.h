#pragma once
// The Android host reached through JNI. Every call looks up its class (through the application's
// class loader, cached when the host is made) and its method by name and signature, calls it and
// converts the answer; a class, method or activity that cannot be found, or a Java exception,
// gives the call's default answer. Every local reference made on the way is released before the
// call returns. Strings cross as UTF-16 (NewString/GetStringChars), so any UTF-8 text, including
// NUL and characters outside the BMP, arrives unchanged.

#include <jni.h>

#include <string>

#include "platform/Host.h"

namespace platform {

struct JniHostSettings {
    // JNI class names ("a/b/C").
    std::string activityClass = "org/vornakorvel/app/VornaKorvelActivity";
    std::string fileUtilsClass = "org/vornakorvel/app/VornaKorvelFileUtils";
    // Signature of the activity class's static getActivity().
    std::string getActivitySignature = "()Landroid/app/Activity;";
};

class JniHost : public Host {
  public:
    explicit JniHost(JavaVM* vm, JniHostSettings settings = {});
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // A new local reference to the running activity (the caller deletes it), or null.
    jobject getActivity();
    const JniHostSettings& settings() const { return settings_; }

    // What the desktop reads from its environment, the Android host answers: the folder the game
    // may write (its store and extracted resources; empty when the host gives none) and the
    // device's language as a locale name such as "fr-FR" or "ar" (empty when none).
    std::string getWritablePath();
    std::string getLanguage();
    bool hasClassLoader() const { return classLoader_ != nullptr; }

    bool isRewardEnabled() override;
    bool isGooglePlayServicesAvailable() override;
    std::string getAdsNetworkKey() override;
    bool isDebugMode() override;
    int getRewardTime() override;
    bool isConnected() override;
    bool isRewardVideoLoaded() override;
    void showHInterstitial() override;
    void showHRewardedVideo() override;
    void rewardAdIsNotShowing() override;
    bool stepBackForBannerAd() override;
    void rateGame() override;
    void consent() override;
    bool removeDirectory(const std::string& path, bool flag) override;
    void saveToFile(const std::string& name, const std::string& payload, const std::string& bucket,
                    const std::string& kind) override;

  private:
    enum class Form { Instance, Static, File };
    enum class Kind { Void, Boolean, Int, String };
    struct Answer {
        bool called = false;
        jboolean z = JNI_FALSE;
        jint i = 0;
        std::string s;
    };

    JNIEnv* env() const;
    // A local reference to the class, or null (with any pending exception cleared).
    jclass findClass(JNIEnv* env, const std::string& name) const;
    Answer call(Form form, const char* name, const char* signature, Kind kind,
                const jvalue* args = nullptr);

    JavaVM* vm_;
    JniHostSettings settings_;
    jobject classLoader_ = nullptr;  // global reference
    jmethodID loadClass_ = nullptr;
};

// UTF-8 to a new Java string (via UTF-16; malformed bytes become U+FFFD) and back.
jstring newJavaString(JNIEnv* env, const std::string& utf8);
std::string fromJavaString(JNIEnv* env, jstring text);

// The native methods of the host activity class, as JNI_OnLoad registers them.
struct NativeMethod {
    const char* name;
    const char* signature;
};
inline constexpr NativeMethod kNativeMethods[] = {
    {"onHRewarded", "()V"}, {"onHRewardedLoaded", "()V"}, {"onHConsent", "(Ljava/lang/String;)V"}};

// What JNI_OnLoad does: keeps the VM for the JNI host, caches the application's class loader from
// the host activity class and registers kNativeMethods on that class. Returns the JNI version, or
// JNI_ERR when the VM gives no environment.
jint jniOnLoad(JavaVM* vm, const std::string& activityClass = JniHostSettings{}.activityClass);
// The VM kept by jniOnLoad, or null.
JavaVM* loadedJavaVM();

}  // namespace platform
