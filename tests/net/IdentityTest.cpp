/*
 * Checks that a player's identity outlives the object holding it: loadOrCreate returns what the
 * store keeps when it reads well and makes a new one otherwise. Calls on the same MemoryStore
 * share that state, so a second load stands for a later start of the program.
 */
#include <gtest/gtest.h>

#include "engine/core/KeyValueStore.h"
#include "net/Identity.h"

namespace {

TEST(OnlineIdentity, MadeOnceKeptAfterAndRemadeWhenDamaged) {
    engine::MemoryStore store;
    const net::Identity first = net::Identity::loadOrCreate(store);
    EXPECT_TRUE(net::isIdText(first.player));
    EXPECT_TRUE(net::isIdText(first.token));
    EXPECT_NE(first.player, first.token);
    const net::Identity again = net::Identity::loadOrCreate(store);
    EXPECT_EQ(again.player, first.player);
    EXPECT_EQ(again.token, first.token);
    // Another store, another player.
    engine::MemoryStore other;
    EXPECT_NE(net::Identity::loadOrCreate(other).player, first.player);
    // A damaged token is not sent: a new pair is made.
    store.setStringForKey(net::kIdentityTokenKey, "not hex");
    // Only the token was overwritten, yet the player id changes with it: the two are replaced as a
    // pair.
    const net::Identity remade = net::Identity::loadOrCreate(store);
    EXPECT_TRUE(net::isIdText(remade.token));
    EXPECT_NE(remade.player, first.player);
}

TEST(OnlineIdentity, NamesAreCheckedBeforeTheyAreKept) {
    engine::MemoryStore store;
    net::Identity id = net::Identity::loadOrCreate(store);
    EXPECT_FALSE(id.rename(store, "Zarkun"));
    EXPECT_FALSE(id.rename(store, std::string(net::kMaxNameLength + 1, 'a')));
    EXPECT_TRUE(id.name.empty());
    EXPECT_TRUE(id.rename(store, "Nour 7"));
    // rename must write to the store as well as to id, or this fresh load would come back without
    // the name.
    EXPECT_EQ(net::Identity::loadOrCreate(store).name, "Nour 7");
    const auto hello = net::readClientMessage(id.hello());
    ASSERT_TRUE(hello.message) << hello.error;
    EXPECT_EQ(hello.message->kind, net::ClientKind::Hello);
    EXPECT_EQ(hello.message->player, id.player);
    EXPECT_EQ(hello.message->name, "Nour 7");
}

}  // namespace
