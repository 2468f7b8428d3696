// Windows and messages: the main application's window, the message queue, message boxes.
#pragma once

#include "scanner/core/platform.h"

namespace win32 {

// See the Platform calls of the same names.
WindowToken findWindow(const char* windowClass);
int postMessage(WindowToken window, uint32_t message);
int setWindowText(WindowToken window, const char* text);
Pumped pumpOneMessage(WindowToken window);
void showMessageBox(const char* text, const char* caption, MessageIcon icon);

}  // namespace win32
