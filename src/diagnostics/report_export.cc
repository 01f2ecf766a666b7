// The export of a previewed support report: its files as one ZIP archive in the reports folder,
// with a small record beside it for the list of saved reports.
#include <zip.h>

#include <memory>
#include <optional>
#include <string>

#include "base/json_reader.h"
#include "base/time_text.h"
#include "diagnostics/diagnostics.h"
#include "storage/atomic_file.h"

namespace tolm::diagnostics {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// 1980-01-01 00:00:00 in MS-DOS form, the ZIP format's earliest time: entries carry no time of
// their own, so one report always gives the same bytes.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;
// A regular file its owner may write and anyone read, in the high half of a Unix entry's external
// attributes (libzip's own default lets anyone write).
constexpr zip_uint32_t kUnixFileMode = 0100644u << 16;
// Deflate's default level, zlib's and the zip tool's. libzip reads a level of 0 as its best (9),
// which on a log of megabytes takes about three times as long for a twentieth less.
constexpr zip_uint32_t kDefaultDeflateLevel = 6;

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

// Adds one stored file: Deflate at its default level, the fixed date, mode 0644.
Status add_entry(zip_t* archive, const std::string& name, const std::string& text) {
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  if (source == nullptr) return fail(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail(zip_strerror(archive));
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kDefaultDeflateLevel) != 0 ||
      zip_file_set_dostime(archive, entry, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, kUnixFileMode) != 0) {
    return fail(zip_strerror(archive));
  }
  return ok_status();
}

// The archive's bytes, built in memory. The texts are JSON texts, so UTF-8; each member of a JSON
// object comes in byte order of its name. `files` must outlive nothing past the call.
Result<std::string> archive_bytes(const json& files) {
  zip_error_t error;
  zip_error_init(&error);
  const Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) return fail(error_text(&error));
  // The buffer outlives the archive that writes into it.
  zip_source_keep(buffer.get());
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer.get());
    return fail(error_text(&error));
  }
  for (const auto& [name, text] : files.items()) {
    const Status added = add_entry(archive, name, text.get_ref<const std::string&>());
    if (!added) {
      zip_discard(archive);
      return added.failure();
    }
  }
  if (zip_close(archive) != 0) {
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    return fail(message);
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  }
  std::string bytes(static_cast<size_t>(stat.size), '\0');
  const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    return fail(zip_error_strerror(zip_source_error(buffer.get())));
  return bytes;
}

// The "type" of the preview's report.json, or null.
json report_type(const json& files) {
  const auto record = files.find("report.json");
  if (record == files.end() || !record->is_string()) return nullptr;
  const std::optional<json> parsed = parse_json(record->get_ref<const std::string&>());
  if (!parsed || !parsed->is_object()) return nullptr;
  const auto type = parsed->find("type");
  return type == parsed->end() ? json(nullptr) : *type;
}

}  // namespace

// The archive is put together in memory and moved into place whole, as every file of the program
// is: a failed export of an id leaves its earlier archive as it was, never half overwritten.
Result<fs::path> export_report(const Diagnostics& diagnostics, model::Core& core, const json& preview) {
  const std::string id = preview.at("id").get<std::string>();
  const json& files = preview.at("files");
  const fs::path archive = core.layout().report_archive(id);
  TOLM_ASSIGN_OR_RETURN(const std::string bytes, archive_bytes(files));
  TOLM_TRY(storage::write_file_atomic(*core.files, core.links, archive, bytes));
  const json record = {{"date", format_rfc3339(diagnostics.clock.now())}, {"id", id}, {"type", report_type(files)}};
  TOLM_TRY(storage::save_json_pretty(*core.files, core.links, core.layout().report_record(id), record));
  return archive;
}

}  // namespace tolm::diagnostics
