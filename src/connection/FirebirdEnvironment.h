#pragma once

// Embedded Firebird keeps its lock files in /tmp/firebird, which belongs to
// the firebird group once the server package is installed. A user who
// cannot write there gets a lock folder of their own. Must run before the
// client library starts (before the first connection opens).
namespace FirebirdEnvironment {
void prepare();
}
