// --convert FROM TO: a project file from one form to the other (demo.dmo and demo.toml, told
// apart by the ending .toml), or to the same form written anew.
//
// The project is read whole first; a file that cannot be read ends with its I/O error number,
// as a play would. TO is written through a new temporary file beside it, renamed into place, so
// that a failure leaves no half-written project. An existing TO is kept unless `replace` (the
// option --force) says otherwise.
//
// What the target form cannot hold is said, one line each: comments of demo.toml (demo.dmo has
// none), lines after demo.dmo's instance section, an instance record that makes no instance.
#pragma once

#include <string>

// Exit codes besides the I/O error numbers: TO exists and is kept (EX_CANTCREAT), TO cannot be
// written (EX_IOERR).
inline constexpr int kConvertTargetExists = 73;
inline constexpr int kConvertWriteFailed = 74;

int ConvertProjectFile(const std::string& from, const std::string& to, bool replace);
