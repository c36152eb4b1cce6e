// Headers nearly every translation unit of a target parses: compiled once per
// target. A Qt module's headers come in only where the target can see them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<gtest/gtest.h>) && defined(KEX_TEST_DATA)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif

#if __has_include(<QString>)
#include <QObject>
#include <QString>
#endif
#if __has_include(<QImage>)
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#endif
#if __has_include(<QWidget>)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#endif
