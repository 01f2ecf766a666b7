#include "support/fault_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>
#include <utility>

#include "base/os_error.h"
#include "platform/linux/linux_file_system.h"

namespace tolm::testing {
namespace fs = std::filesystem;
namespace {

// Writes `bytes` through `write` when `room` holds them all; else writes what fits and fails
// with ENOSPC, as a full disk does.
template <class Write>
Status write_within(uint64_t room, std::string_view bytes, Write write) {
  if (room >= bytes.size()) return write(bytes);
  (void)write(bytes.substr(0, room));
  return os_failure(ENOSPC);
}

// The first `length` bytes of the file at `path` (fewer when it is shorter).
std::string first_bytes(const fs::path& path, uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

// What the record of flushes is made of; a named namespace, as FaultFileSystem's own types hold it.
namespace flush_record {

// `path` is `base` or lies below it.
bool within(const fs::path& path, const fs::path& base) {
  const auto [in_base, in_path] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  return in_base == base.end();
}

// What a power cut would take, replayed from the calls: the paths whose bytes and the paths
// whose names are not yet on the disk.
struct UnflushedState {
  std::set<fs::path> bytes;
  std::set<fs::path> names;

  void forget(const fs::path& path) {
    for (std::set<fs::path>* set : {&bytes, &names})
      std::erase_if(*set, [&](const fs::path& p) { return within(p, path); });
  }
  void move(const fs::path& from, const fs::path& to) {
    forget(to);
    for (std::set<fs::path>* set : {&bytes, &names}) {
      std::set<fs::path> moved;
      for (auto it = set->begin(); it != set->end();) {
        if (!within(*it, from)) {
          ++it;
          continue;
        }
        moved.insert(to / it->lexically_relative(from));
        it = set->erase(it);
      }
      for (const fs::path& p : moved) {
        set->insert(p.filename() == "." ? p.parent_path() : p);
      }
    }
    names.insert(to);
  }
};

// Replays one call on the record of flushes.
void replay(const FaultFileSystem::Call& call, UnflushedState& state) {
  const std::string& name = call.name;
  if (name == "open_output" || name == "write_file_in_place") {
    state.bytes.insert(call.path);
    state.names.insert(call.path);
  } else if (name == "copy_file") {
    state.bytes.insert(call.other);
    state.names.insert(call.other);
  } else if (name == "write_file") {
    state.bytes.erase(call.path);
    state.names.insert(call.path);
  } else if (name == "writer_sync" || name == "sync_file" || name == "sync_file_data") {
    state.bytes.erase(call.path);
  } else if (name == "rename" || name == "rename_no_replace") {
    state.move(call.path, call.other);
  } else if (name == "create_folder" || name == "create_link") {
    state.names.insert(call.path);
  } else if (name == "create_folders" && !call.other.empty()) {
    for (fs::path made = call.path; within(made, call.other); made = made.parent_path()) state.names.insert(made);
  } else if (name == "remove" || name == "remove_tree") {
    state.forget(call.path);
  } else if (name == "sync_folder") {
    std::erase_if(state.names, [&](const fs::path& p) { return p.parent_path() == call.path; });
  } else if (name == "sync_file_system") {
    state = UnflushedState{};
  }
}

// Whether a power cut now would take `file`: its bytes, its name or the name of a folder on its
// way below `root` not on the disk.
bool is_lost(const UnflushedState& state, const fs::path& file, const fs::path& root) {
  bool gone = state.bytes.contains(file) || state.names.contains(file);
  for (fs::path folder = file.parent_path(); !gone && within(folder, root) && folder != root;
       folder = folder.parent_path()) {
    gone = state.names.contains(folder);
  }
  return gone;
}

}  // namespace flush_record

using flush_record::is_lost;
using flush_record::replay;
using flush_record::UnflushedState;
using flush_record::within;

// The records the cut waits for, and the one it came at.
struct FaultFileSystem::PowerCut {
  std::function<bool(const fs::path&)> is_record;
  std::function<bool()> ready;
  // The records made since the arming, and the one the power was cut at.
  std::set<fs::path> made;
  std::optional<fs::path> record;

  // Notes a record that `call` made.
  void note(const Call& call) {
    if (call.name == "rename" || call.name == "rename_no_replace" || call.name == "copy_file") {
      if (is_record(call.other)) made.insert(call.other);
    } else if ((call.name == "write_file" || call.name == "open_output" || call.name == "write_file_in_place") &&
               is_record(call.path)) {
      made.insert(call.path);
    }
  }
  // Whether a record made is there, and ready: then the power goes.
  bool record_made() {
    for (const fs::path& path : made) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(path, ec)) && (!ready || ready())) {
        record = path;
        return true;
      }
    }
    return false;
  }
  // The record's name and the names on its way, as the cut leaves them on the disk.
  void keep_name(UnflushedState& state) const {
    if (!record) return;
    for (fs::path path = *record; path.has_relative_path(); path = path.parent_path()) state.names.erase(path);
  }
};

FaultFileSystem::FaultFileSystem(std::shared_ptr<platform::FileSystem> inner)
    : inner_(inner ? std::move(inner) : std::make_shared<platform::LinuxFileSystem>()) {}

void FaultFileSystem::fail_next_rename(int error, std::optional<fs::path> from) {
  std::lock_guard lock(mutex_);
  rename_error_ = error;
  rename_from_ = std::move(from);
  rename_to_.reset();
}

void FaultFileSystem::fail_next_rename_onto(int error, fs::path to) {
  std::lock_guard lock(mutex_);
  rename_error_ = error;
  rename_from_.reset();
  rename_to_ = std::move(to);
}

void FaultFileSystem::before_next_rename(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  before_rename_ = std::move(action);
}

void FaultFileSystem::before_first_call(std::string name, std::string prefix, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  before_call_ = CallHook{std::move(name), std::move(prefix), std::move(action)};
}

void FaultFileSystem::make_immutable(fs::path path) {
  std::lock_guard lock(mutex_);
  immutable_.push_back(std::move(path));
}

void FaultFileSystem::no_space_after(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  room_ = bytes;
}

void FaultFileSystem::corrupt_next_copy() {
  std::lock_guard lock(mutex_);
  corrupt_copy_ = true;
}

void FaultFileSystem::fail_call(uint64_t n, int error) {
  std::lock_guard lock(mutex_);
  failing_call_.emplace(n, error);
}

void FaultFileSystem::exit_at_call(uint64_t n, int status) {
  std::lock_guard lock(mutex_);
  exit_call_.emplace(n, status);
}

uint64_t FaultFileSystem::call_count() const {
  std::lock_guard lock(mutex_);
  return counted_;
}

std::optional<int> FaultFileSystem::counted_call() {
  std::lock_guard lock(mutex_);
  ++counted_;
  if (exit_call_ && exit_call_->first == counted_) ::_exit(exit_call_->second);
  // The power goes between calls: the call that made the record went through.
  if (calls_before_cut_) return EIO;
  if (failing_call_ && failing_call_->first == counted_) return failing_call_->second;
  return std::nullopt;
}

bool FaultFileSystem::power_goes_off() {
  if (!calls_before_cut_ && power_cut_ && power_cut_->record_made()) calls_before_cut_ = calls_.size();
  return calls_before_cut_.has_value();
}

std::vector<FaultFileSystem::Call> FaultFileSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t FaultFileSystem::count(std::string_view name, const fs::path& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [&](const Call& call) { return call.name == name && call.path == path; }));
}

size_t FaultFileSystem::writes_to(const fs::path& path) const { return count("write_file", path); }

size_t FaultFileSystem::renames_onto(const fs::path& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
    return (call.name == "rename" || call.name == "rename_no_replace") && call.other == path;
  }));
}

std::vector<fs::path> FaultFileSystem::targets() const {
  std::lock_guard lock(mutex_);
  std::vector<fs::path> targets;
  for (const Call& call : calls_) {
    if (call.name == "rename" || call.name == "rename_no_replace" || call.name == "copy_file") {
      targets.push_back(call.other);
    }
  }
  return targets;
}

void FaultFileSystem::log(std::string name, const fs::path& path, const fs::path& other) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    if (before_call_ && before_call_->name == name &&
        (path.string().starts_with(before_call_->prefix) || other.string().starts_with(before_call_->prefix))) {
      action = std::move(before_call_->action);
      before_call_.reset();
    }
    const bool off = power_goes_off();
    calls_.push_back(Call{std::move(name), path, other});
    if (power_cut_ && !off) power_cut_->note(calls_.back());
  }
  // Outside the lock: the action may wait there, or arm the wrapper.
  if (action) action();
}

std::optional<int> FaultFileSystem::rename_fault(const fs::path& from, const fs::path& to) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    action = std::exchange(before_rename_, nullptr);
  }
  // Outside the lock: the action may arm the wrapper.
  if (action) action();
  std::lock_guard lock(mutex_);
  if (rename_error_ && (!rename_from_ || *rename_from_ == from) && (!rename_to_ || *rename_to_ == to)) {
    rename_from_.reset();
    rename_to_.reset();
    return std::exchange(rename_error_, std::nullopt);
  }
  if (is_immutable(from)) return EPERM;
  return std::nullopt;
}

bool FaultFileSystem::is_immutable(const fs::path& path) const {
  return std::find(immutable_.begin(), immutable_.end(), path) != immutable_.end();
}

uint64_t FaultFileSystem::take_room(uint64_t wanted) {
  std::lock_guard lock(mutex_);
  if (!room_) return wanted;
  const uint64_t granted = std::min(wanted, *room_);
  *room_ -= granted;
  return granted;
}

bool FaultFileSystem::take_corruption() {
  std::lock_guard lock(mutex_);
  return std::exchange(corrupt_copy_, false);
}

Status FaultFileSystem::create_folders(const fs::path& folder) {
  // The second path: the topmost folder the call is to make (none when all exist), so that the
  // record of flushes knows which folders are new.
  fs::path topmost;
  std::error_code error;
  for (fs::path f = folder; f.has_relative_path() && !fs::exists(fs::symlink_status(f, error)); f = f.parent_path()) {
    topmost = f;
  }
  log("create_folders", folder, topmost);
  if (const std::optional<int> failed = counted_call()) return os_failure(*failed);
  return inner_->create_folders(folder);
}

Result<bool> FaultFileSystem::create_folder(const fs::path& folder) {
  log("create_folder", folder);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->create_folder(folder);
}

Status FaultFileSystem::rename(const fs::path& from, const fs::path& to) {
  log("rename", from, to);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  if (const std::optional<int> error = rename_fault(from, to)) return os_failure(*error);
  return inner_->rename(from, to);
}

Result<platform::RenameOutcome> FaultFileSystem::rename_no_replace(const fs::path& from, const fs::path& to) {
  log("rename_no_replace", from, to);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  if (const std::optional<int> error = rename_fault(from, to)) return os_failure(*error);
  return inner_->rename_no_replace(from, to);
}

Status FaultFileSystem::remove(const fs::path& path) {
  log("remove", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  {
    std::lock_guard lock(mutex_);
    if (is_immutable(path)) return os_failure(EPERM);
  }
  return inner_->remove(path);
}

Status FaultFileSystem::remove_tree(const fs::path& path) {
  log("remove_tree", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->remove_tree(path);
}

Status FaultFileSystem::copy_file(const fs::path& from, const fs::path& to) {
  log("copy_file", from, to);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  std::error_code ec;
  const uint64_t size = fs::file_size(from, ec);
  if (!ec) {
    const uint64_t room = take_room(size);
    if (room < size) {
      (void)inner_->write_file(to, first_bytes(from, room));
      return os_failure(ENOSPC);
    }
  }
  TOLM_TRY(inner_->copy_file(from, to));
  if (!take_corruption()) return ok_status();
  std::fstream copy(to, std::ios::in | std::ios::out | std::ios::binary);
  char first = 0;
  if (copy.get(first)) {
    copy.seekp(0);
    copy.put(static_cast<char>(first ^ 0x5A));
  } else {
    copy.clear();
    copy.put('!');
  }
  return ok_status();
}

Status FaultFileSystem::write_file(const fs::path& path, std::string_view bytes) {
  log("write_file", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return write_within(take_room(bytes.size()), bytes,
                      [&](std::string_view part) { return inner_->write_file(path, part); });
}

Status FaultFileSystem::write_file_in_place(const fs::path& path, std::string_view bytes) {
  log("write_file_in_place", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return write_within(take_room(bytes.size()), bytes,
                      [&](std::string_view part) { return inner_->write_file_in_place(path, part); });
}

// An output stream whose writes spend the wrapper's room, as write_file's do, and whose flushes
// are logged under its path ("writer_sync", "start_write_back").
class FaultFileWriter final : public platform::FileWriter {
 public:
  FaultFileWriter(std::unique_ptr<platform::FileWriter> inner, std::function<uint64_t(uint64_t)> take_room,
                  std::function<std::optional<int>()> counted_call, std::function<void(std::string)> log)
      : inner_(std::move(inner)),
        take_room_(std::move(take_room)),
        counted_call_(std::move(counted_call)),
        log_(std::move(log)) {}

  Status write(std::string_view bytes) override {
    if (const std::optional<int> error = counted_call_()) return os_failure(*error);
    return write_within(take_room_(bytes.size()), bytes, [&](std::string_view part) { return inner_->write(part); });
  }
  Status sync() override {
    log_("writer_sync");
    if (const std::optional<int> error = counted_call_()) return os_failure(*error);
    return inner_->sync();
  }
  Status start_write_back() override {
    log_("start_write_back");
    return inner_->start_write_back();
  }
  Status close() override {
    if (const std::optional<int> error = counted_call_()) return os_failure(*error);
    return inner_->close();
  }

 private:
  std::unique_ptr<platform::FileWriter> inner_;
  std::function<uint64_t(uint64_t)> take_room_;
  std::function<std::optional<int>()> counted_call_;
  std::function<void(std::string)> log_;
};

Result<std::unique_ptr<platform::FileWriter>> FaultFileSystem::open_output(const fs::path& path,
                                                                           platform::OutputFile::Mode mode) {
  log("open_output", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  TOLM_ASSIGN_OR_RETURN(std::unique_ptr<platform::FileWriter> inner, inner_->open_output(path, mode));
  return std::unique_ptr<platform::FileWriter>(std::make_unique<FaultFileWriter>(
      std::move(inner), [this](uint64_t wanted) { return take_room(wanted); }, [this] { return counted_call(); },
      [this, path](std::string name) { log(std::move(name), path); }));
}

Status FaultFileSystem::sync_folder(const fs::path& folder) {
  log("sync_folder", folder);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->sync_folder(folder);
}

Status FaultFileSystem::sync_file_system(const fs::path& path) {
  log("sync_file_system", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->sync_file_system(path);
}

Status FaultFileSystem::create_link(const fs::path& target, const fs::path& link) {
  log("create_link", link, target);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->create_link(target, link);
}

Status FaultFileSystem::start_write_back(const fs::path& path) {
  log("start_write_back", path);
  return inner_->start_write_back(path);
}

Status FaultFileSystem::set_permissions(const fs::path& path, fs::perms mode) {
  log("set_permissions", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->set_permissions(path, mode);
}

Status FaultFileSystem::sync_file(const fs::path& path) {
  log("sync_file", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->sync_file(path);
}

Status FaultFileSystem::sync_file_data(const fs::path& path) {
  log("sync_file_data", path);
  if (const std::optional<int> error = counted_call()) return os_failure(*error);
  return inner_->sync_file_data(path);
}

std::vector<fs::path> FaultFileSystem::lost_in_power_cut(const std::vector<fs::path>& files,
                                                         const fs::path& root) const {
  UnflushedState state;
  {
    std::lock_guard lock(mutex_);
    const size_t counted = calls_before_cut_.value_or(calls_.size());
    for (size_t i = 0; i < counted; ++i) replay(calls_[i], state);
    if (calls_before_cut_) power_cut_->keep_name(state);
  }
  std::vector<fs::path> lost;
  for (const fs::path& file : files) {
    if (is_lost(state, file, root)) lost.push_back(file);
  }
  return lost;
}

void FaultFileSystem::cut_power_at_record(std::function<bool(const fs::path&)> is_record, std::function<bool()> ready) {
  auto cut = std::make_shared<PowerCut>();
  cut->is_record = std::move(is_record);
  cut->ready = std::move(ready);
  std::lock_guard lock(mutex_);
  power_cut_ = std::move(cut);
  calls_before_cut_.reset();
}

bool FaultFileSystem::power_is_cut() const {
  std::lock_guard lock(mutex_);
  return calls_before_cut_.has_value();
}

void FaultFileSystem::keep_only_flushed(const fs::path& root) const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  for (const fs::path& file : lost_in_power_cut(files, root)) fs::remove(file, ec);
}

}  // namespace tolm::testing
