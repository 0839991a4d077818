/*
 * Carries host calls into Java through JNI and receives the Java side's native callbacks.
 * jniOnLoad() comes first: it keeps the VM and the application's class loader in globals and
 * registers the callbacks, which forward to HostBridge. Each JniHost then holds its own reference
 * to a class loader, and nearly every method goes through call(), which finds the thread's
 * environment, the class and the method, and turns any failure into a default answer. Strings are
 * converted between UTF-8 and UTF-16 on the way. Java exceptions are cleared where they arise, so
 * none stays pending for the next JNI call.
 */
#include "platform/JniHost.h"

#include <atomic>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "platform/HostBridge.h"

namespace platform {
namespace {

// Set by jniOnLoad(); a JniHost built without a VM falls back to it. Atomic because the library
// may be loaded on one thread and the host used on another.
std::atomic<JavaVM*> gVm{nullptr};
// The application's class loader, found at JNI_OnLoad (global reference).
std::atomic<jobject> gClassLoader{nullptr};

// Returns whether an exception was pending. It has to be cleared before the code goes on, since
// most JNI functions must not be called while one is pending.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Deletes a local reference when it goes out of scope.
class LocalRef {
  public:
    // Takes ownership of the reference; null is accepted and then nothing is deleted. On an
    // attached native thread there is no return to Java that would free local references, so
    // without this they would pile up.
    LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    jobject get() const { return ref_; }
    jobject release() { return std::exchange(ref_, nullptr); }

  private:
    JNIEnv* env_;
    jobject ref_;
};

// FindClass wants slashes but ClassLoader.loadClass wants dots: "a/b/C" becomes "a.b.C".
std::string dotted(std::string name) {
    for (char& c : name) {
        if (c == '/') c = '.';
    }
    return name;
}

// The class loader of `cls` as a new global reference, or null.
jobject classLoaderOf(JNIEnv* env, jclass cls) {
    // getClassLoader is a method of java.lang.Class, so it is looked up on the class of the class
    // object, not on `cls`.
    LocalRef classClass(env, env->GetObjectClass(cls));
    jmethodID getLoader = classClass.get()
                              ? env->GetMethodID(static_cast<jclass>(classClass.get()),
                                                 "getClassLoader", "()Ljava/lang/ClassLoader;")
                              : nullptr;
    if (!getLoader) {
        clearException(env);
        return nullptr;
    }
    LocalRef loader(env, env->CallObjectMethod(cls, getLoader));
    // Java reports the bootstrap loader as null, so a null result is possible without an
    // exception.
    if (clearException(env) || !loader.get()) return nullptr;
    // A global reference outlives this native call and may be used on other threads; the local one
    // may not.
    return env->NewGlobalRef(loader.get());
}

jmethodID loadClassMethod(JNIEnv* env) {
    LocalRef loaderClass(env, env->FindClass("java/lang/ClassLoader"));
    if (!loaderClass.get()) {
        clearException(env);
        return nullptr;
    }
    // The method ID stays usable after the local class reference is deleted, because it depends on
    // the class staying loaded and not on that reference.
    jmethodID m = env->GetMethodID(static_cast<jclass>(loaderClass.get()), "loadClass",
                                   "(Ljava/lang/String;)Ljava/lang/Class;");
    if (!m) clearException(env);
    return m;
}

void JNICALL nativeOnHRewarded(JNIEnv*, jobject) {
    HostBridge::onHRewarded();
}
void JNICALL nativeOnHRewardedLoaded(JNIEnv*, jobject) {
    HostBridge::onHRewardedLoaded();
}
void JNICALL nativeOnHConsent(JNIEnv* env, jobject, jstring choice) {
    // A null choice becomes an empty string, which onHConsent() ignores.
    HostBridge::onHConsent(choice ? fromJavaString(env, choice) : std::string());
}

// Appends one code point as one to four bytes: U+20AC becomes E2 82 AC. The caller must pass a
// valid code point, as surrogates and values above U+10FFFF are not checked here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes strictly: each malformed piece becomes one U+FFFD and decoding goes on after it, so bad
// input never fails the whole string.
std::u16string utf8ToUtf16(const std::string& in) {
    std::u16string out;
    // The byte count is enough room: no sequence yields more UTF-16 units than it has bytes, four
    // bytes giving at most two units.
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        char32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            const size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            size_t k = 1;
            // Stops at the first byte that is not a continuation, so that byte is decoded afresh
            // and a valid character after a cut-off sequence is not lost.
            for (; k < need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) {
                v = (v << 6) | (s[i + k] & 0x3F);
            }
            // Catches values written with more bytes than they need: E0 80 80 decodes to 0, below
            // the 0x800 where three-byte forms begin. Two-byte forms need no test, as C0 and C1
            // are already excluded.
            const bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
            const bool surrogate = v >= 0xD800 && v <= 0xDFFF;
            if (k == need && !overlong && !surrogate && v <= 0x10FFFF) {
                c = v;
                len = need;
            } else {
                len = k;  // one U+FFFD for the malformed sequence, then go on after it
            }
        }
        if (c >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

}  // namespace

// Goes through UTF-16 because NewStringUTF expects Java's modified UTF-8, which encodes characters
// above U+FFFF and the zero character differently. The result is a local reference that the caller
// must delete, or null with the exception cleared.
jstring newJavaString(JNIEnv* env, const std::string& utf8) {
    const std::u16string u16 = utf8ToUtf16(utf8);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    jstring s =
        env->NewString(reinterpret_cast<const jchar*>(u16.data()), static_cast<jsize>(u16.size()));
    if (!s) clearException(env);
    return s;
}

// Null text and a failed access to the characters both give an empty string, so the caller cannot
// tell them from a truly empty one.
std::string fromJavaString(JNIEnv* env, jstring text) {
    if (!text) return {};
    const jsize n = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        clearException(env);
        return {};
    }
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (jsize i = 0; i < n; ++i) {
        char32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && chars[i + 1] >= 0xDC00 &&
            chars[i + 1] <= 0xDFFF) {
            // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
            // of i then skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
        }
        appendUtf8(out, c);
    }
    // The characters must be handed back once they have been obtained; the early returns above
    // come before that point.
    env->ReleaseStringChars(text, chars);
    return out;
}

// Returns JNI_ERR, which makes the library load fail, only when there is no usable environment. A
// missing activity class or a failed registration is logged and the load still succeeds.
jint jniOnLoad(JavaVM* vm, const std::string& activityClass) {
    JNIEnv* env = nullptr;
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        return JNI_ERR;
    }
    gVm = vm;
    // During library loading FindClass uses the loader of the class that loads the library, so
    // application classes can be found here even if a native thread could not find them later.
    LocalRef cls(env, env->FindClass(activityClass.c_str()));
    if (!cls.get()) {
        clearException(env);
        engine::logWarning(" QUORIV: host activity class %s not found", activityClass.c_str());
        return JNI_VERSION_1_6;
    }
    if (jobject loader = classLoaderOf(env, static_cast<jclass>(cls.get()))) {
        // A repeated load swaps in the new loader and frees the global reference it replaces.
        if (jobject old = gClassLoader.exchange(loader)) env->DeleteGlobalRef(old);
    }
    // The order must match kNativeMethods, since entries are paired by index. The assertion checks
    // only the number, so two swapped entries would compile and bind the wrong functions.
    void* const entries[] = {reinterpret_cast<void*>(&nativeOnHRewarded),
                             reinterpret_cast<void*>(&nativeOnHRewardedLoaded),
                             reinterpret_cast<void*>(&nativeOnHConsent)};
    static_assert(std::size(entries) == std::size(kNativeMethods));
    JNINativeMethod methods[std::size(kNativeMethods)];
    for (size_t i = 0; i < std::size(kNativeMethods); ++i) {
        // The JDK header declares these fields as non-const char*, hence the casts.
        methods[i] = {const_cast<char*>(kNativeMethods[i].name),
                      const_cast<char*>(kNativeMethods[i].signature), entries[i]};
    }
    if (env->RegisterNatives(static_cast<jclass>(cls.get()), methods,
                             static_cast<jint>(std::size(methods))) != JNI_OK) {
        clearException(env);
        engine::logWarning(" QUORIV: native methods not registered on %s", activityClass.c_str());
    }
    return JNI_VERSION_1_6;
}

JavaVM* loadedJavaVM() {
    return gVm.load();
}

JniHost::JniHost(JavaVM* vm, JniHostSettings settings)
    : vm_(vm ? vm : gVm.load()), settings_(std::move(settings)) {
    JNIEnv* e = env();
    if (!e) return;
    loadClass_ = loadClassMethod(e);
    LocalRef cls(e, e->FindClass(settings_.activityClass.c_str()));
    if (cls.get()) {
        classLoader_ = classLoaderOf(e, static_cast<jclass>(cls.get()));
    } else {
        clearException(e);
    }
    // On a thread attached from native code FindClass may see only system classes; the loader kept
    // at load time then takes over. A new global reference is made so that the destructor can
    // delete it without touching the shared one.
    if (!classLoader_) {
        if (jobject shared = gClassLoader.load()) classLoader_ = e->NewGlobalRef(shared);
    }
}

JniHost::~JniHost() {
    if (!classLoader_) return;
    // Deleting a global reference needs an environment for the current thread, which env() may
    // have to attach first.
    if (JNIEnv* e = env()) e->DeleteGlobalRef(classLoader_);
}

// A JNIEnv belongs to one thread, so it is fetched for each use and not stored. A thread attached
// here stays attached, and later calls on it take the plain GetEnv path.
JNIEnv* JniHost::env() const {
    if (!vm_) return nullptr;
    JNIEnv* e = nullptr;
    const jint got = vm_->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
    if (got == JNI_EDETACHED) {
        if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK)
            return nullptr;
    } else if (got != JNI_OK) {
        return nullptr;
    }
    return e;
}

// Prefers the kept class loader, which works on any attached thread, and uses FindClass only when
// the loader or its method is missing. A class the loader cannot find is not tried again with
// FindClass. The caller owns the returned local reference.
jclass JniHost::findClass(JNIEnv* e, const std::string& name) const {
    if (classLoader_ && loadClass_) {
        LocalRef javaName(e, newJavaString(e, dotted(name)));
        if (!javaName.get()) return nullptr;
        jobject cls = e->CallObjectMethod(classLoader_, loadClass_, javaName.get());
        if (clearException(e)) {
            if (cls) e->DeleteLocalRef(cls);
            return nullptr;
        }
        return static_cast<jclass>(cls);
    }
    jclass cls = e->FindClass(name.c_str());
    if (!cls) clearException(e);
    return cls;
}

jobject JniHost::getActivity() {
    JNIEnv* e = env();
    if (!e) return nullptr;
    LocalRef cls(e, findClass(e, settings_.activityClass));
    if (!cls.get()) return nullptr;
    jmethodID m = e->GetStaticMethodID(static_cast<jclass>(cls.get()), "getActivity",
                                       settings_.getActivitySignature.c_str());
    if (!m) {
        clearException(e);
        return nullptr;
    }
    // The activity is asked for anew at each call, so a recreated activity is picked up when Java
    // returns the new one.
    jobject activity = e->CallStaticObjectMethod(static_cast<jclass>(cls.get()), m);
    if (clearException(e)) {
        if (activity) e->DeleteLocalRef(activity);
        return nullptr;
    }
    return activity;
}

// Runs one Java method and packs its result. Form selects the target: the current activity, a
// static method of the activity class, or a static method of the file class. `kind` must agree
// with the return type in `signature`, because it chooses which JNI call is made. On every failure
// the result is a default Answer whose `called` has not been set.
JniHost::Answer JniHost::call(Form form, const char* name, const char* signature, Kind kind,
                              const jvalue* args) {
    Answer answer;
    JNIEnv* e = env();
    if (!e) return answer;
    // An instance call asks for the activity first and calls nothing when there is none.
    LocalRef activity(e, form == Form::Instance ? getActivity() : nullptr);
    if (form == Form::Instance && !activity.get()) return answer;
    LocalRef cls(
        e, findClass(e, form == Form::File ? settings_.fileUtilsClass : settings_.activityClass));
    if (!cls.get()) return answer;
    auto* c = static_cast<jclass>(cls.get());
    jmethodID m = form == Form::Instance ? e->GetMethodID(c, name, signature)
                                         : e->GetStaticMethodID(c, name, signature);
    if (!m) {
        clearException(e);
        return answer;
    }
    jobject result = nullptr;
    if (form == Form::Instance) {
        jobject self = activity.get();
        switch (kind) {
            case Kind::Void:
                // The A variants take the arguments as a jvalue array, so one path serves all
                // signatures; a method without parameters needs no array.
                e->CallVoidMethodA(self, m, args);
                break;
            case Kind::Boolean:
                answer.z = e->CallBooleanMethodA(self, m, args);
                break;
            case Kind::Int:
                answer.i = e->CallIntMethodA(self, m, args);
                break;
            case Kind::String:
                result = e->CallObjectMethodA(self, m, args);
                break;
        }
    } else {
        switch (kind) {
            case Kind::Void:
                e->CallStaticVoidMethodA(c, m, args);
                break;
            case Kind::Boolean:
                answer.z = e->CallStaticBooleanMethodA(c, m, args);
                break;
            case Kind::Int:
                answer.i = e->CallStaticIntMethodA(c, m, args);
                break;
            case Kind::String:
                result = e->CallStaticObjectMethodA(c, m, args);
                break;
        }
    }
    // Owned before the exception check, so the reference is freed on the early return too.
    LocalRef resultRef(e, result);
    if (clearException(e)) {
        engine::logWarning(" QUORIV: %s threw, default answer", name);
        // After an exception the returned value has no meaning, so a fresh Answer replaces
        // whatever was written to z or i.
        return Answer{};
    }
    answer.called = true;
    // A null Java string gives an empty one, so getAdsNetworkKey() returns "" and HostBridge puts
    // its own key in its place.
    if (kind == Kind::String) answer.s = fromJavaString(e, static_cast<jstring>(result));
    return answer;
}

bool JniHost::isRewardEnabled() {
    return call(Form::Instance, "isRewardEnabled", "()Z", Kind::Boolean).z != JNI_FALSE;
}
bool JniHost::isGooglePlayServicesAvailable() {
    return call(Form::Instance, "isGooglePlayServicesAvailable", "()Z", Kind::Boolean).z !=
           JNI_FALSE;
}
std::string JniHost::getAdsNetworkKey() {
    return call(Form::Static, "getAdsNetworkKey", "()Ljava/lang/String;", Kind::String).s;
}
bool JniHost::isDebugMode() {
    return call(Form::Static, "isDebugMode", "()Z", Kind::Boolean).z != JNI_FALSE;
}
int JniHost::getRewardTime() {
    return call(Form::Static, "getRewardTime", "()I", Kind::Int).i;
}
bool JniHost::isConnected() {
    return call(Form::Static, "isConnected", "()Z", Kind::Boolean).z != JNI_FALSE;
}
bool JniHost::isRewardVideoLoaded() {
    return call(Form::Instance, "isRewardVideoLoaded", "()Z", Kind::Boolean).z != JNI_FALSE;
}
void JniHost::showHInterstitial() {
    call(Form::Instance, "showHInterstitial", "()V", Kind::Void);
}
void JniHost::showHRewardedVideo() {
    call(Form::Instance, "showHRewardedVideo", "()V", Kind::Void);
}
void JniHost::rewardAdIsNotShowing() {
    call(Form::Instance, "rewardAdIsNotShowing", "()V", Kind::Void);
}
bool JniHost::stepBackForBannerAd() {
    return call(Form::Instance, "stepBackForBannerAd", "()Z", Kind::Boolean).z != JNI_FALSE;
}
std::string JniHost::getWritablePath() {
    return call(Form::Static, "getWritablePath", "()Ljava/lang/String;", Kind::String).s;
}
std::string JniHost::getLanguage() {
    return call(Form::Static, "getLanguage", "()Ljava/lang/String;", Kind::String).s;
}
void JniHost::rateGame() {
    call(Form::Static, "rateGame", "()V", Kind::Void);
}
void JniHost::consent() {
    call(Form::Static, "consent", "()V", Kind::Void);
}

bool JniHost::removeDirectory(const std::string& path, bool flag) {
    JNIEnv* e = env();
    if (!e) return false;
    LocalRef jpath(e, newJavaString(e, path));
    // Nothing is removed when the path cannot be converted, and the answer is false, just as for a
    // failed call.
    if (!jpath.get()) return false;
    jvalue args[2];
    // The array holds bare references, so jpath must stay in scope until call() returns.
    args[0].l = jpath.get();
    args[1].z = flag ? JNI_TRUE : JNI_FALSE;
    return call(Form::File, "removeDirectory", "(Ljava/lang/String;Z)Z", Kind::Boolean, args).z !=
           JNI_FALSE;
}

void JniHost::saveToFile(const std::string& name, const std::string& payload,
                         const std::string& bucket, const std::string& kind) {
    JNIEnv* e = env();
    if (!e) return;
    LocalRef a(e, newJavaString(e, name));
    LocalRef b(e, newJavaString(e, payload));
    LocalRef c(e, newJavaString(e, bucket));
    LocalRef d(e, newJavaString(e, kind));
    // An empty argument still converts to a non-null Java string; only a failed conversion stops
    // the call, so Java never receives a partly filled set.
    if (!a.get() || !b.get() || !c.get() || !d.get()) return;
    jvalue args[4];
    // All four parameters are Java strings, so the signature would not reveal a mistaken order:
    // name, payload, bucket, kind.
    args[0].l = a.get();
    args[1].l = b.get();
    args[2].l = c.get();
    args[3].l = d.get();
    call(Form::File, "saveToFile",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", Kind::Void,
         args);
}

}  // namespace platform
