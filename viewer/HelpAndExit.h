#pragma once
// The one exit routine every way out of the viewer runs, and the help page
// and web site the window and its About box open.

class QObject;

namespace kex {

class MessageBoxes;
struct ViewerContext;

// The exit routine: rewrites COMMENTS.INI and empties the work folder unless
// another viewer uses it. Runs once; later calls do nothing.
void RunExitRoutine(ViewerContext& context, MessageBoxes& boxes);

// The help page, opened with the desktop's handler; a page that is not
// there, or that nothing opens, is told in a box while `window` lives.
void OpenHelpFile(const ViewerContext& context, MessageBoxes& boxes, QObject* window);
// The product's web site (language text 281), when it is a web address.
void OpenWebSite(const ViewerContext& context, MessageBoxes& boxes, QObject* window);

}  // namespace kex
