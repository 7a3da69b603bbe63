/*
 * Sorts errors into kinds by asking whether an error carries at least one code from a fixed list,
 * so that no message text is read.
 */
#include "connection/DatabaseErrors.h"

#include "core/AppError.h"

#include <firebird/Interface.h>

#include <initializer_list>

namespace DatabaseErrors {

namespace {

bool hasAny(const DatabaseError &error, std::initializer_list<qint64> codes)
{
    for (qint64 code : codes) {
        if (error.hasCode(code))
            return true;
    }
    return false;
}

} // namespace

bool isLostAttachment(const DatabaseError &error)
{
    // Connection::noteError() acts on this list: a code added here makes every connection attached
    // before the error attach anew at its next open().
    return hasAny(error, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                          isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_bad_db_handle});
}

bool isUniqueKeyViolation(const DatabaseError &error)
{
    return hasAny(error, {isc_unique_key_violation, isc_no_dup});
}

bool isUpdateConflict(const DatabaseError &error)
{
    return hasAny(error, {isc_update_conflict, isc_deadlock, isc_lock_conflict});
}

} // namespace DatabaseErrors
