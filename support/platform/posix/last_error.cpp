/*
 * Keeps one error number for the whole process; reading leaves it in place until the next
 * SetLastError.
 */
#include "support/platform/posix/last_error.h"

#include "support/platform/errors.h"

namespace support::platform::posix {
namespace {

std::uint32_t lastError = ErrorSuccess;

}  // namespace

void SetLastError(std::uint32_t error) { lastError = error; }

std::uint32_t LastError() { return lastError; }

}  // namespace support::platform::posix
