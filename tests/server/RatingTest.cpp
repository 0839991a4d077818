#include <gtest/gtest.h>

#include <numeric>

#include "server/Rating.h"
#include "server/Redis.h"

namespace {

using server::RatedSeat;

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
    for (const char* bad : {"http://x:1", "redis://", "redis://h:0", "redis://h:70000",
                            "redis://h:12x", "127.0.0.1:6379"})
        EXPECT_FALSE(server::parseRedisUrl(bad)) << bad;
}

}  // namespace
