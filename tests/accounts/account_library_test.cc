#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/accounts.h"
#include "model/model.h"
#include "platform/linux/linux_file_system.h"
#include "support/fake_credential_store.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace tolm::accounts {
namespace {

namespace fs = std::filesystem;
using model::Account;
using model::Core;
using model::Data;
using testing::FakeCredentialStore;
using testing::read_file;
using testing::TempDataDir;
using testing::write_file;

constexpr const char* kNameRule = "Use 3\u201316 letters, numbers or underscores.";
constexpr const char* kNameTaken = "That profile name already exists.";
constexpr const char* kMicrosoftId = "069a79f444e94726a5befca90e38aaf5";
constexpr const char* kOfflineId = "3f2b8c1e-9a4d-4e6f-b1c2-0d9e8f7a6b5c";
constexpr const char* kOtherOfflineId = "9b2e1f4a-8c3d-4e5f-a6b7-c8d9e0f1a2b3";

Account microsoft_account(std::string name = "Steve") {
  Account account{kMicrosoftId, std::move(name), "microsoft", kMicrosoftId, {}, {}, {}};
  account.verified = "2025-03-04T05:06:07+00:00";
  account.access = "Java Edition";
  account.capes = {"Migrator"};
  return account;
}

Account offline_account(std::string name = "Alex", std::string id = kOfflineId) {
  std::string uuid = offline_uuid(name);
  return {std::move(id), std::move(name), "offline", std::move(uuid), std::nullopt, std::nullopt, {}};
}

std::shared_ptr<Core> core_with_accounts(const fs::path& data_dir, std::vector<Account> accounts,
                                         std::optional<std::string> selected) {
  Data data;
  data.accounts = std::move(accounts);
  data.selected_account = std::move(selected);
  return std::make_shared<Core>(data_dir, std::move(data), nullptr, std::make_shared<platform::LinuxFileSystem>());
}

// The library as state.json on disk holds it.
Data saved_library(const TempDataDir& data) {
  const Result<Data> read = model::deserialize_data(read_file(data / "state.json"));
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? *read : Data{};
}

// A state.json that cannot be replaced: a folder with something in it stands in its place.
void block_state_file(const TempDataDir& data) { write_file(data / "state.json" / "keep", ""); }

constexpr const char* kBlockedSave = "Is a directory (os error 21)";

TEST(CreateOfflineAccount, RefusedNamesChangeNothing) {
  struct Case {
    const char* name;
    std::vector<Account> existing;
    const char* error;
  } cases[] = {
      {"ab", {}, kNameRule},
      {"Jean-Luc", {}, kNameRule},
      {"ABCDEFGHIJKLMNOPQ", {}, kNameRule},
      {"steve", {microsoft_account("Steve")}, kNameTaken},
      {"STEVE", {offline_account("Steve")}, kNameTaken},
      {"Steve", {offline_account("Alex"), microsoft_account("Steve")}, kNameTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataDir data;
    auto core = core_with_accounts(data.path(), c.existing, kMicrosoftId);
    const Data before = core->state.copy();
    const Result<Account> created = create_offline_account(*core, c.name);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), c.error);
    EXPECT_EQ(core->state.copy(), before);
    EXPECT_FALSE(fs::exists(data / "state.json"));
  }
}

TEST(CreateOfflineAccount, AppendsSelectsAndSavesTheNewProfile) {
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  // Names of the edge lengths, and one that differs from a taken name only by its length.
  for (const char* name : {"abc", "ABCDEFGHIJKLMNOP", "Steve_"}) {
    SCOPED_TRACE(name);
    TempDataDir data;
    auto core = core_with_accounts(data.path(), {microsoft_account("Steve"), offline_account("Alex")}, kMicrosoftId);
    const Result<Account> created = create_offline_account(*core, name);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_TRUE(std::regex_match(created->id, v4)) << created->id;
    EXPECT_EQ(*created, (Account{created->id, name, "offline", offline_uuid(name), std::nullopt, std::nullopt, {}}));

    const Data library = core->state.copy();
    ASSERT_EQ(library.accounts.size(), 3u);
    EXPECT_EQ(library.accounts[0], microsoft_account("Steve"));
    EXPECT_EQ(library.accounts[1], offline_account("Alex"));
    EXPECT_EQ(library.accounts[2], *created);
    EXPECT_EQ(library.selected_account, created->id);
    EXPECT_EQ(saved_library(data), library);
  }
}

TEST(CreateOfflineAccount, ConcurrentCreationsOfOneNameAddItOnce) {
  // Every spelling of "steve" in upper and lower case letters: 32 creations race in each round.
  std::vector<std::string> spellings;
  for (unsigned mask = 0; mask < 32; ++mask) {
    std::string name = "steve";
    for (size_t i = 0; i < name.size(); ++i) {
      if (mask & (1u << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
    }
    spellings.push_back(name);
  }
  for (int round = 0; round < 60; ++round) {
    TempDataDir data;
    auto core = core_with_accounts(data.path(), {}, std::nullopt);
    std::vector<std::optional<std::string>> errors(spellings.size());
    std::latch start(static_cast<std::ptrdiff_t>(spellings.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < spellings.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        const Result<Account> created = create_offline_account(*core, spellings[i]);
        if (!created.ok()) errors[i] = created.error();
      });
    }
    for (std::thread& t : threads) t.join();

    size_t succeeded = 0;
    for (const auto& error : errors) {
      if (error) {
        EXPECT_EQ(*error, kNameTaken);
      } else {
        ++succeeded;
      }
    }
    EXPECT_EQ(succeeded, 1u);
    const Data library = core->state.copy();
    ASSERT_EQ(library.accounts.size(), 1u);
    EXPECT_EQ(library.selected_account, library.accounts[0].id);
    EXPECT_EQ(saved_library(data), library);
  }
}

TEST(CreateOfflineAccount, AFailedSaveKeepsTheProfileForTheNextSave) {
  TempDataDir data;
  block_state_file(data);
  auto core = core_with_accounts(data.path(), {}, std::nullopt);
  const Result<Account> refused = create_offline_account(*core, "Steve");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kBlockedSave);
  const Data kept = core->state.copy();
  ASSERT_EQ(kept.accounts.size(), 1u);
  EXPECT_EQ(kept.accounts[0].name, "Steve");
  EXPECT_EQ(kept.selected_account, kept.accounts[0].id);
  // The profile is in the library: its name stays taken.
  EXPECT_EQ(create_offline_account(*core, "steve").error(), kNameTaken);

  fs::remove_all(data / "state.json");
  const Result<Account> next = create_offline_account(*core, "Alex");
  ASSERT_TRUE(next.ok()) << next.error();
  const Data library = saved_library(data);
  ASSERT_EQ(library.accounts.size(), 2u);
  EXPECT_EQ(library.accounts[0], kept.accounts[0]);
  EXPECT_EQ(library.accounts[1], *next);
}

// What the credential store does when the removal reaches it.
enum class LibraryStoreState { kWorking, kUnavailable, kFailing };

TEST(RemoveAccount, Outcomes) {
  struct Case {
    const char* name;
    std::string id;
    bool entry_saved;  // the Microsoft account's refresh token is in the store
    LibraryStoreState store;
    std::string error;  // "" for success: the account is gone
    bool entry_left;
    int store_calls;
  } cases[] = {
      {"unknown id", "00000000-0000-4000-8000-000000000000", true, LibraryStoreState::kWorking, "Account not found",
       true, 0},
      {"id in another letter case", "069A79F444E94726A5BEFCA90E38AAF5", true, LibraryStoreState::kWorking,
       "Account not found", true, 0},
      {"microsoft with saved sign-in", kMicrosoftId, true, LibraryStoreState::kWorking, "", false, 1},
      {"microsoft whose entry is already gone", kMicrosoftId, false, LibraryStoreState::kWorking, "", false, 1},
      {"microsoft, store unavailable", kMicrosoftId, true, LibraryStoreState::kUnavailable,
       "System keyring unavailable", true, 1},
      {"microsoft, deletion fails", kMicrosoftId, true, LibraryStoreState::kFailing,
       "Could not delete the saved session. Please retry.", true, 1},
      {"offline profile, store unavailable", kOfflineId, true, LibraryStoreState::kUnavailable, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataDir data;
    // The Microsoft account is the selected one throughout.
    auto core = core_with_accounts(data.path(), {microsoft_account(), offline_account()}, kMicrosoftId);
    const Data before = core->state.copy();
    FakeCredentialStore store;
    if (c.entry_saved) store.put(sign_in_entry(kMicrosoftId), "M.R3_refresh");
    store.set_unavailable(c.store == LibraryStoreState::kUnavailable);
    store.fail_removes(c.store == LibraryStoreState::kFailing);

    const Status removed = remove_account(testing::TestAccounts(store).accounts, *core, c.id);
    EXPECT_EQ(removed.ok() ? "" : removed.error(), c.error);
    EXPECT_EQ(store.calls(), c.store_calls);
    EXPECT_EQ(store.secret(sign_in_entry(kMicrosoftId)).has_value(), c.entry_left);
    const Data library = core->state.copy();
    if (!removed.ok()) {
      EXPECT_EQ(library, before);
      EXPECT_FALSE(fs::exists(data / "state.json"));
      continue;
    }
    Data expected = before;
    std::erase_if(expected.accounts, [&](const Account& a) { return a.id == c.id; });
    // Only the removal of the selected account clears the selection; nothing is selected instead.
    if (c.id == kMicrosoftId) expected.selected_account.reset();
    EXPECT_EQ(library, expected);
    EXPECT_EQ(saved_library(data), expected);
  }
}

// Forwards to an in-memory store; while a removal is in the store's hands, another operation
// changes the library.
class StoreWithConcurrentChange final : public platform::CredentialStore {
 public:
  StoreWithConcurrentChange(Core& core, std::function<void(Data&)> change) : core_(core), change_(std::move(change)) {}
  platform::SecretRead read(const platform::CredentialEntry& entry) override { return inner_.read(entry); }
  platform::CredentialOutcome store(const platform::CredentialEntry& entry, std::string_view secret) override {
    return inner_.store(entry, secret);
  }
  platform::CredentialOutcome remove(const platform::CredentialEntry& entry) override {
    // On another thread, as another operation would; a lock on the library still held by the
    // removal would block it, so the test stops at once instead of hanging.
    auto changed = std::async(std::launch::async, [&] { core_.state.with(change_); });
    if (changed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      std::fputs("the library stayed locked while the credential store was in use\n", stderr);
      std::abort();
    }
    return inner_.remove(entry);
  }
  FakeCredentialStore inner_;

 private:
  Core& core_;
  std::function<void(Data&)> change_;
};

TEST(RemoveAccount, RemovesWhatCarriesTheIdOnceTheStoreHasAnswered) {
  TempDataDir data;
  auto core = core_with_accounts(data.path(), {offline_account("Alex"), microsoft_account()}, std::nullopt);
  StoreWithConcurrentChange store(*core, [](Data& library) {
    library.accounts.push_back(offline_account("Kai", kOtherOfflineId));
    library.selected_account = kMicrosoftId;
  });
  store.inner_.put(sign_in_entry(kMicrosoftId), "M.R3_refresh");

  ASSERT_TRUE(remove_account(testing::TestAccounts(store).accounts, *core, kMicrosoftId).ok());
  const Data library = core->state.copy();
  EXPECT_EQ(library.accounts, (std::vector<Account>{offline_account("Alex"), offline_account("Kai", kOtherOfflineId)}));
  EXPECT_EQ(library.selected_account, std::nullopt);
  EXPECT_EQ(saved_library(data), library);
}

TEST(RemoveAccount, AFailedSaveKeepsTheRemovalForTheNextSave) {
  TempDataDir data;
  block_state_file(data);
  auto core = core_with_accounts(data.path(), {microsoft_account(), offline_account()}, kOfflineId);
  FakeCredentialStore store;
  store.put(sign_in_entry(kMicrosoftId), "M.R3_refresh");

  EXPECT_EQ(remove_account(testing::TestAccounts(store).accounts, *core, kOfflineId).error(), kBlockedSave);
  EXPECT_EQ(core->state.copy().accounts, std::vector<Account>{microsoft_account()});
  EXPECT_EQ(core->state.copy().selected_account, std::nullopt);

  fs::remove_all(data / "state.json");
  ASSERT_TRUE(remove_account(testing::TestAccounts(store).accounts, *core, kMicrosoftId).ok());
  EXPECT_EQ(saved_library(data), Data{});
  EXPECT_FALSE(store.secret(sign_in_entry(kMicrosoftId)).has_value());
}

}  // namespace
}  // namespace tolm::accounts
