#pragma once

#include <QtGlobal>

// The largest piece the Firebird client takes or hands out in one call on a
// segmented blob: blobs are written and read in pieces of this size.
inline constexpr qsizetype kBlobSegment = 65535;
