// Resource lookup, picture sizes from PNG headers, sprites built from them, and label sizes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/core/ResourceFiles.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// The first 33 bytes of a PNG: signature and IHDR chunk (the CRC is not checked by the reader).
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
    };
    be32(13);
    s += "IHDR";
    be32(w);
    be32(h);
    s += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    return s;
}

class FilesTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        auto* f = FileUtils::getInstance();
        savedSearch_ = f->getSearchPaths();
        savedRoot_ = f->getDefaultResourceRootPath();
        savedWritable_ = f->getWritablePath();
        TextureCache::getInstance()->removeAllTextures();
    }
    void TearDown() override {
        auto* f = FileUtils::getInstance();
        f->setSearchPaths(savedSearch_);
        f->setDefaultResourceRootPath(savedRoot_);
        f->setWritablePath(savedWritable_);
        TextureCache::getInstance()->removeAllTextures();
        CoreTest::TearDown();
    }
    fs::path put(const fs::path& relative, const std::string& bytes) {
        fs::path p = tempDir() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

  private:
    std::vector<std::string> savedSearch_;
    std::string savedRoot_, savedWritable_;
};

TEST_F(FilesTest, PngSizeFromHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Size> size;
    };
    std::string notIhdr = pngHeader(4, 4);
    notIhdr.replace(12, 4, "IDAT");
    std::string badSignature = pngHeader(4, 4);
    badSignature[1] = 'J';
    const std::vector<Case> cases = {
        {"one pixel", pngHeader(1, 1), Size(1, 1)},
        {"card", pngHeader(140, 210), Size(140, 210)},
        {"wide", pngHeader(70000, 3), Size(70000, 3)},
        {"bytes above 127", pngHeader(0x01FF, 0x80FE), Size(0x01FF, 0x80FE)},
        {"header only", pngHeader(5, 6).substr(0, 24), Size(5, 6)},
        {"cut short", pngHeader(5, 6).substr(0, 23), std::nullopt},
        {"empty", "", std::nullopt},
        {"wrong signature", badSignature, std::nullopt},
        {"first chunk not IHDR", notIhdr, std::nullopt},
        {"jpeg",
         std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                     "\xff\xdb\x00\x43\x00\x08",
                     26),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto size = pngSizeFromHeader(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                      c.bytes.size());
        EXPECT_EQ(size, c.size);
    }
}

// Search paths are tried in order, before the packaged assets; an absolute path is taken as it is.
TEST_F(FilesTest, SearchOrder) {
    const fs::path hi = tempDir() / "res1024", lo = tempDir() / "writable",
                   root = tempDir() / "apk";
    put("res1024/img/table.png", "hi");
    put("writable/img/table.png", "lo");
    put("writable/img/only-writable.png", "w");
    put("apk/img/table.png", "apk");
    put("apk/img/only-apk.png", "a");
    auto* f = FileUtils::getInstance();
    f->setSearchPaths({hi.string(), lo.string() + "/"});
    f->setDefaultResourceRootPath(root.string());

    struct Case {
        std::string name;
        std::string expected;  // empty: not found
    };
    const std::vector<Case> cases = {
        {"img/table.png", (hi / "img/table.png").string()},
        {"img/only-writable.png", (lo / "img/only-writable.png").string()},
        {"img/only-apk.png", (root / "img/only-apk.png").string()},
        {"img/missing.png", ""},
        {"img", ""},  // a directory is not a file
        {"", ""},
        {(root / "img/table.png").string(), (root / "img/table.png").string()},
        {(root / "img/nothing.png").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f->fullPathForFilename(c.name), c.expected);
        EXPECT_EQ(f->isFileExist(c.name), !c.expected.empty());
    }
    EXPECT_EQ(f->getStringFromFile("img/table.png"), std::optional<std::string>("hi"));
    EXPECT_EQ(f->getStringFromFile("img/missing.png"), std::nullopt);

    // Search paths set later replace the earlier ones; added ones go to the end.
    f->setSearchPaths({lo.string()});
    EXPECT_EQ(f->getStringFromFile("img/table.png"), std::optional<std::string>("lo"));
    f->addSearchPath(hi.string());
    EXPECT_EQ(f->getStringFromFile("img/table.png"), std::optional<std::string>("lo"));
    f->setSearchPaths({});
    EXPECT_EQ(f->getStringFromFile("img/table.png"), std::optional<std::string>("apk"));
    f->setDefaultResourceRootPath("");
    EXPECT_EQ(f->getStringFromFile("img/table.png"), std::nullopt);
}

TEST_F(FilesTest, FileContentsAreReadAsBytes) {
    const std::string bytes("a\0b\r\n\xff", 6);
    put("data/blob.bin", bytes);
    FileUtils::getInstance()->setSearchPaths({tempDir().string()});
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile("data/blob.bin"), bytes);
}

TEST_F(FilesTest, WritablePathEndsWithASeparatorAndExists) {
    auto* f = FileUtils::getInstance();
    const fs::path dir = tempDir() / "prefs" / "vorna";
    f->setWritablePath(dir.string());
    EXPECT_EQ(f->getWritablePath(), dir.string() + "/");
    EXPECT_TRUE(fs::is_directory(dir));
    f->setWritablePath(dir.string() + "/");
    EXPECT_EQ(f->getWritablePath(), dir.string() + "/");
}

// Sprites take their size from the picture, in points of the current content scale; a missing
// picture makes an empty sprite and a log line, not a failure.
TEST_F(FilesTest, SpriteSizesComeFromThePicture) {
    put("img/card.png", pngHeader(140, 210) + std::string(100, '\0'));
    FileUtils::getInstance()->setSearchPaths({tempDir().string()});
    director()->setContentScaleFactor(2);
    auto card = Sprite::create("img/card.png");
    EXPECT_EQ(card->getContentSize(), Size(70, 105));
    auto part = Sprite::create("img/card.png", {10, 10, 20, 30});
    EXPECT_EQ(part->getContentSize(), Size(20, 30));
    EXPECT_EQ(part->getTextureRect(), Rect(10, 10, 20, 30));

    std::vector<std::string> logged;
    auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
    auto missing = Sprite::create("img/nope.png");
    setLogSink(previous);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getContentSize(), Size(0, 0));
    EXPECT_EQ(logged.size(), 1u);
}

// A picture that cannot be read is handed to the repair handler once per name for the run; one
// that was written again is read at once, one that was not stays missing without asking again.
TEST_F(FilesTest, AnUnreadablePictureIsRepairedOnceAndReadAgain) {
    FileUtils::getInstance()->setSearchPaths({tempDir().string()});
    put("img/cut.png", "\x89PNG");  // cut short inside the header
    std::vector<std::string> asked;
    FileUtils::getInstance()->setRepairHandler([&](const std::string& name) {
        asked.push_back(name);
        if (name != "img/cut.png" && name != "img/gone.png") return false;
        put(name, pngHeader(40, 20));
        return true;
    });
    EXPECT_EQ(TextureCache::getInstance()->getPixelSize("img/cut.png"), Size(40, 20));
    EXPECT_EQ(TextureCache::getInstance()->getPixelSize("img/gone.png"), Size(40, 20));
    EXPECT_FALSE(TextureCache::getInstance()->getPixelSize("img/foreign.png").has_value());
    EXPECT_FALSE(TextureCache::getInstance()->getPixelSize("img/foreign.png").has_value());
    EXPECT_EQ(asked, (std::vector<std::string>{"img/cut.png", "img/gone.png", "img/foreign.png"}));

    // Damaged again later in the same run: not repaired a second time.
    TextureCache::getInstance()->removeAllTextures();
    put("img/cut.png", "\x89PNG");
    EXPECT_FALSE(FileUtils::getInstance()->repairFile("img/cut.png"));
    EXPECT_FALSE(TextureCache::getInstance()->getPixelSize("img/cut.png").has_value());
    EXPECT_EQ(asked.size(), 3u);
    FileUtils::getInstance()->setRepairHandler(nullptr);
    EXPECT_FALSE(FileUtils::getInstance()->repairFile("img/other.png")) << "no handler";
}

// A picture that is missing is not looked for again on every use, only once a writer says it
// wrote files; a headless run's stand-in sizes answer for names without a file, and a real file
// goes before them.
TEST_F(FilesTest, MissingPicturesAreLookedForAgainOnlyAfterFilesWereWritten) {
    auto* files = FileUtils::getInstance();
    auto* cache = TextureCache::getInstance();
    files->setSearchPaths({tempDir().string()});
    EXPECT_FALSE(cache->getPixelSize("img/late.png"));
    put("img/late.png", pngHeader(40, 30));
    EXPECT_FALSE(cache->getPixelSize("img/late.png")) << "looked for again without a notice";
    files->noteFilesWritten();
    EXPECT_EQ(cache->getPixelSize("img/late.png"), Size(40, 30));

    cache->setStandInSizes({{"img/stand-in.png", Size(12, 8)}, {"img/late.png", Size(1, 1)}});
    EXPECT_EQ(cache->getPixelSize("img/stand-in.png"), Size(12, 8));
    EXPECT_EQ(cache->getPixelSize("img/late.png"), Size(40, 30));
    EXPECT_FALSE(cache->getPixelSize("img/other.png"));
    cache->setStandInSizes({});

    // The desktop writer of resource files gives the notice itself.
    const unsigned before = files->filesGeneration();
    files->setWritablePath(tempDir().string());
    ASSERT_TRUE(
        saveResourceFile(files->getWritablePath(), "img/x.png", "AAAA", "res480", "resolution"));
    EXPECT_NE(files->filesGeneration(), before);
}

// Headless label sizes grow with the text: longer lines are wider, more lines are taller, and a
// line width wraps text into more lines instead of widening the label.
TEST_F(FilesTest, EstimatedLabelSizesGrowWithText) {
    auto make = [](const std::string& text, float size = 20, Size dims = {}) {
        return Label::createWithSystemFont(text, "Arial", size, dims)->getContentSize();
    };
    Size shortLine = make("Play"), longLine = make("Play against three"),
         twoLines = make("Play\nagainst three"), bigger = make("Play", 40);
    EXPECT_GT(longLine.width, shortLine.width);
    EXPECT_FLOAT_EQ(longLine.height, shortLine.height);
    EXPECT_GT(twoLines.height, shortLine.height);
    EXPECT_GT(bigger.width, shortLine.width);
    EXPECT_GT(bigger.height, shortLine.height);
    // Multi-byte UTF-8 letters count once.
    EXPECT_FLOAT_EQ(make("caf\xc3\xa9").width, make("cafe").width);

    std::string words;
    std::vector<float> heights;
    for (int i = 0; i < 30; ++i) {
        words += "word ";
        Size s = make(words, 20, {200, 0});
        EXPECT_LE(s.width, 200.f);
        heights.push_back(s.height);
    }
    EXPECT_GT(heights.back(), heights.front());
    for (size_t i = 1; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1]);

    auto label = Label::createWithTTF("", "fonts/arial.ttf", 20);
    Size empty = label->getContentSize();
    label->setString("Score: 20");
    EXPECT_GT(label->getContentSize().width, empty.width);
    Size plain = label->getContentSize();
    label->enableOutline({0, 0, 0, 255}, 2);
    EXPECT_GT(label->getContentSize().width, plain.width);
    label->setDimensions(0, 90);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 90);
}

// The headless estimate exactly: 0.55 em a character, 1.25 em a line, empty lines and a last
// newline counted, words parted by any white space and wrapped greedily, a word longer than the
// line kept whole, the outline on both sides.
TEST_F(FilesTest, EstimatedLabelSizesCountLinesWordsAndOutline) {
    struct Case {
        const char* text;
        float lineWidth;
        int outline;
        Size expected;
    };
    // At 20 points: 11 points a character, 25 a line.
    const Case cases[] = {
        {"", 0, 0, {0, 25}},
        {"\n", 0, 0, {0, 50}},
        {"ab\n", 0, 0, {22, 50}},
        {"ab\n\ncd e", 0, 0, {44, 75}},
        {"aa bb\tcc  dd", 50, 0, {50, 100}},
        {"aa bb", 60, 0, {60, 25}},
        {"abcdefgh", 50, 0, {50, 25}},
        {"ab", 0, 2, {26, 29}},
    };
    EstimatedFontMetrics metrics;
    for (const Case& c : cases) {
        TextStyle style;
        style.size = 20;
        style.lineWidth = c.lineWidth;
        style.outline = c.outline;
        const Size s = metrics.measure(c.text, style);
        EXPECT_FLOAT_EQ(s.width, c.expected.width) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(s.height, c.expected.height) << '"' << c.text << '"';
    }
}

}  // namespace
