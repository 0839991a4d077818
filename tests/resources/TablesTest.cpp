/*
 * Checks the embedded picture, sound and font tables: which names they hold, in what order, and
 * whether each Base64 payload decodes to the expected kind of file. The picture catalog, read from
 * disk, supplies the names and the size per bucket that the three picture tables must match. Only
 * the leading bytes of each file are examined, so damage further in goes unnoticed. The tables are
 * shared by the whole process, so a test that adds an entry must take it out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Base64.h"
#include "resources/FontTable.h"
#include "resources/PictureTable1024.h"
#include "resources/PictureTable2048.h"
#include "resources/PictureTable480.h"
#include "resources/SoundTable.h"

namespace {

using Table = std::map<std::string, std::string>;

// Keeps the map's own order, which is what the order test examines.
std::vector<std::string> namesOf(const Table& t) {
    std::vector<std::string> names;
    for (const auto& [name, payload] : t) names.push_back(name);
    return names;
}

// Reads four bytes, most significant first, so at + 3 must lie inside the string. The bytes 00 00
// 03 E8 give 1000. Without the cast to an unsigned byte, values above 127 could be sign-extended
// and spoil the higher bits.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) |
           (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// name -> {w, h} per bucket, from the same catalog the pictures are rendered from.
std::map<std::string, std::map<std::string, std::pair<unsigned, unsigned>>> readCatalog() {
    std::map<std::string, std::map<std::string, std::pair<unsigned, unsigned>>> out;
    // If the file cannot be opened the loop never runs and the map stays empty, which the count of
    // 74 in the names test catches.
    std::ifstream in(VK_PICTURE_CATALOG);
    std::string line;
    // Must follow the order of the size columns in the catalog, since each column is matched to a
    // bucket by position alone.
    const char* buckets[] = {"res480", "res1024", "res2048"};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, dims;
        fields >> name;
        for (const char* b : buckets) {
            fields >> dims;
            // A field such as "12x34" has its x at index 2, which gives width 12 and height 34. A
            // field that does not start with a number makes stoul throw.
            const auto x = dims.find('x');
            out[name][b] = {unsigned(std::stoul(dims.substr(0, x))),
                            unsigned(std::stoul(dims.substr(x + 1)))};
        }
    }
    return out;
}

struct ImageTable {
    const char* bucket;
    // A function and not a reference, so a table is fetched only when a test asks for it.
    const Table& (*table)();
};

const ImageTable kImageTables[] = {
    {"res480", []() -> const Table& { return PictureTable480::getInstance()->entries; }},
    {"res1024", []() -> const Table& { return PictureTable1024::getInstance()->entries; }},
    {"res2048", []() -> const Table& { return PictureTable2048::getInstance()->entries; }},
};

TEST(ResourceTables, NamesAreInByteOrderAndUnique) {
    const Table* tables[] = {
        &PictureTable480::getInstance()->entries, &PictureTable1024::getInstance()->entries,
        &PictureTable2048::getInstance()->entries, &SoundTable::getInstance()->entries,
        &FontTable::getInstance()->entries};
    for (const Table* t : tables) {
        auto names = namesOf(*t);
        // Plain byte comparison: upper case before lower case, '/' before letters.
        EXPECT_TRUE(std::is_sorted(
            names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                // The casts matter where char is signed, as bytes above 127 would otherwise sort
                // first. Equal neighbours would pass this check; it is the map that rules out
                // duplicates.
                return std::lexicographical_compare(
                    a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
            }));
    }
    const auto fonts = namesOf(FontTable::getInstance()->entries);
    // "font/" precedes "fonts/" because '/' sorts before 's', and within "fonts/" the capitals C,
    // M and S precede the lower-case names.
    const std::vector<std::string> expectedFonts = {
        "font/DKHobgoblin.otf", "fonts/CHLORINP.TTF", "fonts/Marker Felt.ttf", "fonts/SlimJim.ttf",
        "fonts/arial.ttf",      "fonts/return.ttf",   "fonts/zorque.ttf"};
    EXPECT_EQ(fonts, expectedFonts);
}

TEST(ResourceTables, TheThreeImageTablesHoldTheCatalogNames) {
    const auto catalog = readCatalog();
    ASSERT_EQ(catalog.size(), 74u);
    // The catalog is held in a map as well, so these names are sorted and the order of lines in
    // the file does not matter.
    std::vector<std::string> expected;
    for (const auto& [name, sizes] : catalog) expected.push_back(name);
    for (const auto& t : kImageTables) {
        SCOPED_TRACE(t.bucket);
        EXPECT_EQ(namesOf(t.table()), expected);
    }
}

TEST(ResourceTables, EveryPictureIsAPngOfItsBucketSize) {
    const auto catalog = readCatalog();
    for (const auto& t : kImageTables) {
        for (const auto& [name, payload] : t.table()) {
            SCOPED_TRACE(std::string(t.bucket) + "/" + name);
            auto bytes = engine::base64Decode(payload);
            ASSERT_TRUE(bytes.has_value());
            // Signature, chunk length, chunk type, width and height take 8 + 4 + 4 + 4 + 4 bytes,
            // and all of them are read below.
            ASSERT_GE(bytes->size(), 24u);
            EXPECT_EQ(bytes->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(bytes->substr(12, 4), "IHDR");
            // Throws if the catalog does not list the picture.
            const auto [w, h] = catalog.at(name).at(t.bucket);
            EXPECT_EQ(be32(*bytes, 16), w);
            EXPECT_EQ(be32(*bytes, 20), h);
        }
    }
}

TEST(ResourceTables, SoundsAreMp3AndFontsOpenTypeOrTrueType) {
    const auto& sounds = SoundTable::getInstance()->entries;
    EXPECT_EQ(sounds.size(), 21u);
    EXPECT_EQ(sounds.count("snds/mp3/zarkun/_ha_wa7d.mp3"), 1u);
    for (const auto& [name, payload] : sounds) {
        SCOPED_TRACE(name);
        // A payload that does not decode becomes empty and fails the length check that follows.
        auto bytes = engine::base64Decode(payload).value_or("");
        ASSERT_GE(bytes.size(), 4u);
        // Offset of the first audio frame: zero without a tag. The tag's size leaves out its own
        // 10-byte header, so size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257 and the audio starts at
        // 267.
        std::size_t at = 0;
        if (bytes.compare(0, 3, "ID3") == 0) {
            // Skip the tag: its size is four 7-bit bytes.
            at = 10 + ((std::size_t(bytes[6]) << 21) | (std::size_t(bytes[7]) << 14) |
                       (std::size_t(bytes[8]) << 7) | std::size_t(bytes[9]));
        }
        // Guards the two reads below against a tag size that points past the end.
        ASSERT_LT(at + 1, bytes.size());
        // MPEG audio frame sync: eleven set bits, then MPEG-1 layer III.
        EXPECT_EQ(std::uint8_t(bytes[at]), 0xFF);
        // The mask drops the lowest bit, which only says whether a checksum follows, so both FA
        // and FB pass.
        EXPECT_EQ(std::uint8_t(bytes[at + 1]) & 0xFE, 0xFA);
        EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
    }
    for (const auto& [name, payload] : FontTable::getInstance()->entries) {
        SCOPED_TRACE(name);
        auto bytes = engine::base64Decode(payload).value_or("");
        ASSERT_GE(bytes.size(), 12u);
        // The comparison is case-sensitive; "fonts/CHLORINP.TTF" goes to the TrueType branch like
        // any name without ".otf".
        const bool otf = name.size() > 4 && name.substr(name.size() - 4) == ".otf";
        if (otf) {
            EXPECT_EQ(bytes.substr(0, 4), "OTTO");  // CFF outlines
        } else {
            EXPECT_EQ(be32(bytes, 0), 0x00010000u);  // TrueType outlines
        }
    }
}

TEST(ResourceTables, FillingAgainKeepsEntriesAlreadyPresent) {
    // A table of its own, so the altered entries never reach the shared one.
    FontTable table;
    table.entries["fonts/arial.ttf"] = "kept";
    table.entries["zz/extra"] = "extra";
    table.initInstance();
    EXPECT_EQ(table.entries["fonts/arial.ttf"], "kept");
    // Seven fonts plus the extra entry; the font already present is not counted twice.
    EXPECT_EQ(table.entries.size(), 8u);
    EXPECT_EQ(table.entries.begin()->first, "font/DKHobgoblin.otf");
    EXPECT_EQ(table.entries["font/DKHobgoblin.otf"],
              FontTable::getInstance()->entries["font/DKHobgoblin.otf"]);
    // The shared table is one for the process: what one caller adds, the next one sees.
    FontTable::getInstance()->entries["zz/probe"] = "seen";
    EXPECT_EQ(FontTable::getInstance()->entries["zz/probe"], "seen");
    // Without this, the probe would still be there for later tests, and the exact list of fonts
    // would no longer match.
    FontTable::getInstance()->entries.erase("zz/probe");
}

}  // namespace
