// Windows' rule for plain paths, put in front of the wide file functions of this test program.
#pragma once

// Under Wine the wide file functions take a plain path of any length; Windows takes one of at most
// 259 characters (the current directory 258) and a longer one only written "\\?\". From the first
// call on, the kernel32 functions that this program imports for paths refuse a plain path that
// Windows would refuse, as Windows does, so that a path the Win32 layer hands over plain where
// Windows needs the long form fails under Wine too.
void imposeWindowsPathRule();
