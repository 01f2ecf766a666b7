/*
 * Turns the page's JSON dialog options into a native GTK file chooser and hands the chosen path to
 * a callback. show_file_dialog picks the mode, filters and starting place, shows the chooser and
 * returns without waiting. The answer comes later through the chooser's response signal, so the
 * state needed until then lives on the heap in a DialogRun.
 */
#include "platform/linux/file_dialog.h"

#include <filesystem>

#include "base/json_member.h"
#include "platform/linux/file_pattern.h"

namespace tolm::platform::desktop {
namespace {

using nlohmann::json;

std::string text_member(const json& options, const char* key) {
  const std::string* text = json_text_member(options, key);
  return text != nullptr ? *text : std::string();
}

// Missing or wrongly typed parts of the options are skipped rather than refused, so a bad entry
// costs only itself. An entry without a name still becomes a filter.
void add_filters(GtkFileChooser* chooser, const json& options) {
  const json* filters = json_member(options, "filters");
  if (filters == nullptr || !filters->is_array()) return;
  for (const json& wanted : *filters) {
    const json* extensions = json_member(wanted, "extensions");
    if (extensions == nullptr || !extensions->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    const std::string name = text_member(wanted, "name");
    if (!name.empty()) gtk_file_filter_set_name(filter, name.c_str());
    for (const json& extension : *extensions) {
      if (!extension.is_string()) continue;
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension.get<std::string>()).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Carries the dialog reference and the callback from show_file_dialog to the response handler,
// which releases both.
struct DialogRun {
  GtkFileChooserNative* dialog;
  std::function<void(std::optional<std::string>)> done;
};

}  // namespace

// Each ASCII letter becomes a two-case bracket set and other characters stay as they are: "mp3"
// gives "*.[mM][pP]3".
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) {
      pattern += c;
      continue;
    }
    const char small = lower ? c : static_cast<char>(c - 'A' + 'a');
    const char big = upper ? c : static_cast<char>(c - 'a' + 'A');
    pattern += '[';
    pattern += small;
    pattern += big;
    pattern += ']';
  }
  return pattern;
}

void show_file_dialog(GtkWindow* parent, bool save, const json& options,
                      std::function<void(std::optional<std::string>)> done) {
  // Saving takes precedence: "directory" counts only when opening.
  const bool folder = !save && options.is_object() && options.value("directory", false) == true;
  const GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  const std::string title = text_member(options, "title");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);

  const std::filesystem::path start = text_member(options, "defaultPath");
  if (!start.empty()) {
    // A save path that is not an existing folder is split: "/home/a/pack.zip" starts in "/home/a"
    // with "pack.zip" filled in, while a bare "pack.zip" sets only the name. Any other path is
    // taken as the folder to start in.
    if (save && !std::filesystem::is_directory(start)) {
      if (start.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, start.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, start.filename().c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    }
  }

  auto* run = new DialogRun{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* shown, gint response, gpointer data) {
                     auto* finished = static_cast<DialogRun*>(data);
                     std::optional<std::string> chosen;
                     // Any other response, such as cancelling, leaves the result empty, and the
                     // callback still runs.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(shown))) {
                         chosen = name;
                         g_free(name);
                       }
                     }
                     // The callback must run before the delete, since it is stored inside the
                     // object being freed.
                     finished->done(std::move(chosen));
                     g_object_unref(finished->dialog);
                     delete finished;
                   }),
                   run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tolm::platform::desktop
