// state.json: the library's stored form, read once at start and rewritten whole after every
// change. Reading is strict (see strict_json.h); writing keeps the declared member order and goes
// through the atomic writer, so a reader sees the whole old or the whole new library.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "model/data_layout.h"
#include "model/records.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::model {

inline constexpr const char* kNewerSchema = "This data schema requires a newer TOLM version.";

// The library from the whole content of a state file. Checks the JSON form and the field types
// only, not `schema`, identifiers, times or limits. Fails with the reader's message ("missing
// field `created` at line 9 column 5", ...).
Result<Data> deserialize_data(std::string_view bytes);

// Writes the library as pretty JSON in declared order through write_file_atomic and returns its
// result unchanged; a text without a JSON form (not UTF-8) fails with the JSON writer's message
// and writes nothing. The caller keeps two writes of one file apart (save_state's save lock).
Status save_state_json(platform::FileSystem& files, const storage::LinkGuard& links,
                       const std::filesystem::path& target, const Data& data);

// The library of a data directory at start. A state.json that does not exist gives the empty
// library; a link there (which every save would refuse) fails with "<path>: " and
// storage::kLinksRefused; any other failure to look at or read it gives the system's
// text, and a failed read the reader's message, so that an unreadable file is never replaced by
// an empty library at the next save. A `schema` other than 1 fails with kNewerSchema. Nothing is
// written.
Result<Data> load_state(const std::filesystem::path& data_dir);

}  // namespace tolm::model
