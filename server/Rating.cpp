/*
 * Works out new ratings for a match by setting each person against every other seat and summing
 * result minus expectation.
 */
#include "server/Rating.h"

#include <cmath>

namespace server {

std::vector<double> updatedRatings(const std::vector<RatedSeat>& seats) {
    const std::size_t n = seats.size();
    std::vector<double> out;
    for (const auto& s : seats) out.push_back(s.computer ? kComputerRating : s.rating);
    // A lone seat has no opponent, and n - 1 would be a zero divisor below.
    if (n < 2) return out;
    for (std::size_t a = 0; a < n; ++a) {
        if (seats[a].computer) continue;
        double sum = 0;
        for (std::size_t b = 0; b < n; ++b) {
            if (a == b) continue;
            const double rb = seats[b].computer ? kComputerRating : seats[b].rating;
            const double expected = 1.0 / (1.0 + std::pow(10.0, (rb - seats[a].rating) / 400.0));
            const double result = seats[a].place < seats[b].place    ? 1.0
                                  : seats[a].place == seats[b].place ? 0.5
                                                                     : 0.0;
            sum += result - expected;
        }
        // Reads the old ratings and writes to `out`, so the order of seats does not matter. Two
        // people at 1500: the winner gets 32 / 1 * (1 - 0.5) = 16, giving 1516.
        out[a] = seats[a].rating + kEloK / static_cast<double>(n - 1) * sum;
    }
    return out;
}

}  // namespace server
