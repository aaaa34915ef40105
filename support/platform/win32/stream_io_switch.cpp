// The I/O failure switch for the C runtime's streams. Their reads and writes are made inside the
// C runtime's DLL, out of the backend's reach, so a test that switches Read or Write on has the
// DLL's imports of ReadFile and WriteFile pointed at gates that ask the switch first. The gates
// fail a call exactly as a failing device would: nothing moves and the last error is set, so the
// C runtime reports it through its own paths (errno, the stream's error flag, a short count).
#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "support/platform/failure_counts.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/failure_switch.h"

namespace support::platform::win32 {
namespace {

using ReadFileCall = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using WriteFileCall = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

ReadFileCall realReadFile = nullptr;
WriteFileCall realWriteFile = nullptr;

// Files only: the console, pipes and the standard handles (a test's own report) never count.
bool CountsForTheSwitch(HANDLE file) {
  if (file == ::GetStdHandle(STD_INPUT_HANDLE) || file == ::GetStdHandle(STD_OUTPUT_HANDLE) ||
      file == ::GetStdHandle(STD_ERROR_HANDLE)) {
    return false;
  }
  return ::GetFileType(file) == FILE_TYPE_DISK;
}

BOOL WINAPI GatedReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD done,
                          LPOVERLAPPED overlapped) {
  if (CountsForTheSwitch(file) && SwitchedToFail(IoCall::Read)) {
    if (done) *done = 0;
    return FALSE;
  }
  return realReadFile(file, data, size, done, overlapped);
}

BOOL WINAPI GatedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done,
                           LPOVERLAPPED overlapped) {
  if (CountsForTheSwitch(file) && SwitchedToFail(IoCall::Write)) {
    if (done) *done = 0;
    return FALSE;
  }
  return realWriteFile(file, data, size, done, overlapped);
}

// The slot of `module`'s import table through which it calls `name`; null when it has none.
ULONG_PTR* ImportSlot(HMODULE module, const char* name) {
  auto* const base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (library->OriginalFirstThunk == 0) continue;  // no names to find the slot by
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) {
        return &slots->u1.Function;
      }
    }
  }
  return nullptr;
}

// Points the slot at `gate`; the address it held before, or null when it could not be written.
ULONG_PTR Redirect(ULONG_PTR* slot, ULONG_PTR gate) {
  DWORD protection = 0;
  if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return 0;
  const ULONG_PTR previous = *slot;
  *slot = gate;
  ::VirtualProtect(slot, sizeof *slot, protection, &protection);
  return previous;
}

// The C runtime the program's streams live in.
HMODULE StreamRuntime() {
  for (const char* name : {"msvcrt.dll", "ucrtbase.dll"}) {
    if (HMODULE module = ::GetModuleHandleA(name)) return module;
  }
  return nullptr;
}

}  // namespace

void RouteStreamIoThroughSwitch() {
  if (realReadFile || realWriteFile) return;  // already routed
  const HMODULE runtime = StreamRuntime();
  if (!runtime) return;
  ULONG_PTR* readSlot = ImportSlot(runtime, "ReadFile");
  ULONG_PTR* writeSlot = ImportSlot(runtime, "WriteFile");
  if (!readSlot || !writeSlot) return;
  realReadFile = reinterpret_cast<ReadFileCall>(*readSlot);
  realWriteFile = reinterpret_cast<WriteFileCall>(*writeSlot);
  Redirect(readSlot, reinterpret_cast<ULONG_PTR>(&GatedReadFile));
  Redirect(writeSlot, reinterpret_cast<ULONG_PTR>(&GatedWriteFile));
}

}  // namespace support::platform::win32

namespace support::platform {

void PrepareIoFailure(IoCall kind) {
  if (kind == IoCall::Read || kind == IoCall::Write) win32::RouteStreamIoThroughSwitch();
}

}  // namespace support::platform
