// The program's one cape texture: a 64 × 32 RGBA PNG, the same bytes as the page's
// /wardrobe/tolm-cape.png (both come from ui/public/wardrobe/tolm-cape.png at build time).
#pragma once

#include <string_view>

namespace tolm::skins {

// The PNG's bytes, valid for the life of the program.
std::string_view builtin_cape_png();

}  // namespace tolm::skins
