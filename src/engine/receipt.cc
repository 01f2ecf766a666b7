#include "engine/receipt.h"

#include "base/json_reader.h"
#include "model/strict_json.h"
#include "model/whole_file.h"
#include "storage/atomic_file.h"

namespace tolm::engine {

using Ordered = nlohmann::ordered_json;
using model::field;
using model::JsonDocument;
using model::JsonNode;
using model::Presence;

// The record readers, found by the list reader through the records' namespace.
Status read_value(const JsonDocument& doc, const JsonNode& node, Artifact& out) {
  return model::read_record(
      doc, node, "an Artifact",
      {field("url", out.url, Presence::kRequired), field("path", out.path, Presence::kRequired),
       field("hash", out.hash, Presence::kRequired), field("kind", out.kind, Presence::kRequired),
       field("size", out.size, Presence::kRequired), field("native", out.native, Presence::kRequired)});
}

Status read_value(const JsonDocument& doc, const JsonNode& node, Plan& out) {
  return model::read_record(
      doc, node, "a Plan",
      {field("version", out.version, Presence::kRequired), field("artifacts", out.artifacts, Presence::kRequired),
       field("classpath", out.classpath, Presence::kRequired), field("java", out.java, Presence::kRequired),
       field("runtime", out.runtime, Presence::kRequired), field("bytes", out.bytes, Presence::kRequired),
       field("disk", out.disk, Presence::kRequired)});
}

namespace {

Ordered write_artifact_json(const Artifact& artifact) {
  Ordered out = Ordered::object();
  out["url"] = artifact.url;
  out["path"] = artifact.path;
  out["hash"] = artifact.hash;
  out["kind"] = artifact.kind;
  out["size"] = artifact.size;
  out["native"] = artifact.native;
  return out;
}

}  // namespace

Ordered write_plan_json(const Plan& plan) {
  Ordered artifacts = Ordered::array();
  for (const Artifact& artifact : plan.artifacts) artifacts.push_back(write_artifact_json(artifact));
  Ordered out = Ordered::object();
  // A general value converts member by member in its own (byte) order.
  out["version"] = Ordered(plan.version);
  out["artifacts"] = std::move(artifacts);
  out["classpath"] = plan.classpath;
  out["java"] = plan.java;
  out["runtime"] = Ordered(plan.runtime);
  out["bytes"] = plan.bytes;
  out["disk"] = plan.disk;
  return out;
}

Result<Plan> deserialize_plan(std::string_view text) {
  TOLM_ASSIGN_OR_RETURN(const JsonDocument doc, JsonDocument::parse(text));
  Plan plan;
  TOLM_TRY(read_value(doc, doc.root(), plan));
  return plan;
}

Status save_receipt(platform::FileSystem& files, const storage::LinkGuard& links,
                    const std::filesystem::path& game_folder, const Plan& plan) {
  return storage::save_json_pretty(files, links, game_folder / kReceiptFileName, write_plan_json(plan));
}

std::optional<uint64_t> receipt_java(const storage::LinkGuard& links, const std::filesystem::path& game_folder) {
  const std::filesystem::path file = game_folder / kReceiptFileName;
  if (!storage::refuse_links(links, file).ok()) return std::nullopt;
  const Result<std::string> text = model::read_whole_file(file);
  if (!text.ok()) return std::nullopt;
  const std::optional<nlohmann::json> receipt = parse_json(*text);
  if (!receipt || !receipt->is_object()) return std::nullopt;
  const auto java = receipt->find("java");
  if (java == receipt->end() || !java->is_number_unsigned()) return std::nullopt;
  return java->get<uint64_t>();
}

Result<Plan> load_receipt(const std::filesystem::path& game_folder) {
  const Result<std::string> text = model::read_whole_file(game_folder / kReceiptFileName);
  if (!text) return receipt_missing_error();
  Result<Plan> plan = deserialize_plan(*text);
  if (!plan) return receipt_invalid_error();
  return plan;
}

Failure receipt_missing_error() { return fail(kReceiptMissing, FailureKind::kMissing); }
Failure receipt_invalid_error() { return fail(kReceiptInvalid); }

}  // namespace tolm::engine
