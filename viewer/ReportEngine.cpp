/*
 * Treats an existing local file as a report of blank, framed pages; the file name a load stores
 * decides whether there is a title or a page to draw.
 */
#include "viewer/ReportEngine.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "platform/Surface.h"

namespace kex {

LoadOutcome BlankReportEngine::Load(const std::string& address) {
  drawn_.clear();
  // A failed load also drops the report held before, keeping only the new address.
  if (address.empty() || FileExists(address) != 1) {
    file_.clear();
    address_ = address;
    currentPage_ = 0;
    return LoadOutcome::NoFile;
  }
  address_ = address;
  file_ = address;
  currentPage_ = 0;
  return LoadOutcome::Loaded;
}

std::string BlankReportEngine::Title() const {
  return file_.empty() ? std::string() : LastField(file_, "/");
}

bool BlankReportEngine::PageReady(int32_t page) const {
  return !file_.empty() && page >= 1 && page <= pages_;
}

bool BlankReportEngine::DrawPage(int32_t page, double zoom, Surface& surface) {
  // Leaving before the surface is cleared keeps the old picture and current page.
  if (!PageReady(page)) return false;
  surface.Cls();
  // Surface units grow with the zoom: at 1.5 the frame sits at 540, the text at 1080.
  const double margin = 360 * zoom;
  surface.ForeColor = 0x808080;
  surface.Box(margin, margin, surface.ScaleWidth() - margin, surface.ScaleHeight() - margin);
  surface.Font.name = "arial";
  surface.Font.size = 10 * zoom;
  surface.ForeColor = 0;
  surface.CurrentX = 2 * margin;
  surface.CurrentY = 2 * margin;
  surface.Print("Page " + std::to_string(page));
  currentPage_ = page;
  drawn_.push_back(page);
  return true;
}

}  // namespace kex
