#pragma once
// Every public header of the support library. All names live in namespace support.
#include "support/version.h"

#include "support/platform/platform.h"
#include "support/platform/types.h"

#include "support/drives/reconnect.h"

#include "support/foundation/file_access.h"
#include "support/foundation/folder_paths.h"
#include "support/foundation/library_state.h"
#include "support/foundation/paths.h"

#include "support/datetime/calendar.h"
#include "support/datetime/parse.h"
#include "support/datetime/stamp.h"
#include "support/datetime/stamp_text.h"

#include "support/containers/memory_block.h"
#include "support/containers/record_array.h"

#include "support/listing/directory_listing.h"
#include "support/listing/listing_order.h"

#include "support/fileops/directories.h"
#include "support/fileops/file_copy.h"
#include "support/fileops/growing_tables.h"
#include "support/fileops/long_path.h"
#include "support/fileops/sorted_tables.h"
#include "support/fileops/tree_copy.h"
#include "support/fileops/tree_removal.h"

#include "support/text/money.h"
#include "support/text/numbers.h"
#include "support/text/strings.h"
#include "support/text/text_file.h"
