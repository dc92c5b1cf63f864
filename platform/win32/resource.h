// Resource numbers of the program: the setup dialog's template, its controls and its picture.
#pragma once

#define IDD_SETUP 101
#define IDB_SETUP_PICTURE 2001
#define IDC_RUN 1001
#define IDC_EXIT 1002
#define IDC_FULLSCR 1003
#define IDC_LOOP 1004
#define IDC_MODES 1005
#define IDC_ASPECT 1006
#define IDC_FSAA 102
#define IDC_WARNING 1008
#define IDC_GENTLE 1009
// Made at run time, not in the template: the note under the controls.
#define IDC_NOTE 1007
