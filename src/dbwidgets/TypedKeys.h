#pragma once

#include <functional>

class QChar;
class QLineEdit;

// Each character typed into field goes through handler first (a window's
// KeyPress handler); one the handler sets to a null character is not
// typed. Editing keys (arrows, Delete, Ctrl+...) stay the field's.
void filterTypedKeys(QLineEdit *field, std::function<void(QChar &)> handler);
