#pragma once

#include <QString>

class AppError;

// What the default error report shows: for the errors users meet and can
// do something about, a Japanese sentence saying what is wrong and what to
// check, then the client's or file layer's own text, kept for whoever
// helps the user.
namespace ErrorReport {

// The sentence for the error, or an empty text when none fits.
QString advice(const AppError &error);

// The advice, a blank line and the error's own text; the text alone when
// there is no advice.
QString text(const AppError &error);

} // namespace ErrorReport
