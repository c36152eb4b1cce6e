/*
 * Loads the workbook library at run time and hands out a table of its functions, looked up by
 * name. The first call to Xlsx runs Open, and its outcome is kept for the rest of the process: a
 * success gives later callers the same table, a failure gives them nullptr and the same reason,
 * with no second attempt. Callers must test the pointer before using the table.
 */
#include "output/XlsxLibrary.h"

#include "platform/net/SharedLibrary.h"

namespace kex {
namespace {

struct Opened {
  XlsxLibrary api{};
  bool ok = false;
  std::string why;
};

Opened Open() {
  Opened o;
  SharedLibrary library(KEX_XLSXWRITER_SONAME);
  XlsxLibrary& a = o.api;
  // The chain stops at the first name not found, and that one miss rejects the whole table, so a
  // caller holding the table need not test single pointers.
  const bool all = library.Find("workbook_new_opt", a.workbook_new_opt) &&
                   library.Find("workbook_add_worksheet", a.workbook_add_worksheet) &&
                   library.Find("workbook_add_format", a.workbook_add_format) &&
                   library.Find("workbook_close", a.workbook_close) &&
                   library.Find("lxw_workbook_free", a.workbook_free) &&
                   library.Find("worksheet_write_number", a.worksheet_write_number) &&
                   library.Find("worksheet_write_string", a.worksheet_write_string) &&
                   library.Find("format_set_align", a.format_set_align) &&
                   library.Find("format_set_num_format", a.format_set_num_format) &&
                   library.Find("format_set_font_name", a.format_set_font_name) &&
                   library.Find("format_set_font_size", a.format_set_font_size) &&
                   library.Find("format_set_font_color", a.format_set_font_color) &&
                   library.Find("format_set_bold", a.format_set_bold) &&
                   library.Find("format_set_underline", a.format_set_underline) &&
                   library.Find("format_set_italic", a.format_set_italic) &&
                   library.Find("lxw_strerror", a.strerror);
  if (!all) {
    o.why = "the workbook library: " + library.Error();
    return o;
  }
  o.ok = true;
  return o;
}

}  // namespace

const XlsxLibrary* Xlsx(std::string* why) {
  // A local static is initialized once even when threads arrive together, and the returned pointer
  // stays good until the process exits.
  static const Opened opened = Open();
  if (!opened.ok && why) *why = opened.why;
  return opened.ok ? &opened.api : nullptr;
}

}  // namespace kex
