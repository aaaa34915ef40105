#pragma once
// Copying and removing whole trees named by a directory and a file mask. CopyTree is declared
// here, the removals in support/fileops/tree_removal.h; both read specifications alike.
//
// A specification is a directory, a separator and a mask ("D:\Daten\*.txt"); a specification
// that names an existing directory is that directory with every file, and so is one whose last
// component holds neither a point nor a wildcard ("D:\Daten\Archiv"). A mask selects what it
// says: "*.*", "*" and every mask ending in "." or ".*" every file, however many points it holds
// ("*.txt.", "a.b.", "*.txt.*"); "*.c" only .c files, "*.html" only .html files (an extension of
// any length, wildcards allowed), a mask naming a file ("report.doc") every file of its
// extension, a mask with wildcards and no point ("data*") the names it matches. Any other mask is
// matched as "*." and the part after its first point; a mask whose pattern does not fit a name
// pattern (a part after the first point of 298 characters or more) or holds a character the
// platform's search refuses ("*.a<b") refuses the whole specification (1, nothing done).
//
// Every walk reads each folder once and has no limit on the number of files: nothing is left out
// while the result says it is done. Links (reparse-point bit) are never entered and never
// copied; a removal removes a link itself, never what it points to. A removal refuses any drive
// root and "/", whatever path names it; a copy refuses a target that lies inside its source.
// Texts that do not fit (a specification or directory of 500 characters and more, a formed path
// of 500 and more) are refused, never cut; a directory of 260 characters or more, which the
// platform cannot look at, is never taken for a missing one (result 1).
//
// A name that cannot be joined into a path (walk::IsUsableName: it holds '\', ':' or another
// character no Windows name holds, as a Linux name may) is never joined into one: such a file is
// left out, counted (TreeWalkSkippedNames) and the result is 1. A folder that cannot be read is
// left out, counted (TreeWalkSkippedFolders) and the result is 1; it is never taken for an empty
// one.
//
// These operations do not use or change the sorted collection tables.
#include <cstdint>

// The removals were declared here before they had their own header; hosts that include this one
// for them still find them.
#include "support/fileops/tree_removal.h"

namespace support {

// 0 when every selected file was copied (also when nothing matched: then no folder is made), 1
// when the copy stopped at a folder that could not be made or read, a file that could not be
// copied whole or did not fit, or was refused (target inside the source, overlong texts), or a
// file or folder was left out. Times and attributes are kept; files copied before a failure stay.
// Each folder's files are copied in name order, then its subfolders in name order. Of two names
// in one source folder that differ only in case ("Mix.txt", "MIX.txt"; folders "Dir", "DIR"),
// which the target cannot hold side by side, the first in name order (by the folded name, then
// by the bytes: "MIX.txt", "DIR") is copied and the other left out (result 1), never written
// over the first.
int CopyTree(const char* sourceSpecification, const char* targetDirectory);

}  // namespace support
