// QuorinPlayerSmall --check: the demo in the working directory read whole, with no window and
// no sound, to tell its author what is wrong before anyone watches it.
#pragma once

// Loads the demo as the player would and says what it finds: every diagnostic line with its
// place on standard error, then a one-line summary on standard output. Message boxes go to
// standard error too.
//
// The plug-ins are loaded and their method lists read in every case. Their start (InitDLL, the
// Init lines) and the start-up commands (loading models, staging paths) need a GL context: they
// run in an offscreen one (SDL's offscreen driver, no window shown) when it can be made, and
// are skipped, as the summary then says, when it cannot. The music file is looked at as the
// player would before playing it (missing, a folder, a FIFO, too large), without being decoded;
// the blocks and Exit lines past its end are told, its length read from the file's headers.
//
// Returns 0 when nothing was said, 1 when something was (warnings only). A project file or
// method list that cannot be read throws TIOError, as in play.
int CheckDemoFolder();
