#pragma once
// Keeps a tool window on the screen: before it is shown it is sized to fit the screen's available
// area (the desktop's panels left out), frame included, and moved back inside where stored bounds or
// an earlier screen left it partly outside. A maximised or full-screen window is the desktop's to
// place. A window whose minimum does not fit keeps its minimum (its content must scroll instead).
//
// Main thread only.

class QWidget;

namespace qm
{

void fitToScreen(QWidget *window);

} // namespace qm
