// The JNI host against a real JVM started inside this process, with small host classes of our own
// (compiled by javac at build time). One JVM per process: every JNI test lives in this file.

#include <gtest/gtest.h>
#include <jni.h>
#include <jvmti.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Base64.h"
#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/ResourceFiles.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/JniHost.h"
#include "platform/RemoteSettings.h"

#ifndef VK_TEST_JAVA_CLASSES
#error "VK_TEST_JAVA_CLASSES must name the folder of the compiled stand-in classes"
#endif

// The JVM raises and handles SIGSEGV on purpose; the sanitizers must leave those to it, and its
// own allocations are not ours to report.
extern "C" const char* __asan_default_options() {
    // The sanitizer runtimes find these hooks by their exact names, so the names and the C linkage
    // must stay as they are.
    return "handle_segv=0:allow_user_segv_handler=1";
}
extern "C" const char* __lsan_default_suppressions() {
    // Each line is one pattern, matched against the modules and functions in an allocation's
    // stack.
    return "leak:libjvm.so\nleak:libjli.so\n";
}
// The JVM is not instrumented: its own synchronisation is invisible to ThreadSanitizer, so only
// accesses made from our code count. -XX:+DisableAttachMechanism (below) keeps its attach socket
// thread away as well.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

namespace {

// Guards gJvmOutput, because the JVM may print from threads of its own as well as from the test's
// thread.
std::mutex gJvmOutputMutex;
std::string gJvmOutput;

// Handed to the JVM as its vfprintf hook in jvm(). The stream is ignored, so normal and error
// output end up in the same string. A message is kept up to 4095 characters, while the return
// value is the full length that vsnprintf reports.
extern "C" jint captureJvmOutput(FILE*, const char* format, va_list args) {
    char buffer[4096];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard lock(gJvmOutputMutex);
    gJvmOutput += buffer;
    return n;
}

// Hands over the collected text and empties the string under one lock, so text printed by another
// thread meanwhile is neither lost nor returned twice.
std::string takeJvmOutput() {
    std::lock_guard lock(gJvmOutputMutex);
    return std::exchange(gJvmOutput, {});
}

// Starts the JVM on the first call and returns the same pointer afterwards. JNI_CreateJavaVM
// attaches the thread that makes this first call. A failure is kept as null and not tried again,
// which is why SetUp asserts on the result. The JVM is left running until the process ends, since
// a second one could not be created after it.
JavaVM* jvm() {
    static JavaVM* vm = [] {
        // Must stay alive until JNI_CreateJavaVM returns, because the first option points into its
        // buffer.
        std::string classPath = std::string("-Djava.class.path=") + VK_TEST_JAVA_CLASSES;
        // -Xcheck:jni makes the JVM print warnings about wrong JNI use; the vfprintf hook collects
        // them and TearDown searches for them. -Xrs keeps the JVM from taking over signals such as
        // SIGINT and SIGTERM.
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xrs"), nullptr},
            {const_cast<char*>("-XX:+DisableAttachMechanism"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureJvmOutput)},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        // Must equal the number of entries in options.
        args.nOptions = 5;
        args.options = options;
        // An option the JVM does not know makes the start fail instead of being skipped silently.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type requires.
            return static_cast<JavaVM*>(nullptr);
        }
        return created;
    }();
    return vm;
}

// GetEnv does not attach a thread: one the JVM does not know gets null. jvm() must have succeeded
// before this is called.
JNIEnv* envOfThisThread() {
    JNIEnv* env = nullptr;
    jvm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    return env;
}

// The JNI local references this thread holds right now, in all its frames, as the JVM's tool
// interface reports them among the heap roots. -Xcheck:jni used to warn when a frame outgrew its
// capacity, but later JDK 17 updates dropped that warning; counting the roots works on every
// build. -1 when the tool interface is not available.
long localRefsOfThisThread() {
    static jvmtiEnv* ti = [] {
        jvmtiEnv* e = nullptr;
        // The tool environment is fetched once and kept. A failed attempt is kept as null too, so
        // later calls answer -1 straight away.
        if (jvm()->GetEnv(reinterpret_cast<void**>(&e), JVMTI_VERSION_1_2) != JNI_OK) return e;
        jvmtiCapabilities wanted{};
        // Tagging is an optional ability of the tool interface and has to be requested before
        // SetTag can work.
        wanted.can_tag_objects = 1;
        if (e->AddCapabilities(&wanted) != JVMTI_ERROR_NONE) return static_cast<jvmtiEnv*>(nullptr);
        return e;
    }();
    if (!ti) return -1;
    // Has to be non-zero, because a tag of 0 means that the object has none.
    constexpr jlong kThreadTag = 0x7e57;
    // The tag marks this thread's object; the reference GetCurrentThread makes goes again before
    // counting.
    jthread self = nullptr;
    if (ti->GetCurrentThread(&self) != JVMTI_ERROR_NONE) return -1;
    ti->SetTag(self, kThreadTag);
    envOfThisThread()->DeleteLocalRef(self);
    // Reaches the callback through the user data pointer, since only a lambda without captures
    // converts to the C function type.
    struct Count {
        long refs = 0;
    } count;
    jvmtiHeapCallbacks callbacks{};
    callbacks.heap_reference_callback = [](jvmtiHeapReferenceKind kind,
                                           const jvmtiHeapReferenceInfo* info, jlong, jlong, jlong,
                                           jlong*, jlong*, jint, void* data) -> jint {
        // References held by other threads, the JVM's own among them, are reported too; the tag on
        // the thread object picks out those of the calling thread.
        if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL && info->jni_local.thread_tag == kThreadTag)
            ++static_cast<Count*>(data)->refs;
        return 0;  // roots only: nothing behind them is visited
    };
    // Without a starting object the walk begins at the heap roots, where the local references are
    // reported.
    if (ti->FollowReferences(0, nullptr, nullptr, &callbacks, &count) != JVMTI_ERROR_NONE)
        return -1;
    return count.refs;
}

// Names in the slash form that FindClass expects. The first two serve as activities, the third as
// the class that stores files.
constexpr const char* kFull = "org/vornakorvel/test/FullHost";
constexpr const char* kPartial = "org/vornakorvel/test/PartialHost";
constexpr const char* kFiles = "org/vornakorvel/test/HostFiles";

// Gives each test a local reference frame of its own, a fresh director and empty records, and
// fails the test afterwards if a Java exception is pending or the JVM printed a warning. The Java
// classes hold their state in static fields; SetUp empties their call records but not the other
// fields, so a value set by one test is still there for the next one in the same process.
class JniHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(jvm(), nullptr) << "the JVM did not start";
        env = envOfThisThread();
        ASSERT_NE(env, nullptr);
        // Every call below runs inside a local frame of 16 references; -Xcheck:jni reports any
        // call that leaves references behind beyond that.
        ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
        engine::Director::getInstance()->reset();
        // Discards what the start of the JVM or an earlier test printed, so that TearDown judges
        // the output of this test alone.
        takeJvmOutput();
        takeCalls(kFull);
        takeCalls(kPartial);
    }
    void TearDown() override {
        HostBridge::setHost(nullptr);
        HostBridge::setOpenTableHandler({});
        RemoteSettings::getInstance()->reset();
        AdsManager::rewardedVideoAdReady = false;
        engine::Director::getInstance()->reset();
        EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
        // Frees the local references the test did not delete itself; null means that none is
        // carried over to the outer frame.
        env->PopLocalFrame(nullptr);
        // Read last, so that warnings caused by the teardown steps above count as well.
        const std::string out = takeJvmOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    // The third value is a JNI method signature: no arguments, returning java.lang.Object. It
    // suits all the activity classes used here, so callers choose only the two class names.
    static platform::JniHostSettings settings(const char* activity, const char* files = kFiles) {
        return {activity, files, "()Ljava/lang/Object;"};
    }
    // The bridge owns the new host until the next setHost, which comes in TearDown at the latest.
    void install(const char* activity, const char* files = kFiles) {
        HostBridge::setHost(std::make_unique<platform::JniHost>(jvm(), settings(activity, files)));
    }

    // Returns a local reference that the caller must delete. With no Java method on the stack,
    // FindClass asks the system class loader, which is why jvm() sets the class path. A missing
    // class also leaves a Java exception pending.
    jclass cls(const char* name) {
        jclass c = env->FindClass(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Like the helpers after it, this looks up a static field by name and JNI type code, here "Z"
    // for boolean, and deletes its class reference, so that it uses up none of the test's local
    // frame.
    void setBool(const char* c, const char* field, bool value) {
        jclass k = cls(c);
        env->SetStaticBooleanField(k, env->GetStaticFieldID(k, field, "Z"), value);
        env->DeleteLocalRef(k);
    }
    void setInt(const char* c, const char* field, int value) {
        jclass k = cls(c);
        env->SetStaticIntField(k, env->GetStaticFieldID(k, field, "I"), value);
        env->DeleteLocalRef(k);
    }
    // A null value is allowed and stores a Java null. The reference stays with the caller, who
    // deletes it.
    void setString(const char* c, const char* field, jstring value) {
        jclass k = cls(c);
        env->SetStaticObjectField(k, env->GetStaticFieldID(k, field, "Ljava/lang/String;"), value);
        env->DeleteLocalRef(k);
    }
    // Stores a new instance of class `c` itself, or null when makeNew is false. AllocObject runs
    // no constructor, so the instance's fields hold Java's zero values. `type` is the signature of
    // the field.
    void setObject(const char* c, const char* field, const char* type, bool makeNew) {
        jclass k = cls(c);
        jobject value = nullptr;
        if (makeNew) value = env->AllocObject(k);
        env->SetStaticObjectField(k, env->GetStaticFieldID(k, field, type), value);
        if (value) env->DeleteLocalRef(value);
        env->DeleteLocalRef(k);
    }
    std::string getString(const char* c, const char* field) {
        jclass k = cls(c);
        auto s = static_cast<jstring>(
            env->GetStaticObjectField(k, env->GetStaticFieldID(k, field, "Ljava/lang/String;")));
        std::string out = platform::fromJavaString(env, s);
        if (s) env->DeleteLocalRef(s);
        env->DeleteLocalRef(k);
        return out;
    }
    bool getBool(const char* c, const char* field) {
        jclass k = cls(c);
        const bool v = env->GetStaticBooleanField(k, env->GetStaticFieldID(k, field, "Z"));
        env->DeleteLocalRef(k);
        return v;
    }
    bool callStaticBool(const char* c, const char* method) {
        jclass k = cls(c);
        const bool v = env->CallStaticBooleanMethod(k, env->GetStaticMethodID(k, method, "()Z"));
        // After an exception the returned value means nothing, so it is reported here, next to the
        // call that caused it.
        EXPECT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(k);
        return v;
    }
    // Returns the calls the Java class has recorded since the last time, in order and each
    // followed by a semicolon, and empties the record. Tests therefore also call it just to
    // discard what came before.
    std::string takeCalls(const char* c) {
        jclass k = cls(c);
        auto s = static_cast<jstring>(env->CallStaticObjectMethod(
            k, env->GetStaticMethodID(k, "takeCalls", "()Ljava/lang/String;")));
        EXPECT_FALSE(env->ExceptionCheck());
        std::string out = platform::fromJavaString(env, s);
        if (s) env->DeleteLocalRef(s);
        env->DeleteLocalRef(k);
        return out;
    }

    // Valid only on the thread that ran SetUp, because a JNIEnv belongs to one thread.
    JNIEnv* env = nullptr;
};

TEST_F(JniHostTest, EveryHostMethodIsCalledAndItsAnswerConverted) {
    install(kFull);
    // Both values are tried, so that an answer stuck at either one could not pass.
    for (const bool on : {true, false}) {
        for (const char* f : {"rewardEnabled", "playServices", "debugMode", "connected",
                              "videoLoaded", "bannerStep"}) {
            setBool(kFull, f, on);
        }
        SCOPED_TRACE(on ? "all true" : "all false");
        EXPECT_EQ(HostBridge::isRewardEnabled(), on);
        EXPECT_EQ(HostBridge::isGooglePlayServicesAvailable(), on);
        EXPECT_EQ(HostBridge::isDebugMode(), on);
        EXPECT_EQ(HostBridge::isConnected(), on);
        EXPECT_EQ(HostBridge::isRewardVideoLoaded(), on);
        EXPECT_EQ(HostBridge::stepBackForBannerAd(), on);
    }
    setInt(kFull, "rewardTime", 600);
    EXPECT_EQ(HostBridge::getRewardTime(), 600);
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), "h_ads_network");
    // The network answered by the host also reaches RemoteSettings, which has its own name for it.
    EXPECT_EQ(RemoteSettings::getInstance()->getAdsNetwork(), "huawei");
    // Drops the calls made so far, so that the list compared below begins with the interstitial.
    takeCalls(kFull);

    HostBridge::showHInterstitial();
    HostBridge::showHRewardedVideo();
    HostBridge::rewardAdIsNotShowing();
    // rateGame and consent are called on the class and not on the activity object, so the record
    // below has no getActivity in front of them.
    HostBridge::rateGame();
    HostBridge::consent();
    // The activity is looked up anew for every instance call, never cached.
    EXPECT_EQ(takeCalls(kFull),
              "getActivity;showHInterstitial;getActivity;showHRewardedVideo;getActivity;"
              "rewardAdIsNotShowing;rateGame;consent;");

    platform::JniHost host(jvm(), settings(kFull));
    EXPECT_EQ(host.getWritablePath(), "/data/data/org.vornakorvel.app/files/");
    EXPECT_EQ(host.getLanguage(), "fr-FR");
    EXPECT_EQ(takeCalls(kFull), "getWritablePath;getLanguage;");

    // The caller receives a local reference and has to delete it, as happens below.
    jobject activity = HostBridge::getActivity();
    ASSERT_NE(activity, nullptr);
    jclass full = cls(kFull);
    EXPECT_TRUE(env->IsInstanceOf(activity, full));
    env->DeleteLocalRef(full);
    env->DeleteLocalRef(activity);
}

TEST_F(JniHostTest, StringsCrossUnchangedInBothDirections) {
    install(kFull);
    // These characters are encoded differently in JNI's modified UTF-8: the playing card takes
    // four bytes here but two three-byte surrogates there, and NUL takes one byte here but two
    // there. The NUL is appended as a char because building the string from a literal would stop
    // at it.
    const std::string expected = std::string("baraja/\xC3\xA9\xF0\x9F\x82\xA1") + '\0' +
                                 "x\xD8\xA7.png";  // é, a playing card, NUL, alef
    HostBridge::saveToFileBsq(expected, "iVBORw0KGgo=", "res1024", "resolution");
    // Java compares the name with its own copy first. The checks through getString use
    // fromJavaString, so by themselves they could miss two conversion errors that cancel each
    // other out.
    EXPECT_TRUE(callStaticBool(kFiles, "nameArrivedIntact"));
    EXPECT_EQ(getString(kFiles, "payload"), "iVBORw0KGgo=");
    EXPECT_EQ(getString(kFiles, "bucket"), "res1024");
    EXPECT_EQ(getString(kFiles, "kind"), "resolution");
    EXPECT_EQ(getString(kFiles, "name"), expected);

    jclass files = cls(kFiles);
    auto javaName = static_cast<jstring>(env->GetStaticObjectField(
        files, env->GetStaticFieldID(files, "EXPECTED_NAME", "Ljava/lang/String;")));
    // The answer is Java's own constant, so this direction starts from a string that no native
    // conversion has touched.
    setString(kFull, "networkKey", javaName);
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), expected);
    env->DeleteLocalRef(javaName);
    env->DeleteLocalRef(files);

    // Malformed UTF-8 arrives as replacement characters, never as a JNI error.
    HostBridge::saveToFileBsq(
        "a\xFF\xC3"
        "b",
        "", "", "");
    // EF BF BD is the replacement character U+FFFD. One stands for the stray FF and one for C3,
    // which opens a two-byte sequence that "b" does not continue; the "b" survives. The literals
    // are split because "b" would otherwise be read as another hex digit.
    EXPECT_EQ(getString(kFiles, "name"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
    setString(kFull, "networkKey", nullptr);
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), "g_ads_network") << "a null answer is empty";
}

TEST_F(JniHostTest, RemoveDirectoryPassesItsArgumentsAndAnswer) {
    install(kFull);
    for (const bool answer : {true, false}) {
        // The answer is preset on the Java side, so both outcomes are seen coming back through the
        // bridge.
        setBool(kFiles, "removeAnswer", answer);
        EXPECT_EQ(HostBridge::removeDirectory("/data/Resources", false), answer);
        EXPECT_EQ(getString(kFiles, "removedPath"), "/data/Resources");
        EXPECT_FALSE(getBool(kFiles, "removedFlag"));
    }
}

TEST_F(JniHostTest, InstanceCallsWithoutAnActivityCallNothingAndAnswerTheDefault) {
    // From here on the Java getActivity answers null.
    setObject(kPartial, "activity", "Lorg/vornakorvel/test/PartialHost;", false);
    install(kPartial);
    EXPECT_FALSE(HostBridge::isRewardEnabled());
    EXPECT_FALSE(HostBridge::stepBackForBannerAd());
    HostBridge::showHInterstitial();
    // Three instance calls give three lookups with no method name after them, so each call ended
    // at the null activity. The record is taken before the next line, which would add a lookup of
    // its own.
    EXPECT_EQ(takeCalls(kPartial), "getActivity;getActivity;getActivity;");
    EXPECT_EQ(HostBridge::getActivity(), nullptr);
}

TEST_F(JniHostTest, MissingMethodsAndThrowingMethodsGiveTheDefaults) {
    // This time an activity object exists, so a default below comes from a method or class that is
    // missing or throws, not from a missing activity.
    setObject(kPartial, "activity", "Lorg/vornakorvel/test/PartialHost;", true);
    install(kPartial, "org/vornakorvel/test/NoSuchFiles");
    // These two methods do exist, and their true answers show that the ones missing beside them do
    // not disable the host.
    EXPECT_TRUE(HostBridge::isRewardEnabled());
    EXPECT_TRUE(HostBridge::stepBackForBannerAd());
    EXPECT_FALSE(HostBridge::isGooglePlayServicesAvailable());
    EXPECT_FALSE(HostBridge::isRewardVideoLoaded());
    EXPECT_FALSE(HostBridge::isDebugMode());
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), "g_ads_network") << "empty answer";
    EXPECT_FALSE(HostBridge::isConnected()) << "the method threw";
    // The host must have cleared the exception thrown during isConnected, or the next JNI call
    // would run with it pending.
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(HostBridge::getRewardTime(), 0) << "only the exact signature counts";
    // The answer 0 is not taken over as a reward time; RemoteSettings stays at 300 seconds.
    EXPECT_EQ(RemoteSettings::getInstance()->getRewardTime(), 300);
    EXPECT_FALSE(HostBridge::removeDirectory("/x", false));
    // Calls without an answer have to return quietly, here even though the file class does not
    // exist.
    HostBridge::saveToFile("a", "b", "c", "d");
    HostBridge::rateGame();
    HostBridge::consent();
    HostBridge::rewardAdIsNotShowing();
}

TEST_F(JniHostTest, MissingClassesGiveEveryDefault) {
    // A failed class lookup leaves a Java exception pending, so the host has to clear it each
    // time; TearDown checks that none remains.
    install("org/vornakorvel/test/NoSuchActivity", "org/vornakorvel/test/NoSuchFiles");
    EXPECT_FALSE(HostBridge::isRewardEnabled());
    EXPECT_FALSE(HostBridge::isGooglePlayServicesAvailable());
    EXPECT_EQ(HostBridge::getAdsNetworkKey(), "g_ads_network");
    EXPECT_FALSE(HostBridge::isDebugMode());
    EXPECT_EQ(HostBridge::getRewardTime(), 0);
    EXPECT_FALSE(HostBridge::isConnected());
    EXPECT_FALSE(HostBridge::stepBackForBannerAd());
    EXPECT_FALSE(HostBridge::removeDirectory("/x", false));
    EXPECT_EQ(HostBridge::getActivity(), nullptr);
    platform::JniHost host(jvm(), settings("org/vornakorvel/test/NoSuchActivity"));
    EXPECT_EQ(host.getWritablePath(), "");
    EXPECT_EQ(host.getLanguage(), "");
    HostBridge::showHRewardedVideo();
    HostBridge::saveToFile("a", "b", "c", "d");
}

TEST_F(JniHostTest, ManyCallsLeaveNoLocalReferenceBehind) {
    install(kFull);
    HostBridge::isRewardEnabled();  // classes and method ids looked up once, before counting
    const long before = localRefsOfThisThread();
    ASSERT_GE(before, 0) << "the JVM's tool interface is not available";
    // The six calls cover boolean, string, integer and void results as well as string arguments.
    // If one of them left a single reference behind per call, the count would rise by 500.
    for (int i = 0; i < 500; ++i) {
        HostBridge::isRewardEnabled();
        HostBridge::getAdsNetworkKey();
        HostBridge::getRewardTime();
        HostBridge::showHInterstitial();
        HostBridge::removeDirectory("/data/Resources", false);
        HostBridge::saveToFileBsq("n", "p", "b", "k");
    }
    EXPECT_EQ(localRefsOfThisThread(), before);
    // The count sees a leak: references made here and not deleted are counted, one each.
    jstring leaked[40];
    for (auto& l : leaked) l = env->NewStringUTF("leak");
    EXPECT_EQ(localRefsOfThisThread(), before + 40) << "the leak check has no teeth";
    for (auto& l : leaked) env->DeleteLocalRef(l);
    EXPECT_EQ(localRefsOfThisThread(), before);
    takeCalls(kFull);
}

TEST_F(JniHostTest, NativeMethodsFromManyJavaThreadsOnlyQueueOrSetTheFlag) {
    // Registers the native methods on the class, without which the Java threads below could not
    // call them, and keeps the JVM pointer that loadedJavaVM returns.
    ASSERT_EQ(platform::jniOnLoad(jvm(), kFull), JNI_VERSION_1_6);
    EXPECT_EQ(platform::loadedJavaVM(), jvm());
    int opened = 0;
    const auto mainThread = std::this_thread::get_id();
    HostBridge::setOpenTableHandler([&](int) {
        // Runs inside the handler, so opening a table directly from one of the Java threads would
        // fail here.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ++opened;
    });
    jclass full = cls(kFull);
    // 8 threads with 50 rounds each give the 400 queued tasks expected below, and none of them may
    // have opened a table before the main loop runs.
    env->CallStaticVoidMethod(full, env->GetStaticMethodID(full, "fireNatives", "(II)V"), 8, 50);
    if (env->ExceptionCheck()) env->ExceptionDescribe();
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(full);

    EXPECT_TRUE(AdsManager::rewardedVideoAdReady);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(engine::Director::getInstance()->getTaskQueue().pending(), 400u);
    engine::Director::getInstance()->mainLoop(0);
    EXPECT_EQ(opened, 400);
}

// The consent form's answer comes through the activity's native method on the host's thread and
// lands in the store on the main thread, where the ad requests read it; an answer the game does
// not know changes nothing.
TEST_F(JniHostTest, TheConsentAnswerIsKeptInTheStoreOnTheMainThread) {
    ASSERT_EQ(platform::jniOnLoad(jvm(), kFull), JNI_VERSION_1_6);
    auto* director = engine::Director::getInstance();
    director->setStore(std::make_unique<engine::MemoryStore>());
    jclass full = cls(kFull);
    jmethodID consent = env->GetStaticMethodID(full, "onHConsent", "(Ljava/lang/String;)V");
    ASSERT_NE(consent, nullptr);
    // A failing ASSERT leaves only this lambda, not the test, and compiles only because the lambda
    // returns void.
    auto answer = [&](const char* text) {
        jstring s = env->NewStringUTF(text);
        env->CallStaticVoidMethod(full, consent, s);
        env->DeleteLocalRef(s);
        ASSERT_FALSE(env->ExceptionCheck());
    };
    // The choice changes in both directions, so each answer is seen to replace the one before it.
    // The last one is what the checks after the loop rely on.
    for (const char* choice : {"NON_PERSONALIZED", "PERSONALIZED", "NON_PERSONALIZED"}) {
        SCOPED_TRACE(choice);
        answer(choice);
        // The native method has only queued the write at this point; the store changes when
        // mainLoop runs the task.
        EXPECT_EQ(director->getTaskQueue().pending(), 1u);
        director->mainLoop(0);
        EXPECT_EQ(director->getStore()->getStringForKey("CONSENT_NPA", "UNKNOWN"), choice);
    }
    engine::ScopedLogLevel quiet(engine::LogLevel::Error);
    answer("maybe");
    env->CallStaticVoidMethod(full, consent, nullptr);
    // Unknown text and null are both turned away before anything is queued, so the store keeps the
    // last valid choice.
    EXPECT_EQ(director->getTaskQueue().pending(), 0u);
    EXPECT_EQ(director->getStore()->getStringForKey("CONSENT_NPA", "UNKNOWN"), "NON_PERSONALIZED");
    // The request is built from the director's store, and the NON_PERSONALIZED still kept there is
    // what gives it extras.
    const platform::AdRequest request = AdsManager::createAdRequest();
    EXPECT_TRUE(request.hasExtras()) << "the ad request asks for non-personalised ads";
    env->DeleteLocalRef(full);
}

TEST_F(JniHostTest, TheHostFindsItsClassesThroughTheApplicationClassLoader) {
    platform::JniHost host(jvm(), settings(kFull));
    // On Android, FindClass on a thread attached from native code uses the system class loader,
    // which does not know the application's classes. The host therefore needs a loader of its own
    // to search with.
    EXPECT_TRUE(host.hasClassLoader());
    // A thread the JVM has never seen is attached on demand and finds the same classes.
    bool answer = false;
    setBool(kFull, "connected", true);
    std::thread other([&] {
        answer = host.isConnected();
        // isConnected attached this thread to the JVM, and an attached native thread must detach
        // before it ends.
        jvm()->DetachCurrentThread();
    });
    // After the join, `answer` can be read without a lock.
    other.join();
    EXPECT_TRUE(answer);
}

// Every file below `root` with its content, by path relative to `root`.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    // A root that does not exist counts as empty, the same as a folder without files.
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty folder on one side alone makes no difference to a
        // comparison.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        out[std::filesystem::relative(e.path(), root).string()] = content.str();
    }
    return out;
}

// The phone's own file class (the host project's Java, compiled here), driven through the bridge,
// writes and removes exactly what the desktop's resource files do.
TEST_F(JniHostTest, ThePhonesFileClassWritesAndRemovesWhatTheDesktopDoes) {
    // A 32-bit JVM under user-mode emulation lists an ext4 folder as empty: the 64-bit host
    // kernel hands the emulator 64-bit directory offsets, which the JVM's readdir cannot take
    // (EOVERFLOW). A 32-bit program on a 64-bit ARM kernel gets 32-bit offsets, so this is the
    // emulator's limit alone; tmpfs has small offsets.
    std::filesystem::path scratch = std::filesystem::temp_directory_path();
#ifdef VK_TESTS_UNDER_EMULATION
    if (sizeof(void*) == 4 && std::filesystem::is_directory("/dev/shm")) scratch = "/dev/shm";
#endif
    std::string pattern = (scratch / "vk-jni-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique suffix over the X characters in the
    // string's own buffer, so `pattern` holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path base = pattern;
    const std::string phone = (base / "phone").string() + "/";
    const std::string desktop = (base / "desktop").string() + "/";
    std::filesystem::create_directories(phone);
    std::filesystem::create_directories(desktop);

    constexpr const char* kPhoneFiles = "org/vornakorvel/app/VornaKorvelFileUtils";
    jclass files = cls(kPhoneFiles);
    ASSERT_NE(files, nullptr);
    jstring root = env->NewStringUTF(phone.c_str());
    // The Java class keeps its root folder in static state, so it is set before the host makes its
    // first call.
    env->CallStaticVoidMethod(
        files, env->GetStaticMethodID(files, "setWritableFolder", "(Ljava/lang/String;)V"), root);
    ASSERT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(root);
    env->DeleteLocalRef(files);
    platform::JniHost host(jvm(), settings(kFull, kPhoneFiles));

    // The length is given because the bytes contain a NUL. That byte and 0xFF would be damaged if
    // the payload were handled as text on the way.
    const std::string png = engine::base64Encode(std::string("\x89PNG\r\n\0\xff", 8));
    const std::string mp3 = engine::base64Encode("ID3 sound");
    struct Case {
        const char* name;
        std::string payload;
        const char* bucket;
        const char* kind;
    };
    // The first four are ordinary files of the three kinds. The others each bend one part: the
    // name, then the bucket, the kind, and finally the payload, with missing padding, a space,
    // characters outside the Base64 alphabet, or nothing at all.
    const Case cases[] = {
        {"baraja/oros1.png", png, "res480", "resolution"},
        {"menu.png", png, "res2048", "resolution"},
        {"snd/click.mp3", mp3, "", "snd"},
        {"fonts/title.ttf", mp3, "ignored", "font"},
        {"../escape.png", png, "res480", "resolution"},
        {"/absolute.png", png, "res480", "resolution"},
        {"a/./b.png", png, "res480", "resolution"},
        {"up.png", png, "../res480", "resolution"},
        {"deep.png", png, "res/480", "resolution"},
        {"other.png", png, "res480", "picture"},
        {"short.png", "QUJ", "res480", "resolution"},
        {"spaces.png", "QU J", "res480", "resolution"},
        {"bad.png", "!!!!", "res480", "resolution"},
        {"empty.png", "", "res480", "resolution"},
    };
    for (const Case& c : cases) {
        host.saveToFile(c.name, c.payload, c.bucket, c.kind);
        engine::saveResourceFile(desktop, c.name, c.payload, c.bucket, c.kind);
    }
    const auto written = filesBelow(desktop);
    // 5 of the 14 cases leave a file. The fixed number keeps the next comparison from passing with
    // both folders empty.
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(filesBelow(phone), written);

    // Removal: a folder inside goes; the root, a way out and an absolute path outside stay.
    std::filesystem::create_directories(base / "outside");
    const std::vector<std::string> removals = {
        "Resources/res2048",         "../outside",       "", ".", phone,
        (base / "outside").string(), "Resources/missing"};
    for (const std::string& path : removals) {
        SCOPED_TRACE(path);
        const bool phoneRemoved = host.removeDirectory(path, false);
        // The list holds the phone's root as an absolute path; the desktop gets its own root in
        // that place, so both sides face the same case.
        const bool desktopRemoved =
            engine::removeResourceDirectory(desktop, path == phone ? desktop : path);
        EXPECT_EQ(phoneRemoved, desktopRemoved);
        // Compared after every step, so a difference is reported with the path that caused it.
        EXPECT_EQ(filesBelow(phone), filesBelow(desktop));
    }
    // Equal folders could still both be wrong, so one file that must be gone and one that must
    // remain are checked by name.
    EXPECT_EQ(filesBelow(phone).count("Resources/res2048/menu.png"), 0u);
    EXPECT_EQ(filesBelow(phone).count("Resources/res480/baraja/oros1.png"), 1u);
    // This folder lies below neither root and holds no files, so the comparisons above cannot
    // notice its loss.
    EXPECT_TRUE(std::filesystem::exists(base / "outside"));
    std::filesystem::remove_all(base);
}

#ifdef VK_TEST_HOST_LIBRARY
// The JVM loads the library the host loads, whose JNI_OnLoad must register every native method
// the activity declares: one left out would surface on a phone as an UnsatisfiedLinkError.
TEST_F(JniHostTest, TheHostLibraryRegistersEveryNativeMethodOfTheActivity) {
    jclass activity = cls("org/vornakorvel/app/VornaKorvelActivity");
    ASSERT_NE(activity, nullptr);
    jmethodID load = env->GetStaticMethodID(activity, "loadAndCallNatives",
                                            "(Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_NE(load, nullptr);
    jstring path = env->NewStringUTF(VK_TEST_HOST_LIBRARY);
    // Java loads the library from the path, which makes the JVM run JNI_OnLoad, then calls the
    // native methods and returns their names, each followed by a semicolon.
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(activity, load, path));
    if (env->ExceptionCheck()) env->ExceptionDescribe();
    ASSERT_FALSE(env->ExceptionCheck());
    // The Java side answers in the order of the names.
    std::vector<std::string> names;
    // The expected answer is built from the native side's own table, sorted because the order of
    // the table need not match the order of the names. A method present on one side alone makes
    // the two strings differ.
    for (const platform::NativeMethod& m : platform::kNativeMethods) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& name : names) expected += name + ";";
    EXPECT_EQ(platform::fromJavaString(env, answer), expected);
    env->DeleteLocalRef(answer);
    env->DeleteLocalRef(path);
    env->DeleteLocalRef(activity);
}
#endif

}  // namespace
