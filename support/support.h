#pragma once
// Every public header of the support library.
#include "support/version.h"
#include "support/platform/types.h"
#include "support/platform/platform.h"
