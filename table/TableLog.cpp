#include <cstdio>

#include "engine/core/Label.h"
#include "platform/Speech.h"
#include "table/TableController.h"
#include "table/TableView.h"
#include "ui/PlayerSettings.h"

// The move log on the table: every move's sentences go to a small panel of the last lines (shown
// or hidden with its button or the L key, the choice kept in the settings), to the spoken
// announcements, and with --log-moves to standard output. Beside the pile two marks tell what is
// easiest to miss: the pick-up penalty pending, and who played the card on top (and which suit
// was named after a 7).

using namespace engine;
using namespace tableview;

namespace {

constexpr std::size_t kLinesShown = 4;
constexpr std::size_t kLinesKept = 50;
bool logToStdout = false;

const char* buttonCaption(LogLanguage language) {
    switch (language) {
        case LogLanguage::French:
            return "Coups (L)";
        case LogLanguage::Arabic:
            return "L7arakat (L)";
        case LogLanguage::English:
            break;
    }
    return "Moves (L)";
}

}  // namespace

void TableController::setLogMovesToStdout(bool on) {
    logToStdout = on;
}

LogLanguage TableController::logLanguage() {
    switch (D()->getDevice()->getCurrentLanguage()) {
        case LanguageType::FRENCH:
            return LogLanguage::French;
        case LanguageType::ARABIC:
            return LogLanguage::Arabic;
        default:
            return LogLanguage::English;
    }
}

void TableController::buildLogPieces() {
    auto* s = S();
    const LogLanguage lang = logLanguage();
    log_.clear();
    topPlayedBy_ = -1;
    topNamedBy_ = -1;
    Node* names = tableChild(tableLayer::kNames);
    const float line = std::max(10.0f, 0.04f * s->visibleHeight);
    // The top-left corner, clear of the top hand (which spreads from the middle) and of the left
    // hand (which lies lower, round the middle of the edge).
    const float width =
        std::max(0.25f * s->visibleWidth, 0.5f * s->visibleWidth - 2.3f * s->cardWidth);

    logPanel_ = Sprite::create();
    logPanel_->setColor({20, 40, 25});
    logPanel_->setOpacity(190);
    logPanel_->setAnchorPoint({0, 1});
    // Room for the last lines, some of them wrapped once.
    const float height = line * 0.75f * 1.2f * (kLinesShown * 1.5f) + line * 0.6f;
    logPanel_->setTextureRect(Rect(0, 0, width, height));
    // With a banner the top hand starts at the left edge: the log goes to the right corner.
    const float left = s->bannerStepBack ? s->visibleWidth - width - 4 : 4;
    logPanel_->setPosition(left, s->visibleHeight - line * 1.6f);
    logText_ = Label::createWithSystemFont("", "", line * 0.75f);
    logText_->setAnchorPoint({0, 1});
    logText_->setPosition(line * 0.3f, height - line * 0.3f);
    logText_->setMaxLineWidth(width - line * 0.6f);
    logText_->setTextColor({240, 230, 200, 255});
    logPanel_->addChild(logText_);

    logButton_ = Label::createWithTTF(buttonCaption(lang), kFont, line * 1.1f);
    logButton_->setAnchorPoint({0, 1});
    logButton_->setPosition(left + 2, s->visibleHeight - 4);
    logButton_->setTextColor({255, 204, 51, 255});
    addTouchBegan(logButton_.get(), [this](Touch* t, Event* e) {
        Node* target = e->getCurrentTarget();
        if (!target || !target->hitTest(t->getLocation())) return false;
        showMoveLog(!moveLogShown());
        return true;
    });

    penaltyMark_ = Label::createWithTTF("", kFont, line * 1.6f);
    penaltyMark_->setPosition(s->centerX - 1.2f * s->cardWidth, s->centerY);
    penaltyMark_->setTextColor({255, 80, 60, 255});
    topMark_ = Label::createWithSystemFont("", "", line * 0.9f);
    topMark_->setPosition(s->centerX, s->centerY - 0.5f * s->cardHeight - line);
    topMark_->setTextColor({240, 230, 200, 255});

    if (names) {
        names->addChild(logPanel_);
        names->addChild(logButton_);
        names->addChild(penaltyMark_);
        names->addChild(topMark_);
    }
    placeLogPieces();
    buildAdvicePieces();
    showMoveLog(playersettings::moveLogShown());
    refreshMarks();

    platform::announcer().setLanguage(lang == LogLanguage::French   ? "fr"
                                      : lang == LogLanguage::Arabic ? "ar"
                                                                    : "en");
    platform::announcer().setEnabled(playersettings::speechOn());
}

void TableController::showMoveLog(bool shown) {
    // The log takes its place back from a hint.
    if (shown) clearAdvice();
    logShown_ = shown;
    playersettings::setMoveLogShown(shown);
    if (shown) refreshLogText();
    if (logPanel_) logPanel_->setVisible(shown);
}

void TableController::logEvents(const Events& events) {
    auto* s = S();
    MoveLogContext context;
    context.language = logLanguage();
    for (std::size_t i = 1; i < s->players.size() && i < context.names.size(); ++i)
        context.names[i] = s->players[i]->getName();
    for (const std::string& line : describeEvents(events, context)) {
        log_.push_back(line);
        if (log_.size() > kLinesKept) log_.pop_front();
        if (logToStdout) {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
        platform::announcer().announce(line);
    }
    for (const MatchEvent& e : events) {
        if (e.kind == MatchEvent::Kind::CardTurnedUp) topPlayedBy_ = topNamedBy_ = -1;
        if (e.kind == MatchEvent::Kind::CardPlayed) topPlayedBy_ = e.seat, topNamedBy_ = -1;
        if (e.kind == MatchEvent::Kind::SuitNamed) topNamedBy_ = e.seat;
    }
    // A hidden panel is filled when it is shown.
    if (logShown_) refreshLogText();
    refreshMarks();
}

void TableController::refreshLogText() {
    if (!logText_) return;
    std::string text;
    const std::size_t from = log_.size() > kLinesShown ? log_.size() - kLinesShown : 0;
    for (std::size_t i = from; i < log_.size(); ++i) text += (i > from ? "\n" : "") + log_[i];
    logText_->setString(text);
}

void TableController::placeLogPieces() {
    auto* s = S();
    const float line = std::max(10.0f, 0.04f * s->visibleHeight);
    const float width =
        std::max(0.25f * s->visibleWidth, 0.5f * s->visibleWidth - 2.3f * s->cardWidth);
    const float height = line * 0.75f * 1.2f * (kLinesShown * 1.5f) + line * 0.6f;
    const float left = s->bannerStepBack ? s->visibleWidth - width - 4 : 4;
    if (logPanel_) {
        logPanel_->setTextureRect(Rect(0, 0, width, height));
        logPanel_->setPosition(left, s->visibleHeight - line * 1.6f);
    }
    if (logText_) {
        logText_->setPosition(line * 0.3f, height - line * 0.3f);
        logText_->setMaxLineWidth(width - line * 0.6f);
    }
    if (logButton_) logButton_->setPosition(left + 2, s->visibleHeight - 4);
    placeAdvicePieces();
    if (penaltyMark_) penaltyMark_->setPosition(s->centerX - 1.2f * s->cardWidth, s->centerY);
    placeTopMark();
}

void TableController::placeTopMark() {
    auto* s = S();
    if (!topMark_) return;
    const float line = std::max(10.0f, 0.04f * s->visibleHeight);
    // Under the pile, or over it where a name plate showing now would be under the mark (the
    // human's plate shows on its turn; a small window brings the top seat's close). Left
    // unseen while it is placed, so that it does not count against itself.
    const Vec2 below{s->centerX, s->centerY - 0.5f * s->cardHeight - line};
    const Vec2 above{s->centerX, s->centerY + 0.5f * s->cardHeight + line};
    topMark_->setVisible(false);
    auto clear = [&](Vec2 at) {
        topMark_->setPosition(at);
        const Rect mark = topMark_->getWorldBoundingBox();
        for (TableSeat* p : s->players)
            if (auto& plate = p->getNameLabel();
                plate && plate->isVisible() && plate->getWorldBoundingBox().intersectsRect(mark))
                return false;
        return true;
    };
    // Nowhere clear (a very small window on the human's turn): the move log still says it.
    topMark_->setVisible(clear(below) || clear(above));
}

void TableController::refreshMarks() {
    auto* s = S();
    if (penaltyMark_)
        penaltyMark_->setString(match_.penalty() > 0 ? "+" + std::to_string(match_.penalty()) : "");
    if (!topMark_) return;
    auto nameOf = [&](int seat) -> std::string {
        if (seat == 0 && !s->players.empty()) return s->players[0]->getName();
        TableSeat* p = seatAt(seat);
        return p ? p->getName() : "";
    };
    std::string text = topPlayedBy_ >= 0 ? nameOf(topPlayedBy_) : "";
    if (topNamedBy_ >= 0) text += ": " + suitName(match_.top().suit, logLanguage());
    if (text == topMark_->getString()) return;
    topMark_->setString(text);
    placeTopMark();
}
