#pragma once
// What the output dialogs share: form geometry given in twips, the dialog
// font, language texts as Qt text, and save-dialog filters.
#include <QFont>
#include <QString>
#include <QStringList>
#include <string>

namespace kex {

struct LanguageTable;

// Forms are laid out in twips; the screen has 15 twips to a logical pixel.
constexpr int kDialogTwipsPerPixel = 15;
int Px(int twips);

// "Tahoma" 8.25 points, the face every dialog control uses unless told.
QFont DialogFont();

// Names `widget` and sets its place in twips and the dialog font.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
  widget->setFont(DialogFont());
  return widget;
}

// Language entry `n` as Qt text.
QString LanguageText(const LanguageTable& language, int n);

// Filters written as "description|pattern|description|pattern|" become Qt
// name filters "description (pattern)"; a pattern list "*.a;*.b" is kept as
// "*.a *.b". A description that already ends with its pattern in
// parentheses is taken as it stands.
QStringList NameFiltersFromPairs(const std::string& pairs);

// The extension, without its dot, of the first pattern of filter `index`
// (from 1) of the pairs; empty when it names none ("*", "*.*").
std::string FilterExtension(const std::string& pairs, int index);

// The file a save dialog's answer names: `path` as typed when its
// extension is one a filter of the pairs offers, else with the extension of
// filter `index` added, so a name typed bare, or with a dot of its own
// ("q1.final"), still gets the kind chosen.
std::string WithFilterExtension(const std::string& path, const std::string& pairs, int index);
// `path` with the extension of filter `index` added only when its name has
// none: a save that writes the kind chosen under any name keeps the name.
std::string WithFilterExtensionIfNone(const std::string& path, const std::string& pairs, int index);

}  // namespace kex
