/*
 * Checks the rating arithmetic, the parsing of Redis addresses and the choice of cluster slots by
 * calling the server's functions directly, with no process started. Fixed inputs are compared with
 * results worked out beforehand, and the looped cases print their own name or input when they
 * fail.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "server/Rating.h"
#include "server/Redis.h"

namespace {

using server::RatedSeat;

// K is 32, split evenly over a seat's opponents. For 1300 against 1700 the expected score is 1 /
// (1 + 10^(400/400)) = 1/11, so the winner gains 32 * 10/11, about 29.1. Among four equals each
// seat expects 3 * 0.5 = 1.5; the winner scores 3 and gains 32/3 * 1.5 = 16.
TEST(Rating, PairwiseEloOverPlaces) {
    const struct {
        const char* what;
        std::vector<RatedSeat> seats;
        std::vector<double> expected;
    } cases[] = {
        {"two equals: the winner takes K/2", {{1500, 0, false}, {1500, 1, false}}, {1516, 1484}},
        {"a tie between equals moves nothing", {{1500, 0, false}, {1500, 0, false}}, {1500, 1500}},
        {"an upset moves more",
         {{1300, 0, false}, {1700, 1, false}},
         {1300 + 32 * (1 - 1 / 11.0), 1700 - 32 * (1 - 1 / 11.0)}},
        {"a computer is a fixed 1500 and is never rated",
         {{1500, 1, false}, {1234, 0, true}},
         {1484, 1500}},
        {"four seats: K spread over three opponents",
         {{1500, 0, false}, {1500, 1, false}, {1500, 2, false}, {1500, 2, false}},
         {1500 + 32.0 / 3 * 1.5, 1500 + 32.0 / 3 * 0.5, 1500 - 32.0 / 3 * 1.0,
          1500 - 32.0 / 3 * 1.0}},
    };
    for (const auto& c : cases) {
        const auto got = server::updatedRatings(c.seats);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.what;
    }
}

TEST(Rating, PeopleAmongThemselvesNeitherMakeNorLosePoints) {
    const std::vector<RatedSeat> seats{
        {1610, 2, false}, {1420, 0, false}, {1555, 1, false}, {1390, 3, false}};
    const auto got = server::updatedRatings(seats);
    // What one seat of a pair gains the other loses, so the sum stays 5975; the tolerance only
    // absorbs rounding.
    EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), 1610 + 1420 + 1555 + 1390, 1e-9);
    EXPECT_GT(got[1], 1420);
    EXPECT_LT(got[3], 1390);
}

TEST(RedisUrl, ReadsHostAndPortAndRefusesTheRest) {
    const auto a = server::parseRedisUrl("redis://127.0.0.1:6390");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 6390);
    EXPECT_EQ(server::parseRedisUrl("redis://localhost")->port, 6379);
    // Ports 0 and 70000 lie outside 1 to 65535, and "12x" has text after its number.
    for (const char* bad : {"http://x:1", "redis://", "redis://h:0", "redis://h:70000",
                            "redis://h:12x", "127.0.0.1:6379"})
        EXPECT_FALSE(server::parseRedisUrl(bad)) << bad;
}

TEST(RedisUrl, AClusterIsReachedThroughAListOfSeeds) {
    const auto one = server::parseRedisTarget("redis://10.0.0.5:7000");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->cluster);
    ASSERT_EQ(one->seeds.size(), 1u);
    EXPECT_EQ(one->seeds[0].port, 7000);
    // The brackets tell the colons of an IPv6 address from the one before the port, and the parsed
    // host comes without them.
    const auto many =
        server::parseRedisTarget("redis+cluster://127.0.0.1:7000,localhost,[::1]:7002");
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->cluster);
    ASSERT_EQ(many->seeds.size(), 3u);
    EXPECT_EQ(many->seeds[0].port, 7000);
    EXPECT_EQ(many->seeds[1].host, "localhost");
    EXPECT_EQ(many->seeds[1].port, 6379);
    EXPECT_EQ(many->seeds[2].host, "::1");
    EXPECT_EQ(many->seeds[2].port, 7002);
    // One empty or malformed seed refuses the whole list, even when the other seeds are good.
    for (const char* bad : {"redis+cluster://", "redis+cluster://a:1,", "redis+cluster://,a:1",
                            "redis+cluster://a:1,b:x", "redis+cluster:/a:1", "rediss://a:1"})
        EXPECT_FALSE(server::parseRedisTarget(bad)) << bad;
}

// The slots Redis itself gives (CLUSTER KEYSLOT): a key's hash tag decides, when it has one.
TEST(RedisCluster, KeysGoToTheSlotsRedisGivesThem) {
    const struct {
        const char* key;
        int slot;
    } cases[] = {
        {"123456789", 12739},     // CRC16/XMODEM's check value 0x31C3
        {"somekey", 11058},       //
        {"foo{hash_tag}", 2515},  // the tag alone
        {"hash_tag", 2515},       //
        {"{user1000}.following", 3443},
        {"{user1000}.followers", 3443},
        {"foo{}{bar}", 8363},     // an empty tag: the whole key
        {"foo{{bar}}zap", 4015},  // the tag is "{bar"
        {"foo{bar}{zap}", 5061},  // the first tag: "bar"
        {"bar", 5061},
        {"", 0},
    };
    // A slot is the CRC16 of the key or its tag, modulo 16384. The check value 0x31C3 is 12739,
    // already below 16384, so it stays as it is.
    for (const auto& c : cases) EXPECT_EQ(server::keySlot(c.key), c.slot) << c.key;
}

}  // namespace
