#pragma once
// The leaderboard's rating: Elo over the pairwise results of a match.
//
// Every seat of a finished match gets a place: the seats still in at the end share the first,
// then the seats that left in the last round, and so on; a person who left the table comes after
// everybody. Each pair of seats is one game: 1 to the better place, 0.5 each for the same place.
// A seat's expected score against another is E = 1 / (1 + 10^((Rb - Ra) / 400)); its rating moves
// by K / (n - 1) times the sum over its n - 1 opponents of (result - E), with K = 32, so a match
// at any table size moves a rating as far as one game between two players. Computer seats play
// at a fixed 1500 and are never rated themselves. A new player starts at 1500.

#include <vector>

namespace server {

inline constexpr double kStartRating = 1500.0;
inline constexpr double kComputerRating = 1500.0;
inline constexpr double kEloK = 32.0;

struct RatedSeat {
    double rating = kStartRating;
    // Lower is better; equal places tie.
    int place = 0;
    bool computer = false;
};

// The new rating of every seat (a computer's stays as it was).
std::vector<double> updatedRatings(const std::vector<RatedSeat>& seats);

}  // namespace server
