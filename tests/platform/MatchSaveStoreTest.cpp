// The saved match in the settings file: whole records replaced in one transaction, a process
// killed in the middle of a save (from inside, between statements, and from outside at a moment
// it does not choose), and records that do not hang together.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SettingsFileTest.h"
#include "engine/core/KeyValueStore.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"

namespace {

using platform::MatchSaveStore;
using platform::SavedRecord;
using State = MatchSaveStore::Loaded::State;

using MatchSaveStoreTest = SettingsFileTest;

const SavedRecord kOld{4, "old model text", {"You", "Zarkun", "Lina", "Omar"}};
const SavedRecord kNew{4, "new model text", {"You", "Idriss", "Sara", "Yassine"}};

// Runs `child` in a forked process that ends by itself or is killed; returns its wait status.
template <class Child>
int inChild(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(MatchSaveStoreTest, ASaveReplacesTheWholeRecordBesideTheKeyValues) {
    {
        engine::SqliteStore kv(file());
        kv.setIntegerForKey("nbusers", 3);
    }
    MatchSaveStore store(file());
    EXPECT_EQ(store.load().state, State::None);
    EXPECT_FALSE(store.hasSave());
    ASSERT_TRUE(store.save(kOld));
    // A smaller table after a larger one leaves no seat of the larger behind.
    const SavedRecord two{2, "two seats", {"You", "Zarkun"}};
    ASSERT_TRUE(store.save(two));
    {
        MatchSaveStore reopened(file());
        const auto loaded = reopened.load();
        ASSERT_EQ(loaded.state, State::Found) << loaded.why;
        EXPECT_EQ(loaded.record, two);
    }
    store.clear();
    EXPECT_EQ(store.load().state, State::None);
    engine::SqliteStore kv(file());
    EXPECT_EQ(kv.getIntegerForKey("nbusers", 0), 3);
    EXPECT_TRUE(logged.empty());
}

TEST_F(MatchSaveStoreTest, AKillBetweenAnyTwoStatementsOfASaveLeavesTheOldRecord) {
    {
        MatchSaveStore store(file());
        ASSERT_TRUE(store.save(kOld));
    }
    // A save of four seats is six statements (clear the seats, the match, one per seat) and the
    // commit; the hook runs after each of the six.
    for (int killAt = 1; killAt <= 6; ++killAt) {
        SCOPED_TRACE(killAt);
        const int status = inChild([&] {
            MatchSaveStore store(file());
            store.betweenStatements = [killAt](int done) {
                if (done == killAt) ::raise(SIGKILL);
            };
            store.save(kNew);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        MatchSaveStore store(file());
        const auto loaded = store.load();
        ASSERT_EQ(loaded.state, State::Found) << loaded.why;
        EXPECT_EQ(loaded.record, kOld);
    }
    const int status = inChild([&] { MatchSaveStore(file()).save(kNew); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(MatchSaveStore(file()).load().record, kNew);
}

TEST_F(MatchSaveStoreTest, AKillFromOutsideDuringSavesLeavesOneWholeRecord) {
    // The child saves the two records in turn without end and says so after each; the parent
    // kills it after a varying number of saves, wherever it then is.
    for (int after : {1, 7, 20, 33}) {
        SCOPED_TRACE(after);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            MatchSaveStore store(file());
            for (long n = 0;; ++n) {
                store.save(n % 2 ? kNew : kOld);
                const char tick = 1;
                if (::write(pipeFds[1], &tick, 1) != 1) ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        char tick = 0;
        for (int i = 0; i < after; ++i) ASSERT_EQ(::read(pipeFds[0], &tick, 1), 1);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipeFds[0]);
        const auto loaded = MatchSaveStore(file()).load();
        ASSERT_EQ(loaded.state, State::Found) << loaded.why;
        EXPECT_TRUE(loaded.record == kOld || loaded.record == kNew) << loaded.record.model;
    }
}

// When the disk will take no more (here the file-size limit stands in for a full disk) every
// save, clear, record and setting fails; the log says so once for all of them, and nothing about
// a transaction that SQLite had already ended.
TEST_F(MatchSaveStoreTest, WritesThatKeepFailingAreReportedOnce) {
    {
        MatchSaveStore store(file());
        platform::StatsStore stats(file());
        engine::SqliteStore kv(file());
        ASSERT_TRUE(store.save(kOld));
    }
    logged.clear();
    const int status = inChild([&] {
        MatchSaveStore store(file());
        platform::StatsStore stats(file());
        engine::SqliteStore kv(file());
        logged.clear();
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        const SavedRecord big{4, std::string(200000, 'm'), kNew.names};
        int saved = 0;
        for (int move = 0; move < 5; ++move) {
            saved += store.save(big);
            stats.recordRoundEnd(2, 3);
            kv.setStringForKey("move", std::string(100000, 'k'));
        }
        store.clear();
        for (const auto& l : logged) std::fprintf(stderr, "%s\n", l.c_str());
        const bool one =
            logged.size() == 1 && logged[0].find(
                                      "further writes that fail for this reason are not "
                                      "reported") != std::string::npos;
        ::_exit(saved == 0 && one ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the lines above";
    // The old record is whole.
    MatchSaveStore after(file());
    EXPECT_EQ(after.load().record, kOld);
}

// Tables of another shape under the store's names are made anew at the first start, said once;
// the game saves and continues from then on, and the next start finds nothing to say.
TEST_F(MatchSaveStoreTest, TablesOfAnotherShapeAreMadeAnewOnce) {
    const char* shapes[] = {
        "CREATE TABLE saved_match (id INTEGER PRIMARY KEY, state BLOB);"
        "INSERT INTO saved_match VALUES (1, x'00')",
        "CREATE TABLE saved_match (id INTEGER PRIMARY KEY, format INTEGER, seats INTEGER,"
        " model TEXT); CREATE TABLE saved_seat (seat INTEGER, label TEXT)",
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        std::filesystem::remove(file());
        sql(shape);
        logged.clear();
        {
            MatchSaveStore store(file());
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("had another shape; made anew"), std::string::npos)
                << logged[0];
            EXPECT_EQ(store.load().state, State::None);
            ASSERT_TRUE(store.save(kOld));
        }
        MatchSaveStore again(file());
        const auto loaded = again.load();
        ASSERT_EQ(loaded.state, State::Found) << loaded.why;
        EXPECT_EQ(loaded.record, kOld);
        EXPECT_EQ(logged.size(), 1u);
    }
}

// The move log's last lines are kept with the record. A file of a build from before them still
// gives its saved match (with no log) and then keeps the log too; a record that a build from
// before writes over a newer one reads with no log, not with the lines of the match it replaced.
TEST_F(MatchSaveStoreTest, TheMoveLogIsKeptBesideOlderBuildsRecords) {
    sql("CREATE TABLE saved_match (id INTEGER PRIMARY KEY NOT NULL CHECK (id = 1),"
        " format INTEGER NOT NULL, seats INTEGER NOT NULL, model TEXT NOT NULL);"
        "CREATE TABLE saved_seat (seat INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL);"
        "INSERT INTO saved_match VALUES (1, 1, 2, 'older model');"
        "INSERT INTO saved_seat VALUES (0, 'You'), (1, 'Zarkun')");
    SavedRecord logged2{
        2, "newer model", {"You", "Lina"}, {"Lina plays the 3 of cups", "Your turn"}};
    {
        MatchSaveStore store(file());
        const auto older = store.load();
        ASSERT_EQ(older.state, State::Found) << older.why;
        EXPECT_EQ(older.record, (SavedRecord{2, "older model", {"You", "Zarkun"}, {}}));
        ASSERT_TRUE(store.save(logged2));
        EXPECT_EQ(store.load().record, logged2);
        // A line is one line of the log, whatever it holds.
        SavedRecord broken = logged2;
        broken.log = {"two\nlines", "", "last"};
        ASSERT_TRUE(store.save(broken));
        EXPECT_EQ(store.load().record.log, (std::vector<std::string>{"two lines", "last"}));
        ASSERT_TRUE(store.save(logged2));
    }
    EXPECT_EQ(MatchSaveStore(file()).load().record, logged2);
    sql("INSERT OR REPLACE INTO saved_match (id, format, seats, model) VALUES (1, 1, 2, 'older')");
    const auto over = MatchSaveStore(file()).load();
    EXPECT_EQ(over.record.model, "older");
    EXPECT_TRUE(over.record.log.empty());
    EXPECT_TRUE(logged.empty());
}

// A settings file in a folder this player may not write (here: a process without root's right to
// ignore permissions): the saved match and the statistics are read as they are and offered,
// nothing is written, and no line is logged for each attempt.
TEST_F(MatchSaveStoreTest, AFileThatMayOnlyBeReadIsStillReadAndLeftAlone) {
    {
        engine::SqliteStore kv(file());
        MatchSaveStore store(file());
        platform::StatsStore stats(file());
        ASSERT_TRUE(store.save(kOld));
        stats.recordMatchEnd(3, platform::Outcome::Won);
    }
    ASSERT_FALSE(std::filesystem::exists(file() + "-wal"));
    std::filesystem::permissions(std::filesystem::path(file()).parent_path(),
                                 std::filesystem::perms(0755));
    std::filesystem::permissions(file(), std::filesystem::perms(0644));
    const auto sizeBefore = std::filesystem::file_size(file());
    const int status = inChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        if (::access(file().c_str(), W_OK) == 0) ::_exit(11);
        logged.clear();
        MatchSaveStore store(file());
        platform::StatsStore stats(file());
        const auto loaded = store.load();
        int bad = 0;
        if (loaded.state != State::Found || !(loaded.record == kOld)) bad |= 1;
        if (stats.read().tables[1].won != 1 || stats.isWritable()) bad |= 2;
        for (int move = 0; move < 3; ++move) {
            if (store.save(kNew)) bad |= 4;
            stats.recordRoundEnd(3, 4);
        }
        store.clear();
        if (!store.hasSave()) bad |= 8;
        if (!logged.empty()) bad |= 16;
        for (const auto& l : logged) std::fprintf(stderr, "%s\n", l.c_str());
        ::_exit(bad);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: match not read, 2: figures not read, 4: saved, 8: cleared, 16: logged";
    EXPECT_EQ(std::filesystem::file_size(file()), sizeBefore);
}

TEST_F(MatchSaveStoreTest, RecordsThatDoNotHangTogetherAreRefusedWithTheirReason) {
    const struct {
        const char* change;
        const char* reason;
    } cases[] = {
        {"UPDATE saved_match SET format = 2", "another version"},
        {"UPDATE saved_match SET seats = 0", "seat count"},
        {"UPDATE saved_match SET model = X'00ff'", "no match text"},
        {"DELETE FROM saved_seat WHERE seat = 3", "3 seat names for 4 seats"},
        {"DELETE FROM saved_seat WHERE seat = 1", "out of order"},
        {"INSERT INTO saved_seat VALUES (4, 'Extra')", "5 seat names for 4 seats"},
        {"UPDATE saved_seat SET seat = 9 WHERE seat = 2", "out of order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        MatchSaveStore store(file());
        ASSERT_TRUE(store.save(kOld));
        sql(c.change);
        const auto loaded = store.load();
        EXPECT_EQ(loaded.state, State::Damaged);
        EXPECT_NE(loaded.why.find(c.reason), std::string::npos) << loaded.why;
        EXPECT_EQ(loaded.record, SavedRecord{});
    }
}

}  // namespace
