#include "harness/event_log_shell.h"

#include <utility>

namespace tolm::harness {

EventLogShell::EventLogShell(const std::optional<std::filesystem::path>& events_file) {
  if (events_file) file_.emplace(*events_file, std::ios::app | std::ios::binary);
}

void EventLogShell::write_line(const nlohmann::ordered_json& line) {
  if (!file_) return;
  // Text that is not UTF-8 is written with replacement characters rather than lost.
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  *file_ << text << '\n';
  file_->flush();
}

Status EventLogShell::request(std::string name, nlohmann::ordered_json args) {
  write_line({{"shell", std::move(name)}, {"args", std::move(args)}});
  return ok_status();
}

void EventLogShell::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  write_line({{"event", event}, {"payload", payload}});
}

}  // namespace tolm::harness
