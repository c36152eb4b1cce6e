#pragma once
// The one exit routine every way out of the viewer runs, and the help page
// and web site the window and its About box open.

namespace kex {

class MessageBoxes;
struct ViewerContext;

// The exit routine: rewrites COMMENTS.INI and empties the work folder unless
// another viewer uses it. Runs once; later calls do nothing.
void RunExitRoutine(ViewerContext& context, MessageBoxes& boxes);

// The help page: opened with the desktop's handler when it is there.
void OpenHelpFile(const ViewerContext& context);
// The product's web site (language text 281), when it is a web address.
void OpenWebSite(const ViewerContext& context);

}  // namespace kex
