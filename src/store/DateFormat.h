#pragma once

#include <QDate>
#include <QString>

// The process-wide short date format. Dates are bound to statements as QDate;
// this text form is what windows show. Before document intake or the search
// window switch it to "yyyy/mm/dd", the desktop's own short format applies.
namespace DateFormat {

void useYearMonthDay();          // date separator "/", short format "yyyy/mm/dd"
bool isYearMonthDay();
QString shortFormat();           // in QDate::toString notation
QString format(const QDate &date);
void resetToSystem();            // for tests

} // namespace DateFormat
