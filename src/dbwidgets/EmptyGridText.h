#pragma once

#include <QString>

class QAbstractItemView;

// While grid shows no rows, a grey text in its middle says what will appear
// there. The grid's model is the one set when this is called.
void showWhenEmpty(QAbstractItemView *grid, const QString &text);
