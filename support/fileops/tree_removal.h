#pragma once
// Removing the selected files of a tree named by a directory and a file mask, and removing the
// files of one directory in name order.
//
// A specification and its mask are read as for CopyTree (support/fileops/tree_copy.h): the same
// mask selects the same files in a copy and in a removal, and a specification or directory of 500
// characters and more, or a formed path of 500 and more, is refused, never cut. Every walk reads
// each folder once and has no limit on the number of files. A removal removes a link itself,
// never what it points to, and refuses any drive root and "/", whatever path names it.
//
// A name that cannot be joined into a path (walk::IsUsableName) is left out, counted
// (TreeWalkSkippedNames) and the result is 1; a folder that cannot be read is left out, counted
// (TreeWalkSkippedFolders) and the result is 1, never taken for an empty one.
//
// These operations do not use or change the sorted collection tables.

namespace support {

// Removes the selected files of the tree (read-only files stay: their attributes are not
// cleared); with removeSubdirectories every subdirectory left empty goes too; with removeTop also
// the directory itself (removeTop alone removes the emptied subdirectories as well, since the
// directory cannot go without them). 0 when everything requested is gone (also for a missing
// directory), 1 when something remains or could not be looked at, or the directory is a drive
// root or "/" (then nothing is touched). "", "." and ".." (also "..\*.*", "*.txt": a tree part made
// of "." and ".." alone, or none) name no tree: 0, nothing touched.
int RemoveTreeFiles(const char* specification, bool removeSubdirectories, bool removeTop);

// Removes every file of the directory (not its subdirectories) in name order, read-only files
// excepted; all of them, however many, each in the folder it was listed in. "", "." and ".." name
// no folder to empty: nothing is listed or removed. Always 0.
int RemoveFilesInOrder(const char* directory);

}  // namespace support
