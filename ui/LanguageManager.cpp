/*
 * Builds the table of the game's texts in one of three languages and hands out copies by key. A
 * change of language constructs a complete new manager and assigns it over the process-wide one,
 * so the object itself stays in place while its table is replaced. The constructor picks one fill
 * function, and the lookup has no fallback, so a key added to one fill function has to be added to
 * the other two as well. Otherwise the lookup throws in the languages that lack it.
 */
#include "ui/LanguageManager.h"

#include "engine/core/Director.h"
#include "ui/PlayerSettings.h"

// The right side is a temporary whose table is already full when the assignment starts, so the
// shared table goes from one complete language to the next. The process-wide object must exist by
// then, because the pointer is dereferenced unchecked. Strings copied out earlier keep the old
// language, so a screen has to ask for its texts again. References to single texts and iterators
// taken from getStrings() must not be used after this call.
void LanguageManager::useLanguage(engine::LanguageType language) {
    *getInstance() = LanguageManager(language);
}

// Exactly one fill function runs, so the object never leaves the constructor with an empty table.
LanguageManager::LanguageManager(engine::LanguageType language) {
    switch (language) {
        case engine::LanguageType::FRENCH:
            fillFRValues();
            break;
        case engine::LanguageType::ARABIC:
            fillARValues();
            break;
        // English has no case of its own: LanguageType::ENGLISH lands here together with the
        // languages that have no table. A new language needs a case above as well as its fill
        // function, or it shows English.
        default:
            fillENValues();
            break;
    }
}

// Uses at() because operator[] would insert an empty text for a misspelt key, and could not be
// called in a const method. Returning by value lets the caller's text outlive a later
// useLanguage().
std::string LanguageManager::getStringForKey(const std::string& key) const {
    return strings_.at(key);
}

// Serves both as the English table and as the default one. The order of the lines is for the
// reader only, as the map is unordered; a key assigned twice would keep the later text.
void LanguageManager::fillENValues() {
    // Emptying first lets the function run on a table that is already filled: a key that only the
    // earlier language had would otherwise survive in the wrong language.
    strings_.clear();
    strings_["wizard1"] = "You don't have a '2'\nyou must pick up\n2 cards\nfrom the draw pack ";
    strings_["wizard2"] = "you don't have\nan identical card\n(symbol or number)\npick 1 card";
    strings_["wizard3"] = "You can play the '2'\nthe next player\nwill pick up ";
    // Begins and ends with a line break, so it can stand between two other texts without running
    // into either.
    strings_["wizard4"] = "\nor pick up \n";
    strings_["wizard5"] = "with '12' the next\nplayer is skipped ";
    strings_["wizard6"] = "with '2' the next\nplayer has to pick up 2\nunless he has anothe 2 ";
    strings_["wizard7"] = "with '10' you have\nto play again ";
    strings_["wizard8"] = "You can play this\ncard, as it match \nthe symbol or number  ";
    strings_["wizardm1"] = "Number of players";
    strings_["wizardm2"] = "Game Rules";
    strings_["wizardm3"] = "Sound off/on";
    strings_["wizardm4"] = "Like FB Page";
    strings_["wizardmW"] = "Wizard";
    strings_["wizardm5"] = "Rate Game";
    strings_["wizardm6"] = "Leaderboard";
    strings_["wizardm7"] = "Play New Game";
    strings_["wizardm8"] = "Play Against CPU";
    strings_["wizardm9"] = "Multiplayer:\nagainst random player";
    strings_["wizardm10"] = "Multiplayer:\nInvite a Friend";
    strings_["wizardm11"] = "Multiplayer:\nShow Friends Invitations";
    strings_["wizardm12"] = "Back to \nmain menu";
    strings_["wizardm13"] = "Signout from \nGoogle Play";
    // The arrows are plain characters within the text, after the word for next and before the word
    // for previous. The other two tables keep the same sides.
    strings_["wizardm14"] = "Next >";
    strings_["wizardm15"] = "< Previous";
    strings_["wizardm16"] = "Pass this to play";
    strings_["qv_rulesback"] = " < BACK ";
    strings_["you"] = "You";
    strings_["ana"] = "Me";
    strings_["nocards"] = "No more cards";
    strings_["yousure"] = "Are you sure you \nwant to leave\nthis match ?";
    strings_["yousureno"] = "NO";
    strings_["yousureyes"] = "YES";
    strings_["replayagain"] = "I wanna replay again...";
    strings_["plswait"] = "Please wait...";
    strings_["playerdisc"] = "Player disconnected";
    strings_["home"] = "HOME";
    strings_["privacypolicy"] = "Privacy policy";
    // The end boards' outcome line; %%s is a name, %%d the points.
    strings_["board_you_win"] = "You win the match";
    // Takes a name and no points, unlike the three lines below. Arguments are matched to
    // placeholders by position and type, so each translation needs the same placeholders in the
    // same order as here.
    strings_["board_wins"] = "%s wins the match";
    // Addresses the player directly, so the points are its only argument: 52 gives "You are out
    // with 52 points".
    strings_["board_you_out"] = "You are out with %d points";
    // The name comes first and the number second. Swapping them in one language would make
    // printf-style formatting read a number as a text pointer.
    strings_["board_out"] = "%s is out with %d points";
    // A separate key because the verb changes with several names. It still has one %s and one %d,
    // so the names must arrive joined into one text, with a single points figure for them all.
    strings_["board_out_many"] = "%s are out with %d points";
    strings_["choosetype"] = "Choose Type";
    strings_["ad_watch_play"] = "Watch a video ad \nto play a Match with\n 3/4 players";
    strings_["ad_watch_cancel"] = " Cancel ";
    strings_["ad_watch_ok"] = "  Ok  ";
    strings_["wait_init_res"] = " Starting game \n Please wait ... ";
    // The options and statistics screens.
    strings_["opt_title"] = "Options";
    strings_["opt_volume"] = "Effects volume";
    strings_["opt_voice"] = "Voice lines";
    strings_["opt_pace"] = "Computer's pace";
    strings_["opt_flight"] = "Card speed";
    strings_["opt_lift"] = "Lift playable cards";
    strings_["opt_pointpack"] = "Point at the pack";
    strings_["opt_normal"] = "Normal";
    strings_["opt_fast"] = "Fast";
    strings_["opt_instant"] = "Instant";
    strings_["opt_on"] = "On";
    strings_["opt_off"] = "Off";
    strings_["st_title"] = "Statistics";
    // Lower case and without a placeholder, so any number beside it comes from the caller;
    // mn_continue below carries its own %d.
    strings_["st_players"] = "players";
    strings_["st_played"] = "Played";
    strings_["st_won"] = "Won";
    strings_["st_lost"] = "Lost";
    // The question in mn_newsure warns that the saved match counts as left, using the same word as
    // this label. A translation should keep the two alike so that the player can connect them.
    strings_["st_left"] = "Left";
    strings_["st_rounds"] = "Rounds";
    strings_["st_streak"] = "Streak";
    strings_["st_best"] = "Best streak";
    strings_["st_avg"] = "Points in hand";
    strings_["st_reset"] = "Reset";
    strings_["st_resetsure"] = "Erase all\nstatistics ?";
    // The %d is the number of players: 3 gives "Continue the match (3 players)".
    strings_["mn_continue"] = "Continue the match (%d players)";
    strings_["mn_newsure"] = "Start a new match?\nThe saved match\ncounts as left.";
}

// The accented letters take two bytes each in UTF-8, so the length of a text is not its number of
// letters: "Série" has 5 letters and size() 6. Cutting or padding by bytes can split a letter.
void LanguageManager::fillFRValues() {
    // The tutorial's hint bubbles wizard2 to wizard8, and the end of wizard1, are in English in
    // this table.
    strings_.clear();
    strings_["wizard1"] = "Vous n'avez pas un '2'\nvous devez tirer\n2 cartes\nfrom the draw pack ";
    strings_["wizard2"] = "you don't have\nan identical card\n(symbol or number)\npick 1 card";
    strings_["wizard3"] = "You can play the '2'\nthe next player\nwill pick up ";
    strings_["wizard4"] = "\nor pick up \n";
    strings_["wizard5"] = "with '12' the next\nplayer is skipped ";
    strings_["wizard6"] = "with '2' the next\nplayer has to pick up 2\nunless he has anothe 2 ";
    strings_["wizard7"] = "with '10' you have\nto play again ";
    strings_["wizard8"] = "You can play this\ncard, as it match \nthe symbol or number  ";
    strings_["wizardm1"] = "Nombre de joueurs";
    strings_["wizardm2"] = "Règles du jeu";
    strings_["wizardm3"] = "Son off/on";
    strings_["wizardm4"] = "Like Page FB";
    strings_["wizardmW"] = "Wizard";
    strings_["wizardm5"] = "Noter le jeu";
    strings_["wizardm6"] = "Scores";
    strings_["wizardm7"] = "Nouvelle partie";
    strings_["wizardm8"] = "Jouer contre CPU";
    strings_["wizardm9"] = "Multijoueur:\njoueur aléatoire";
    strings_["wizardm10"] = "Multijoueur:\nDéfier un ami";
    strings_["wizardm11"] = "Multijoueur:\nMes Invitations";
    strings_["wizardm12"] = "Retour au\nmenu principal";
    strings_["wizardm13"] = "Se déconnecter de\nGoogle Play";
    strings_["wizardm14"] = "Suivant >";
    strings_["wizardm15"] = "< Précédent";
    strings_["wizardm16"] = "Passer et commencer à jouer";
    strings_["qv_rulesback"] = " < RETOUR ";
    strings_["you"] = "Toi";
    strings_["ana"] = "Moi";
    strings_["nocards"] = "Plus de cartes";
    strings_["yousure"] = "Voulez-vous vraiment\nquitter cette partie ?";
    strings_["yousureno"] = "NON";
    strings_["yousureyes"] = "OUI";
    strings_["replayagain"] = "Je veux rejouer encore...";
    strings_["plswait"] = "Merci de patienter...";
    strings_["playerdisc"] = "Joueur déconnecté";
    strings_["home"] = "HOME";
    strings_["privacypolicy"] = "Règles de confidentialité";
    // The end boards' outcome line; %%s is a name, %%d the points.
    strings_["board_you_win"] = "Tu gagnes la partie";
    strings_["board_wins"] = "%s gagne la partie";
    strings_["board_you_out"] = "Tu es éliminé avec %d points";
    strings_["board_out"] = "%s est éliminé avec %d points";
    // Both the verb and the participle are plural here, where board_out has "est éliminé"; one
    // shared text could not serve both cases.
    strings_["board_out_many"] = "%s sont éliminés avec %d points";
    strings_["choosetype"] = "Choisir type";
    strings_["ad_watch_play"] =
        "Regardez une annonce vidéo \npour jouer un match avec\n 3/4 joueurs";
    strings_["ad_watch_cancel"] = " Annuler ";
    strings_["ad_watch_ok"] = "  Ok  ";
    strings_["wait_init_res"] = " Starting game \n Please wait ... ";
    // The options and statistics screens.
    strings_["opt_title"] = "Options";
    strings_["opt_volume"] = "Volume des effets";
    strings_["opt_voice"] = "Voix des joueurs";
    strings_["opt_pace"] = "Rythme de l'ordinateur";
    strings_["opt_flight"] = "Vitesse des cartes";
    strings_["opt_lift"] = "Soulever les cartes jouables";
    strings_["opt_pointpack"] = "Montrer la pioche";
    strings_["opt_normal"] = "Normal";
    strings_["opt_fast"] = "Rapide";
    strings_["opt_instant"] = "Immédiat";
    // These say yes and no where the English table says on and off, so the wording of an option
    // has to make sense with either pair.
    strings_["opt_on"] = "Oui";
    strings_["opt_off"] = "Non";
    strings_["st_title"] = "Statistiques";
    strings_["st_players"] = "joueurs";
    strings_["st_played"] = "Jouées";
    strings_["st_won"] = "Gagnées";
    strings_["st_lost"] = "Perdues";
    strings_["st_left"] = "Abandonnées";
    strings_["st_rounds"] = "Manches";
    strings_["st_streak"] = "Série";
    strings_["st_best"] = "Meilleure série";
    strings_["st_avg"] = "Points en main";
    strings_["st_reset"] = "Remettre à zéro";
    strings_["st_resetsure"] = "Effacer toutes\nles statistiques ?";
    strings_["mn_continue"] = "Reprendre la partie (%d joueurs)";
    strings_["mn_newsure"] = "Nouvelle partie ?\nLa partie en cours\ncompte comme abandonnée.";
}

// Because the script is Latin, these texts run left to right like the other two tables and need no
// mirrored layout.
void LanguageManager::fillARValues() {
    // Moroccan Arabic in Latin letters; the digits 2, 3, 7 and 9 stand for Arabic sounds.
    strings_.clear();
    strings_["wizard1"] = "Ma3endekch DOS Bach\ndarbo, iwa Zilk lik ";
    strings_["wizard2"] = "Ma3endekch lwar9a\nli tl3ab Zilk 1 ";
    strings_["wizard3"] = "3endek '2' Bach\ndarbo, Li morak 3ayzilk ";
    strings_["wizard4"] = "\nawla zilk nta\n";
    // Digits play two parts here: the quoted '12' is a card's number, while the 3 in "la3ib" is a
    // letter. A search and replace on digits would damage words.
    strings_["wizard5"] = "ila l3ebti '12' la3ib\nli morak ma3ayl3abch ";
    strings_["wizard6"] = "ila l3ebti '2' la3eb\nli morak 3ayzilk 2\nmn ghir ila 3endo\nta hwa 2 ";
    strings_["wizard7"] = "10 ila l3ebtiha\n3aykhasek tl3ab 3awtani ";
    strings_["wizard8"] = "Yemken lik tl3ab\nhad lwar9a 7it\nya nefs ra9m\nya nefs symbol ";
    strings_["wizardm1"] = "3adad la3ibine";
    strings_["wizardm2"] = "9awanine lo3ba";
    strings_["wizardm3"] = "Sawt off/on";
    strings_["wizardm4"] = "Like FB Page";
    strings_["wizardmW"] = "Wizard";
    strings_["wizardm5"] = "Tan9ite lo3ba";
    strings_["wizardm6"] = "Tartibe la3ibine";
    strings_["wizardm7"] = "Lo3ba jadida";
    strings_["wizardm8"] = "La3ib déd CPU";
    strings_["wizardm9"] = "Multiplayer:\nLa3ib 3achwa2i";
    strings_["wizardm10"] = "Multiplayer:\nLa3ib m3a sadi9";
    strings_["wizardm11"] = "Multiplayer:\nda3awate asdi9a2";
    strings_["wizardm12"] = "Rojou3 ila\nl9a2ima ra2isia";
    strings_["wizardm13"] = "khorouj min\nGoogle Play";
    strings_["wizardm14"] = "Li morah >";
    strings_["wizardm15"] = "< Li 9bél";
    strings_["wizardm16"] = "Safi bghit nl3ab";
    strings_["qv_rulesback"] = " < ROJOU3 ";
    strings_["you"] = "Nta";
    strings_["ana"] = "Ana";
    strings_["nocards"] = "Mab9awch lwra9";
    strings_["yousure"] = "Wach mt2akéd baghi\ntkhrej mn had Tar7 ?";
    strings_["yousureno"] = "LLA";
    strings_["yousureyes"] = "WAYEH";
    strings_["replayagain"] = "Bghit n3awés nl3ab...";
    strings_["plswait"] = "Tséna chwia...";
    strings_["playerdisc"] = "La3ib mchaaaa";
    strings_["home"] = "HOME";
    strings_["privacypolicy"] = "Syassate khososya";
    // The end boards' outcome line; %%s is a name, %%d the points.
    strings_["board_you_win"] = "Rbe7ti lmatch";
    strings_["board_wins"] = "%s rbe7 lmatch";
    // Only %d is replaced; the 9 in "no9ta" belongs to the word. With 40 points the line reads
    // "Nta khrejti b 40 no9ta".
    strings_["board_you_out"] = "Nta khrejti b %d no9ta";
    strings_["board_out"] = "%s khrej b %d no9ta";
    strings_["board_out_many"] = "%s khorjo b %d no9ta";
    strings_["choosetype"] = "Khtar Ramz";
    strings_["ad_watch_play"] = "Tferrej f had I3lane \nbach tl3eb match\n fih 3/4 la3aba";
    strings_["ad_watch_cancel"] = " Khrej ";
    strings_["ad_watch_ok"] = "  Ok  ";
    strings_["wait_init_res"] = " Starting game \n Please wait ... ";
    // The options and statistics screens.
    strings_["opt_title"] = "Ikhtiyarat";
    strings_["opt_volume"] = "9owat sawt";
    strings_["opt_voice"] = "Hedra dyal la3ibine";
    strings_["opt_pace"] = "Sor3at CPU";
    strings_["opt_flight"] = "Sor3at lwra9";
    strings_["opt_lift"] = "Hezz lwra9 li tl3ab";
    strings_["opt_pointpack"] = "Werri fin tzilk";
    strings_["opt_normal"] = "3adi";
    strings_["opt_fast"] = "Dghya";
    strings_["opt_instant"] = "Fl7in";
    strings_["opt_on"] = "Wayeh";
    strings_["opt_off"] = "Lla";
    strings_["st_title"] = "I7sa2iyat";
    strings_["st_players"] = "la3ibine";
    strings_["st_played"] = "L3ebti";
    strings_["st_won"] = "Rbe7ti";
    strings_["st_lost"] = "Khserti";
    // The same verb closes mn_newsure below, which keeps the warning and this label tied together
    // as in the other tables.
    strings_["st_left"] = "Khrejti";
    strings_["st_rounds"] = "Jwala";
    strings_["st_streak"] = "Rb7 mtwali";
    strings_["st_best"] = "A7sen rb7 mtwali";
    strings_["st_avg"] = "N9at f yddik";
    strings_["st_reset"] = "Mse7 koulchi";
    strings_["st_resetsure"] = "Wach bghiti tmse7\nkoulchi ?";
    // The %d sits right before a word that contains a digit of its own, so the space between them
    // must stay: 3 gives "(3 la3ibine)".
    strings_["mn_continue"] = "Kemmel la3ba (%d la3ibine)";
    strings_["mn_newsure"] = "Tbda la3ba jdida ?\nLa3ba li kanet\ntet7seb khrejti mnha.";
}
