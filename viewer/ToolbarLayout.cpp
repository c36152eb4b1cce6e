/*
 * Holds the two toolbars as constant tables whose row order is the button position, counted from
 * 1. Separators and placeholders take a position too, so inserting or removing a row shifts every
 * later button. Numbers written elsewhere depend on that order: the list of positions hidden at
 * start, kZoomPlaceholderPosition, and the positions hidden by the start-up options. Change those
 * together with the rows.
 */
#include "viewer/ToolbarLayout.h"

namespace kex {
namespace {
using K = ButtonKind;
}  // namespace

// Built on the first call and kept for the rest of the run, so callers may hold the reference. The
// row zx is the placeholder at kZoomPlaceholderPosition, 9. Drop-down entries count from 1 as
// well: savetemplate is entry 2 of salvar.
const std::array<ButtonDef, kToolbar1Buttons>& Toolbar1Buttons() {
  // The constant fixes the array's size: a row too many does not compile, but a row too few does,
  // and leaves a last element with a null Key.
  static const std::array<ButtonDef, kToolbar1Buttons> buttons = {{
      {"back01", K::Button, 171, false, true, "go-first", {}},
      {"back02", K::Button, 172, false, true, "go-previous", {}},
      {"ir", K::Button, 173, false, true, "go-jump", {}},
      {"for01", K::Button, 174, false, true, "go-next", {}},
      {"for02", K::Button, 175, false, true, "go-last", {}},
      {"aa", K::Separator, -1, false, false, "", {}},
      {"acerca", K::Button, 176, false, true, "zoom-in", {}},
      {"aleja", K::Button, 177, false, true, "zoom-out", {}},
      {"zx", K::Placeholder, -1, false, false, "", {}},
      {"findtext", K::Button, 179, false, true, "edit-find", {}},
      {"findagain", K::Button, 180, false, true, "", {}},
      {"sdfsdf", K::Separator, -1, false, false, "", {}},
      {"fixedver", K::Check, 369, false, true, "", {}},
      {"fixedhor", K::Check, 370, false, true, "", {}},
      {"fixedboth", K::Check, 371, false, true, "", {}},
      {"ssd", K::Separator, -1, false, false, "", {}},
      {"imprime", K::Button, 181, false, true, "document-print", {}},
      {"printsetup", K::Button, 182, false, true, "document-page-setup", {}},
      {"sendbymail", K::DropDown, 183, false, true, "mail-send", {{"sendinpack", 437}, {"sendinPDF", 436}}},
      {"ouiy", K::Separator, -1, false, false, "", {}},
      {"abrir", K::DropDown, 184, false, true, "document-open", {{"openfile", 323}, {"openurl", 324}}},
      {"salvar", K::DropDown, 185, false, true, "document-save",
       {{"savereportas", 164}, {"savetemplate", 344}, {"savetemplateas", 345}}},
      {"CSV", K::Button, 186, false, true, "", {}},
      {"PDFbutton", K::Button, 438, false, true, "", {}},
      {"XLSbutton", K::Button, 439, false, true, "", {}},
      {"asda", K::Separator, -1, false, false, "", {}},
      {"refresh", K::Button, 322, false, true, "view-refresh", {}},
      {"stop", K::Button, -1, false, false, "", {}},
      {"trrrr", K::Separator, -1, false, false, "", {}},
      {"nuevo", K::Button, -1, false, false, "", {}},
      {"edit", K::Button, 188, false, false, "", {}},
      {"columns", K::Check, 189, false, false, "", {}},
      {"noprint", K::Check, -1, false, false, "", {}},
      {"config", K::Button, -1, false, false, "", {}},
      {"graphaid", K::Button, -1, false, false, "", {}},
      {"yyytrd", K::Separator, -1, false, false, "", {}},
      {"salir", K::Button, 190, false, true, "application-exit", {}},
      {"about", K::Button, 191, false, true, "help-about", {}},
  }};
  return buttons;
}

// Some keys, such as edit, columns and config, also stand in the main toolbar, so a key alone does
// not tell which bar it belongs to. The rows pressed from the start, MANO, SEEORNOT and AUTOSAVE,
// agree with the defaults start-up sets: CurrentTool "MANO", AnnotationsVisible 1 and AutoSave 1.
const std::array<ButtonDef, kToolbar5Buttons>& Toolbar5Buttons() {
  // The unnamed rows share the key "", so only their position tells them apart. Counting them,
  // MANO is 5 and edit is 24.
  static const std::array<ButtonDef, kToolbar5Buttons> buttons = {{
      {"fixedver", K::Check, 369, false, true, "", {}},
      {"fixedhor", K::Check, 370, false, true, "", {}},
      {"fixedboth", K::Check, 371, false, true, "", {}},
      {"", K::Separator, -1, false, false, "", {}},
      {"MANO", K::Check, 374, true, true, "", {}},
      {"MARKER", K::Check, 375, false, true, "", {}},
      {"changecolor01", K::Button, 347, false, true, "", {}},
      {"TILDE", K::Check, 376, false, true, "", {}},
      {"changecolor02", K::Button, 347, false, true, "", {}},
      {"COMMENTS", K::Check, 377, false, true, "", {}},
      {"TEXTNOTE", K::Check, 378, false, true, "", {}},
      {"", K::Placeholder, -1, false, false, "", {}},
      {"SEEORNOT", K::Check, 379, true, true, "", {}},
      {"", K::Placeholder, -1, false, false, "", {}},
      {"DELETEMARKS", K::Check, 380, false, true, "", {}},
      {"DELETEALL", K::Button, 381, false, true, "edit-clear", {}},
      {"", K::Placeholder, -1, false, false, "", {}},
      {"UNDO", K::Button, 382, false, true, "edit-undo", {}},
      {"REDO", K::Button, 383, false, true, "edit-redo", {}},
      {"", K::Placeholder, -1, false, false, "", {}},
      {"AUTOSAVE", K::Check, -1, true, true, "", {}},
      {"", K::Placeholder, -1, false, false, "", {}},
      {"config", K::Button, 187, false, true, "preferences-system", {}},
      {"edit", K::DropDown, 188, false, true, "accessories-text-editor",
       {{"template", -1}, {"data", -1}, {"withkexeditor", -1}}},
      {"columns", K::Check, 189, false, true, "", {}},
      {"noprint", K::Check, 305, false, true, "", {}},
      {"graphaid", K::Button, 321, false, true, "", {}},
      {"colors", K::Button, -1, false, true, "", {}},
  }};
  return buttons;
}

// Positions 13 to 15 are the freeze buttons and 16 is the separator after them; 28 to 35 run from
// stop to graphaid, with a separator at 29. The separator at 36 is not listed, so it still divides
// refresh at 27 from salir at 37.
std::vector<int> Toolbar1HiddenAtStart() { return {13, 14, 15, 16, 28, 29, 30, 31, 32, 33, 34, 35}; }

}  // namespace kex
