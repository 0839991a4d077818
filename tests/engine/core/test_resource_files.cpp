/*
 * Saves base64 payloads as resource files in a real temporary directory, reads them back from disk
 * and removes the tree again. Each test gets a fresh writable root with a sibling folder beside
 * it, and the tests that try to climb out of the root finish by checking that the sibling's file
 * is unchanged. Refused calls are judged by their result and by what is on disk afterwards. The
 * tests share no files, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Base64.h"
#include "engine/core/ResourceFiles.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected bytes and not as an exception.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A writable directory of the test's own inside a scratch area, with a sibling outside it that
// must never be touched.
class ResourceFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running at the same time out of
        // each other's directories.
        base = fs::temp_directory_path() /
               ("vk-resfiles-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(base);
        fs::create_directories(base / "data");
        fs::create_directories(base / "outside");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the test body starts.
        std::ofstream(base / "outside" / "keep.txt") << "keep";
        root = (base / "data").string() + "/";
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    // Ends in a separator, because the tests append relative paths to it directly.
    std::string root;
};

TEST_F(ResourceFilesTest, WritesEachKindWhereTheSearchPathsFindIt) {
    // Holds a high byte and CR LF pairs, which would not survive a text-mode write or read
    // unchanged on every platform.
    const std::string png("\x89PNG\r\n\x1a\n-image", 14);
    // Only "resolution" puts the bucket into the path; "snd" and "font" go straight under
    // Resources, although the same "res480" is passed.
    struct Case {
        const char* name;
        const char* kind;
        const char* expected;
    } cases[] = {
        {"baraja/oros1.png", "resolution", "Resources/res480/baraja/oros1.png"},
        {"dot.png", "resolution", "Resources/res480/dot.png"},
        {"snds/mp3/zarkun/_ha_wa7d.mp3", "snd", "Resources/snds/mp3/zarkun/_ha_wa7d.mp3"},
        {"fonts/Marker Felt.ttf", "font", "Resources/fonts/Marker Felt.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            engine::saveResourceFile(root, c.name, engine::base64Encode(png), "res480", c.kind));
        EXPECT_EQ(readFile(root + c.expected), png);
        EXPECT_EQ(engine::resourceFilePath(root, c.name, "res480", c.kind), root + c.expected);
    }
    // No temporary file is left beside the written ones.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
}

TEST_F(ResourceFilesTest, RewritingReplacesTheWholeFile) {
    // The second payload is far shorter than the first: writing 5 bytes over 5000 without
    // truncating would leave 4995 old ones behind.
    ASSERT_TRUE(engine::saveResourceFile(
        root, "a/b.bin", engine::base64Encode(std::string(5000, 'x')), "res480", "snd"));
    ASSERT_TRUE(
        engine::saveResourceFile(root, "a/b.bin", engine::base64Encode("short"), "res480", "snd"));
    EXPECT_EQ(readFile(root + "Resources/a/b.bin"), "short");
}

TEST_F(ResourceFilesTest, RefusesUnsafeNamesBucketsKindsAndPayloads) {
    const std::string ok = engine::base64Encode("data");
    // Each row spoils one argument and keeps the others valid. The bad buckets go with
    // "resolution", the kind that uses the bucket in its path. The name with a NUL needs its
    // explicit length, or the string would end at "a".
    struct Case {
        std::string name, bucket, kind, payload;
    } cases[] = {
        {"", "res480", "resolution", ok},
        {"/etc/passwd", "res480", "snd", ok},
        {"../outside/keep.txt", "res480", "snd", ok},
        {"snds/../../../outside/keep.txt", "res480", "snd", ok},
        {"a/./b.png", "res480", "snd", ok},
        {"a//b.png", "res480", "snd", ok},
        {"dir/", "res480", "snd", ok},
        {std::string("a\0b", 3), "res480", "snd", ok},
        {"a\\..\\b", "res480", "snd", ok},
        {"x.png", "../../outside", "resolution", ok},
        {"x.png", "", "resolution", ok},
        {"x.png", "res/480", "resolution", ok},
        {"x.png", "res480", "music", ok},
        {"x.png", "res480", "resolution", "not base64!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " | " + c.bucket + " | " + c.kind);
        EXPECT_FALSE(engine::saveResourceFile(root, c.name, c.payload, c.bucket, c.kind));
    }
    // From data/Resources, the name "snds/../../../outside/keep.txt" would lead exactly to this
    // file, so a write that got through would change its text.
    EXPECT_EQ(readFile(base / "outside" / "keep.txt"), "keep");
    // Covers the undecodable payload too: its name, bucket and kind are valid, so only the
    // decoding can stop this file from appearing.
    EXPECT_FALSE(fs::exists(root + "Resources/res480/x.png"));
    EXPECT_FALSE(engine::saveResourceFile("", "x.png", ok, "res480", "snd"));
}

TEST_F(ResourceFilesTest, LargePayloadsDecodeExactlyAndPaddingIsOnlyAcceptedAtTheEnd) {
    // Sizes around the decoder's slice of 256 KiB of text (196608 bytes).
    for (std::size_t n : {196607u, 196608u, 196609u, 1000000u}) {
        std::string bytes(n, '\0');
        // The shift moves the pattern on every 512 bytes: byte 0 is 0 but byte 196608 is 128, so
        // writing the first slice again in place of the second would show.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
        ASSERT_TRUE(
            engine::saveResourceFile(root, "big.bin", engine::base64Encode(bytes), "b", "snd"));
        EXPECT_EQ(readFile(root + "Resources/big.bin"), bytes) << n;
    }
    // A padded group that ends exactly at a slice boundary, followed by more text.
    const std::string padded = engine::base64Encode(std::string(196607, 'a'));
    ASSERT_EQ(padded.size(), 262144u);
    ASSERT_EQ(padded.back(), '=');
    EXPECT_FALSE(engine::saveResourceFile(root, "bad.bin", padded + "Zm9v", "b", "snd"));
    // The first slice decodes without error, so a refusal in a later one must not leave a partial
    // file under the final name.
    EXPECT_FALSE(fs::exists(root + "Resources/bad.bin"));
}

TEST_F(ResourceFilesTest, RemovesTheResourceRootAndNothingOutsideTheWritableDirectory) {
    ASSERT_TRUE(engine::saveResourceFile(root, "a/b.png", engine::base64Encode("x"), "res480",
                                         "resolution"));
    // The link is used twice: named directly it is refused, and later it is met inside the tree
    // being removed.
    fs::create_symlink(base / "outside", root + "Resources/link");

    // Refused: the writable directory itself, paths that climb out of it, a link leading out.
    for (const std::string& p :
         {root, root + ".", root + "..", root + "../outside", std::string("../outside"),
          root + "Resources/link", (base / "outside").string(), std::string("/")}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(engine::removeResourceDirectory(root, p));
    }
    EXPECT_TRUE(fs::exists(root + "Resources/res480/a/b.png"));

    // The resource root goes with its contents; the link is removed, not what it points to.
    EXPECT_TRUE(engine::removeResourceDirectory(root, root + "Resources"));
    EXPECT_FALSE(fs::exists(root + "Resources"));
    EXPECT_EQ(readFile(base / "outside" / "keep.txt"), "keep");
    // Removing what is already gone succeeds; a relative path is taken from the root.
    EXPECT_TRUE(engine::removeResourceDirectory(root, "Resources"));
}

TEST_F(ResourceFilesTest, RemovalWorksWhateverTheFormOfTheRootAndBeforeItExists) {
    const std::string bare = (base / "data").string();  // no trailing separator
    // Saved through the root with a separator and removed through the one without, so both forms
    // must mean the same directory. The empty bucket is accepted here because "snd" does not use
    // it.
    ASSERT_TRUE(engine::saveResourceFile(root, "x.mp3", engine::base64Encode("x"), "", "snd"));
    EXPECT_TRUE(engine::removeResourceDirectory(bare, bare + "/Resources"));
    EXPECT_FALSE(fs::exists(root + "Resources"));

    // A first start: the writable directory is not made yet.
    const std::string fresh = (base / "not-yet").string() + "/";
    EXPECT_TRUE(engine::removeResourceDirectory(fresh, fresh + "Resources"));
    // The target exists although the root does not, so the check for climbing out cannot rely on
    // the root being there.
    EXPECT_FALSE(engine::removeResourceDirectory(fresh, fresh + "../outside"));
    EXPECT_EQ(readFile(base / "outside" / "keep.txt"), "keep");
}

}  // namespace
