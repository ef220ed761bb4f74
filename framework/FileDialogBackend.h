// The chooser interface lives with the other process-wide services in
// platform/os, so the GUI layer implements it without the framework; this
// name stays for the files that still include it here.
#pragma once

#include "platform/os/FileDialogBackend.h"
