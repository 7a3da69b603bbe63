#pragma once

#include <QString>

class QWidget;
class Session;
class TRegistrationForm;

// How the registration window ends: opened after intake it shows "登録終了",
// opened from the search window it shows "終了".
enum class RegistrationMode { AfterIntake, FromSearch };

// Opens a modeless registration window owned by owner on the document with
// that number, its datasets given the dataset connection parameters first.
// fileText goes into ParamFileName: the source path after intake, the
// stored file name from the search window. Load errors are thrown after the
// window is shown, so the window stays with what it had filled in.
TRegistrationForm *openRegistrationWindow(Session &session, QWidget *owner, int documentId,
                                          RegistrationMode mode, const QString &fileText = QString());
