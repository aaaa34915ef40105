// Every public function of the library that takes a text, given a null pointer instead: it gives
// its documented failure result (or treats null as the empty text where that is its meaning) and
// touches nothing. One row per function and argument; each row runs in its own process, so one
// that dies names itself.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/containers/record_array.h"
#include "support/datetime/parse.h"
#include "support/fileops/long_path.h"
#include "support/foundation/file_access.h"
#include "support/foundation/paths.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/text/money.h"
#include "support/text/numbers.h"
#include "support/text/strings.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"

namespace {

namespace fs = std::filesystem;
namespace platform = support::platform;
using testing_support::TempDir;

// T:\ holds a.txt and d\x, and the working directory is T:\; each row checks they are as they were.
struct Row {
  // Printed with each failed check, and also used as the last part of the googletest name.
  const char* name;
  // Gives true when the function keeps its promise for null. It runs after SetUp, so it may rely
  // on the mapped drive and the two files.
  std::function<bool()> holds;
};

// Looks at each byte of the record rather than at its fields, so one leftover byte anywhere makes
// it false. A size of 0 gives true.
bool Zero(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// A null result counts as a failure, because callers are to get a readable empty text. Testing for
// null first also lets a wrong result fail the row instead of ending the process.
bool Empty(const char* text) { return text != nullptr && text[0] == '\0'; }

bool SplitsNullIntoEmptyParts() {
  // Each buffer starts as "x", so a part that SplitPath left unwritten would not pass as empty.
  char directory[support::PathCapacity] = "x", stem[support::PathCapacity] = "x",
       extension[support::PathCapacity] = "x";
  return support::SplitPath(nullptr, directory, stem, extension) == 0 && Empty(directory) &&
         Empty(stem) && Empty(extension);
}

bool StampOfNothingIsTheStampOfTimeZero() {
  // FileWriteStamp has to return 0 and still fill the stamp. The expected value is taken from
  // StampFromTime, so the row need not know which date time zero gives, and both stamps start
  // zeroed because memcmp compares them byte by byte.
  support::DateTimeStamp stamp{}, expected{};
  support::StampFromTime(&expected, 0);
  return support::FileWriteStamp(nullptr, &stamp) == 0 &&
         std::memcmp(&stamp, &expected, sizeof(stamp)) == 0;
}

bool MoneyOfNullIsMoneyOfEmptyText() {
  support::MoneyAmount fromNull, fromEmpty;
  // The amount starts at 12.5 so that a ParseText that merely returned on null would keep it and
  // fail both checks.
  fromNull.SetValue(12.5);
  fromNull.ParseText(nullptr);
  fromEmpty.ParseText("");
  return fromNull.Equals(fromEmpty) && fromNull.IsZero();
}

// The position of a row is the test parameter, and the range below takes its end from the size of
// this table, so a new row needs no other change. Where a function takes several texts, rows such
// as MoveFileLongSource and MoveFileLongTarget set one to null and keep the other valid, so a
// failure points at the argument.
const Row kRows[] = {
    // Paths: null is the empty path.
    {"SplitPath", SplitsNullIntoEmptyParts},
    {"SplitPathWithoutPartBuffers",
     [] { return support::SplitPath("T:\\a.txt", nullptr, nullptr, nullptr) == 0; }},
    {"PathFileName", [] { return Empty(support::PathFileName(nullptr)); }},
    {"PathFileName2", [] { return Empty(support::PathFileName2(nullptr)); }},
    {"PathDirectory", [] { return Empty(support::PathDirectory(nullptr)); }},
    {"PathWithoutExtension", [] { return Empty(support::PathWithoutExtension(nullptr)); }},
    {"PathStem", [] { return Empty(support::PathStem(nullptr)); }},
    {"PathExtension", [] { return Empty(support::PathExtension(nullptr)); }},
    {"PathDriveLetter", [] { return support::PathDriveLetter(nullptr) == '\0'; }},
    {"NamesOneEntry", [] { return !support::NamesOneEntry(nullptr); }},
    {"UpperCaseGerman", [] { return Empty(support::UpperCaseGerman(nullptr)); }},
    {"AppendRootBackslash",
     [] {
       // There is no result to look at; the row holds if the call comes back.
       support::AppendRootBackslash(nullptr);
       return true;
     }},
    {"AppendRootBackslashBounded",
     [] {
       // The size claims ten bytes that null does not have, so the pointer itself must be tested;
       // the check for room would let the write through.
       support::AppendRootBackslash(nullptr, 10);
       return true;
     }},
    // Drive-aware access: null names no file.
    {"FileExists", [] { return !support::FileExists(nullptr); }},
    {"DirectoryExists", [] { return !support::DirectoryExists(nullptr); }},
    {"FileSize", [] { return support::FileSize(nullptr) == 0; }},
    {"FileWriteTime", [] { return support::FileWriteTime(nullptr) == 0; }},
    {"FileWriteStamp", StampOfNothingIsTheStampOfTimeZero},
    {"GetFileInfo",
     [] {
       support::FileInfoRecord record;
       // With each byte set to 1, the record can only read as zero afterwards if GetFileInfo
       // clears it although it fails. A caller who ignores the result then finds no stale data.
       std::memset(&record, 1, sizeof(record));
       return !support::GetFileInfo(nullptr, &record) && Zero(&record, sizeof(record));
     }},
    {"GetFindData",
     [] {
       support::FindData data;
       std::memset(&data, 1, sizeof(data));
       return support::GetFindData(nullptr, &data) == 0 && Zero(&data, sizeof(data));
     }},
    {"SetFileTimesFromFindData",
     [] {
       // The record is a real one, so the null path alone has to lead to the result 0.
       support::FindData data{};
       return support::SetFileTimesFromFindData(nullptr, &data) == 0;
     }},
    {"SetReadOnly", [] { return support::SetReadOnly(nullptr, true) == support::ReadOnlyNoFile; }},
    {"IsFileLocked", [] { return !support::IsFileLocked(nullptr); }},
    {"OpenFileReconnectingPath",
     [] { return support::OpenFileReconnecting(nullptr, "r") == nullptr; }},
    {"OpenFileReconnectingMode",
     [] { return support::OpenFileReconnecting("T:\\a.txt", nullptr) == nullptr; }},
    {"GetWorkingDirectory",
     [] {
       // Here null is the place for the answer and not a text to read, so returning at all is what
       // counts.
       support::GetWorkingDirectory(nullptr);
       return true;
     }},
    {"ChangeToDirectory", [] { return support::ChangeToDirectory(nullptr) == -1; }},
    // Long paths: null names no file; a null target is the empty target.
    {"FileExistsLong", [] { return !support::FileExistsLong(nullptr); }},
    {"GetAttributesLong",
     [] { return support::GetAttributesLong(nullptr) == platform::InvalidAttributes; }},
    {"SetAttributesLong", [] { return !support::SetAttributesLong(nullptr, 0); }},
    {"RemoveFileLong", [] { return !support::RemoveFileLong(nullptr); }},
    {"MoveFileLongSource",
     [] { return support::MoveFileLong(nullptr, "T:\\b.txt") == support::MoveNothingToMove; }},
    {"MoveFileLongTarget",
     [] { return support::MoveFileLong("T:\\a.txt", nullptr) == support::MoveNothingToMove; }},
    {"RemoveFilesByExtensionDirectory",
     [] { return support::RemoveFilesByExtension(nullptr, "txt") == 1; }},
    {"RemoveFilesByExtensionExtension",
     [] {
       // T:\d holds x, a file without an extension. A null extension must not be taken to match
       // it: the call gives 0, not the 1 of a null directory, and the test body then finds d/x
       // still in place.
       char directory[8] = "T:\\d";
       return support::RemoveFilesByExtension(directory, nullptr) == 0;
     }},
    {"RemoveAllFiles", [] { return support::RemoveAllFiles(nullptr) == 1; }},
    // Dates: null is no date.
    {"ParseDateText",
     [] {
       // The fields start at 1 because a failed parse has to clear the date; a date that was zero
       // from the start could not show this.
       support::StampDate date{1, 1, 1};
       return !support::ParseDateText(&date, nullptr) && Zero(&date, sizeof(date));
     }},
    {"ParseTimeText",
     [] {
       support::StampTime time{1, 1, 1, 0};
       return !support::ParseTimeText(&time, nullptr) && Zero(&time, sizeof(time));
     }},
    {"ParseDateTimeText",
     [] {
       support::DateTimeStamp stamp{};
       // One field that is not zero is enough: if the parser returned early, the year 2000 would
       // survive and Zero would give false.
       stamp.date.year = 2000;
       return !support::ParseDateTimeText(&stamp, nullptr) && Zero(&stamp, sizeof(stamp));
     }},
    // Money and numbers: null is the empty text.
    {"MoneyParseText", MoneyOfNullIsMoneyOfEmptyText},
    {"HexToInt", [] { return support::HexToInt(nullptr) == 0; }},
    {"HexPairToByte", [] { return support::HexPairToByte(nullptr) == 0; }},
    // Strings: in-place functions have nothing to change and give null back; copies of null are
    // the empty text; a bounded copy into null writes nothing and reports the cut.
    {"TrimBlanks", [] { return support::TrimBlanks(nullptr) == nullptr; }},
    {"CollapseBlanks", [] { return support::CollapseBlanks(nullptr) == nullptr; }},
    {"StripQuotes", [] { return support::StripQuotes(nullptr) == nullptr; }},
    {"Utf8UmlautsToLatin1", [] { return support::Utf8UmlautsToLatin1(nullptr) == nullptr; }},
    {"Latin1UmlautsToUtf8", [] { return support::Latin1UmlautsToUtf8(nullptr, 10) == nullptr; }},
    {"ZeroFill", [] { return support::ZeroFill(nullptr, 10) == nullptr; }},
    {"CopyTruncatedDestination", [] { return support::CopyTruncated(nullptr, 10, "abc") == 1; }},
    {"CopyTruncatedSource",
     [] {
       // The old text must go, since a copy of null is the empty text, and 0 says that nothing was
       // cut. A null destination gives 1 instead.
       char buffer[10] = "old";
       return support::CopyTruncated(buffer, sizeof(buffer), nullptr) == 0 && Empty(buffer);
     }},
    {"AppendTruncatedDestination",
     [] { return support::AppendTruncated(nullptr, 10, "abc") == 1; }},
    {"AppendTruncatedSource",
     [] {
       // Unlike the copy above, adding the empty text has to leave "old" as it was.
       char buffer[10] = "old";
       return support::AppendTruncated(buffer, sizeof(buffer), nullptr) == 0 &&
              std::strcmp(buffer, "old") == 0;
     }},
    {"UpperCaseCopy", [] { return Empty(support::UpperCaseCopy(nullptr)); }},
    {"LowerCaseCopy", [] { return Empty(support::LowerCaseCopy(nullptr)); }},
    {"FlattenLineBreaks", [] { return Empty(support::FlattenLineBreaks(nullptr)); }},
    {"TransliterateUmlauts", [] { return Empty(support::TransliterateUmlauts(nullptr)); }},
    {"ReplaceAllText", [] { return Empty(support::ReplaceAll(nullptr, "a", "b")); }},
    {"ReplaceAllSearch",
     [] { return std::strcmp(support::ReplaceAll("abc", nullptr, "x"), "abc") == 0; }},
    {"ReplaceAllReplacement",
     [] { return std::strcmp(support::ReplaceAll("abc", "b", nullptr), "ac") == 0; }},
    {"WrapWords", [] { return Empty(support::WrapWords(nullptr, true, 10)); }},
    {"WrapWordsWith", [] { return Empty(support::WrapWordsWith(nullptr, '|', 10)); }},
    {"WideToNarrow", [] { return Empty(support::WideToNarrow(nullptr)); }},
    {"SortFixedStrings", [] { return support::SortFixedStrings(nullptr, 3, 10) == 0; }},
    // The platform layer.
    {"PlatformFindFirst",
     [] {
       // The record stays unset, as the row looks only at the handle; after a failed search its
       // content must not be read.
       platform::FindRecord record;
       return platform::FindFirst(nullptr, &record) == platform::InvalidFindHandle;
     }},
    {"PlatformFindFirstData",
     [] {
       support::FindData data;
       return !platform::FindFirstData(nullptr, &data);
     }},
    {"PlatformGetFileAttributes",
     [] { return platform::GetFileAttributesA(nullptr) == platform::InvalidAttributes; }},
    {"PlatformSetFileAttributes", [] { return !platform::SetFileAttributesA(nullptr, 0); }},
    {"PlatformSetFileTimes",
     [] { return !platform::SetFileTimes(nullptr, nullptr, nullptr, nullptr); }},
    {"PlatformProbeExclusiveOpen",
     [] {
       // The exact error is left open. Only the two answers that would mislead a caller are ruled
       // out: success would mean the file could be opened alone, and a sharing violation would
       // mean that it exists and is in use.
       const std::uint32_t result = platform::ProbeExclusiveOpen(nullptr);
       return result != platform::ErrorSuccess && result != platform::ErrorSharingViolation;
     }},
    {"PlatformOpenStreamPath", [] { return platform::OpenStream(nullptr, "r") == nullptr; }},
    {"PlatformOpenStreamMode",
     [] { return platform::OpenStream("T:\\a.txt", nullptr) == nullptr; }},
    {"PlatformRemoveFile", [] { return platform::RemoveFile(nullptr) == -1; }},
    {"PlatformRenameFileFrom", [] { return platform::RenameFile(nullptr, "T:\\b.txt") == -1; }},
    {"PlatformRenameFileTo", [] { return platform::RenameFile("T:\\a.txt", nullptr) == -1; }},
    {"PlatformGetWorkingDirectory",
     [] { return platform::GetWorkingDirectory(nullptr, 100) == nullptr; }},
    {"PlatformChangeDirectory", [] { return platform::ChangeDirectory(nullptr) == -1; }},
    {"PlatformMakeDirectory", [] { return platform::MakeDirectory(nullptr) == -1; }},
    {"PlatformRemoveDirectory", [] { return platform::RemoveEmptyDirectory(nullptr) == -1; }},
    {"PlatformIsDriveRoot", [] { return !platform::IsDriveRoot(nullptr); }},
    {"PlatformGetDriveType",
     [] { return platform::GetDriveTypeA(nullptr) == platform::DriveNoRootDir; }},
    {"PlatformGetFreeBytesAvailable",
     [] {
       std::uint64_t bytes = 1;
       return !platform::GetFreeBytesAvailable(nullptr, &bytes);
     }},
    {"PlatformGetConnection",
     [] {
       // The buffer and its size are valid, so ErrorBadDevice has to come from the missing device
       // name.
       char remote[100];
       std::uint32_t size = sizeof(remote);
       return platform::GetConnection(nullptr, remote, &size) == platform::ErrorBadDevice;
     }},
    {"PlatformAddConnection",
     [] {
       platform::NetResource resource{};
       // No single error code is required; the row only rules out success.
       return platform::AddConnection(&resource, nullptr, nullptr, 0) != platform::ErrorSuccess;
     }},
    {"PlatformSetDriveMapping",
     [] { return !platform::SetDriveMapping('Q', platform::DriveKind::Fixed, nullptr); }},
    {"PlatformWideToAnsi",
     [] {
       // The output buffer is real and its size is right, which leaves the null source as the
       // reason for the result 0.
       char out[10];
       return platform::WideToAnsi(nullptr, out, sizeof(out)) == 0;
     }},
    {"PlatformGetProgramPath", [] { return !platform::GetProgramPath(nullptr, 100); }},
};

// googletest builds a new fixture object for each row, so each one starts with its own folders and
// files, and whatever a faulty function removes cannot disturb the next row.
class NullTexts : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    // The drive must be mapped before the directory change below can reach T:\. If an assertion
    // fails here, googletest does not run the test body, so no row works on an unmapped drive.
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    root_.Write("a.txt", "a");
    // The name has no extension, which the RemoveFilesByExtension row with a null extension
    // depends on.
    root_.Write("d/x", "x");
    ASSERT_EQ(0, platform::ChangeDirectory("T:\\"));
  }
#ifdef _WIN32
  // Runs before the members are destroyed, so the letter is given up while the folder behind it
  // still exists.
  void TearDown() override { testing_support::UnmapTestDriveLetter('T'); }
#endif

  TempDir config_;
  TempDir root_;
};

TEST_P(NullTexts, GiveTheDocumentedResultAndTouchNothing) {
  const Row& row = kRows[GetParam()];
  // This is an EXPECT, so the checks of the files below still run after a wrong result and show
  // whether the call also did damage.
  EXPECT_TRUE(row.holds()) << row.name;
  EXPECT_EQ("a", root_.Read("a.txt")) << row.name;
  EXPECT_EQ("x", root_.Read("d/x")) << row.name;
  // b.txt is the target in the two rows whose source is null, MoveFileLongSource and
  // PlatformRenameFileFrom. It would appear if one of them created something.
  EXPECT_FALSE(fs::exists(root_.path() / "b.txt")) << row.name;
#ifdef _WIN32
  // There the working directory reads back through the letter it was chosen by.
  EXPECT_EQ(fs::path("T:\\"), fs::current_path()) << row.name;
#else
  // T: is not a real drive here, so the process itself stands in the temporary folder. canonical
  // resolves symbolic links, as the system does when it reports the working directory; without it,
  // a temporary folder reached through a link would fail the comparison.
  EXPECT_EQ(fs::canonical(root_.path()), fs::current_path()) << row.name;
#endif
}

// The end of Range is exclusive, so the last parameter is the index of the last row.
INSTANTIATE_TEST_SUITE_P(Functions, NullTexts, ::testing::Range<std::size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // googletest accepts only letters, digits and underscores in this name
                           // and wants it unique, so both rules hold for the names in the table.
                           return std::string(kRows[info.param].name);
                         });

}  // namespace
