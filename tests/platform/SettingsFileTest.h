#pragma once
// A settings file of its own for each test (in a private temporary folder), direct SQL on it as
// another program would run, and the log lines written meanwhile.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vk-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        previous_ = engine::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        engine::setLogSink(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::string file() const { return (dir_ / "settings.db").string(); }

    // Runs SQL on the file directly, as another program (or an older build) would.
    void sql(const std::string& text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << text;
        sqlite3_free(error);
        sqlite3_close(db);
    }
    std::string queryText(const std::string& text) {
        sqlite3* db = nullptr;
        sqlite3_open(file().c_str(), &db);
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const unsigned char* v = sqlite3_column_text(st, i);
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += i + 1 < sqlite3_column_count(st) ? "," : ";";
                }
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::vector<std::string> logged;

  private:
    std::filesystem::path dir_;
    engine::LogSink previous_;
};
