#pragma once
// Restoring remembered network drives: a drive letter that the user mapped to a share and asked
// to keep, which is listed but not connected at the moment. The tool reports what happened; the
// library's file access calls ReconnectNetworkDrive before it retries a path on a drive letter.

namespace support {

// Results of ReconnectNetworkDrive.
enum ReconnectStatus : int {
  ReconnectOpened = 0,       // was remembered and disconnected, is connected now
  ReconnectAlreadyOpen = 1,  // is a connected network drive; nothing was done
  ReconnectFailed = 2,       // no remembered network drive, or the provider could not connect it
  ReconnectNoLetter = 3,     // the letter was the null character; nothing was asked
};

// Connects the remembered network drive `letter` again with the logged-on user's credentials.
// The letter is used as given (callers pass upper case). Never prompts; blocks at most as long as
// the provider's two calls take.
int ReconnectNetworkDrive(char letter);

// Prints the German line for a result on standard output: "... Netzlaufwerk G geoeffnet" for
// ReconnectOpened, "... Netzlaufwerk G ist bereits geoeffnet" for ReconnectAlreadyOpen, nothing
// for the others. The tool and the walk below share it so that both speak alike.
void PrintReconnectStatus(char letter, int status);

// Walks D: to Z: and reconnects every remembered drive that is not connected. With `verbose` it
// prints one line per network drive ("... Netzlaufwerk G geoeffnet" or "... ist bereits
// geoeffnet") on standard output. A: to C: are never touched. Always 0.
int ReconnectAllNetworkDrives(bool verbose);

}  // namespace support
