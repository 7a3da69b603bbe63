#pragma once

#include <QString>

// The application title captions every message box.
inline QString applicationTitle() { return QStringLiteral("文書管理システム"); }
