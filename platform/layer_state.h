#pragma once
// What the layer's parts need to know of each other.

// InitLibrary has succeeded and EndLibrary has not run yet.
bool layerStarted();

// The window has been closed by the user (or never opened): presents fail and no
// further default font is built.
bool layerWindowClosed();
