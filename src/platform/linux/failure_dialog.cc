/*
 * Reports an error in a GTK message dialog that blocks its caller.
 */
#include "platform/linux/failure_dialog.h"

namespace tolm::platform::desktop {

void show_failure_dialog(GtkWindow* parent, const std::string& text) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  // Passing the text through "%s" keeps a percent sign in it from being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kFailureDialogTitle);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace tolm::platform::desktop
