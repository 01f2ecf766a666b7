#include "skins/skin_look.h"

#include <fstream>
#include <string>
#include <system_error>

#include "base/json_reader.h"
#include "base/utf8.h"
#include "skins/skins.h"
#include "skins/texture_png.h"
#include "skins/texture_text.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"

namespace tolm::skins {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

inline constexpr const char* kSavedLookName = "Saved look";
inline constexpr const char* kImportedSkinName = "Imported skin";
// The page's value of `cape` for the built-in cape.
inline constexpr const char* kBuiltinCapeValue = "tolm";

// The part of the last path component after its last dot, or nothing without a dot.
std::optional<std::string_view> extension_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

Result<std::optional<json>> read_skin_look_file(const fs::path& data_dir) {
  const fs::path path = data_dir / kSkinLookFile;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return std::optional<json>();
  // A FIFO or a device there would block the read for good.
  if (!fs::is_regular_file(status)) return fail(kCouldNotReadLook);
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return fail(kCouldNotReadLook);
  TOLM_ASSIGN_OR_RETURN(const std::string bytes, read_capped_file(std::move(file)));
  std::optional<json> look = parse_json(bytes);
  if (!look) return fail(kDamagedLook);
  return look;
}

bool wears_builtin_cape(const json& args) {
  const auto cape = args.find("cape");
  if (cape == args.end()) return false;
  if (cape->is_boolean()) return cape->get<bool>();
  return cape->is_string() && cape->get_ref<const std::string&>() == kBuiltinCapeValue;
}

Result<json> write_skin_look(platform::FileSystem& files, const fs::path& data_dir, const json& args) {
  const auto skin = args.find("skin");
  if (skin == args.end() || !skin->is_string()) return fail(kChooseSkin);
  TOLM_ASSIGN_OR_RETURN(const std::string png, decode_png_data_url(skin->get_ref<const std::string&>()));
  TOLM_ASSIGN_OR_RETURN(const std::string texture, validate_texture_png(png, false));
  TOLM_ASSIGN_OR_RETURN(const std::string variant, read_skin_variant(args));
  json look = {
      {"cape", wears_builtin_cape(args)},
      {"name", kSavedLookName},
      {"skin", png_data_url(texture)},
      {"variant", variant},
  };
  // Every value is ASCII, so the compact form cannot fail.
  TOLM_TRY(storage::write_file_atomic(files, storage::LinkGuard(data_dir), data_dir / kSkinLookFile, look.dump()));
  return look;
}

Result<json> import_skin_file(const Skins&, std::string_view path) {
  const std::optional<std::string_view> extension = extension_of(path);
  if (!extension || ascii_lower(*extension) != "png") return fail(kChoosePngSkinImage);
  const fs::path file_path{std::string(path)};
  // Opening a FIFO would block this worker until something writes to it: only a regular file
  // is opened. A path whose status cannot be read fails at the open below.
  std::error_code ec;
  const fs::file_status status = fs::status(file_path, ec);
  if (!ec && !fs::is_regular_file(status)) return fail(storage::kUnsupportedFileType);
  std::ifstream file(file_path, std::ios::binary);
  if (!file.is_open()) return fail(kCouldNotOpenSkinImage);
  TOLM_ASSIGN_OR_RETURN(const std::string bytes, read_capped_file(std::move(file)));
  TOLM_ASSIGN_OR_RETURN(const std::string texture, validate_texture_png(bytes, false));
  return json{{"name", kImportedSkinName}, {"skin", png_data_url(texture)}, {"variant", kClassic}};
}

}  // namespace tolm::skins
