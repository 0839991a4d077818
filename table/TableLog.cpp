#include <algorithm>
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
constexpr float kLogMargin = 4;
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
    switch (playersettings::language()) {
        case LanguageType::FRENCH:
            return LogLanguage::French;
        case LanguageType::ARABIC:
            return LogLanguage::Arabic;
        default:
            return LogLanguage::English;
    }
}

void TableController::buildLogPieces() {
    auto* sm = M();
    const LogLanguage lang = logLanguage();
    log_.clear();
    topPlayedBy_ = -1;
    topNamedBy_ = -1;
    Node* names = tableChild(tableLayer::kNames);
    const float line = std::max(10.0f, 0.04f * sm->visibleHeight);
    // The top-left corner, clear of the top hand (which spreads from the middle) and of the left
    // hand (which lies lower, round the middle of the edge).
    const float width =
        std::max(0.25f * sm->visibleWidth, 0.5f * sm->visibleWidth - 2.3f * sm->cardWidth);

    logPanel_ = Sprite::create();
    logPanel_->setColor({20, 40, 25});
    logPanel_->setOpacity(190);
    logPanel_->setAnchorPoint({0, 1});
    // Room for the last lines, some of them wrapped once.
    const float height = line * 0.75f * 1.2f * (kLinesShown * 1.5f) + line * 0.6f;
    logPanel_->setTextureRect(Rect(0, 0, width, height));
    // With a banner the top hand starts at the left edge: the log goes to the right corner.
    const float left = sm->bannerStepBack ? sm->visibleWidth - width - 4 : 4;
    logPanel_->setPosition(left, sm->visibleHeight - line * 1.6f);
    logText_ = Label::createWithSystemFont("", "", logTextSize());
    logText_->setAnchorPoint({0, 1});
    logText_->setPosition(line * 0.3f, height - line * 0.3f);
    logText_->setMaxLineWidth(width - line * 0.6f);
    logText_->setTextColor({240, 230, 200, 255});
    logPanel_->addChild(logText_);

    logButton_ = Label::createWithTTF(buttonCaption(lang), kFont, line * 1.1f);
    logButton_->setAnchorPoint({0, 1});
    logButton_->setPosition(left + 2, sm->visibleHeight - 4);
    logButton_->setTextColor({255, 204, 51, 255});
    addTouchBegan(logButton_.get(), [this](Touch* t, Event* e) {
        Node* target = e->getCurrentTarget();
        if (!target || !target->hitTest(t->getLocation())) return false;
        showMoveLog(!moveLogShown());
        return true;
    });

    penaltyMark_ = Label::createWithTTF("", kFont, line * 1.6f);
    penaltyMark_->setPosition(sm->centerX - 1.2f * sm->cardWidth, sm->centerY);
    penaltyMark_->setTextColor({255, 80, 60, 255});
    topMark_ = Label::createWithSystemFont("", "", line * 0.9f);
    topMark_->setPosition(sm->centerX, sm->centerY - 0.5f * sm->cardHeight - line);
    topMark_->setTextColor({240, 230, 200, 255});

    for (std::size_t i = 1; i < lastCardMarks_.size(); ++i) {
        auto mark = Label::createWithTTF(::lastCardMark(lang), kFont, line * 1.1f);
        mark->setTextColor({255, 204, 51, 255});
        mark->enableOutline({120, 20, 20, 255}, 2);
        mark->setVisible(false);
        lastCardMarks_[i] = mark;
        if (names) names->addChild(mark);
    }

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
    // Unseen, unheard, unprinted and unsaved, the sentences are work for nobody; the seats the
    // marks name are still followed (below).
    if (shown() || logToStdout || platform::announcer().enabled() || keeper_.savesMatches())
        logSentences(events);
    // A played card's mark waits for the card to land: until then the card on top is the old one.
    for (const MatchEvent& e : events) {
        if (e.kind == MatchEvent::Kind::CardTurnedUp) {
            topPlayedBy_ = topNamedBy_ = -1;
            flyingPlayedBy_ = kNoFlight;
        }
        if (e.kind == MatchEvent::Kind::CardPlayed) flyingPlayedBy_ = e.seat, flyingNamedBy_ = -1;
        if (e.kind == MatchEvent::Kind::SuitNamed) {
            if (flyingPlayedBy_ != kNoFlight)
                flyingNamedBy_ = e.seat;
            else
                topNamedBy_ = e.seat;
        }
    }
    // A hidden panel is filled when it is shown.
    if (logShown_) refreshLogText();
    refreshMarks();
}

void TableController::logSentences(const Events& events) {
    auto* s = S();
    MoveLogContext context;
    context.language = logLanguage();
    for (std::size_t i = 1; i < s->players.size() && i < context.names.size(); ++i)
        context.names[i] = s->players[i]->getName();
    // What the move did, then the warning of a computer seat left with its last card, then whose
    // turn it is (the lines of the turn's event, which come last).
    std::vector<std::string> lines = describeEvents(events, context);
    Events turn;
    for (const MatchEvent& e : events)
        if (e.kind == MatchEvent::Kind::TurnGiven) turn.push_back(e);
    const std::size_t turnLines = std::min(lines.size(), describeEvents(turn, context).size());
    std::vector<std::string> warnings;
    for (const MatchEvent& e : events) {
        if (e.kind != MatchEvent::Kind::CardPlayed || e.seat <= 0 || e.seat >= match_.seats() ||
            match_.hand(e.seat).size() != 1 || !match_.isActive(e.seat))
            continue;
        TableSeat* p = seatAt(e.seat);
        warnings.push_back(lastCardSentence(p ? p->getName() : "", context.language));
    }
    lines.insert(lines.end() - static_cast<std::ptrdiff_t>(turnLines), warnings.begin(),
                 warnings.end());
    for (const std::string& line : lines) addLogLine(line);
}

void TableController::addLogLine(const std::string& line) {
    log_.push_back(line);
    if (log_.size() > kLinesKept) log_.pop_front();
    if (logToStdout) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    platform::announcer().announce(line);
}

void TableController::logPosition() {
    auto* s = S();
    MoveLogContext context;
    context.language = logLanguage();
    for (std::size_t i = 1; i < s->players.size() && i < context.names.size(); ++i)
        context.names[i] = s->players[i]->getName();
    for (const std::string& line : describePosition(match_, context)) addLogLine(line);
    if (logShown_) refreshLogText();
}

std::vector<std::string> TableController::logToKeep() const {
    // As many as the panel shows at most, and a few more for a larger window.
    const std::size_t n = std::min(log_.size(), 2 * kLinesShown);
    return {log_.end() - static_cast<std::ptrdiff_t>(n), log_.end()};
}

void TableController::restoreLog(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        log_.push_back(line);
        if (log_.size() > kLinesKept) log_.pop_front();
    }
    if (logShown_) refreshLogText();
}

void TableController::refreshLogText() {
    if (!logText_ || !shown()) return;
    // The last lines, fewer where long ones wrap more than the panel has room for (the newest
    // always shows).
    const float line = std::max(10.0f, 0.04f * M()->visibleHeight);
    const float room = logPanel_ ? logPanel_->getContentSize().height - line * 0.6f : 0;
    for (std::size_t from = log_.size() > logLinesShown_ ? log_.size() - logLinesShown_ : 0;;
         ++from) {
        std::string text;
        for (std::size_t i = from; i < log_.size(); ++i) text += (i > from ? "\n" : "") + log_[i];
        logText_->setString(text);
        if (from + 1 >= log_.size() || logText_->getContentSize().height <= room) break;
    }
}

void TableController::placeLogPieces() {
    if (!shown()) return;
    auto* s = S();
    auto* sm = M();
    const float line = std::max(10.0f, 0.04f * sm->visibleHeight);
    const float textSize = logTextSize();
    float width =
        std::max(0.25f * sm->visibleWidth, 0.5f * sm->visibleWidth - 2.3f * sm->cardWidth);
    // Under its button.
    const float buttonHeight =
        logButton_ ? logButton_->getContentSize().height * logButton_->getScaleY() : line;
    const float top = sm->visibleHeight - 4 - buttonHeight - 2;
    // Clear of the side hand under it, which grows upwards from the middle of the edge (fewer
    // lines rather than cards covered), and of the top hand beside it, which spreads from the
    // middle (narrower).
    float bottom = kLogMargin;
    for (TableSeat* p : s->players) {
        const std::size_t n = p->getCards().size();
        if (n == 0) continue;
        const float half = (handGapFor(p, n) * (static_cast<float>(n) - 1) + sm->cardWidth) * 0.5f;
        if (p->getPlace() == (sm->bannerStepBack ? 'r' : 'l'))
            bottom = std::max(bottom, sm->visibleHeight * 0.5f + half + kLogMargin);
        if (p->getPlace() == 't')
            width = std::min(width, sm->visibleWidth * 0.5f - half - kLogMargin - 4);
    }
    // Beside the next-round board while it is up (it lies over the middle, its top level with
    // the log's lower lines).
    if (s->nextRoundPanel && s->nextRoundPanel->getParent() && s->nextRoundPanel->isVisible() &&
        !s->nextRoundPanel->getChildren().empty()) {
        const float half =
            s->nextRoundPanel->getContentSize().width * s->nextRoundPanel->getScaleX() * 0.5f;
        width = std::min(width, sm->visibleWidth * 0.5f - half - kLogMargin - 4);
    }
    width = std::max(width, 0.15f * sm->visibleWidth);
    const float left = sm->bannerStepBack ? sm->visibleWidth - width - 4 : 4;
    const float lineHeight = textSize * 1.2f * 1.5f;  // some lines wrap once
    const float pad = line * 0.6f;
    const int fit = static_cast<int>((top - bottom - pad) / lineHeight);
    logLinesShown_ = static_cast<std::size_t>(std::clamp(fit, 1, static_cast<int>(kLinesShown)));
    const float height = lineHeight * static_cast<float>(logLinesShown_) + pad;
    if (logPanel_) {
        logPanel_->setTextureRect(Rect(0, 0, width, height));
        logPanel_->setPosition(left, top);
    }
    if (logText_) {
        logText_->setPosition(line * 0.3f, height - line * 0.3f);
        logText_->setMaxLineWidth(width - line * 0.6f);
    }
    if (logShown_) refreshLogText();
    if (logButton_) logButton_->setPosition(left + 2, sm->visibleHeight - 4);
    placeAdvicePieces();
    if (penaltyMark_) penaltyMark_->setPosition(sm->centerX - 1.2f * sm->cardWidth, sm->centerY);
    placeTopMark();
    placeLastCardMarks();
}

float TableController::logTextSize() const {
    // Readable on the smallest window too.
    return std::max(11.0f, 0.75f * std::max(10.0f, 0.04f * M()->visibleHeight));
}

void TableController::placeLastCardMarks() {
    if (!shown()) return;
    auto* sm = M();
    for (std::size_t i = 1; i < lastCardMarks_.size(); ++i) {
        Label* mark = lastCardMarks_[i].get();
        TableSeat* p = seatAt(static_cast<int>(i));
        if (!mark) continue;
        const bool holdsOne = p && static_cast<int>(i) < match_.seats() &&
                              match_.isActive(static_cast<int>(i)) &&
                              match_.hand(static_cast<int>(i)).size() == 1 &&
                              match_.phase() != Match::Phase::RoundOver;
        const std::shared_ptr<Label> plate = p ? p->getNameLabel() : nullptr;
        mark->setVisible(holdsOne && plate);
        if (!holdsOne || !plate) continue;
        // Beside the plate, on the side away from the window's nearest edge.
        const Rect r = plate->getWorldBoundingBox();
        const Size m = mark->getContentSize();
        const float gap = 4;
        if (p->getPlace() == 't')
            mark->setPosition(r.getMaxX() + gap + m.width / 2, r.getMidY());
        else if (r.getMinY() - gap - m.height >= 0)
            mark->setPosition(std::clamp(r.getMidX(), m.width / 2, sm->visibleWidth - m.width / 2),
                              r.getMinY() - gap - m.height / 2);
        else
            mark->setPosition(std::clamp(r.getMidX(), m.width / 2, sm->visibleWidth - m.width / 2),
                              r.getMaxY() + gap + m.height / 2);
    }
}

void TableController::placeTopMark() {
    if (!shown()) return;
    auto* s = S();
    auto* sm = M();
    if (!topMark_) return;
    const float line = std::max(10.0f, 0.04f * sm->visibleHeight);
    // Under the pile, or over it where a name plate showing now would be under the mark (the
    // human's plate shows on its turn; a small window brings the top seat's close). Left
    // unseen while it is placed, so that it does not count against itself.
    const Vec2 below{sm->centerX, sm->centerY - 0.5f * sm->cardHeight - line};
    const Vec2 above{sm->centerX, sm->centerY + 0.5f * sm->cardHeight + line};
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
    // Nowhere clear (a very small window on the human's turn), or a board over the pile: the
    // move log still says it.
    topMark_->setVisible(!boardOnScreen() && (clear(below) || clear(above)));
}

void TableController::markLanding() {
    if (flyingPlayedBy_ == kNoFlight) return;
    topPlayedBy_ = flyingPlayedBy_;
    topNamedBy_ = flyingNamedBy_;
    flyingPlayedBy_ = kNoFlight;
    refreshMarks();
}

bool TableController::boardOnScreen() const {
    auto* s = S();
    // Boards slide in: one counts from the moment it is on its way.
    if (s->suitChoiceShade && s->suitChoiceShade->isVisible()) return true;
    if (s->nextRoundPanel && s->nextRoundPanel->getParent() && s->nextRoundPanel->isVisible() &&
        !s->nextRoundPanel->getChildren().empty())
        return true;
    return dialogMode_ == DialogMode::Leave || dialogMode_ == DialogMode::GameOver ||
           dialogMode_ == DialogMode::NoCards;
}

void TableController::refreshMarks() {
    if (!shown()) return;
    auto* s = S();
    if (penaltyMark_)
        penaltyMark_->setString(match_.penalty() > 0 ? "+" + std::to_string(match_.penalty()) : "");
    placeLastCardMarks();
    if (!topMark_) return;
    auto nameOf = [&](int seat) -> std::string {
        if (seat == 0 && !s->players.empty()) return s->players[0]->getName();
        TableSeat* p = seatAt(seat);
        return p ? p->getName() : "";
    };
    std::string text = topPlayedBy_ >= 0
                           ? playedByMark(topPlayedBy_ == 0, nameOf(topPlayedBy_), logLanguage())
                           : "";
    // French sets a space before the colon, as the log's sentences do.
    if (topNamedBy_ >= 0)
        text += (logLanguage() == LogLanguage::French ? " : " : ": ") +
                suitName(match_.top().suit, logLanguage());
    if (text == topMark_->getString()) return;
    topMark_->setString(text);
    placeTopMark();
}
