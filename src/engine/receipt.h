// The install receipt: the plan an install carried out, kept in the game's folder as install.json.
// It is written with both records' fields in declared order (objects held as general values keep
// their keys in byte order) and read back strictly: unknown keys are skipped, every field is
// required and given once, integers are whole and non-negative, a record may be written as an
// array of its values, and nothing but white space may follow the document. Paths, hashes and
// sizes inside it are checked where they are used, not here. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "engine/plan.h"
#include "model/data_layout.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::engine {

using model::kReceiptFileName;
inline constexpr const char* kReceiptMissing = "Installation receipt is missing. Reinstall to repair.";
inline constexpr const char* kReceiptInvalid = "Installation receipt is invalid.";

// The receipt's JSON form, fields in declared order.
nlohmann::ordered_json write_plan_json(const Plan& plan);

// Parses a whole receipt text. Fails with the strict reader's text (see model/strict_json.h),
// such as "missing field `disk` at line 1 column 80".
Result<Plan> deserialize_plan(std::string_view text);

// Writes the plan as `game_folder`/install.json through the atomic writer, pretty-printed; fails
// with the writer's text and then leaves an earlier receipt as it was. Links are refused as
// `links` says (Core's guard); written through `files`.
Status save_receipt(platform::FileSystem& files, const storage::LinkGuard& links,
                    const std::filesystem::path& game_folder, const Plan& plan);

// The launch's reading of `game_folder`/install.json: a file that cannot be read gives
// receipt_missing_error(), one that does not parse as a plan receipt_invalid_error().
Result<Plan> load_receipt(const std::filesystem::path& game_folder);

// The Java major that the receipt in `game_folder` names, for the reviews and reports that show
// it: its `java` when install.json, with no link on the way (`links`), is a JSON object holding
// a non-negative integer there; none otherwise. Looser than load_receipt, which also needs every
// other field.
std::optional<uint64_t> receipt_java(const storage::LinkGuard& links, const std::filesystem::path& game_folder);

Failure receipt_missing_error();  // kReceiptMissing, of kind kMissing
Failure receipt_invalid_error();  // kReceiptInvalid

}  // namespace tolm::engine
