/*
 * Keeps the built-in names for computer seats in one constant table and lends it out as a
 * read-only view.
 */
#include "game/ComputerNames.h"

#include <array>

namespace {

// 65 Arabic first names, then 12 French and English first names and surnames.
constexpr std::array<std::string_view, 77> kDefaultNames = {
    "Zarkun",  "Youssef", "Karim",      "Hamid",   "Rachid",   "Mustapha", "Said",     "Khadija",
    "Fatima",  "Aicha",   "Nadia",      "Samira",  "Latifa",   "Hassan",   "Omar",     "Ali",
    "Brahim",  "Driss",   "Abdelali",   "Khalid",  "Mehdi",    "Amine",    "Hicham",   "Jamal",
    "Nabil",   "Tarik",   "Yassine",    "Adil",    "Anas",     "Bilal",    "Hamza",    "Ilyas",
    "Ismail",  "Mourad",  "Noureddine", "Othmane", "Reda",     "Soufiane", "Zakaria",  "Abdelkader",
    "Larbi",   "Miloud",  "Ahmed",      "Mohamed", "Salma",    "Meryem",   "Houda",    "Imane",
    "Hanane",  "Laila",   "Najat",      "Rajae",   "Siham",    "Wafae",    "Zineb",    "Ghizlane",
    "Hajar",   "Kenza",   "Loubna",     "Malika",  "Naima",    "Rabia",    "Saida",    "Touria",
    "Yasmina", "Pierre",  "Julien",     "Camille", "Martin",   "Dubois",   "Lefebvre", "Moreau",
    "Oliver",  "Emily",   "Harris",     "Walker",  "Thompson",
};

}  // namespace

// Nothing is copied: the span points into static storage, so callers may keep it for the whole
// run.
std::span<const std::string_view> defaultComputerNames() {
    // The span takes its length, 77, from the array type. Removing a name without lowering that
    // number would leave an empty name at the end.
    return kDefaultNames;
}
