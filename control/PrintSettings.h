#pragma once
// The settings that shape the control's printing and text conversion, read
// anew from KEX.INI and ADSETTINGS.INI before every print and conversion, so
// a change to either file counts from the next call on.
#include <array>
#include <cstdint>
#include <string>

#include "common/ViewerSettings.h"

namespace kex {

constexpr const char* kControlDefaultPaperSize = "A4";
constexpr const char* kControlDefaultKtpVersion = "2";
constexpr const char* kControlDefaultMaxYDefault = "500";

// The thirteen keys of one kind of listing (TXT, LST or PRN) as the control
// holds them. TXT and LST keep their margins as written; PRN keeps whole
// numbers, and a value that is no number leaves its margin as it was.
struct ControlTextProfile {
  std::string Printer;
  std::string Conversion;
  std::string Orientation;
  std::string Length;
  std::string Width;
  std::string FontName;
  std::string FontSize;
  std::string FontBold;
  std::string FontUnderline;
  std::string FontItalic;  // one character once read; a blank for an empty value
  std::string LeftMargin;  // millimetres, as written (TXT, LST)
  std::string TopMargin;
  std::string BottomMargin;
  int32_t WholeLeftMargin = 0;  // millimetres (PRN)
  int32_t WholeTopMargin = 0;
  int32_t WholeBottomMargin = 0;
};

struct ControlPrintSettings {
  std::array<ControlTextProfile, 3> Profiles;  // by TextInputKind
  std::string DefaultPaperSize;  // DEFAULT_PAPERSIZE; "A4" when empty
  std::string KtpVersion;        // KTPVER; "2" when empty
  std::string MaxYDefault;       // MAXYDEFAULT; 500 when empty or unreadable
  std::string PICZMZ;            // ADSETTINGS.INI, only while that file exists
  std::string BOXZMZ;

  ControlTextProfile& Profile(TextInputKind kind) { return Profiles[static_cast<size_t>(kind)]; }
  const ControlTextProfile& Profile(TextInputKind kind) const {
    return Profiles[static_cast<size_t>(kind)];
  }
};

// Reads KEX.INI and ADSETTINGS.INI of `dataFolder` into `settings`. Every
// key stands alone: a key that cannot be read (the file missing, unreadable
// or empty) keeps its value.
void LoadPrintSettings(const std::string& dataFolder, ControlPrintSettings& settings);

// The profile of `kind` as the text converters take it; margins written as
// text count by their leading number.
TextInputProfile ConversionProfile(const ControlPrintSettings& settings, TextInputKind kind);

}  // namespace kex
