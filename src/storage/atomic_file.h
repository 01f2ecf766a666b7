// Atomic files: a reader sees either the whole old or the whole new content of a file the
// program writes, and JSON files are written in one pretty form.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::storage {

// The temporary file of an atomic write of `target`: beside it, its extension replaced by
// "<uuid>.tmp" ("state.json" -> "state.<uuid>.tmp", "notes" -> "notes.<uuid>.tmp").
std::filesystem::path temporary_path_for(const std::filesystem::path& target, std::string_view uuid);

// Replaces the target's content with `bytes` through `files`: refuse_links with `links`, create
// the parent chain, write a temporary file beside the target, fsync it, give it the permission
// bits of the regular file it replaces (if any), rename it over the target and fsync the folder.
// Fails with kLinksRefused, "No parent directory" or the system's text. After a failure the
// target keeps its old content, and the temporary file is removed again (best effort: its name
// is this call's alone).
Status write_file_atomic(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& target,
                         std::string_view bytes);

// Removes, through `files`, the temporary files of atomic writes of `target` that a killed
// process left beside it: the regular files named as temporary_path_for(target, <any UUID>).
// Nothing else is touched, links included; failures are ignored. Only for a target that no one
// writes at the time (the start, before anything runs).
void remove_stale_temporaries(platform::FileSystem& files, const std::filesystem::path& target);

// The one pretty JSON form of the program's files: two-space indent, one member or element a
// line, non-ASCII as is, no line break after the last bracket. A general json keeps its keys in
// byte order; an ordered_json keeps the order the record was built in.
Result<std::string> pretty_json_text(const nlohmann::json& value);
Result<std::string> pretty_json_text(const nlohmann::ordered_json& value);

// pretty_json_text through write_file_atomic. A value without a JSON form (text that is not
// UTF-8) fails with the JSON writer's own text and writes nothing.
Status save_json_pretty(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& target,
                        const nlohmann::json& value);
Status save_json_pretty(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& target,
                        const nlohmann::ordered_json& value);

}  // namespace tolm::storage
