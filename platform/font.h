#pragma once
// The default font's formatting: printf with a point for the decimal separator.
#include <cstdarg>
#include <cstddef>

// Formats like vsnprintf into out (size bytes, always terminated, longer output cut
// short) with the "C" numeric conventions, whatever the user's locale. Returns
// vsnprintf's result.
int formatTextV(char* out, std::size_t size, const char* format, std::va_list args);
int formatText(char* out, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Drops the default font and closes its face, for EndLibrary. The size and thickness
// stay as set; a later text finds and opens the face again.
void releaseDefaultFont();
