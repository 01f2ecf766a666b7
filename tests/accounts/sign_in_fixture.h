// What the sign-in and refresh tests share: a data directory and a Core on it, the fake
// services with the sign-in hosts, an in-memory credential store and the accounts service
// object around them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounts/accounts.h"
#include "model/model.h"
#include "support/fake_browser.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/library_fixture.h"
#include "support/sign_in_hosts.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace tolm::accounts {

class SignInFixture : public ::testing::Test {
 protected:
  std::shared_ptr<model::Core> make_core(std::shared_ptr<platform::Shell> shell) {
    auto made = testing::core_with_games(dir.path(), {}, std::move(shell));
    EXPECT_TRUE(model::save_state(*made).ok());
    return made;
  }

  std::filesystem::path state_file() const { return dir / "state.json"; }

  // The accounts of the library, in order.
  static std::vector<model::Account> accounts_of(model::Core& core) { return core.state.copy().accounts; }

  testing::TempDataDir dir;
  testing::FakeServices services;
  testing::FakeSignInServices microsoft{services};
  testing::FakeCredentialStore store;
};

}  // namespace tolm::accounts
