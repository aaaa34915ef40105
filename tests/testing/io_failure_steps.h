#pragma once
// The steps an operation on files is made to fail at, one kind of call each, with the error the
// failure switch gives that call: the table the copy and move failure tests walk in turn.
#include <cstdint>

#include "support/platform/errors.h"
#include "support/platform/test_hooks.h"

namespace testing_support {

struct IoFailureStep {
  support::platform::IoCall kind;
  const char* name;
  std::uint32_t error;
};

inline constexpr IoFailureStep kIoFailureSteps[] = {
    {support::platform::IoCall::Open, "open", support::platform::ErrorAccessDenied},
    {support::platform::IoCall::Read, "read", support::platform::ErrorReadFault},
    {support::platform::IoCall::Write, "write", support::platform::ErrorDiskFull},
    {support::platform::IoCall::Rename, "rename", support::platform::ErrorSharingViolation},
    {support::platform::IoCall::Remove, "remove", support::platform::ErrorSharingViolation},
    {support::platform::IoCall::SetAttributes, "set attributes",
     support::platform::ErrorAccessDenied},
    {support::platform::IoCall::SetTimes, "set times", support::platform::ErrorAccessDenied},
};

}  // namespace testing_support
