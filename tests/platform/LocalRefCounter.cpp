/*
 * Replaces a JNIEnv's function table pointer with a copy whose entries call the saved original
 * table and then report to the active counter. The constructor fills the copy, publishes itself
 * and only then switches the pointer; the destructor switches it back. In between, each JNI call
 * through that env that has a wrapper passes from wrapper to original entry to counting(), which
 * decides whether note(), released(), pushed() or popped() runs. The tables and the active counter
 * are file-wide state, because a JNI entry is a plain function pointer with no room for a context.
 */
#include "platform/LocalRefCounter.h"

#include <cstdarg>
#include <numeric>

namespace {

LocalRefCounter* gActive = nullptr;
const JNINativeInterface_* gOriginal = nullptr;
JNINativeInterface_ gCounting;

// The VM's checked entries make JNI calls of their own through the same table (and release what
// they made by other means); only the calls of the code under test count, not those nested in them.
thread_local int tDepth = 0;
// Must be constructed before the original entry is called. The wrapper then runs at depth 1, and a
// JNI call made inside that entry reaches its own wrapper at depth 2 and is not counted.
struct Outer {
    Outer() { ++tDepth; }
    ~Outer() { --tDepth; }
    Outer(const Outer&) = delete;
    Outer& operator=(const Outer&) = delete;
    bool outermost() const { return tDepth == 1; }
};
LocalRefCounter* counting(JNIEnv* env, const Outer& outer) {
    return outer.outermost() ? LocalRefCounter::active(env) : nullptr;
}

// One wrapper per table entry that answers a local reference: calls the VM's own entry and notes
// a non-null answer.
template <typename F>
struct Counted;
template <typename R, typename... A>
struct Counted<R(JNICALL*)(JNIEnv*, A...)> {
    // The table field is a template argument, so each entry gets its own function with exactly the
    // signature the table needs.
    template <R (JNICALL* JNINativeInterface_::*entry)(JNIEnv*, A...)>
    static R JNICALL call(JNIEnv* env, A... args) {
        Outer outer;
        R r = (gOriginal->*entry)(env, args...);
        if (LocalRefCounter* c = counting(env, outer)) c->note(r);
        return r;
    }
};

#define VK_COUNT(name) \
    gCounting.name = &Counted<decltype(gCounting.name)>::call<&JNINativeInterface_::name>

// The variadic entries cannot be forwarded as they are: they go to the V forms.
jobject JNICALL newObject(JNIEnv* env, jclass cls, jmethodID m, ...) {
    Outer outer;
    va_list args;
    va_start(args, m);
    // Taken from gOriginal, so the object is noted once, here, and not by the NewObjectV wrapper.
    jobject r = gOriginal->NewObjectV(env, cls, m, args);
    va_end(args);
    if (LocalRefCounter* c = counting(env, outer)) c->note(r);
    return r;
}
jobject JNICALL callObjectMethod(JNIEnv* env, jobject self, jmethodID m, ...) {
    Outer outer;
    va_list args;
    va_start(args, m);
    jobject r = gOriginal->CallObjectMethodV(env, self, m, args);
    va_end(args);
    if (LocalRefCounter* c = counting(env, outer)) c->note(r);
    return r;
}
jobject JNICALL callNonvirtualObjectMethod(JNIEnv* env, jobject self, jclass cls, jmethodID m,
                                           ...) {
    Outer outer;
    va_list args;
    va_start(args, m);
    jobject r = gOriginal->CallNonvirtualObjectMethodV(env, self, cls, m, args);
    va_end(args);
    if (LocalRefCounter* c = counting(env, outer)) c->note(r);
    return r;
}
jobject JNICALL callStaticObjectMethod(JNIEnv* env, jclass cls, jmethodID m, ...) {
    Outer outer;
    va_list args;
    va_start(args, m);
    jobject r = gOriginal->CallStaticObjectMethodV(env, cls, m, args);
    va_end(args);
    if (LocalRefCounter* c = counting(env, outer)) c->note(r);
    return r;
}

void JNICALL deleteLocalRef(JNIEnv* env, jobject ref) {
    Outer outer;
    // Runs before the delete, since released() asks for the type of the reference and needs it
    // still valid.
    if (LocalRefCounter* c = counting(env, outer)) c->released(env, ref);
    gOriginal->DeleteLocalRef(env, ref);
}
jint JNICALL pushLocalFrame(JNIEnv* env, jint capacity) {
    Outer outer;
    const jint r = gOriginal->PushLocalFrame(env, capacity);
    // A failed push opens no frame, so recording one would put later pops out of step.
    if (r == JNI_OK) {
        if (LocalRefCounter* c = counting(env, outer)) c->pushed();
    }
    return r;
}
jobject JNICALL popLocalFrame(JNIEnv* env, jobject result) {
    Outer outer;
    jobject r = gOriginal->PopLocalFrame(env, result);
    if (LocalRefCounter* c = counting(env, outer)) c->popped(r);
    return r;
}

void buildTable(const JNINativeInterface_* original) {
    gOriginal = original;
    // Entries not replaced below keep pointing straight at the original functions.
    gCounting = *original;
    VK_COUNT(DefineClass);
    VK_COUNT(FindClass);
    VK_COUNT(GetSuperclass);
    VK_COUNT(ToReflectedMethod);
    VK_COUNT(ToReflectedField);
    VK_COUNT(ExceptionOccurred);
    VK_COUNT(NewLocalRef);
    VK_COUNT(AllocObject);
    VK_COUNT(NewObjectV);
    VK_COUNT(NewObjectA);
    VK_COUNT(GetObjectClass);
    VK_COUNT(CallObjectMethodV);
    VK_COUNT(CallObjectMethodA);
    VK_COUNT(CallNonvirtualObjectMethodV);
    VK_COUNT(CallNonvirtualObjectMethodA);
    VK_COUNT(CallStaticObjectMethodV);
    VK_COUNT(CallStaticObjectMethodA);
    VK_COUNT(GetObjectField);
    VK_COUNT(GetStaticObjectField);
    VK_COUNT(NewString);
    VK_COUNT(NewStringUTF);
    VK_COUNT(NewObjectArray);
    VK_COUNT(GetObjectArrayElement);
    VK_COUNT(NewBooleanArray);
    VK_COUNT(NewByteArray);
    VK_COUNT(NewCharArray);
    VK_COUNT(NewShortArray);
    VK_COUNT(NewIntArray);
    VK_COUNT(NewLongArray);
    VK_COUNT(NewFloatArray);
    VK_COUNT(NewDoubleArray);
    VK_COUNT(NewDirectByteBuffer);
    VK_COUNT(GetModule);
    gCounting.NewObject = &newObject;
    gCounting.CallObjectMethod = &callObjectMethod;
    gCounting.CallNonvirtualObjectMethod = &callNonvirtualObjectMethod;
    gCounting.CallStaticObjectMethod = &callStaticObjectMethod;
    gCounting.DeleteLocalRef = &deleteLocalRef;
    gCounting.PushLocalFrame = &pushLocalFrame;
    gCounting.PopLocalFrame = &popLocalFrame;
}

#undef VK_COUNT

}  // namespace

// A second counter on the same env would save gCounting as its original, and the wrappers would
// call themselves without end.
LocalRefCounter::LocalRefCounter(JNIEnv* env) : env_(env), original_(env->functions) {
    buildTable(original_);
    gActive = this;
    env_->functions = &gCounting;
}

LocalRefCounter::~LocalRefCounter() {
    env_->functions = original_;
    gActive = nullptr;
}

LocalRefCounter* LocalRefCounter::active(JNIEnv* env) {
    return gActive && gActive->env_ == env ? gActive : nullptr;
}

long LocalRefCounter::live() const {
    return std::accumulate(frames_.begin(), frames_.end(), 0L);
}

void LocalRefCounter::note(jobject made) {
    if (!made) return;
    ++made_;
    ++frames_.back();
}

// The type query uses original_, so it passes through no wrapper. The release is charged to the
// innermost frame, whichever frame made the reference.
void LocalRefCounter::released(JNIEnv* env, jobject ref) {
    // Only a reference of this thread's local table counts; deleting null does nothing.
    if (ref && original_->GetObjectRefType(env, ref) == JNILocalRefType) --frames_.back();
}

// With frames {2, 3}, a pop that passes out an object gives {3}, and one that passes out null
// gives {2}. made_ stays unchanged either way.
void LocalRefCounter::popped(jobject passedOut) {
    // A frame pushed before the counter was installed takes the count of the base frame with it.
    if (frames_.size() > 1) {
        frames_.pop_back();
    } else {
        // The base entry is zeroed rather than removed, because the other methods call
        // frames_.back() and need at least one element.
        frames_.back() = 0;
    }
    if (passedOut) ++frames_.back();
}
