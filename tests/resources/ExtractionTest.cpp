/*
 * Runs the resource extractor against a temporary directory, through a host that logs each removal
 * and write and can drop or cut a file. A launch discards the extractor singleton, clears the log,
 * configures the extractor and asks for its instance, which does all the work. Tests then compare
 * the log, the files on disk and the stored "resver". The marker dot.png goes last and only after
 * a complete extraction, so its absence makes the next launch start over. Store, host, bucket and
 * writable path are process-wide, so they must be set before a launch.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Base64.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/ResourceFiles.h"
#include "game/ViewState.h"
#include "platform/DesktopHost.h"
#include "platform/HostBridge.h"
#include "resources/FontTable.h"
#include "resources/PictureTable1024.h"
#include "resources/PictureTable480.h"
#include "resources/ResourceExtractor.h"
#include "resources/SoundTable.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, not an error, so a comparison with real
// content still fails.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// For a removal, op is "remove" or "remove(true)", name holds the path, and the last two fields
// are empty. For a write, op is "save".
struct Call {
    std::string op, name, bucket, kind;
};

// A desktop host that writes through the engine's resource files into the test's own directory
// and records every call. `fault` may drop or damage a write, as a full disk or a killed process
// would.
class RecordingHost : public platform::DesktopHost {
  public:
    // Drop writes nothing at all; Truncate leaves the first half of the decoded bytes under the
    // final name.
    enum class Fault { None, Drop, Truncate };

    // The call list is borrowed and must outlive the host. The fixture owns it, and uninstalls the
    // host in TearDown.
    RecordingHost(std::string root, std::vector<Call>* calls)
        : root_(std::move(root)), calls_(calls) {}

    bool removeDirectory(const std::string& path, bool flag) override {
        calls_->push_back({flag ? "remove(true)" : "remove", path, "", ""});
        return engine::removeResourceDirectory(root_, path);
    }
    void saveToFile(const std::string& name, const std::string& payload, const std::string& bucket,
                    const std::string& kind) override {
        // Recorded before the fault applies, so a dropped or cut file still counts as a save that
        // was asked for.
        calls_->push_back({"save", name, bucket, kind});
        const Fault f = fault ? fault(name) : Fault::None;
        if (f == Fault::Drop) return;
        if (f == Fault::Truncate) {
            // Half a file under the final name: what a non-atomic writer leaves when killed.
            const auto bytes = engine::base64Decode(payload).value();
            const std::string path = engine::resourceFilePath(root_, name, bucket, kind);
            // This branch bypasses the engine's writer, and a plain output stream does not create
            // missing directories.
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            return;
        }
        engine::saveResourceFile(root_, name, payload, bucket, kind);
    }

    // Left empty, no write is disturbed. It receives the name as the extractor passed it, such as
    // "snds/mp3/draw.mp3".
    std::function<Fault(const std::string&)> fault;

  private:
    std::string root_;
    std::vector<Call>* calls_;
};

// A store whose file exists but cannot be read: every read answers the default.
class UnreadableStore : public engine::MemoryStore {
  public:
    // Tells the extractor that a missing version proves nothing, which leaves the marker alone to
    // decide.
    bool readsSavedValues() const override { return false; }
};

class Extraction : public ::testing::Test {
  protected:
    // Installs the shared state a launch reads, but does not launch, so a test can still change
    // the bucket, the store or the faults first.
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel out of each other's
        // directories.
        dir = fs::temp_directory_path() /
              ("vk-extract-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The trailing slash matters: paths are built by plain concatenation, as in root +
        // "Resources".
        root = dir.string() + "/";
        engine::FileUtils::getInstance()->setWritablePath(root);
        engine::Director::getInstance()->setStore(std::make_unique<engine::MemoryStore>());
        // The director owns the store. A test that installs another one must fetch this pointer
        // again, because the old store is gone.
        store = engine::Director::getInstance()->getStore();
        ViewState::getInstance()->resolutionFolder = "res480";
        auto h = std::make_unique<RecordingHost>(root, &calls);
        // Taken before the move, since ownership passes to the bridge; the pointer is good only
        // while this host stays installed.
        host = h.get();
        HostBridge::setHost(std::move(h));
    }
    void TearDown() override {
        HostBridge::setHost(nullptr);
        freshProcess();
        fs::remove_all(dir);
    }

    // A new launch: the extraction singleton of the previous one is gone.
    void freshProcess() {
        // Deleting a null pointer does nothing, so this also works before the first launch. The
        // pointer must then be cleared, or getInstance would hand out the deleted object.
        delete ResourceExtractor::pinstance;
        ResourceExtractor::pinstance = nullptr;
        // Cleared so that a true value after a launch was set by that launch.
        ResourceExtractor::dataSynched = false;
    }
    // The start-up's setup: the bucket of the shared state, the host's calls.
    static void configure() {
        // The bucket is taken from the view state here, so a test must change resolutionFolder
        // before it calls launch(). The removal is passed on with the flag false, which the host
        // logs as plain "remove".
        ResourceExtractor::configure(
            {ViewState::getInstance()->resolutionFolder,
             [](const std::string& path) { HostBridge::removeDirectory(path, false); },
             &HostBridge::saveToFileBsq});
    }
    // The order counts: the old singleton must be gone and the new configuration in place before
    // getInstance, whose first call does the extraction. The log is cleared in between, so it
    // holds the calls of this launch alone.
    void launch() {
        freshProcess();
        calls.clear();
        configure();
        ResourceExtractor::getInstance();
    }
    // Keeps the order of the calls and puts the kind in front, as in "snd:snds/mp3/draw.mp3".
    // Removals are left out.
    std::vector<std::string> saved() const {
        std::vector<std::string> names;
        for (const auto& c : calls)
            if (c.op == "save") names.push_back(c.kind + ":" + c.name);
        return names;
    }
    // Looks in the folder of the current bucket, so the answer can change when resolutionFolder
    // does.
    bool markerPresent() const {
        return fs::exists(root + "Resources/" + ViewState::getInstance()->resolutionFolder +
                          "/dot.png");
    }

    fs::path dir;
    std::string root;
    engine::KeyValueStore* store = nullptr;
    RecordingHost* host = nullptr;
    std::vector<Call> calls;
};

TEST_F(Extraction, NewInstallationWritesPicturesSoundsFontsThenTheMarker) {
    launch();
    EXPECT_TRUE(ResourceExtractor::dataSynched);
    EXPECT_EQ(store->getIntegerForKey("resver", 0), 15);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().op, "remove");
    // The whole resource directory goes before the first write, so nothing of an earlier
    // installation survives.
    EXPECT_EQ(calls.front().name, root + "Resources");

    // The tables are ordered maps, so walking them here gives the exact order in which the
    // extractor must write: pictures, sounds, fonts.
    std::vector<std::string> expected;
    for (const auto& [name, p] : PictureTable480::getInstance()->entries)
        expected.push_back("resolution:" + name);
    for (const auto& [name, p] : SoundTable::getInstance()->entries)
        expected.push_back("snd:" + name);
    for (const auto& [name, p] : FontTable::getInstance()->entries)
        expected.push_back("font:" + name);
    // The marker vouches for everything before it. Written any earlier, it would make a cut-off
    // extraction look complete.
    expected.push_back("resolution:dot.png");
    EXPECT_EQ(saved(), expected);
    EXPECT_EQ(expected.size(), 74u + 21u + 7u + 1u);
    for (const auto& c : calls)
        if (c.op == "save") {
            // Sounds and fonts carry the bucket as well, although their files land beside the
            // bucket folder and not in it.
            EXPECT_EQ(c.bucket, "res480");
        }

    // Every file is where the search paths look, with its exact bytes.
    const auto& oros = PictureTable480::getInstance()->entries.at("baraja/oros1.png");
    std::ifstream in(root + "Resources/res480/baraja/oros1.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, engine::base64Decode(oros).value());
    EXPECT_TRUE(fs::exists(root + "Resources/snds/mp3/zarkun/_win_m3ak.mp3"));
    EXPECT_TRUE(fs::exists(root + "Resources/fonts/Marker Felt.ttf"));
    EXPECT_EQ(fs::file_size(root + "Resources/res480/dot.png"), 547u);
}

TEST_F(Extraction, MarkerIsThe547BytePng) {
    const std::string marker = ResourceExtractor::markerPayload();
    // Base64 turns each group of 3 bytes into 4 characters: 547 bytes make 182 full groups and one
    // rest, so 183 * 4 = 732.
    EXPECT_EQ(marker.size(), 732u);
    const auto png = engine::base64Decode(marker);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->size(), 547u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Each tag is searched for anywhere in the bytes, so this proves presence, not order.
    for (const char* chunk : {"IHDR", "iCCP", "pHYs", "tIME", "tEXt", "IDAT", "IEND"})
        EXPECT_NE(png->find(chunk), std::string::npos) << chunk;
}

// Each row first makes a complete installation, then changes the stored version, the marker, the
// bucket or the store, and launches again. Only the second launch is judged.
TEST_F(Extraction, DecisionTable) {
    struct Case {
        const char* what;
        int storedVersion;  // -1: absent
        bool markerInPlace;
        const char* bucketNow;
        bool extracts;
        // Defaults to true, so just the rows about an unreadable store name it.
        bool storeReadable = true;
    } cases[] = {
        {"new installation", -1, false, "res480", true},
        {"everything in place", 15, true, "res480", false},
        {"marker deleted", 15, false, "res480", true},
        {"older version, marker present", 14, true, "res480", true},
        {"another bucket", 15, true, "res1024", true},
        {"store unreadable, marker present", 15, true, "res480", false, false},
        {"store unreadable, marker deleted", 15, false, "res480", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The state of the device before the launch.
        engine::Director::getInstance()->setStore(std::make_unique<engine::MemoryStore>());
        store = engine::Director::getInstance()->getStore();
        fs::remove_all(dir);
        // An earlier row may have left another bucket behind, and the first launch must always
        // fill res480.
        ViewState::getInstance()->resolutionFolder = "res480";
        launch();
        ASSERT_TRUE(markerPresent());
        if (c.storedVersion < 0)
            store->deleteValueForKey("resver");
        else
            store->setIntegerForKey("resver", c.storedVersion);
        if (!c.markerInPlace) fs::remove(root + "Resources/res480/dot.png");
        // Taken after the first launch and before the second; an unchanged time later proves that
        // the picture was not rewritten.
        const auto stale = fs::last_write_time(root + "Resources/res480/baraja/oros1.png");
        ViewState::getInstance()->resolutionFolder = c.bucketNow;
        if (!c.storeReadable) {
            // The replacement starts empty, so the version set above is lost with the old store.
            // These two rows therefore differ only in the marker.
            engine::Director::getInstance()->setStore(std::make_unique<UnreadableStore>());
            store = engine::Director::getInstance()->getStore();
        }

        launch();
        // An empty log means that nothing was removed either, not just that nothing was written.
        EXPECT_EQ(!calls.empty(), c.extracts);
        if (c.storeReadable) {
            EXPECT_EQ(store->getIntegerForKey("resver", 0), 15);
        }
        EXPECT_TRUE(markerPresent());
        EXPECT_TRUE(ResourceExtractor::dataSynched);
        if (!c.extracts) {
            EXPECT_EQ(fs::last_write_time(root + "Resources/res480/baraja/oros1.png"), stale);
        }
        if (std::string(c.bucketNow) == "res1024") {
            // The directory was emptied: no picture of the old bucket is left.
            EXPECT_FALSE(fs::exists(root + "Resources/res480"));
            // The first write shows which picture table was chosen for the new bucket.
            EXPECT_EQ(saved().front(),
                      "resolution:" + PictureTable1024::getInstance()->entries.begin()->first);
        }
    }
}

// A writable path relative to the working directory (the desktop's --data-dir as typed): the
// marker is found there and the second start writes nothing.
TEST_F(Extraction, ARelativeWritablePathFindsItsMarker) {
    // SetUp removed the directory, and changing into a missing one would throw.
    fs::create_directories(dir);
    const auto before = fs::current_path();
    fs::current_path(dir);
    // Given without a trailing slash, as a user would type it, while root keeps its slash for the
    // concatenations in this fixture.
    engine::FileUtils::getInstance()->setWritablePath("data");
    root = "data/";
    // The earlier host wrote below the absolute root, so one with the relative root takes its
    // place. The host member is not updated, and this test does not go through it.
    HostBridge::setHost(std::make_unique<RecordingHost>(root, &calls));
    launch();
    ASSERT_TRUE(markerPresent());
    launch();
    const auto second = calls.size();
    // The working directory belongs to the whole process, so it is put back before the fixture
    // cleans up.
    fs::current_path(before);
    EXPECT_EQ(second, 0u) << "everything extracted again";
}

// Every file failing for one cause (here the file-size limit, as a full disk would) is said in
// one line naming that cause, and the extraction's summary in one more; no file is called bad
// Base64 for a write that failed.
TEST_F(Extraction, FilesThatCannotBeWrittenAreReportedOncePerCause) {
    // The size limit and the ignored signal affect a whole process, and an ordinary process cannot
    // raise a lowered hard limit again. A child takes both with it when it exits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::string> lines;
        engine::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
        // By default this signal kills a process that exceeds the limit. Ignored, it lets the
        // write fail with an error the extractor can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 65536 bytes per file, so smaller files still arrive and the larger ones
        // fail, all for the same cause.
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        launch();
        engine::setLogSink(nullptr);
        // Failed expectations in the child would not reach the parent's test run, so each failed
        // check sets its own bit of the exit status. A result of 6, for example, means that checks
        // 2 and 4 both failed.
        int status = 0;
        if (lines.size() != 2) status |= 1;
        for (const auto& l : lines) {
            if (l.find("Base64") != std::string::npos) status |= 2;
            std::fprintf(stderr, "%s\n", l.c_str());
        }
        // The emptiness test comes first because lines[0] must not be read when nothing was
        // logged.
        if (lines.empty() || lines[0].find("cannot write the game's files in " + root +
                                           "Resources (File too large") == std::string::npos)
            status |= 4;
        if (lines.size() < 2 || lines[1].find("not every file was written") == std::string::npos)
            status |= 8;
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not two lines, 2: called Base64, 4: no cause line, "
                                         "8: no summary";
}

// A directory where a picture belongs is replaced by the picture.
TEST_F(Extraction, ADirectoryWhereAFileBelongsIsReplaced) {
    launch();
    const std::string picture = root + "Resources/res480/cmn/menubg.png";
    fs::remove(picture);
    // The directory gets a file inside it, so neither a rename over it nor the removal of an empty
    // directory would be enough.
    fs::create_directories(picture + "/inside");
    { std::ofstream(picture + "/inside/x") << "x"; }
    EXPECT_TRUE(ResourceExtractor::repairFile("cmn/menubg.png"));
    EXPECT_TRUE(fs::is_regular_file(picture));
    EXPECT_EQ(
        readAll(picture),
        engine::base64Decode(PictureTable480::getInstance()->entries.at("cmn/menubg.png")).value());
}

// The folder keeps the unknown name as it stands, while the pictures come from the res2048 set.
TEST_F(Extraction, UnknownBucketExtractsTheLargestPictures) {
    ViewState::getInstance()->resolutionFolder = "res9999";
    launch();
    EXPECT_TRUE(fs::exists(root + "Resources/res9999/baraja/bastos1.png"));
    std::ifstream in(root + "Resources/res9999/baraja/bastos1.png", std::ios::binary);
    // Enough for the PNG signature (8 bytes), the first chunk's length and type (4 each), and the
    // width and height (4 each).
    std::string head(24, '\0');
    in.read(head.data(), 24);
    // The width is big-endian in bytes 16 to 19, so its low half is in 18 and 19: 3 * 256 + 232 =
    // 1000. The casts keep bytes above 127 from turning negative.
    EXPECT_EQ(std::uint8_t(head[18]) * 256 + std::uint8_t(head[19]), 1000);  // res2048 width
}

TEST_F(Extraction, CallingAgainWritesNothing) {
    launch();
    calls.clear();
    // Kept to show that the second call returns the same object and does not build a new one.
    ResourceExtractor* first = ResourceExtractor::pinstance;
    EXPECT_EQ(ResourceExtractor::getInstance(), first);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(ResourceExtractor::dataSynched);
}

TEST_F(Extraction, AFileThatDidNotArriveLeavesNoMarkerAndTheNextStartRepairs) {
    struct Case {
        const char* what;
        std::function<RecordingHost::Fault(const std::string&)> fault;
    } cases[] = {
        {"one sound dropped",
         [](const std::string& n) {
             // Pictures are written before sounds, so everything up to this file arrives and only
             // one is absent.
             return n == "snds/mp3/draw.mp3" ? RecordingHost::Fault::Drop
                                             : RecordingHost::Fault::None;
         }},
        {"one picture half written",
         [](const std::string& n) {
             // The file exists under its right name, so a check for existence alone would miss
             // this fault.
             return n == "baraja/copas1.png" ? RecordingHost::Fault::Truncate
                                             : RecordingHost::Fault::None;
         }},
        {"process killed after the pictures",
         [dropping = false](const std::string& n) mutable {
             // Once the first sound is asked for, dropping stays true and every later write is
             // lost, fonts and marker included. The flag lives in the lambda, hence mutable.
             dropping = dropping || n.rfind("snds/", 0) == 0;
             return dropping ? RecordingHost::Fault::Drop : RecordingHost::Fault::None;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        engine::Director::getInstance()->setStore(std::make_unique<engine::MemoryStore>());
        store = engine::Director::getInstance()->getStore();
        host->fault = c.fault;
        launch();
        // The version is stored even though the extraction failed, so only the missing marker can
        // make the next launch extract again.
        EXPECT_EQ(store->getIntegerForKey("resver", 0), 15);
        EXPECT_FALSE(markerPresent());

        host->fault = nullptr;
        launch();
        // The repair is a full extraction of 103 files, not just the one that was lost.
        EXPECT_EQ(saved().size(), 74u + 21u + 7u + 1u);
        EXPECT_TRUE(markerPresent());
        EXPECT_EQ(fs::file_size(root + "Resources/res480/baraja/copas1.png"),
                  engine::base64DecodedSize(
                      PictureTable480::getInstance()->entries.at("baraja/copas1.png")));
        // With the marker back in place, a third launch touches nothing.
        launch();
        EXPECT_TRUE(calls.empty());
    }
}

}  // namespace

namespace {

// A damaged file under a current marker is not extracted again; the loader asks for it to be
// written again instead, by the name it used or by the path it found.
TEST_F(Extraction, ADamagedFileIsWrittenAgainByNameOrByPath) {
    launch();
    const std::string pictures = root + "Resources/res480/";
    // asked is what the loader passes, path is where the file lies, and payload is what it must
    // hold again. Pictures are named relative to their bucket folder, sounds and fonts relative to
    // Resources.
    const struct {
        std::string asked, path, payload;
    } cases[] = {
        {"cmn/menubg.png", pictures + "cmn/menubg.png",
         PictureTable480::getInstance()->entries.at("cmn/menubg.png")},
        {pictures + "img/rules.png", pictures + "img/rules.png",
         PictureTable480::getInstance()->entries.at("img/rules.png")},
        {"snds/mp3/draw.mp3", root + "Resources/snds/mp3/draw.mp3",
         SoundTable::getInstance()->entries.at("snds/mp3/draw.mp3")},
        {root + "Resources/fonts/Marker Felt.ttf", root + "Resources/fonts/Marker Felt.ttf",
         FontTable::getInstance()->entries.at("fonts/Marker Felt.ttf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        { std::ofstream(c.path, std::ios::binary | std::ios::trunc) << "damaged"; }
        calls.clear();
        EXPECT_TRUE(ResourceExtractor::repairFile(c.asked));
        EXPECT_EQ(readAll(c.path), engine::base64Decode(c.payload).value());
        // A count of one also means that the marker is not rewritten.
        EXPECT_EQ(saved().size(), 1u) << "one file, not a new extraction";
    }
    fs::remove(pictures + "img/cpu.png");
    EXPECT_TRUE(ResourceExtractor::repairFile("img/cpu.png")) << "a missing file too";
    EXPECT_TRUE(fs::exists(pictures + "img/cpu.png"));

    calls.clear();
    // Each of these must be refused: a name the extractor does not supply, paths outside the
    // resource directory, a detour through ".." even where it would end at a real picture, the
    // marker itself, and an empty name.
    for (const std::string& foreign :
         {std::string("img/carpet/bg_tapis_2.png"), std::string("/etc/passwd"),
          std::string("../Resources/res480/cmn/menubg.png"), pictures + "../../settings.db",
          std::string("dot.png"), std::string()}) {
        SCOPED_TRACE(foreign);
        EXPECT_FALSE(ResourceExtractor::repairFile(foreign));
    }
    // A refusal comes before any write, so the host is never asked to save.
    EXPECT_TRUE(saved().empty());
}

}  // namespace
