// The accounts module: the library's accounts (offline profiles created, accounts removed),
// offline identity, the capability flags of each account kind, the build configuration, the
// Microsoft sign-in with the Xbox Live and Minecraft services chain, and the program's saved
// sign-ins in the credential store with the session refresh.
#pragma once

#include "accounts/account_library.h"
#include "accounts/accounts_service.h"
#include "accounts/auth_response.h"
#include "accounts/build_configuration.h"
#include "accounts/capabilities.h"
#include "accounts/oauth_callback.h"
#include "accounts/offline_profile.h"
#include "accounts/saved_sign_in.h"
#include "accounts/services_chain.h"
#include "accounts/sign_in.h"
#include "accounts/skin_model.h"
