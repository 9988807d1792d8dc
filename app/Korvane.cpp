// The program's own translation unit: its entry point is WinMain (app/WinMain.cpp), called
// by the C runtime's start-up for the X display; its resources are linked in.
