#pragma once
// The online screens, pushed by the menu's online buttons: the display name on first use, quick
// match for 2, 3 or 4 seats with the wait counting down, the friends (one's friend code, adding a
// friend by code, a private table with its code, inviting a friend to it, joining a table by code),
// the invitations with accept and refuse, and the leaderboard with the player's rank and online
// figures. When the match starts the online table replaces it. Names and codes are typed on the
// screen's own keys (a finger and a mouse alike).

#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "net/ClientSession.h"

class Services;

class OnlineScene : public engine::Layer {
  public:
    enum class Page {
        Name,
        Quick,
        Friends,
        Invitations,
        Board,
        Waiting,
        Table,
        AddFriend,
        JoinCode
    };

    // Tags the tests and the end-to-end driver look for.
    static constexpr int kContentTag = 1500;
    static constexpr int kStatusTag = 1501;
    static constexpr int kEntryTag = 1502;
    // Why no server answers, while none does.
    static constexpr int kProblemTag = 1503;
    // Quick match for n seats: kQuickTag + n.
    static constexpr int kQuickTag = 1510;
    static constexpr int kKeysTag = 1520;
    // A private table of n seats: kOpenTableTag + n.
    static constexpr int kOpenTableTag = 1530;
    // A key of the on-screen keyboard: kKeyTag + its character; the special keys after.
    static constexpr int kKeyTag = 1600;
    static constexpr int kKeyOkTag = 1590;
    static constexpr int kKeyDeleteTag = 1591;
    static constexpr int kKeyShiftTag = 1592;

    // The scene, opening `page` (the name page first while the player has none).
    static std::shared_ptr<engine::Scene> createScene(Services& services, Page page);
    // Puts the online row on the menu: its pictures open these screens, and a seat kept from the
    // last run is reopened. For the front ends with online play.
    static void installMenuEntry(Services& services);

    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    void onEnter() override;
    void onExit() override;

    void show(Page page);
    Page page() const { return page_; }
    // The text typed on the on-screen keyboard so far.
    const std::string& entry() const { return entry_; }
    // One key of the on-screen keyboard, as a tap on it does.
    void typeKey(int tag);

  private:
    void rebuild();
    void follow(net::ClientSession::Change change);
    void tick(float dt);
    void back();
    void buildName();
    void buildQuick();
    void buildWaiting();
    void buildFriends();
    void buildInvitations();
    void buildBoard();
    void buildTable();
    void buildCodeEntry(const char* titleKey);
    void buildKeys(bool codeOnly, float top);
    void submitEntry();
    void openTable();
    std::string statusLine() const;

    Page page_ = Page::Quick;
    // Where the name page goes on once the name is chosen.
    Page afterName_ = Page::Quick;
    std::string entry_;
    bool shift_ = false;
    bool refused_ = false;
    bool leaving_ = false;
    // The whole seconds shown of the countdown, to redraw only when one passes.
    int shownSeconds_ = -1;
    std::string invitedNow_;
    // The text for `key`; `fill` puts `value` in place of its first %d or %s.
    std::string text(const char* key) const;
    std::string fill(const char* key, const std::string& value) const;
    Services* services_ = nullptr;
};
