// A test build of the launcher: the real start-up, window, web view and bridge, serving a probe
// page and a router that writes each dispatch to standard output as one JSON line. The probe page
// checks the bridge from inside and sends its findings as the op "report". TOLM_PROBE_MODE=hide
// makes the page hide the window to the tray, =restart restart the program once.
// TOLM_PROBE_MODE=program runs the program itself (its setup hook, dispatcher and page) and
// writes each command it serves: {"op"} when a dispatch arrives, then {"op", "reply"}, and
// {"command", "reply"} for the update commands, the reply being {"ok"} or {"error"}.
// TOLM_PROBE_MODE=settings-light and =settings-dark do the same with the page set to that theme
// (its tour marked done) and moved to Settings, where it calls the op "probeSettingsShown" once
// it has drawn the page. TOLM_PROBE_MODE=skins does the same on Skins, calling "probeSkinsShown"
// with {preview: "player" or "text", box: the preview's [x, y, width, height] in the page, text: what
// the preview reads} once the studio has settled; probe ops are written with their arguments.
// Never installed.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "base/json_text.h"
#include "lib/setup_app.h"
#include "lib/startup.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/restart.h"
#include "platform/linux/secret_store.h"
#include "platform/linux/system_clock.h"

namespace {

using nlohmann::json;
using tolm::Result;

constexpr char kProbeHtml[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<script>window.inlineRan = true;</script>
<script type="module" src="/probe.js"></script>
</head><body style="background:#F4F3EE"><h1>probe</h1></body></html>
)HTML";

constexpr char kProbeJs[] = R"JS(
const bridge = window.__TOLM__;
const call = (op, args) => bridge.invoke('dispatch', args === undefined ? { op } : { op, args });
const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error, type: typeof error }));
const mode = await call('mode');
if (mode === 'hide') {
  await call('hide');
} else if (mode === 'restart') {
  const starts = Number(localStorage.getItem('probe-starts') || '0') + 1;
  localStorage.setItem('probe-starts', String(starts));
  await call('report', { starts });
  await call(starts === 1 ? 'restart' : 'quit');
} else {
const report = { bridge: typeof bridge, inlineBlocked: window.inlineRan !== true, origin: location.origin,
                 viewport: [window.innerWidth, window.innerHeight] };
report.snapshot = await outcome(call('snapshot'));
if (sessionStorage.getItem('probe-reloaded') === null) {
  // A second load of the same view must get a working bridge with a fresh token.
  sessionStorage.setItem('probe-reloaded', '1');
  location.reload();
} else {
  report.reloaded = true;
  const raw = window.webkit.messageHandlers.tolm;
  report.tokenless = JSON.parse(await raw.postMessage({ call: 'invoke', name: 'dispatch', args: { op: 'snapshot' } }));
  report.wrongToken = JSON.parse(await raw.postMessage({ token: 'f'.repeat(64), call: 'invoke', name: 'dispatch',
                                                         args: { op: 'snapshot' } }));
  report.missingOp = await outcome(bridge.invoke('dispatch', {}));
  report.unknownCommand = await outcome(bridge.invoke('nope', {}));
  report.unknownOp = await outcome(call('nothingHere'));
  report.thrown = await outcome(call('throw'));
  report.afterThrow = await outcome(call('snapshot'));
  report.argsSeen = await outcome(call('echo'));
  report.metAtOnce = await Promise.all([call('meet'), call('meet')]);
  const events = [];
  const done = new Promise((resolve) => {
    const stop = bridge.listen((event, payload) => {
      events.push([event, payload]);
      if (event === 'state-changed') { stop(); resolve(); }
    });
  });
  await call('emit', { count: 200 });
  await done;
  report.events = events;
  report.isMaximized = await outcome(bridge.window.isMaximized());
  report.newWindow = window.open('tolm://app/index.html') === null;
  // A move to a fragment keeps the document and its token.
  location.hash = 'x';
  await new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }));
  report.afterFragment = await outcome(call('snapshot'));
  // The top frame never leaves the page: not for a file, a blank document or an address that fails.
  // After each move the page yields once, so that the navigation's own task runs and its request
  // for the window's decision goes out before the call below, on the same channel; the window has
  // then decided it (the engine refuses a file from our origin before asking). An address let
  // through is over once the window has handled its failed load.
  const failed = (uri) => new Promise((resolve) => {
    const stop = bridge.listen((event, payload) => {
      if (event === 'probe-navigation-failed' && payload === uri) { stop(); resolve(); }
    });
  });
  for (const away of ['file:///etc/hostname', 'about:blank', 'https://127.0.0.1:1/']) {
    const over = failed(away);
    location.href = away;
    await new Promise((resolve) => setTimeout(resolve, 0));
    const seen = await call('navigation', { uri: away });
    if (seen.decided && away.startsWith('https:') && !seen.failed) await over;
  }
  report.stayedOnPage = location.href;
  report.afterLeaving = await outcome(call('snapshot'));
  const starts = Number(localStorage.getItem('probe-starts') || '0') + 1;
  localStorage.setItem('probe-starts', String(starts));
  report.starts = starts;
  report.frozen = Object.isFrozen(bridge) && Object.getOwnPropertyDescriptor(window, '__TOLM__').writable === false;
  await call('report', report);
  // Nothing runs, so the close rule lets the window close and the program end with status 0.
  bridge.window.close();
}
}
)JS";

// Runs before the page's own module: the stored preferences it starts from, then, once the page
// has started, Ctrl+, to show Settings and, two frames after its heading is in and the page change
// has ended, the op that says it is shown.
std::string settings_script(const std::string& theme) {
  return "localStorage.setItem('tolm_theme', '" + theme + R"JS(');
localStorage.setItem('tolm_tour_done', '1');
const shown = () => [...document.querySelectorAll('h1')].some((h) => h.textContent === 'Settings.') &&
  document.documentElement.dataset.viewTransitionActive !== 'true';
const report = () => window.__TOLM__.invoke('dispatch', { op: 'probeSettingsShown', args: {} }).catch(() => {});
const wait = () => requestAnimationFrame(() => (shown() ? requestAnimationFrame(() => requestAnimationFrame(report)) : wait()));
window.addEventListener('load', () => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: ',', code: 'Comma', ctrlKey: true, bubbles: true }));
  wait();
});
)JS";
}

// Alt+5 shows Skins; once the studio's preview is either a canvas that has stayed for 30 frames
// (the viewer started) or a text (it did not), the page says which and where the preview is.
constexpr char kSkinsScript[] = R"JS(localStorage.setItem('tolm_tour_done', '1');
let frames = 0;
const report = (preview, element) => {
  const r = element.getBoundingClientRect();
  window.__TOLM__.invoke('dispatch', { op: 'probeSkinsShown', args: { preview,
    box: [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)],
    text: element.textContent } }).catch(() => {});
};
const wait = () => requestAnimationFrame(() => {
  const viewer = document.querySelector('.studio-viewer');
  const canvas = viewer && viewer.querySelector('canvas:not([hidden])');
  const settled = document.documentElement.dataset.viewTransitionActive !== 'true';
  if (viewer && !canvas && settled) return report('text', viewer);
  frames = canvas && settled ? frames + 1 : 0;
  if (frames >= 30) return report('player', canvas);
  wait();
});
window.addEventListener('load', () => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: '5', code: 'Digit5', altKey: true, bubbles: true }));
  wait();
});
)JS";

// The program's own page, with `script` run before the page's own module.
std::function<std::optional<tolm::platform::desktop::PageFile>(std::string_view)> scripted_page(std::string script) {
  using tolm::platform::desktop::PageFile;
  return [script = std::move(script)](std::string_view path) -> std::optional<PageFile> {
    if (path == "/probe-page.js") return PageFile{"text/javascript; charset=utf-8", script};
    std::optional<PageFile> file = tolm::lib::embedded_page_file(path);
    if (file && (path == "/" || path == "/index.html")) {
      const size_t head = file->bytes.find("<head>");
      if (head != std::string::npos) file->bytes.insert(head + 6, R"(<script src="/probe-page.js"></script>)");
    }
    return file;
  };
}

std::optional<tolm::platform::desktop::PageFile> probe_page(std::string_view path) {
  if (path == "/" || path == "/index.html")
    return tolm::platform::desktop::PageFile{"text/html; charset=utf-8", kProbeHtml};
  if (path == "/probe.js") return tolm::platform::desktop::PageFile{"text/javascript; charset=utf-8", kProbeJs};
  return std::nullopt;
}

void print_line(const json& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// The navigation a "decide-policy" or "load-failed" emission is about, and the step it is.
struct NavigationStep {
  std::string uri;
  const char* step;
};

std::optional<NavigationStep> navigation_step(guint signal, const GValue* values) {
  if (signal == g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW)) {
    const char* uri = g_value_get_string(&values[2]);
    return NavigationStep{uri != nullptr ? uri : "", "failed"};
  }
  if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return std::nullopt;
  auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return NavigationStep{uri != nullptr ? uri : "", "decided"};
}

// The navigations the window has been asked to decide ("decided") and the failed loads it has
// handled ("failed"), seen by emission hooks on the web view's signals. Emission hooks run before
// the window's own handlers, but within the same turn of the main loop, so a call or an event that
// reaches the page afterwards comes after the window's decision. Each failed load is also sent to
// the page as the event "probe-navigation-failed" with its address. Any thread.
class NavigationLog {
 public:
  // Starts watching; the hooks stay for the life of the process, and so does this log.
  static std::shared_ptr<const NavigationLog> watch(tolm::platform::Shell& shell) {
    auto* log = new std::shared_ptr<NavigationLog>(new NavigationLog(shell));
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    for (const char* signal : {"decide-policy", "load-failed"}) {
      g_signal_add_emission_hook(g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, &NavigationLog::hook, log->get(),
                                 nullptr);
    }
    return *log;
  }

  bool seen(const std::string& uri, const std::string& step) const {
    const std::lock_guard lock(mutex_);
    return steps_.count(step + " " + uri) > 0;
  }

 private:
  explicit NavigationLog(tolm::platform::Shell& shell) : shell_(shell) {}

  static gboolean hook(GSignalInvocationHint* hint, guint, const GValue* values, gpointer data) {
    auto* log = static_cast<NavigationLog*>(data);
    if (const std::optional<NavigationStep> step = navigation_step(hint->signal_id, values)) {
      {
        const std::lock_guard lock(log->mutex_);
        log->steps_.insert(std::string(step->step) + " " + step->uri);
      }
      if (std::string_view(step->step) == "failed") log->shell_.emit("probe-navigation-failed", step->uri);
    }
    return TRUE;  // stays for every later emission
  }

  tolm::platform::Shell& shell_;
  mutable std::mutex mutex_;
  std::set<std::string> steps_;  // "<step> <uri>", guarded by mutex_
};

class ProbeRouter final : public tolm::lib::CommandRouter, public tolm::lib::Activity {
 public:
  ProbeRouter(tolm::platform::Shell& shell, std::string mode, std::shared_ptr<const NavigationLog> navigations)
      : shell_(shell), mode_(std::move(mode)), navigations_(std::move(navigations)) {}

  Result<tolm::ReplyValue> dispatch(const std::string& op, const json& args) override {
    print_line({{"op", op}});
    if (op == "snapshot") return json{{"probe", true}};
    if (op == "mode") return json(mode_);
    if (op == "hide") return shell_.hide_to_tray().ok() ? json(true) : json(false);
    if (op == "restart") {
      const tolm::Status restarted = shell_.restart();
      if (!restarted.ok()) return tolm::fail(restarted.error());
      return json(true);
    }
    if (op == "echo") return args;
    if (op == "navigation") {
      const std::string uri = args.value("uri", "");
      return json{{"decided", navigations_->seen(uri, "decided")}, {"failed", navigations_->seen(uri, "failed")}};
    }
    if (op == "meet") {
      // Waits for a second "meet" call: both arrive only when calls run at once.
      std::unique_lock lock(meet_mutex_);
      ++meeting_;
      met_.notify_all();
      return json(met_.wait_for(lock, std::chrono::seconds(30), [this] { return meeting_ >= 2; }));
    }
    if (op == "throw") throw std::runtime_error("probe fault");
    if (op == "emit") {
      const int count = args.value("count", 0);
      for (int i = 0; i < count; ++i) shell_.emit("probe-event", i);
      shell_.emit("state-changed", nullptr);
      return json(true);
    }
    if (op == "report") {
      print_line({{"report", args}, {"pid", getpid()}});
      return json(true);
    }
    if (op == "quit") {
      shell_.quit(0);
      return json(true);
    }
    return tolm::fail("Unknown probe op.");
  }
  Result<tolm::ReplyValue> check_update() override { return tolm::fail("No update feed."); }
  Result<tolm::ReplyValue> install_update() override { return tolm::fail("No update feed."); }
  bool busy() const override { return false; }
  bool game_running() const override { return false; }

 private:
  tolm::platform::Shell& shell_;
  std::string mode_;
  std::shared_ptr<const NavigationLog> navigations_;
  std::mutex meet_mutex_;
  std::condition_variable met_;
  int meeting_ = 0;  // guarded by meet_mutex_
};

json reply_of(const Result<tolm::ReplyValue>& reply) {
  return reply.ok() ? json{{"ok", reply->readable()}} : json{{"error", reply.error()}};
}

// The program's own router, with every command it serves written out.
class RecordingRouter final : public tolm::lib::CommandRouter {
 public:
  explicit RecordingRouter(std::shared_ptr<tolm::lib::CommandRouter> inner) : inner_(std::move(inner)) {}

  Result<tolm::ReplyValue> dispatch(const std::string& op, const json& args) override {
    const bool with_args = op.starts_with("probe") && !args.empty();
    print_line(with_args ? json{{"op", op}, {"args", args}} : json{{"op", op}});
    Result<tolm::ReplyValue> reply = inner_->dispatch(op, args);
    print_line({{"op", op}, {"reply", reply_of(reply)}});
    return reply;
  }
  Result<tolm::ReplyValue> check_update() override { return recorded("check_update", inner_->check_update()); }
  Result<tolm::ReplyValue> install_update() override { return recorded("install_update", inner_->install_update()); }

 private:
  static Result<tolm::ReplyValue> recorded(const char* command, Result<tolm::ReplyValue> reply) {
    print_line({{"command", command}, {"reply", reply_of(reply)}});
    return reply;
  }

  std::shared_ptr<tolm::lib::CommandRouter> inner_;
};

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  tolm::platform::desktop::wait_for_predecessor(argc, argv);
  tolm::lib::RunOptions options;
  const std::string mode = env_text("TOLM_PROBE_MODE");
  constexpr std::string_view kSettingsMode = "settings-";
  if (mode.starts_with(kSettingsMode)) options.page = scripted_page(settings_script(mode.substr(kSettingsMode.size())));
  if (mode == "skins") options.page = scripted_page(kSkinsScript);
  if (mode == "program" || mode == "program-held" || mode == "skins" || mode.starts_with(kSettingsMode)) {
    options.setup = [program = tolm::lib::program_setup(tolm::model::folder_variables_from_environment(),
                                                        std::make_shared<tolm::platform::SecretServiceStore>(),
                                                        std::make_shared<tolm::platform::SystemClock>(),
                                                        std::make_shared<tolm::platform::LinuxFileSystem>()),
                     held = mode == "program-held"](tolm::lib::AppContext& context) -> Result<tolm::lib::SetupOutcome> {
      // "program-held": the set-up waits (at most a minute) until the file TOLM_PROBE_RELEASE
      // exists, so that a test can look at the desktop while it runs.
      if (held) {
        print_line({{"setup", "held"}});
        const std::filesystem::path release = env_text("TOLM_PROBE_RELEASE");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(release) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      TOLM_ASSIGN_OR_RETURN(tolm::lib::SetupOutcome outcome, program(context));
      outcome.router = std::make_shared<RecordingRouter>(std::move(outcome.router));
      return outcome;
    };
    return tolm::lib::run(options);
  }
  options.setup = [mode](tolm::lib::AppContext& context) -> Result<tolm::lib::SetupOutcome> {
    TOLM_TRY(context.build_tray());
    auto router = std::make_shared<ProbeRouter>(*context.shell, mode, NavigationLog::watch(*context.shell));
    return tolm::lib::SetupOutcome{nullptr, router, router};
  };
  options.page = probe_page;
  return tolm::lib::run(options);
}
