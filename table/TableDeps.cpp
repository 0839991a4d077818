/*
 * Supplies the fixed English texts of the table, and the one shared object that hands them out,
 * for builds where VK_HAVE_UI is not defined; with that macro set, only the include remains.
 */
#include "table/TableDeps.h"

#ifndef VK_HAVE_UI
#include <map>

LanguageManager* LanguageManager::getInstance() {
    // Built on the first call and kept until the program ends, so callers may hold the pointer but
    // must not delete it.
    static LanguageManager instance;
    return &instance;
}

std::string LanguageManager::getStringForKey(const std::string& key) const {
    static const std::map<std::string, std::string> texts = {
        {"you", "You"},
        {"choosetype", "Choose a suit"},
        {"nocards", "No more cards"},
        {"yousure", "Are you sure you \nwant to leave\nthis match ?"},
        {"yousureno", "NO"},
        {"yousureyes", "YES"},
        {"wizard1", "You don't have a '2'\nyou must pick up\n2 cards\nfrom the draw pack "},
        {"wizard2", "you don't have\nan identical card\n(symbol or number)\npick 1 card"},
        {"wizard3", "You can play the '2'\nthe next player\nwill pick up "},
        {"wizard4", "\nor pick up \n"},
        {"wizard5", "with '12' the next\nplayer is skipped "},
        {"wizard6", "with '2' the next\nplayer has to pick up 2\nunless he has anothe 2 "},
        {"wizard7", "with '10' you have\nto play again "},
        {"wizard8", "You can play this\ncard, as it match \nthe symbol or number  "},
    };
    auto it = texts.find(key);
    // An unknown key gives an empty string rather than an error.
    return it == texts.end() ? std::string() : it->second;
}
#endif
