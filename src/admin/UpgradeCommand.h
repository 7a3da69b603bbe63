#pragma once

class Connection;
class Console;

namespace Admin {

struct Location;

// Brings an older-form database to the hash form: widens USER_PASSWORD,
// creates FUMIKURA_PROPERTIES as schema.sql does, re-stores every
// clear-text password as a hash and records PASSWORD_FORM=HASH; refuses
// that while a user is flagged as logged on. A second run changes nothing.
// Also adds the content search tables of schema.sql when missing, and the
// pair index of the short texts: its objects first, then the pairs of the
// rows written before, recorded as SHORT_TEXT_INDEX=PAIRS with that fill.
// Returns the exit status.
int upgradeDatabase(Connection &connection, const Location &location, Console &console);

} // namespace Admin
