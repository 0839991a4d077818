#pragma once
// The names the computer players are given when remote configuration names none. People playing
// on line may not take them, so that a computer seat is never mistaken for a person.

#include <span>
#include <string_view>

std::span<const std::string_view> defaultComputerNames();
