#pragma once
// The whole surface of the platform layer that the program calls: window, drawing,
// text, timing, input and pixel images. Every call returns -1 on failure unless its
// line says otherwise. Set-up calls made before InitLibrary only record a setting.

// ---- Set-up, recorded before the start ----
int SetWindowCaption(const char* caption);                  // title of the window (and its class); 0
int ChangeWindowMode(int windowed);                         // 1: a window rather than full screen; 0
int SetScreenMode(int width, int height, int depth, int refreshRate); // drawing area and depth (8/16/32); -1 and nothing recorded if invalid
int EnableWindowResize(int resizable, int keepAspect);      // frame may resize; keep 226:130 proportions; 0
int SetRunWhileInactive(int run);                           // 1: nothing pauses without focus; 0
int SetWindowIconResource(int resourceId);                  // window icon from resource group `resourceId`; 0
int SetLogOutput(int enabled);                              // 0: no log of any kind; 0
int SetAllowSecondInstance(int allow);                      // 1: another running copy is no obstacle; 0

// ---- Start and end ----
int InitLibrary();                                          // opens the window with the recorded settings; 0, or -1 with a line on stderr
int EndLibrary();                                           // closes the window if still open and releases everything; 0
int SetDrawTarget(int target);                              // -2 selects the back buffer; 0, -1 for any other target

// ---- Pixel images ----
int LoadPixelImage(const char* fileName);                   // decodes a picture file (chosen by content) into a new image; its handle, or -1
int GetPixelImageSize(int handle, int* width, int* height); // 0; -1 for a handle not alive, nothing written
int ReadImagePixel(int handle, int x, int y, int* r, int* g, int* b, int* a); // 0; -1 for a dead handle or x, y outside, nothing written
int DeletePixelImage(int handle);                           // frees the image; 0, -1 for a handle not alive
const char* GetPixelImageLoadError();                       // why the last failed LoadPixelImage failed, for a person to read ("" if none)

// ---- Colour codes, boxes and text ----
unsigned int MakeColor(int r, int g, int b);                // colour code in the surface's pixel format (top bits of each byte kept)
int DrawRect(int x1, int y1, int x2, int y2, unsigned int colour, int filled); // fills left<=x<right, top<=y<bottom, clipped; 0
int SetDefaultFontSize(int size);                           // size of the default font (cell height in pixels); 0
int SetDefaultFontThickness(int thickness);                 // weight of the default font, thickness x 100; 0
int DrawFormattedText(int x, int y, unsigned int colour, const char* format, ...) // printf into 2048 bytes, drawn from the cell's top-left; 0, -1 with no font
    __attribute__((format(printf, 4, 5)));

// ---- Presenting, clearing and waiting ----
int PresentScreen();                                        // shows the back buffer in the window; 0, -1 when not started or closed
int ClearDrawTarget();                                      // fills the draw target with black; 0 always
int WaitMilliseconds(int milliseconds);                     // returns no earlier than asked, handling window messages; 0 always
int WaitAnyInput();                                         // waits until nothing is held, then for a key, pad or mouse input; returns at once once the window is closed
