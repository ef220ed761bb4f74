// Our message boxes and file chooser as windows of their own on the X
// display, for the engine's MessageSink and FileDialogBackend.
//
// InstallX11Dialogs (called when an editor gets a window, so a display is
// there) puts both in place once per library. Each request opens its own
// display connection and runs the dialog modally on the calling thread; one
// dialog at a time. When no display answers, the request goes to what was
// installed before (without a display: stderr and "no", or "cancelled").
#pragma once

#include "platform/gui/DialogModel.h"

namespace gui {

// Shows the model in a window of our own until it is done; false when no
// display could be opened or no window made (the model is then untouched).
// parent: the X window the dialog belongs to (a file dialog's owner, the
// editor's window), or null; the dialog is placed over its top-level window
// and kept above it.
bool RunDialogWindow(DialogModel_i& model, void* parent = nullptr);

void InstallX11Dialogs();
bool X11DialogsInstalled();

}  // namespace gui
