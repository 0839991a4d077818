// The persistent key-value store: values survive reopening and a killed process, any text works as
// a key, and a damaged file is moved aside (never deleted) for a fresh store.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

class StoreTest : public coretest::CoreTest {
  protected:
    std::string storePath() { return (tempDir() / "data" / "settings.sqlite").string(); }

    static std::string readAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeAll(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Runs SQLite's own integrity check on a file without going through the store.
    static std::string integrity(const std::string& path) {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return result;
    }
};

TEST_F(StoreTest, ValuesSurviveReopeningWithDefaultsForTheRest) {
    {
        SqliteStore store(storePath());
        ASSERT_TRUE(store.isPersistent());
        store.setIntegerForKey("nbusers", 3);
        store.setIntegerForKey("negative", -2147483647 - 1);
        store.setBoolForKey("sndeffects", false);
        store.setStringForKey("CONSENT_NPA", "1");
        store.setStringForKey("empty", "");
        store.setIntegerForKey("resver", 14);
        store.setIntegerForKey("resver", 15);  // overwrite
        store.setStringForKey("gone", "x");
        store.deleteValueForKey("gone");
    }
    SqliteStore store(storePath());
    EXPECT_TRUE(store.movedAsidePath().empty());
    EXPECT_EQ(store.getIntegerForKey("nbusers", 4), 3);
    EXPECT_EQ(store.getIntegerForKey("negative", 0), -2147483647 - 1);
    EXPECT_FALSE(store.getBoolForKey("sndeffects", true));
    EXPECT_EQ(store.getStringForKey("CONSENT_NPA", "UNKNOWN"), "1");
    EXPECT_TRUE(store.hasKey("empty"));
    EXPECT_EQ(store.getStringForKey("empty", "default"), "");
    EXPECT_EQ(store.getIntegerForKey("resver", 0), 15);
    EXPECT_FALSE(store.hasKey("gone"));
    // Missing keys, and values of another type, read as the default.
    EXPECT_EQ(store.getIntegerForKey("smartwizard", 1), 1);
    EXPECT_TRUE(store.getBoolForKey("IN_EEA_missing", true));
    EXPECT_EQ(store.getStringForKey("missing", "UNKNOWN"), "UNKNOWN");
    EXPECT_EQ(store.getIntegerForKey("CONSENT_NPA", 9), 1);  // "1" is a number
    EXPECT_EQ(store.getIntegerForKey("sndeffects", 9), 9);
    EXPECT_TRUE(store.getBoolForKey("nbusers", true));
    // Text that is not a number in the range of int reads as the default.
    for (const char* text : {"99999999999", "-2147483649", "12abc", "", "0x10"}) {
        SCOPED_TRACE(text);
        store.setStringForKey("edited", text);
        EXPECT_EQ(store.getIntegerForKey("edited", 4), 4);
    }
    store.setStringForKey("edited", "2147483647");
    EXPECT_EQ(store.getIntegerForKey("edited", 4), 2147483647);
}

// Keys and values are data, never SQL: quotes, separators and UTF-8 all round-trip, and the
// classic injection leaves the table in place.
TEST_F(StoreTest, AnyTextWorksAsKeyAndValue) {
    const std::vector<std::string> texts = {
        "with space",
        "a/b/c",
        "<tag attr=\"1\">",
        "it's",
        "\"double\"",
        "'; DROP TABLE kv; --",
        "\" OR 1=1 --",
        "caf\xc3\xa9 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xf0\x9f\x83\x8f",
        "tab\tand\nnewline",
        std::string("nul\0inside", 10),
        "%s%n%x",
        std::string(5000, 'k'),
    };
    {
        SqliteStore store(storePath());
        for (size_t i = 0; i < texts.size(); ++i) {
            store.setStringForKey(texts[i], texts[i] + "#value");
            store.setIntegerForKey(texts[i] + "#int", static_cast<int>(i));
        }
    }
    SqliteStore store(storePath());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.getStringForKey(texts[i], ""), texts[i] + "#value");
        EXPECT_EQ(store.getIntegerForKey(texts[i] + "#int", -1), static_cast<int>(i));
    }
    // Keys differing only in case or trailing space are different keys.
    store.setStringForKey("Key", "upper");
    store.setStringForKey("key", "lower");
    store.setStringForKey("key ", "spaced");
    EXPECT_EQ(store.getStringForKey("Key", ""), "upper");
    EXPECT_EQ(store.getStringForKey("key", ""), "lower");
    EXPECT_EQ(store.getStringForKey("key ", ""), "spaced");
    EXPECT_EQ(integrity(storePath()), "ok");
}

// Every write and deletion gives a store a new version, reads do not, and no two stores (memory
// ones, two over one file) ever have the same: a reader keeping values by version sees each change.
TEST_F(StoreTest, EveryChangeGivesANewVersion) {
    MemoryStore memory;
    SqliteStore file(storePath());
    SqliteStore again(storePath());
    std::set<std::uint64_t> seen;
    for (KeyValueStore* store : std::initializer_list<KeyValueStore*>{&memory, &file, &again}) {
        EXPECT_TRUE(seen.insert(store->version()).second);
        const std::function<void()> changes[] = {
            [&] { store->setIntegerForKey("n", 3); }, [&] { store->setBoolForKey("b", true); },
            [&] { store->setStringForKey("s", "x"); }, [&] { store->deleteValueForKey("n"); }};
        for (const auto& change : changes) {
            const std::uint64_t before = store->version();
            (void)store->getIntegerForKey("n", 0);
            (void)store->hasKey("s");
            EXPECT_EQ(store->version(), before);
            change();
            EXPECT_TRUE(seen.insert(store->version()).second);
        }
    }
}

// A child process writes in a loop and reports each finished write through a pipe; it is killed
// with SIGKILL mid-stream. Every value it reported is there after reopening and the file is intact.
TEST_F(StoreTest, ValuesSurviveAKilledProcess) {
    const std::string path = storePath();
    {
        SqliteStore create(path);  // the directory and the file exist before the child starts
        create.setIntegerForKey("counter", -1);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        SqliteStore store(path);
        for (std::int32_t i = 0;; ++i) {
            store.setIntegerForKey("k" + std::to_string(i), i);
            store.setStringForKey("s" + std::to_string(i % 50), std::string(200 + i % 300, 'x'));
            store.setIntegerForKey("counter", i);
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(fds[1]);
    std::vector<std::int32_t> reported;
    std::int32_t v;
    while (reported.size() < 150 && read(fds[0], &v, sizeof v) == sizeof v) reported.push_back(v);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    while (read(fds[0], &v, sizeof v) == sizeof v) reported.push_back(v);
    close(fds[0]);
    ASSERT_GE(reported.size(), 150u);

    SqliteStore store(path);
    EXPECT_TRUE(store.isPersistent());
    EXPECT_TRUE(store.movedAsidePath().empty());
    for (std::int32_t i : reported)
        ASSERT_EQ(store.getIntegerForKey("k" + std::to_string(i), -1), i);
    EXPECT_GE(store.getIntegerForKey("counter", -1), reported.back());
    EXPECT_EQ(integrity(path), "ok");
}

// A file that is not a store, or a store cut short, is moved aside with its bytes unchanged and a
// fresh, working store takes its place.
TEST_F(StoreTest, DamagedFileIsMovedAsideAndAFreshStoreWorks) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const std::string& p) {
             std::string junk;
             for (int i = 0; i < 10000; ++i) junk.push_back(static_cast<char>((i * 131) & 0xff));
             writeAll(p, junk);
         }},
        {"text file", [](const std::string& p) { writeAll(p, "nbusers=3\nsndeffects=true\n"); }},
        {"truncated database",
         [](const std::string& p) {
             {
                 SqliteStore s(p);
                 for (int i = 0; i < 400; ++i)
                     s.setStringForKey("key" + std::to_string(i), std::string(300, 'v'));
             }
             auto size = fs::file_size(p);
             ASSERT_GT(size, 3u * 4096);
             fs::resize_file(p, size / 2 + 100);
         }},
        {"truncated to a part of its first page",
         [](const std::string& p) {
             {
                 SqliteStore s(p);
                 for (int i = 0; i < 400; ++i)
                     s.setStringForKey("key" + std::to_string(i), std::string(300, 'v'));
             }
             fs::resize_file(p, 1500);
         }},
        {"damaged database kept with a rollback journal",
         [](const std::string& p) {
             // Written by another program in SQLite's default journal mode: switching that mode
             // rewrites the header, so the check has to come before any change.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db,
                                    "PRAGMA journal_mode=DELETE; CREATE TABLE kv (key TEXT PRIMARY "
                                    "KEY NOT NULL, value TEXT NOT NULL); WITH RECURSIVE n(i) AS "
                                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) INSERT "
                                    "INTO kv SELECT 'key' || i, printf('%.300c', 'v') FROM n",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
             // The first page stays sound; a page in the middle is overwritten.
             std::string bytes = readAll(p);
             ASSERT_GT(bytes.size(), 8u * 4096);
             for (size_t i = 4 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
             writeAll(p, bytes);
         }},
        {"header damaged",
         [](const std::string& p) {
             {
                 SqliteStore s(p);
                 for (int i = 0; i < 100; ++i) s.setIntegerForKey("n" + std::to_string(i), i);
             }
             std::string bytes = readAll(p);
             for (size_t i = 0; i < 16; ++i) bytes[i] = 'X';
             writeAll(p, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tempDir() / c.name;
        fs::create_directories(dir);
        const std::string path = (dir / "settings.sqlite").string();
        c.damage(path);
        const std::string damagedBytes = readAll(path);
        std::vector<std::string> logged;
        auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
        {
            SqliteStore store(path);
            setLogSink(previous);
            ASSERT_FALSE(store.movedAsidePath().empty());
            EXPECT_NE(store.movedAsidePath(), path);
            EXPECT_TRUE(readAll(store.movedAsidePath()) == damagedBytes)
                << "changed when moved aside";
            EXPECT_EQ(logged.size(), 1u);
            ASSERT_TRUE(store.isPersistent());
            EXPECT_EQ(store.getIntegerForKey("nbusers", 4), 4);
            store.setIntegerForKey("nbusers", 2);
        }
        SqliteStore reopened(path);
        EXPECT_TRUE(reopened.movedAsidePath().empty());
        EXPECT_EQ(reopened.getIntegerForKey("nbusers", 4), 2);
    }
}

// A second damaged file does not overwrite the first one moved aside.
TEST_F(StoreTest, SecondDamagedFileGetsItsOwnName) {
    const std::string path = storePath();
    fs::create_directories(fs::path(path).parent_path());
    std::vector<std::string> aside;
    for (const char* junk : {"first junk file, long enough to be looked at as a database......",
                             "second junk file, just as long and just as useless as the first"}) {
        writeAll(path, junk);
        auto previous = setLogSink([](const std::string&) {});
        SqliteStore store(path);
        setLogSink(previous);
        aside.push_back(store.movedAsidePath());
        EXPECT_EQ(readAll(aside.back()), junk);
    }
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_NE(aside[0], aside[1]);
    EXPECT_EQ(readAll(aside[0]),
              "first junk file, long enough to be looked at as a database......");
}

// However many files earlier damage left, the next one gets a name of its own and none of them is
// replaced.
TEST_F(StoreTest, MovingAsideNeverReplacesAnEarlierFile) {
    const std::string path = storePath();
    fs::create_directories(fs::path(path).parent_path());
    for (int n = 1; n <= 999; ++n)
        writeAll(path + ".corrupt-" + std::to_string(n), std::to_string(n));
    writeAll(path, "junk that no one could take for a database, long enough to be opened at all");
    auto previous = setLogSink([](const std::string&) {});
    std::string aside;
    {
        SqliteStore store(path);
        aside = store.movedAsidePath();
        EXPECT_TRUE(store.isPersistent());
    }
    setLogSink(previous);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(readAll(aside),
              "junk that no one could take for a database, long enough to be opened at all");
    for (int n = 1; n <= 999; ++n)
        ASSERT_EQ(readAll(path + ".corrupt-" + std::to_string(n)), std::to_string(n)) << n;
}

// What a store can do when the file or its folder may not be read or written, seen by a process
// without root's right to ignore permissions (a child that gives them up when the tests run as
// root). A file that cannot be written is read as it is; one that cannot be read is left alone;
// neither is taken for damage, and in neither case does the file change.
TEST_F(StoreTest, PermissionProblemsAreNotDamage) {
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t dirMode;
        const char* expected;  // what the child saw, see below
    };
    const std::vector<Case> cases = {
        {"file cannot be read", 0000, 0777, "persistent=0 aside=0 nbusers=4 after-set=2"},
        {"file read-only", 0444, 0777, "persistent=0 aside=0 nbusers=3 after-set=2"},
        {"folder read-only", 0644, 0555, "persistent=0 aside=0 nbusers=3 after-set=2"},
        {"folder and file read-only", 0444, 0555, "persistent=0 aside=0 nbusers=3 after-set=2"},
        {"everything writable", 0666, 0777, "persistent=1 aside=0 nbusers=3 after-set=2"},
    };
    fs::permissions(tempDir(), fs::perms(0755));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tempDir() / c.name;
        fs::create_directories(dir);
        const std::string path = (dir / "settings.db").string();
        {
            SqliteStore s(path);
            s.setIntegerForKey("nbusers", 3);
        }
        ASSERT_FALSE(fs::exists(path + "-wal"));
        const std::string before = readAll(path);
        fs::permissions(path, fs::perms(c.fileMode));
        fs::permissions(dir, fs::perms(c.dirMode));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            std::string seen;
            {
                auto previous = setLogSink([](const std::string&) {});
                SqliteStore store(path);
                seen = "persistent=" + std::to_string(store.isPersistent()) +
                       " aside=" + std::to_string(!store.movedAsidePath().empty()) +
                       " nbusers=" + std::to_string(store.getIntegerForKey("nbusers", 4));
                store.setIntegerForKey("nbusers", 2);
                seen += " after-set=" + std::to_string(store.getIntegerForKey("nbusers", 4));
                setLogSink(previous);
            }
            const bool sent =
                write(fds[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
            _exit(sent ? 0 : 4);
        }
        close(fds[1]);
        std::string seen;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        fs::permissions(dir, fs::perms(0777));
        fs::permissions(path, fs::perms(0666));
        EXPECT_EQ(seen, c.expected);
        const bool wrote = std::string(c.name) == "everything writable";
        if (!wrote) {
            EXPECT_TRUE(readAll(path) == before) << "the file changed";
        }
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename() == "settings.db") continue;
            ++files;
            ADD_FAILURE() << "left beside the store: " << e.path().filename();
        }
        EXPECT_EQ(files, 0u) << "nothing beside the store is left behind or moved aside";
        SqliteStore reopened(path);
        EXPECT_EQ(reopened.getIntegerForKey("nbusers", 4), wrote ? 2 : 3);
    }
}

// A store path up to the documented length opens, keeps its values and its journal; a longer one
// is refused with a line that says why, instead of failing later on every write.
TEST_F(StoreTest, LongPathsOpenUpToTheLimitAndAreRefusedBeyondIt) {
    auto pathOfLength = [&](size_t length) {
        const std::string name = "/settings.db";
        std::string p = tempDir().string();
        for (size_t rest = length - p.size() - name.size(); rest > 0;) {
            size_t m = std::min<size_t>(200, rest - 1);
            if (rest - (m + 1) == 1) --m;  // a folder of its own needs two bytes at least
            p += "/" + std::string(m, 'd');
            rest -= m + 1;
        }
        return p + name;
    };
    const std::string fits = pathOfLength(SqliteStore::kMaxPathLength);
    ASSERT_EQ(fits.size(), SqliteStore::kMaxPathLength);
    {
        SqliteStore store(fits);
        ASSERT_TRUE(store.isPersistent());
        store.setIntegerForKey("resver", 15);
    }
    SqliteStore again(fits);
    EXPECT_EQ(again.getIntegerForKey("resver", 0), 15);

    const std::string tooLong = pathOfLength(SqliteStore::kMaxPathLength + 1);
    std::vector<std::string> logged;
    auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
    SqliteStore refused(tooLong);
    setLogSink(previous);
    EXPECT_FALSE(refused.isPersistent());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("long"), std::string::npos) << logged[0];
    refused.setIntegerForKey("nbusers", 3);
    EXPECT_EQ(refused.getIntegerForKey("nbusers", 4), 3);
}

// An empty file (left by a crash before the first write) is a valid empty store, not damage.
TEST_F(StoreTest, EmptyFileIsAnEmptyStore) {
    const std::string path = storePath();
    fs::create_directories(fs::path(path).parent_path());
    writeAll(path, "");
    SqliteStore store(path);
    EXPECT_TRUE(store.movedAsidePath().empty());
    EXPECT_TRUE(store.isPersistent());
    store.setBoolForKey("sndeffects", true);
    EXPECT_TRUE(store.getBoolForKey("sndeffects", false));
}

// Without a usable location the store still answers, from memory.
TEST_F(StoreTest, UnwritableLocationFallsBackToMemory) {
    const fs::path blocker = tempDir() / "file-not-dir";
    writeAll(blocker, "x");
    auto previous = setLogSink([](const std::string&) {});
    SqliteStore store((blocker / "settings.sqlite").string());
    setLogSink(previous);
    EXPECT_FALSE(store.isPersistent());
    store.setIntegerForKey("nbusers", 3);
    EXPECT_EQ(store.getIntegerForKey("nbusers", 4), 3);
    EXPECT_EQ(readAll(blocker), "x");
}

}  // namespace
