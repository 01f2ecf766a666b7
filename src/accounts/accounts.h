// The accounts module: offline profiles and their identity, the capability flags of each
// account kind, the build configuration, and the program's saved sign-ins in the credential
// store.
#pragma once

#include "accounts/build_configuration.h"
#include "accounts/capabilities.h"
#include "accounts/offline_profile.h"
#include "accounts/saved_sign_in.h"
#include "accounts/skin_model.h"
