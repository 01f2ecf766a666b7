// The saved look of the skin studio, skin-studio.json in the data directory: a skin (PNG data
// URL of the checked texture), its arm model and whether the built-in cape is worn, written as
// compact JSON through the atomic writer and read back as whatever JSON the file holds. Also
// the import of a skin file, which checks a texture without storing it.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tolm::skins {

inline constexpr const char* kSkinLookFile = "skin-studio.json";

inline constexpr const char* kChoosePngSkinImage = "Choose a PNG skin image.";
inline constexpr const char* kCouldNotOpenSkinImage = "Could not open this skin image.";
inline constexpr const char* kChooseSkin = "Choose a skin.";
inline constexpr const char* kCouldNotReadLook = "Could not read saved look.";
inline constexpr const char* kDamagedLook = "The saved look is damaged. Choose a skin again.";

// The JSON value of data_dir/skin-studio.json, unchecked, or nothing when the file's metadata
// cannot be read (it does not exist). Fails with kCouldNotReadLook when it cannot be opened or
// is not a regular file, read_capped_file's messages, or kDamagedLook when it is not JSON.
// Any thread; no lock (the atomic writer means a reader sees one whole file).
Result<std::optional<nlohmann::json>> read_skin_look_file(const std::filesystem::path& data_dir);

// `cape` of skinSave's arguments: true for the text "tolm" and for true, false for anything
// else or nothing. Pure.
bool wears_builtin_cape(const nlohmann::json& args);

// skinSave without the pack rebuild: checks {skin, variant, cape} of `args` and writes the look
// {cape, name "Saved look", skin (the re-encoded texture's data URL), variant} as compact JSON to
// data_dir/skin-studio.json through write_file_atomic; answers that look. Fails, changing
// nothing, with kChooseSkin (`skin` absent or not text), the data URL's and the texture check's
// messages, kChooseArms, or the writer's message.
Result<nlohmann::json> write_skin_look(platform::FileSystem& files, const std::filesystem::path& data_dir,
                                       const nlohmann::json& args);

}  // namespace tolm::skins
