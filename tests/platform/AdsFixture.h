/*
 * Puts the shared singletons into a known state around a test, and gives short ways to turn the
 * engine loop and reach an ad's record. The test and the fake SDK hold the same control block:
 * scripts go in through it and counts come out.
 */
#pragma once
// A fresh engine, ads manager and remote configuration for each test, with the ads SDK replaced
// by the double and the table opener counting its calls.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "FakeAdsSdk.h"
#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"

class AdsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        director()->setStore(std::make_unique<engine::MemoryStore>());
        HostBridge::setHost(nullptr);
        RemoteSettings::setBackend(nullptr);
        RemoteSettings::getInstance()->reset();
        control = std::make_shared<fake::FakeAdsSdk::Control>();
        AdsManager::setSdk(std::make_unique<fake::FakeAdsSdk>(control));
        AdsManager::reset();
        tablesOpened = 0;
        mainThread = std::this_thread::get_id();
        HostBridge::setOpenTableHandler([this](int) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ++tablesOpened;
        });
    }
    void TearDown() override {
        // Reset runs while the double is still installed, so its ads and their threads are gone
        // before the SDK and the handler are removed.
        AdsManager::reset();
        AdsManager::setSdk(nullptr);
        // The handler captured this fixture's address and must not outlive it.
        HostBridge::setOpenTableHandler({});
        director()->reset();
    }

    static engine::Director* director() { return engine::Director::getInstance(); }
    static void frames(int n = 1) {
        for (int i = 0; i < n; ++i) director()->mainLoop(1.f / 60);
    }
    // Finds a record by creation order. A missing one fails the test but still yields a valid
    // reference, to a blank record shared by later misses.
    fake::AdRecord& ad(size_t i) {
        auto record = control->ad(i);
        EXPECT_NE(record, nullptr) << "no ad object " << i;
        static fake::AdRecord none;
        return record ? *record : none;
    }

    std::shared_ptr<fake::FakeAdsSdk::Control> control;
    std::atomic<int> tablesOpened{0};
    std::thread::id mainThread;
};
