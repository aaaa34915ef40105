#pragma once
// The library's process-wide state: the data folder names a host program may configure, and the
// facts recorded at start-up (working directory, program name, current drive). InitSupportLibrary
// fills it and must run once before any other library function.
#include <cstdint>

// fixedDateMode, the switch that freezes the reported date, lives with the date functions that
// read it; InitSupportLibrary resets it together with the state below.
#include "support/datetime/stamp.h"

namespace support {

// Data folder kinds; GetFolderName resolves each to a folder name.
enum FolderKind : int {
  FolderData = 11201,  // "daten"
  FolderIni = 11202,   // "ini"
  FolderMsk = 11203,   // "msk"
  FolderDrf = 11204,   // "drf"
  FolderExp = 11205,   // "exp"
  FolderTmp = 11206,   // "tmp"
};

inline constexpr int FolderKindCount = 6;

struct LibraryState {
  // One per FolderKind, in the order FolderData to FolderTmp; empty means the default name.
  // Host programs keep each entry within 299 characters.
  char folderOverride[FolderKindCount][300];
  // Working directory at start-up (drive form); empty if over 198 characters, or when no drive
  // form leads back to it (a folder name the code page cannot show, or holding ':' or '\').
  char startDirectory[200];
  char programStem[200];    // the running executable's name without directory and extension
  std::int32_t startDrive;  // current drive at start-up: 1 = A, 2 = B, 3 = C, ...
};

// The one LibraryState of the process. Host programs read it and write folderOverride after
// InitSupportLibrary; no lock guards it (the library serves one thread).
extern LibraryState libraryState;

// Resets fixedDateMode and the whole state, then records the current drive, the working
// directory and the program's stem. Always 0.
int InitSupportLibrary();

// The folder name of a FolderKind: its folderOverride entry if set, else the default name; the
// empty text for any other kind. The result is the function's own 500-character buffer, which
// the next call overwrites.
char* GetFolderName(int kind);

}  // namespace support
