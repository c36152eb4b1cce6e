#include <QApplication>

#include "support/QtEnvironment.h"

KEX_QT_TEST_ENVIRONMENT(QApplication);
