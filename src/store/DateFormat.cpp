#include "store/DateFormat.h"

#include <QLocale>

namespace {
bool g_yearMonthDay = false;
}

namespace DateFormat {

void useYearMonthDay() { g_yearMonthDay = true; }
bool isYearMonthDay() { return g_yearMonthDay; }
void resetToSystem() { g_yearMonthDay = false; }

QString shortFormat()
{
    return g_yearMonthDay ? QStringLiteral("yyyy/MM/dd")
                          : QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString format(const QDate &date)
{
    return date.toString(shortFormat());
}

} // namespace DateFormat
