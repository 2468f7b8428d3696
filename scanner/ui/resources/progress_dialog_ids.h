// The numbers of the progress dialog's template and controls, shared by the resource script and
// the dialog procedure.
#pragma once

#define IDD_SCAN_PROGRESS 101
#define IDC_STATUS_TEXT 10
#define IDC_PROGRESS_BAR 1000
#define IDC_CANCEL_BUTTON 1001
