#include "platform/linux/bridge_script.h"

namespace tolm::platform::desktop {
namespace {

// Replies are one JSON text, {"ok": value} or {"error": text}, so that a failure reaches the page
// as the native message itself; a failure that also names its reason reaches it as the message
// and the reason, {message, reason}. The handler is taken before any page script runs, and the bridge
// object is frozen and cannot be replaced.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['@HANDLER@'];
  if (!handler) return;
  const token = '@TOKEN@';
  const post = handler.postMessage.bind(handler);
  const asText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));
  const send = (call, name, args) =>
    new Promise((resolve) => resolve(post({ token, call, name, args: args === undefined ? null : args })))
      .catch((e) => { throw asText(e); })
      .then((text) => {
        const answer = JSON.parse(text);
        if (!Object.prototype.hasOwnProperty.call(answer, 'error')) return answer.ok;
        if (typeof answer.reason !== 'string') throw answer.error;
        throw Object.freeze({ message: answer.error, reason: answer.reason });
      });
  const listeners = new Set();
  Object.defineProperty(window, '@SINK@', {
    value: (batch) => {
      for (const [event, payload] of batch) {
        for (const listener of [...listeners]) {
          try { listener(event, payload); } catch (e) { console.error(e); }
        }
      }
    },
  });
  const bridge = Object.freeze({
    invoke: (command, args) => send('invoke', String(command), args),
    listen: (handler) => {
      const entry = (event, payload) => handler(event, payload);
      listeners.add(entry);
      return () => { listeners.delete(entry); };
    },
    window: Object.freeze({
      minimize: () => send('window', 'minimize'),
      toggleMaximize: () => send('window', 'toggleMaximize'),
      close: () => send('window', 'close'),
      isMaximized: () => send('window', 'isMaximized'),
      startDragging: () => send('window', 'startDragging'),
    }),
    dialog: Object.freeze({
      open: (options) => send('dialog', 'open', options === undefined ? {} : options),
      save: (options) => send('dialog', 'save', options === undefined ? {} : options),
    }),
    reloadedAfterCrash: @CRASHED@,
  });
  Object.defineProperty(window, '__TOLM__', { value: bridge, enumerable: true });
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string bridge_script(std::string_view token, bool reloaded_after_crash) {
  std::string script(kScript);
  replace_all(script, "@TOKEN@", token);
  replace_all(script, "@CRASHED@", reloaded_after_crash ? "true" : "false");
  replace_all(script, "@SINK@", kEventSink);
  replace_all(script, "@HANDLER@", kBridgeHandler);
  return script;
}

}  // namespace tolm::platform::desktop
