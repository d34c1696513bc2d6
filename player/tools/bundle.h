// --bundle: copies the plug-ins a demo uses into its own folder, so that the folder plays
// anywhere, with or without an installed Quorin.
#pragma once

// Exit code when a plug-in cannot be bundled: found nowhere, named in a folder outside the demo
// folder, or a different method list already stands where its own would go.
constexpr int kBundleIncompleteExitCode = 1;

// Works on the demo in the working directory. Every plug-in that its demo.dmo uses (instances
// and SelectPlugin lines) and that the folder does not hold is copied, library and method list,
// from where the player would load it (QUORIN_PLUGIN_PATH or the installation; plugin_search.h)
// to where the project names it ("plugins\prismlawn": plugins/prismlawn.so and
// plugins/prismlawn.inf). Plug-ins already in the folder are left as they are. A plug-in folder
// that would put files outside the demo folder (an absolute path, or ".." above it) is refused.
// Tells on standard error what it did. Returns the exit code: 0 when the folder holds every
// plug-in now; kBundleIncompleteExitCode; 73 when a file cannot be written; the I/O error number
// when demo.dmo cannot be read (2 when it is missing).
int BundlePlugins();
