// The main of the test programs: the process-wide objects are made before the first test and
// destroyed after the last, as a program of the game makes and destroys them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef VK_TEST_MAIN_ENGINE
#include "engine/core/EngineObjects.h"
#else
#include "startup/ProcessObjects.h"
#include "support/TestServices.h"

namespace {
ProcessObjects* objects = nullptr;
}

Services& testServices() {
    return *objects;
}
ProcessObjects& testProcessObjects() {
    return *objects;
}
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
#ifdef VK_TEST_MAIN_ENGINE
    engine::EngineObjects held;
#else
    ProcessObjects held;
    objects = &held;
#endif
    const int status = RUN_ALL_TESTS();
#ifndef VK_TEST_MAIN_ENGINE
    objects = nullptr;
#endif
    return status;
}
