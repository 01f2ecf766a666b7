// Atomic files: a reader sees either the whole old or the whole new content of a file the
// program writes, and JSON files are written in one pretty form.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/flush_batch.h"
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
// is this call's alone); but for a failed flush of the folder, answered as a failure too, after
// which readers see the new content while a power cut may still take it back.
Status write_file_atomic(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& target,
                         std::string_view bytes);

// Removes, through `files`, the temporary files of atomic writes of `target` that a killed
// process left beside it: the regular files named as temporary_path_for(target, <any UUID>).
// Nothing else is touched, links included; failures are ignored. Only for a target that no one
// writes at the time (the start, before anything runs).
void remove_stale_temporaries(platform::FileSystem& files, const std::filesystem::path& target);
// The same among `siblings`, the entries of the target's folder as a listing of it just gave
// them, for a caller that has listed the folder already.
void remove_stale_temporaries(platform::FileSystem& files, const std::filesystem::path& target,
                              std::span<const std::filesystem::directory_entry> siblings);

// Whether `name` has the form of the temporary file of an atomic write: "<stem>.<uuid>.tmp" with a
// stem of at least one character and a UUID in its text form, as temporary_path_for makes them.
bool is_writer_temporary_name(std::string_view name);

// Removes, through `files`, every regular file directly in `folder` whose name
// is_writer_temporary_name accepts: what atomic writes of any target there left when their
// process was killed. Nothing else is touched, links included; a folder that cannot be listed and
// failures are passed over. Only for a folder that no one writes at the time (the start, before
// anything runs).
void remove_writer_temporaries(platform::FileSystem& files, const std::filesystem::path& folder);
// The same among `entries`, the folder's entries as a listing of it just gave them, for a caller
// that has listed the folder already.
void remove_writer_temporaries(platform::FileSystem& files, std::span<const std::filesystem::directory_entry> entries);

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

// commit_record (flush_batch.h) whose record is `value` saved as `target` by save_json_pretty
// with `links`.
Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const std::filesystem::path& target, const nlohmann::json& value, size_t workers = 1);
Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const std::filesystem::path& target, const nlohmann::ordered_json& value, size_t workers = 1);

// save_json_pretty for a copy kept of what a service answered (a cache), which is mostly the same
// answer again: when the regular file at `target` (no link on the way) already holds exactly the
// pretty text, nothing is written or flushed, since the atomic write that put it there flushed
// it; otherwise, and when it cannot be read, save_json_pretty.
Status refresh_json_pretty(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& target,
                           const nlohmann::json& value);

}  // namespace tolm::storage
