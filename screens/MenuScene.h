#pragma once
// The home screen: start a table for 2, 3 or 4 players, the tutorial, the rules, rating, the
// privacy policy, consent (in the EEA), the sound switch, and the options and statistics screens.
// A saved match is offered under the players buttons. The 3- and 4-player buttons go through a
// watch-ad dialog while rewarded ads are on and no reward period runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Node.h"
#include "engine/core/Sprite.h"

namespace engine {
class Director;
}
class Services;
class ViewState;

class SlidingButton;
class FocusRing;

class MenuScene : public engine::Layer {
  public:
    // Tags of the menu's buttons and of the dialog's pieces.
    static constexpr int kTwoPlayersTag = 100112;
    static constexpr int kThreePlayersTag = 100113;
    static constexpr int kFourPlayersTag = 100114;
    static constexpr int kWizardTag = 10017;
    static constexpr int kRateTag = 1005;
    static constexpr int kRulesTag = 1006;
    static constexpr int kSoundTag = 1004;
    static constexpr int kOptionsTag = 1007;
    static constexpr int kStatsTag = 1008;
    // The offer to continue a saved match, under the players buttons.
    static constexpr int kContinueTag = 1009;
    static constexpr int kPrivacyTag = 10018;
    static constexpr int kConsentTag = 10019;
    static constexpr int kBadgeTag = 101;
    static constexpr int kOverlayTag = 1000;
    static constexpr int kPanelTag = 200;
    static constexpr int kAcceptTag = 30001;
    static constexpr int kCancelTag = 30002;
    static constexpr int kCloseTag = 30003;
    static constexpr int kTitleTag = 10020;
    static constexpr int kCaptionTag = 10021;
    static constexpr int kFocusTag = 10022;
    // The online entries (present while online play is built and configured).
    static constexpr int kOnlineQuickTag = 10030;
    static constexpr int kOnlineFriendTag = 10031;
    static constexpr int kOnlineInvitesTag = 10032;
    // Container layers by tag: 0 holds the buttons, 6 the dialog.
    static constexpr int kButtonsLayer = 0;
    static constexpr int kDialogLayer = 6;

    // The card fans of the background picture, in world points for a menu of W x H (the picture
    // is stretched over the whole menu): no button or text is put over them.
    static std::vector<engine::Rect> cardFanAreas(float W, float H);

    static std::shared_ptr<engine::Scene> createScene(Services& services);
    // What the online buttons open (0 quick match, 1 a friend's table, 2 the invitations); set by
    // the front end where online play is built. Without it the menu shows no online entry.
    using OnlineEntry = std::function<void(int which)>;
    static void setOnlineEntry(OnlineEntry entry);
    // Asked once, when the first menu is shown: true while the player sat at an online table when
    // the game last ended (closed or killed). The menu then opens quick match at once, which
    // takes the player back to the seat.
    static void setOnlineSeatKept(std::function<bool()> kept);
    // The menu layer of the director's running scene, if that is a menu.
    static MenuScene* running(engine::Director& director);

    ~MenuScene() override;
    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    // Uncovered again (a table or the rules popped): its buttons answer once more.
    void onEnter() override;
    void addMenuButtons();
    void onMenuButtonTouched(engine::Node* sender, engine::Button::TouchEventType type);
    void updateMenu(float dt);
    void watchAdDialog(int players);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // The pointer hovers over `location` (world points): the round buttons show their caption.
    void hoverAt(engine::Vec2 location);

    // The buttons live in the menu's node tree; these only point at them.
    SlidingButton* twoPlayersButton = nullptr;
    SlidingButton* threePlayersButton = nullptr;
    SlidingButton* fourPlayersButton = nullptr;
    SlidingButton* soundButton = nullptr;
    SlidingButton* rateButton = nullptr;
    SlidingButton* rulesButton = nullptr;
    SlidingButton* wizardButton = nullptr;
    SlidingButton* optionsButton = nullptr;
    SlidingButton* statsButton = nullptr;
    engine::Button* privacyButton = nullptr;
    // Quick match, invite a friend, the friends' invitations; null without online play.
    SlidingButton* onlineButtons[3] = {nullptr, nullptr, nullptr};
    // Present only while a saved match can be continued.
    engine::Button* continueButton = nullptr;
    engine::Sprite* adPanel = nullptr;
    // The game's name, shown where the top row leaves room; null where it does not fit.
    engine::Label* titleLabel = nullptr;
    // The caption of the round button under the pointer or the keyboard focus.
    engine::Label* captionLabel = nullptr;
    FocusRing* focusRing = nullptr;

  private:
    void startGame(int players);
    // Runs `then` at once, or, while a saved match could be continued, once the player has said
    // yes to giving it up (no, or the back key, leaves the menu as it was).
    void afterGivingUpSaved(std::function<void()> then);
    // Closes that question if it is open; false when it was not.
    bool closeGiveUpQuestion();
    void addContinueButton();
    void addOnlineButtons();
    // Opens quick match (which resumes the kept online seat) once the menu takes input; looks
    // again every quarter of a second, `tries` times at most.
    void goBackToOnlineSeat(int tries);
    void continueGame();
    void dismissAdDialog();
    void acceptAdDialog();
    engine::Sprite* addDialogButton(const std::string& caption, int tag, bool alignLeft);
    void addTitle(float left, float right, float centreY, float rowHeight);
    void addCaption();
    void updateCaption();
    // The players tiles under the pointer or the keyboard focus show their lit picture.
    void lightTiles();
    // The caption's text key for one of the round buttons, or null for any other node.
    const char* captionKey(const engine::Node* button) const;
    engine::Node* container(int tag) const { return getChildByTag(tag); }

    int adPlayers_ = 0;
    // The visible size the menu was laid out for.
    engine::Size builtFor_;
    engine::Node* hovered_ = nullptr;
    // Where the mouse pointer was last; none on a touch screen.
    engine::Vec2 pointer_;
    bool pointerSeen_ = false;
    // The players tile under the pointer, lit as the focused one is.
    engine::Node* hoveredTile_ = nullptr;
    // A screen change has been asked for and not yet made: this keeps a second tap during the
    // fade from opening a second table over the first.
    bool leaving_ = false;
    // The text for `key` in the device's language.
    std::string text(const char* key) const;
    ViewState* S() const;
    engine::Director* D() const;
    Services* services_ = nullptr;
};
