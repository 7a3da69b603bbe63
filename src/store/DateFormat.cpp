/*
 * One process-wide flag chooses between a fixed year-month-day pattern and the desktop's short
 * pattern, which is looked up again at each call, so a switch affects the next date formatted.
 */
#include "store/DateFormat.h"

#include <QLocale>

namespace {
bool g_yearMonthDay = false;
}

namespace DateFormat {

void useYearMonthDay() { g_yearMonthDay = true; }
bool isYearMonthDay() { return g_yearMonthDay; }
void resetToSystem() { g_yearMonthDay = false; }

QString systemShortFormat(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Japanese, QLocale::Japan).dateFormat(QLocale::ShortFormat);
    return system.dateFormat(QLocale::ShortFormat);
}

QString shortFormat()
{
    return g_yearMonthDay ? QStringLiteral("yyyy/MM/dd") : systemShortFormat(QLocale::system());
}

// An invalid date gives an empty string.
QString format(const QDate &date)
{
    return date.toString(shortFormat());
}

} // namespace DateFormat
