/*
 * Turns client messages into JSON text and back, and holds the text forms of cards, suits, ids,
 * codes and names. Reading goes through stages that each stop at the first fault: size, JSON
 * syntax, the type in "t", unknown fields, then each field's type and range in readFields().
 * Writing checks nothing and relies on the caller for valid values. A new message type or field
 * has to be added to the name table, allowedFields(), readFields() and writeClientMessage() alike,
 * or the two directions stop matching.
 */
#include "net/Protocol.h"

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "game/ComputerNames.h"

namespace net {

namespace {

using nlohmann::json;

// A name's position is the number of its ClientKind, used both ways by casts, so the order must
// follow the enum. A wrong order would still compile and send one message under another's name.
constexpr std::array<std::string_view, 20> kKindNames = {
    "hello",      "name",      "quick",   "cancel", "table",   "join",   "start",
    "friendcode", "addfriend", "friends", "invite", "invites", "answer", "resume",
    "move",       "view",      "chat",    "leave",  "board",   "ping",
};

std::optional<ClientKind> kindFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name) return static_cast<ClientKind>(i);
    return std::nullopt;
}

// The fields each type may carry besides "t"; required ones are marked by the reader itself.
std::span<const std::string_view> allowedFields(ClientKind kind) {
    // These are static because the span returned only points at them; a local array would be gone
    // by the time the caller reads it.
    static constexpr std::array<std::string_view, 4> hello{"v", "player", "token", "name"};
    static constexpr std::array<std::string_view, 1> name{"name"};
    static constexpr std::array<std::string_view, 1> seats{"seats"};
    static constexpr std::array<std::string_view, 1> code{"code"};
    static constexpr std::array<std::string_view, 1> player{"player"};
    static constexpr std::array<std::string_view, 2> answer{"from", "accept"};
    static constexpr std::array<std::string_view, 1> room{"room"};
    static constexpr std::array<std::string_view, 4> move{"seq", "kind", "card", "suit"};
    static constexpr std::array<std::string_view, 1> seat{"seat"};
    static constexpr std::array<std::string_view, 1> emoji{"emoji"};
    static constexpr std::array<std::string_view, 1> seq{"seq"};
    switch (kind) {
        case ClientKind::Hello:
            return hello;
        case ClientKind::Name:
            return name;
        case ClientKind::Quick:
        case ClientKind::Table:
            return seats;
        case ClientKind::Join:
        case ClientKind::AddFriend:
            return code;
        case ClientKind::Invite:
            return player;
        case ClientKind::Answer:
            return answer;
        case ClientKind::Resume:
            return room;
        case ClientKind::Move:
            return move;
        case ClientKind::View:
            return seat;
        case ClientKind::Chat:
            return emoji;
        case ClientKind::Ping:
            return seq;
        case ClientKind::Cancel:
        case ClientKind::Start:
        case ClientKind::FriendCode:
        case ClientKind::Friends:
        case ClientKind::Invites:
        case ClientKind::Leave:
        case ClientKind::Board:
            break;
    }
    return {};
}

// Field readers: each answers false, naming the field, when it is missing (unless optional),
// of another type or out of range.
class Reader {
  public:
    explicit Reader(const json& object) : object_(object) {}

    bool integer(const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out,
                 bool optional = false) {
        const auto it = object_.find(key);
        if (it == object_.end()) return optional || fail(key, "missing");
        if (!it->is_number_integer()) return fail(key, "not an integer");
        // JSON numbers above the signed range are held as unsigned, and a plain conversion would
        // wrap: 18446744073709551615 would turn into -1. Such a value becomes hi + 1 instead and
        // fails the range test below. This needs `hi` to be non-negative and below the largest
        // int64.
        const std::int64_t v =
            it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                ? hi + 1
                : it->get<std::int64_t>();
        if (v < lo || v > hi) return fail(key, "out of range");
        out = v;
        return true;
    }
    bool integer(const char* key, int lo, int hi, int& out, bool optional = false) {
        // Starts from the present value, so an absent optional field leaves `out` as it was. The
        // limits are ints, so the cast back cannot lose anything.
        std::int64_t v = out;
        if (!integer(key, std::int64_t{lo}, std::int64_t{hi}, v, optional)) return false;
        out = static_cast<int>(v);
        return true;
    }
    bool string(const char* key, std::size_t maxBytes, std::string& out, bool optional = false) {
        const auto it = object_.find(key);
        if (it == object_.end()) return optional || fail(key, "missing");
        if (!it->is_string()) return fail(key, "not a string");
        const auto& s = it->get_ref<const std::string&>();
        // Counts bytes, not characters, and comes before the copy; on failure `out` is untouched.
        if (s.size() > maxBytes) return fail(key, "too long");
        out = s;
        return true;
    }
    bool boolean(const char* key, bool& out) {
        const auto it = object_.find(key);
        if (it == object_.end()) return fail(key, "missing");
        if (!it->is_boolean()) return fail(key, "not a boolean");
        out = it->get<bool>();
        return true;
    }
    bool has(const char* key) const { return object_.contains(key); }
    bool fail(std::string_view key, std::string_view why) {
        error = std::string(key) + ": " + std::string(why);
        return false;
    }

    std::string error;

  private:
    // Only a reference: the parsed document must outlive the reader.
    const json& object_;
};

bool readFields(ClientKind kind, Reader& r, ClientMessage& m) {
    switch (kind) {
        case ClientKind::Hello:
            // Only the range is checked here; a version other than kProtocolVersion still reads as
            // a valid hello.
            if (!r.integer("v", 0, 1 << 20, m.version)) return false;
            // Two faults share this branch. If string() failed, `error` already says why and is
            // kept; if it is still empty, the text was read but is not an id, and that reason is
            // filled in.
            if (!r.string("player", 32, m.player) || !isIdText(m.player))
                return r.error.empty() ? r.fail("player", "not 32 hex digits") : false;
            if (!r.string("token", 32, m.token) || !isIdText(m.token))
                return r.error.empty() ? r.fail("token", "not 32 hex digits") : false;
            if (!r.string("name", 64, m.name, true)) return false;
            if (!m.name.empty() && !isValidDisplayName(m.name))
                return r.fail("name", "not a name a person may take");
            return true;
        case ClientKind::Name:
            if (!r.string("name", 64, m.name)) return false;
            return isValidDisplayName(m.name) || r.fail("name", "not a name a person may take");
        case ClientKind::Quick:
        case ClientKind::Table:
            return r.integer("seats", 2, kMaxSeats, m.seats);
        case ClientKind::Join:
            if (!r.string("code", 16, m.code)) return false;
            return isCodeText(m.code, kTableCodeLength) || r.fail("code", "not a table code");
        case ClientKind::AddFriend:
            if (!r.string("code", 16, m.code)) return false;
            return isCodeText(m.code, kFriendCodeLength) || r.fail("code", "not a friend code");
        case ClientKind::Invite:
            if (!r.string("player", 32, m.player)) return false;
            return isIdText(m.player) || r.fail("player", "not 32 hex digits");
        case ClientKind::Answer:
            // The sender of the invitation travels as "from" but lives in `player`, the same
            // member an invite uses; writeClientMessage() makes the same swap.
            if (!r.string("from", 32, m.player)) return false;
            if (!isIdText(m.player)) return r.fail("from", "not 32 hex digits");
            return r.boolean("accept", m.accept);
        case ClientKind::Resume:
            if (!r.string("room", 32, m.room)) return false;
            return isIdText(m.room) || r.fail("room", "not 32 hex digits");
        case ClientKind::Move: {
            // 2^53 is the limit up to which a double holds every whole number exactly, so a peer
            // that keeps JSON numbers as doubles does not alter the sequence.
            if (!r.integer("seq", std::int64_t{0}, std::int64_t{1} << 53, m.seq)) return false;
            std::string kind, card, suit;
            if (!r.string("kind", 8, kind)) return false;
            if (kind == "play") {
                // allowedFields() lets "card" and "suit" through for every move, so each kind
                // refuses here the one that is not its own.
                if (r.has("suit")) return r.fail("suit", "not a field of a play");
                if (!r.string("card", 3, card)) return false;
                const auto c = cardFromText(card);
                if (!c) return r.fail("card", "not a card");
                m.move = ::Move::play(*c);
            } else if (kind == "draw") {
                if (r.has("card") || r.has("suit")) return r.fail("kind", "a draw takes no card");
                m.move = ::Move::draw();
            } else if (kind == "suit") {
                if (r.has("card")) return r.fail("card", "not a field of a suit");
                if (!r.string("suit", 1, suit)) return false;
                const auto s = suitFromText(suit);
                if (!s) return r.fail("suit", "not a suit");
                m.move = ::Move::nameSuit(*s);
            } else {
                return r.fail("kind", "not play, draw or suit");
            }
            return true;
        }
        case ClientKind::View:
            // Optional: without "seat" the message keeps its default, just as the writer leaves
            // out a negative seat.
            return r.integer("seat", 0, kMaxSeats - 1, m.seat, true);
        case ClientKind::Chat:
            return r.integer("emoji", 0, kEmojiCount - 1, m.emoji);
        case ClientKind::Ping:
            return r.integer("seq", std::int64_t{0}, std::int64_t{1} << 53, m.seq, true);
        case ClientKind::Cancel:
        case ClientKind::Start:
        case ClientKind::FriendCode:
        case ClientKind::Friends:
        case ClientKind::Invites:
        case ClientKind::Leave:
        case ClientKind::Board:
            return true;
    }
    return false;
}

}  // namespace

std::string_view clientKindName(ClientKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

ReadResult readClientMessage(std::string_view text) {
    ReadResult result;
    // Tested before parsing, so an oversized text costs no parsing work.
    if (text.size() > kMaxClientMessageBytes) {
        result.error = "message too long";
        return result;
    }
    // No exceptions: a parse error gives a discarded value.
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        result.error = "not a JSON object";
        return result;
    }
    const auto t = doc.find("t");
    if (t == doc.end() || !t->is_string()) {
        result.error = "t: missing or not a string";
        return result;
    }
    const auto kind = kindFromName(t->get_ref<const std::string&>());
    if (!kind) {
        result.error = "t: not a message type";
        return result;
    }
    const auto allowed = allowedFields(*kind);
    // Unknown fields are refused, not skipped, so a misspelt optional field gives an error instead
    // of passing for an absent one. The error names the message type but does not repeat the key.
    for (const auto& [key, value] : doc.items()) {
        if (key == "t") continue;
        bool known = false;
        for (std::string_view a : allowed) known = known || a == key;
        if (!known) {
            result.error = "unknown field for " + std::string(clientKindName(*kind));
            return result;
        }
    }
    // Filled apart from the result, so a message that fails halfway is never handed out; the
    // caller gets either `message` or `error`.
    ClientMessage m;
    m.kind = *kind;
    Reader r(doc);
    if (!readFields(*kind, r, m)) {
        result.error = r.error;
        return result;
    }
    result.message = std::move(m);
    return result;
}

// The JSON library sorts the keys and dump() adds no spaces: a quick match for 4 seats becomes
// {"seats":4,"t":"quick"}. dump() throws on text that is not valid UTF-8, so the strings put in
// must be.
std::string writeClientMessage(const ClientMessage& m) {
    json j;
    j["t"] = std::string(clientKindName(m.kind));
    switch (m.kind) {
        case ClientKind::Hello:
            j["v"] = m.version;
            j["player"] = m.player;
            j["token"] = m.token;
            if (!m.name.empty()) j["name"] = m.name;
            break;
        case ClientKind::Name:
            j["name"] = m.name;
            break;
        case ClientKind::Quick:
        case ClientKind::Table:
            j["seats"] = m.seats;
            break;
        case ClientKind::Join:
        case ClientKind::AddFriend:
            j["code"] = m.code;
            break;
        case ClientKind::Invite:
            j["player"] = m.player;
            break;
        case ClientKind::Answer:
            j["from"] = m.player;
            j["accept"] = m.accept;
            break;
        case ClientKind::Resume:
            j["room"] = m.room;
            break;
        case ClientKind::Move:
            j["seq"] = m.seq;
            switch (m.move.kind) {
                case ::Move::Kind::Play:
                    j["kind"] = "play";
                    j["card"] = cardText(m.move.card);
                    break;
                case ::Move::Kind::NameSuit:
                    j["kind"] = "suit";
                    j["suit"] = std::string(suitText(m.move.suit));
                    break;
                case ::Move::Kind::Draw:
                // The wire knows three kinds of move only, so NextRound has no text of its own and
                // shares that of a draw.
                case ::Move::Kind::NextRound:
                    j["kind"] = "draw";
                    break;
            }
            break;
        case ClientKind::View:
            if (m.seat >= 0) j["seat"] = m.seat;
            break;
        case ClientKind::Chat:
            j["emoji"] = m.emoji;
            break;
        case ClientKind::Ping:
            if (m.seq >= 0) j["seq"] = m.seq;
            break;
        case ClientKind::Cancel:
        case ClientKind::Start:
        case ClientKind::FriendCode:
        case ClientKind::Friends:
        case ClientKind::Invites:
        case ClientKind::Leave:
        case ClientKind::Board:
            break;
    }
    return j.dump();
}

std::string_view suitText(Suit suit) {
    switch (suit) {
        case Suit::Bastos:
            return "b";
        case Suit::Oros:
            return "o";
        case Suit::Copas:
            return "c";
        case Suit::Espadas:
            return "e";
        case Suit::None:
            break;
    }
    return "";
}

std::optional<Suit> suitFromText(std::string_view text) {
    // Searches through suitText(), so the letters are written down in one place and both
    // directions agree.
    for (Suit s : kSuits)
        if (suitText(s) == text) return s;
    return std::nullopt;
}

std::string cardText(Card card) {
    // A card without rank or suit has no text; cardFromText() refuses the empty result.
    if (card.rank == 0 || card.suit == Suit::None) return "";
    return std::string(suitText(card.suit)) + std::to_string(card.rank);
}

std::optional<Card> cardFromText(std::string_view text) {
    // One suit letter and one or two digits. For "o12" the suit is Oros and the rank grows from 1
    // to 1 * 10 + 2 = 12, then has to be found in kRanks. The length limit keeps the rank at 99 or
    // less, so it cannot overflow, and guarantees that digits[0] below exists.
    if (text.size() < 2 || text.size() > 3) return std::nullopt;
    const auto suit = suitFromText(text.substr(0, 1));
    if (!suit) return std::nullopt;
    const std::string_view digits = text.substr(1);
    int rank = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        rank = rank * 10 + (ch - '0');
    }
    // "b07" would otherwise read as the same card as "b7"; each card keeps a single spelling.
    if (digits[0] == '0') return std::nullopt;
    for (int r : kRanks)
        if (r == rank) return Card{*suit, rank};
    return std::nullopt;
}

bool isIdText(std::string_view text) {
    // Capital letters are refused as well, so an id has one spelling and can be compared as plain
    // text.
    if (text.size() != 32) return false;
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

bool isCodeText(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    // Exact match with the alphabet: nothing is trimmed or changed in case, so typed codes must be
    // normalised before they get here.
    for (char ch : text)
        if (kCodeAlphabet.find(ch) == std::string_view::npos) return false;
    return true;
}

bool isValidDisplayName(std::string_view name) {
    // The length is in bytes. Spaces are allowed inside a name but not at its ends, where they
    // would be invisible.
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (char ch : name) {
        // std::isalnum is undefined for negative values, which a plain char may hold for bytes
        // above 127; hence the cast here and in `lower`.
        const auto u = static_cast<unsigned char>(ch);
        if (!(std::isalnum(u) || ch == ' ' || ch == '-' || ch == '_' || ch == '.')) return false;
    }
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return out;
    };
    // Compared without regard to case, so a person cannot pass for a computer player by changing
    // capitals. Names stored earlier go through this too, so adding a computer name can invalidate
    // a player's present one.
    const std::string wanted = lower(name);
    for (std::string_view computer : defaultComputerNames())
        if (lower(computer) == wanted) return false;
    return true;
}

}  // namespace net
