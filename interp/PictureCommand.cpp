#include "interp/PictureCommand.h"

#include <cmath>
#include <optional>
#include <utility>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "interp/ColumnExpression.h"
#include "interp/ShapeCommands.h"
#include "platform/FileLookup.h"
#include "platform/Surface.h"

namespace kex {

namespace {

// A relative name that climbs out of the folder it is looked for in.
bool ClimbsOut(const std::string& name) {
  const std::string path = ToLocalSeparators(name);
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    if (path.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
      return true;
    if (slash == std::string::npos) return false;
    start = slash + 1;
  }
}

// The picture to draw and its natural size: the located file, else for a
// name that stayed relative the file of that name in the work folder.
// A name never read from the current folder of the process.
std::optional<std::pair<double, double>> ChoosePicture(Surface& page, const ReportOrigin& origin,
                                                       const std::string& file, std::string& chosen) {
  if (file.empty()) return std::nullopt;
  if (ClassifyPath(file) == kAbsolutePath) {
    chosen = FindFileAnyCase(ToLocalSeparators(file));
    return page.PictureSize(chosen);
  }
  if (origin.WorkFolder.empty() || ClimbsOut(file)) return std::nullopt;
  chosen = FindFileAnyCase(origin.WorkFolder + "/" + ToLocalSeparators(file));
  return page.PictureSize(chosen);
}

}  // namespace

std::string LocatePicture(InterpreterContext& ctx, const ReportOrigin& origin, std::string file) {
  if (ClassifyPath(file) == kRelativePath) {
    // Among what came with the report (its pack, its folder, what was
    // fetched for it) first, then beside the address the user asked for,
    // then beside the file shown.
    const std::string folders[] = {origin.PictureFolder, FolderPart(origin.ReportAddress),
                                   FolderPart(origin.CurrentReportFile)};
    for (const std::string& folder : folders) {
      if (folder.empty() || HasWebScheme(folder)) continue;  // a relative name is never fetched
      const std::string path = folder + file;
      if (FileExists(path) == 1) return FindFileAnyCase(path);
    }
  }
  if (ClassifyNameInReport(file) == kWebAddress) return ctx.Host->FetchPicture(file);
  return file;
}

void DrawPictureCommand(InterpreterContext& ctx, const std::string& value) {
  LayoutState& l = ctx.Layout;
  Surface& page = *ctx.Page;
  const double zoom = l.ZoomFactor;
  if (!(zoom > 0)) return;

  const std::string file(CommaField(value, 1));
  double x = NumberFromText(ColumnFieldText(CommaField(value, 2), ctx.Variables, ctx.ErrorBoxes()));
  double y = NumberFromText(CommaField(value, 3));
  double w = NumberFromText(CommaField(value, 4));
  double h = NumberFromText(CommaField(value, 5));
  const std::string link(CommaField(value, 6));
  if (ctx.PICZMZ != "Y" && x == 0) x = page.CurrentX / zoom;
  if (y == 0) y = page.CurrentY / zoom;

  // A web picture is fetched also where nothing is drawn; paper looks for
  // pictures where printing looks.
  std::string chosen;
  std::optional<std::pair<double, double>> natural;
  if (ctx.Paper) {
    if (const std::optional<std::string> found = ctx.Paper->PictureFile(file)) chosen = *found;
  } else {
    const ReportOrigin origin = ctx.Host->Origin();
    const std::string located = LocatePicture(ctx, origin, file);
    if (RegionPrints(l)) natural = ChoosePicture(page, origin, located, chosen);
  }
  if (!RegionPrints(l)) {
    // The link of a picture not drawn ends with it: no area, and no pending
    // link left over for the next text run.
    return;
  }
  if (ctx.Paper && !chosen.empty()) natural = page.PictureSize(chosen);

  if (natural) {
    const auto [naturalW, naturalH] = *natural;
    if (w == 0 && h != 0) {
      w = naturalH != 0 ? naturalW * h / naturalH : 0;
    } else if (h == 0 && w != 0) {
      h = naturalW != 0 ? naturalH * w / naturalW : 0;
    } else if (w == 0 && h == 0) {
      w = naturalW;
      h = naturalH;
    }
    if (FitsPage({x * zoom, y * zoom, w * zoom, h * zoom}))
      page.PaintPicture(chosen, x * zoom, y * zoom, w * zoom, h * zoom);
  }

  // A picture without a link of its own leaves a pending LINK to the next
  // text run; one with a link takes the pending state over.
  if (link.empty() || !FitsPage({x * zoom, y * zoom, w * zoom, h * zoom})) return;
  if (l.LinkCounter < INT32_MAX) ++l.LinkCounter;
  LinkArea area;
  area.Index = l.LinkCounter;
  area.Left = x * zoom;
  area.Top = y * zoom;
  area.Width = w * zoom;
  area.Height = h * zoom;
  area.Target = link;
  area.Tooltip = l.LinkTips == "Y";
  ctx.Links.Place(area);
  ctx.Host->CopyLinkToFrozenPanes(area);
  l.LinkPending = 0;
}

}  // namespace kex
