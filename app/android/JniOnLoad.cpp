// The library's JNI entry: the Android runtime calls it when the host activity loads the game.
#include <jni.h>

#include "platform/JniHost.h"

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    return platform::jniOnLoad(vm);
}
