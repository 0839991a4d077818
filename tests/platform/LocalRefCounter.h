#pragma once
// Counts the JNI local references one thread makes and releases, by putting a copy of its JNI
// function table in front of the VM's own (checked) one. Every JNI function that hands out a
// local reference is counted when it answers non-null, DeleteLocalRef of a local reference is
// subtracted, and local frames are followed, so that references released by PopLocalFrame are
// gone and the one it passes out counts in the frame below. This does not depend on what a VM
// chooses to warn about under -Xcheck:jni, and it works the same under the sanitizers.
//
// One counter at a time, on the thread whose JNIEnv it was given; other threads have their own
// function tables and are not affected.

#include <jni.h>

#include <vector>

class LocalRefCounter {
  public:
    explicit LocalRefCounter(JNIEnv* env);
    ~LocalRefCounter();
    LocalRefCounter(const LocalRefCounter&) = delete;
    LocalRefCounter& operator=(const LocalRefCounter&) = delete;

    // References made and not yet released, over every frame still open.
    long live() const;
    // Every local reference handed out since the counter was installed.
    long made() const { return made_; }
    // Frames pushed since the counter was installed and not yet popped.
    int openFrames() const { return static_cast<int>(frames_.size()) - 1; }

    // Used by the table's wrappers.
    static LocalRefCounter* active(JNIEnv* env);
    void note(jobject made);
    void released(JNIEnv* env, jobject ref);
    void pushed() { frames_.push_back(0); }
    void popped(jobject passedOut);

  private:
    JNIEnv* env_;
    const JNINativeInterface_* original_;
    std::vector<long> frames_{0};
    long made_ = 0;
};
