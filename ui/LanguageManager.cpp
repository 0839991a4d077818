#include "ui/LanguageManager.h"

#include "engine/core/Director.h"
#include "ui/PlayerSettings.h"

LanguageManager* LanguageManager::getInstance() {
    // Created on first use and never freed: screens keep asking for texts until the process ends.
    static LanguageManager* instance = new LanguageManager(playersettings::language());
    return instance;
}

void LanguageManager::useLanguage(engine::LanguageType language) {
    *getInstance() = LanguageManager(language);
}

LanguageManager::LanguageManager(engine::LanguageType language) {
    switch (language) {
        case engine::LanguageType::FRENCH:
            fillFRValues();
            break;
        case engine::LanguageType::ARABIC:
            fillARValues();
            break;
        default:
            fillENValues();
            break;
    }
}

std::string LanguageManager::getStringForKey(const std::string& key) const {
    return strings_.at(key);
}

void LanguageManager::fillENValues() {
    strings_.clear();
    strings_["wizard1"] = "You don't have a '2'\nyou must pick up\n2 cards\nfrom the draw pack ";
    strings_["wizard2"] = "you don't have\nan identical card\n(symbol or number)\npick 1 card";
    strings_["wizard3"] = "You can play the '2'\nthe next player\nwill pick up ";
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
    strings_["board_wins"] = "%s wins the match";
    strings_["board_you_out"] = "You are out with %d points";
    strings_["board_out"] = "%s is out with %d points";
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
    strings_["st_players"] = "players";
    strings_["st_played"] = "Played";
    strings_["st_won"] = "Won";
    strings_["st_lost"] = "Lost";
    strings_["st_left"] = "Left";
    strings_["st_rounds"] = "Rounds";
    strings_["st_streak"] = "Streak";
    strings_["st_best"] = "Best streak";
    strings_["st_avg"] = "Points in hand";
    strings_["st_reset"] = "Reset";
    strings_["st_resetsure"] = "Erase all\nstatistics ?";
    strings_["mn_continue"] = "Continue the match (%d players)";
    strings_["mn_newsure"] = "Start a new match?\nThe saved match\ncounts as left.";
    // Online play: its screens and its table.
    strings_["on_title"] = "Play online";
    strings_["on_connecting"] = "Reaching the server...";
    strings_["on_signedin"] = "Playing as %s";
    strings_["on_name"] = "Your name online";
    strings_["on_namewhy"] = "Other players see this name at the table";
    strings_["on_namebad"] = "This name cannot be taken: try another";
    strings_["on_notfound"] = "No player or table has this code";
    strings_["on_space"] = "space";
    strings_["on_shift"] = "Shift";
    strings_["on_delete"] = "Delete";
    strings_["on_ok"] = "OK";
    strings_["on_quick"] = "Quick match against other players";
    strings_["on_seats"] = "%d players";
    strings_["on_fill"] = "Seats still empty after the wait go to the computer";
    strings_["on_waiting"] = "Looking for players... %d s";
    strings_["on_cancel"] = "Cancel";
    strings_["on_friends"] = "Friends";
    strings_["on_mycode"] = "Your friend code: %s";
    strings_["on_addfriend"] = "Add a friend";
    strings_["on_joincode"] = "Join a table";
    strings_["on_entercode"] = "Type your friend's code";
    strings_["on_entertable"] = "Type the table's code";
    strings_["on_opentable"] = "Open a table for your friends:";
    strings_["on_nofriends"] = "No friends yet: exchange your friend codes";
    strings_["on_online"] = "online";
    strings_["on_away"] = "away";
    strings_["on_tablecode"] = "Table code: %s";
    strings_["on_empty"] = "Free seat";
    strings_["on_computer"] = "Computer";
    strings_["on_invite"] = "Invite";
    strings_["on_invited"] = "Invited";
    strings_["on_start"] = "Start";
    strings_["on_waithost"] = "Waiting for the host to start";
    strings_["on_leave"] = "Leave";
    strings_["on_invites"] = "Invitations";
    strings_["on_noinvites"] = "No invitation for now";
    strings_["on_invitefrom"] = "%s invites you";
    strings_["on_accept"] = "Accept";
    strings_["on_refuse"] = "Refuse";
    strings_["on_board"] = "Leaderboard";
    strings_["on_rank"] = "Your rank";
    strings_["on_unranked"] = "not yet";
    strings_["on_rating"] = "Rating";
    strings_["on_played"] = "Played";
    strings_["on_won"] = "Won";
    strings_["on_ratingwhy"] = "Ratings move after each match by the places at the table (Elo)";
    strings_["on_rename"] = "Change name";
    strings_["on_yourturn"] = "Your turn";
    strings_["on_theirturn"] = "%s plays";
    strings_["on_out"] = "out";
    strings_["on_roundover"] = "End of the round";
    strings_["on_over"] = "Match over";
    strings_["on_place"] = "You finished %d of %d";
    strings_["on_newrating"] = "Your rating: %d";
    strings_["on_leavesure"] = "Leave the table?\nThe computer plays your seat.";
}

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
    // Online play: its screens and its table.
    strings_["on_title"] = "Jouer en ligne";
    strings_["on_connecting"] = "Connexion au serveur...";
    strings_["on_signedin"] = "Vous jouez sous le nom %s";
    strings_["on_name"] = "Votre nom en ligne";
    strings_["on_namewhy"] = "Les autres joueurs voient ce nom à la table";
    strings_["on_namebad"] = "Ce nom n'est pas disponible : essayez-en un autre";
    strings_["on_notfound"] = "Aucun joueur ni aucune table n'a ce code";
    strings_["on_space"] = "espace";
    strings_["on_shift"] = "Maj";
    strings_["on_delete"] = "Effacer";
    strings_["on_ok"] = "OK";
    strings_["on_quick"] = "Partie rapide contre d'autres joueurs";
    strings_["on_seats"] = "%d joueurs";
    strings_["on_fill"] = "Après l'attente, l'ordinateur prend les places libres";
    strings_["on_waiting"] = "Recherche de joueurs... %d s";
    strings_["on_cancel"] = "Annuler";
    strings_["on_friends"] = "Amis";
    strings_["on_mycode"] = "Votre code ami : %s";
    strings_["on_addfriend"] = "Ajouter un ami";
    strings_["on_joincode"] = "Rejoindre une table";
    strings_["on_entercode"] = "Tapez le code de votre ami";
    strings_["on_entertable"] = "Tapez le code de la table";
    strings_["on_opentable"] = "Ouvrir une table pour vos amis :";
    strings_["on_nofriends"] = "Pas encore d'amis : échangez vos codes ami";
    strings_["on_online"] = "en ligne";
    strings_["on_away"] = "absent";
    strings_["on_tablecode"] = "Code de la table : %s";
    strings_["on_empty"] = "Place libre";
    strings_["on_computer"] = "Ordinateur";
    strings_["on_invite"] = "Inviter";
    strings_["on_invited"] = "Invité";
    strings_["on_start"] = "Commencer";
    strings_["on_waithost"] = "En attente de l'hôte";
    strings_["on_leave"] = "Quitter";
    strings_["on_invites"] = "Invitations";
    strings_["on_noinvites"] = "Aucune invitation pour l'instant";
    strings_["on_invitefrom"] = "%s vous invite";
    strings_["on_accept"] = "Accepter";
    strings_["on_refuse"] = "Refuser";
    strings_["on_board"] = "Classement";
    strings_["on_rank"] = "Votre rang";
    strings_["on_unranked"] = "pas encore";
    strings_["on_rating"] = "Cote";
    strings_["on_played"] = "Jouées";
    strings_["on_won"] = "Gagnées";
    strings_["on_ratingwhy"] = "La cote change après chaque partie selon les places (Elo)";
    strings_["on_rename"] = "Changer de nom";
    strings_["on_yourturn"] = "À vous de jouer";
    strings_["on_theirturn"] = "%s joue";
    strings_["on_out"] = "éliminé";
    strings_["on_roundover"] = "Fin de la manche";
    strings_["on_over"] = "Partie terminée";
    strings_["on_place"] = "Vous finissez %d sur %d";
    strings_["on_newrating"] = "Votre cote : %d";
    strings_["on_leavesure"] = "Quitter la table ?\nL'ordinateur joue à votre place.";
}

void LanguageManager::fillARValues() {
    // Moroccan Arabic in Latin letters; the digits 2, 3, 7 and 9 stand for Arabic sounds.
    strings_.clear();
    strings_["wizard1"] = "Ma3endekch DOS Bach\ndarbo, iwa Zilk lik ";
    strings_["wizard2"] = "Ma3endekch lwar9a\nli tl3ab Zilk 1 ";
    strings_["wizard3"] = "3endek '2' Bach\ndarbo, Li morak 3ayzilk ";
    strings_["wizard4"] = "\nawla zilk nta\n";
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
    strings_["st_left"] = "Khrejti";
    strings_["st_rounds"] = "Jwala";
    strings_["st_streak"] = "Rb7 mtwali";
    strings_["st_best"] = "A7sen rb7 mtwali";
    strings_["st_avg"] = "N9at f yddik";
    strings_["st_reset"] = "Mse7 koulchi";
    strings_["st_resetsure"] = "Wach bghiti tmse7\nkoulchi ?";
    strings_["mn_continue"] = "Kemmel la3ba (%d la3ibine)";
    strings_["mn_newsure"] = "Tbda la3ba jdida ?\nLa3ba li kanet\ntet7seb khrejti mnha.";
    // Online play: its screens and its table.
    strings_["on_title"] = "L3eb online";
    strings_["on_connecting"] = "Kantconnectaw m3a serveur...";
    strings_["on_signedin"] = "Kat l3eb b smiya %s";
    strings_["on_name"] = "Smitek online";
    strings_["on_namewhy"] = "La3ibine lokhrine kaychoufo had smiya f tabla";
    strings_["on_namebad"] = "Had smiya mat9derch takhodha: jreb whda okhra";
    strings_["on_notfound"] = "7ta la3ib wla tabla ma3endha had code";
    strings_["on_space"] = "faragh";
    strings_["on_shift"] = "Kbir";
    strings_["on_delete"] = "Mse7";
    strings_["on_ok"] = "Wakha";
    strings_["on_quick"] = "Match dghya m3a la3ibine okhrine";
    strings_["on_seats"] = "%d la3ibine";
    strings_["on_fill"] = "Mn b3d tsenna, CPU kayakhod blayes li khawyin";
    strings_["on_waiting"] = "Kan9elbo 3la la3ibine... %d s";
    strings_["on_cancel"] = "Lgha";
    strings_["on_friends"] = "Sodi9at";
    strings_["on_mycode"] = "Code dyalek: %s";
    strings_["on_addfriend"] = "Zid sadi9";
    strings_["on_joincode"] = "Dkhol l tabla";
    strings_["on_entercode"] = "Kteb code dyal sadi9ek";
    strings_["on_entertable"] = "Kteb code dyal tabla";
    strings_["on_opentable"] = "7el tabla l sodi9at dyalek:";
    strings_["on_nofriends"] = "Mazal ma3endek sodi9at: tbadlo les codes";
    strings_["on_online"] = "online";
    strings_["on_away"] = "ghayeb";
    strings_["on_tablecode"] = "Code dyal tabla: %s";
    strings_["on_empty"] = "Blassa khawya";
    strings_["on_computer"] = "CPU";
    strings_["on_invite"] = "3red";
    strings_["on_invited"] = "T3red";
    strings_["on_start"] = "Bda";
    strings_["on_waithost"] = "Tséna mol tabla ybda";
    strings_["on_leave"] = "Khrej";
    strings_["on_invites"] = "Da3awate";
    strings_["on_noinvites"] = "7ta da3wa daba";
    strings_["on_invitefrom"] = "%s 3red 3lik";
    strings_["on_accept"] = "9bel";
    strings_["on_refuse"] = "Rfed";
    strings_["on_board"] = "Tartibe la3ibine";
    strings_["on_rank"] = "Tartib dyalek";
    strings_["on_unranked"] = "mazal";
    strings_["on_rating"] = "No9at";
    strings_["on_played"] = "L3ebti";
    strings_["on_won"] = "Rbe7ti";
    strings_["on_ratingwhy"] = "No9at katbedel mn b3d kol match 3la 7sab lblassa (Elo)";
    strings_["on_rename"] = "Beddel smiya";
    strings_["on_yourturn"] = "Nobtek";
    strings_["on_theirturn"] = "%s kayl3eb";
    strings_["on_out"] = "khrej";
    strings_["on_roundover"] = "Sala tar7";
    strings_["on_over"] = "Sala lmatch";
    strings_["on_place"] = "Nta f lblassa %d mn %d";
    strings_["on_newrating"] = "No9at dyalek: %d";
    strings_["on_leavesure"] = "Tkhrej mn tabla?\nCPU ghayl3eb f blastek.";
}
