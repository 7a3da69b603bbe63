#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The process-wide short date format. Dates are bound to statements as QDate;
// this text form is what windows show. Before document intake or the search
// window switch it to "yyyy/mm/dd", the desktop's own short format applies.
namespace DateFormat {

void useYearMonthDay();          // date separator "/", short format "yyyy/mm/dd"
bool isYearMonthDay();
QString shortFormat();           // in QDate::toString notation
// The desktop's short format as this program takes it: a session without a
// locale (LANG unset, the "C" locale) gets the Japanese short form.
QString systemShortFormat(const QLocale &system);
QString format(const QDate &date);
void resetToSystem();            // for tests

} // namespace DateFormat
