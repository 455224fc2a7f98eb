// What the shared library exports: the library is built with hidden visibility, and these marks
// name the public interface, which a version script then confirms.
#pragma once

#define RECT_OVERLAY_EXPORT __attribute__((visibility("default")))
