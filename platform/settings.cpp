/*
 * Keeps the start-up options in a single struct, built with its defaults on the first call of
 * platformSettings and shared by reference from then on. The setters just overwrite fields;
 * InitLibrary reads them while it opens the window and sizes the back buffer.
 */
#include "platform/platform.h"
#include "platform/settings.h"

#include <cstring>

PlatformSettings& platformSettings()
{
    static PlatformSettings settings;
    return settings;
}

int SetWindowCaption(const char* caption)
{
    PlatformSettings& s = platformSettings();
    // Copies at most 255 bytes; strncpy adds no terminator when the caption fills them, so the
    // next line writes it. A null caption becomes empty.
    std::strncpy(s.caption, caption ? caption : "", sizeof s.caption - 1);
    s.caption[sizeof s.caption - 1] = '\0';
    return 0;
}

int ChangeWindowMode(int windowed)
{
    platformSettings().windowed = windowed ? 1 : 0;
    return 0;
}

int SetScreenMode(int width, int height, int depth, int refreshRate)
{
    if (width <= 0 || height <= 0 || (depth != 8 && depth != 16 && depth != 32)) return -1;
    PlatformSettings& s = platformSettings();
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.refreshRate = refreshRate;
    return 0;
}

int EnableWindowResize(int resizable, int keepAspect)
{
    platformSettings().resizable = resizable ? 1 : 0;
    platformSettings().keepAspect = keepAspect ? 1 : 0;
    return 0;
}

int SetRunWhileInactive(int run)
{
    platformSettings().runWhileInactive = run ? 1 : 0;
    return 0;
}

int SetWindowIconResource(int resourceId)
{
    platformSettings().iconResource = resourceId;
    return 0;
}

int SetLogOutput(int enabled)
{
    platformSettings().logOutput = enabled ? 1 : 0;
    return 0;
}

int SetAllowSecondInstance(int allow)
{
    platformSettings().allowSecondInstance = allow ? 1 : 0;
    return 0;
}
