#pragma once
// libxlsxwriter, opened the first time a workbook is written: a run that
// exports no workbook does not load it, nor the zip and crypto libraries it
// needs, at start-up.
#include <xlsxwriter.h>

#include <string>

namespace kex {

struct XlsxLibrary {
  decltype(&::workbook_new_opt) workbook_new_opt;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet;
  decltype(&::workbook_add_format) workbook_add_format;
  decltype(&::workbook_close) workbook_close;
  decltype(&::lxw_workbook_free) workbook_free;
  decltype(&::worksheet_write_number) worksheet_write_number;
  decltype(&::worksheet_write_string) worksheet_write_string;
  decltype(&::format_set_align) format_set_align;
  decltype(&::format_set_num_format) format_set_num_format;
  decltype(&::format_set_font_name) format_set_font_name;
  decltype(&::format_set_font_size) format_set_font_size;
  decltype(&::format_set_font_color) format_set_font_color;
  decltype(&::format_set_bold) format_set_bold;
  decltype(&::format_set_underline) format_set_underline;
  decltype(&::format_set_italic) format_set_italic;
  decltype(&::lxw_strerror) strerror;
};

// The library, opened once for the process; nullptr when it cannot be,
// with the reason in `why`.
const XlsxLibrary* Xlsx(std::string* why = nullptr);

}  // namespace kex
